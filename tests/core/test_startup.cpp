/*
 * Tests of the program's start-up: each test prepares a program folder with TestProgramFolder,
 * runs StartApplication through Start with every message box answered by a MessageRecorder, then
 * reads the databases back with Count to check what the start created, seeded, upgraded, purged or
 * refused. Start turns off the event loop and replaces main window creation, so a run stops where
 * the main window would appear; it then deletes that window and calls FreeGlobals so the next
 * Start in the same test begins afresh. Exec and OtherConnection work on a database file from
 * outside the start, and kSeedKilled runs a start in a child process that ends at a seeding error.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QPushButton>
#include <optional>
#include <QPointer>
#include <QTimer>

#include "core/basedll.h"
#include "core/builtintemplates.h"
#include "core/db/query.h"
#include "core/dbcreate.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tfsplash.h"
#include "core/tklconfig.h"
#include "core/tklencrypt.h"
#include "core/tklinifile.h"
#include "core/tkllog.h"
#include "core/upgrade.h"
#include "olderdb.h"
#include "testenv.h"
#include "childfolder.h"

namespace {

// One run's outcome: the value StartApplication returned (-1 until it returns), whether
// createMainWindow was called, and the message boxes shown, in the order they appeared.
struct StartResult {
  int code = -1;
  bool reachedMainWindow = false;
  std::vector<RecordedMessage> messages;
  // Only the texts, so a whole sequence of boxes can be compared in one expectation and printed
  // when one fails.
  QStringList Texts() const {
    QStringList t;
    for (const auto& m : messages) t << m.text;
    return t;
  }
};

// Runs the whole start-up as the program would, answering every box; stops at the main window.
StartResult Start(const QString& exe = "clinora", std::function<void()> atMainWindow = {},
                  std::function<int(const RecordedMessage&)> onMessage = {}) {
  // The executable name decides how the start behaves: the tests below expect "gestion" to be
  // refused and "citaria" to set Agenda.Exe.
  SetProgramFileName(exe);
  // The recorder catches every box for the whole StartApplication call; its messages are copied
  // into the result before it goes out of scope.
  MessageRecorder rec;
  // onMessage picks the answer to a box; the callers below return mbCancel or mbRetry for boxes
  // that offer Retry, and 0 otherwise.
  rec.onMessage = onMessage;
  StartResult r;
  StartOptions o;
  // Without the loop StartApplication returns as soon as the main window is made, so the test goes
  // on straight away.
  o.runLoop = false;
  // Captures r by reference and runs only if the start gets as far as the main window, so
  // reachedMainWindow stays false when a fatal box or a restart request ended the start.
  // atMainWindow runs here, while the start's globals such as klConfig are still set.
  o.createMainWindow = [&] {
    r.reachedMainWindow = true;
    if (atMainWindow) atMainWindow();
    return new QMainWindow;
  };
  r.code = StartApplication(o);
  // Globals are freed only on this path, when a main window was made; a start that ended earlier
  // leaves nothing to delete here.
  if (MainWindow) {
    delete MainWindow;
    MainWindow = nullptr;
    FreeGlobals();
  }
  r.messages = rec.messages;
  // Clearing the name keeps it from carrying over into the next test.
  SetProgramFileName({});
  return r;
}

// Opens its own read-only connection and returns the first column of the first row as an int,
// which serves for count(*), max() and gen_id(...,0) reads alike.
int Count(const QString& dbFile, const QString& sql) {
  db::Database d;
  d.Open(dbFile);
  db::Transaction tr(d, db::TxMode::ReadOnly);
  db::Query q(tr, sql);
  q.Open();
  return q.Fields(0).AsInt();
}

// Writes on its own connection and commits, so the change is visible to the next Start; params
// fill the ? placeholders in order.
void Exec(const QString& dbFile, const QString& sql, const SqlParams& params = {}) {
  db::Database d;
  d.Open(dbFile);
  db::Transaction tr(d, db::TxMode::Snapshot);
  db::Query q(tr);
  ExecSql(q, sql, params);
  tr.Commit();
}

// The path given must end with a separator, since names are appended to it directly; the seeding
// tests call this before their first start.
void CopyEjemplos(const QString& to) {
  QDir src(QStringLiteral(KL_SOURCE_DIR "/ejemplos"));
  QDir().mkpath(to + "ejemplos");
  for (const QString& f : src.entryList(QDir::Files)) QFile::copy(src.filePath(f), to + "ejemplos/" + f);
}

// Another program's connection that keeps its transaction after a save, as a running program does.
struct OtherConnection {
  // d is declared before tr because tr is built on d; members are destroyed in reverse order, so
  // the transaction goes before the database.
  db::Database d;
  db::Transaction tr{d, db::TxMode::ReadCommitted};
  OtherConnection(const QString& file, const QString& sql) {
    d.Open(file);
    tr.Start();
    db::Query q(tr, sql);
    q.Execute();
    // The update is committed but the transaction stays open, as another running program's would,
    // until this object is destroyed.
    tr.CommitRetaining();
  }
};

// A second start in the folder of its argument that ends at once, with nothing committed, when a
// seeding step reports its error: killed while the box waits, or with "exit" as its second
// argument ended as a process that exits (the engine then writes the generators it moved).
const TestChild kSeedKilled("seed_killed", [](int argc, char** argv) {
  // Codes 2 and 3 tell a bad argument list or a failed folder set-up apart from 7, the code the
  // parent test waits for.
  if (argc < 2) return 2;
  if (!PrepareChildFolder(QString::fromLocal8Bit(argv[1]))) return 3;
  // Static so the lambda below, which captures nothing, can still read it.
  static const bool exits = argc > 2 && qstrcmp(argv[2], "exit") == 0;
  MessageRecorder rec;
  rec.onMessage = [](const RecordedMessage& m) {
    // Only the box of a failed seeding step ends the process. std::_Exit ends it at once without
    // normal clean-up, much as a kill does; std::exit goes through normal process termination.
    if (m.text.startsWith("Ha ocurrido un error al crear ")) exits ? std::exit(7) : std::_Exit(7);
    return 0;
  };
  StartOptions o;
  o.runLoop = false;
  o.createMainWindow = [] { return new QMainWindow; };
  // Reached only when no seeding step failed; the parent's expectation of 7 then fails.
  return StartApplication(o);
});

}  // namespace

TEST(StartApplication, AnotherConnectionHoldingItsTransactionDoesNotHoldUpTheStart) {
  TestProgramFolder folder(TestDb::Seeded);
  const QString main = folder.File("clinora.db");
  // Lowered to 1 for this test and set to 10 at its end.
  TklUpgrade::LockTimeoutSeconds = 1;
  {  // nothing to change: the probes read past the other's locks
    OtherConnection other(main, "update config set pwdadm=pwdadm where id=1");
    QElapsedTimer t;
    t.start();
    // With nothing to rewrite, the start must reach the main window without any box even though
    // the other connection's transaction is open.
    StartResult r = Start();
    EXPECT_TRUE(r.reachedMainWindow);
    EXPECT_TRUE(r.messages.empty()) << r.Texts().join("\n").toStdString();
    // A bound of 20000 ms on the whole start.
    EXPECT_LT(t.elapsed(), 20000);
  }
  // An encoded administrator password must be rewritten while the other holds CONFIG.
  Exec(main, "update config set pwdadm='ABCDEF' where id=1");
  const QString warning = "No se puede actualizar la base de datos porque hay 1 conexión(es) más abierta(s).";
  {  // quit
    OtherConnection other(main, "update config set pwdadm=pwdadm where id=1");
    // Cancelling the first box that offers Retry ends the start with code 1, and the encoded
    // password is left as 'ABCDEF', which the count below checks.
    StartResult r = Start("clinora", {}, [](const RecordedMessage& m) { return m.buttons & mbRetry ? int(mbCancel) : 0; });
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.reachedMainWindow);
    ASSERT_EQ(r.messages.size(), 1u) << r.Texts().join("\n").toStdString();
    EXPECT_TRUE(r.messages[0].text.startsWith(warning)) << r.messages[0].text.toStdString();
    EXPECT_EQ(r.messages[0].buttons, mbRetry | mbCancel);
    EXPECT_EQ(Count(main, "select count(*) from config where pwdadm='ABCDEF'"), 1);
  }
  {  // retry once the other has ended its transaction
    // Held by a unique_ptr so the answer callback can destroy it, ending its transaction, while
    // the start is still running.
    auto other = std::make_unique<OtherConnection>(main, "update config set pwdadm=pwdadm where id=1");
    int asked = 0;
    StartResult r = Start("clinora", {}, [&](const RecordedMessage& m) {
      if (!(m.buttons & mbRetry)) return 0;
      // At the first Retry box the other transaction stays, so the rewrite fails again; at the
      // second it is ended, and that retry succeeds, which is why asked is exactly 2.
      if (++asked == 2) other.reset();
      return int(mbRetry);
    });
    EXPECT_TRUE(r.reachedMainWindow);
    EXPECT_EQ(asked, 2);
    // The rewritten password starts with '$'.
    EXPECT_EQ(Count(main, "select count(*) from config where pwdadm starting with '$'"), 1);
  }
  // Set for the tests that follow.
  TklUpgrade::LockTimeoutSeconds = 10;
}

TEST(StartApplication, FirstStartCreatesAndAsksForRestartSecondStartSeeds) {
  // The first start here has to create clinora.db, clinoradoc.db and logs.db itself, as the checks
  // below confirm.
  TestProgramFolder folder(false);
  CopyEjemplos(folder.Path());

  // The first start only creates the files: one Info box asking for a restart, return code 0, no
  // main window, and CONFIG left empty, so the seeding belongs to the second start.
  StartResult first = Start();
  EXPECT_EQ(first.code, 0);
  EXPECT_FALSE(first.reachedMainWindow);
  for (const char* f : {"clinora.db", "clinoradoc.db", "logs.db"}) EXPECT_TRUE(QFile::exists(folder.File(f))) << f;
  ASSERT_EQ(first.messages.size(), 1u) << first.Texts().join("\n").toStdString();
  EXPECT_EQ(first.messages[0].text,
            "Se han hecho cambios en la base de datos\nque requieren un reinicio del programa.\n\nPulse Aceptar y "
            "vuelva a entrar.");
  EXPECT_EQ(first.messages[0].title, "Info");
  EXPECT_EQ(Count(folder.File("clinora.db"), "select count(*) from config"), 0);

  StartResult second = Start();
  EXPECT_TRUE(second.reachedMainWindow);
  EXPECT_TRUE(second.messages.empty()) << second.Texts().join("\n").toStdString();

  const QString main = folder.File("clinora.db");
  EXPECT_EQ(Count(main, "select count(*) from formaspago where id=1 and nombre='CONTADO'"), 1);
  EXPECT_EQ(Count(main, "select count(*) from formaspago"), 3);
  EXPECT_EQ(Count(main, "select count(*) from seguros where id=1 and nombre='PRIVADO'"), 1);
  EXPECT_EQ(Count(main, "select count(*) from smsplan"), 1);
  EXPECT_EQ(Count(main, "select count(*) from formularios"), 3);
  EXPECT_EQ(Count(main, "select count(*) from parrafos"), 9);
  EXPECT_EQ(Count(main, "select count(*) from informeslin where idcab=1"), 9);
  EXPECT_EQ(Count(main, "select count(*) from histclilin"), 3);
  EXPECT_EQ(Count(main, "select count(*) from config2 where opcion='ESCRITORIO' and usu=-1"), 6);
  EXPECT_EQ(Count(main, "select count(*) from iva2"), 16);
  EXPECT_EQ(Count(main, "select count(*) from aler_prick_pruebas"), 21);
  EXPECT_EQ(Count(main, "select count(*) from aler_epicutaneas"), 31);
  EXPECT_EQ(Count(main, "select gen_id(idiva2,0) from rdb$database"), 15);
  // The generator matches the highest CONFIG2 id, so the gen_id(idconfig,1) used by the inserts of
  // later tests gives an id not yet taken.
  EXPECT_EQ(Count(main, "select gen_id(idconfig,0) from rdb$database"),
            Count(main, "select max(id) from config2"));
  EXPECT_EQ(Count(main,
                  "select count(*) from config where id=1 and lopd='N' and fontname='Arial' and tfontbold=1 and "
                  "tfontunderline=1 and uacminlong=6 and uacswletras='N' and pwdadm is null and logo is not null and "
                  "pie is not null and netcitaurl like '%/formulario.php'"),
            1);
  // The global settings read at start are stored with their defaults and committed.
  EXPECT_EQ(Count(main, "select count(*) from config2 where usu=0 and opcion in ('SmsRemitente','AgendaPermisoUsuarios',"
                        "'AgendaPermisoHorarios','SoloAdmModHist','EmailOrigen','EmailSmtp','EmailPuerto','EmailUsuario',"
                        "'EmailPwd','EmailSSL','EmailTLS','EmailPauseSec','EmailPauseEmail','DesplaCabInfmed',"
                        "'NumerarCitasFDH')"),
            15);
  // Each built-in template is written into the fr3 folder.
  for (const char* f : {"fr3/AnularCita.html", "fr3/RecordatorioCita.html", "fr3/logo-clinora.png", "fr3/EtiquetaPaciente.fr3",
                        "fr3/EtiquetaVisita.fr3", "fr3/Cita.fr3", "fr3/Recetasof.fr3"})
    EXPECT_TRUE(QFile::exists(folder.File(f))) << f;

  QFile ini(folder.File("clinora.ini"));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QByteArray text = ini.readAll();
  // The ini starts with a plain [General] section, CRLF line ends and its five path keys empty, in
  // this order.
  EXPECT_TRUE(text.startsWith("[General]\r\nPathDb=\r\nPathDbDoc=\r\nPathDbLog=\r\nPathFr3=\r\nPathFbBin=\r\n")) << text.data();
  EXPECT_FALSE(text.contains("%General"));
  EXPECT_FALSE(QFile::exists(folder.File("Test.ini")));

  // A third start finds everything in place: nothing is seeded twice.
  StartResult third = Start();
  EXPECT_TRUE(third.reachedMainWindow);
  // Same count as after the second start: the seeding did not run again.
  EXPECT_EQ(Count(main, "select count(*) from formularios"), 3);
}

TEST(StartApplication, DatabasesOfTheFirstReleaseAreUpgradedByOneStartWithBothRestartMessages) {
  TestProgramFolder folder(false);
  CopyEjemplos(folder.Path());
  // The second argument is true only for the document database.
  CreateFirstReleaseDatabase(folder.File("clinora.db"), false);
  CreateFirstReleaseDatabase(folder.File("clinoradoc.db"), true);
  const QString warning =
      "El programa va a actualizar la base de datos. Es imprescindible que no haya nadie más utilizando el programa.";
  const QString restart =
      "Se han hecho cambios en la base de datos\nque requieren un reinicio del programa.\n\nPulse Aceptar y vuelva a "
      "entrar.";
  StartResult first = Start();
  EXPECT_EQ(first.code, 0);
  EXPECT_FALSE(first.reachedMainWindow);
  // Compared as a whole list, so order counts: both warnings, one per database, come before both
  // restart requests.
  EXPECT_EQ(first.Texts(), QStringList({warning, warning, restart, restart}));

  StartResult second = Start();
  EXPECT_TRUE(second.reachedMainWindow);
  EXPECT_TRUE(second.messages.empty()) << second.Texts().join("\n").toStdString();
  EXPECT_EQ(Count(folder.File("clinora.db"), "select count(*) from iva2"), 16);
}

TEST(StartApplication, FatalProblemsEndTheStartWithTheirMessage) {
  {  // wrong executable name: nothing else happens
    TestProgramFolder folder(false);
    // The name is checked before anything is written, as the two file checks confirm.
    StartResult r = Start("gestion");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.Texts(), QStringList{"El nombre del ejecutable no es válido."});
    EXPECT_FALSE(QFile::exists(folder.File("clinora.ini")));
    EXPECT_FALSE(QFile::exists(folder.File("clinora.db")));
  }
  {  // program folder not writable: ends before any database exists
    TestProgramFolder folder(false);
    // /dev/null is not a directory, so no folder can be made under it and the program folder
    // cannot be written.
    SetProgramFolder("/dev/null/kalvendra");
    StartResult r = Start();
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].text,
              "Parece que no tiene permisos de escritura en la carpeta de instalación del programa.\nEl programa no "
              "puede continuar.\nConsulte con el administrador del sistema.\n");
    EXPECT_EQ(r.messages[0].title, "Info");
    EXPECT_EQ(r.messages[0].icon, MsgIcon::Error);
  }
  {  // main database unreachable in a client installation
    TestProgramFolder folder(false);
    // PathDb in the ini points the start at a database elsewhere; when it cannot be reached the
    // start must not create a local clinora.db instead.
    TklIniFile(folder.File("clinora.ini")).WriteString("General", "PathDb", "/nonexistent/clinora.db");
    StartResult r = Start();
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_TRUE(r.messages[0].text.startsWith(
        "Ha ocurrido un error al conectar con la base de datos\n/nonexistent/clinora.db\nEl programa no puede "
        "continuar.\nDescripción del error :\n\n"));
    EXPECT_TRUE(r.messages[0].text.endsWith("\n\nPulse el boton Aceptar para terminar el programa."));
    EXPECT_FALSE(QFile::exists(folder.File("clinora.db")));
  }
  {  // the activity log cannot be opened
    TestProgramFolder folder;
    TklIniFile(folder.File("clinora.ini")).WriteString("General", "PathDbLog", "/nonexistent/logs.db");
    StartResult r = Start();
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.reachedMainWindow);
    ASSERT_FALSE(r.messages.empty());
    // Other boxes may come first, so only the last one is checked.
    EXPECT_TRUE(r.messages.back().text.startsWith("Ha ocurrido el siguiente error :\n\n"));
    EXPECT_TRUE(r.messages.back().text.endsWith(
        "\n\nEl programa no puede continuar.\nConsulte con el administrador del sistema.\n"));
  }
}

TEST(StartApplication, APurgeDeletesOnlyRowsBeforeTheCutOffOncePerDay) {
  TestProgramFolder folder;
  ASSERT_TRUE(Start().reachedMainWindow);  // seeds
  const QString main = folder.File("clinora.db");
  const QDate today = QDate::currentDate();
  const QDate cutoff = today.addYears(-5);
  // valorc 'S' switches the agenda purge on; valord, yesterday, is the day of the last purge, so
  // this start is due to purge and then stores today in it.
  Exec(main, "insert into config2 (id,emp,usu,opcion,valorc,valori,valord) values (gen_id(idconfig,1),0,0,"
             "'BorrarAutoAgenda','S',4,?)",
       {today.addDays(-1)});
  // Appointments just before, on and after the cut-off day.
  int id = 1;
  // The cut-off falls between the first two: the row at 23:59 of the day before is deleted, while
  // midnight and 9:30 of the cut-off day and today are kept, leaving 3 rows with id 1 gone.
  for (const QDateTime& when : {QDateTime(cutoff.addDays(-1), QTime(23, 59)), QDateTime(cutoff, QTime(0, 0)),
                                QDateTime(cutoff, QTime(9, 30)), QDateTime(today, QTime(10, 0))})
    Exec(main, "insert into apuntes (id,idagenda,fecha,historia) values (?,1,?,1)", {id++, when});

  StartResult r = Start();
  EXPECT_TRUE(r.reachedMainWindow);
  EXPECT_TRUE(r.messages.empty()) << r.Texts().join("\n").toStdString();
  EXPECT_EQ(Count(main, "select count(*) from apuntes"), 3);
  EXPECT_EQ(Count(main, "select count(*) from apuntes where id=1"), 0);
  EXPECT_EQ(Count(main, "select count(*) from config2 where opcion='BorrarAutoAgenda' and valord=current_date"), 1);
  const QString log = folder.File("logs.db");
  // One log row with accion 48, usuario -1 and the comment "< " followed by the cut-off date as
  // dd/MM/yyyy.
  EXPECT_EQ(Count(log, QString("select count(*) from tabla where accion=48 and usuario=-1 and comentario='< %1'")
                           .arg(cutoff.toString("dd/MM/yyyy"))),
            1);

  // Same day again: nothing deleted, nothing logged.
  Exec(main, "insert into apuntes (id,idagenda,fecha,historia) values (9,1,?,1)", {QDateTime(cutoff.addYears(-1), QTime(8, 0))});
  // valord is now today, so this start does not purge: the row older than the cut-off stays and no
  // second log row is written.
  Start();
  EXPECT_EQ(Count(main, "select count(*) from apuntes"), 4);
  EXPECT_EQ(Count(log, "select count(*) from tabla where accion=48"), 1);
}

TEST(StartApplication, APurgeWithoutItsPeriodUsesTheDefaultAndAFailingPurgeDoesNotStopTheOthers) {
  TestProgramFolder folder;
  ASSERT_TRUE(Start().reachedMainWindow);
  const QString main = folder.File("clinora.db");
  const QDate today = QDate::currentDate();
  // A switched-on purge whose period is empty deletes back five years, not one.
  Exec(main, "insert into config2 (id,emp,usu,opcion,valorc) values (gen_id(idconfig,1),0,0,'BorrarAutoEmails','S')");
  Exec(main, "insert into emaillog (id,idapunte,fecha) values (1,1,?)", {QDateTime(today.addYears(-2), QTime(8, 0))});
  Exec(main, "insert into emaillog (id,idapunte,fecha) values (2,2,?)", {QDateTime(today.addYears(-6), QTime(8, 0))});
  // The SMS purge fails: its table lost the column it reads.
  Exec(main, "insert into config2 (id,emp,usu,opcion,valorc,valori) values (gen_id(idconfig,1),0,0,'BorrarAutoSms','S',0)");
  // Without fecha the SMS purge's statement fails when it runs.
  Exec(main, "alter table smslog drop fecha");
  StartResult r = Start();
  EXPECT_TRUE(r.reachedMainWindow);
  // The email purge still ran even though the SMS purge failed.
  EXPECT_EQ(Count(main, "select count(*) from emaillog"), 1);
  EXPECT_EQ(Count(main, "select count(*) from emaillog where id=1"), 1);
  // The failure shows one Error box naming the step, and the start still reaches the main window.
  ASSERT_EQ(r.messages.size(), 1u) << r.Texts().join("\n").toStdString();
  EXPECT_TRUE(r.messages[0].text.startsWith("Ha ocurrido un error en ProcesosInciales.BorrarSms.\n\nTipo : "));
  EXPECT_TRUE(r.messages[0].text.contains("\nError : "));
  EXPECT_EQ(r.messages[0].title, "Error");
}

TEST(StartApplication, ThePatientChangeTrailKeepsTwoDaysSilently) {
  TestProgramFolder folder;
  ASSERT_TRUE(Start().reachedMainWindow);
  const QString main = folder.File("clinora.db");
  const QString log = folder.File("logs.db");
  struct Row {
    int historia;
    const char* age;  // how long ago, as the server counts it
    bool kept;
  };
  const Row rows[] = {
      {1, "-30 day", false}, {2, "-49 hour", false}, {3, "-47 hour", true}, {4, "0 hour", true},
  };
  for (const Row& r : rows)
    Exec(main, QString("insert into pacientes_cambios (id, historia, fecha) values (gen_id(gen_pacientes_cambios, 1), "
                       "?, dateadd(%1 to current_timestamp))")
                   .arg(r.age),
         {r.historia});
  // Taken before the start so the check at the end shows this clean-up writes no log rows.
  const int logged = Count(log, "select count(*) from tabla");

  StartResult r = Start();
  EXPECT_TRUE(r.reachedMainWindow);
  EXPECT_TRUE(r.messages.empty()) << r.Texts().join("\n").toStdString();
  for (const Row& row : rows)
    EXPECT_EQ(Count(main, QString("select count(*) from pacientes_cambios where historia=%1").arg(row.historia)),
              row.kept ? 1 : 0)
        << row.age;
  EXPECT_EQ(Count(log, "select count(*) from tabla"), logged);
}

// The appointment book deletes itself when it closes; the program then ends as with any other window.
TEST(StartApplication, AMainWindowThatDeletesItselfOnClosingEndsTheRunCleanly) {
  TestProgramFolder folder;
  SetProgramFileName("citaria");
  MessageRecorder rec;
  QPointer<QWidget> ventana;
  // runLoop is left at its default here, so StartApplication runs the event loop until the window
  // is gone.
  StartOptions o;
  o.createMainWindow = [&] {
    auto* w = new QMainWindow;
    w->setAttribute(Qt::WA_DeleteOnClose);
    // The zero-delay timer fires once events are processed; closing deletes the window because of
    // WA_DeleteOnClose, and the timer dies with it.
    QTimer::singleShot(0, w, &QWidget::close);
    ventana = w;
    return w;
  };
  // Return code 0 means the run ended normally once the window was gone.
  EXPECT_EQ(StartApplication(o), 0);
  // The QPointer turns null when the window is deleted, and the start's MainWindow global is left
  // null too, so nothing is deleted twice.
  EXPECT_TRUE(ventana.isNull());
  EXPECT_EQ(MainWindow, nullptr);
  SetProgramFileName({});
}

TEST(StartApplication, CitariaSetsTheAgendaFlagAndTheRegistryStandInIsWrittenOnce) {
  TestProgramFolder folder;
  // Removed so the first start below has to write the value itself.
  QFile::remove(RegistryFileName());
  bool agenda = false;
  Start("citaria", [&] { agenda = klConfig->Agenda.Exe; });
  EXPECT_TRUE(agenda);
  TklIniFile reg(RegistryFileName());
  // Even when run as citaria the value is written under the key "clinora".
  EXPECT_EQ(reg.ReadInteger("FEATURE_BROWSER_EMULATION", "clinora", 0), 11000);
  // A different value, to show the next start leaves an existing value alone.
  reg.WriteInteger("FEATURE_BROWSER_EMULATION", "clinora", 7);
  Start("clinora", [&] { agenda = klConfig->Agenda.Exe; });
  EXPECT_FALSE(agenda);
  EXPECT_EQ(reg.ReadInteger("FEATURE_BROWSER_EMULATION", "clinora", 0), 7);  // an existing value stays
}

// The settings of CONFIG and of the practice's CONFIG2 rows each land in their area of the config.
TEST(StartApplication, DatabaseSettingsFillTheirAreasOfTheConfig) {
  TestProgramFolder folder(TestDb::Seeded);
  const QString main = folder.File("clinora.db");
  // Setting the key here makes the values encoded below use the same key the start uses in this
  // process to decode them.
  TklEncrypt::SetKey({});
  const TklEncrypt enc;
  Exec(main,
       "update config set smsusu=?,smspwd=?,smspro=2,pwdzip=?,seg_visitas_borrar=1,seg_visitas_modificar=2,"
       "seg_parrafo_modificar=3,seg_obs_modificar=4,seg_doc_borrar=5,lopd='S',netcitaurl=? where id=1",
       {enc.Encripta("usu-sms"), enc.Encripta("clave-sms"), enc.Encripta("clave-zip"),
        QString("https://citas.example.org")});
  // The seeded start already created these CONFIG2 rows for emp 0 and usu 0, so updating them is
  // enough.
  const std::pair<const char*, const char*> texts[] = {
      {"SmsRemitente", "CONSULTA"},     {"AgendaPermisoUsuarios", "N"},          {"AgendaPermisoHorarios", "N"},
      {"SoloAdmModHist", "N"},          {"EmailOrigen", "consulta@example.org"}, {"EmailSmtp", "smtp.example.org"},
      {"EmailUsuario", "buzon"},        {"EmailPwd", "secreto"},                 {"EmailSSL", "S"},
      {"NumerarCitasFDH", "S"}};
  for (const auto& [key, value] : texts)
    Exec(main, "update config2 set valorc=? where emp=0 and usu=0 and opcion=?", {QString(value), QString(key)});
  const std::pair<const char*, int> numbers[] = {
      {"EmailPuerto", 587}, {"EmailTLS", 2}, {"EmailPauseSec", 3}, {"EmailPauseEmail", 10}, {"DesplaCabInfmed", 7}};
  for (const auto& [key, value] : numbers)
    Exec(main, "update config2 set valori=? where emp=0 and usu=0 and opcion=?", {value, QString(key)});

  // A copy is taken inside the callback, because Start calls FreeGlobals once the window is
  // deleted.
  std::optional<TklConfig> seen;
  Start("clinora", [&] { seen = *klConfig; });
  ASSERT_TRUE(seen);
  const TklConfig& c = *seen;
  EXPECT_EQ(c.Sms.Usu, "usu-sms");
  EXPECT_EQ(c.Sms.Pwd, "clave-sms");
  EXPECT_EQ(c.Sms.Proveedor, 5);  // the old number of the same gateway
  EXPECT_EQ(c.Sms.Remitente, "CONSULTA");
  EXPECT_EQ(c.Zip.Pwd, "clave-zip");
  EXPECT_EQ(std::vector<int>({c.Seguridad.VisitasBorrar, c.Seguridad.VisitasModificar, c.Seguridad.ParrafoModificar,
                              c.Seguridad.ObsModificar, c.Seguridad.DocBorrar}),
            std::vector<int>({1, 2, 3, 4, 5}));
  EXPECT_FALSE(c.Seguridad.SoloAdmModHist);
  EXPECT_FALSE(c.Lopd.Avisar);
  EXPECT_EQ(c.Agenda.NetcitaUrl, "https://citas.example.org");
  EXPECT_FALSE(c.Agenda.PermisoUsuarios);
  EXPECT_FALSE(c.Agenda.PermisoHorarios);
  EXPECT_TRUE(c.Agenda.swNumerarCitasFDH);
  EXPECT_EQ(c.Email.Origen, "consulta@example.org");
  EXPECT_EQ(c.Email.Smtp, "smtp.example.org");
  EXPECT_EQ(c.Email.Usuario, "buzon");
  EXPECT_EQ(c.Email.Pwd, "secreto");
  EXPECT_TRUE(c.Email.SSL);
  EXPECT_EQ(std::vector<int>({c.Email.Puerto, c.Email.TLS, c.Email.PauseSec, c.Email.PauseEmail}),
            std::vector<int>({587, 2, 3, 10}));
  EXPECT_EQ(c.Informes.DesplazamientoCabeceraInfmed, 7);
  EXPECT_EQ(c.Consulta.CurrencyString, "€");
}

// The reseller's accounts: passwords decoded, and a password an older database kept as typed used as it is.
TEST(StartApplication, ResellerSmsAccountsAreReadIntoTheConfig) {
  TestProgramFolder folder(TestDb::Seeded);
  const QString main = folder.File("clinora.db");
  TklEncrypt::SetKey({});
  const TklEncrypt enc;
  // SmsPwd2 is stored encoded and must be decoded; SmsPwd3 is plain text and must come back
  // unchanged.
  const std::pair<const char*, QString> rows[] = {{"SmsLogin2", "revendedor2"},
                                                  {"SmsPwd2", enc.Encripta("clave 2&")},
                                                  {"SmsLogin3", "revendedor3"},
                                                  {"SmsPwd3", "tecleada"},
                                                  {"SmsSufijo4", "@rvn0001"}};
  for (const auto& [key, value] : rows) {
    // Deleting first leaves exactly one row per key, whatever the seeding left.
    Exec(main, "delete from config2 where opcion=?", {QString(key)});
    Exec(main, "insert into config2 (id,emp,usu,opcion,valorc) values (gen_id(idconfig,1),0,0,?,?)",
         {QString(key), value});
  }
  std::optional<TklConfig> seen;
  Start("clinora", [&] { seen = *klConfig; });
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->Sms.Login2, "revendedor2");
  EXPECT_EQ(seen->Sms.Pwd2, "clave 2&");
  EXPECT_EQ(seen->Sms.Login3, "revendedor3");
  EXPECT_EQ(seen->Sms.Pwd3, "tecleada");
  EXPECT_EQ(seen->Sms.Sufijo4, "@rvn0001");
}

TEST(TFsplash, PictureIsHalvedUntilItFitsTheScreen) {
  struct Case {
    QSize pic, screen, shown;
  };
  // Each picture is halved until it fits: 3000x2000 once to 1500x1000; 4000x3000 to 2000x1500,
  // still too tall for 1080, then 1000x750; 1001x1600 to 500x800, the odd width rounding down;
  // 800x600 already fits and is left as it is.
  const Case cases[] = {{{3000, 2000}, {1920, 1080}, {1500, 1000}},
                        {{4000, 3000}, {1920, 1080}, {1000, 750}},
                        {{1001, 1600}, {1280, 1024}, {500, 800}},
                        {{800, 600}, {1920, 1080}, {800, 600}}};
  for (const Case& c : cases) EXPECT_EQ(TFsplash::FitToScreen(c.pic, c.screen), c.shown);
}

TEST(PatientFilter, FollowsTheCurrentUser) {
  TklConfig cfg;
  // klConfig points at a local config and is set to null before that config is destroyed.
  klConfig = &cfg;
  cfg.Usuario.Id = -1;
  // User id -1 gets a filter that lets every patient through; any other id hides rows with
  // desactivado or lopdno set to 'S'.
  EXPECT_EQ(PatientFilter(), "1=1");
  cfg.Usuario.Id = 3;
  EXPECT_EQ(PatientFilter(), "(desactivado is null or desactivado<>'S') and (lopdno is null or lopdno<>'S')");
  klConfig = nullptr;
}

TEST(StartApplication, IniTemplatesAndUpgradeFailures) {
  {  // the ini file cannot be written: ends with the error and the permissions text
    TestProgramFolder folder;
    // A folder with the ini's name means the ini file cannot be written.
    QDir().mkpath(folder.File("clinora.ini"));
    StartResult r = Start();
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_TRUE(r.messages[0].text.startsWith("Ha ocurrido el siguiente error :\n\n"));
    EXPECT_TRUE(r.messages[0].text.contains(
        "\n\nParece que no tiene permisos de escritura en los ficheros de la carpeta de instalación del programa.\n"));
  }
  {  // the templates folder cannot be made: one warning, the start goes on
    TestProgramFolder folder(TestDb::Seeded);
    // A plain file named fr3 keeps the templates folder from being made; the start warns once and
    // still reaches the main window.
    QFile f(folder.File("fr3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    StartResult r = Start();
    EXPECT_TRUE(r.reachedMainWindow);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_TRUE(r.messages[0].text.startsWith("No se ha podido crear el directorio para plantillas fr3 en\n\n"));
    EXPECT_TRUE(r.messages[0].text.endsWith("\n\nCompruebe que tiene permisos."));
  }
  {  // a grouped change that fails ends the start with the server's text
    TestProgramFolder folder(false);
    // A database built from the DDL, then given a generator of a table it lacks, so the grouped
    // change that makes that table and generator fails.
    ASSERT_TRUE(CreateDatabaseFromDdl(folder.File("clinora.db"), MemoGdb(), nullptr));
    Exec(folder.File("clinora.db"), "create generator IDMEDICAMENTOS");  // the table is missing, its generator is not
    StartResult r = Start();
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.reachedMainWindow);
    ASSERT_FALSE(r.messages.empty());
    EXPECT_TRUE(r.messages.back().text.contains("IDMEDICAMENTOS")) << r.Texts().join("|").toStdString();
    EXPECT_EQ(r.messages.back().title, "Error");
  }
}

TEST(StartApplication, QtsOwnDialogsSpeakSpanish) {
  TestProgramFolder folder(false);
  // "gestion" ends the start at once, as tested above.
  Start("gestion");  // the translations come before anything can end the start
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), "&Abrir");
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // The & mnemonic marker is removed before comparing.
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), "Cancelar");
}

// A template that could not be written whole (a full disk) is not left behind half written, where
// later starts would take it for a good one; the next start writes it.
TEST(StartApplication, BuiltInTemplatesAreWrittenWholeOrNotAtAll) {
  TestProgramFolder folder(false);
  MessageRecorder rec;
  {
    // While this object lives, writes are capped at 200 bytes, so each template write fails with
    // its own box and no file is left.
    FileSizeLimit full(200);
    WriteBuiltInTemplates();
  }
  // One box per template, and none of the files exists afterwards.
  EXPECT_EQ(rec.messages.size(), std::size(kBuiltInTemplates));
  for (const BuiltInTemplate& t : kBuiltInTemplates) EXPECT_FALSE(QFile::exists(folder.File("fr3/") + t.file)) << t.file;
  // Without the limit every template is written; the count of boxes stays the same, so this call
  // shows none.
  WriteBuiltInTemplates();
  EXPECT_EQ(rec.messages.size(), std::size(kBuiltInTemplates));
  for (const BuiltInTemplate& t : kBuiltInTemplates) {
    QFile f(folder.File("fr3/") + t.file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << t.file;
    // Each file is compared byte for byte with its built-in content.
    EXPECT_EQ(f.readAll(), BuiltInTemplateContent(t.file)) << t.file;
  }
}

// Ended at the first, a middle and the last group: the groups that ran before are rolled back,
// generators moved by them are not.
TEST(StartApplication, ASeedingStartKilledHalfWayIsSeededWholeByTheNext) {
  // Each case puts a failing trigger on one table so the seeding step that inserts into it fails;
  // the child is then killed or exits at the error box.
  const struct {
    const char* failing;
    const char* end;
    const char* generatorAhead;
  } cases[] = {
      {"seguros", "kill", nullptr},
      {"parrafos", "exit", nullptr},
      {"aler_prick", "exit", nullptr},
      {"seguros", "exit", "idsmsplan"},  // a generator ahead of its rows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.failing) + " " + c.end);
    // Each case starts from an upgraded but unseeded database of its own.
    TestProgramFolder folder(TestDb::Upgraded);
    CopyEjemplos(folder.Path());
    const QString main = folder.File("clinora.db");
    Exec(main, "create exception e_falla 'Rechazado por la prueba'");
    // The exception raised before each insert makes that seeding group fail on the server.
    Exec(main, QString("create trigger t_falla for %1 before insert as begin exception e_falla; end").arg(c.failing));
    // Moves the generator one step before the child runs, so it stands ahead of its rows.
    if (c.generatorAhead) Exec(main, QString("select gen_id(%1, 1) from rdb$database").arg(c.generatorAhead));
    // The child returns 7 only if it reached the seeding error box.
    ASSERT_EQ(RunChild("seed_killed", {folder.Path(), c.end}), 7);
    // Without the trigger the next start can seed that table.
    Exec(main, "drop trigger t_falla");

    // The next start must seed everything with no box, giving the same counts as a fresh seeding
    // and the rows with id 1 the program expects.
    StartResult r = Start();
    EXPECT_TRUE(r.reachedMainWindow);
    EXPECT_TRUE(r.messages.empty()) << r.Texts().join("\n").toStdString();
    EXPECT_EQ(Count(main, "select count(*) from config"), 1);
    EXPECT_EQ(Count(main, "select count(*) from formaspago"), 3);
    EXPECT_EQ(Count(main, "select count(*) from seguros where id=1 and nombre='PRIVADO'"), 1);
    EXPECT_EQ(Count(main, "select count(*) from smsplan where id=1"), 1);
    EXPECT_EQ(Count(main, "select count(*) from formularios"), 3);
    EXPECT_EQ(Count(main, "select count(*) from parrafos"), 9);
    EXPECT_EQ(Count(main, "select count(*) from informeslin"), 9);
    EXPECT_EQ(Count(main, "select count(*) from config2 where opcion='ESCRITORIO' and usu=-1"), 6);
    EXPECT_EQ(Count(main, "select count(*) from iva2"), 16);
    EXPECT_EQ(Count(main, "select count(*) from aler_prick_pruebas"), 21);
    EXPECT_EQ(Count(main, "select count(*) from aler_epicutaneas"), 31);
  }
}
