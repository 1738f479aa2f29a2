#include "core/db/database.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>

#include "core/db/cp1252.h"
#include "core/db/fbapi.h"

using namespace Firebird;

namespace db {

Error::Error(QString message, QString className, long gdsCode, int sqlCode)
    : message_(std::move(message)),
      className_(std::move(className)),
      utf8_(message_.toUtf8()),
      gdsCode_(gdsCode),
      sqlCode_(sqlCode) {}

bool Error::IsServerError() const { return className_ == QLatin1String(kServerError); }

namespace fb {

IMaster* Master() {
  static IMaster* m = fb_get_master_interface();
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
  return Error(FromCp1252(QByteArray(buf)).trimmed(), kServerError, gds, sqlcode);
}

void Rethrow(const FbException& e) { throw ToError(e.getStatus()); }

}  // namespace fb

QString DefaultFirebirdRoot() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (base.isEmpty()) base = QDir::tempPath();
  return base + "/kalvendra/firebird";
}

bool SetupFirebirdRoot(const QString& folder) {
  static const char* kEngine = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
  const QString root = folder.isEmpty() ? DefaultFirebirdRoot() : folder;
  if (!QDir().mkpath(root)) return false;
  const QByteArray conf =
      "# Written by the program: the embedded engine shares database files between processes.\n"
      "ServerMode = SuperClassic\n";
  QFile f(root + "/firebird.conf");
  if (!f.exists() || (f.open(QIODevice::ReadOnly) && f.readAll() != conf)) {
    f.close();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(conf) != conf.size()) return false;
  }
  f.close();
  QString engine = QString::fromLocal8Bit(qgetenv("KL_FIREBIRD_ENGINE"));
  if (engine.isEmpty()) engine = kEngine;
  for (const char* name : {"plugins", "intl", "firebird.msg", "plugins.conf"}) {
    const QString link = root + "/" + name;
    const QString target = engine + "/" + name;
    const QFileInfo fi(link);
    if (fi.isSymLink() && fi.symLinkTarget() == target) continue;
    QFile::remove(link);
    if (!QFile::link(target, link)) return false;
  }
  qputenv("FIREBIRD", QFile::encodeName(root));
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

void Transaction::Start() {
  if (tra_) throw Error("La transacción ya está activa.", kClientError);
  if (!db_ || !db_->att_) throw Error("La base de datos no está conectada.", kClientError);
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
  tra_ = fb::Call([&](fb::Status* st) {
    return db_->att_->startTransaction(st, unsigned(tpb.size()), tpb.data());
  });
}

void Transaction::Detached() {
  if (tra_) tra_->release();
  tra_ = nullptr;
}

void Transaction::End(bool commit) {
  if (!tra_) return;
  for (TransactionUser* u : users_) u->TransactionEnding();
  fb::Call([&](fb::Status* st) {
    if (commit)
      tra_->commit(st);
    else
      tra_->rollback(st);
    return 0;
  });
  tra_ = nullptr;  // commit and rollback release the interface on success
}

void Transaction::Commit() { End(true); }
void Transaction::Rollback() { End(false); }

void Transaction::CommitRetaining() {
  if (!tra_) throw Error("La transacción no está activa.", kClientError);
  fb::Call([&](fb::Status* st) {
    tra_->commitRetaining(st);
    return 0;
  });
}

void Transaction::RollbackRetaining() {
  if (!tra_) throw Error("La transacción no está activa.", kClientError);
  fb::Call([&](fb::Status* st) {
    tra_->rollbackRetaining(st);
    return 0;
  });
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
