#include "core/basedll.h"

#include "core/coreresources.h"

namespace {

QByteArray Ddl(const char* file) { return CoreResource(QStringLiteral("sql/") + QLatin1String(file)); }

}  // namespace

// Ends with the change trail of PACIENTES: one row per history number touched, and the event that
// tells the other workstations; then the count of transactions that changed CIEDIA.
const char* MemoGdb() {
  static const QByteArray text =
      Ddl("clinora.sql") + Ddl("pacientes_cambios.sql") + "\n----------------------------------------\n" + Ddl("ciedia_cambios.sql");
  return text.constData();
}

const char* MemoGdbDoc() {
  static const QByteArray text = Ddl("clinoradoc.sql");
  return text.constData();
}

const char* MemoGdbLog() {
  static const QByteArray text = Ddl("logs.sql");
  return text.constData();
}

const char* MemoPacientesCambios() {
  static const QByteArray text = Ddl("pacientes_cambios.sql");
  return text.constData();
}

const char* MemoCiediaCambios() {
  static const QByteArray text = Ddl("ciedia_cambios.sql");
  return text.constData();
}
