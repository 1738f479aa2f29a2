/*
 * Implements the activity log. Create opens the log database with klIni's server login, adds or
 * widens TABLA's columns when needed, and records the PC name and IP that go into every row.
 * Callers fill registro through Usuario, Accion and Comentario, and then Post writes the row with
 * the current time and commits. PostLog does those steps for klConfig's logged-in user. Every
 * statement runs in the one transaction klTrLogs.
 */
#include "core/tkllog.h"

#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/tklconfig.h"

TklLog* klLog = nullptr;

namespace {

// Code n names entry n-1. The static_assert ties the count to the 52 that NombreAccion accepts, so
// a new action must grow both.
const char* const kAcciones[] = {
    "Login", "Logout", "Login incorrecto", "Historia Clinica - Ver", "Historia Clinica - Imprimir",
    "Informe - Pestaña", "Informe - Ver", "Informe - Imprimir", "Formularios - Imprimir", "Visita - Borrar",
    "Copia de seguridad", "Factura - Emitida", "Factura - Rectificada", "Informe - Zip", "Párrafo - Borrar",
    "Párrafo - Imprimir", "Historia - Rectificar", "Historia Clínica - Pestaña", "Parrafo - Ver",
    "Historia Clínica - Zip", "Cobros - Nuevo", "Cobros - Modificar", "Formularios - Firmar", "Pacientes - Nuevo",
    "Pacientes - Borrar", "Agenda - Borrar", "Maestro párrafos - Borrar", "Documento paciente - Borrar",
    "Documento visita - Borrar", "Documento emp/pro - Borrar", "Documento seguro - Borrar", "Login agenda",
    "Logout agenda", "Login agenda incorrecto", "Login agenda desde el menú", "Documento - Permisos",
    "Documento - Ver", "Documento - Guardar como", "Historia Clínica - PDF", "Informe - PDF", "Párrafo - PDF",
    "Formularios - Ver", "Formularios - PDF", "Limpieza manual - Agenda", "Limpieza manual - Agenda web",
    "Limpieza manual - Correo electrónico", "Limpieza manual - SMS", "Limpieza auto - Agenda",
    "Limpieza auto - Agenda web", "Limpieza auto - Correo electrónico", "Limpieza auto - SMS",
    "Factura - Eliminar última"};
static_assert(sizeof(kAcciones) / sizeof(kAcciones[0]) == 52);

void Fatal(const QString& text) {
  ShowMessage(QStringLiteral("Ha ocurrido el siguiente error :\n\n") + text +
                  QStringLiteral("\n\nEl programa no puede continuar.\nConsulte con el administrador del sistema.\n"),
              QStringLiteral("Info"), MsgIcon::Error);
}

}  // namespace

QString TklLog::NombreAccion(int codigo) {
  return codigo >= 1 && codigo <= 52 ? QString::fromUtf8(kAcciones[codigo - 1]) : QString();
}

std::unique_ptr<TklLog> TklLog::Create(const QString& vpath) {
  std::unique_ptr<TklLog> log(new TklLog);
  try {
    log->klDbLogs.Open(vpath, klIni.FbUser, klIni.FbPassword);
  } catch (const db::Error& e) {
    Fatal(e.ClassName() + ":" + e.Message());
    return nullptr;
  }
  QString errors;
  // The probe's result decides, through missing, whether the DDL runs and is committed. A failure
  // is rolled back and collected, so all three changes are tried before a single Fatal message.
  auto change = [&](const QString& probe, auto missing, const QString& ddl) {
    try {
      log->klTrLogs.StartIfNeeded();
      const bool found = ExecSql(log->klSqlLogs, probe);
      if (missing(found)) {
        ExecSql(log->klSqlLogs, ddl);
        log->klTrLogs.Commit();
      }
    } catch (const db::Error& e) {
      if (log->klTrLogs.Active()) log->klTrLogs.Rollback();
      errors += e.ClassName() + ":" + e.Message() + "\n";
    }
  };
  const QString fieldProbe =
      "SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='TABLA' AND RDB$FIELD_NAME='%1'";
  change(fieldProbe.arg("PC"), [](bool f) { return !f; }, "ALTER TABLE TABLA ADD PC VARCHAR(30)");
  change(fieldProbe.arg("IP4"), [](bool f) { return !f; }, "ALTER TABLE TABLA ADD IP4 VARCHAR(20)");
  // Widens COMENTARIO when its stored length is under 300, matching the 512 characters that
  // Comentario keeps. When the probe finds no row, nothing runs.
  change(
      "SELECT RDB$FIELD_LENGTH FROM RDB$FIELDS WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM "
      "RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='TABLA' AND RDB$FIELD_NAME='COMENTARIO')",
      [&](bool f) { return f && log->klSqlLogs.Fields(0).AsInt() < 300; },
      "ALTER TABLE TABLA ALTER COMENTARIO TYPE VARCHAR(512)");
  if (!errors.isEmpty()) {
    Fatal(errors);
    return nullptr;
  }
  log->IpCompleta = LocalIpText();
  // Cut to 30 so it fits the PC column added above.
  log->NombrePc = ComputerName().left(30);
  return log;
}

TklLog::~TklLog() {
  try {
    // Pending work is committed, and database errors are swallowed so that destruction never
    // throws.
    if (klTrLogs.Active()) klTrLogs.Commit();
    klDbLogs.Close();
  } catch (const db::Error&) {
  }
}

void TklLog::Post() {
  if (!klDbLogs.Connected()) {
    if (!swAvisadoYa) {
      ShowMessage(QStringLiteral("No está conectado con la base de datos logs.db\n\nNo se grabará su actividad."),
                  QStringLiteral("Aviso"), MsgIcon::Warning);
      swAvisadoYa = true;
    }
    return;
  }
  QDateTime now = QDateTime::currentDateTime();
  // Drops the milliseconds, so the stored time has whole seconds.
  now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
  ExecSql(klSqlLogs, "insert into tabla (fecha,ip4,usuario,accion,pc,comentario) values (?,?,?,?,?,?)",
          {now, IpCompleta, registro.usuario, registro.accion, NombrePc, registro.comentario});
  klTrLogs.Commit();
  // Clearing the row keeps a later Post from repeating the last comment or action.
  registro = TReglog();
}

int TklLog::RecordCount() {
  ExecSql(klSqlLogs, "select count(1) from tabla");
  return klSqlLogs.Fields(0).AsInt();
}

void TklLog::DeleteAll() {
  ExecSql(klSqlLogs, "delete from tabla");
  klTrLogs.Commit();
}

void PostLog(int accion, const QString& comentario) {
  // Without a log object the action is silently not recorded.
  if (!klLog) return;
  // Without a configuration the row is written with user 0.
  klLog->Usuario(klConfig ? klConfig->Usuario.Id : 0);
  klLog->Accion(accion);
  klLog->Comentario(comentario);
  klLog->Post();
}
