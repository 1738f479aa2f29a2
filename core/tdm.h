#pragma once
// The main data module: connections to the main and documents databases, their transactions,
// the datasets several features share, and the key/value settings store in CONFIG2.
#include <QDateTime>
#include <functional>
#include <QString>

#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"

class TTdm {
 public:
  TTdm();
  ~TTdm();  // commits Ibt when active
  TTdm(const TTdm&) = delete;
  TTdm& operator=(const TTdm&) = delete;

  // Connects both databases (paths from the ini values). On failure leaves both closed and sets
  // *error to the message the caller shows.
  bool Connect(QString* error = nullptr);

  db::Database Ibdb, IbdbDoc;
  db::Transaction Ibt{Ibdb, db::TxMode::ReadCommitted};
  db::Transaction IbtDoc{IbdbDoc, db::TxMode::ReadCommitted};

  db::DataSet IbqBuscar{Ibt};  // the browse windows' default
  db::DataSet IbdConfig{Ibt, "CONFIG", "ID"};
  db::DataSet IbqApuntes{Ibt};
  db::DataSet IbdConfig2{Ibt, "CONFIG2", "ID"};
  db::DataSet IbqIva{Ibt};

  // Settings store; each write is a unit of work. usu 0 = global; crear stores the default when missing.
  // A row whose value column is empty counts as missing; with several rows the lowest ID wins.
  QString LoadCfgStr(const QString& opcion, const QString& def, int usu, bool crear);
  int LoadCfgInt(const QString& opcion, int def, int usu, bool crear);
  double LoadCfgNum(const QString& opcion, double def, int usu, bool crear);
  QDateTime LoadCfgDat(const QString& opcion, const QDateTime& def, int usu, bool crear);
  QString SaveCfgStr(const QString& opcion, const QString& valor, int usu);
  int SaveCfgInt(const QString& opcion, int valor, int usu);
  double SaveCfgNum(const QString& opcion, double valor, int usu);
  QDateTime SaveCfgDat(const QString& opcion, const QDateTime& valor, int usu);

 private:
  QVariant LoadCfg(const QString& opcion, const char* column, const QVariant& def, int usu, bool crear);
  void SaveCfg(const QString& opcion, const char* column, const QVariant& valor, int usu);
  bool OpenCfg(const QString& opcion, int usu);
  void WriteCfg(bool found, const QString& opcion, const char* column, const QVariant& valor, int usu);
};

extern TTdm* Tdm;

// Commit helpers of the shared transactions (hard commits; nothing when inactive).
void CommitMain();
void CommitDocs();
// Runs f on the main transaction as a db::UnitOfWork: committed (retaining) after it, or on a failure
// undone, f's statements only, telling why. Writes another module left pending refuse it.
bool MainUnit(const std::function<void()>& f, QString* error);
// The same on another transaction.
bool TransactionUnit(db::Transaction& tr, const std::function<void()>& f, QString* error);
// Posts ds's pending edit or insert as a MainUnit. When the commit is refused after the post, the rows
// are read again and an edit of the row whose `key` still exists is in Edit again with the user's
// values, ready for another try; a refused post leaves the edit pending as it was.
bool PostMain(db::DataSet& ds, const QString& key, QString* error);
// Runs one statement on the main transaction, starting it when needed; nothing is committed.
// True when it returned a row.
bool ExecMain(const QString& sql, const SqlParams& params = {});
// The same on the documents database's transaction.
bool ExecDocs(const QString& sql, const SqlParams& params = {});
// Highest integer value of a key column of the main database.
int MaxFieldValue(const QString& table, const QString& column);
