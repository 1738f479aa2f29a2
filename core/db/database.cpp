#include "core/db/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/db/cp1252.h"
#include "core/db/fbapi.h"

using namespace Firebird;

namespace db {

Error::Error(QString message, QString className, long gdsCode, int sqlCode, std::vector<long> codes)
    : message_(std::move(message)),
      className_(std::move(className)),
      utf8_(message_.toUtf8()),
      gdsCode_(gdsCode),
      sqlCode_(sqlCode),
      codes_(std::move(codes)) {}

namespace {
// Counts the lost connections seen in this process, so that attachments check theirs only after one.
std::atomic<unsigned> lostConnections{0};
const long kLostCodes[] = {isc_net_read_err, isc_net_write_err, isc_att_shutdown, isc_lost_db_connection,
                           isc_conn_lost};
const QString kLost = QStringLiteral("Se ha perdido la conexión con el servidor de la base de datos: lo que no se había "
                                     "guardado no se ha guardado. Vuelva a intentarlo cuando el servidor esté en marcha.");
}  // namespace

bool Error::ConnectionLost() const {
  for (long c : kLostCodes)
    if (HasCode(c)) return true;
  return false;
}

bool Error::IsServerError() const { return className_ == QLatin1String(kServerError); }

bool Error::HasCode(long gdsCode) const {
  return gdsCode_ == gdsCode || std::find(codes_.begin(), codes_.end(), gdsCode) != codes_.end();
}

namespace fb {

IMaster* Master() {
  static IMaster* m = [] {
    // File names go out as UTF-8 and the client reads them in the locale's code set: a session
    // without a UTF-8 locale could not open a folder with accents.
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    return fb_get_master_interface();
  }();
  return m;
}
IUtil* Util() { return Master()->getUtilInterface(); }
IProvider* Provider() {
  static IProvider* p = Master()->getDispatcher();
  return p;
}

Error ToError(IStatus* status) {
  char buf[2048];
  Util()->formatStatus(buf, sizeof buf, status);
  const ISC_STATUS* v = status->getErrors();
  const long gds = (v && v[0] == isc_arg_gds) ? long(v[1]) : 0;
  const int sqlcode = v ? int(isc_sqlcode(v)) : 0;
  std::vector<long> codes;
  for (const ISC_STATUS* p = v; p && *p != isc_arg_end;) {
    if (*p == isc_arg_gds) codes.push_back(long(p[1]));
    p += *p == isc_arg_cstring ? 3 : 2;
  }
  Error e(FromCp1252(QByteArray(buf)).trimmed(), kServerError, gds, sqlcode, codes);
  if (!e.ConnectionLost()) return e;
  ++lostConnections;
  return Error(kLost + "\n\n" + e.Message(), kServerError, gds, sqlcode, std::move(codes));
}

void Rethrow(const FbException& e) { throw ToError(e.getStatus()); }

}  // namespace fb

namespace {

// This program's file, as the monitoring tables show it.
const QByteArray& ProcessName() {
  static const QByteArray name = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
  return name;
}

QString SysError(const QString& what, const QString& path) {
  return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// A folder of the engine that every user of the installation shares. It takes the group of the
// folder it lives in and keeps it for everything created below (setgid), and the group may write
// in it: the engine makes its lock files readable and writable by their group, so the processes
// of any user of that group open the same files. A folder that is already there stays as it is
// (another user's process may have made it a moment ago).
bool MakeSharedFolder(const QString& path, mode_t mode, QString* error) {
  const QByteArray p = QFile::encodeName(path);
  if (::mkdir(p.constData(), mode) == 0) {
    struct stat parent {};
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &parent) == 0)
      (void)::chown(p.constData(), uid_t(-1), parent.st_gid);  // fails when we are not in that group
    if (::chmod(p.constData(), mode) != 0) {
      if (error) *error = SysError(QStringLiteral("chmod"), path);
      return false;
    }
  } else if (errno != EEXIST) {
    if (error) *error = SysError(QStringLiteral("mkdir"), path);
    return false;
  }
  struct stat st {};
  if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = QStringLiteral("%1 no es una carpeta.").arg(path);
    return false;
  }
  return true;
}

// Puts a link in place in one step: made under a name of this process and renamed over the old one,
// so a process starting at the same time sees the old link or the new one, never none.
bool PlaceLink(const QString& target, const QString& link, QString* error) {
  const QFileInfo fi(link);
  if (fi.isSymLink() && fi.symLinkTarget() == target) return true;
  const QString tmp = QStringLiteral("%1/.%2.%3.tmp").arg(fi.absolutePath(), fi.fileName()).arg(::getpid());
  const QByteArray t = QFile::encodeName(tmp);
  ::unlink(t.constData());  // left by a killed process with the same id
  if (::symlink(QFile::encodeName(target).constData(), t.constData()) != 0) {
    if (error) *error = SysError(QStringLiteral("symlink"), tmp);
    return false;
  }
  if (::rename(t.constData(), QFile::encodeName(link).constData()) != 0) {
    if (error) *error = SysError(QStringLiteral("rename"), link);
    ::unlink(t.constData());
    return false;
  }
  return true;
}

}  // namespace

QString DefaultFirebirdRoot() {
  // Programs started by a test share the test program's engine folder, as the two programs of an
  // installation share theirs.
  if (const QString shared = qEnvironmentVariable("KL_FIREBIRD_ROOT"); !shared.isEmpty()) return shared;
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() + "/firebird";
}

bool SetupFirebirdRoot(const QString& folder, QString* error) {
  LibraryProbeInstalled();
  static const char* kEngine = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
  const QString root = folder.isEmpty() ? DefaultFirebirdRoot() : folder;
  // The lock folder holds the files through which the processes share a database; it belongs to the
  // installation, not to the engine's default under the system's temporary folder.
  const QString lock = root + "/lock";
  if (!MakeSharedFolder(root, 02775, error) || !MakeSharedFolder(lock, 02770, error)) return false;
  // Every process holds a shared lock on "in-use" for its whole life. The first one to start finds
  // what a run that ended without cleaning up left in the lock folder (a process killed while it
  // held a mutex of the lock table would stop every later one) and removes it.
  const int inUse = ::open(QFile::encodeName(root + "/in-use").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
  if (inUse >= 0) {
    if (::flock(inUse, LOCK_EX | LOCK_NB) == 0)
      for (const QString& f : QDir(lock).entryList(QDir::Files)) QFile::remove(lock + "/" + f);
    ::flock(inUse, LOCK_SH);  // kept until the process ends
  }
  const QByteArray conf =
      "# Written by the program: the embedded engine shares database files between processes.\n"
      "ServerMode = SuperClassic\n";
  QFile current(root + "/firebird.conf");
  if (!current.open(QIODevice::ReadOnly) || current.readAll() != conf) {
    current.close();
    QSaveFile f(current.fileName());  // written aside and renamed over the old one
    if (!f.open(QIODevice::WriteOnly) || f.write(conf) != conf.size() || !f.commit()) {
      if (error) *error = QStringLiteral("%1: %2").arg(f.fileName(), f.errorString());
      return false;
    }
  }
  QString engine = QString::fromLocal8Bit(qgetenv("KL_FIREBIRD_ENGINE"));
  if (engine.isEmpty()) engine = kEngine;
  for (const char* name : {"plugins", "intl", "firebird.msg", "plugins.conf"})
    if (!PlaceLink(engine + "/" + name, root + "/" + name, error)) return false;
  qputenv("FIREBIRD", QFile::encodeName(root));
  qputenv("FIREBIRD_LOCK", QFile::encodeName(lock));
  return true;
}

// ---------------------------------------------------------------------------------------------

Database::~Database() {
  try {
    Close();
  } catch (...) {
  }
  for (Transaction* t : transactions_) t->db_ = nullptr;
}

void Database::Attach(const QString& path, const QString& user, const QString& password, bool create,
                      int pageSize) {
  if (att_) throw Error("La base de datos ya está conectada.", kClientError);
  const QByteArray file = path.toLocal8Bit();
  att_ = fb::Call([&](fb::Status* st) {
    IXpbBuilder* dpb = fb::Util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
    struct D {
      IXpbBuilder* b;
      ~D() { b->dispose(); }
    } d{dpb};
    if (!user.isEmpty()) dpb->insertString(st, isc_dpb_user_name, ToCp1252(user).constData());
    if (!password.isEmpty()) dpb->insertString(st, isc_dpb_password, ToCp1252(password).constData());
    dpb->insertInt(st, isc_dpb_sql_dialect, 3);
    // The monitoring tables then tell this program's attachments from others', embedded ones too.
    dpb->insertInt(st, isc_dpb_process_id, int(::getpid()));
    dpb->insertString(st, isc_dpb_process_name, ProcessName().constData());
    if (create) {
      dpb->insertInt(st, isc_dpb_page_size, pageSize);
      return fb::Provider()->createDatabase(st, file.constData(), dpb->getBufferLength(st),
                                            dpb->getBuffer(st));
    }
    return fb::Provider()->attachDatabase(st, file.constData(), dpb->getBufferLength(st),
                                          dpb->getBuffer(st));
  });
  path_ = path;
  user_ = user;
  password_ = password;
}

void Database::Open(const QString& path, const QString& user, const QString& password) {
  Attach(path, user, password, false, 0);
}

void Database::Create(const QString& path, const QString& user, const QString& password, int pageSize) {
  Attach(path, user, password, true, pageSize);
}

void Database::Close() {
  lost_ = false;
  if (!att_) return;
  for (Transaction* t : transactions_) {
    for (TransactionUser* u : t->users_) u->AttachmentClosing();
    if (t->tra_) {
      try {
        t->End(false);
      } catch (...) {
        t->Detached();
      }
    }
  }
  IAttachment* a = att_;
  att_ = nullptr;
  fb::Call([&](fb::Status* st) {
    try {
      a->detach(st);
    } catch (...) {
      a->release();
      throw;
    }
    return 0;
  });
}

void Database::Revive() {
  const unsigned seen = lostConnections;
  if (!lost_ && seen == lostSeen_) return;
  if (att_ && !lost_) {
    try {
      fb::Call([&](fb::Status* st) {
        att_->ping(st);
        return 0;
      });
      lostSeen_ = seen;
      return;
    } catch (const Error& e) {
      if (!e.ConnectionLost()) throw;
    }
  }
  // Gone: whatever it held is gone with it.
  for (Transaction* t : transactions_) {
    for (TransactionUser* u : t->users_) u->AttachmentClosing();
    if (t->tra_) t->Lost();
  }
  if (att_) att_->release();
  att_ = nullptr;
  lost_ = true;
  try {
    Attach(path_, user_, password_, false, 0);
  } catch (const Error& e) {
    std::vector<long> codes{isc_lost_db_connection, e.GdsCode()};
    throw Error(kLost + "\n\n" + e.Message(), kServerError, e.GdsCode(), e.SqlCode(), std::move(codes));
  }
  lost_ = false;
  lostSeen_ = seen;
}

qint64 Database::AttachmentId() {
  if (!att_) throw Error("La base de datos no está conectada.", kClientError);
  return fb::Call([&](fb::Status* st) {
    unsigned char item = isc_info_attachment_id, res[32] = {};
    att_->getInfo(st, 1, &item, sizeof res, res);
    if (res[0] != isc_info_attachment_id) return qint64(0);
    const int len = isc_portable_integer(res + 1, 2);
    return qint64(isc_portable_integer(res + 3, short(len)));
  });
}

// ---------------------------------------------------------------------------------------------

Transaction::Transaction(Database& db, TxMode mode) : db_(&db), mode_(mode) {
  db.transactions_.push_back(this);
}

Transaction::~Transaction() {
  if (tra_) {
    try {
      End(false);
    } catch (...) {
      Detached();
    }
  }
  for (TransactionUser* u : users_) {
    u->AttachmentClosing();
    u->tr_ = nullptr;
  }
  if (db_) {
    auto& v = db_->transactions_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

void Transaction::StartIfNeeded() {
  if (db_ && db_->Connected()) db_->Revive();
  if (lost_) {
    lost_ = false;
    throw Error(kLost, kServerError, isc_lost_db_connection, 0, {isc_lost_db_connection});
  }
  if (!tra_) Start();
}

void Transaction::Start() {
  if (tra_ || lost_) throw Error("La transacción ya está activa.", kClientError);
  if (!db_ || !db_->Connected()) throw Error("La base de datos no está conectada.", kClientError);
  db_->Revive();
  wrote_ = false;
  std::vector<unsigned char> tpb{isc_tpb_version3};
  switch (mode_) {
    case TxMode::ReadCommitted:
      tpb.insert(tpb.end(), {isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait});
      break;
    case TxMode::ReadOnly:
      tpb.insert(tpb.end(), {isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait});
      break;
    case TxMode::Snapshot:
      tpb.insert(tpb.end(), {isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait});
      break;
    case TxMode::Write:
      tpb.insert(tpb.end(), {isc_tpb_write, isc_tpb_consistency, isc_tpb_wait});
      break;
  }
  if (lockTimeout_ > 0 && (mode_ == TxMode::Snapshot || mode_ == TxMode::Write)) {
    tpb.insert(tpb.end(), {isc_tpb_lock_timeout, 4});
    for (int i = 0; i < 4; ++i) tpb.push_back(static_cast<unsigned char>(lockTimeout_ >> (8 * i)));
  }
  tra_ = fb::Call([&](fb::Status* st) {
    return db_->att_->startTransaction(st, unsigned(tpb.size()), tpb.data());
  });
}

void Transaction::Detached() {
  if (tra_) tra_->release();
  tra_ = nullptr;
  ++epoch_;
}

// Its connection is gone: one that had written says so at its next use, one that had only read is over.
void Transaction::Lost() {
  Detached();
  lost_ = wrote_;
  wrote_ = false;
}

void Transaction::End(bool commit) {
  if (lost_) {
    lost_ = false;
    ++epoch_;
    if (commit) throw Error(kLost, kServerError, isc_lost_db_connection, 0, {isc_lost_db_connection});
    return;
  }
  if (!tra_) return;
  for (TransactionUser* u : users_) u->TransactionEnding();
  Lossy([&](fb::Status* st) {
    if (commit)
      tra_->commit(st);
    else
      tra_->rollback(st);
  }, commit);
  tra_ = nullptr;  // commit and rollback release the interface on success
  wrote_ = false;
  ++epoch_;
}

// A transaction whose connection was lost is over and nothing of it was stored: a commit says so, a
// rollback has got what it asked for.
template <class F>
void Transaction::Lossy(F&& f, bool throwIfLost) {
  try {
    fb::Call([&](fb::Status* st) {
      f(st);
      return 0;
    });
  } catch (const Error& e) {
    if (!e.ConnectionLost()) throw;
    Detached();
    wrote_ = false;
    if (throwIfLost) throw;
  }
}

void Transaction::RefuseInsideUnit() const {
  if (unit_) throw Error("La transacción tiene una operación en curso: sus cambios se guardan al terminarla.", kClientError);
}

void Transaction::Commit() {
  RefuseInsideUnit();
  End(true);
}

void Transaction::Rollback() { End(false); }

void Transaction::CommitRetaining() {
  RefuseInsideUnit();
  if (lost_) End(true);
  if (!tra_) throw Error("La transacción no está activa.", kClientError);
  Lossy([&](fb::Status* st) { tra_->commitRetaining(st); }, true);
  wrote_ = false;
  ++epoch_;
}

void Transaction::RollbackRetaining() {
  if (lost_) return End(false);
  if (!tra_) throw Error("La transacción no está activa.", kClientError);
  Lossy([&](fb::Status* st) { tra_->rollbackRetaining(st); }, false);
  wrote_ = false;
  ++epoch_;
}

TransactionUser::TransactionUser(Transaction& tr) : tr_(&tr) { tr.users_.push_back(this); }

TransactionUser::~TransactionUser() {
  if (!tr_) return;
  auto& v = tr_->users_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

}  // namespace db

namespace db {
Transaction& TransactionUser::Tr() const {
  if (!tr_) throw Error("La transacción ya no existe.", kClientError);
  return *tr_;
}
}  // namespace db
