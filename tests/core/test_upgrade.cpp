// The upgrade of databases from earlier releases, on databases built from its own list of changes.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <csignal>
#include <map>

#include "common/dbschema.h"
#include "common/olderdb.h"
#include "common/fbserver.h"
#include "common/testenv.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tklencrypt.h"
#include "core/pwdnetcita.h"
#include "core/tklpassword.h"
#include "core/upgrade.h"

namespace {

// Exact texts compared against the recorded messages: kRestart is the restart notice, and kWarning
// is the warning shown before some upgrades.
const QString kRestart =
    "Se han hecho cambios en la base de datos\nque requieren un reinicio del programa.\n\nPulse Aceptar y vuelva a entrar.";
const QString kWarning =
    "El programa va a actualizar la base de datos. Es imprescindible que no haya nadie más utilizando el programa.";

// Throws if no main-list step has this id, so a test naming a step the list no longer has fails at
// once.
const UpgradeStep& MainStep(const QString& id) {
  for (const UpgradeStep& s : MainUpgradeSteps())
    if (s.id == id) return s;
  throw std::runtime_error("no step " + id.toStdString());
}

// Each statement runs and commits in its own transaction, so the upgrade and any child process see
// it.
void Exec(db::Database& d, const QString& sql, const SqlParams& params = {}) {
  db::Transaction tr(d);
  db::Query q(tr);
  ExecSql(q, sql, params);
  tr.Commit();
}

// Each row as text, columns joined by "|" (NULL as "-").
QStringList Select(db::Database& d, const QString& sql) {
  // A read-only transaction; the result is empty when ExecSql returns false.
  db::Transaction tr(d, db::TxMode::ReadOnly);
  db::Query q(tr);
  QStringList out;
  for (bool row = ExecSql(q, sql); row && !q.Eof(); q.Next()) {
    QStringList cols;
    for (int i = 0; i < q.FieldCount(); ++i) cols << (q.Fields(i).IsNull() ? QString("-") : q.Fields(i).AsString());
    out << cols.join("|");
  }
  return out;
}

// Renders precision and scale, plus " not null" when FieldNullFlag is set. For example,
// NUMERIC(9,2) NOT NULL gives "9,2 not null", while a column without precision gives "0,0".
QString Type(db::Database& d, const QString& table, const QString& column) {
  TklUpgrade u(d);
  int precision = 0, scale = 0;
  u.FieldPrecisionScale(table, column, precision, scale);
  return QStringLiteral("%1,%2%3").arg(precision).arg(scale).arg(u.FieldNullFlag(table, column) ? " not null" : "");
}

// A current main (or documents) database with the given changes undone.
struct OlderMain {
  // Starts from a database already at the current structure. The constructor then undoes every
  // step whose id is in undone, leaving the structure that those steps upgrade from.
  TestProgramFolder folder{TestDb::Upgraded};
  db::Database d;
  explicit OlderMain(const QStringList& undone, bool documents = false) {
    d.Open(folder.File(documents ? "clinoradoc.db" : "clinora.db"));
    UndoUpgradeSteps(d, documents ? DocumentUpgradeSteps() : MainUpgradeSteps(),
                     [&](const QString& id) { return undone.contains(id); });
  }
};

}  // namespace

// Step 100 alone widens PVP from 8,2 to 9,3 with no message and no restart. The full upgrade then
// rebuilds it as 9,2 not null: a null price becomes 0, the work column PVPNEW is dropped, and a
// new row gets 0 by default.
TEST(UpgradeSteps, PricesAreWidenedSilentlyThenRebuiltNotNullKeepingEveryValue) {
  OlderMain db({"100", "116"});
  db::Database& d = db.d;
  ASSERT_EQ(Type(d, "FRALIN", "PVP"), "8,2");
  int id = 0;
  for (const QVariant& pvp : {QVariant(12.34), QVariant(), QVariant(999999.99), QVariant(-5.5), QVariant(0)})
    Exec(d, "insert into fralin (id,idfra,idvisita,idmedico,idempresa,pvp) values (?,1,1,1,1,?)", {++id, pvp});

  MessageRecorder rec;
  {
    TklUpgrade u(d);
    // RunUpgradeStep runs just this step; the recorder must stay empty.
    RunUpgradeStep(u, MainStep("100"));
    EXPECT_FALSE(u.restart);
  }
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_EQ(Type(d, "FRALIN", "PVP"), "9,3");

  UpgradeMainDatabase(d);
  EXPECT_EQ(rec.Texts(), QStringList({kWarning, kRestart}));
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
  EXPECT_EQ(Type(d, "FRALIN", "PVP"), "9,2 not null");
  EXPECT_FALSE(TklUpgrade(d).FieldExists("FRALIN", "PVPNEW"));
  // Select shows decimals with a comma, as the rows come back from AsString.
  EXPECT_EQ(Select(d, "select id,pvp from fralin order by id"),
            QStringList({"1|12,34", "2|0", "3|999999,99", "4|-5,5", "5|0"}));
  Exec(d, "insert into fralin (id,idfra,idvisita,idmedico,idempresa) values (6,1,1,1,1)");
  EXPECT_EQ(Select(d, "select pvp from fralin where id=6"), QStringList({"0"}));

  rec.messages.clear();
  // A second run on the upgraded database finds nothing to do: no message and no restart.
  UpgradeMainDatabase(d);
  EXPECT_FALSE(swReiniciar);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("\n").toStdString();
}

// Child: upgrades the database in argv[1] and is killed right after the k-th (argv[2]) statement
// on FRALIN has committed.
// With a third argument, counts from the commit whose statements hold it on (an empty one: data).
const TestChild kUpgradeKilled("upgrade_killed", [](int argc, char** argv) {
  // argv[2] is k, the number of counted statements after which the process dies.
  if (argc < 3) return 2;
  const int k = QString(argv[2]).toInt();
  const QString from = argc > 3 ? QString(argv[3]) : QString();
  bool counting = from.isEmpty();
  int n = 0;
  // The hook is called after each upgrade statement commits. With no third argument, counting
  // starts at once but only statements naming FRALIN count. With one, every statement counts from
  // the first that contains that text.
  TklUpgrade::AfterStatement = [&](const QString& sql) {
    counting = counting || sql.contains(from);
    // SIGKILL ends the process with no cleanup or rollback, as a power cut would; the parent
    // expects -1 from RunChild.
    if (counting && (!from.isEmpty() || sql.contains("FRALIN")) && ++n == k) ::raise(SIGKILL);
  };
  MessageRecorder rec;
  db::Database d;
  d.Open(QString::fromLocal8Bit(argv[1]));
  UpgradeMainDatabase(d);
  // Reached only if the upgrade finishes before the k-th counted statement.
  return 0;
});

TEST(UpgradeSteps, AStartKilledWhilePricesAreRebuiltLosesNoPrice) {
  // The last: PVP rebuilt, its copy PVPNEW not yet dropped.
  for (int k = 1; k <= 9; ++k) {
    SCOPED_TRACE(k);
    OlderMain db({"100", "116"});
    int id = 0;
    for (const QVariant& pvp : {QVariant(12.34), QVariant(), QVariant(999999.99), QVariant(-5.5)})
      Exec(db.d, "insert into fralin (id,idfra,idvisita,idmedico,idempresa,pvp) values (?,1,1,1,1,?)", {++id, pvp});
    // Closed so the child holds the only connection; a data rewrite waits while other connections
    // are open.
    db.d.Close();
    EXPECT_EQ(RunChild("upgrade_killed", {db.folder.File("clinora.db"), QString::number(k)}), -1);

    db.d.Open(db.folder.File("clinora.db"));
    MessageRecorder rec;
    // The next start must finish from wherever the kill left the columns, with no error message
    // and every price kept (the null as 0).
    UpgradeUntilCurrent(db.d, false);
    EXPECT_FALSE(rec.Contains("Ha ocurrido un error")) << rec.Texts().join("\n").toStdString();
    EXPECT_EQ(Type(db.d, "FRALIN", "PVP"), "9,2 not null");
    EXPECT_FALSE(TklUpgrade(db.d).FieldExists("FRALIN", "PVPNEW"));
    EXPECT_EQ(Select(db.d, "select id,pvp from fralin order by id"),
              QStringList({"1|12,34", "2|0", "3|999999,99", "4|-5,5"}));
  }
}

// Step 78 copies each PARRAFOSPERS row to PERSONALIZADO as type PAR, with ids from 1 in the order
// traced by the rows, and sets the generator to the row count. Three rows give ids 1 to 3 and
// generator 3; no rows leave it at 0.
TEST(UpgradeSteps, PersonalisedParagraphsMoveToTheirNewTableNumberedFromOne) {
  struct Case {
    QStringList pers;  // IDMED,IDPAR
    QStringList rows;  // ID|TIPO|IDMED|IDOBJ
    int generator;
  };
  const Case cases[] = {{{"5,10", "5,11", "6,10"}, {"1|PAR|5|10", "2|PAR|5|11", "3|PAR|6|10"}, 3}, {{}, {}, 0}};
  for (const Case& c : cases) {
    OlderMain db({"78"});
    ASSERT_FALSE(db.d.TableExists("PERSONALIZADO"));
    for (const QString& p : c.pers) Exec(db.d, "insert into parrafospers (idmed,idpar) values (" + p + ")");
    MessageRecorder rec;
    UpgradeMainDatabase(db.d);
    EXPECT_TRUE(swReiniciar);
    EXPECT_EQ(Select(db.d, "select id,tipo,idmed,idobj from personalizado order by id"), c.rows);
    EXPECT_EQ(Select(db.d, "select gen_id(idpersonalizado,0) from rdb$database"), QStringList({QString::number(c.generator)}));
  }
}

TEST(UpgradeSteps, AStartKilledBeforePersonalisedParagraphsWereCopiedCopiesThemNextTime) {
  for (int k = 1; k <= 3; ++k) {  // after the table, after the copy, after the generator
    SCOPED_TRACE(k);
    OlderMain db({"78"});
    for (const char* p : {"5,10", "5,11", "6,10"})
      Exec(db.d, QString("insert into parrafospers (idmed,idpar) values (%1)").arg(p));
    db.d.Close();
    // Counting starts at the CREATE TABLE statement and takes every statement after it, so k stops
    // the child after the table, the copy or the generator.
    EXPECT_EQ(RunChild("upgrade_killed", {db.folder.File("clinora.db"), QString::number(k), "CREATE TABLE PERSONALIZADO"}),
              -1);

    db.d.Open(db.folder.File("clinora.db"));
    MessageRecorder rec;
    UpgradeUntilCurrent(db.d, false);
    EXPECT_EQ(Select(db.d, "select id,tipo,idmed,idobj from personalizado order by id"),
              QStringList({"1|PAR|5|10", "2|PAR|5|11", "3|PAR|6|10"}));
    EXPECT_EQ(Select(db.d, "select gen_id(idpersonalizado,0) from rdb$database"), QStringList({"3"}));
  }
}

// On a current, seeded database both upgrades only probe. They show no message, need no restart,
// change no relation, and stay under the time bound.
TEST(UpgradeSteps, ACurrentDatabaseOnlyRunsProbes) {
  TestProgramFolder folder(TestDb::Seeded);
  db::Database main, docs;
  main.Open(folder.File("clinora.db"));
  docs.Open(folder.File("clinoradoc.db"));
  const QStringList before = Select(main, "select rdb$relation_name from rdb$relations order by 1");
  MessageRecorder rec;
  QElapsedTimer t;
  t.start();
  UpgradeMainDatabase(main);
  EXPECT_FALSE(swReiniciar);
  UpgradeDocumentsDatabase(docs);
  EXPECT_FALSE(swReiniciar);
  const qint64 ms = t.elapsed();
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("\n").toStdString();
  EXPECT_EQ(Select(main, "select rdb$relation_name from rdb$relations order by 1"), before);
  // Sanitizer builds and loaded machines are slower; the benchmark holds the real figure.
  EXPECT_LT(ms, 5000);
}

// The probes read the structure once; each change the upgrade makes is seen by the next probe.
TEST(UpgradeSteps, ProbesSeeEachChangeAtOnce) {
  TestProgramFolder folder(TestDb::Seeded);
  db::Database d;
  d.Open(folder.File("clinora.db"));
  TklUpgrade u(d);
  // Names match in any case. TableExists is false for a view or a system table, and FieldLength is
  // 0 for a missing column.
  EXPECT_TRUE(u.TableExists("pacientes"));
  EXPECT_FALSE(u.TableExists("VW_SERCIA"));
  EXPECT_TRUE(u.ViewExists("vw_sercia"));
  EXPECT_FALSE(u.ViewExists("PACIENTES"));
  EXPECT_FALSE(u.TableExists("RDB$RELATIONS"));
  EXPECT_FALSE(u.FieldExists("PACIENTES", "PRUEBA"));
  EXPECT_EQ(u.FieldLength("PACIENTES", "PRUEBA"), 0);

  // A change run through ExecDdl is seen by the very next probe on the same object.
  ASSERT_TRUE(u.ExecDdl("alter table pacientes add prueba varchar(12) default 'x' not null"));
  EXPECT_TRUE(u.FieldExists("Pacientes", "Prueba"));
  EXPECT_EQ(u.FieldLength("PACIENTES", "PRUEBA"), 12);
  EXPECT_TRUE(u.FieldNullFlag("PACIENTES", "PRUEBA"));
  EXPECT_TRUE(u.FieldHasDefault("PACIENTES", "PRUEBA"));

  // Statements run as one group through RunGrouped are likewise seen at once, including the
  // column, index, table and foreign key they add.
  u.RunGrouped({"alter table pacientes add importe numeric(9,3)", "create index pacientes_prueba on pacientes (prueba)",
                "create table kl_hija (id integer not null primary key, historia integer)",
                "alter table kl_hija add constraint kl_hija_pacientes foreign key (historia) references pacientes"});
  int precision = 0, scale = 0;
  u.FieldPrecisionScale("PACIENTES", "IMPORTE", precision, scale);
  EXPECT_EQ(QString("%1,%2").arg(precision).arg(scale), "9,3");
  EXPECT_FALSE(u.FieldNullFlag("PACIENTES", "IMPORTE"));
  EXPECT_FALSE(u.FieldHasDefault("PACIENTES", "IMPORTE"));
  EXPECT_TRUE(u.IndexExists("PACIENTES_PRUEBA"));
  EXPECT_TRUE(u.TableExists("KL_HIJA"));
  EXPECT_TRUE(u.ForeignKeyExists("KL_HIJA_PACIENTES"));

  // A statement run through RunData on its own transaction also refreshes what the probes report.
  u.RunData([](db::Transaction& tr) {
    db::Query q(tr);
    ExecSql(q, "drop index pacientes_prueba");
  });
  EXPECT_FALSE(u.IndexExists("PACIENTES_PRUEBA"));
}

TEST(UpgradeSteps, ADataRewriteWaitsUntilNobodyElseIsConnected) {
  // The upgrade runs twice: in one run the other connection closes before Retry, and in the other
  // the user cancels.
  for (const bool retry : {true, false}) {
    OlderMain db({"113"});
    Exec(db.d, "insert into pacientes (historia,nombre,email) values (1,'A',' Ana.Perez@Correo.ES ')");
    Exec(db.d, "insert into pacientes (historia,nombre,email) values (2,'B','BEA@X.ES')");
    auto other = std::make_unique<db::Database>();
    other->Open(db.folder.File("clinora.db"));
    MessageRecorder rec;
    // Only the "cannot update" prompt is answered here; every other message gets 0.
    rec.onMessage = [&](const RecordedMessage& m) {
      if (!m.text.startsWith("No se puede actualizar")) return 0;
      if (!retry) return int(mbCancel);
      // Resetting the pointer closes the second connection, so the next check finds only the
      // upgrading one.
      other.reset();  // the other workstation closes the program
      return int(mbRetry);
    };
    if (retry) {
      UpgradeMainDatabase(db.d);
      EXPECT_TRUE(swReiniciar);
    } else {
      // A cancel throws UpgradeCancelled, and the rewrite of step 113 is not applied: no
      // PACIENTES_EMAIL index, and emails as written. With a retry, they are trimmed and
      // lower-cased.
      EXPECT_THROW(UpgradeMainDatabase(db.d), UpgradeCancelled);
    }
    ASSERT_GE(rec.messages.size(), 2u);
    EXPECT_EQ(rec.messages[0].text, kWarning);
    EXPECT_TRUE(rec.messages[1].text.startsWith(
        "No se puede actualizar la base de datos porque hay 1 conexión(es) más abierta(s)."));
    TklUpgrade u(db.d);
    EXPECT_EQ(u.IndexExists("PACIENTES_EMAIL"), retry);
    EXPECT_EQ(Select(db.d, "select email from pacientes where historia in (1,2) order by historia"),
              retry ? QStringList({"ana.perez@correo.es", "bea@x.es"})
                    : QStringList({" Ana.Perez@Correo.ES ", "BEA@X.ES"}));
  }
}

// Also on a server, as a practice with several workstations keeps its databases.
class UpgradeConexion : public PorConexion {};
KL_CONEXIONES(UpgradeConexion);

TEST_P(UpgradeConexion, FirstReleaseDatabasesReachTheCurrentStructureKeepingEveryRow) {
  // Runs for each Conexion value; with Servidor the first-release database is opened through the
  // test server's path prefix.
  TestProgramFolder folder(TestDb::None);
  TklEncrypt enc;
  for (const bool documents : {false, true}) {
    SCOPED_TRACE(documents ? "documents" : "main");
    const QString current = folder.File(documents ? "current-doc.db" : "current.db");
    const QString first = folder.File(documents ? "first-doc.db" : "first.db");
    CreateCurrentDatabase(current, documents);
    CreateFirstReleaseDatabase(first, documents);
    db::Database cur, old;
    cur.Open(current);
    old.Open(GetParam() == Conexion::Servidor ? TestFbServer::Get().Prefix() + first : first, "SYSDBA", "masterkey");
    {
      TklUpgrade u(old);
      EXPECT_TRUE(documents ? u.FieldExists("DOCUMENTOS", "IDPAX") : u.TableExists("HISTCLI"));
      EXPECT_FALSE(documents ? u.TableExists("PERMISOS") : u.TableExists("SMSPLAN"));
    }
    // Three rows in every table, then the values the upgrade must rewrite: a padded, mixed-case
    // email, a null price and passwords stored in the old encrypted form.
    FillEveryTable(old, 3);
    if (!documents) {
      // What the upgrade rewrites, as older releases left it.
      Exec(old, "update pacientes set email=' Ana.Perez@Correo.ES ' where historia=1");
      Exec(old, "update fralin set pvp=null where id=2");
      for (int id = 1; id <= 3; ++id)
        Exec(old, "update medicos set contras=? where id=?", {enc.Encripta(PadPassword(QString("clave%1").arg(id))), id});
      Exec(old, "update config set pwdadm=?", {enc.Encripta(PadPassword("admin1"))});
    }
    const Rows before = TableRows(old);

    MessageRecorder rec;
    // Only the main database shows the warning, twice; both end with the restart notice.
    // Afterwards the structure must equal a database created current.
    EXPECT_EQ(UpgradeUntilCurrent(old, documents), 2);
    QStringList expected;
    if (!documents) expected << kWarning << kWarning;
    expected << kRestart;
    EXPECT_EQ(rec.Texts(), expected);
    EXPECT_EQ(SchemaDiff(SchemaText(cur), SchemaText(old)), "");

    // Every row kept, with every column that is still there.
    const Rows after = TableRows(old);
    for (const auto& [table, rows] : before) {
      if (table == "HISTCLI") continue;  // dropped by the upgrade
      ASSERT_TRUE(after.count(table)) << table.toStdString();
      const auto& now = after.at(table);
      ASSERT_EQ(now.size(), rows.size()) << table.toStdString();
      for (size_t i = 0; i < rows.size(); ++i)
        for (const auto& [column, value] : rows[i]) {
          if (!now[i].count(column)) continue;
          QString want = value;
          if (table == "PACIENTES" && column == "EMAIL") want = value.trimmed().toLower();
          if (table == "FRALIN" && column == "PVP" && value == "<null>") want = "0";
          if ((table == "MEDICOS" && column == "CONTRAS") || (table == "CONFIG" && column == "PWDADM")) continue;
          EXPECT_EQ(now[i].at(column), want) << table.toStdString() << "." << column.toStdString() << " row " << i;
        }
    }
    if (documents) continue;
    EXPECT_EQ(Select(old, "select email from pacientes where historia=1"), QStringList({"ana.perez@correo.es"}));
    // After the upgrade, no invoice header has BIMP1 different from IMPORTE or a non-zero IRPF
    // column.
    EXPECT_EQ(Select(old, "select count(*) from fracab where bimp1 is distinct from importe or irpfimp<>0 or irpfpor<>0"),
              QStringList({"0"}));
    // PARRAFOSPERS came after the first release, so it has nothing to pass on.
    EXPECT_TRUE(Select(old, "select * from personalizado").isEmpty());
    EXPECT_TRUE(Select(old, "select * from tarifas").isEmpty());
    // The reference rows added by the upgrade are checked by their counts and sums.
    EXPECT_EQ(Select(old, "select count(*),sum(iva) from iva2"), QStringList({"16|133"}));
    EXPECT_EQ(Select(old, "select count(*),min(idprick),max(idprick) from aler_prick_grupos"), QStringList({"5|1|1"}));
    EXPECT_EQ(Select(old, "select count(*) from aler_prick_pruebas where tipo='B'"), QStringList({"21"}));
    EXPECT_EQ(Select(old, "select count(*) from aler_epicutaneas where tipo='B'"), QStringList({"31"}));
    // Passwords were re-stored in a new form: VerifyPassword must accept the doctors' padded
    // passwords and the unpadded admin password against the upgraded values.
    for (int id = 1; id <= 3; ++id)
      EXPECT_TRUE(VerifyPassword(PadPassword(QString("clave%1").arg(id)),
                                 Select(old, "select contras from medicos where id=" + QString::number(id)).value(0)));
    EXPECT_TRUE(VerifyPassword("admin1", Select(old, "select pwdadm from config").value(0)));
  }
}

// Rows written before a change that rewrites them, one change at a time.
TEST(UpgradeSteps, DataRewrittenByAChangeIsKeptAndCompleted) {
  // Each case undoes the listed steps, writes rows in the older shape, upgrades, and checks the
  // rows once rebuilt.
  struct Case {
    QStringList undone, setup;
    QString query;
    QStringList rows;
  } cases[] = {
      {{"80", "81"},
       {"insert into pacientes (historia,nombre) values (7,'A')",
        "insert into visitas (id,historia,medico) values (70,7,1)",
        "insert into ciepax (id,idvis,usuario,coddiag) values (1,70,1,'A01')",
        "insert into ciepax (id,idvis,usuario,coddiag) values (2,99,1,'B02')"},
       "select id,idvis,coddiag,historia,num from ciepax order by id",
       {"1|70|A01|7|-", "2|99|B02|-|-"}},
      {{"136"},
       {"insert into aler_vacunas (id,nombre,color) values (1,'V1',5)",
        "insert into aler_vacunas (id,nombre) values (2,'V2')"},
       "select id,nombre,color,brazo_inicial,alternar_brazo,dosis1 from aler_vacunas order by id",
       {"1|V1|5|Ninguno|N|-", "2|V2|-|Ninguno|N|-"}},
      {{"114"},
       {"insert into emaillog (id,idapunte,emailto) values (1,4,'a@b.es')"},
       "select id,idapunte,emailto,tipo from emaillog",
       {"1|4|a@b.es|A"}},
      {{"91"},
       {"insert into tarifas (id,nombre) values (0,'PRIVADOS')", "insert into tarifas (id,nombre) values (1,'ADESLAS')"},
       "select id,nombre,cia,copago,porcentaje from tarifas",
       {"1|ADESLAS|1|-|-"}},
      // Defaults set or dropped later leave the values rows already had.
      {{"90"}, {"insert into seguros (id,nombre) values (1,'A')"}, "select id,agdias from seguros", {"1|0"}},
      {{"23"},
       {"insert into pacientes (historia,nombre) values (7,'A')"},
       "select historia,lopd from pacientes where historia=7",
       {"7|-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.undone.join(",").toStdString());
    OlderMain db(c.undone);
    for (const QString& sql : c.setup) Exec(db.d, sql);
    MessageRecorder rec;
    UpgradeMainDatabase(db.d);
    // Each of these upgrades shows only the restart notice.
    EXPECT_EQ(rec.Texts(), QStringList({kRestart}));
    EXPECT_EQ(Select(db.d, c.query), c.rows);
  }
}

// The web-appointment passwords of an older database are encoded, silently, once the column is wide
// enough for them; the next start leaves them as they are.
TEST(UpgradeSteps, WebAppointmentPasswordsAreEncodedOnce) {
  // Steps K22 and K23 are undone, leaving PWDNETCITA at 30 characters.
  OlderMain db({"K22", "K23"});
  EXPECT_EQ(TklUpgrade(db.d).FieldLength("AGENDAS", "PWDNETCITA"), 30);
  // The password fills all 30 characters of the old column.
  const QString clave = "c&l=ve 12345678901234567890123";  // as long as the old column holds
  Exec(db.d, "insert into agendas (id,usunetcita,pwdnetcita) values (5,'demo',?)", {clave});
  Exec(db.d, "insert into agendas (id,usunetcita) values (6,'otro')");
  // The first run widens the column to 80 and encodes the password; the second must find it
  // already encoded and leave it. A null password stays null.
  for (int vez = 0; vez < 2; ++vez) {
    MessageRecorder rec;
    UpgradeMainDatabase(db.d);
    EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("\n").toStdString();
    EXPECT_EQ(Select(db.d, "select id,pwdnetcita from agendas order by id"),
              QStringList({"5|" + CodificaPwdNetcita(clave), "6|-"}));
  }
  EXPECT_EQ(TklUpgrade(db.d).FieldLength("AGENDAS", "PWDNETCITA"), 80);
  EXPECT_EQ(DescodificaPwdNetcita(CodificaPwdNetcita(clave)), clave);
}

// A diagnosis whose visit is gone has no patient to name: HISTORIA stays optional, and becomes
// required at the first start after every row has one.
TEST(UpgradeSteps, ADiagnosisWithoutAPatientKeepsItsColumnOptional) {
  // Diagnosis 2 points at a missing visit, so no patient can be filled in for it.
  OlderMain db({"80", "81"});
  Exec(db.d, "insert into pacientes (historia,nombre) values (7,'A')");
  Exec(db.d, "insert into visitas (id,historia,medico) values (70,7,1)");
  Exec(db.d, "insert into ciepax (id,idvis,usuario,coddiag) values (1,70,1,'A01')");
  Exec(db.d, "insert into ciepax (id,idvis,usuario,coddiag) values (2,99,1,'B02')");
  MessageRecorder rec;
  UpgradeUntilCurrent(db.d, false);
  EXPECT_FALSE(rec.Contains("Ha ocurrido un error")) << rec.Texts().join("\n").toStdString();
  // With one row still null, HISTORIA stays nullable and the upgrade reports no error.
  EXPECT_EQ(Type(db.d, "CIEPAX", "HISTORIA"), "0,0");
  EXPECT_EQ(Select(db.d, "select id,idvis,coddiag,historia from ciepax order by id"),
            QStringList({"1|70|A01|7", "2|99|B02|-"}));

  rec.messages.clear();
  // Further starts change nothing while the null remains. Once every row has a value, HISTORIA
  // becomes not null silently, with no restart.
  UpgradeMainDatabase(db.d);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("\n").toStdString();
  Exec(db.d, "update ciepax set historia=7 where id=2");
  UpgradeMainDatabase(db.d);
  EXPECT_FALSE(swReiniciar);
  EXPECT_EQ(Type(db.d, "CIEPAX", "HISTORIA"), "0,0 not null");
  EXPECT_EQ(Select(db.d, "select id,idvis,coddiag,historia from ciepax order by id"),
            QStringList({"1|70|A01|7", "2|99|B02|7"}));
}

// A start that ends inside a change of several commits (killed, power cut) goes on from there at the
// next start: every change of the lists, stopped after each of its commits but the last, ends as one
// that was never stopped, with the same structure and rows.
namespace {

// Thrown by the statement hook to stop an upgrade in the middle of a change, inside this process.
struct Stopped {};

// Every step of either list that needs more than one commit becomes one test parameter, named
// "main_<id>" or "doc_<id>".
std::vector<std::string> ChangesOfSeveralCommits() {
  std::vector<std::string> out;
  for (const bool documents : {false, true})
    for (const UpgradeStep& s : documents ? DocumentUpgradeSteps() : MainUpgradeSteps())
      if (StepCommits(s).size() > 1) out.push_back((documents ? "doc_" : "main_") + s.id.toStdString());
  return out;
}

// Changes undone with the one stopped because their structure stands on it.
QStringList UndoneWith(const QString& id) {
  // Steps undone together with the one under test, so the older structure is consistent. For
  // example, undoing 80 also undoes 81.
  static const std::map<QString, QStringList> kWith = {{"80", {"81"}}, {"119", {"K19"}}, {"D1", {"D5"}}};
  const auto it = kWith.find(id);
  return QStringList{id} + (it == kWith.end() ? QStringList() : it->second);
}

void ExpectSameRows(const Rows& want, const Rows& got) {
  ASSERT_EQ(want.size(), got.size());
  for (const auto& [table, rows] : want) {
    ASSERT_TRUE(got.count(table)) << table.toStdString();
    ASSERT_EQ(got.at(table).size(), rows.size()) << table.toStdString();
    for (size_t i = 0; i < rows.size(); ++i)
      for (const auto& [column, value] : rows[i]) {
        if (table == "PACIENTES_CAMBIOS" && column == "FECHA") continue;  // when the trail was written
        EXPECT_EQ(got.at(table)[i].count(column) ? got.at(table)[i].at(column) : QString("<none>"), value)
            << table.toStdString() << "." << column.toStdString() << " row " << i;
      }
  }
}

class StoppedInsideAChange : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(StoppedInsideAChange, GoesOnFromWhereItStoppedAtTheNextStart) {
  const QString param = QString::fromStdString(GetParam());
  // The prefix chooses the list and the text after the first '_' is the step id.
  const bool documents = param.startsWith("doc_");
  const QString id = param.section('_', 1);
  const UpgradeStep* step = nullptr;
  for (const UpgradeStep& s : documents ? DocumentUpgradeSteps() : MainUpgradeSteps())
    if (s.id == id) step = &s;
  ASSERT_TRUE(step);
  // Each call builds a fresh older database with three rows per table, so the reference run and
  // every stopped run start alike.
  auto older = [&] {
    auto db = std::make_unique<OlderMain>(UndoneWith(id), documents);
    FillEveryTable(db->d, 3);
    // Hashing filled passwords costs seconds and has tests of its own.
    if (!documents) {
      Exec(db->d, "update medicos set contras=null,uacpwd2=null,uacpwd3=null,uacpwd4=null,uacpwd5=null");
      Exec(db->d, "update config set pwdadm=null");
      Exec(db->d, "delete from pacientes_cambios");  // its numbers are the generator's, still at 0
    }
    return db;
  };
  auto upgrade = [&](db::Database& d) { documents ? UpgradeDocumentsDatabase(d) : UpgradeMainDatabase(d); };

  QString wantSchema;
  Rows wantRows;
  {
    // The reference: the same database upgraded without a stop, giving the structure and rows each
    // stopped run must reach.
    auto ref = older();
    MessageRecorder rec;
    UpgradeUntilCurrent(ref->d, documents);
    ASSERT_FALSE(rec.Contains("Ha ocurrido un error")) << rec.Texts().join("\n").toStdString();
    wantSchema = SchemaText(ref->d);
    wantRows = TableRows(ref->d);
  }
  const int commits = int(StepCommits(*step).size());
  // Statements of a change that is still pending carry this mark. Throwing after the c-th of them
  // stops the run after each commit but the last, c running from 1 to commits - 1.
  const QString mark = QStringLiteral("[cambio pendiente %1 ").arg(id);
  for (int c = 1; c < commits; ++c) {
    SCOPED_TRACE(c);
    auto db = older();
    MessageRecorder rec;
    int n = 0;
    TklUpgrade::AfterStatement = [&](const QString& sql) {
      if (sql.contains(mark) && ++n == c) throw Stopped{};
    };
    EXPECT_THROW(upgrade(db->d), Stopped);
    // The hook is a static shared by every TklUpgrade, so it is cleared before the next upgrade
    // runs.
    TklUpgrade::AfterStatement = nullptr;
    // The stop leaves the mark at the start of the database description, which is how the next
    // start finds the pending change.
    EXPECT_EQ(Select(db->d, "select rdb$description from rdb$database").value(0).left(mark.size()), mark);

    UpgradeUntilCurrent(db->d, documents);
    EXPECT_FALSE(rec.Contains("Ha ocurrido un error")) << rec.Texts().join("\n").toStdString();
    EXPECT_EQ(SchemaDiff(wantSchema, SchemaText(db->d)), "");
    ExpectSameRows(wantRows, TableRows(db->d));
    // Once the change is complete, the description is back to null.
    EXPECT_EQ(Select(db->d, "select rdb$description from rdb$database"), QStringList({"-"}));
  }
}

INSTANTIATE_TEST_SUITE_P(UpgradeSteps, StoppedInsideAChange, testing::ValuesIn(ChangesOfSeveralCommits()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

// The database's own description, written by another tool, is kept through a change of several
// commits and its stop.
TEST(UpgradeSteps, TheDatabasesOwnDescriptionIsKept) {
  const QString own = QString::fromUtf8("Consulta de la Dra. O'Neill, Cáceres ✓");
  // The description is read as binary and decoded as UTF-8, so the check does not depend on the
  // connection's character set.
  auto description = [](db::Database& d) {
    db::Transaction tr(d, db::TxMode::ReadOnly);
    db::Query q(tr);
    ExecSql(q, "select cast(rdb$description as blob sub_type binary) from rdb$database");
    return q.Fields(0).IsNull() ? QString("-") : QString::fromUtf8(q.Fields(0).AsBytes());
  };
  // The text goes in as a hex UTF-8 literal, so quotes and non-ASCII characters need no escaping.
  auto comment = [](const QString& text) {
    return "COMMENT ON DATABASE IS _UTF8 x'" + QString::fromLatin1(text.toUtf8().toHex()) + "'";
  };
  OlderMain db({"123"});
  Exec(db.d, comment(own));
  MessageRecorder rec;
  TklUpgrade::AfterStatement = [&](const QString& sql) {
    // This statement belongs to step 123; throwing after it leaves the change pending.
    if (sql.contains("IDPRICK INTEGER")) throw Stopped{};
  };
  EXPECT_THROW(UpgradeMainDatabase(db.d), Stopped);
  TklUpgrade::AfterStatement = nullptr;
  // The mark is appended on its own line after the database's own text, and is removed again when
  // the change completes.
  EXPECT_EQ(description(db.d), own + "\n[cambio pendiente 123 0 1]");
  UpgradeUntilCurrent(db.d, false);
  EXPECT_EQ(description(db.d), own);
  EXPECT_EQ(Type(db.d, "ALER_PRICK_GRUPOS", "IDPRICK"), "0,0 not null");

  // The mark of a change this release does not have is taken away.
  Exec(db.d, comment("Consulta\n[cambio pendiente Z9 0 1]"));
  // A mark naming a step id not in the lists is removed without a restart, and the text before it
  // is kept.
  UpgradeMainDatabase(db.d);
  EXPECT_FALSE(swReiniciar);
  EXPECT_EQ(description(db.d), "Consulta");
}

// A real kill, in the instant between the new column and the rows it fills.
TEST(UpgradeSteps, AStartKilledInsideAChangeOfSeveralCommitsCompletesItNextTime) {
  OlderMain db({"114"});
  Exec(db.d, "insert into emaillog (id,idapunte,emailto) values (1,4,'a@b.es')");
  db.d.Close();
  // The child counts from the statement that adds TIPO and dies after that one commits, before the
  // existing rows are filled.
  EXPECT_EQ(RunChild("upgrade_killed", {db.folder.File("clinora.db"), "1", "TIPO CHAR(1)"}), -1);
  db.d.Open(db.folder.File("clinora.db"));
  EXPECT_EQ(Select(db.d, "select tipo from emaillog"), QStringList({"-"}));
  MessageRecorder rec;
  UpgradeUntilCurrent(db.d, false);
  // The next start fills the row that was left null with 'A' and clears the pending mark.
  EXPECT_EQ(Select(db.d, "select id,tipo from emaillog"), QStringList({"1|A"}));
  EXPECT_EQ(Select(db.d, "select rdb$description from rdb$database"), QStringList({"-"}));
}
