#pragma once
// The Firebird layer: attachments, transactions and errors.
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
}  // namespace Firebird

namespace db {

// Every failure of the layer. ClassName() is what the program shows as "Tipo : ".
class Error : public std::exception {
 public:
  Error(QString message, QString className, long gdsCode = 0, int sqlCode = 0, std::vector<long> codes = {});
  const char* what() const noexcept override { return utf8_.constData(); }
  const QString& Message() const { return message_; }
  const QString& ClassName() const { return className_; }
  long GdsCode() const { return gdsCode_; }
  int SqlCode() const { return sqlCode_; }
  bool IsServerError() const;
  // True when the server's status holds the code anywhere, not only first.
  bool HasCode(long gdsCode) const;
  // The connection to the server was lost (server stopped, network cut): nothing of the transaction
  // it happened in was stored.
  bool ConnectionLost() const;

 private:
  QString message_, className_;
  QByteArray utf8_;
  long gdsCode_;
  int sqlCode_;
  std::vector<long> codes_;
};

// Errors raised by the server carry this class name; misuse of the layer carries kClientError.
inline constexpr const char* kServerError = "EDatabaseServerError";
inline constexpr const char* kClientError = "EDatabaseClientError";

// Points FIREBIRD at a folder of the program's own whose firebird.conf runs the embedded engine
// as SuperClassic, so several processes can open one database file at once, and FIREBIRD_LOCK at
// its "lock" subfolder. Safe when several processes run it at the same moment. Must run before the
// first call into the client library. An empty folder means DefaultFirebirdRoot(): "firebird" in
// the executable's folder, shared by every user of the installation (or the folder KL_FIREBIRD_ROOT
// names).
bool SetupFirebirdRoot(const QString& folder = {}, QString* error = nullptr);
bool LibraryProbeInstalled();  // core/db/libprobe.cpp
QString DefaultFirebirdRoot();

class Transaction;

class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // path: a local file (embedded engine) or "host:/path" on a server.
  void Open(const QString& path, const QString& user = "SYSDBA", const QString& password = {});
  // A new database file: page size 4096, dialect 3, no default character set.
  void Create(const QString& path, const QString& user = "SYSDBA", const QString& password = {},
              int pageSize = 4096);
  // Ends every active transaction of this attachment (rolled back), then detaches.
  void Close();
  // Also while its connection, lost with the server, waits to be made again by the next transaction.
  bool Connected() const { return att_ != nullptr || lost_; }
  const QString& Path() const { return path_; }
  // The credentials it was opened with, for another attachment to the same database.
  const QString& User() const { return user_; }
  const QString& Password() const { return password_; }
  Firebird::IAttachment* Handle() const { return att_; }

  // Attachment id of this connection (MON$ATTACHMENT_ID).
  qint64 AttachmentId();
  // Names of the user tables, views, generators... handy for probes.
  bool TableExists(const QString& table);

 private:
  friend class Transaction;
  void Attach(const QString& path, const QString& user, const QString& password, bool create,
              int pageSize);
  // Before a new transaction: after a connection somewhere was lost, checks this one and, when it is
  // gone too, drops its transactions and attaches again (throws while the server is still away).
  void Revive();
  Firebird::IAttachment* att_ = nullptr;
  bool lost_ = false;
  unsigned lostSeen_ = 0;
  QString path_, user_, password_;
  std::vector<Transaction*> transactions_;
};

enum class TxMode {
  ReadCommitted,  // read-committed, record versions, no wait
  ReadOnly,       // the same, read-only
  Snapshot,       // the server's default: snapshot, read-write, wait
  Write,          // table consistency, read-write, wait
};

class TransactionUser;
class UnitOfWork;

class Transaction {
 public:
  Transaction(Database& db, TxMode mode = TxMode::ReadCommitted);
  ~Transaction();  // rolls back when still active
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Start();
  // Also the first use after the connection was lost and made again: a transaction that had written
  // then raises the loss once (what it wrote is gone), one that had only read starts again.
  void StartIfNeeded();
  // Refused while a unit of work is open on it: the unit commits its own work.
  void Commit();
  void CommitRetaining();
  void Rollback();
  void RollbackRetaining();
  bool Active() const { return tra_ != nullptr || lost_; }
  TxMode Mode() const { return mode_; }
  // Seconds a waiting transaction (Snapshot, Write) waits for a lock before it fails; 0: no limit.
  void SetLockTimeout(int seconds) { lockTimeout_ = seconds; }
  Database& Db() const { return *db_; }
  Firebird::ITransaction* Handle() const { return tra_; }
  // A statement that writes runs in it.
  void NoteWrite() { wrote_ = true; }
  // Something was written since it started or last committed or rolled back.
  bool HasPendingWrites() const { return wrote_ || lost_; }

 private:
  friend class Database;
  friend class TransactionUser;
  friend class UnitOfWork;
  void End(bool commit);
  void RefuseInsideUnit() const;
  void Detached();
  void Lost();
  template <class F>
  void Lossy(F&& f, bool throwIfLost);
  Database* db_;
  TxMode mode_;
  int lockTimeout_ = 0;
  Firebird::ITransaction* tra_ = nullptr;
  bool wrote_ = false, lost_ = false;
  std::vector<TransactionUser*> users_;
  UnitOfWork* unit_ = nullptr;  // the innermost open unit
  unsigned epoch_ = 0;          // changes whenever its work is committed or taken back
};

// Queries and datasets register here so that ending a transaction closes their cursors.
class TransactionUser {
 public:
  explicit TransactionUser(Transaction& tr);
  virtual ~TransactionUser();
  TransactionUser(const TransactionUser&) = delete;
  TransactionUser& operator=(const TransactionUser&) = delete;
  Transaction& Tr() const;

 protected:
  friend class Transaction;
  friend class Database;
  // The transaction is ending (commit or rollback): drop cursors and blob handles.
  virtual void TransactionEnding() = 0;
  // The attachment is going away: release every handle.
  virtual void AttachmentClosing() { TransactionEnding(); }

 private:
  Transaction* tr_;
};

}  // namespace db
