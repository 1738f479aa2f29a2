#include "core/coreresources.h"

#include <QFile>

void InitCoreResources() {
  // Also what keeps the linker from dropping the resources of this static library.
  [[maybe_unused]] static const bool registered = [] {
    Q_INIT_RESOURCE(core);
    return true;
  }();
}

QByteArray CoreResource(const QString& name) {
  InitCoreResources();
  QFile f(QStringLiteral(":/") + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}
