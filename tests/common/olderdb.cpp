/*
 * Builds databases in earlier schema states for upgrade tests. CreateCurrentDatabase creates a
 * database from DDL and upgrades it until no restart is asked for; CreateFirstReleaseDatabase then
 * undoes every upgrade step. UndoUpgradeSteps walks the steps newest first and each step's
 * statements in reverse. It maps every CREATE or ALTER ... ADD statement to a DROP plus a probe on
 * the system tables, and drops the object only when the probe finds it. Statements matching no
 * pattern are left alone.
 */
#include "olderdb.h"

#include <QRegularExpression>
#include <stdexcept>

#include "core/basedll.h"
#include "core/db/query.h"
#include "core/dbcreate.h"
#include "core/msgbox.h"

namespace {

// Each parameter is stringified, stripped of double quotes and uppercased, so "\"Pacientes\"" is
// looked up as PACIENTES. The result is true when the probe returns at least one row.
bool Present(db::Database& d, const QString& sql, const std::vector<QVariant>& params) {
  db::Transaction tr(d, db::TxMode::ReadOnly);
  db::Query q(tr, sql);
  std::vector<QVariant> upper;
  for (const QVariant& p : params) upper.push_back(p.toString().remove('"').toUpper());
  q.BindAll(upper);
  q.Open();
  return !q.Eof();
}

// Each statement commits in its own transaction, so later probes see the drop. On db::Error
// nothing is committed, and the rethrown error carries the SQL and the engine's message.
void Run(db::Database& d, const QString& sql) {
  db::Transaction tr(d);
  tr.Start();
  db::Query q(tr, sql);
  try {
    q.Execute();
    tr.Commit();
  } catch (const db::Error& e) {
    throw std::runtime_error(QStringLiteral("%1\n%2").arg(sql, e.Message()).toStdString());
  }
}

// What undoes one statement, and the query that says whether there is anything to undo.
struct Undo {
  QString sql, probe;
  std::vector<QVariant> params;
};

// The constraint pattern must be tried before the column pattern: "ALTER TABLE T ADD CONSTRAINT C"
// also matches the column pattern, which would capture "CONSTRAINT" as a column name.
std::vector<Undo> UndoOf(const QString& statement) {
  static const QRegularExpression table(R"(^CREATE\s+TABLE\s+(\S+))", QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression index(R"(^CREATE\s+(?:(?:UNIQUE|ASC|ASCENDING|DESC|DESCENDING)\s+)*INDEX\s+(\S+))",
                                        QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression generator(R"(^CREATE\s+(?:GENERATOR|SEQUENCE)\s+(\S+))",
                                            QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression view(R"(^CREATE\s+VIEW\s+(\S+))", QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression trigger(R"(^CREATE\s+TRIGGER\s+(\S+))", QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression constraint(R"(^ALTER\s+TABLE\s+(\S+)\s+ADD\s+CONSTRAINT\s+(\S+))",
                                             QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression column(R"(^ALTER\s+TABLE\s+(\S+)\s+ADD\s+(\S+))",
                                         QRegularExpression::CaseInsensitiveOption);
  const QString s = statement.trimmed();
  QRegularExpressionMatch m;
  if ((m = table.match(s)).hasMatch())
    return {{"DROP TABLE " + m.captured(1),
             "select 1 from rdb$relations where rdb$relation_name=? and rdb$view_blr is null",
             {m.captured(1)}}};
  if ((m = index.match(s)).hasMatch())
    return {{"DROP INDEX " + m.captured(1), "select 1 from rdb$indices where rdb$index_name=?", {m.captured(1)}}};
  if ((m = generator.match(s)).hasMatch())
    return {{"DROP GENERATOR " + m.captured(1), "select 1 from rdb$generators where rdb$generator_name=?",
             {m.captured(1)}}};
  if ((m = view.match(s)).hasMatch())
    return {{"DROP VIEW " + m.captured(1),
             "select 1 from rdb$relations where rdb$relation_name=? and rdb$view_blr is not null",
             {m.captured(1)}}};
  if ((m = trigger.match(s)).hasMatch())
    return {{"DROP TRIGGER " + m.captured(1), "select 1 from rdb$triggers where rdb$trigger_name=?", {m.captured(1)}}};
  if ((m = constraint.match(s)).hasMatch())
    return {{"ALTER TABLE " + m.captured(1) + " DROP CONSTRAINT " + m.captured(2),
             "select 1 from rdb$relation_constraints where rdb$constraint_name=?",
             {m.captured(2)}}};
  if ((m = column.match(s)).hasMatch())
    return {{"ALTER TABLE " + m.captured(1) + " DROP " + m.captured(2),
             "select 1 from rdb$relation_fields where rdb$relation_name=? and rdb$field_name=?",
             {m.captured(1), m.captured(2)}}};
  // Anything else, such as an ALTER of an existing object, data changes or grants, has nothing to
  // undo.
  return {};
}

}  // namespace

// A null `which` undoes every step; otherwise only the steps whose id it accepts.
void UndoUpgradeSteps(db::Database& d, const std::vector<UpgradeStep>& steps,
                      const std::function<bool(const QString&)>& which) {
  for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
    if (which && !which(it->id)) continue;
    // Statements of one change can depend on each other: each is checked when its turn comes.
    QStringList statements;
    for (const UpgradeStep::Phase& p : it->phases) statements << p.statements;
    // Reverse order drops a later index or constraint before the table or column it was built on.
    for (auto s = statements.crbegin(); s != statements.crend(); ++s)
      for (const Undo& u : UndoOf(*s))
        if (Present(d, u.probe, u.params)) Run(d, u.sql);
    // After the drops, the step's `before` statements run in the order given, each committed
    // separately.
    for (const QString& s : it->before) Run(d, s);
  }
}

// Calls the upgrade up to five times while swReiniciar stays set after a call, and returns how
// many calls it took. Examples: 1 when no restart is asked for, 2 after one restart.
int UpgradeUntilCurrent(db::Database& d, bool documents) {
  for (int starts = 1; starts <= 5; ++starts) {
    documents ? UpgradeDocumentsDatabase(d) : UpgradeMainDatabase(d);
    if (!swReiniciar) return starts;
  }
  throw std::runtime_error("the upgrade keeps asking for a restart");
}

void CreateCurrentDatabase(const QString& path, bool documents) {
  QString error;
  if (!CreateDatabaseFromDdl(path, documents ? MemoGdbDoc() : MemoGdb(), &error))
    throw std::runtime_error(error.toStdString());
  MessageRecorder rec;
  db::Database d;
  d.Open(path);
  UpgradeUntilCurrent(d, documents);
}

// Opens its own connection; the one made in CreateCurrentDatabase ended with that function's
// scope.
void CreateFirstReleaseDatabase(const QString& path, bool documents) {
  CreateCurrentDatabase(path, documents);
  db::Database d;
  d.Open(path);
  UndoUpgradeSteps(d, documents ? DocumentUpgradeSteps() : MainUpgradeSteps());
}
