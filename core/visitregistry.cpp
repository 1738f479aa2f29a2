#include "core/visitregistry.h"

bool VisitRegistry::AddPage(VisitPage page) {
  if (!PosicionLibre(page.permiso) || !page.create) return false;
  const int permiso = page.permiso;
  pages_[permiso] = std::move(page);
  return true;
}

const VisitPage* VisitRegistry::Page(int permiso) const {
  const auto it = pages_.find(permiso);
  return it == pages_.end() ? nullptr : &it->second;
}

const VisitHandler* VisitRegistry::Handler(const QString& item) const {
  const auto it = handlers_.find(item);
  return it == handlers_.end() ? nullptr : &it->second;
}

VisitRegistry& VisitRegistry::Instance() {
  static VisitRegistry r;
  return r;
}
