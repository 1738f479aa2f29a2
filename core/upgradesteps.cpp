// The changes that bring a database of any earlier release to the current structure, in the order
// they run. Each is guarded by its probe; "before" says how the structure stood before the change
// where that cannot be read from its statements (the tests build older databases with it).
#include <QDate>
#include <stdexcept>

#include "core/basedll.h"
#include "core/dbcreate.h"
#include "core/dbhelpers.h"
#include "core/seeddata.h"
#include "core/tklencrypt.h"
#include "core/pwdnetcita.h"
#include "core/tklpassword.h"
#include "core/upgrade.h"

namespace {

using Step = UpgradeStep;
using Probe = std::function<bool(TklUpgrade&)>;

// Each probe captures its names by value and asks TklUpgrade's cached structure, so a run of steps
// reads the system tables again only after a change. NoTable, NoField, NoIndex, NoView and
// NoForeignKey are true while the object is missing.
Probe NoTable(const char* t) {
  return [=](TklUpgrade& u) { return !u.TableExists(t); };
}
// Used by drop steps: true while the table still exists, so the drop runs once.
Probe HasTable(const char* t) {
  return [=](TklUpgrade& u) { return u.TableExists(t); };
}
// The table and column names are upper-cased by TklUpgrade, so lower-case arguments also match.
Probe NoField(const char* t, const char* c) {
  return [=](TklUpgrade& u) { return !u.FieldExists(t, c); };
}
// Used by drop steps: true while the column still exists.
Probe HasField(const char* t, const char* c) {
  return [=](TklUpgrade& u) { return u.FieldExists(t, c); };
}
Probe NoIndex(const char* i) {
  return [=](TklUpgrade& u) { return !u.IndexExists(i); };
}
// The view probes read RDB$VIEW_BLR through ViewExists.
Probe NoView(const char* v) {
  return [=](TklUpgrade& u) { return !u.ViewExists(v); };
}
Probe HasView(const char* v) {
  return [=](TklUpgrade& u) { return u.ViewExists(v); };
}
// Reads the constraint names of RDB$REF_CONSTRAINTS through ForeignKeyExists.
Probe NoForeignKey(const char* f) {
  return [=](TklUpgrade& u) { return !u.ForeignKeyExists(f); };
}
// A missing column reads as length 0 and counts as below. Example for step 17: a TIPO of length 20
// is below 30, so the step runs; once widened to 35 it is not.
Probe LengthBelow(const char* t, const char* c, int length) {
  return [=](TklUpgrade& u) { return u.FieldLength(t, c) < length; };
}

// The column comes with its type. Example: Add("CONFIG", "SMSUSU VARCHAR(100)") gives "ALTER TABLE
// CONFIG ADD SMSUSU VARCHAR(100)".
QString Add(const QString& table, const QString& column) { return "ALTER TABLE " + table + " ADD " + column; }
// One statement per column: in a G phase they commit together, in an S phase each commits alone
// with its own mark.
QStringList Adds(const QString& table, const QStringList& columns) {
  QStringList out;
  for (const QString& c : columns) out << Add(table, c);
  return out;
}
QString Drop(const QString& table, const QString& column) { return "ALTER TABLE " + table + " DROP " + column; }
// The columns text is used as given, constraints included.
QString Table(const QString& name, const QString& columns) {
  return "CREATE TABLE " + name + " (" + columns + ")";
}
// A table with the primary key ID and its generator.
QStringList TableWithId(const QString& name, const QString& columns, const QString& generator) {
  // Example: TableWithId("SMSPLAN", "NOMBRE VARCHAR(80), ...", "IDSMSPLAN") gives the CREATE TABLE
  // with "ID INTEGER NOT NULL" first and "PRIMARY KEY (ID)" last, then "CREATE GENERATOR
  // IDSMSPLAN".
  return {Table(name, "ID INTEGER NOT NULL, " + columns + ", PRIMARY KEY (ID)"), "CREATE GENERATOR " + generator};
}
// Example: Index("APUNTES_IDAGFEC", "APUNTES", "IDAGENDA, FECHA") gives a two-column index.
QString Index(const QString& name, const QString& table, const QString& columns) {
  return "CREATE INDEX " + name + " ON " + table + " (" + columns + ")";
}
// A column that cannot shrink in place is given again with its older type.
QStringList Retype(const QString& table, const QString& column, const QString& type) {
  // The drop comes first and the add second, so the column is given back at the end of the table.
  return {Drop(table, column), Add(table, column + " " + type)};
}

// Dates travel as 'mm/dd/yyyy' literals.
QString Mdy(const QDate& d) { return "'" + d.toString("MM/dd/yyyy") + "'"; }

// One insert per seed row, with both dates as mm/dd/yyyy literals, then the generator is set. Step
// 105 runs this list as an S phase, so each row commits alone and a failing row is shown and
// passed over.
QStringList IvaRows() {
  QStringList out;
  for (const IvaSeedRow& r : kIvaSeed)
    out << QStringLiteral("insert into iva2 (id,codigo,ini,fin,iva) values (%1,%2,%3,%4,%5)")
               .arg(r.id)
               .arg(r.codigo)
               .arg(Mdy(r.ini), Mdy(r.fin))
               .arg(r.iva);
  // Set after the rows, in the same list and in its own commit.
  out << "set generator idiva2 to 15";
  return out;
}

// ORDEN takes the same number as ID, since %1 is used twice; names are quoted by QuotedStr from
// the UTF-8 seed.
QStringList PrickGroups() {
  QStringList out;
  for (const PrickGroupSeedRow& g : kPrickGroupSeed)
    out << QStringLiteral("INSERT INTO ALER_PRICK_GRUPOS (ID,ORDEN,NOMBRE) VALUES (%1,%1,%2)")
               .arg(g.id)
               .arg(QuotedStr(QString::fromUtf8(g.nombre)));
  out << "SET GENERATOR IDALER_PRICK_GRUPOS TO 5";
  return out;
}

// Every seeded test is of type 'B', placed under its group with its seed order.
QStringList PrickTests() {
  QStringList out;
  for (const PrickTestSeedRow& t : kPrickTestSeed)
    out << QStringLiteral("INSERT INTO ALER_PRICK_PRUEBAS (ID,IDGRUPO,ORDEN,TIPO,NOMBRE) VALUES (%1,%2,%3,'B',%4)")
               .arg(t.id)
               .arg(t.grupo)
               .arg(t.orden)
               .arg(QuotedStr(QString::fromUtf8(t.nombre)));
  out << "SET GENERATOR IDALER_PRICK_PRUEBAS TO 21";
  return out;
}

// IDs count from 1 in the seed's order and ORDEN repeats the ID; the generator is set once all
// rows are in.
QStringList PatchTests() {
  QStringList out;
  int id = 0;
  for (const char* n : kPatchTestSeed) {
    ++id;
    out << QStringLiteral("INSERT INTO ALER_EPICUTANEAS (ID,ORDEN,TIPO,NOMBRE) VALUES (%1,%1,'B',%2)")
               .arg(id)
               .arg(QuotedStr(QString::fromUtf8(n)));
  }
  out << "SET GENERATOR IDALER_EPICUTANEAS TO 31";
  return out;
}

// PARRAFOSPERS rows become PERSONALIZADO rows of type PAR, numbered from 1 in the order read, but
// only into a table nobody has written yet (empty, its generator never moved): a start killed
// after the table was made copies them at the next start.
void CopyParrafosPers(db::Transaction& tr) {
  // A row comes back only when PERSONALIZADO is empty and its generator still stands at 0. Any row
  // or any moved generator makes the copy a no-op, so running it again never doubles rows.
  db::Query chk(tr, "select 1 from rdb$database where not exists (select 1 from personalizado) and "
                    "gen_id(idpersonalizado,0)=0");
  chk.Open();
  if (chk.Eof()) return;
  db::Query sel(tr, "select * from parrafospers");
  db::Query ins(tr, "insert into PERSONALIZADO (id,idmed,idobj,tipo) values (?,?,?,'PAR')");
  int n = 0;
  for (sel.Open(); !sel.Eof(); sel.Next()) {
    // Numbers count from 1 in the order read: the third row read gets ID 3. IDPAR goes to IDOBJ.
    // The generator is left for SetPersonalizadoGenerator, in the next commit.
    ins.BindAll({++n, sel.FieldByName("IDMED").AsInt(), sel.FieldByName("IDPAR").AsInt()});
    ins.Execute();
  }
}

// The generator stands at the number of rows copied, once they are committed (a generator moves
// at once, whatever becomes of the transaction).
void SetPersonalizadoGenerator(db::Transaction& tr) {
  // Example: 37 rows copied give max 37 with the generator at 0, so the generator is set to 37. A
  // generator already at 37 or more is left as it is.
  db::Query q(tr, "select coalesce(max(id),0), gen_id(idpersonalizado,0) from personalizado");
  q.Open();
  if (q.Fields(1).AsInt64() >= q.Fields(0).AsInt64()) return;
  db::Query gen(tr, "SET GENERATOR IDPERSONALIZADO TO " + QString::number(q.Fields(0).AsInt64()));
  gen.Execute();
}

// A row comes back when step 78's copy is still owed (empty table, generator at 0, rows to copy)
// or when its generator lags behind the highest ID. K8 uses it to run both data phases again.
const char* kPersonalizadoPendiente =
    "select 1 from rdb$database where (not exists (select 1 from personalizado) and gen_id(idpersonalizado,0)=0 "
    "and exists (select 1 from parrafospers)) or gen_id(idpersonalizado,0) < (select coalesce(max(id),0) from "
    "personalizado)";

// Encoded passwords of older databases become salted hashes of the same text.
QString EncodedPasswordsProbe() {
  // Builds one condition per column, for example "(trim(contras)>'' and contras not starting with
  // '$')". Values starting with '$' count as already converted, as does an empty administrator
  // password.
  QStringList cond;
  for (const char* c : {"contras", "uacpwd2", "uacpwd3", "uacpwd4", "uacpwd5"})
    cond << QStringLiteral("(trim(%1)>'' and %1 not starting with '$')").arg(QLatin1String(c));
  return "select 1 from rdb$database where exists (select 1 from medicos where " + cond.join(" or ") +
         ") or exists (select 1 from config where trim(pwdadm)>'' and pwdadm not starting with '$')";
}

void ConvertEncodedPasswords(db::Transaction& tr) {
  TklEncrypt enc;
  // Reads each row's key and column, then updates by that key, within the data phase's
  // transaction.
  auto convert = [&](const char* table, const char* key, const char* column, bool trimmed) {
    db::Query sel(tr, QStringLiteral("select %1,%2 from %3").arg(key, column, table));
    db::Query upd(tr, QStringLiteral("update %1 set %2=? where %3=?").arg(table, column, key));
    for (sel.Open(); !sel.Eof(); sel.Next()) {
      // Trimmed because the older CHAR columns pad the value with blanks.
      const QString stored = sel.Fields(1).AsString().trimmed();
      // Empty values and values IsPasswordHash accepts are skipped, so the conversion can run
      // again over a half-converted table.
      if (stored.isEmpty() || IsPasswordHash(stored)) continue;
      QString clear = enc.DesEncripta(stored);
      // Only the administrator password is trimmed after decoding; a doctor's decoded text keeps
      // its blanks.
      if (trimmed) clear = clear.trimmed();
      // A blank administrator password becomes NULL; any other value, an empty doctor password
      // included, is replaced by HashPassword of the decoded text.
      upd.BindAll({clear.isEmpty() && trimmed ? QVariant() : QVariant(HashPassword(clear)), sel.Fields(0).AsInt()});
      upd.Execute();
    }
  };
  // The CONFIG row first, then the five password columns of MEDICOS, each walked on its own.
  convert("config", "id", "pwdadm", true);
  for (const char* c : {"contras", "uacpwd2", "uacpwd3", "uacpwd4", "uacpwd5"}) convert("medicos", "id", c, false);
}

// The marker prefix comes from PWD_NETCITA_MARCA: a value starting with it counts as already
// encoded.
const char* kPwdNetcitaSinCodificar =
    "select 1 from rdb$database where exists (select 1 from agendas where pwdnetcita>'' and pwdnetcita not "
    "starting with '" PWD_NETCITA_MARCA "')";

void CodificaPwdsNetcita(db::Transaction& tr) {
  // Selects the same rows as the probe, so rows already encoded are left alone.
  db::Query sel(tr, "select id, pwdnetcita from agendas where pwdnetcita>'' and pwdnetcita not starting with '" PWD_NETCITA_MARCA "'");
  db::Query upd(tr, "update agendas set pwdnetcita=? where id=?");
  for (sel.Open(); !sel.Eof(); sel.Next()) {
    upd.BindAll({CodificaPwdNetcita(sel.Fields(1).AsString()), sel.Fields(0).AsInt()});
    upd.Execute();
  }
}

// Example names: TEORICO_FVC, BASAL_PEF, DURANTE2_FEV1, BRONCODILA_PEF. There are 3 + 6 + 6 + 4 +
// 33 + 2 = 54 columns, and TableWithId adds ID before them.
QString PruebasEsfuerzoColumns() {
  QStringList cols{"IDRESULTADO INTEGER", "IDUSUARIO INTEGER NOT NULL", "FECHA TIMESTAMP"};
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
  cols << "RESULTADO VARCHAR(30)" << "OBS VARCHAR(250)";
  return cols.join(", ");
}

// A statement of a new database, for changes that give the same structure.
QString BaseStatement(const QString& start) {
  // The base DDL is split once, on the first call. The first statement that starts with the prefix
  // is returned; none throws logic_error.
  static const QStringList ddl = DdlStatements(MemoGdb());
  for (const QString& s : ddl)
    if (s.startsWith(start)) return s;
  throw std::logic_error(("no " + start + " in the base DDL").toStdString());
}
// The prefix ends with " (", so "CREATE TABLE RECETAS_IMP (" does not match RECETAS_IMP2's
// statement.
QString BaseTable(const QString& name) { return BaseStatement("CREATE TABLE " + name + " ("); }
// A foreign key dropped and made again as a new database has it, in one commit.
QStringList RemadeForeignKey(const QString& table, const QString& old, const QString& name) {
  // The drop and the new constraint go in one G phase, so no commit leaves the table without a
  // key. The prefix ends with the newline that follows the name in the base DDL, so only that
  // exact name matches.
  return {"ALTER TABLE " + table + " DROP CONSTRAINT " + old,
          BaseStatement("ALTER TABLE " + table + " ADD CONSTRAINT " + name + "\n")};
}

// The six columns K1 widens and K2 rewrites.
const char* kPasswordColumns[][2] = {{"CONFIG", "PWDADM"},  {"MEDICOS", "CONTRAS"}, {"MEDICOS", "UACPWD2"},
                                     {"MEDICOS", "UACPWD3"}, {"MEDICOS", "UACPWD4"}, {"MEDICOS", "UACPWD5"}};

std::vector<Step> BuildMainSteps() {
  std::vector<Step> s;
  // Returns a reference into `s` that stays valid only until the next push_back, so each step's
  // chain (.G, .S, .Before) is finished within its own statement.
  auto step = [&](const char* id, Probe p, bool restart) -> Step& {
    s.push_back(Step{});
    Step& st = s.back();
    st.id = QString::fromLatin1(id);
    st.needed = std::move(p);
    st.restart = restart;
    return st;
  };
  // R asks for a restart once the step has run without a failure; N does not.
  const bool R = true, N = false;
  // Foreign keys as older releases made them, which later changes make again.
  const QString kHistCliFk =
      "ALTER TABLE HISTCLILIN ADD CONSTRAINT \"HISTCLILIN-HISTCLICAB\" FOREIGN KEY (IDCAB) REFERENCES HISTCLICAB (ID) "
      "ON DELETE CASCADE";
  const QString kRecetasFk =
      "ALTER TABLE RECETAS ADD CONSTRAINT RECETAS_VISITAS FOREIGN KEY (IDVISITA) REFERENCES VISITAS (ID) ON UPDATE "
      "CASCADE ON DELETE CASCADE";

  // Steps run in this list's order; the id only has to be unique, since it is what a mark names.
  step("1", NoField("CONFIG", "SMSUSU"), R).G(Adds("CONFIG", {"SMSUSU VARCHAR(100)", "SMSPWD VARCHAR(100)"}));
  step("2", NoTable("SMSPLAN"), R).G(TableWithId("SMSPLAN", "NOMBRE VARCHAR(80), TEXTO VARCHAR(300)", "IDSMSPLAN"));
  step("3", NoTable("SMSLOG"), R)
      .G(TableWithId("SMSLOG",
                     "TIPO VARCHAR(5), IDTIPO1 INTEGER, IDTIPO2 INTEGER, IDTIPO3 INTEGER, FECHA TIMESTAMP, "
                     "MOVIL VARCHAR(15), TEXTO VARCHAR(300), RESULTADO VARCHAR(300)",
                     "IDSMSLOG"));
  step("4", NoField("APUNTES", "SMSENVIADO"), R).G({Add("APUNTES", "SMSENVIADO SMALLINT")});
  step("5", NoField("SMSLOG", "REMITENTE"), R).G({Add("SMSLOG", "REMITENTE VARCHAR(12)")});
  // Key columns are NOT NULL, as Firebird makes them in any case.
  step("6", NoTable("MENUSU"), R)
      .G({Table("MENUSU",
                "IDUSU INTEGER NOT NULL, OPCION VARCHAR(30) NOT NULL, DESACTIVADO CHAR(1), PRIMARY KEY (IDUSU,OPCION)")});
  step("7", NoField("MEDICOS", "DNI"), R).G({Add("MEDICOS", "DNI VARCHAR(12)")});
  step("8", NoField("MEDICOS", "PERMISOS"), R).G({Add("MEDICOS", "PERMISOS CHAR(10)")});
  step("9", NoField("MEDICOS", "ESPECIALIDAD"), R).G({Add("MEDICOS", "ESPECIALIDAD VARCHAR(35)")});
  step("10", NoTable("FORMASPAGO"), R).G(TableWithId("FORMASPAGO", "NOMBRE VARCHAR(12)", "IDFORMASPAGO"));
  step("11", NoField("SEGUROS", "FORMAP"), R).G({Add("SEGUROS", "FORMAP SMALLINT")});
  step("12", NoField("FRALIN", "FORMAP"), R).G({Add("FRALIN", "FORMAP SMALLINT")});
  step("13", NoField("CONFIG", "PWDZIP"), N).G({Add("CONFIG", "PWDZIP VARCHAR(70)")});
  step("14", NoField("CONFIG", "UACMAXTRY"), R)
      .G(Adds("CONFIG", {"UACMAXTRY SMALLINT", "UACMINLONG SMALLINT", "UACPWDTIMEOUT SMALLINT", "UACSWLETRAS CHAR(1)",
                         "UACSWNUM CHAR(1)", "UACSWSIM CHAR(1)", "UACSWPWDNOREPEAT CHAR(1)"}));
  // Four earlier-password columns and their date, added together.
  step("15", NoField("MEDICOS", "UACPWD2"), R)
      .G(Adds("MEDICOS", {"UACPWD2 CHAR(30)", "UACPWD3 CHAR(30)", "UACPWD4 CHAR(30)", "UACPWD5 CHAR(30)",
                          "UACPWDFECHA TIMESTAMP"}));
  step("16", NoField("MEDICOS", "BLOQUEADO"), R).G({Add("MEDICOS", "BLOQUEADO CHAR(1)")});
  // The probe tests below 30 but the change widens to 35, so a database of either older length is
  // widened once.
  step("17", LengthBelow("FORMULARIOS", "TIPO", 30), R)
      .G({"ALTER TABLE FORMULARIOS ALTER TIPO TYPE VARCHAR(35)"})
      .Before(Retype("FORMULARIOS", "TIPO", "VARCHAR(20)"));
  step("18", NoTable("TECLASTXT2"), R)
      .G(TableWithId("TECLASTXT2", "IDMEDICO INTEGER NOT NULL, TECLA CHAR(1) NOT NULL, TXT VARCHAR(255)",
                     "IDTECLASTXT"));
  // While COPIAS exists the probe is true; the drop runs once.
  step("19", HasField("CONFIG", "COPIAS"), R).G({Drop("CONFIG", "COPIAS")}).Before({Add("CONFIG", "COPIAS SMALLINT")});
  step("20", NoField("CONFIG", "SEG_VISITAS_BORRAR"), R)
      .G(Adds("CONFIG", {"SEG_VISITAS_BORRAR SMALLINT", "SEG_VISITAS_MODIFICAR SMALLINT", "SEG_PARRAFO_MODIFICAR SMALLINT",
                         "SEG_OBS_MODIFICAR SMALLINT", "SEG_DOC_BORRAR SMALLINT"}));
  step("21", NoTable("HISTCLICAB"), R).G(TableWithId("HISTCLICAB", "NOMBRE VARCHAR(80)", "IDHISTCLICAB"));
  // Two G phases commit one after the other: the table first, then its foreign key. The first
  // commit's mark names {1,0}, so a start killed between them adds the key next time even though
  // NoTable is already false.
  step("22", NoTable("HISTCLILIN"), R)
      .G(TableWithId("HISTCLILIN",
                     "IDCAB INTEGER NOT NULL, PARRAFO INTEGER NOT NULL, ORDEN SMALLINT NOT NULL, TIPO SMALLINT NOT NULL",
                     "IDHISTCLILIN"))
      .G({kHistCliFk});
  step("23", NoField("PACIENTES", "LOPD"), R).G({Add("PACIENTES", "LOPD CHAR(1)")});
  step("24", NoField("CONFIG", "LOPD"), R).G({Add("CONFIG", "LOPD CHAR(1)")});
  step("25", HasField("APUNTES", "AVISAR"), R)
      .G({Drop("APUNTES", "AVISAR"), Drop("APUNTES", "VISTO")})
      .Before(Adds("APUNTES", {"AVISAR CHAR(1)", "VISTO CHAR(1)"}));
  step("26", NoField("APUNTES", "TIEMPO"), R).G({Add("APUNTES", "TIEMPO SMALLINT")});
  step("27", HasField("CONFIG", "PLAZO"), R).G({Drop("CONFIG", "PLAZO")}).Before({Add("CONFIG", "PLAZO SMALLINT")});
  step("28", HasField("APUNTES", "TEXTO"), R)
      .G({Drop("APUNTES", "TEXTO")})
      .Before({Add("APUNTES", "TEXTO VARCHAR(255)")});
  // Drops a whole table and asks for no restart.
  step("29", HasTable("HISTCLI"), N)
      .G({"DROP TABLE HISTCLI"})
      .Before({Table("HISTCLI", "HISTORIA INTEGER NOT NULL, TEXTO BLOB SUB_TYPE 0 SEGMENT SIZE 80, PRIMARY KEY (HISTORIA)")});
  step("30", HasField("CONFIG", "PATHGBK"), N)
      .G({Drop("CONFIG", "PATHGBK")})
      .Before({Add("CONFIG", "PATHGBK VARCHAR(255)")});
  step("31", HasField("PACIENTES", "RESIDENTE"), N)
      .G({Drop("PACIENTES", "RESIDENTE")})
      .Before({Add("PACIENTES", "RESIDENTE CHAR(1)")});
  step("32", NoField("MEDICOS", "SINAGENDA"), N).G({Add("MEDICOS", "SINAGENDA CHAR(1)")});
  step("33", HasField("FRALIN", "COBRADO"), N).G({Drop("FRALIN", "COBRADO")}).Before({Add("FRALIN", "COBRADO CHAR(1)")});
  step("34", NoField("FRACAB", "IMPCOBRADO"), N)
      .G(Adds("FRACAB", {"IMPCOBRADO NUMERIC(8,2)", "IMPCOBRADOINC NUMERIC(8,2)", "NUMCOBRO INTEGER"}));
  step("35", NoField("EMPRESAS", "PREDETERMINADA"), R).G({Add("EMPRESAS", "PREDETERMINADA CHAR(1)")});
  step("36", NoTable("COBCAB"), R)
      .G(TableWithId("COBCAB",
                     "IDEMP INTEGER NOT NULL, IDSEG INTEGER NOT NULL, FECHA DATE, OBS VARCHAR(80), IMPORTE "
                     "NUMERIC(10,2) DEFAULT 0",
                     "IDCOBCAB"));
  step("37", NoTable("COBLIN"), R)
      .G(TableWithId("COBLIN",
                     "IDCAB INTEGER NOT NULL, IDFRA INTEGER NOT NULL, SERIE VARCHAR(6), FACTURA INTEGER NOT NULL, "
                     "IMPORTE NUMERIC(8,2), IMPORTEINC NUMERIC(8,2)",
                     "IDCOBLIN"));
  // Step 34 adds it too: a database between the two releases lacks only this one.
  step("38", NoField("FRACAB", "IMPCOBRADOINC"), N).G({Add("FRACAB", "IMPCOBRADOINC NUMERIC(8,2)")});
  step("39", HasField("FRACAB", "COBRADA"), N).G({Drop("FRACAB", "COBRADA")}).Before({Add("FRACAB", "COBRADA CHAR(1)")});
  step("40", NoField("COBCAB", "IMPORTEINC"), N).G({Add("COBCAB", "IMPORTEINC NUMERIC(8,2)")});
  step("41", NoIndex("FRACAB_IDVISITA"), N).G({Index("FRACAB_IDVISITA", "FRACAB", "IDVISITA")});
  step("42", NoIndex("COBLIN_IDCAB"), N).G({Index("COBLIN_IDCAB", "COBLIN", "IDCAB")});
  step("43", NoIndex("COBLIN_IDFRA"), N).G({Index("COBLIN_IDFRA", "COBLIN", "IDFRA")});
  step("44", NoField("SEGUROS", "AGCOLOR"), N).G({Add("SEGUROS", "AGCOLOR INTEGER")});
  step("45", NoIndex("APUNTES_IDAGFEC"), N).G({Index("APUNTES_IDAGFEC", "APUNTES", "IDAGENDA, FECHA")});
  // SMSPRO holds the index of the chosen SMS provider.
  step("46", NoField("CONFIG", "SMSPRO"), R).G({Add("CONFIG", "SMSPRO SMALLINT")});
  step("47", NoTable("PARRAFOSPERS"), R)
      .G({Table("PARRAFOSPERS", "IDMED INTEGER NOT NULL, IDPAR INTEGER NOT NULL, PRIMARY KEY (IDMED,IDPAR)")});
  step("48", NoField("PARRAFOS", "ALER"), R).G({Add("PARRAFOS", "ALER CHAR(1)")});
  step("49", NoTable("NETCITA"), R)
      .G(TableWithId("NETCITA",
                     "IDAGENDA INTEGER NOT NULL, IDAPU INTEGER NOT NULL, ACCION CHAR(1), FECHA TIMESTAMP, FECSINC "
                     "TIMESTAMP, USUARIO INTEGER, STATUS INTEGER, TEXTO VARCHAR(512)",
                     "IDNETCITA"));
  step("50", NoField("AGENDAS", "USUNETCITA"), R)
      .G(Adds("AGENDAS", {"USUNETCITA VARCHAR(30)", "PWDNETCITA VARCHAR(30)"}));
  step("51", NoField("CONFIG", "NETCITAURL"), R).G({Add("CONFIG", "NETCITAURL VARCHAR(100)")});
  step("52", NoField("AGENDAS", "SWNETCITA"), R).G({Add("AGENDAS", "SWNETCITA CHAR(1)")});
  step("53", NoField("APUNTES", "USRINS"), R)
      .G(Adds("APUNTES", {"USRINS INTEGER", "FECINS TIMESTAMP", "USRMOD INTEGER", "FECMOD TIMESTAMP"}));
  step("54", NoField("PACIENTES", "LOPDNO"), R)
      .G(Adds("PACIENTES", {"LOPDNO CHAR(1) DEFAULT 'N'", "DESACTIVADO CHAR(1) DEFAULT 'N'"}));
  // CONFIG2 holds the per-user and global keys the settings table reads.
  step("55", NoTable("CONFIG2"), R)
      .G(TableWithId("CONFIG2",
                     "EMP INTEGER, USU INTEGER, OPCION VARCHAR(30) NOT NULL, VALORC VARCHAR(100), VALORI INTEGER, "
                     "VALORD TIMESTAMP, VALORN NUMERIC(10,2)",
                     "IDCONFIG"));
  step("56", NoIndex("PACIENTES_APPNOM"), N).G({Index("PACIENTES_APPNOM", "PACIENTES", "APPNOM")});
  step("57", NoIndex("VISITAS_FECHA"), N).G({Index("VISITAS_FECHA", "VISITAS", "FECHA")});
  step("58", NoField("VISITAS", "USRINS"), R)
      .G(Adds("VISITAS", {"USRINS INTEGER", "FECINS TIMESTAMP", "USRMOD INTEGER", "FECMOD TIMESTAMP"}));
  step("59", NoTable("FAVFORMU"), R).G(TableWithId("FAVFORMU", "NOMBRE VARCHAR(80), IDFORM INTEGER", "IDFAVFORMU"));
  step("60", NoField("MEDICOS", "IDINFORME"), R).G(Adds("MEDICOS", {"IDINFORME INTEGER", "IDIMPRESO INTEGER"}));
  step("61", NoField("CONFIG2", "OPCIONI"), R).G({Add("CONFIG2", "OPCIONI INTEGER")});
  step("62", LengthBelow("FORMASPAGO", "NOMBRE", 30), R)
      .G({"ALTER TABLE FORMASPAGO ALTER NOMBRE TYPE VARCHAR(30)"})
      .Before(Retype("FORMASPAGO", "NOMBRE", "VARCHAR(12)"));
  step("63", NoField("FORMASPAGO", "TIPO"), R).G({Add("FORMASPAGO", "TIPO VARCHAR(1)")});
  step("64", NoField("EMPRESAS", "IRPFSW"), R).G(Adds("EMPRESAS", {"IRPFSW VARCHAR(1)", "IRPFPOR NUMERIC(5,2)"}));
  // The UPDATE is a second G phase, committed after the columns exist. Each existing invoice gets
  // its base from IMPORTE and a zero withholding.
  step("65", NoField("FRACAB", "IRPFIMP"), R)
      .G(Adds("FRACAB", {"BIMP1 NUMERIC(8,2)", "IRPFIMP NUMERIC(8,2)", "IRPFPOR NUMERIC(5,2)"}))
      .G({"UPDATE FRACAB SET BIMP1=IMPORTE, IRPFIMP=0, IRPFPOR=0"});
  step("66", NoField("APUNTES", "EMAIL"), R).G(Adds("APUNTES", {"EMAIL VARCHAR(50)", "EMAILENVIADO SMALLINT"}));
  step("67", NoTable("EMAILLOG"), R)
      .G(TableWithId("EMAILLOG",
                     "IDAPUNTE INTEGER NOT NULL, FECHA TIMESTAMP, EMAILTO VARCHAR(50), EMAILTXT BLOB SUB_TYPE 0 "
                     "SEGMENT SIZE 80, LOG BLOB SUB_TYPE 0 SEGMENT SIZE 80",
                     "IDEMAILLOG"));
  step("68", NoIndex("EMAILLOG_IDAPUNTE"), N).G({Index("EMAILLOG_IDAPUNTE", "EMAILLOG", "IDAPUNTE")});
  {
    // Four tables, each with its generator, as eight statements that commit in one G phase.
    QStringList cie = TableWithId("CIECAP", "TIPO CHAR(1), CAPITULO SMALLINT NOT NULL, \"DESC\" VARCHAR(200)", "IDCIECAP");
    cie << TableWithId("CIESEC",
                       "TIPO CHAR(1), CAPITULO SMALLINT NOT NULL, SECCION SMALLINT NOT NULL, \"DESC\" VARCHAR(200)",
                       "IDCIESEC")
        << TableWithId("CIEDIA",
                       "TIPO CHAR(1), CODIGO VARCHAR(10) NOT NULL, CAPITULO SMALLINT NOT NULL, SECCION SMALLINT NOT "
                       "NULL, \"DESC\" VARCHAR(300) NOT NULL, DESCLIMPIO VARCHAR(300)",
                       "IDCIEDIA")
        << TableWithId("CIEPAX",
                       "IDVIS INTEGER NOT NULL, FECHA TIMESTAMP, USUARIO INTEGER NOT NULL, CODDIAG VARCHAR(10) NOT NULL",
                       "IDCIEPAX");
    // The unique index runs in a second commit, after CIEDIA exists.
    step("69", NoTable("CIECAP"), R).G(cie).G({"CREATE UNIQUE INDEX CIEDIA_CODIGO ON CIEDIA (CODIGO)"});
  }
  step("70", NoField("VISITAS", "MOTIVOC"), R).G({Add("VISITAS", "MOTIVOC VARCHAR(90)")});
  step("71", NoField("APUNTES", "MOTIVOC"), R).G({Add("APUNTES", "MOTIVOC VARCHAR(90)")});
  step("72", LengthBelow("VISITAS", "POLIZA", 50), R)
      .G({"ALTER TABLE VISITAS ALTER POLIZA TYPE VARCHAR(50)"})
      .Before(Retype("VISITAS", "POLIZA", "VARCHAR(30)"));
  step("73", LengthBelow("PACIENTES", "POLIZA", 50), R)
      .G({"ALTER TABLE PACIENTES ALTER POLIZA TYPE VARCHAR(50)"})
      .Before(Retype("PACIENTES", "POLIZA", "VARCHAR(30)"));
  step("74", NoTable("FAVORITOS"), R)
      .G({Table("FAVORITOS",
                "NOMFORM VARCHAR(255), NOMCONFIG VARCHAR(255), NOMOBJECT VARCHAR(255), NUM INTEGER, BOOL CHAR(1), "
                "FECHA TIMESTAMP, TEXTO VARCHAR(255)")});
  step("75", NoField("MEDICOS", "LOPDSW"), R).G({Add("MEDICOS", "LOPDSW CHAR(1)")});
  step("76", NoField("MEDICOS", "LOPDTXT"), R).G({Add("MEDICOS", "LOPDTXT BLOB SUB_TYPE 0 SEGMENT SIZE 80")});
  step("77", NoField("MEDICOS", "IDHISTCLI"), R).G({Add("MEDICOS", "IDHISTCLI INTEGER")});
  // The table commits first. Then each data phase commits on its own: the copy, then the generator
  // set to the copied count.
  step("78", NoTable("PERSONALIZADO"), R)
      .G(TableWithId("PERSONALIZADO", "TIPO VARCHAR(3), IDMED INTEGER, IDOBJ INTEGER", "IDPERSONALIZADO"))
      .Data(CopyParrafosPers)
      .Data(SetPersonalizadoGenerator);
  step("79", NoField("CIEDIA", "NUM"), R).G(Adds("CIEDIA", {"NUM CHAR(1)", "NUMMIN INTEGER", "NUMMAX INTEGER"}));
  // The backfill runs in a second commit. Diagnoses whose visit no longer exists keep a NULL
  // HISTORIA, which K9 later checks for.
  step("80", NoField("CIEPAX", "NUM"), R)
      .G(Adds("CIEPAX", {"NUM INTEGER", "HISTORIA INTEGER"}))
      .G({"update ciepax c set historia=(select v.historia from visitas v where v.id=c.idvis) where exists "
          "(select 1 from visitas v where v.id=c.idvis)"});
  step("81", NoIndex("CIEPAX_CODDIAG"), N)
      .G({Index("CIEPAX_CODDIAG", "CIEPAX", "CODDIAG"), Index("CIEPAX_IDVIS", "CIEPAX", "IDVIS"),
          Index("CIEPAX_HISTORIA", "CIEPAX", "HISTORIA")});
  step("82", NoTable("HONORARIOS"), R)
      .G(TableWithId("HONORARIOS", "IDMED INTEGER, IDSEG INTEGER, CODIGO VARCHAR(10), PORCEN INTEGER", "IDHONORARIOS"))
      .G({Index("HONORARIOS_MS", "HONORARIOS", "IDMED, IDSEG")});
  step("83", NoField("EMPRESAS", "LOPDTXT"), R).G({Add("EMPRESAS", "LOPDTXT BLOB SUB_TYPE 0 SEGMENT SIZE 80")});
  // Existing rows are written with TARIFA 0 by the DEFAULT, so NOT NULL holds from the start.
  step("84", NoField("SERVICIOCIA", "TARIFA"), R).G({Add("SERVICIOCIA", "TARIFA INTEGER DEFAULT 0 NOT NULL")});
  // A new table takes rows once it is committed.
  step("85", NoTable("TARIFAS"), R)
      .G(TableWithId("TARIFAS", "NOMBRE VARCHAR(80)", "IDTARIFAS"))
      .G({"insert into tarifas (id,nombre) values (0,'PRIVADOS')", "SET GENERATOR IDTARIFAS TO 0"});
  step("86", NoField("VISITAS", "TARIFA"), R).G({Add("VISITAS", "TARIFA INTEGER"), Add("PACIENTES", "TARIFA INTEGER")});
  step("87", NoField("FRALIN", "TARIFA"), R)
      .G(Adds("FRALIN", {"BAREMO INTEGER DEFAULT 0 NOT NULL", "TARIFA INTEGER DEFAULT 0 NOT NULL"}));
  // A failing drop is swallowed; ran stays true and no mark is involved, since the step has one
  // commit.
  step("88", HasView("VWSERCIA"), N)
      .GIgnoringErrors({"DROP VIEW VWSERCIA"})
      .Before({"CREATE VIEW VWSERCIA (CIA, CODIGO, NOMCOM, PRECIO, NOMGEN) AS SELECT SC.CIA, SC.CODIGO, SC.NOMBRE, "
               "SC.PRECIO, SS.NOMBRE FROM SERVICIOCIA SC LEFT OUTER JOIN SERVICIOS SS ON SC.CODIGO = SS.CODIGO"});
  step("89", NoView("VW_SERCIA"), N)
      .G({"CREATE VIEW VW_SERCIA (CIA, TARIFA, CODIGO, NOMCOM, CODIGOEXT, PRECIO, NOMGEN) AS\n"
          "SELECT SC.CIA, SC.TARIFA, SC.CODIGO, SC.NOMBRE, SC.CODIGOEXT, SC.PRECIO, SS.NOMBRE AS NOMGEN\n"
          "FROM SERVICIOCIA SC\nLEFT OUTER JOIN SERVICIOS SS\nON SC.CODIGO = SS.CODIGO"});
  step("90", NoField("SEGUROS", "AGDIAS"), R).G({Add("SEGUROS", "AGDIAS INTEGER DEFAULT 0 NOT NULL")});
  // Three G phases, each its own commit with a mark between: the columns, then CIA=1 on every row,
  // then row 0 removed.
  step("91", NoField("TARIFAS", "CIA"), R)
      .G(Adds("TARIFAS", {"CIA INTEGER DEFAULT 0 NOT NULL", "COPAGO CHAR(1)", "PORCENTAJE INTEGER"}))
      .G({"UPDATE TARIFAS SET CIA=1"})
      .G({"DELETE FROM TARIFAS WHERE ID=0"});
  step("92", NoField("SEGUROS", "PORCENTAJE"), R).G(Adds("SEGUROS", {"COPAGO CHAR(1)", "PORCENTAJE INTEGER"}));
  step("93", NoField("SERVICIOCIA", "PORCENTAJE"), R).G({Add("SERVICIOCIA", "PORCENTAJE INTEGER")});
  step("94", NoField("VISITAS", "COPAGOCIA"), R)
      .G(Adds("VISITAS", {"COPAGOCIA INTEGER", "COPAGOPOLIZA VARCHAR(50)"}));
  step("95", NoField("FRALIN", "COPAGOPVP"), R).G(Adds("FRALIN", {"COPAGOPVP NUMERIC(8,2)", "COPAGOPOR SMALLINT"}));
  step("96", NoTable("CPDATOS"), R)
      .G(TableWithId("CPDATOS", "TABLA VARCHAR(30) NOT NULL, ID1 INTEGER NOT NULL, ID2 INTEGER NOT NULL, ID3 INTEGER NOT NULL",
                     "IDCPDATOS"));
  step("97", NoTable("CPM1"), R)
      .G(TableWithId("CPM1", "TABLA VARCHAR(30) NOT NULL, NOMBRE VARCHAR(50) NOT NULL, TIPO SMALLINT, CAMPO VARCHAR(10)",
                     "IDCPM1"));
  step("98", NoTable("CPM2"), R).G(TableWithId("CPM2", "IDREL INTEGER NOT NULL, TEXTO VARCHAR(50)", "IDCPM2"));
  step("99", NoIndex("CPDATOS_T1"), N).G({Index("CPDATOS_T1", "CPDATOS", "TABLA, ID1")});
  // Step 100 runs only while PVP is exactly NUMERIC(8,2). After widening to (9,3) the probe is
  // false, and step 116 then finds a PVP that is not (9,2).
  step(
      "100",
      [](TklUpgrade& u) {
        int precision = 0, scale = 0;
        u.FieldPrecisionScale("FRALIN", "PVP", precision, scale);
        return precision == 8 && scale == 2;
      },
      N)
      .G({"ALTER TABLE FRALIN ALTER PVP TYPE NUMERIC(9,3)"})
      .Before(Retype("FRALIN", "PVP", "NUMERIC(8,2)"));
  step("101", NoTable("SITUACION"), R)
      .G(TableWithId("SITUACION", "ORDEN INTEGER NOT NULL, DESCRIPCION VARCHAR(45) NOT NULL, COLOR INTEGER",
                     "IDSITUACION"));
  step("102", NoField("VISITAS", "SITUACION"), R).G({Add("VISITAS", "SITUACION INTEGER")});
  step("103", NoField("APUNTES", "SITUACION"), R).G({Add("APUNTES", "SITUACION INTEGER")});
  // Two S statements give two commits: the first carries a mark naming {0,1}, and the second
  // clears it.
  step("104", NoField("MEDICOS", "IMGFIRMA"), R)
      .S(Adds("MEDICOS", {"IMGFIRMA BLOB SUB_TYPE 0 SEGMENT SIZE 80", "SWFIRMA CHAR(1)"}));
  // The rows go in an S phase after the G phase has committed the table, each insert in its own
  // commit.
  step("105", NoTable("IVA2"), R)
      .G(TableWithId("IVA2", "CODIGO SMALLINT NOT NULL, INI DATE, FIN DATE, IVA SMALLINT DEFAULT 0", "IDIVA2"))
      .S(IvaRows());
  step("106", NoField("SERVICIOS", "IVA"), R).S({Add("SERVICIOS", "IVA SMALLINT")});
  step("107", NoField("FRALIN", "IVACOD"), R).S(Adds("FRALIN", {"IVACOD SMALLINT", "IVAPOR SMALLINT"}));
  // Each ADD commits alone, so the computed TOTIVA is added only after IMPIVA1 to IMPIVA3 exist.
  step("108", NoField("FRACAB", "BASEIMP0"), R)
      .S(Adds("FRACAB", {"BASEIMP0 NUMERIC(10, 2) DEFAULT 0", "BASEIMP1 NUMERIC(10, 2)", "BASEIMP2 NUMERIC(10, 2)",
                         "BASEIMP3 NUMERIC(10, 2)", "IVA1 SMALLINT", "IVA2 SMALLINT", "IVA3 SMALLINT",
                         "IMPIVA1 NUMERIC(10, 2) DEFAULT 0", "IMPIVA2 NUMERIC(10, 2) DEFAULT 0",
                         "IMPIVA3 NUMERIC(10, 2) DEFAULT 0", "TOTIVA COMPUTED BY (IMPIVA1+IMPIVA2+IMPIVA3)"}));
  step("109", NoTable("RECETAS"), R)
      .G(TableWithId("RECETAS",
                     "IDVISITA INTEGER NOT NULL, IDMEDICO INTEGER NOT NULL, IDEMPRESA INTEGER, CODIGO VARCHAR(25) NOT "
                     "NULL, ENVASES SMALLINT DEFAULT 0, PRESCRIPCION BLOB SUB_TYPE 0 SEGMENT SIZE 80, DURACION "
                     "VARCHAR(25), POSOLOGIA VARCHAR(25), POSUNI VARCHAR(12), POSPAUTA VARCHAR(12), FECHA DATE, "
                     "INFOFARMACEUTICO BLOB SUB_TYPE 0 SEGMENT SIZE 80, INFOPAX BLOB SUB_TYPE 0 SEGMENT SIZE 80, "
                     "DIAGNOSTICO VARCHAR(100), FECINS DATE",
                     "IDRECETAS"));
  // kRecetasFk is the older key with ON UPDATE CASCADE; K13 later remakes it.
  step("110", NoForeignKey("RECETAS_VISITAS"), N)
      .S({kRecetasFk});
  step("111", NoField("MEDICOS", "CITAONLINE"), R).S({Add("MEDICOS", "CITAONLINE SMALLINT")});
  step("112", NoField("SEGUROS", "CITAONLINE"), R).S({Add("SEGUROS", "CITAONLINE SMALLINT")});
  // Warn makes RunUpgradeStep call WarnExclusive first. The emails are trimmed and lower-cased
  // before the index is built, each statement in its own commit.
  step("113", NoIndex("PACIENTES_EMAIL"), R)
      .Warn()
      .S({"UPDATE PACIENTES SET EMAIL=TRIM(LOWER(EMAIL))", Index("PACIENTES_EMAIL", "PACIENTES", "EMAIL")});
  // Existing log rows get type 'A' in the second commit.
  step("114", NoField("EMAILLOG", "TIPO"), R).S({Add("EMAILLOG", "TIPO CHAR(1)"), "UPDATE EMAILLOG SET TIPO='A'"});
  step("115", NoField("MEDICOS", "IDEMPRESA"), R).S({Add("MEDICOS", "IDEMPRESA INTEGER")});
  {
    // The prices move to PVPNEW and back into a new PVP. The new column becomes NOT NULL only once
    // it holds them, so until then the probe finds the change missing, and a start that failed or
    // was killed half-way goes on from where it stopped without writing over a price.
    const Probe oldPvp = [](TklUpgrade& u) {
      // True while a PVP column other than NUMERIC(9,2) is still there, that is, while the old
      // prices have not been moved out.
      int precision = 0, scale = 0;
      u.FieldPrecisionScale("FRALIN", "PVP", precision, scale);
      return u.FieldExists("FRALIN", "PVP") && !(precision == 9 && scale == 2);
    };
    // The last three statements run whenever they are reached, since running them again gives the
    // same result.
    const Probe always = [](TklUpgrade&) { return true; };
    // Needed until PVP is NOT NULL, the last statement. The phase is one commit entry with no
    // mark, so its conditions alone say where it stands. Example: a start killed after DROP PVP
    // skips the first four statements, adds PVP and copies PVPNEW back. K11 drops PVPNEW
    // afterwards.
    step("116", [](TklUpgrade& u) { return !u.FieldNullFlag("FRALIN", "PVP"); }, R)
        .Warn()
        .Resumable({{oldPvp, "UPDATE FRALIN SET PVP=0 WHERE PVP IS NULL"},
                    {NoField("FRALIN", "PVPNEW"), "ALTER TABLE FRALIN ADD PVPNEW NUMERIC(9,2) DEFAULT 0 NOT NULL"},
                    {oldPvp, "UPDATE FRALIN SET PVPNEW=PVP"},
                    {oldPvp, "ALTER TABLE FRALIN DROP PVP"},
                    {NoField("FRALIN", "PVP"), "ALTER TABLE FRALIN ADD PVP NUMERIC(9,2)"},
                    {always, "UPDATE FRALIN SET PVP=PVPNEW"},
                    {always, "ALTER TABLE FRALIN ALTER PVP SET DEFAULT 0"},
                    {always, "ALTER TABLE FRALIN ALTER PVP SET NOT NULL"}})
        .Before({Add("FRALIN", "PVP NUMERIC(9,3)")});
  }
  // BaseTable gives the same table as a new database; the generator is created in the same commit.
  step("117", NoTable("RECETAS_IMP"), R).G({BaseTable("RECETAS_IMP"), "CREATE GENERATOR IDRECETAS_IMP"});
  step("118", NoTable("RECETAS_IMP2"), R)
      .G({Table("RECETAS_IMP2",
                "IDIMP INTEGER NOT NULL, IDMED INTEGER NOT NULL, NUMERO VARCHAR(50) NOT NULL, CVE VARCHAR(50), PRIMARY "
                "KEY (NUMERO)")});
  step("119", NoField("RECETAS", "IDIMP"), R)
      .S(Adds("RECETAS", {"IDIMP INTEGER", "NUMERO VARCHAR(25)", "CVE VARCHAR(50)"}));
  step("120", NoField("MEDICOS", "TIPORECETA"), R)
      .S(Adds("MEDICOS", {"TIPORECETA CHAR(1) DEFAULT 'N' NOT NULL", "DIRECCION VARCHAR(50)", "CP VARCHAR(5)",
                          "POBLACION VARCHAR(50)", "EMAIL VARCHAR(50)", "TELEFONO VARCHAR(30)"}));
  // The single row with ID 1 is the one whose ID step 123 writes into every group.
  step("121", NoTable("ALER_PRICK"), R)
      .G(TableWithId("ALER_PRICK", "NOMBRE VARCHAR(160)", "IDALER_PRICK"))
      .S({"INSERT INTO ALER_PRICK (ID,NOMBRE) VALUES (1,'ESTANDAR')", "SET GENERATOR IDALER_PRICK TO 1"});
  step("122", NoTable("ALER_PRICK_GRUPOS"), R)
      .G(TableWithId("ALER_PRICK_GRUPOS", "ORDEN INTEGER NOT NULL, NOMBRE VARCHAR(160)", "IDALER_PRICK_GRUPOS"))
      .S(PrickGroups());
  // A NOT NULL column without a default cannot be added to a table with rows: it is filled first.
  step("123", NoField("ALER_PRICK_GRUPOS", "IDPRICK"), R)
      .S({Add("ALER_PRICK_GRUPOS", "IDPRICK INTEGER"), "UPDATE ALER_PRICK_GRUPOS SET IDPRICK=1",
          "ALTER TABLE ALER_PRICK_GRUPOS ALTER IDPRICK SET NOT NULL", "ALTER TABLE ALER_PRICK_GRUPOS ALTER IDPRICK POSITION 2"});
  // The tests are inserted only after the table has committed, as S statements.
  step("124", NoTable("ALER_PRICK_PRUEBAS"), R)
      .G(TableWithId("ALER_PRICK_PRUEBAS", "IDGRUPO INTEGER NOT NULL, NOMBRE VARCHAR(160), TIPO CHAR(1), ORDEN INTEGER NOT NULL",
                     "IDALER_PRICK_PRUEBAS"))
      .S(PrickTests());
  step("125", NoTable("ALER_EPICUTANEAS"), R)
      .G(TableWithId("ALER_EPICUTANEAS", "NOMBRE VARCHAR(160), TIPO CHAR(1), ORDEN INTEGER NOT NULL",
                     "IDALER_EPICUTANEAS"))
      .S(PatchTests());
  step("126", NoTable("ALER_RESULTADOS"), R)
      .G(TableWithId("ALER_RESULTADOS",
                     "HISTORIA INTEGER NOT NULL, IDVISITA INTEGER NOT NULL, FECHA TIMESTAMP, IDUSUARIO INTEGER NOT "
                     "NULL, FECHA_UPD TIMESTAMP, IDUSUARIO_UPD INTEGER NOT NULL, TIPO VARCHAR(50), IDVACUNA INTEGER",
                     "IDALER_RESULTADOS"));
  step("127", NoField("ALER_RESULTADOS", "IDPRICK"), R).S({Add("ALER_RESULTADOS", "IDPRICK INTEGER")});
  step("128", NoField("ALER_RESULTADOS", "COMPOSICION"), R).S({Add("ALER_RESULTADOS", "COMPOSICION VARCHAR(150)")});
  step("129", NoIndex("ALER_RESULTADOS_HISTORIA"), R)
      .S({Index("ALER_RESULTADOS_HISTORIA", "ALER_RESULTADOS", "HISTORIA")});
  step("130", NoTable("ALER_RESULTADOS_PRICK"), R)
      .G({Table("ALER_RESULTADOS_PRICK",
                "IDRESULTADO INTEGER NOT NULL, IDPRUEBA INTEGER NOT NULL, PAPULA INTEGER, ERITEMA INTEGER, CRUCES "
                "VARCHAR(50), PRIMARY KEY (IDRESULTADO,IDPRUEBA)")});
  step("131", NoField("ALER_RESULTADOS_PRICK", "CAP"), R).S({Add("ALER_RESULTADOS_PRICK", "CAP VARCHAR(50)")});
  // BaseTable takes the new database's definition as it is.
  step("132", NoTable("ALER_RESULTADOS_EPICUTANEAS"), R)
      .G({BaseTable("ALER_RESULTADOS_EPICUTANEAS")});
  step("133", NoTable("ALER_VACUNAS"), R)
      .G(TableWithId("ALER_VACUNAS", "NOMBRE VARCHAR(100) NOT NULL, COLOR INTEGER", "IDALER_VACUNAS"));
  step("134", NoTable("ALER_RESULTADOS_VACUNAS"), R)
      .G(TableWithId("ALER_RESULTADOS_VACUNAS",
                     "IDRESULTADO INTEGER, IDUSUARIO INTEGER NOT NULL, FECHA TIMESTAMP, DOSIS VARCHAR(20), BRAZO "
                     "VARCHAR(20), FEV1 VARCHAR(50), OBS VARCHAR(250)",
                     "IDALER_RESULTADOS_VACUNAS"));
  step("135", NoIndex("ALER_RESULTADOS_VACUNAS_RES"), R)
      .S({Index("ALER_RESULTADOS_VACUNAS_RES", "ALER_RESULTADOS_VACUNAS", "IDRESULTADO")});
  {
    // Vaccines already entered start with no arm ("Ninguno").
    QStringList st{Add("ALER_VACUNAS", "BRAZO_INICIAL VARCHAR(20)"),
                   "UPDATE ALER_VACUNAS SET BRAZO_INICIAL='Ninguno' WHERE BRAZO_INICIAL IS NULL",
                   "ALTER TABLE ALER_VACUNAS ALTER BRAZO_INICIAL SET NOT NULL",
                   Add("ALER_VACUNAS", "ALTERNAR_BRAZO CHAR(1) DEFAULT 'N' NOT NULL")};
    // Adds DOSIS1 to DOSIS9 after the first four statements, so the S phase makes 13 separate
    // commits.
    for (int i = 1; i <= 9; ++i) st << Add("ALER_VACUNAS", QStringLiteral("DOSIS%1 VARCHAR(20)").arg(i));
    step("136", NoField("ALER_VACUNAS", "BRAZO_INICIAL"), R).S(st);
  }
  step("137", NoField("ALER_RESULTADOS_VACUNAS", "OBSINTERNAS"), R)
      .S({Add("ALER_RESULTADOS_VACUNAS", "OBSINTERNAS VARCHAR(250)")});
  step("138", NoTable("MEDICAMENTOS"), R)
      .G(TableWithId("MEDICAMENTOS", "IDMED INTEGER NOT NULL, NOMBRE VARCHAR(100) NOT NULL", "IDMEDICAMENTOS"));
  // The 54 generated columns, with ID and its generator added by TableWithId.
  step("139", NoTable("PRUEBAS_ESFUERZO"), R)
      .G(TableWithId("PRUEBAS_ESFUERZO", PruebasEsfuerzoColumns(), "IDPRUEBAS_ESFUERZO"));
  step("140", NoIndex("PRUEBAS_ESFUERZO_RES"), R)
      .S({Index("PRUEBAS_ESFUERZO_RES", "PRUEBAS_ESFUERZO", "IDRESULTADO")});

  // Changes of this system's own, after the list above.
  {
    // widen holds the changes and narrow the older CHAR(30) columns built for Before.
    QStringList widen, narrow;
    for (const auto& c : kPasswordColumns) {
      // All six columns change in one G commit, while the probe looks only at PWDADM; K1 comes
      // before K2, so the hashes K2 writes fit.
      widen << QStringLiteral("ALTER TABLE %1 ALTER %2 TYPE VARCHAR(120)").arg(c[0], c[1]);
      // The older CHAR(30) column comes back through Retype's drop and add.
      narrow << Retype(c[0], c[1], "CHAR(30)");
    }
    // Login passwords are kept as salted hashes, which need wider columns.
    step("K1", LengthBelow("CONFIG", "PWDADM", 120), N).G(widen).Before(narrow);
  }
  // Encoded passwords of older databases become salted hashes of the same text (no structure change).
  step("K2", [](TklUpgrade& u) { return u.Exists(EncodedPasswordsProbe()); }, N).Data(ConvertEncodedPasswords);
  // The change trail of PACIENTES that tells other workstations which patients changed.
  step("K3", NoTable("PACIENTES_CAMBIOS"), N).G(DdlStatements(MemoPacientesCambios()));
  // The visit journal walks these, newest first, instead of sorting every visit before its first row.
  step("K4", NoIndex("VISITAS_ID_DESC"), N).S({"CREATE DESCENDING INDEX VISITAS_ID_DESC ON VISITAS (ID)"});
  // K4, K5 and K6 each add a single index as one S statement, so no mark is written.
  step("K5", NoIndex("VISITAS_FECHA_DESC"), N).S({"CREATE DESCENDING INDEX VISITAS_FECHA_DESC ON VISITAS (FECHA)"});
  // The paragraph search reads a range of creation dates, oldest first.
  step("K6", NoIndex("RESULTADOS_FECHA"), N).S({Index("RESULTADOS_FECHA", "RESULTADOS", "FECHA")});
  // The copy of step 78 when a start was killed before it.
  step("K8", [](TklUpgrade& u) { return u.Exists(kPersonalizadoPendiente); }, N)
      .Data(CopyParrafosPers)
      .Data(SetPersonalizadoGenerator);
  // The rates of an insurer's schedules are unique by code, as in a new database; rows written twice
  // before the schedules existed keep the database as it is.
  step(
      "K7",
      [](TklUpgrade& u) {
        // True only while the constraint is absent and no (CIA, TARIFA, CODIGO) repeats, so a
        // database with duplicates is asked again at every start.
        return !u.Exists("select 1 from rdb$relation_constraints where rdb$constraint_name='UN_SERVICIOCIA_CIATARCOD'") &&
               !u.Exists("select 1 from rdb$database where exists (select cia,tarifa,codigo from serviciocia group by "
                         "cia,tarifa,codigo having count(*)>1)");
      },
      N)
      .S({"ALTER TABLE SERVICIOCIA ADD CONSTRAINT UN_SERVICIOCIA_CIATARCOD UNIQUE (CIA, TARIFA, CODIGO)"});
  // Every diagnosis names its patient, as in a new database; rows whose visit is gone (step 80 found
  // no patient for them) keep the database as it is.
  step(
      "K9",
      [](TklUpgrade& u) {
        // True only when HISTORIA exists, is not yet NOT NULL and no diagnosis lacks it.
        return u.FieldExists("CIEPAX", "HISTORIA") && !u.FieldNullFlag("CIEPAX", "HISTORIA") &&
               !u.Exists("select 1 from rdb$database where exists (select 1 from ciepax where historia is null)");
      },
      N)
      .S({"ALTER TABLE CIEPAX ALTER HISTORIA SET NOT NULL"})
      .Before({"ALTER TABLE CIEPAX ALTER HISTORIA DROP NOT NULL"});
  // The remarks of a collection are as long as in a new database.
  step("K10", LengthBelow("COBCAB", "OBS", 120), N)
      .S({"ALTER TABLE COBCAB ALTER OBS TYPE VARCHAR(120)"})
      .Before(Retype("COBCAB", "OBS", "VARCHAR(80)"));
  // The copy of the prices that step 116 leaves goes once its rebuild has finished: PVP becomes
  // NOT NULL last, when it holds every price.
  step("K11", [](TklUpgrade& u) { return u.FieldExists("FRALIN", "PVPNEW") && u.FieldNullFlag("FRALIN", "PVP"); }, N)
      .S({Drop("FRALIN", "PVPNEW")})
      .Before({Add("FRALIN", "PVPNEW NUMERIC(9,2) DEFAULT 0 NOT NULL")});
  // The foreign key of the history templates under the name a new database gives it.
  step(
      "K12",
      [](TklUpgrade& u) {
        // Needs the quoted old name and the absence of the new one; after the remake the first
        // test is false.
        return u.ForeignKeyExists("HISTCLILIN-HISTCLICAB") && !u.ForeignKeyExists("HISTCLILIN_HISTCLICAB");
      },
      N)
      .G(RemadeForeignKey("HISTCLILIN", "\"HISTCLILIN-HISTCLICAB\"", "HISTCLILIN_HISTCLICAB"))
      .Before({kHistCliFk});
  // A visit's number cannot change under its prescriptions, as in a new database.
  step(
      "K13",
      [](TklUpgrade& u) {
        // The old and the new constraint have the same name, so the update rule is what tells them
        // apart. The drop and the add commit together.
        return u.Exists("select 1 from rdb$ref_constraints where rdb$constraint_name='RECETAS_VISITAS' and "
                        "rdb$update_rule<>'RESTRICT'");
      },
      N)
      .G(RemadeForeignKey("RECETAS", "RECETAS_VISITAS", "RECETAS_VISITAS"))
      .Before({kRecetasFk});
  // New patients start with LOPD 'N', as in a new database; rows already there keep their value.
  step("K14", [](TklUpgrade& u) { return u.FieldExists("PACIENTES", "LOPD") && !u.FieldHasDefault("PACIENTES", "LOPD"); },
       N)
      .S({"ALTER TABLE PACIENTES ALTER LOPD SET DEFAULT 'N'"})
      .Before({"ALTER TABLE PACIENTES ALTER LOPD DROP DEFAULT"});
  // The insurer's days may be left empty and have no default, as in a new database; values stay.
  step("K15", [](TklUpgrade& u) { return u.FieldNullFlag("SEGUROS", "AGDIAS") || u.FieldHasDefault("SEGUROS", "AGDIAS"); },
       N)
      .S({"ALTER TABLE SEGUROS ALTER AGDIAS DROP NOT NULL", "ALTER TABLE SEGUROS ALTER AGDIAS DROP DEFAULT"})
      .Before({"ALTER TABLE SEGUROS ALTER AGDIAS SET DEFAULT 0", "ALTER TABLE SEGUROS ALTER AGDIAS SET NOT NULL"});
  // Each schedule names its insurer, without a default, as in a new database.
  step("K16", [](TklUpgrade& u) { return u.FieldHasDefault("TARIFAS", "CIA"); }, N)
      .S({"ALTER TABLE TARIFAS ALTER CIA DROP DEFAULT"})
      .Before({"ALTER TABLE TARIFAS ALTER CIA SET DEFAULT 0"});
  // The visit window's province suggestions walk the newest patients instead of sorting every patient.
  step("K17", NoIndex("PACIENTES_HISTORIA_DESC"), N)
      .S({"CREATE DESCENDING INDEX PACIENTES_HISTORIA_DESC ON PACIENTES (HISTORIA)"});
  // The start-up's purge of the change trail reads its old rows by date.
  step("K18", NoIndex("PACIENTES_CAMBIOS_FECHA"), N)
      .S({Index("PACIENTES_CAMBIOS_FECHA", "PACIENTES_CAMBIOS", "FECHA")});
  // A prescription's number is looked for before each own number is given and at each batch import.
  step("K19", NoIndex("RECETAS_NUMERO"), N).S({Index("RECETAS_NUMERO", "RECETAS", "NUMERO")});
  // A doctor's next official number is the first of his pool in batch and number order.
  step("K20", NoIndex("RECETAS_IMP2_IDMED"), N).S({Index("RECETAS_IMP2_IDMED", "RECETAS_IMP2", "IDMED, IDIMP, NUMERO")});
  // An invoice number is unique within its series. A database that already holds a repeated number
  // keeps going without the index (the invoice-number check still stands) until its invoices are put right.
  step("K21",
       [](TklUpgrade& u) {
         // "rows 1" stops at the first repeated series and number. With a repeat the probe is
         // false and the index waits.
         return !u.IndexExists("FRACAB_SERIE_FACTURA") &&
                !u.Exists("select 1 from fracab group by serie,factura having count(*)>1 rows 1");
       },
       N)
      .S({"CREATE UNIQUE INDEX FRACAB_SERIE_FACTURA ON FRACAB (SERIE, FACTURA)"});
  // The web-appointment password is kept encoded, which needs a wider column; the plain values an
  // older database holds are encoded once it is there.
  step("K22", LengthBelow("AGENDAS", "PWDNETCITA", 80), N)
      .S({"ALTER TABLE AGENDAS ALTER PWDNETCITA TYPE VARCHAR(80)"})
      .Before(Retype("AGENDAS", "PWDNETCITA", "VARCHAR(30)"));
  // Comes after K22 in the list, so the encoded values are written into the widened column.
  step("K23", [](TklUpgrade& u) { return u.Exists(kPwdNetcitaSinCodificar); }, N).Data(CodificaPwdsNetcita);
  // A saved filter's rows come back in the order they were written; older rows have none.
  step("K24", NoField("FAVORITOS", "ORDEN"), N).S({Add("FAVORITOS", "ORDEN INTEGER")});
  // The count of the transactions that changed the diagnosis catalogue, which its searches compare
  // with the copy they keep.
  step("K25", NoTable("CIEDIA_CAMBIOS"), N).G(DdlStatements(MemoCiediaCambios()));
  // K8 stands before K7 in the list, and the list order is what counts. K14 to K16 each run while
  // the old default or NOT NULL still stands, and undo it in separate commits.
  return s;
}

std::vector<Step> BuildDocumentSteps() {
  // Five default steps, filled by index; D5 keeps the default restart of false.
  std::vector<Step> s(5);
  s[0].id = "D1";
  s[0].needed = NoField("DOCUMENTOS", "ORIGEN");
  s[0].restart = true;
  // The new columns commit before the old ones are dropped, so a start killed between the two
  // phases resumes at the drops through the mark.
  s[0].G(Adds("DOCUMENTOS", {"ORIGEN VARCHAR(8)", "INDICE INTEGER", "TIPO VARCHAR(5)", "IDTIPO1 INTEGER",
                             "IDTIPO2 INTEGER", "IDTIPO3 INTEGER"}))
      .G({Drop("DOCUMENTOS", "IDPAX"), Drop("DOCUMENTOS", "IDVISITA")})
      .Before(Adds("DOCUMENTOS", {"IDPAX INTEGER", "IDVISITA INTEGER"}));
  s[1].id = "D2";
  s[1].needed = NoTable("PERMISOS");
  s[1].restart = true;
  s[1].G({Table("PERMISOS", "IDDOC INTEGER NOT NULL, IDUSU INTEGER NOT NULL, PRIMARY KEY (IDDOC,IDUSU)")});
  s[2].id = "D3";
  s[2].needed = NoTable("ETIQUETAS");
  s[2].restart = true;
  s[2].G(TableWithId("ETIQUETAS", "NOMBRE VARCHAR(50) NOT NULL, COLOR INTEGER", "IDETIQUETAS"));
  s[3].id = "D4";
  s[3].needed = NoField("DOCUMENTOS", "IDETIQUETA");
  s[3].restart = true;
  s[3].S({Add("DOCUMENTOS", "IDETIQUETA INTEGER")});
  s[4].id = "D5";
  s[4].needed = NoIndex("DOC_TIPO_ID1");
  s[4].S({Index("DOC_TIPO_ID1", "DOCUMENTOS", "TIPO, IDTIPO1")});
  return s;
}

}  // namespace

const std::vector<UpgradeStep>& MainUpgradeSteps() {
  // Built once, on the first call, and shared by every later call.
  static const std::vector<UpgradeStep> steps = BuildMainSteps();
  return steps;
}

const std::vector<UpgradeStep>& DocumentUpgradeSteps() {
  // Built once, on the first call, like the main list.
  static const std::vector<UpgradeStep> steps = BuildDocumentSteps();
  return steps;
}
