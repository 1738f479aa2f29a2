#pragma once
// Test support: a program folder in a temporary directory, with the databases the program's own
// creation code builds (built once per test run, copied for each test), and child processes.
#include <QString>

// Time limits hold in the optimised build users run; the sanitizer build only checks behaviour.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
inline constexpr bool kTimedBuild = true;
#else
inline constexpr bool kTimedBuild = false;
#endif
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>
#include <QVariant>

enum class TestDb {
  None,      // an empty folder
  Upgraded,  // the three databases as the first start leaves them: created and upgraded
  Seeded,    // as the second start leaves them: seeded as well
};

class TestProgramFolder {
 public:
  // Makes the folder the program folder, with copies of databases built once per test run.
  explicit TestProgramFolder(TestDb dbs = TestDb::Upgraded);
  explicit TestProgramFolder(bool withDatabases) : TestProgramFolder(withDatabases ? TestDb::Upgraded : TestDb::None) {}
  ~TestProgramFolder();
  QString Path() const;  // with trailing "/"
  QString File(const QString& name) const { return Path() + name; }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
};

// A seeded program folder with what the start-up leaves running: TklConfig, Tdm connected and the
// activity log. Freed in reverse order.
namespace db {
class Database;
}

class TestApp {
 public:
  explicit TestApp(int usuarioId = -1);
  ~TestApp();
  TestProgramFolder folder{TestDb::Seeded};
  // Runs SQL on the main database through Tdm and commits it.
  void Exec(const QString& sql, const std::vector<QVariant>& params = {});
  int Count(const QString& sql, const std::vector<QVariant>& params = {});
  // An active doctor with every right who logs in with `pwd`, changed `pwdDaysAgo` days ago at 9:00.
  void AddUser(int id, const QString& nombre, const QString& pwd, int pwdDaysAgo = 0);
  // The patient `historia` (and its visit `visita` when not 0), for documents filed under them.
  void AddOwner(int historia, int visita = 0);
  // The first column of the first row as text; "<none>" without a row.
  static QString Text(const QString& sql, const std::vector<QVariant>& params = {});
  // The same on the documents database (its transaction committed afterwards).
  static QString DocText(const QString& sql, const std::vector<QVariant>& params = {});
  // Rows of the activity log (table TABLA of logs.db) that meet the condition.
  static int LogCount(const QString& where, const std::vector<QVariant>& params = {});
  // Rows of the main database's table that Tdm's connection has read so far, in order or by an index.
  static qint64 TableReads(const QString& table);
};

// The main database (or the documents one) refuses every commit ("Confirmacion rechazada por la
// prueba") while Refuse(true) holds: a database trigger, switched through a sequence from a
// connection of its own.
class CommitsRefused {
 public:
  explicit CommitsRefused(TestApp& app, bool documentos = false);
  ~CommitsRefused();
  void Refuse(bool on);

 private:
  std::unique_ptr<db::Database> other_;
  bool on_ = false;
};

// The next write to one of `tablas` (of the main database, or the documents one) goes through and
// every commit after it is refused until Release, as when the connection fails between a write and
// its commit.
class RefusedAfterWrite {
 public:
  RefusedAfterWrite(TestApp& app, const std::vector<QString>& tablas, bool documentos = false);
  void Arm();
  void Release();

 private:
  void Exec(const QString& sql);
  CommitsRefused commits_;
  bool documentos_;
};

// Another workstation: a connection of its own to the main database.
namespace db {
class Transaction;
}
class OtroPuesto {
 public:
  OtroPuesto();
  ~OtroPuesto();
  // Runs sql and commits it.
  void Exec(const QString& sql);
  // Runs sql in a transaction left open: the rows it writes stay held until Suelta.
  void Retiene(const QString& sql);
  void Suelta();  // rolls the held writes back
  void Confirma();  // commits them

 private:
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<db::Transaction> tr_;
};

// The activity log refuses every new line while alive: a trigger on the log database.
class LogRefused {
 public:
  LogRefused();
  ~LogRefused();

 private:
  std::unique_ptr<db::Database> logs_;
};

// A function the test program runs instead of the tests when started with KL_TEST_CHILD=name
// (see RunChild); its return value is the exit code.
struct TestChild {
  TestChild(const char* name, std::function<int(int argc, char** argv)> fn);
};
// Starts this test program again as the child `name` with the arguments; returns the QProcess
// result after it ends (exit code, or -1 when it did not start or crashed).
int RunChild(const char* name, const QStringList& args, int timeoutMs = 60000, QByteArray* output = nullptr);
// Builds the template databases into folder/upgraded and folder/seeded (the CTest fixture); 0 when done.
int MakeTestTemplates(const QString& folder);
int RunRegisteredChild(const QString& name, int argc, char** argv);

// A picture of one colour as file bytes ("PNG", "JPEG"), for blobs such as logos and photos.
QByteArray ImageBytes(int width, int height, const char* format = "PNG");

// While alive, this process cannot write a file past `bytes` (writes fail as on a full disk).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  long old_[2];
};

// While alive, `file` and its folder are read-only for this thread, root included: both lose their
// write permissions and the thread checks files as an ordinary user.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const QString& file);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

 private:
  QString file_, folder_;
  int filePerms_ = 0, folderPerms_ = 0, fsuid_ = -1;
};
