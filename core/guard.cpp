#include "core/guard.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "core/db/database.h"
#include "core/msgbox.h"

namespace {

void ShowError(const QString& className, const QString& message) {
  ShowMessage(QStringLiteral("Ha ocurrido un error :\n\nTipo : %1\nError : %2").arg(className, message),
              QStringLiteral("Error"), MsgIcon::Error);
}

QString ClassName(const std::exception& e) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  const QString out = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
  std::free(name);
  return out;
}

}  // namespace

bool Guarded(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (const db::Error& e) {
    ShowError(e.ClassName(), e.Message());
  } catch (const std::exception& e) {
    ShowError(ClassName(e), QString::fromUtf8(e.what()));
  }
  return false;
}
