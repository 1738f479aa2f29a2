#pragma once
// Brings the main and documents databases up to the current structure. Each change is guarded by
// a probe of the system tables; most changes ask for the program to be started again.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <functional>
#include <optional>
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

  // Probes; names are upper-cased. They read the system tables once and again after each change.
  bool TableExists(const QString& table);
  bool ViewExists(const QString& view);
  bool FieldExists(const QString& table, const QString& column);
  bool IndexExists(const QString& index);
  bool ForeignKeyExists(const QString& constraint);
  int FieldLength(const QString& table, const QString& column);
  void FieldPrecisionScale(const QString& table, const QString& column, int& precision, int& scale);
  bool FieldNullFlag(const QString& table, const QString& column);
  bool FieldHasDefault(const QString& table, const QString& column);

  // One statement in a transaction of its own; a failure is rolled back and shown. True when it ran.
  // `mark` (MarkSql, UnmarkSql) commits with it.
  bool ExecDdl(const QString& sql, const QString& mark = {});
  // Statements run together in one transaction and committed; an error reaches the caller.
  void RunGrouped(const QStringList& statements, const QString& mark = {});
  // True when the query returns a row (read like the probes).
  bool Exists(const QString& sql);
  // Rewrites data in the upgrade's transaction (like a grouped change): commit before and after.
  void RunData(const std::function<void(db::Transaction&)>& body, const QString& mark = {});

  // A change that takes several commits records, with each commit but the last, which commit comes
  // next (in the database's description), so that a start ended inside it goes on from there the
  // next time instead of trusting a probe that its first commit already satisfies.
  struct Position {
    int phase = 0, statement = 0;
    auto operator<=>(const Position&) const = default;
  };
  // Where the change `step` stopped, once: true when a start ended inside it.
  bool TakePending(const QString& step, Position& at);
  QString MarkSql(const QString& step, Position next) const;
  QString UnmarkSql() const;
  // Runs a mark alone, committed.
  void Mark(const QString& mark);
  // Clears a mark that no change of the list took up (one of a later release's list).
  void ClearLeftoverMark();
  // A start killed while it committed a new table can leave that table's pages registered under a
  // relation number the database then hands out again, and every later table with a primary key
  // fails with "cannot create index". Moves the database's next relation number past them.
  void SkipStaleRelationIds();
  // Shows the warning before a change that rewrites existing data; while other connections remain,
  // says so and waits for the user to retry or quit (UpgradeCancelled).
  void WarnExclusive();

  bool restart = false;
  // Tests: called after each statement run through ExecDdl, each group and each data change has
  // committed (with the statements and the mark; only the mark for data).
  static inline std::function<void(const QString& sql)> AfterStatement;
  // How long a change waits for the locks other connections hold before it asks the user.
  static inline int LockTimeoutSeconds = 10;

 private:
  // What the probes ask of the system tables.
  struct Structure {
    struct Column {
      int length = 0, precision = 0, scale = 0;
      bool notNull = false, hasDefault = false;
    };
    QSet<QString> tables, views, indexes, foreignKeys;
    QHash<QString, Column> columns;  // by "TABLE.COLUMN"
  };
  const Structure& Read();
  const Structure::Column* FindColumn(const QString& table, const QString& column);
  // Runs body in the change transaction, committed; while other connections keep the change
  // from its locks, asks to retry or quit (UpgradeCancelled). Other errors reach the caller.
  void Exclusive(const std::function<void()>& body);
  int OtherConnections();
  QString Description();
  db::Database& db_;
  // Probes read committed and read-only, so a connection holding its transaction never makes them wait.
  db::Transaction probeTr_;
  db::Query probe_;
  std::optional<Structure> structure_;  // dropped by every change
  db::Transaction tr_;
  db::Query sql_;
  QString description_;  // the database's own description, without a mark
  QString pendingStep_;
  Position pendingAt_;
};

// One change of the list: its probe, then its phases in order.
struct UpgradeStep {
  struct Phase {
    bool grouped = true;  // one transaction; else each statement in its own, a failure shown and passed over
    QStringList statements;
    std::function<void(db::Transaction&)> data;  // run in the change transaction, committed
    bool ignoreErrors = false;
    // One by one, each only while its condition holds, stopping at the first failure: a change
    // that rebuilds data picks up where a failed or killed start left it.
    std::vector<std::function<bool(TklUpgrade&)>> when;
  };
  QString id;
  std::function<bool(TklUpgrade&)> needed;
  std::vector<Phase> phases;
  bool restart = false;
  bool warn = false;  // rewrites data that nobody else may be using
  // Statements that give the structure as it stood before the change, where its own statements do
  // not say it (a dropped column, a type changed in place). Older databases for tests are built with it.
  QStringList before;

  UpgradeStep& G(QStringList s) { return Add({true, std::move(s), {}, false, {}}); }
  UpgradeStep& GIgnoringErrors(QStringList s) { return Add({true, std::move(s), {}, true, {}}); }
  UpgradeStep& S(QStringList s) { return Add({false, std::move(s), {}, false, {}}); }
  UpgradeStep& Data(std::function<void(db::Transaction&)> f) { return Add({true, {}, std::move(f), false, {}}); }
  UpgradeStep& Resumable(const std::vector<std::pair<std::function<bool(TklUpgrade&)>, QString>>& s) {
    Phase p{false, {}, {}, false, {}};
    for (const auto& [when, sql] : s) {
      p.when.push_back(when);
      p.statements << sql;
    }
    return Add(std::move(p));
  }
  UpgradeStep& Warn() {
    warn = true;
    return *this;
  }
  UpgradeStep& Before(QStringList s) {
    before = std::move(s);
    return *this;
  }

 private:
  UpgradeStep& Add(Phase p) {
    phases.push_back(std::move(p));
    return *this;
  }
};

// The commits of a step in order: a grouped or data phase is one, a resumable phase one (its own
// conditions say where it stands), each statement of a phase run one by one one.
std::vector<TklUpgrade::Position> StepCommits(const UpgradeStep& step);

const std::vector<UpgradeStep>& MainUpgradeSteps();
const std::vector<UpgradeStep>& DocumentUpgradeSteps();
// Runs the step when its probe finds it missing; sets u.restart when it asks for a restart and ran.
void RunUpgradeStep(TklUpgrade& u, const UpgradeStep& step);

// Restart flag shared by both upgrades (set when a change asks for a restart).
extern bool swReiniciar;

// Each clears and sets swReiniciar and shows the restart message when it is set.
void UpgradeMainDatabase(db::Database& d);
void UpgradeDocumentsDatabase(db::Database& d);
