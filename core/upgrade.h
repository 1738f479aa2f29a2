#pragma once
// Brings the main and documents databases up to the current structure. Each change is guarded by
// a probe of the system tables; most changes ask for the program to be started again.
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <functional>
#include <vector>

#include "core/db/query.h"

// The user chose to quit rather than wait for the other connections to end; the start ends.
struct UpgradeCancelled : std::runtime_error {
  UpgradeCancelled() : std::runtime_error("upgrade cancelled") {}
};

class TklUpgrade {
 public:
  explicit TklUpgrade(db::Database& d);
  ~TklUpgrade();

  // Probes; names are upper-cased and travel as parameters.
  bool TableExists(const QString& table);
  bool ViewExists(const QString& view);
  bool FieldExists(const QString& table, const QString& column);
  bool IndexExists(const QString& index);
  bool ForeignKeyExists(const QString& constraint);
  int FieldLength(const QString& table, const QString& column);
  void FieldPrecisionScale(const QString& table, const QString& column, int& precision, int& scale);
  bool FieldNullFlag(const QString& table, const QString& column);

  // One statement in a transaction of its own; a failure is rolled back and shown. True when it ran.
  bool ExecDdl(const QString& sql);
  // Statements run together in one transaction and committed; an error reaches the caller.
  void RunGrouped(const QStringList& statements);
  // True when the query returns a row (read like the probes).
  bool Exists(const QString& sql) { return Probe(sql, {}); }
  // Rewrites data in the upgrade's transaction (like a grouped change): commit before and after.
  void RunData(const std::function<void(db::Transaction&)>& body);
  // A change: grouped or one statement at a time; restart marks the restart flag when it ran.
  void Change(bool needed, const QStringList& statements, bool restart, bool grouped);
  // A start killed while it committed a new table can leave that table's pages registered under a
  // relation number the database then hands out again, and every later table with a primary key
  // fails with "cannot create index". Moves the database's next relation number past them.
  void SkipStaleRelationIds();
  // Shows the warning before a change that rewrites existing data.
  static void WarnExclusive();

  bool restart = false;
  // How long a change waits for the locks other connections hold before it asks the user.
  static inline int LockTimeoutSeconds = 10;

 private:
  bool Probe(const QString& sql, std::vector<QVariant> params);
  // Runs body in the change transaction, committed; while other connections keep the change
  // from its locks, asks to retry or quit (UpgradeCancelled). Other errors reach the caller.
  void Exclusive(const std::function<void()>& body);
  int OtherConnections();
  db::Database& db_;
  // Probes read committed and read-only, so a connection holding its transaction never makes them wait.
  db::Transaction probeTr_;
  db::Query probe_;
  db::Transaction tr_;
  db::Query sql_;
};

// Restart flag shared by both upgrades (set when a change asks for a restart).
extern bool swReiniciar;

// Each clears and sets swReiniciar and shows the restart message when it is set.
void UpgradeMainDatabase(db::Database& d);
void UpgradeDocumentsDatabase(db::Database& d);
