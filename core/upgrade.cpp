#include "core/upgrade.h"

#include "core/basedll.h"
#include "core/dbcreate.h"
#include "core/db/fbapi.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tklencrypt.h"
#include "core/tklpassword.h"

bool swReiniciar = false;

TklUpgrade::TklUpgrade(db::Database& d)
    : db_(d), probeTr_(d, db::TxMode::ReadOnly), probe_(probeTr_), tr_(d, db::TxMode::Write), sql_(tr_) {
  tr_.SetLockTimeout(LockTimeoutSeconds);
}

TklUpgrade::~TklUpgrade() {
  try {
    if (probeTr_.Active()) probeTr_.Commit();
    if (tr_.Active()) tr_.Commit();
  } catch (const db::Error&) {
  }
}

bool TklUpgrade::Probe(const QString& sql, std::vector<QVariant> params) {
  for (QVariant& p : params) p = p.toString().toUpper();
  return ExecSql(probe_, sql, params);
}

int TklUpgrade::OtherConnections() {
  db::Transaction tr(db_, db::TxMode::ReadOnly);  // a fresh view of the monitoring tables
  db::Query q(tr);
  ExecSql(q, "select count(*) from mon$attachments where mon$attachment_id<>current_connection and "
             "mon$system_flag=0");
  return q.Fields(0).AsInt();
}

void TklUpgrade::Exclusive(const std::function<void()>& body) {
  for (;;) {
    try {
      if (probeTr_.Active()) probeTr_.Commit();  // our own open probe must not hold what the change needs
      if (tr_.Active()) tr_.Commit();
      tr_.Start();
      body();
      tr_.Commit();
      return;
    } catch (const db::Error& e) {
      try {
        if (tr_.Active()) tr_.Rollback();
      } catch (const db::Error&) {
      }
      const bool lockConflict = e.HasCode(isc_lock_timeout) || e.HasCode(isc_lock_conflict) ||
                                e.HasCode(isc_deadlock) || e.HasCode(isc_obj_in_use);
      const int others = lockConflict ? OtherConnections() : 0;
      if (others == 0) throw;
      if (ShowMessage(QStringLiteral("No se puede actualizar la base de datos porque hay %1 conexión(es) más "
                                     "abierta(s).\n\nEs imprescindible que no haya nadie más utilizando el "
                                     "programa. Cierre el programa en los demás puestos y pulse Reintentar, o "
                                     "pulse Cancelar para salir.")
                          .arg(others),
                      QStringLiteral("¡ Atención !"), MsgIcon::Warning, mbRetry | mbCancel, mbCancel) != mbRetry)
        throw UpgradeCancelled();
    }
  }
}

bool TklUpgrade::TableExists(const QString& table) {
  return Probe(
      "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE ((RDB$SYSTEM_FLAG = 0) OR (RDB$SYSTEM_FLAG IS NULL)) AND "
      "(RDB$VIEW_SOURCE IS NULL) and RDB$RELATION_NAME=?",
      {table});
}

bool TklUpgrade::ViewExists(const QString& view) {
  return Probe(
      "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE rdb$view_blr is not null and ((RDB$SYSTEM_FLAG = 0) OR "
      "(RDB$SYSTEM_FLAG IS NULL)) and RDB$RELATION_NAME=?",
      {view});
}

bool TklUpgrade::FieldExists(const QString& table, const QString& column) {
  return Probe("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=? and RDB$FIELD_NAME=?",
               {table, column});
}

bool TklUpgrade::IndexExists(const QString& index) {
  return Probe("SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$INDEX_NAME=?", {index});
}

bool TklUpgrade::ForeignKeyExists(const QString& constraint) {
  return Probe("SELECT RDB$CONSTRAINT_NAME FROM RDB$REF_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME=?", {constraint});
}

namespace {
const char* kFieldSource =
    "(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=? AND RDB$FIELD_NAME=?)";
}

int TklUpgrade::FieldLength(const QString& table, const QString& column) {
  if (!Probe(QStringLiteral("SELECT RDB$FIELD_LENGTH FROM RDB$FIELDS WHERE RDB$FIELD_NAME=") + kFieldSource,
             {table, column}))
    return 0;
  return probe_.Fields(0).AsInt();
}

void TklUpgrade::FieldPrecisionScale(const QString& table, const QString& column, int& precision, int& scale) {
  precision = scale = 0;
  if (!Probe(QStringLiteral("SELECT RDB$FIELD_PRECISION,RDB$FIELD_SCALE FROM RDB$FIELDS WHERE RDB$FIELD_NAME=") +
                 kFieldSource,
             {table, column}))
    return;
  precision = probe_.Fields(0).AsInt();
  scale = -probe_.Fields(1).AsInt();
}

bool TklUpgrade::FieldNullFlag(const QString& table, const QString& column) {
  return Probe("SELECT RDB$NULL_FLAG FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=? and RDB$FIELD_NAME=?",
               {table, column}) &&
         probe_.Fields(0).AsInt() == 1;
}

bool TklUpgrade::ExecDdl(const QString& sql) {
  try {
    Exclusive([&] { ExecSql(sql_, sql); });
    return true;
  } catch (const db::Error& e) {
    ShowMessage(QStringLiteral("Ha ocurrido un error.\n\nInstrucción : %1\n\nTipo : %2\nTexto : %3")
                    .arg(sql, e.ClassName(), e.Message()),
                QString(), MsgIcon::None);
    return false;
  }
}

void TklUpgrade::RunGrouped(const QStringList& statements) {
  Exclusive([&] {
    for (const QString& s : statements) ExecSql(sql_, s);
  });
}

void TklUpgrade::RunData(const std::function<void(db::Transaction&)>& body) {
  Exclusive([&] { body(tr_); });
}

void TklUpgrade::Change(bool needed, const QStringList& statements, bool restartNeeded, bool grouped) {
  if (!needed) return;
  bool ran = true;
  if (grouped) {
    RunGrouped(statements);
  } else {
    for (const QString& s : statements) ran = ExecDdl(s) && ran;
  }
  // A change that failed is tried again at the next start; it must not ask for a restart forever.
  if (restartNeeded && ran) restart = true;
}

void TklUpgrade::SkipStaleRelationIds() {
  int next = 0, stale = 0;
  {
    db::Transaction tr(db_, db::TxMode::ReadOnly);
    db::Query q(tr);
    ExecSql(q, "select (select rdb$relation_id from rdb$database), (select max(p.rdb$relation_id) from rdb$pages p "
               "where not exists (select 1 from rdb$relations r where r.rdb$relation_id=p.rdb$relation_id)) "
               "from rdb$database");
    next = q.Fields(0).AsInt();
    stale = q.Fields(1).IsNull() ? -1 : q.Fields(1).AsInt();
  }
  // Each view takes one relation number and leaves nothing behind once dropped.
  for (; next <= stale; ++next) {
    Exclusive([&] { ExecSql(sql_, "create view KL_NUMERO_RELACION (X) as select 1 from rdb$database"); });
    Exclusive([&] { ExecSql(sql_, "drop view KL_NUMERO_RELACION"); });
  }
}

void TklUpgrade::WarnExclusive() {
  ShowMessage(QStringLiteral("El programa va a actualizar la base de datos. Es imprescindible que no haya nadie más "
                             "utilizando el programa."),
              QStringLiteral("¡ Atención !"), MsgIcon::Warning);
}

namespace {

void Finish(const TklUpgrade& u) {
  swReiniciar = u.restart;
  if (swReiniciar)
    ShowMessage(QStringLiteral("Se han hecho cambios en la base de datos\nque requieren un reinicio del programa.\n\n"
                               "Pulse Aceptar y vuelva a entrar."),
                QStringLiteral("Info"), MsgIcon::Information);
}

QString PruebasEsfuerzoDdl() {
  QStringList cols{"ID INTEGER NOT NULL", "IDRESULTADO INTEGER", "IDUSUARIO INTEGER NOT NULL", "FECHA TIMESTAMP"};
  for (const char* c : {"EDAD", "PESO", "ALTURA", "INCLINACION", "VELOCIDAD", "METROS"})
    cols << QString::fromLatin1(c) + " INTEGER";
  const QStringList v{"FVC", "FEV1", "PEF"};
  for (const char* p : {"TEORICO", "BASAL"})
    for (const QString& m : v) cols << QString::fromLatin1(p) + "_" + m + " VARCHAR(30)";
  for (const char* c : {"FEV1_TEO_20", "FEV1_BAS_15", "FEV1_BAS_20", "FEV1_BAS_40"})
    cols << QString::fromLatin1(c) + " VARCHAR(30)";
  for (const char* p : {"DURANTE2", "DURANTE4", "DURANTE6", "DURANTE8", "POST2", "POST5", "POST10", "POST15",
                           "POST20", "POST30", "BRONCODILA"})
    for (const QString& m : v) cols << QString::fromLatin1(p) + "_" + m + " VARCHAR(30)";
  cols << "RESULTADO VARCHAR(30)" << "OBS VARCHAR(250)" << "PRIMARY KEY (ID)";
  return "CREATE TABLE PRUEBAS_ESFUERZO (\n  " + cols.join(",\n  ") + "\n)";
}

// Encoded passwords of older databases become salted hashes of the same text.
QString EncodedPasswordsProbe() {
  QStringList cond;
  for (const char* c : {"contras", "uacpwd2", "uacpwd3", "uacpwd4", "uacpwd5"})
    cond << QStringLiteral("(trim(%1)>'' and %1 not starting with '$')").arg(QLatin1String(c));
  return "select 1 from rdb$database where exists (select 1 from medicos where " + cond.join(" or ") +
         ") or exists (select 1 from config where trim(pwdadm)>'' and pwdadm not starting with '$')";
}

void ConvertEncodedPasswords(db::Transaction& tr) {
  TklEncrypt enc;
  auto convert = [&](const char* table, const char* key, const char* column, bool trimmed) {
    db::Query sel(tr, QStringLiteral("select %1,%2 from %3").arg(key, column, table));
    db::Query upd(tr, QStringLiteral("update %1 set %2=? where %3=?").arg(table, column, key));
    for (sel.Open(); !sel.Eof(); sel.Next()) {
      const QString stored = sel.Fields(1).AsString().trimmed();
      if (stored.isEmpty() || IsPasswordHash(stored)) continue;
      QString clear = enc.DesEncripta(stored);
      if (trimmed) clear = clear.trimmed();
      upd.BindAll({clear.isEmpty() && trimmed ? QVariant() : QVariant(HashPassword(clear)), sel.Fields(0).AsInt()});
      upd.Execute();
    }
  };
  convert("config", "id", "pwdadm", true);
  for (const char* c : {"contras", "uacpwd2", "uacpwd3", "uacpwd4", "uacpwd5"}) convert("medicos", "id", c, false);
}

}  // namespace

void UpgradeMainDatabase(db::Database& d) {
  swReiniciar = false;
  TklUpgrade u(d);
  u.SkipStaleRelationIds();
  // Steps for older databases come before these, in the same order every start.
  u.Change(!u.TableExists("MEDICAMENTOS"),
           {"CREATE TABLE MEDICAMENTOS (ID INTEGER NOT NULL, IDMED INTEGER NOT NULL, NOMBRE VARCHAR(100) NOT NULL, "
            "PRIMARY KEY (ID))",
            "CREATE GENERATOR IDMEDICAMENTOS"},
           true, true);
  u.Change(!u.TableExists("PRUEBAS_ESFUERZO"), {PruebasEsfuerzoDdl(), "CREATE GENERATOR IDPRUEBAS_ESFUERZO"}, true,
           true);
  u.Change(!u.IndexExists("PRUEBAS_ESFUERZO_RES"),
           {"CREATE INDEX PRUEBAS_ESFUERZO_RES ON PRUEBAS_ESFUERZO (IDRESULTADO)"}, true, false);
  // Login passwords are kept as salted hashes, which need wider columns.
  u.Change(u.FieldLength("CONFIG", "PWDADM") < 120,
           {"ALTER TABLE CONFIG ALTER PWDADM TYPE VARCHAR(120)", "ALTER TABLE MEDICOS ALTER CONTRAS TYPE VARCHAR(120)",
            "ALTER TABLE MEDICOS ALTER UACPWD2 TYPE VARCHAR(120)", "ALTER TABLE MEDICOS ALTER UACPWD3 TYPE VARCHAR(120)",
            "ALTER TABLE MEDICOS ALTER UACPWD4 TYPE VARCHAR(120)", "ALTER TABLE MEDICOS ALTER UACPWD5 TYPE VARCHAR(120)"},
           false, true);
  if (u.Exists(EncodedPasswordsProbe())) u.RunData(ConvertEncodedPasswords);
  // The change trail of PACIENTES that tells other workstations which patients changed.
  if (!u.TableExists("PACIENTES_CAMBIOS")) u.RunData([](db::Transaction& tr) { RunDdl(tr, MemoPacientesCambios()); });
  // The visit journal walks these, newest first, instead of sorting every visit before its first row.
  u.Change(!u.IndexExists("VISITAS_ID_DESC"), {"CREATE DESCENDING INDEX VISITAS_ID_DESC ON VISITAS (ID)"}, false, false);
  u.Change(!u.IndexExists("VISITAS_FECHA_DESC"), {"CREATE DESCENDING INDEX VISITAS_FECHA_DESC ON VISITAS (FECHA)"}, false,
           false);
  // The paragraph search reads a range of creation dates, oldest first.
  u.Change(!u.IndexExists("RESULTADOS_FECHA"), {"CREATE INDEX RESULTADOS_FECHA ON RESULTADOS (FECHA)"}, false, false);
  Finish(u);
}

void UpgradeDocumentsDatabase(db::Database& d) {
  swReiniciar = false;
  TklUpgrade u(d);
  Finish(u);
}
