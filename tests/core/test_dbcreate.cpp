/*
 * Tests creating the databases on first start, reading the ini file and loading the Iva rates.
 * CreateMissingDatabases builds the main, documents and log databases from compiled-in DDL in the
 * folder that TestProgramFolder prepares: with false that folder starts empty, otherwise it
 * already holds the databases. Schemas are checked by counting objects in the server's system
 * tables, and MessageRecorder captures message boxes so errors and warnings can be asserted. One
 * test relaunches this test binary as a child with KL_TEST_CHILD naming kFirstStart, kills it at
 * several delays, and checks that the next start ends with the same structure as an undisturbed
 * one.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <cstdio>

#include "core/basedll.h"
#include "core/builtintemplates.h"
#include "core/coreresources.h"
#include "core/db/query.h"
#include "core/db/database.h"
#include "core/dbcreate.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/startup.h"
#include "core/tklconfig.h"
#include "core/tklinifile.h"
#include "core/upgrade.h"
#include "testenv.h"
#include "childfolder.h"

namespace {

// Runs a one-value count query and returns the first field. Each call opens its own read-only
// transaction, so counts can be taken on any open database between other steps.
int Count(db::Database& d, const char* sql) {
  db::Transaction tr(d, db::TxMode::ReadOnly);
  db::Query q(tr, sql);
  q.Open();
  return q.Fields(0).AsInt();
}

// System objects are excluded through the system flag. Tables and views are told apart by whether
// a view definition is present.
const char* kTables =
    "select count(*) from rdb$relations where rdb$system_flag=0 and rdb$view_blr is null";
const char* kViews = "select count(*) from rdb$relations where rdb$system_flag=0 and rdb$view_blr is not null";
// Counts only the indexes that back no constraint, so primary, unique and foreign keys do not add
// to it.
const char* kIndexes =
    "select count(*) from rdb$indices i where coalesce(i.rdb$system_flag,0)=0 and not exists "
    "(select 1 from rdb$relation_constraints c where c.rdb$index_name=i.rdb$index_name)";
const char* kForeignKeys = "select count(*) from rdb$relation_constraints where rdb$constraint_type='FOREIGN KEY'";
const char* kGenerators = "select count(*) from rdb$generators where coalesce(rdb$system_flag,0)=0";
const char* kTriggers = "select count(*) from rdb$triggers where coalesce(rdb$system_flag,0)=0";

// What the structure tests count, for comparing two files.
QString Structure(const QString& file) {
  db::Database d;
  d.Open(file);
  QStringList counts;
  // Triggers are not part of the comparison. For a freshly created main database, the counts
  // expected in the first test give "64,1,20,7,54".
  for (const char* sql : {kTables, kViews, kIndexes, kForeignKeys, kGenerators}) counts << QString::number(Count(d, sql));
  return counts.join(',');
}

// The child of the killed start: a first start in the folder of its argument.
const TestChild kFirstStart("first_start", [](int argc, char** argv) {
  // Exit codes 2 and 3 tell a missing folder argument apart from a folder that could not be
  // prepared. The start line is flushed before StartApplication, so the parent can time its kill
  // from the moment creation may begin. No event loop runs, and a plain QWidget is the main
  // window.
  if (argc < 2) return 2;
  if (!PrepareChildFolder(QString::fromLocal8Bit(argv[1]))) return 3;
  MessageRecorder rec;
  std::printf("KLCHILD start\n");
  std::fflush(stdout);
  StartOptions o;
  o.runLoop = false;
  o.createMainWindow = [] { return new QWidget; };
  return StartApplication(o);
});

}  // namespace

TEST(CreateMissingDatabases, BuildsTheThreeSchemasInAnEmptyFolder) {
  TestProgramFolder folder(false);
  MessageRecorder rec;
  // On failure the recorded message texts are printed with the assertion. A clean creation must
  // show no message at all.
  ASSERT_TRUE(CreateMissingDatabases()) << rec.Texts().join("\n").toStdString();
  EXPECT_TRUE(rec.messages.empty());

  db::Database main;
  main.Open(folder.File("clinora.db"));
  EXPECT_EQ(Count(main, kTables), 64);
  EXPECT_EQ(Count(main, kViews), 1);
  EXPECT_EQ(Count(main, kIndexes), 20);  // the newest, FRACAB_SERIE_FACTURA
  EXPECT_EQ(Count(main, kForeignKeys), 7);
  EXPECT_EQ(Count(main, kGenerators), 54);
  EXPECT_EQ(Count(main, kTriggers), 2);
  // The change trail of PACIENTES.
  EXPECT_EQ(Count(main, "select count(*) from rdb$triggers where rdb$trigger_name='PACIENTES_CAMBIOS_AIUD' and "
                        "rdb$relation_name='PACIENTES' and rdb$trigger_sequence=100 and rdb$trigger_inactive=0"),
            1);
  // The count of the transactions that changed the diagnosis catalogue.
  EXPECT_EQ(Count(main, "select count(*) from rdb$triggers where rdb$trigger_name='CIEDIA_CAMBIOS_AIUD' and "
                        "rdb$relation_name='CIEDIA' and rdb$trigger_inactive=0"),
            1);
  EXPECT_TRUE(main.TableExists("VW_SERCIA"));
  EXPECT_EQ(Count(main, "select count(*) from rdb$relation_fields where rdb$relation_name='VW_SERCIA'"), 7);
  // The main database is expected to have 4096-byte pages and SQL dialect 3, both read from the
  // monitoring table.
  EXPECT_EQ(Count(main, "select mon$page_size from mon$database"), 4096);
  EXPECT_EQ(Count(main, "select mon$sql_dialect from mon$database"), 3);

  db::Database doc;
  doc.Open(folder.File("clinoradoc.db"));
  // The documents database holds three tables, two generators and one index that backs no
  // constraint.
  EXPECT_EQ(Count(doc, kTables), 3);
  EXPECT_EQ(Count(doc, kGenerators), 2);
  EXPECT_EQ(Count(doc, kIndexes), 1);
  // Documents are written a page at a time, each write waiting for the disk: large pages.
  EXPECT_EQ(Count(doc, "select mon$page_size from mon$database"), 16384);

  db::Database log;
  log.Open(folder.File("logs.db"));
  // The log database holds a single table, TABLA.
  EXPECT_EQ(Count(log, kTables), 1);
  EXPECT_TRUE(log.TableExists("TABLA"));
}

TEST(CreateMissingDatabases, CreatesOnlyWhatIsMissing) {
  TestProgramFolder folder;
  // The modification time of the existing main file must stay the same, so a database already
  // present is not rewritten; only the removed log file is created again.
  const QDateTime before = QFileInfo(folder.File("clinora.db")).lastModified();
  ASSERT_TRUE(QFile::remove(folder.File("logs.db")));
  MessageRecorder rec;
  ASSERT_TRUE(CreateMissingDatabases());
  EXPECT_TRUE(QFile::exists(folder.File("logs.db")));
  EXPECT_EQ(QFileInfo(folder.File("clinora.db")).lastModified(), before);
}

TEST(CreateMissingDatabases, ClientInstallationsCreateNothing) {
  struct Case {
    QString pathDb;
    bool creates;
  };
  TestProgramFolder probe(false);
  // A path on another host, or the default path written in another letter case, counts as a client
  // installation, and nothing is created. Only the exact default path creates the files.
  const Case cases[] = {
      {"otrohost:/datos/clinora.db", false},
      {ProgramFolder() + "CLINORA.DB", false},  // the comparison is exact
      {ProgramFolder() + "clinora.db", true},   // explicitly the default file
  };
  for (const Case& c : cases) {
    TestProgramFolder folder(false);
    // Each case gets a new folder. The probe folder's path inside the case text is replaced with
    // the new one, so the default-path cases point at the folder under test.
    const QString pathDb = QString(c.pathDb).replace(probe.Path(), folder.Path());
    // CreateMissingDatabases reads PathDb from the global klIni, which is set before each call.
    // The call must return true even when it creates nothing.
    klIni.PathDb = pathDb;
    MessageRecorder rec;
    EXPECT_TRUE(CreateMissingDatabases()) << pathDb.toStdString();
    EXPECT_EQ(QFile::exists(folder.File("clinora.db")), c.creates) << pathDb.toStdString();
    EXPECT_EQ(QFile::exists(folder.File("logs.db")), c.creates) << pathDb.toStdString();
  }
}

TEST(CreateMissingDatabases, OtherDocAndLogPathsStillCreateInTheProgramFolder) {
  TestProgramFolder folder(false);
  // Document and log paths pointing to a missing folder do not stop those two files from being
  // created in the program folder.
  klIni.PathDbDoc = "/nowhere/clinoradoc.db";
  klIni.PathDbLog = "/nowhere/logs.db";
  MessageRecorder rec;
  ASSERT_TRUE(CreateMissingDatabases());
  EXPECT_TRUE(QFile::exists(folder.File("clinoradoc.db")));
  EXPECT_TRUE(QFile::exists(folder.File("logs.db")));
}

TEST(CreateMissingDatabases, AFailureIsShownOnceForAllFiles) {
  TestProgramFolder folder(false);
  SetProgramFolder("/dev/null/kalvendra");  // nothing can be created below a device file
  MessageRecorder rec;
  EXPECT_FALSE(CreateMissingDatabases());
  // All three files fail, yet the run shows exactly one message.
  ASSERT_EQ(rec.messages.size(), 1u);
  const RecordedMessage& m = rec.messages[0];
  EXPECT_TRUE(m.text.startsWith("Ha ocurrido un error al crear las bases de datos.\n\n"));
  EXPECT_EQ(m.text.count("\n\n"), 3) << m.text.toStdString();  // lead text, then three messages
  EXPECT_EQ(m.title, "¡ Atención !");
  EXPECT_EQ(m.icon, MsgIcon::Error);
}

TEST(CreateMissingDatabases, AFileWhoseDdlFailedIsRemoved) {
  TestProgramFolder folder(false);
  QString error;
  // The second statement repeats the first, so the DDL fails. The error text must be filled and
  // the half-built file removed, while the log DDL builds y.db normally.
  EXPECT_FALSE(CreateDatabaseFromDdl(folder.File("x.db"), "create table A (ID integer)\n----------\ncreate table A (ID integer)", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFile::exists(folder.File("x.db")));
  EXPECT_TRUE(CreateDatabaseFromDdl(folder.File("y.db"), MemoGdbLog(), &error));
  EXPECT_TRUE(QFile::exists(folder.File("y.db")));
}

TEST(CreateMissingDatabases, AFirstStartKilledWhileCreatingLeavesNothingThatStopsTheNext) {
  const TestProgramFolder reference;  // created and upgraded by an undisturbed first start
  QStringList expected;
  for (const char* f : {"clinora.db", "clinoradoc.db", "logs.db"}) expected << Structure(reference.File(f));
  // The kill delays run from 100 ms to 2 s after the child reports its start, so the kill lands at
  // different stages of creation.
  for (const int ms : {100, 500, 1000, 2000}) {
    TestProgramFolder folder(false);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KL_TEST_CHILD", "first_start");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {folder.Path()});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Output is read until the start line arrives, or until 30 s pass with no output. The sleep
    // counts from that point.
    QByteArray out;
    while (!out.contains("KLCHILD start") && child.waitForReadyRead(30000)) out += child.readAllStandardOutput();
    QThread::msleep(ms);
    child.kill();
    child.waitForFinished();

    // The next start: what is missing is created, the main database upgraded.
    MessageRecorder rec;
    // The next start, run in this process, must succeed on whatever the child left behind. The
    // upgrade then runs on the main file before the structure is compared.
    ASSERT_TRUE(CreateMissingDatabases()) << ms << " ms: " << rec.Texts().join("\n").toStdString();
    {
      db::Database d;
      d.Open(folder.File("clinora.db"));
      UpgradeMainDatabase(d);
    }
    // Only messages reporting changes may appear; any other text, such as a creation error, fails
    // the case.
    for (const QString& text : rec.Texts()) EXPECT_TRUE(text.startsWith("Se han hecho cambios")) << ms << " ms: " << text.toStdString();
    QStringList found;
    for (const char* f : {"clinora.db", "clinoradoc.db", "logs.db"}) found << Structure(folder.File(f));
    EXPECT_EQ(found, expected) << ms << " ms";
    // Leftover .tmp files in the folder fail the case as well.
    EXPECT_TRUE(QDir(folder.Path()).entryList({"*.tmp"}, QDir::Files).isEmpty()) << ms << " ms";
  }
}

// The DDL and the templates are compiled in as resources; one left out of the link reads as empty.
TEST(CoreResources, DdlAndTemplatesAreCompiledIn) {
  for (const char* ddl : {MemoGdb(), MemoGdbDoc(), MemoGdbLog(), MemoPacientesCambios(), MemoCiediaCambios()}) {
    EXPECT_TRUE(QByteArray(ddl).startsWith("CREATE TABLE ")) << ddl;
  }
  // Both change-trail DDLs must be contained in the main DDL, with the CIEDIA one at its very end.
  EXPECT_TRUE(QByteArray(MemoGdb()).contains(MemoPacientesCambios()));
  EXPECT_TRUE(QByteArray(MemoGdb()).endsWith(MemoCiediaCambios()));
  // An unknown resource name reads as empty.
  EXPECT_TRUE(CoreResource("sql/none.sql").isEmpty());
  for (const BuiltInTemplate& t : kBuiltInTemplates) {
    const QByteArray xml = BuiltInTemplateContent(t.file);
    EXPECT_TRUE(xml.startsWith("<?xml ") && xml.endsWith("</Report>\n")) << t.file;
  }
  // Template lookup ignores letter case, and an unknown template name gives empty content.
  EXPECT_EQ(BuiltInTemplateContent("cita.FR3"), BuiltInTemplateContent("Cita.fr3"));
  EXPECT_TRUE(BuiltInTemplateContent("Otra.fr3").isEmpty());
  EXPECT_TRUE(QString::fromUtf8(BuiltInTemplateContent("Recetasof.fr3")).contains("RECETA MÉDICA PRIVADA"));
}

TEST(RunDdl, SplitsAtHyphenLinesAndRunsTheLastStatement) {
  TestProgramFolder folder(false);
  db::Database d;
  d.Create(folder.File("x.db"));
  db::Transaction tr(d, db::TxMode::Snapshot);
  // Separator lines of any number of hyphens split the statements. All statements run in the
  // caller's transaction, which the test commits before checking the tables and the generator.
  RunDdl(tr,
         "create table A (\n  ID integer not null,\n  T varchar(10)\n)\n"
         "----------\n"
         "create generator IDA\n"
         "-------------------------------------------\n"
         "create table B (ID integer)");  // no separator after the last one
  tr.Commit();
  EXPECT_TRUE(d.TableExists("A"));
  EXPECT_TRUE(d.TableExists("B"));
  EXPECT_EQ(Count(d, "select count(*) from rdb$generators where rdb$generator_name='IDA'"), 1);
}

TEST(RunDdl, AFailingStatementRaisesTheServerError) {
  TestProgramFolder folder(false);
  db::Database d;
  d.Create(folder.File("x.db"));
  db::Transaction tr(d, db::TxMode::Snapshot);
  try {
    // The duplicate table makes RunDdl throw a db::Error that carries the server's message, which
    // names the table.
    RunDdl(tr, "create table A (ID integer)\n----------\ncreate table A (ID integer)");
    FAIL() << "duplicate table accepted";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.IsServerError());
    EXPECT_TRUE(e.Message().contains("A")) << e.Message().toStdString();
  }
}

// ---------------------------------------------------------------------------------------------

TEST(LeerIni, NoFileGivesDefaultsAndWritesTheFivePathKeysBack) {
  TestProgramFolder folder(false);
  TklConfig cfg;
  TklIniValues ini;
  // With no ini file present, LeerIni still succeeds, fills in the defaults and writes back only a
  // [General] section holding the five empty path keys with CRLF line ends. Empty paths then
  // resolve into the program folder.
  ASSERT_TRUE(LeerIni(cfg, ini));
  EXPECT_FALSE(ini.ClientInstall);
  EXPECT_EQ(ini.CopiasInforme, 1);
  EXPECT_EQ(ini.ImpEtiPac, -1);
  EXPECT_EQ(ini.MemoColor, 16777215);
  EXPECT_EQ(cfg.Sombra.Alpha, 96);  // the ini default, not the object's 128
  EXPECT_EQ(cfg.Informes.RicheditAlt, "C");
  EXPECT_EQ(cfg.Tablet.Clipboard, 1);
  QFile f(IniFileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("[General]\r\nPathDb=\r\nPathDbDoc=\r\nPathDbLog=\r\nPathFr3=\r\nPathFbBin=\r\n"));
  EXPECT_EQ(ini.MainDbPath(), folder.File("clinora.db"));
  EXPECT_EQ(ini.DocDbPath(), folder.File("clinoradoc.db"));
  EXPECT_EQ(ini.LogDbPath(), folder.File("logs.db"));
  EXPECT_EQ(ini.Fr3Folder(), folder.File("fr3/"));
}

TEST(LeerIni, ReadsKeysAndDerivesPaths) {
  TestProgramFolder folder(false);
  TklIniFile f(IniFileName());
  // A PathDb with a host prefix marks a client installation. The document and log paths are then
  // derived from PathDb's folder, and PathFr3 gains a trailing slash.
  f.WriteString("General", "PathDb", "servidor:/datos/clinora.db");
  f.WriteString("General", "PathFr3", "/plantillas");
  f.WriteInteger("Config", "RicheditAlt", 7);
  f.WriteInteger("Tablet", "NoInfo", 1);
  f.WriteInteger("Sombra", "Activo", 1);
  f.WriteInteger("Config", "CopiasEtiPac", 3);
  f.WriteString("LOPD", "Fichero", "/tmp/lopd.txt");
  TklConfig cfg;
  TklIniValues ini;
  ASSERT_TRUE(LeerIni(cfg, ini));
  EXPECT_TRUE(ini.ClientInstall);
  EXPECT_EQ(ini.DocDbPath(), "servidor:/datos/clinoradoc.db");
  EXPECT_EQ(ini.LogDbPath(), "servidor:/datos/logs.db");
  EXPECT_EQ(ini.Fr3Folder(), "/plantillas/");
  EXPECT_EQ(cfg.Informes.RicheditAlt, "F");
  EXPECT_TRUE(cfg.Tablet.NoInfo);
  EXPECT_TRUE(cfg.Sombra.Activo);
  EXPECT_EQ(ini.CopiasEtiPac, 3);
  EXPECT_EQ(cfg.Lopd.Fichero, "/tmp/lopd.txt");
  // Reading the ini leaves an existing key as it was written.
  EXPECT_EQ(f.ReadString("General", "PathDb"), "servidor:/datos/clinora.db");
  // DbFolderOf also handles backslash separators and keeps the trailing separator.
  EXPECT_EQ(DbFolderOf("D:\\datos\\clinora.db"), "D:\\datos\\");
}

// ---------------------------------------------------------------------------------------------

class IvaTest : public ::testing::Test {
 protected:
  // Each test gets a folder that already holds the databases. It opens the main one and starts a
  // read-committed transaction that both the inserts and the rate loading use.
  void SetUp() override {
    main.Open(folder.File("clinora.db"));
    tr.Start();
  }
  void AddIva(int codigo, QDate ini, QDate fin, int iva) {
    db::Query q(tr, "insert into iva2 (id,codigo,ini,fin,iva) values (gen_id(idiva2,1),?,?,?,?)");
    q.BindAll({codigo, ini, fin, iva});
    q.Execute();
  }
  TestProgramFolder folder;
  db::Database main;
  db::Transaction tr{main, db::TxMode::ReadCommitted};
  // Used both as the open start and as the open end of a rate's range.
  const QDate none{1899, 12, 30};
};

TEST_F(IvaTest, RatesAtADateAndTheWarningForAWrongTable) {
  // Class 0 is 0 throughout, classes 1 and 2 change rate between the two dates used, and class 3
  // has a single rate. So the later date reads 0, 21, 10, 4 and the earlier one 0, 18, 8, 4.
  AddIva(0, none, none, 0);
  AddIva(1, none, QDate(2012, 8, 31), 18);
  AddIva(1, QDate(2012, 9, 1), none, 21);
  AddIva(2, none, QDate(2012, 8, 31), 8);
  AddIva(2, QDate(2012, 9, 1), none, 10);
  AddIva(3, none, none, 4);
  TklConfig cfg;
  MessageRecorder rec;
  cfg.Iva.Cargar(tr, QDate(2024, 6, 15));
  EXPECT_EQ(cfg.Iva.Array, (std::array<int, 4>{0, 21, 10, 4}));
  std::array<int, 4> old{};
  cfg.Iva.CargarArray(old, tr, QDate(2011, 3, 1));
  EXPECT_EQ(old, (std::array<int, 4>{0, 18, 8, 4}));
  EXPECT_TRUE(rec.messages.empty());
  // Tipo2Por gives the loaded rate of a class, and 0 for a class outside the array, as class 9
  // shows.
  EXPECT_EQ(cfg.Iva.Tipo2Por(0), 0);
  EXPECT_EQ(cfg.Iva.Tipo2Por(1), 21);
  EXPECT_EQ(cfg.Iva.Tipo2Por(9), 0);

  // A fifth class outside 0..3 is counted for the warning but never written past the array.
  AddIva(7, none, none, 99);
  // With five rows in force, reloading raises one warning that states the count 5 and leaves the
  // four known classes unchanged.
  cfg.Iva.Cargar(tr, QDate(2024, 6, 15));
  EXPECT_EQ(cfg.Iva.Array, (std::array<int, 4>{0, 21, 10, 4}));
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text,
            "Su configuración de IVA es incorrecta. Revise su configuración. Sólo se han encontrado 5 tipos de IVA");
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
}
