/*
 * Holds the program-wide registry of visit-window pages, keyed by permission position, and of
 * handlers, keyed by object name, and wires buttons and actions to those handlers. Both Sirve
 * overloads go through Conecta. Conecta looks the handler up once, when the item is wired, and
 * copies it into the connection. An item already served therefore keeps its state if a handler is
 * later added or removed.
 */
#include "core/visitregistry.h"

#include <QAbstractButton>
#include <QAction>

#include "core/guard.h"

namespace {

template <class C, class Signal>
void Conecta(const VisitRegistry& r, C* c, Signal clicked, std::function<VisitaAbierta()> visita) {
  // The lookup is by the widget's object name, so the name must be set before Sirve is called.
  const VisitHandler* h = r.Handler(c->objectName());
  c->setEnabled(h != nullptr);
  if (!h) return c->setToolTip(kProximaVersion);
  // The handler is captured by value. visita runs at each click, so the handler sees the window as
  // it is then, not as it was when wired.
  QObject::connect(c, clicked, c, [handler = *h, visita = std::move(visita)] { Guarded([&] { handler(visita()); }); });
}

}  // namespace

bool VisitRegistry::AddPage(VisitPage page) {
  // A page without create is refused, as well as any position the window fills itself.
  if (!PosicionLibre(page.permiso) || !page.create) return false;
  // The position is read before the move, while page still holds it.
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

void VisitRegistry::Sirve(QAbstractButton* b, std::function<VisitaAbierta()> visita) const {
  Conecta(*this, b, &QAbstractButton::clicked, std::move(visita));
}

void VisitRegistry::Sirve(QAction* a, std::function<VisitaAbierta()> visita) const {
  Conecta(*this, a, &QAction::triggered, std::move(visita));
}
