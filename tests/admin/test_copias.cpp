#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>

#include "admin/tdmcopias.h"
#include "admin/tfcopiaseg.h"
#include "admin/tfcopiasegrest.h"
#include "core/db/database.h"
#include "core/db/events.h"
#include "core/dbswap.h"
#include "core/db/query.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tklinifile.h"
#include "core/tkllog.h"
#include "childfolder.h"
#include "fbserver.h"
#include "testenv.h"

namespace {

// The backup folder of the test: "copias" in the program folder, named in the ini file, with the
// subfolders as complete backups.
QString PrepareBackupFolder(const TestApp& app, const QStringList& subfolders = {}) {
  const QString b = app.folder.File("copias");
  QDir().mkpath(b);
  for (const QString& s : subfolders) {
    QDir().mkpath(b + "/" + s);
    QFile marca(b + "/" + s + "/Copia.completa");
    if (!marca.open(QIODevice::WriteOnly)) ADD_FAILURE() << s.toStdString();
  }
  TklIniFile(IniFileName()).WriteString("Config", "PathGbk", b);
  return b;
}

QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// A run of the backup window as the user starts it; false when the start button stayed disabled.
bool RunBackup(QString* carpeta = nullptr, bool* ok = nullptr) {
  Tfcopiaseg w;
  w.FormShow();
  if (!w.BbGo->isEnabled()) return false;
  w.BbGoClick();
  if (carpeta) *carpeta = w.CarpetaCopia;
  if (ok) *ok = w.swCopiaOk;
  return true;
}

// A backup made, then a doctor added that the backup does not hold.
struct BackedUp {
  TestApp app;
  QString carpeta;
  BackedUp() {
    PrepareBackupFolder(app);
    if (!RunBackup(&carpeta)) ADD_FAILURE() << "no backup";
    app.Exec("insert into medicos (id, nombre, activo, tipo) values (900, 'Después de la copia', 'S', 'M')");
  }
};

// Ends the program in tests by counting the calls instead.
struct TerminaRecorder {
  int calls = 0;
  std::function<void()> previous = Tfcopiasegrest::TerminaPrograma();
  TerminaRecorder() {
    Tfcopiasegrest::TerminaPrograma() = [this] { ++calls; };
  }
  ~TerminaRecorder() { Tfcopiasegrest::TerminaPrograma() = previous; }
};

// Escape and the title bar's close button, queued for the next look at the events (the window is busy).
void PostCloseAttempts(QWidget& w) {
  QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  QCoreApplication::postEvent(&w, new QCloseEvent);
}

}  // namespace

TEST(Copias, RemotePathsAreHostColonPath) {
  const std::vector<std::pair<QString, bool>> cases = {
      {"servidor:/datos/clinora.db", true}, {"192.168.1.5:C:\\datos\\clinora.db", true},
      {"/datos/clinora.db", false},         {"C:\\datos\\clinora.db", false},
      {"C:/datos/clinora.db", false},       {"clinora.db", false},
      {"/datos/a:b/clinora.db", false},     {"srv:clinora.db", true},
      {"localhost/3051:/datos/clinora.db", true}, {"srv/gds_db:/datos/clinora.db", true},
      {"datos/a/b:c.db", false},            {"/3051:/datos/clinora.db", false},
  };
  for (const auto& [path, remote] : cases) EXPECT_EQ(copias::EsRutaRemota(path), remote) << path.toStdString();
}

TEST(Copias, TheFolderToDeleteIsTheOldestOnceTheNumberToKeepIsReached) {
  const QStringList three{"2025-01-01-10-00", "2025-02-01-10-00", "2025-03-01-10-00"};
  struct Case {
    QStringList existing;
    int keep;
    QString current, expected;
  } cases[] = {
      {three, 3, "2026-01-01-10-00", "2025-01-01-10-00"},
      {three, 4, "2026-01-01-10-00", ""},
      {three, 2, "2026-01-01-10-00", "2025-01-01-10-00"},  // lowered setting: still one per run
      {{"2025-01-01-10-00"}, 0, "2026-01-01-10-00", "2025-01-01-10-00"},  // below 1 counts as 1
      {{"2025-01-01-10-00"}, -5, "2026-01-01-10-00", "2025-01-01-10-00"},
      {{"2026-01-01-10-00"}, 1, "2026-01-01-10-00", ""},  // a second run in the same minute
      // A second run in the same minute adds no folder: the number kept stays whole.
      {{"2025-01-01-10-00", "2026-01-01-10-00"}, 2, "2026-01-01-10-00", ""},
      {{"2025-01-01-10-00", "2026-01-01-10-00"}, 1, "2026-01-01-10-00", "2025-01-01-10-00"},
      {{}, 1, "2026-01-01-10-00", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(copias::CarpetaABorrar(c.existing, c.keep, c.current), c.expected) << c.existing.join(",").toStdString()
                                                                                  << " keep " << c.keep;
}

TEST(Copias, ListingIsNewestFirstWithAgeAndSkipsOtherFolders) {
  TestApp app;
  const QString b = PrepareBackupFolder(app, {"2025-01-01-10-00", "2025-03-01-10-00", "misc", "2025-03-01"});
  EXPECT_EQ(copias::CarpetasDeCopia(b), QStringList({"2025-01-01-10-00", "2025-03-01-10-00"}));
  EXPECT_EQ(copias::ListadoCopias(b, copias::CarpetasDeCopia(b), QDate(2025, 3, 11)),
            QStringList({"1. " + b + "/2025-03-01-10-00      10 dias", "2. " + b + "/2025-01-01-10-00      69 dias"}));
}

TEST(Tfcopiaseg, ABackupWritesTheDatedFolderAndRemovesOnlyTheOldest) {
  TestApp app;
  Tdm->SaveCfgInt("NumCopiasSeguridad", 3, 0);
  const QString b = PrepareBackupFolder(app, {"2025-01-01-10-00", "2025-02-01-10-00", "2025-03-01-10-00", "misc"});
  const QString before = copias::NombreCarpeta(QDateTime::currentDateTime());
  QString carpeta;
  bool ok = false;
  MessageRecorder rec;
  ASSERT_TRUE(RunBackup(&carpeta, &ok));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("\n").toStdString();
  const QString name = QDir(carpeta).dirName();
  EXPECT_TRUE(name == before || name == copias::NombreCarpeta(QDateTime::currentDateTime()));
  EXPECT_EQ(Entries(b), QStringList({"2025-02-01-10-00", "2025-03-01-10-00", name, "misc"}));
  for (const char* f : {"clinora.gbk", "clinoradoc.gbk", "logs.gbk", "Copias.log"})
    EXPECT_GT(QFileInfo(carpeta + "/" + f).size(), 0) << f;
  QFile log(carpeta + "/Copias.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(log.readAll());
  EXPECT_TRUE(text.contains("Copia de seguridad terminada."));
  // Each line carries the moment it was written.
  const QRegularExpression stamped("^(\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d) Copia de seguridad terminada\\.",
                                   QRegularExpression::MultilineOption);
  const QDateTime at = QDateTime::fromString(stamped.match(text).captured(1), "yyyy/MM/dd hh:mm:ss");
  EXPECT_LE(std::abs(at.secsTo(QDateTime::currentDateTime())), 120) << text.right(300).toStdString();
  // The end of the run in its order: done, the transcript's file, the folder deleted.
  const qsizetype terminada = text.indexOf("Copia de seguridad terminada.");
  const qsizetype generado = text.indexOf("Se ha generado el fichero " + carpeta + "/Copias.log");
  const qsizetype eliminado = text.indexOf("Eliminado el directorio " + b + "/2025-01-01-10-00");
  EXPECT_TRUE(terminada >= 0 && generado >= 0 && eliminado >= 0) << text.right(800).toStdString();
  EXPECT_LT(terminada, generado);
  EXPECT_LT(generado, eliminado);
  EXPECT_EQ(TestApp::LogCount("accion=11 and comentario=?", {"CARPETA=" + b}), 1);
}

// A failed run deletes no older backup and leaves no folder of its own: its transcript stays next to the
// backups as "<folder>-error.log".
TEST(Tfcopiaseg, AFailedBackupDeletesNothingAndSaysSo) {
  TestApp app;
  Tdm->SaveCfgInt("NumCopiasSeguridad", 1, 0);
  const QString b = PrepareBackupFolder(app, {"2025-01-01-10-00"});
  klIni.PathDbLog = app.folder.File("no-existe.db");
  QString carpeta;
  bool ok = true;
  MessageRecorder rec;
  ASSERT_TRUE(RunBackup(&carpeta, &ok));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(rec.Contains("Ha ocurrido el siguiente error al iniciar la copia de seguridad"));
  EXPECT_EQ(Entries(b), QStringList({"2025-01-01-10-00"}));
  QFile log(carpeta + "-error.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(log.readAll());
  EXPECT_TRUE(text.contains("*** ERROR ***"));
  EXPECT_TRUE(text.contains("No se elimina el directorio"));
  EXPECT_TRUE(text.contains("Se ha generado el fichero " + carpeta + "-error.log"));
  EXPECT_FALSE(text.contains("Copia de seguridad terminada."));
}

// A transcript that cannot be written is reported, not announced as written.
TEST(Tfcopiaseg, ATranscriptThatCannotBeWrittenIsReported) {
  TestApp app;
  const QString b = PrepareBackupFolder(app);
  klIni.PathDbLog = app.folder.File("no-existe.db");  // the run fails, so its transcript goes next to the folders
  const QDateTime ahora = QDateTime::currentDateTime();
  for (const QDateTime& m : {ahora, ahora.addSecs(60)})  // a folder where the file should go
    ASSERT_TRUE(QDir().mkpath(b + "/" + copias::NombreCarpeta(m) + "-error.log"));
  MessageRecorder rec;
  QString carpeta;
  ASSERT_TRUE(RunBackup(&carpeta));
  EXPECT_TRUE(rec.Contains("No se ha podido escribir el fichero " + carpeta + "-error.log"))
      << rec.Texts().join(" | ").toStdString();
}

// The folder of a failed run neither hides the newest good backup from the restore nor counts towards
// the number kept, which would purge a good one.
TEST(Tfcopiaseg, AFailedRunIsNoBackup) {
  TestApp app;
  Tdm->SaveCfgInt("NumCopiasSeguridad", 2, 0);
  const QString b = PrepareBackupFolder(app);
  QString buena;
  ASSERT_TRUE(RunBackup(&buena));
  ASSERT_TRUE(QDir().rename(buena, b + "/2025-01-01-10-00"));
  const QString logs = klIni.PathDbLog;
  klIni.PathDbLog = app.folder.File("no-existe.db");
  MessageRecorder rec;
  QString fallida;
  bool ok = true;
  ASSERT_TRUE(RunBackup(&fallida, &ok));
  ASSERT_FALSE(ok);
  klIni.PathDbLog = logs;
  EXPECT_EQ(copias::CarpetasDeCopia(b), QStringList({"2025-01-01-10-00"}));
  {
    Tfcopiasegrest w;
    w.FormShow();
    EXPECT_EQ(w.DirectorioRestaurar, b + "/2025-01-01-10-00");
    EXPECT_TRUE(w.BbGo->isEnabled()) << w.Memo1->toPlainText().toStdString();
  }
  QString siguiente;
  ASSERT_TRUE(RunBackup(&siguiente, &ok));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(QFile::exists(b + "/2025-01-01-10-00/clinora.gbk"));
  // A failed run in a folder an earlier run of the same minute wrote leaves that folder and its backups
  // as they were: none of them replaced by one of the failed run, which would mix two moments.
  QList<QByteArray> antes;
  for (const char* f : {"clinora.gbk", "clinoradoc.gbk", "logs.gbk"}) antes << Bytes(siguiente + "/" + f);
  klIni.PathDbLog = app.folder.File("no-existe.db");
  ASSERT_TRUE(RunBackup(&fallida, &ok));
  klIni.PathDbLog = logs;
  if (fallida != siguiente) GTEST_SKIP() << "the minute changed";
  int i = 0;
  for (const char* f : {"clinora.gbk", "clinoradoc.gbk", "logs.gbk"}) EXPECT_TRUE(Bytes(siguiente + "/" + f) == antes[i++]) << f;
  EXPECT_EQ(copias::CarpetasDeCopia(b), QStringList({"2025-01-01-10-00", QDir(siguiente).dirName()}));
}

TEST(Tfcopiaseg, ASecondRunInTheSameMinuteKeepsItsOwnFolder) {
  TestApp app;
  Tdm->SaveCfgInt("NumCopiasSeguridad", 1, 0);
  const QString b = PrepareBackupFolder(app);
  QString first, second;
  ASSERT_TRUE(RunBackup(&first));
  ASSERT_TRUE(RunBackup(&second));
  if (first != second) GTEST_SKIP() << "the minute changed between the runs";
  EXPECT_EQ(Entries(b), QStringList({QDir(first).dirName()}));
  EXPECT_TRUE(QFile::exists(first + "/clinora.gbk"));
}

// A second run in the same minute writes into the folder of the first: while gbak works, and when it
// fails, the good backup already there stays whole; only a finished one takes its place.
TEST(Copias, AFailedBackupKeepsTheEarlierBackupOfTheSameName) {
  TestApp app;
  const QString gbk = app.folder.File("clinora.gbk");
  QString error;
  ASSERT_TRUE(copias::CopiaBase(klIni.MainDbPath(), gbk, {}, {}, &error)) << error.toStdString();
  QFile f(gbk);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();
  EXPECT_FALSE(copias::CopiaBase(app.folder.File("no-existe.db"), gbk, {}, {}, &error));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll() == good);
  f.close();
  EXPECT_EQ(QDir(app.folder.Path()).entryList({"clinora.gbk*"}, QDir::Files), QStringList({"clinora.gbk"}));
  // A finished one replaces it.
  ASSERT_TRUE(copias::CopiaBase(klIni.DocDbPath(), gbk, {}, {}, &error)) << error.toStdString();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll() == good);
  f.close();
  EXPECT_EQ(QDir(app.folder.Path()).entryList({"clinora.gbk*"}, QDir::Files), QStringList({"clinora.gbk"}));
}

TEST(Tfcopiaseg, MissingBackupFolderOrToolsFolderBlocksTheStart) {
  TestApp app;
  TklIniFile(IniFileName()).WriteString("Config", "PathGbk", app.folder.File("no-existe"));
  {
    MessageRecorder rec;
    Tfcopiaseg w;
    w.FormShow();
    EXPECT_FALSE(w.BbGo->isEnabled());
    EXPECT_TRUE(rec.Contains("No existe la carpeta para copias de seguridad"));
  }
  klIni.ClientInstall = true;
  klConfig->Rutas.FbBin.clear();
  Tfcopiaseg w;
  w.FormShow();
  EXPECT_FALSE(w.BbGo->isEnabled());
  EXPECT_TRUE(w.Memo1->toPlainText().contains("No está configurado el path a Firebird/bin"));
  klIni.ClientInstall = false;
}

TEST(Tfcopiaseg, AClientInstallationKeepsGbakLogsAndRemovesAStaleOne) {
  TestApp app;
  const QString b = PrepareBackupFolder(app);
  klIni.ClientInstall = true;
  klConfig->Rutas.FbBin = "/usr/bin";
  // A stale log claiming success from an earlier run in this minute; gbak refuses to write over one.
  const QString carpeta = b + "/" + copias::NombreCarpeta(QDateTime::currentDateTime());
  QDir().mkpath(carpeta);
  QFile stale(carpeta + "/clinora.log");
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("gbak:closing file, committing, and finishing. STALE\n");
  stale.close();
  QString written;
  bool ok = false;
  ASSERT_TRUE(RunBackup(&written, &ok));
  klIni.ClientInstall = false;
  if (written != carpeta) GTEST_SKIP() << "the minute changed";
  EXPECT_TRUE(ok);
  for (const char* f : {"clinora.log", "clinoradoc.log", "logs.log"}) EXPECT_TRUE(QFile::exists(carpeta + "/" + f)) << f;
  QFile log(carpeta + "/clinora.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_FALSE(log.readAll().contains("STALE"));
}

TEST(Tfcopiaseg, TheWindowStaysOpenWhileTheBackupRuns) {
  TestApp app;
  PrepareBackupFolder(app);
  MessageRecorder rec;
  Tfcopiaseg w;
  w.show();
  ASSERT_TRUE(w.BbGo->isEnabled());
  PostCloseAttempts(w);
  w.BbGoClick();
  EXPECT_TRUE(w.swCopiaOk);
  EXPECT_TRUE(w.isVisible());
  w.BbSalir->click();
  EXPECT_FALSE(w.isVisible());
}

// A database error while the run starts shows its box and gives the window back to the user.
TEST(Tfcopiaseg, AnErrorInTheRunLeavesSalirUsable) {
  TestApp app;
  const QString b = PrepareBackupFolder(app);
  {
    db::Database d;
    d.Open(klIni.LogDbPath());
    db::Transaction tr(d, db::TxMode::Snapshot);
    db::Query(tr, "create exception kl_sin_log 'sin registro'").Execute();
    tr.Commit();
    tr.Start();
    db::Query(tr, "create trigger kl_sin_log for tabla before insert as begin exception kl_sin_log; end").Execute();
    tr.Commit();
  }
  MessageRecorder rec;
  Tfcopiaseg w;
  w.show();
  ASSERT_TRUE(w.BbGo->isEnabled());
  EXPECT_NO_THROW(w.BbGo->click());
  EXPECT_TRUE(rec.Contains("sin registro")) << rec.Texts().join("\n").toStdString();
  EXPECT_TRUE(w.BbSalir->isEnabled());
  EXPECT_TRUE(Entries(b).isEmpty()) << Entries(b).join(",").toStdString();  // no folder of the run that broke off
  EXPECT_FALSE(w.ProgressBar1->isVisible());
  w.BbSalir->click();
  EXPECT_FALSE(w.isVisible());
}

// The backup on entry or exit starts by itself: an error there also gives the window back, or the
// program could not be left.
TEST(Tfcopiaseg, AnErrorInTheAutomaticRunLeavesSalirUsable) {
  TestApp app;
  const QString b = PrepareBackupFolder(app);
  LogRefused refused;
  MessageRecorder rec;
  Tfcopiaseg w;
  w.swAutomatico = true;
  w.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(rec.Contains("Registro rechazado por la prueba")) << rec.Texts().join("\n").toStdString();
  EXPECT_TRUE(w.BbSalir->isEnabled());
  EXPECT_FALSE(w.ProgressBar1->isVisible());
  EXPECT_TRUE(Entries(b).isEmpty()) << Entries(b).join(",").toStdString();
  w.BbSalir->click();
  EXPECT_FALSE(w.isVisible());
}

// A newest folder lacking the log backup: cut (no marker), the restore passes over it to the older
// complete one; complete by its marker but with the file gone since, it is the one chosen and no restore
// is offered.
TEST(Tfcopiasegrest, ANewestFolderWithoutTheLogBackupOffersNoRestore) {
  TestApp app;
  const QString b = PrepareBackupFolder(app);
  QString carpeta;
  ASSERT_TRUE(RunBackup(&carpeta));
  QDir().rename(carpeta, b + "/2025-01-01-10-00");
  QDir().mkpath(b + "/2099-01-01-10-00");
  for (const char* f : {"clinora.gbk", "clinoradoc.gbk"})
    QFile::copy(b + "/2025-01-01-10-00/" + f, b + "/2099-01-01-10-00/" + f);
  {
    Tfcopiasegrest w;
    w.FormShow();
    EXPECT_EQ(w.DirectorioRestaurar, b + "/2025-01-01-10-00");
    EXPECT_TRUE(w.BbGo->isEnabled()) << w.Memo1->toPlainText().toStdString();
  }
  QFile::copy(b + "/2025-01-01-10-00/Copia.completa", b + "/2099-01-01-10-00/Copia.completa");
  Tfcopiasegrest w;
  w.FormShow();
  const QString text = w.Memo1->toPlainText();
  EXPECT_TRUE(text.contains("*** ERROR *** " + b + "/2099-01-01-10-00/logs.gbk  No existe"));
  EXPECT_TRUE(text.contains("No dispone de copias de seguridad en la carpeta " + b + "/2099-01-01-10-00"));
  EXPECT_FALSE(text.contains("Preparado para restaurar"));
  EXPECT_FALSE(w.BbGo->isEnabled());
}

namespace {
// Another program: attaches to each file its arguments name, says "KLCHILD ready" and stays attached
// until its stdin closes.
const TestChild kOtroPrograma("hold_attachments", [](int argc, char** argv) {
  std::vector<std::unique_ptr<db::Database>> abiertas;
  try {
    for (int i = 1; i < argc; ++i) {
      abiertas.push_back(std::make_unique<db::Database>());
      abiertas.back()->Open(QString::fromLocal8Bit(argv[i]));
    }
  } catch (const db::Error& e) {
    std::printf("KLCHILD error %s\n", e.what());
    return 1;
  }
  std::printf("KLCHILD ready\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
});
}  // namespace

// The program's own further attachments (the patient list's event listener) are no other user; another
// program's are listed, and they do not block the restore.
TEST(Tfcopiasegrest, OnlyOtherProgramsConnectionsAreListedAndTheyDoNotBlock) {
  TestApp app;
  PrepareBackupFolder(app);
  ASSERT_TRUE(RunBackup());
  db::EventListener oyente(Tdm->Ibdb, {"PACIENTES"});
  QString error;
  ASSERT_TRUE(oyente.Start(&error)) << error.toStdString();
  db::Database propia;
  propia.Open(klIni.DocDbPath());
  {
    Tfcopiasegrest w;
    w.FormShow();
    const QString text = w.Memo1->toPlainText();
    EXPECT_FALSE(text.contains("Hay otros usuarios")) << text.toStdString();
    EXPECT_FALSE(text.contains("No conviene restaurar"));
    EXPECT_TRUE(w.BbGo->isEnabled());
  }
  QProcess otro;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KL_TEST_CHILD", "hold_attachments");
  otro.setProcessEnvironment(env);
  otro.start(QCoreApplication::applicationFilePath(), {klIni.MainDbPath(), klIni.MainDbPath(), klIni.DocDbPath()});
  QByteArray out;
  while (!out.contains("KLCHILD ") && otro.waitForReadyRead(30000)) out += otro.readAllStandardOutput();
  ASSERT_TRUE(out.contains("KLCHILD ready")) << out.toStdString();
  Tfcopiasegrest w;
  w.FormShow();
  const QString text = w.Memo1->toPlainText();
  EXPECT_EQ(text.count("Desde "), 3) << text.toStdString();
  EXPECT_EQ(text.count(QCoreApplication::applicationFilePath()), 3);  // the program they come from
  EXPECT_TRUE(text.contains("Hay otros usuarios conectados a la base de datos clinora.db :"));
  EXPECT_TRUE(text.contains("Hay otros usuarios conectados a la base de datos clinoradoc.db :"));
  EXPECT_TRUE(text.contains("No conviene restaurar la copia de seguridad"));
  EXPECT_TRUE(w.BbGo->isEnabled());
  otro.closeWriteChannel();
  if (!otro.waitForFinished(30000)) otro.kill();
}

TEST(Tfcopiasegrest, ARestoreBringsBackTheBackupAndEndsTheProgram) {
  BackedUp b;
  TestApp& app = b.app;
  TerminaRecorder fin;
  MessageRecorder rec;
  {
    Tfcopiasegrest w;
    w.FormShow();
    ASSERT_TRUE(w.BbGo->isEnabled());
    rec.Answer(mbNo);
    w.BbGoClick();
    EXPECT_TRUE(Tdm->Ibdb.Connected());  // "No" leaves everything as it was
    EXPECT_FALSE(w.swRestaurado);
    rec.Answer(mbYes);
    w.BbGoClick();
    EXPECT_FALSE(w.swError) << w.Memo1->toPlainText().toStdString();
    EXPECT_TRUE(w.Memo1->toPlainText().contains("Terminada la restauración de copias de seguridad."));
    EXPECT_FALSE(Tdm->Ibdb.Connected());
    EXPECT_NE(klLog, nullptr);
    w.BbSalir->click();
  }
  EXPECT_EQ(fin.calls, 1);
  EXPECT_TRUE(rec.Contains("El programa se va a cerrar."));
  ASSERT_TRUE(Tdm->Connect());  // as the next start does
  EXPECT_EQ(app.Count("select count(*) from medicos where id = 900"), 0);
  EXPECT_GT(app.Count("select count(*) from config"), 0);
  EXPECT_FALSE(QFile::exists(klIni.MainDbPath() + ".restaurando"));
  EXPECT_FALSE(QFile::exists(klIni.MainDbPath() + ".anterior"));
}

// A workstation whose databases are on a server backs them up over the network but restores nothing:
// the server's files are restored on the server. Everything stays as it was and the program goes on.
TEST(Tfcopiasegrest, AServerDatabaseIsRestoredOnlyOnTheServer) {
  ServedDatabases servidor;
  TestApp app;
  ASSERT_TRUE(klIni.ClientInstall);
  klConfig->Rutas.FbBin = "/usr/bin";
  PrepareBackupFolder(app);
  QString carpeta;
  bool ok = false;
  ASSERT_TRUE(RunBackup(&carpeta, &ok));
  ASSERT_TRUE(ok);
  for (const char* f : {"clinora.gbk", "clinoradoc.gbk", "logs.gbk"})
    EXPECT_GT(QFileInfo(carpeta + "/" + f).size(), 0) << f;
  app.Exec("insert into medicos (id, nombre, activo, tipo) values (900, 'Después de la copia', 'S', 'M')");
  const QStringList antes = QDir(app.folder.Path()).entryList({"*.db*"}, QDir::Files, QDir::Name);
  TerminaRecorder fin;
  MessageRecorder rec;
  {
    Tfcopiasegrest w;
    w.FormShow();
    ASSERT_TRUE(w.BbGo->isEnabled());
    rec.Answer(mbYes);
    w.BbGoClick();
    EXPECT_TRUE(w.swError);
    EXPECT_TRUE(rec.Contains("La base de datos " + klIni.MainDbPath() +
                             " está en un servidor: restáurela en el propio servidor."));
    EXPECT_TRUE(w.Memo1->toPlainText().contains("Se conservan las bases de datos actuales:"));
    w.BbSalir->click();
  }
  EXPECT_EQ(QDir(app.folder.Path()).entryList({"*.db*"}, QDir::Files, QDir::Name).join(" "), antes.join(" "));
  ASSERT_TRUE(Tdm->Connect());
  EXPECT_EQ(app.Count("select count(*) from medicos where id = 900"), 1);
}

// Closed half-way, the window would hide with the databases shut and the program going on.
TEST(Tfcopiasegrest, TheWindowStaysOpenWhileTheRestoreRunsAndTheProgramEndsAfterIt) {
  BackedUp b;
  TerminaRecorder fin;
  MessageRecorder rec;
  {
    Tfcopiasegrest w;
    w.show();
    ASSERT_TRUE(w.BbGo->isEnabled());
    rec.Answer(mbYes);
    PostCloseAttempts(w);
    w.BbGoClick();
    EXPECT_TRUE(w.swRestaurado);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(fin.calls, 0);
    w.BbSalir->click();
    EXPECT_FALSE(w.isVisible());
  }
  EXPECT_EQ(fin.calls, 1);
  ASSERT_TRUE(Tdm->Connect());
}

TEST(Tfcopiasegrest, ACutOrForeignBackupIsRefusedAndTheLiveDataStays) {
  BackedUp b;
  TestApp& app = b.app;
  // The main backup cut in half; the documents backup replaced by the log database's.
  QFile gbk(b.carpeta + "/clinora.gbk");
  ASSERT_TRUE(gbk.resize(gbk.size() / 2));
  QFile::remove(b.carpeta + "/clinoradoc.gbk");
  QFile::copy(b.carpeta + "/logs.gbk", b.carpeta + "/clinoradoc.gbk");
  TerminaRecorder fin;
  MessageRecorder rec;
  {
    Tfcopiasegrest w;
    w.FormShow();
    ASSERT_TRUE(w.BbGo->isEnabled());
    rec.Answer(mbYes);
    w.BbGoClick();
    EXPECT_TRUE(w.swError);
    EXPECT_TRUE(w.Memo1->toPlainText().contains("Ha ocurrido algún error al restaurar las bases de datos."));
    w.BbSalir->click();
  }
  EXPECT_EQ(rec.Texts().filter("Ha ocurrido un error :").size(), 2);
  ASSERT_TRUE(Tdm->Connect());
  EXPECT_EQ(app.Count("select count(*) from medicos where id = 900"), 1);
  EXPECT_EQ(TestApp::DocText("select count(*) from rdb$relations where rdb$relation_name = 'DOCUMENTOS'"), "1");
  for (const QString& p : {klIni.MainDbPath(), klIni.DocDbPath()}) {
    EXPECT_FALSE(QFile::exists(p + ".restaurando"));
    EXPECT_FALSE(QFile::exists(p + ".anterior"));
  }
  EXPECT_EQ(fin.calls, 1);
}

namespace {

// A database file as the engine's own bookkeeping leaves it alone: its inode and every page but the
// header and transaction inventory pages, which any attachment rewrites.
struct Huella {
  ino_t inode = 0;
  QByteArray paginas;
  bool operator==(const Huella&) const = default;
};
Huella HuellaDe(const QString& path) {
  Huella h;
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) == 0) h.inode = st.st_ino;
  const QByteArray all = Bytes(path);
  for (qsizetype p = 0; p < all.size(); p += 4096)
    if (all[p] != 1 && all[p] != 3) h.paginas += all.mid(p, 4096);
  return h;
}
}  // namespace

// The databases restored together go in together or not at all: a damaged documents backup leaves the
// main database as it was too, not the backup's next to the live documents.
TEST(Tfcopiasegrest, ADamagedSecondBackupLeavesEveryLiveFileAsItWas) {
  BackedUp b;
  TestApp& app = b.app;
  QFile gbk(b.carpeta + "/clinoradoc.gbk");
  ASSERT_TRUE(gbk.resize(gbk.size() / 2));
  TerminaRecorder fin;
  MessageRecorder rec;
  Tfcopiasegrest w;
  w.FormShow();
  ASSERT_TRUE(w.BbGo->isEnabled());
  // The files as the window finds them once the connections are shut.
  Tdm->Ibdb.Close();
  Tdm->IbdbDoc.Close();
  delete klLog;
  klLog = nullptr;
  const QStringList bases = copias::BasesDeDatos();
  QList<Huella> before;
  for (const QString& p : bases) before << HuellaDe(p);
  rec.Answer(mbYes);
  w.BbGoClick();
  EXPECT_TRUE(w.swError);
  delete klLog;  // the window opens the log again
  klLog = nullptr;
  for (int i = 0; i < bases.size(); ++i) {
    EXPECT_TRUE(HuellaDe(bases[i]) == before[i]) << bases[i].toStdString();
    EXPECT_FALSE(QFile::exists(bases[i] + ".restaurando")) << bases[i].toStdString();
    EXPECT_FALSE(QFile::exists(bases[i] + ".anterior")) << bases[i].toStdString();
  }
  EXPECT_EQ(rec.Texts().filter("Ha ocurrido un error :").size(), 1) << rec.Texts().join("\n").toStdString();
  EXPECT_TRUE(w.Memo1->toPlainText().contains("Ha ocurrido algún error al restaurar las bases de datos."));
  w.BbSalir->click();
  ASSERT_TRUE(Tdm->Connect());
  EXPECT_EQ(app.Count("select count(*) from medicos where id = 900"), 1);
}

// A swap that fails part-way puts back the databases already swapped.
TEST(Copias, ASwapThatFailsHalfWayPutsBackTheOnesAlreadySwapped) {
  TestApp app;
  const QString dir = app.folder.File("gbk");
  QDir().mkpath(dir);
  QString error;
  const QStringList bases = copias::BasesDeDatos();
  for (const QString& p : bases)
    ASSERT_TRUE(copias::CopiaBase(p, dir + "/" + copias::NombreConExtension(p, "gbk"), {}, {}, &error))
        << error.toStdString();
  Tdm->Ibdb.Close();
  Tdm->IbdbDoc.Close();
  delete klLog;
  klLog = nullptr;
  for (const QString& p : bases)
    ASSERT_TRUE(copias::PreparaRestauracion(dir + "/" + copias::NombreConExtension(p, "gbk"), p,
                                            copias::TablasMinimas(p), {}, &error))
        << error.toStdString();
  QList<QByteArray> before;
  for (const QString& p : bases) before << Bytes(p);
  // The documents database's live file cannot be kept aside: something else holds that name.
  QDir().mkpath(bases[1] + ".anterior/ocupado");
  EXPECT_FALSE(copias::SustituyeBases(bases, &error));
  EXPECT_TRUE(error.contains(bases[1])) << error.toStdString();
  QDir(bases[1] + ".anterior").removeRecursively();
  for (int i = 0; i < bases.size(); ++i) {
    EXPECT_TRUE(Bytes(bases[i]) == before[i]) << bases[i].toStdString();
    EXPECT_FALSE(QFile::exists(bases[i] + ".restaurando")) << bases[i].toStdString();
    EXPECT_FALSE(QFile::exists(bases[i] + ".anterior")) << bases[i].toStdString();
  }
  // With the name free, they all go in and nothing is left aside.
  for (const QString& p : bases)
    ASSERT_TRUE(copias::PreparaRestauracion(dir + "/" + copias::NombreConExtension(p, "gbk"), p,
                                            copias::TablasMinimas(p), {}, &error));
  ASSERT_TRUE(copias::SustituyeBases(bases, &error)) << error.toStdString();
  for (const QString& p : bases) {
    EXPECT_FALSE(QFile::exists(p + ".restaurando"));
    EXPECT_FALSE(QFile::exists(p + ".anterior"));
  }
  ASSERT_TRUE(Tdm->Connect());
  klLog = TklLog::Create(klIni.LogDbPath()).release();
}

// Restores the backup over the database again and again until it is killed.
const TestChild kRestauraSinFin("restore_loop", [](int argc, char** argv) {
  if (argc < 4) return 2;
  // An engine folder of its own (gbak inherits it): a process killed while it holds the lock table's
  // mutex would otherwise stop every other test process that shares the table.
  if (!db::SetupFirebirdRoot(QString::fromLocal8Bit(argv[3]))) return 3;
  const QString gbk = QString::fromLocal8Bit(argv[1]), base = QString::fromLocal8Bit(argv[2]);
  for (;;) {
    QString error;
    if (!copias::RestauraBase(gbk, base, copias::TablasMinimas(base), {}, &error)) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    }
  }
});

TEST(Copias, AKilledRestoreLeavesADatabaseThatOpensWithItsData) {
  TestApp app;
  app.Exec("insert into medicos (id, nombre, activo, tipo) values (900, 'Antes de la copia', 'S', 'M')");
  const QString gbk = app.folder.File("clinora.gbk");
  QString error;
  ASSERT_TRUE(copias::CopiaBase(klIni.MainDbPath(), gbk, {}, {}, &error)) << error.toStdString();
  const int medicos = app.Count("select count(*) from medicos");
  Tdm->Ibdb.Close();
  Tdm->IbdbDoc.Close();
  for (int delay : {150, 400, 700, 1000, 1300, 1700, 2200}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KL_TEST_CHILD", "restore_loop");
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {gbk, klIni.MainDbPath(), app.folder.File("engine")});
    ASSERT_TRUE(p.waitForStarted());
    QThread::msleep(delay);
    p.kill();  // SIGKILL
    p.waitForFinished();
    // Its gbak, told of its death, writes only the new file: the live one is touched by nobody now.
    ASSERT_TRUE(Tdm->Connect()) << "killed after " << delay << " ms";
    EXPECT_EQ(app.Count("select count(*) from medicos"), medicos) << "killed after " << delay << " ms";
    EXPECT_EQ(app.Count("select count(*) from medicos where id = 900"), 1);
    Tdm->Ibdb.Close();
    Tdm->IbdbDoc.Close();
  }
  ASSERT_TRUE(Tdm->Connect());
}

namespace {

void ExecOn(const QString& dbFile, const QString& sql) {
  db::Database d;
  d.Open(dbFile);
  db::Transaction tr(d, db::TxMode::Snapshot);
  tr.Start();
  db::Query q(tr, sql);
  q.Execute();
  tr.Commit();
}

int MarcasEn(const QString& dbFile) {
  db::Database d;
  d.Open(dbFile);
  db::Transaction tr(d, db::TxMode::ReadOnly);
  db::Query q(tr, "select count(*) from marca");
  q.Open();
  return q.Fields(0).AsInt();
}

// Prepares the three databases from the backups in the folder argv[2] over the program folder argv[1]
// and swaps them in, dying (SIGKILL) right after the argv[3]-th rename; with "ocupado" as argv[4] the
// log database's live file cannot be kept aside, so that the swap goes back.
const TestChild kSustitucionCortada("swap_killed", [](int argc, char** argv) {
  if (argc < 4) return 2;
  if (!PrepareChildFolder(QString::fromLocal8Bit(argv[1]))) return 3;
  const QString dir = QString::fromLocal8Bit(argv[2]);
  const int k = std::atoi(argv[3]);
  const QStringList bases = copias::BasesDeDatos();
  QString error;
  for (const QString& p : bases)
    if (!copias::PreparaRestauracion(dir + "/" + copias::NombreConExtension(p, "gbk"), p, copias::TablasMinimas(p),
                                     {}, &error)) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    }
  if (argc > 4) QDir().mkpath(bases[2] + ".anterior/ocupado");
  AfterSwapRename() = [k](int n) {
    if (n == k) ::raise(SIGKILL);
  };
  copias::SustituyeBases(bases, &error);
  return 4;
});

}  // namespace

// A program killed between the renames of a restore leaves some databases restored and others not: the
// next start, before it opens any, finishes the swap (or, when it was going back, brings every live
// file back), and no file of the swap is left.
TEST(Copias, ARestoreKilledBetweenTheRenamesIsFinishedByTheNextStart) {
  struct Caso {
    int muereTras;
    bool ocupado;
    bool restaurada;
  };
  for (const Caso c : {Caso{1, false, true}, Caso{2, false, true}, Caso{3, true, false}}) {
    SCOPED_TRACE(testing::Message() << "killed after rename " << c.muereTras);
    TestProgramFolder folder(TestDb::Seeded);
    const QStringList bases = copias::BasesDeDatos();
    const QString dir = folder.File("gbk");
    QDir().mkpath(dir);
    // A row in each database that only the backup holds.
    for (const QString& p : bases) {
      ExecOn(p, "create table marca (n integer)");
      ExecOn(p, "insert into marca values (1)");
      QString error;
      ASSERT_TRUE(copias::CopiaBase(p, dir + "/" + copias::NombreConExtension(p, "gbk"), {}, {}, &error))
          << error.toStdString();
      ExecOn(p, "delete from marca");
    }
    QStringList args{folder.Path(), dir, QString::number(c.muereTras)};
    if (c.ocupado) args << "ocupado";
    ASSERT_EQ(RunChild("swap_killed", args), -1);
    QDir(bases[2] + ".anterior").removeRecursively();
    ASSERT_TRUE(QFile::exists(bases[0] + ".sustitucion"));

    SetProgramFileName("clinora");
    MessageRecorder rec;
    StartOptions o;
    o.runLoop = false;
    o.createMainWindow = [] { return new QWidget; };
    EXPECT_EQ(StartApplication(o), 0);
    EXPECT_NE(MainWindow, nullptr) << rec.Texts().join("\n").toStdString();
    delete MainWindow;
    MainWindow = nullptr;
    FreeGlobals();
    SetProgramFileName({});

    for (const QString& p : bases) {
      EXPECT_EQ(MarcasEn(p), c.restaurada ? 1 : 0) << p.toStdString();
      EXPECT_FALSE(QFile::exists(p + ".restaurando")) << p.toStdString();
      EXPECT_FALSE(QFile::exists(p + ".anterior")) << p.toStdString();
    }
    EXPECT_FALSE(QFile::exists(bases[0] + ".sustitucion"));
  }
}

namespace {

// The backup window's run in a program of its own over the program folder argv[1], as the user starts it.
const TestChild kCopiaDeVentana("backup_window", [](int argc, char** argv) {
  if (argc < 2 || !PrepareChildFolder(QString::fromLocal8Bit(argv[1]))) return 3;
  klConfig = new TklConfig;
  LeerIni(*klConfig, klIni);
  Tdm = new TTdm;
  if (!Tdm->Connect()) return 4;
  klLog = TklLog::Create(klIni.LogDbPath()).release();
  MessageRecorder rec;
  Tfcopiaseg w;
  w.FormShow();
  if (!w.BbGo->isEnabled()) return 5;
  w.BbGoClick();
  return w.swCopiaOk ? 0 : 6;
});

// The files gbak is writing in the backup folder `b`: "<folder>/<file>.parcial" with some bytes in it.
QStringList ParcialesEn(const QString& b) {
  QStringList out;
  for (const QString& d : Entries(b))
    for (const QFileInfo& f : QDir(b + "/" + d).entryInfoList({"*.parcial"}, QDir::Files))
      if (f.size() > 0) out << d + "/" + f.fileName();
  return out;
}

// The restore window offers the backup in `elegida`; then a backup run succeeds. The run's folder name.
QString RestoreChoosesThenBackUp(const QString& b, const QString& elegida) {
  {
    Tfcopiasegrest w;
    w.FormShow();
    EXPECT_EQ(w.DirectorioRestaurar, b + "/" + elegida);
    EXPECT_TRUE(w.BbGo->isEnabled()) << w.Memo1->toPlainText().toStdString();
  }
  MessageRecorder rec;
  QString carpeta;
  bool ok = false;
  EXPECT_TRUE(RunBackup(&carpeta, &ok));
  EXPECT_TRUE(ok) << rec.Texts().join("\n").toStdString();
  return QDir(carpeta).dirName();
}

}  // namespace

// A backup killed while gbak writes leaves a folder holding what gbak had written: the restore passes over
// it to the newest complete backup, the rotation does not count it, and the next run removes it.
TEST(Tfcopiaseg, ABackupKilledWhileGbakWritesIsNoBackup) {
  TestApp app;
  Tdm->SaveCfgInt("NumCopiasSeguridad", 3, 0);
  const QString b = PrepareBackupFolder(app);
  for (const char* nombre : {"2025-01-01-10-00", "2025-02-01-10-00"}) {
    QString carpeta;
    ASSERT_TRUE(RunBackup(&carpeta));
    ASSERT_TRUE(QDir().rename(carpeta, b + "/" + nombre));
  }
  // The other program's engine must find the files shut.
  Tdm->Ibdb.Close();
  Tdm->IbdbDoc.Close();
  delete klLog;
  klLog = nullptr;
  // Data enough that gbak is caught writing.
  {
    db::Database d;
    d.Open(klIni.MainDbPath());
    db::Transaction tr(d, db::TxMode::Snapshot);
    db::Query(tr, "create table relleno (n integer, t varchar(1000))").Execute();
    tr.Commit();
    db::Query(tr, "execute block as declare i integer = 0; begin while (i < 20000) do begin "
                  "insert into relleno values (:i, rpad('', 1000, uuid_to_char(gen_uuid()))); i = i + 1; end end")
        .Execute();
    tr.Commit();
  }
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KL_TEST_CHILD", "backup_window");
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QCoreApplication::applicationFilePath(), {app.folder.Path()});
  ASSERT_TRUE(p.waitForStarted());
  QElapsedTimer t;
  t.start();
  while (ParcialesEn(b).isEmpty() && p.state() == QProcess::Running && t.elapsed() < 60000) QThread::msleep(2);
  const QStringList parciales = ParcialesEn(b);
  p.kill();  // SIGKILL; its gbak is told of its death and ends too
  p.waitForFinished();
  ASSERT_FALSE(parciales.isEmpty()) << "the backup ended before it was killed: " << p.readAll().toStdString();
  const QString cortada = b + "/" + parciales.first().section('/', 0, 0);
  ASSERT_TRUE(Tdm->Connect());
  klLog = TklLog::Create(klIni.LogDbPath()).release();
  EXPECT_EQ(copias::CarpetasDeCopia(b), QStringList({"2025-01-01-10-00", "2025-02-01-10-00"}));
  // Three to keep: with the cut folder not counted, the run deletes none of the two complete ones.
  const QString nueva = RestoreChoosesThenBackUp(b, "2025-02-01-10-00");
  QStringList esperadas{"2025-01-01-10-00", "2025-02-01-10-00", nueva};
  EXPECT_EQ(Entries(b), esperadas) << Entries(b).join(",").toStdString() << "; cut: " << cortada.toStdString();
  EXPECT_EQ(copias::CarpetasDeCopia(b), esperadas);
  EXPECT_TRUE(ParcialesEn(b).isEmpty()) << ParcialesEn(b).join(",").toStdString();
}

// Which dated folders are backups: the ones a run of this release completed (its marker), and the ones
// an earlier release left whole (the three backups, nothing half written, no run of this release
// started there). The others are ignored by the restore, not counted by the rotation, and removed by the
// next run that succeeds, unless a live run still holds them.
TEST(Tfcopiaseg, OnlyCompleteFoldersAreBackups) {
  TestApp app;
  Tdm->SaveCfgInt("NumCopiasSeguridad", 2, 0);
  const QString b = PrepareBackupFolder(app);
  QProcess terminado;  // the lock of a run whose process has ended
  terminado.start("sleep", {"0.2"});
  ASSERT_TRUE(terminado.waitForStarted());
  const qint64 muerto = terminado.processId();
  terminado.waitForFinished();
  const QByteArray lockMuerto = QByteArray::number(muerto) + "\nclinora\n" +
                                QSysInfo::machineHostName().toUtf8() + "\n";
  const QStringList tres{"clinora.gbk", "clinoradoc.gbk", "logs.gbk"};
  struct Fixture {
    QString nombre;
    QStringList ficheros;
    bool completa;
  } fixtures[] = {
      {"2024-12-01-10-00", {"clinora.gbk.parcial"}, false},                     // killed in its first gbak
      {"2025-01-01-10-00", tres + QStringList{"Copias.log"}, true},            // an earlier release's backup
      {"2025-02-01-10-00", tres + QStringList{"Copias.log", "Copia.completa"}, true},
      {"2025-03-01-10-00", {"clinora.gbk.parcial"}, false},
      {"2025-04-01-10-00", tres + QStringList{"logs.gbk.parcial"}, false},     // a second run of the minute, cut
      {"2025-05-01-10-00", {"clinora.gbk", "clinoradoc.gbk"}, false},          // cut before the third
      {"2025-06-01-10-00", tres + QStringList{"Copia.en-curso"}, false},       // killed while putting them in place
      {"2025-07-01-10-00", {"clinora.gbk.parcial"}, false},                    // still running (held below)
  };
  for (const Fixture& f : fixtures) {
    QDir().mkpath(b + "/" + f.nombre);
    for (const QString& n : f.ficheros) {
      QFile file(b + "/" + f.nombre + "/" + n);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(n == "Copia.en-curso" ? lockMuerto : QByteArray("datos"));
    }
  }
  QLockFile enCurso(b + "/2025-07-01-10-00/Copia.en-curso");
  ASSERT_TRUE(enCurso.tryLock(0));
  QStringList completas;
  for (const Fixture& f : fixtures)
    if (f.completa) completas << f.nombre;
  EXPECT_EQ(copias::CarpetasDeCopia(b), completas);
  // Two to keep: the earlier release's backup counts and, the oldest, goes.
  const QString nueva = RestoreChoosesThenBackUp(b, "2025-02-01-10-00");
  EXPECT_EQ(Entries(b), QStringList({"2025-02-01-10-00", "2025-07-01-10-00", nueva})) << Entries(b).join(",").toStdString();
  EXPECT_EQ(copias::CarpetasDeCopia(b), QStringList({"2025-02-01-10-00", nueva}));
  EXPECT_TRUE(QFile::exists(b + "/" + nueva + "/Copia.completa"));
  EXPECT_FALSE(QFile::exists(b + "/" + nueva + "/Copia.en-curso"));
}
