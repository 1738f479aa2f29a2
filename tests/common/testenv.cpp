/*
 * Gives each test a program folder in a temporary directory, filled with copies of databases that
 * the program's own start-up built once per test run, and then brings up the globals a started
 * program holds. TemplateFolder finds or builds the templates, TestProgramFolder copies them and
 * points the program-folder globals and klIni at the copy, and TestApp opens klConfig, Tdm and
 * klLog on that folder. CommitsRefused, RefusedAfterWrite and LogRefused install triggers that
 * fail commits or log inserts, switched through sequences from connections of their own. TestChild
 * fills a static registry that RunRegisteredChild looks up, and RunChild starts this executable
 * again with KL_TEST_CHILD set.
 */
#include "testenv.h"
#include "childfolder.h"
#include "fbserver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QWidget>
#include <map>

#include "core/db/query.h"
#include "core/dbcreate.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/startup.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/tkllog.h"
#include "core/tklconfig.h"
#include "core/tklinifile.h"
#include "core/tklpassword.h"

namespace {

const char* kDbFiles[] = {"clinora.db", "clinoradoc.db", "logs.db"};

// Runs the start-up in the folder as far as the main window, answering every box.
void StartOnce(const QString& folder) {
  SetProgramFolder(folder);
  SetProgramFileName("clinora");
  klIni = TklIniValues();
  MessageRecorder rec;
  StartOptions o;
  // With runLoop off, StartApplication returns instead of entering the event loop, and a bare
  // QWidget stands in as the main window.
  o.runLoop = false;
  o.createMainWindow = [] { return new QWidget; };
  StartApplication(o);
  // MainWindow is set only when the start-up got that far; it is then deleted and the globals
  // freed so the next start begins from nothing, while a start that stopped earlier, such as one
  // asking for a restart, leaves it null.
  if (MainWindow) {
    delete MainWindow;
    MainWindow = nullptr;
    FreeGlobals();
  }
  SetProgramFileName({});
}

bool HasDatabases(const QString& folder) {
  for (const char* f : kDbFiles)
    if (!QFile::exists(folder + "/" + f)) return false;
  return true;
}

const char* TemplateName(TestDb kind) { return kind == TestDb::Seeded ? "seeded" : "upgraded"; }

// Builds the databases of `kind` in an empty folder with the program's own start-up.
bool BuildTemplate(TestDb kind, const QString& folder) {
  StartOnce(folder);  // creates and upgrades, then asks for a restart
  // Upgraded takes one start and Seeded two: the first creates and upgrades, the second seeds.
  if (kind == TestDb::Seeded) StartOnce(folder);
  return HasDatabases(folder);
}

// The databases are built once per test run: by the CTest fixture into the folder that
// KL_TEST_TEMPLATES names, or else once per test process.
QString TemplateFolder(TestDb kind) {
  const QString shared = qEnvironmentVariable("KL_TEST_TEMPLATES");
  if (!shared.isEmpty()) {
    const QString folder = shared + "/" + TemplateName(kind);
    if (HasDatabases(folder)) return folder + "/";
  }
  // The static map keeps one temporary directory per kind alive until the process ends, so each
  // kind is built at most once per process; after a failed build the directory stays cached and
  // later calls return it without building again.
  static std::map<TestDb, std::unique_ptr<QTemporaryDir>> dirs;
  auto& dir = dirs[kind];
  if (!dir) {
    dir = std::make_unique<QTemporaryDir>();
    if (!BuildTemplate(kind, dir->path())) ADD_FAILURE() << "the test databases could not be built";
  }
  return dir->path() + "/";
}

// A function-local static, built on first use, so TestChild objects constructed during static
// initialisation of other files find the map ready.
std::map<QString, std::function<int(int, char**)>>& Children() {
  static std::map<QString, std::function<int(int, char**)>> m;
  return m;
}

}  // namespace

TestProgramFolder::TestProgramFolder(TestDb dbs) {
  const QString tmpl = dbs == TestDb::None ? QString() : TemplateFolder(dbs);
  dir_ = std::make_unique<QTemporaryDir>();
  if (dbs != TestDb::None)
    for (const char* f : kDbFiles) QFile::copy(tmpl + f, Path() + f);
  SetProgramFolder(dir_->path());
  klIni = TklIniValues();
  // With served databases active, the ini's PathDb becomes the server prefix followed by this
  // folder's clinora.db, so connections go through the test server.
  if (ServedDatabases::Active())
    TklIniFile(IniFileName()).WriteString("General", "PathDb", TestFbServer::Get().Prefix() + Path() + "clinora.db");
}

TestProgramFolder::~TestProgramFolder() = default;

QString TestProgramFolder::Path() const { return dir_->path() + "/"; }

// Runs after the folder member has copied the seeded databases and reset klIni: the config is read
// from klIni and then the user id overrides it, then Tdm connects, then the log is created.
TestApp::TestApp(int usuarioId) {
  klConfig = new TklConfig;
  LeerIni(*klConfig, klIni);
  klConfig->Usuario.Id = usuarioId;
  Tdm = new TTdm;
  if (!Tdm->Connect()) ADD_FAILURE() << "Tdm did not connect";
  // release() hands the log to the global klLog, which the destructor deletes first.
  klLog = TklLog::Create(klIni.LogDbPath()).release();
}

TestApp::~TestApp() {
  delete klLog;
  klLog = nullptr;
  // Tdm's open main transaction is committed before the connection is deleted, so pending work is
  // kept.
  if (Tdm->Ibt.Active()) Tdm->Ibt.Commit();
  delete Tdm;
  Tdm = nullptr;
  delete klConfig;
  klConfig = nullptr;
}

void TestApp::AddUser(int id, const QString& nombre, const QString& pwd, int pwdDaysAgo) {
  // The change date is today minus pwdDaysAgo at 09:00, so 30 gives thirty days ago at 09:00; the
  // ten S letters grant every right.
  Exec("insert into medicos (id,nombre,activo,tipo,contras,uacpwdfecha,permisos) values (?,?,'S','M',?,?,'SSSSSSSSSS')",
       {id, nombre, HashPassword(PadPassword(pwd)), QDateTime(QDate::currentDate().addDays(-pwdDaysAgo), QTime(9, 0))});
}

void TestApp::AddOwner(int historia, int visita) {
  // Matching on the key makes repeated calls for the same historia, or visit id, update the row
  // instead of failing.
  Exec("update or insert into pacientes (historia,nombre,app1) values (?,'ANA','RUIZ') matching (historia)", {historia});
  if (visita != 0)
    Exec("update or insert into visitas (id,historia,fecha,medico) values (?,?,current_timestamp,0) matching (id)",
         {visita, historia});
}

void TestApp::Exec(const QString& sql, const std::vector<QVariant>& params) {
  ExecMain(sql, params);
  Tdm->Ibt.Commit();
}

QString TestApp::DocText(const QString& sql, const std::vector<QVariant>& params) {
  QString s;
  {
    db::Query q(Tdm->IbtDoc);
    s = ExecSql(q, sql, params) ? q.Fields(0).AsString() : QStringLiteral("<none>");
  }
  CommitDocs();
  return s;
}

int TestApp::Count(const QString& sql, const std::vector<QVariant>& params) {
  db::Query q(Tdm->Ibt);
  ExecSql(q, sql, params);
  return q.Fields(0).AsInt();
}

QString TestApp::Text(const QString& sql, const std::vector<QVariant>& params) {
  db::Query q(Tdm->Ibt);
  const QString s = ExecSql(q, sql, params) ? q.Fields(0).AsString() : QStringLiteral("<none>");
  return s;
}

qint64 TestApp::TableReads(const QString& table) {
  // A fresh transaction on Tdm's own database connection, so current_connection picks out Tdm's
  // attachment and the monitoring figures are read anew each call; sequential and indexed reads
  // are summed, and coalesce gives 0 for a table not read yet.
  db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadCommitted);
  db::Query q(tr,
              "select coalesce(sum(r.mon$record_seq_reads + r.mon$record_idx_reads), 0) from mon$table_stats t "
              "join mon$record_stats r on r.mon$stat_id = t.mon$record_stat_id join mon$attachments a on "
              "a.mon$stat_id = t.mon$stat_id where a.mon$attachment_id = current_connection and "
              "t.mon$table_name = ?");
  q.Bind(0, table);
  q.Open();
  const qint64 n = q.Fields(0).AsInt64();
  tr.Commit();
  return n;
}

int TestApp::LogCount(const QString& where, const std::vector<QVariant>& params) {
  db::Database d;
  // A connection of its own to the log database; `where` is pasted into the SQL text and params
  // bind to its placeholders.
  d.Open(klIni.LogDbPath(), klIni.FbUser, klIni.FbPassword);
  db::Transaction tr(d, db::TxMode::ReadOnly);
  db::Query q(tr, "select count(*) from tabla where " + where);
  q.BindAll(params);
  q.Open();
  return q.Fields(0).AsInt();
}

int MakeTestTemplates(const QString& folder) {
  // Each kind is built in a scratch directory, then copied into folder/upgraded or folder/seeded
  // after removing what was there; the first build, folder or copy failure returns 1.
  for (TestDb kind : {TestDb::Upgraded, TestDb::Seeded}) {
    const QString target = folder + "/" + TemplateName(kind);
    QDir(target).removeRecursively();
    QTemporaryDir work;
    if (!BuildTemplate(kind, work.path()) || !QDir().mkpath(target)) return 1;
    for (const char* f : kDbFiles)
      if (!QFile::copy(work.path() + "/" + f, target + "/" + f)) return 1;
  }
  QString error;
  if (!MakeSecurityDatabase(folder + "/fbserver", &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  return 0;
}

TestChild::TestChild(const char* name, std::function<int(int, char**)> fn) { Children()[name] = std::move(fn); }

bool PrepareChildFolder(const QString& folder) {
  if (!db::SetupFirebirdRoot(folder + "/engine")) return false;
  SetProgramFolder(folder);
  SetProgramFileName("clinora");
  klIni = TklIniValues();
  return true;
}

int RunRegisteredChild(const QString& name, int argc, char** argv) {
  auto it = Children().find(name);
  if (it == Children().end()) return 99;
  return it->second(argc, argv);
}

// Starts the current executable with KL_TEST_CHILD=name added to the inherited environment and its
// two output channels merged. A failed start or a timeout kills the process, waits for it and
// returns -1 without reading output; a crash also gives -1.
int RunChild(const char* name, const QStringList& args, int timeoutMs, QByteArray* output) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KL_TEST_CHILD", name);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QCoreApplication::applicationFilePath(), args);
  if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  if (output) *output = p.readAll();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QByteArray ImageBytes(int width, int height, const char* format) {
  QImage img(width, height, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return bytes;
}

FileSizeLimit::FileSizeLimit(long bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  old_[0] = long(old.rlim_cur);
  old_[1] = long(old.rlim_max);
  // Only the soft limit changes; the hard limit stays, and both old values are kept for the
  // destructor.
  rlimit l{rlim_t(bytes), old.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &l);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit l{rlim_t(old_[0]), rlim_t(old_[1])};
  ::setrlimit(RLIMIT_FSIZE, &l);
}

CommitsRefused::CommitsRefused(TestApp& app, bool documentos) : other_(std::make_unique<db::Database>()) {
  // Creates an exception, the g_falla sequence and a trigger on every transaction commit that
  // raises the exception while g_falla is above 0, so commits go through until the sequence is
  // raised.
  for (const char* sql : {"create exception e_commit 'Confirmacion rechazada por la prueba'", "create sequence g_falla",
                          "create trigger falla_commit on transaction commit as begin "
                          "if (gen_id(g_falla, 0) > 0) then exception e_commit; end"}) {
    if (documentos) {
      ExecDocs(QString::fromLatin1(sql));
      Tdm->IbtDoc.Commit();
    } else {
      app.Exec(QString::fromLatin1(sql));
    }
  }
  // A separate connection to the same database, which Refuse uses to move the sequence.
  other_->Open(documentos ? klIni.DocDbPath() : klIni.MainDbPath(), klIni.FbUser, klIni.FbPassword);
}

CommitsRefused::~CommitsRefused() { Refuse(false); }

RefusedAfterWrite::RefusedAfterWrite(TestApp& app, const std::vector<QString>& tablas, bool documentos)
    : commits_(app, documentos), documentos_(documentos) {
  Exec(QStringLiteral("create sequence g_arma"));
  // While g_arma is above 0, each table's trigger takes one from g_arma and adds one to g_falla:
  // after Arm, the first write brings g_arma from 1 to 0 and g_falla from 0 to 1, so that commit
  // and every later one are refused, and further writes change nothing.
  for (const QString& t : tablas)
    Exec(QStringLiteral("create trigger %1_arma for %1 after insert or update or delete as "
                        "declare variable x bigint; begin if (gen_id(g_arma, 0) > 0) then begin "
                        "x = gen_id(g_arma, -1); x = gen_id(g_falla, 1); end end")
             .arg(t));
}

void RefusedAfterWrite::Exec(const QString& sql) {
  if (documentos_) {
    ExecDocs(sql);
    CommitDocs();
  } else {
    ExecMain(sql);
    CommitMain();
  }
}

void RefusedAfterWrite::Arm() {
  const QString sql = QStringLiteral("select gen_id(g_arma, 1) from rdb$database");
  documentos_ ? ExecDocs(sql) : ExecMain(sql);
}

void RefusedAfterWrite::Release() {
  // Subtracts g_falla's current value from itself, so 2 becomes gen_id(g_falla, -2) and ends at 0;
  // g_arma is left as it is.
  const QString sql = QStringLiteral("select gen_id(g_falla, -gen_id(g_falla, 0)) from rdb$database");
  documentos_ ? ExecDocs(sql) : ExecMain(sql);
}

OtroPuesto::OtroPuesto() : db_(std::make_unique<db::Database>()) { db_->Open(klIni.MainDbPath(), klIni.FbUser, klIni.FbPassword); }

OtroPuesto::~OtroPuesto() = default;

void OtroPuesto::Exec(const QString& sql) {
  db::Transaction tr(*db_, db::TxMode::ReadCommitted);
  db::Query(tr, sql).Execute();
  tr.Commit();
}

void OtroPuesto::Retiene(const QString& sql) {
  if (!tr_) tr_ = std::make_unique<db::Transaction>(*db_, db::TxMode::ReadCommitted);
  db::Query(*tr_, sql).Execute();
}

void OtroPuesto::Suelta() {
  if (tr_ && tr_->Active()) tr_->Rollback();
  tr_.reset();
}

void OtroPuesto::Confirma() {
  if (tr_ && tr_->Active()) tr_->Commit();
  tr_.reset();
}

// Every insert into the log's table raises e_log while the trigger exists; CommitRetaining after
// each statement commits the exception before the trigger that raises it is created.
LogRefused::LogRefused() : logs_(std::make_unique<db::Database>()) {
  logs_->Open(klIni.LogDbPath(), klIni.FbUser, klIni.FbPassword);
  db::Transaction tr(*logs_, db::TxMode::ReadCommitted);
  for (const char* sql : {"create exception e_log 'Registro rechazado por la prueba'",
                          "create trigger falla_log for tabla before insert as begin exception e_log; end"}) {
    db::Query(tr, QString::fromLatin1(sql)).Execute();
    tr.CommitRetaining();
  }
  tr.Commit();
}

LogRefused::~LogRefused() = default;

void CommitsRefused::Refuse(bool on) {
  // Repeating a value does nothing, so this switch moves g_falla by exactly one;
  // RefusedAfterWrite's triggers and Release move it too, and commits are refused whenever its
  // value is above 0.
  if (on == on_) return;
  on_ = on;
  // A sequence moves whatever becomes of the transaction, so the switch needs no commit.
  db::Transaction tr(*other_, db::TxMode::ReadCommitted);
  db::Query q(tr, QStringLiteral("select gen_id(g_falla, %1) from rdb$database").arg(on ? 1 : -1));
  q.Open();
  tr.Rollback();
}

ReadOnlyFile::ReadOnlyFile(const QString& file) : file_(file), folder_(QFileInfo(file).absolutePath()) {
  filePerms_ = int(QFile::permissions(file_));
  folderPerms_ = int(QFile::permissions(folder_));
  const auto read = QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
  const auto exec = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
  QFile::setPermissions(file_, read);
  QFile::setPermissions(folder_, read | exec);
  // Under effective uid 0 permission bits would not bind, so the thread's filesystem uid becomes
  // 65534 and the previous value setfsuid returns is kept; the permissions are changed first,
  // while still root.
  if (geteuid() == 0) fsuid_ = setfsuid(65534);
}

ReadOnlyFile::~ReadOnlyFile() {
  // The filesystem uid is put back before the permissions, so they are restored with the original
  // identity.
  if (fsuid_ >= 0) setfsuid(uid_t(fsuid_));
  QFile::setPermissions(folder_, QFile::Permissions(folderPerms_));
  QFile::setPermissions(file_, QFile::Permissions(filePerms_));
}
