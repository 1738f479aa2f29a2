/*
 * Builds the error box text from an exception and shows it. A db::Error gives its own class name
 * and message; any other exception gives its demangled type name and what().
 */
#include "core/guard.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "core/db/database.h"
#include "core/msgbox.h"

namespace {

QString ClassName(const std::exception& e) {
  int status = 0;
  // __cxa_demangle allocates the name with malloc, hence free. When it fails, status is nonzero
  // and the mangled name is shown instead.
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  const QString out = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
  std::free(name);
  return out;
}

}  // namespace

QString GuardedText(const std::exception& e) {
  const auto* d = dynamic_cast<const db::Error*>(&e);
  return QStringLiteral("Ha ocurrido un error :\n\nTipo : %1\nError : %2")
      .arg(d ? d->ClassName() : ClassName(e), d ? d->Message() : QString::fromUtf8(e.what()));
}

bool Guarded(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    ShowMessage(GuardedText(e), QStringLiteral("Error"), MsgIcon::Error);
  }
  return false;
}
