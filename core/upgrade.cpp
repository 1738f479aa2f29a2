/*
 * Brings a database up to date through TklUpgrade, which reads the structure on a read-only probe
 * transaction and makes every change on a second, write transaction through Exclusive. Probes
 * answer from a cached Structure read from the system tables, and each change drops that cache. A
 * step that takes several commits writes, with each commit but its last, a mark in the database's
 * description naming the next commit, so a start ended half-way resumes there. Upgrade clears
 * swReiniciar, skips stale relation numbers, runs each step in list order, clears a mark no step
 * took, and shows the restart message when a step asked for it.
 */
#include "core/upgrade.h"

#include <QRegularExpression>

#include "core/db/fbapi.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"

// Set only by Finish, from the upgrade's own restart flag; Upgrade puts it back to false first, so
// it reflects the last database upgraded.
bool swReiniciar = false;

namespace {

// Other workstations keep the database in use: true when the user asks to try again.
bool AskToRetry(int others) {
  // True only when the user presses Retry; Cancel is the default button, so dismissing the
  // question ends the upgrade.
  return MsgAtencionPregunta(QStringLiteral("No se puede actualizar la base de datos porque hay %1 conexión(es) más "
                                            "abierta(s).\n\nEs imprescindible que no haya nadie más utilizando el "
                                            "programa. Cierre el programa en los demás puestos y pulse Reintentar, o "
                                            "pulse Cancelar para salir.")
                                 .arg(others),
                             mbRetry | mbCancel, mbCancel, MsgIcon::Warning) == mbRetry;
}

// The mark that ends the database's description while a change is half done.
const QRegularExpression kMark(QStringLiteral("\\n?\\[cambio pendiente (\\S+) (\\d+) (\\d+)\\]$"));

// The description is UTF-8 in the database whatever the connection's character set: it travels as
// bytes both ways, so a text written by another tool comes back as it was.
QString Literal(const QString& text) { return "_UTF8 x'" + QString::fromLatin1(text.toUtf8().toHex()) + '\''; }

}  // namespace

// The member order of the class puts probeTr_ before probe_ and tr_ before sql_, so each query is
// built on a transaction that already exists.
TklUpgrade::TklUpgrade(db::Database& d)
    : db_(d), probeTr_(d, db::TxMode::ReadOnly), probe_(probeTr_), tr_(d, db::TxMode::Write), sql_(tr_) {
  // A change blocked by another connection's lock fails after LockTimeoutSeconds (10 by default)
  // instead of waiting, and Exclusive then counts the other connections and asks the user.
  tr_.SetLockTimeout(LockTimeoutSeconds);
  description_ = Description();
  // Example: the description "Clínica\n[cambio pendiente 116 0 3]" gives pendingStep_ "116",
  // pendingAt_ {0,3} and description_ "Clínica". The chop removes the whole match, including its
  // leading newline.
  if (const QRegularExpressionMatch m = kMark.match(description_); m.hasMatch()) {
    pendingStep_ = m.captured(1);
    pendingAt_ = {m.captured(2).toInt(), m.captured(3).toInt()};
    description_.chop(m.capturedLength());
  }
}

// The cast to a binary blob makes the bytes arrive untouched, so they are decoded here as UTF-8. A
// database with no description gives an empty text.
QString TklUpgrade::Description() {
  if (!Exists("select cast(rdb$description as blob sub_type binary) from rdb$database") || probe_.Fields(0).IsNull())
    return {};
  return QString::fromUtf8(probe_.Fields(0).AsBytes());
}

// Answers once, and only for the step whose id matches the mark. Clearing pendingStep_ leaves
// nothing for ClearLeftoverMark to undo.
bool TklUpgrade::TakePending(const QString& step, Position& at) {
  if (pendingStep_.isEmpty() || pendingStep_ != step) return false;
  at = pendingAt_;
  pendingStep_.clear();
  return true;
}

// Keeps the database's own description and puts the mark after it on its own line. The trailing
// SQL comment repeats the mark, so the text passed to AfterStatement shows it. Example: step "22",
// next {1,0} gives "[cambio pendiente 22 1 0]".
QString TklUpgrade::MarkSql(const QString& step, Position next) const {
  const QString mark = QStringLiteral("[cambio pendiente %1 %2 %3]").arg(step).arg(next.phase).arg(next.statement);
  return "COMMENT ON DATABASE IS " + Literal(description_.isEmpty() ? mark : description_ + '\n' + mark) + " /* " + mark +
         " */";
}

// Writes the description back without its mark, or NULL when the database had none of its own.
QString TklUpgrade::UnmarkSql() const {
  return "COMMENT ON DATABASE IS " + (description_.isEmpty() ? QStringLiteral("NULL") : Literal(description_));
}

// Goes through Exclusive so that the mark alone commits and the cached structure is dropped.
void TklUpgrade::Mark(const QString& mark) {
  Exclusive([&] { ExecSql(sql_, mark); });
}

// pendingStep_ is still set only when no step of the list called TakePending with its id.
void TklUpgrade::ClearLeftoverMark() {
  if (!pendingStep_.isEmpty()) Mark(UnmarkSql());
}

// A failing commit is swallowed, so the destructor never throws while another error is already
// leaving the upgrade.
TklUpgrade::~TklUpgrade() {
  try {
    if (probeTr_.Active()) probeTr_.Commit();
    if (tr_.Active()) tr_.Commit();
  } catch (const db::Error&) {
  }
}

// The result stays open on probe_, so Read walks its rows with Next after the first.
bool TklUpgrade::Exists(const QString& sql) { return ExecSql(probe_, sql); }

int TklUpgrade::OtherConnections() {
  db::Transaction tr(db_, db::TxMode::ReadOnly);  // a fresh view of the monitoring tables
  db::Query q(tr);
  // Counts the user attachments other than this one; system attachments (mon$system_flag other
  // than 0) are left out.
  ExecSql(q, "select count(*) from mon$attachments where mon$attachment_id<>current_connection and "
             "mon$system_flag=0");
  return q.Fields(0).AsInt();
}

void TklUpgrade::Exclusive(const std::function<void()>& body) {
  for (;;) {
    try {
      // Any body may change the structure, so the cache goes before the body runs, even when the
      // body then fails.
      structure_.reset();
      if (probeTr_.Active()) probeTr_.Commit();  // our own open probe must not hold what the change needs
      // Commits whatever the write transaction still holds, so each body starts in a transaction
      // of its own.
      if (tr_.Active()) tr_.Commit();
      tr_.Start();
      body();
      tr_.Commit();
      return;
    } catch (const db::Error& e) {
      try {
        // A failing rollback is swallowed, so the error of the body decides what follows.
        if (tr_.Active()) tr_.Rollback();
      } catch (const db::Error&) {
      }
      // Only lock errors are put down to other users. Such an error with no other connection left,
      // or any other error, is thrown on. Example: a lock timeout with 2 other connections asks
      // about "2 conexión(es)"; Retry runs the body again from a fresh transaction.
      const bool lockConflict = e.HasCode(isc_lock_timeout) || e.HasCode(isc_lock_conflict) ||
                                e.HasCode(isc_deadlock) || e.HasCode(isc_obj_in_use);
      const int others = lockConflict ? OtherConnections() : 0;
      if (others == 0) throw;
      if (!AskToRetry(others)) throw UpgradeCancelled();
    }
  }
}

namespace {
QString Name(const db::Field& f) {
  // System table names come padded with blanks in CHAR columns, so trailing blanks are cut before
  // they are used as keys.
  QString name = f.AsString();
  while (name.endsWith(' ')) name.chop(1);
  return name;
}
}  // namespace

// Built once and reused until a change resets structure_. The four queries fill the sets and the
// column map on the same probe cursor, one after the other.
const TklUpgrade::Structure& TklUpgrade::Read() {
  if (structure_) return *structure_;
  Structure s;
  for (bool row = Exists("SELECT RDB$RELATION_NAME, IIF(RDB$VIEW_SOURCE IS NULL,1,0), IIF(RDB$VIEW_BLR IS NULL,0,1) "
                         "FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG=0 OR RDB$SYSTEM_FLAG IS NULL");
       row && !probe_.Eof(); probe_.Next()) {
    // Field 1 is 1 when the relation has no view source (a table). Field 2 is 1 when it has view
    // BLR (a view).
    if (probe_.Fields(1).AsInt()) s.tables.insert(Name(probe_.Fields(0)));
    if (probe_.Fields(2).AsInt()) s.views.insert(Name(probe_.Fields(0)));
  }
  for (bool row = Exists("SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, F.RDB$FIELD_LENGTH, F.RDB$FIELD_PRECISION, "
                         "F.RDB$FIELD_SCALE, RF.RDB$NULL_FLAG, IIF(RF.RDB$DEFAULT_SOURCE IS NULL AND F.RDB$DEFAULT_SOURCE IS "
                         "NULL,0,1) FROM RDB$RELATION_FIELDS RF LEFT JOIN RDB$FIELDS F ON "
                         "F.RDB$FIELD_NAME=RF.RDB$FIELD_SOURCE WHERE COALESCE(RF.RDB$SYSTEM_FLAG,0)=0");
       row && !probe_.Eof(); probe_.Next()) {
    // Keyed as "TABLE.COLUMN" from the trimmed, already upper-case system names, which FindColumn
    // rebuilds from the upper-cased arguments.
    Structure::Column& c = s.columns[Name(probe_.Fields(0)) + '.' + Name(probe_.Fields(1))];
    c.length = probe_.Fields(2).AsInt();
    c.precision = probe_.Fields(3).AsInt();
    // Firebird stores the scale as a negative number, so NUMERIC(9,2) reads -2 and is kept as 2.
    c.scale = -probe_.Fields(4).AsInt();
    c.notNull = probe_.Fields(5).AsInt() == 1;
    // A default on either the column itself or on its domain counts.
    c.hasDefault = probe_.Fields(6).AsInt() == 1;
  }
  for (bool row = Exists("SELECT RDB$INDEX_NAME FROM RDB$INDICES"); row && !probe_.Eof(); probe_.Next())
    s.indexes.insert(Name(probe_.Fields(0)));
  for (bool row = Exists("SELECT RDB$CONSTRAINT_NAME FROM RDB$REF_CONSTRAINTS"); row && !probe_.Eof(); probe_.Next())
    s.foreignKeys.insert(Name(probe_.Fields(0)));
  // Closes the cursor so the probe transaction holds no open result while changes run.
  probe_.Close();
  return structure_.emplace(std::move(s));
}

// Null when the table or the column is missing; the accessors below then give 0 or false.
const TklUpgrade::Structure::Column* TklUpgrade::FindColumn(const QString& table, const QString& column) {
  const Structure& s = Read();
  const auto it = s.columns.constFind(table.toUpper() + '.' + column.toUpper());
  return it == s.columns.cend() ? nullptr : &*it;
}

bool TklUpgrade::TableExists(const QString& table) { return Read().tables.contains(table.toUpper()); }

bool TklUpgrade::ViewExists(const QString& view) { return Read().views.contains(view.toUpper()); }

bool TklUpgrade::FieldExists(const QString& table, const QString& column) { return FindColumn(table, column); }

bool TklUpgrade::IndexExists(const QString& index) { return Read().indexes.contains(index.toUpper()); }

bool TklUpgrade::ForeignKeyExists(const QString& constraint) {
  return Read().foreignKeys.contains(constraint.toUpper());
}

// A missing column reads as length 0, so a LengthBelow probe also finds it below any length.
int TklUpgrade::FieldLength(const QString& table, const QString& column) {
  const Structure::Column* c = FindColumn(table, column);
  return c ? c->length : 0;
}

void TklUpgrade::FieldPrecisionScale(const QString& table, const QString& column, int& precision, int& scale) {
  const Structure::Column* c = FindColumn(table, column);
  precision = c ? c->precision : 0;
  scale = c ? c->scale : 0;
}

bool TklUpgrade::FieldNullFlag(const QString& table, const QString& column) {
  const Structure::Column* c = FindColumn(table, column);
  return c && c->notNull;
}

bool TklUpgrade::FieldHasDefault(const QString& table, const QString& column) {
  const Structure::Column* c = FindColumn(table, column);
  return c && c->hasDefault;
}

// The statement and its mark commit together. A db::Error is rolled back by Exclusive, shown with
// its class and text, and reported as false for the caller to go on.
bool TklUpgrade::ExecDdl(const QString& sql, const QString& mark) {
  try {
    Exclusive([&] {
      ExecSql(sql_, sql);
      if (!mark.isEmpty()) ExecSql(sql_, mark);
    });
    // AfterStatement runs only after the commit, with the mark added when there is one.
    if (AfterStatement) AfterStatement(mark.isEmpty() ? sql : sql + '\n' + mark);
    return true;
  } catch (const db::Error& e) {
    ShowMessage(QStringLiteral("Ha ocurrido un error.\n\nInstrucción : %1\n\nTipo : %2\nTexto : %3")
                    .arg(sql, e.ClassName(), e.Message()),
                QString(), MsgIcon::None);
    return false;
  }
}

// All statements and the mark commit in one transaction; a db::Error is not caught here.
void TklUpgrade::RunGrouped(const QStringList& statements, const QString& mark) {
  Exclusive([&] {
    for (const QString& s : statements) ExecSql(sql_, s);
    if (!mark.isEmpty()) ExecSql(sql_, mark);
  });
  if (AfterStatement) AfterStatement((mark.isEmpty() ? statements : statements + QStringList{mark}).join('\n'));
}

// The body receives tr_ itself, so its queries commit with the mark. AfterStatement gets only the
// mark, which is empty without one.
void TklUpgrade::RunData(const std::function<void(db::Transaction&)>& body, const QString& mark) {
  Exclusive([&] {
    body(tr_);
    if (!mark.isEmpty()) ExecSql(sql_, mark);
  });
  if (AfterStatement) AfterStatement(mark);
}

// next is the number the database hands out next; stale is the highest number that still has pages
// but no relation, or -1 when there is none. Example: next 140 and stale 142 create and drop the
// view three times, so the next table gets 143.
void TklUpgrade::SkipStaleRelationIds() {
  int next = 0, stale = 0;
  {
    db::Transaction tr(db_, db::TxMode::ReadOnly);
    db::Query q(tr);
    ExecSql(q, "select (select rdb$relation_id from rdb$database), (select max(p.rdb$relation_id) from rdb$pages p "
               "where not exists (select 1 from rdb$relations r where r.rdb$relation_id=p.rdb$relation_id)) "
               "from rdb$database");
    next = q.Fields(0).AsInt();
    stale = q.Fields(1).IsNull() ? -1 : q.Fields(1).AsInt();
  }
  // Each view takes one relation number and leaves nothing behind once dropped.
  for (; next <= stale; ++next) {
    // The create and the drop commit separately, each through Exclusive, so each may ask to retry.
    Exclusive([&] { ExecSql(sql_, "create view KL_NUMERO_RELACION (X) as select 1 from rdb$database"); });
    Exclusive([&] { ExecSql(sql_, "drop view KL_NUMERO_RELACION"); });
  }
}

// The probe transaction is committed before counting, so the count and the change that follows see
// a fresh state.
void TklUpgrade::WarnExclusive() {
  MsgAtencion(
      QStringLiteral("El programa va a actualizar la base de datos. Es imprescindible que no haya nadie más "
                     "utilizando el programa."));
  if (probeTr_.Active()) probeTr_.Commit();
  for (int others = OtherConnections(); others > 0; others = OtherConnections()) {
    if (!AskToRetry(others)) throw UpgradeCancelled();
  }
}

// Example: phases G, S with three statements and Data give {0,0}, {1,0}, {1,1}, {1,2}, {2,0}.
std::vector<TklUpgrade::Position> StepCommits(const UpgradeStep& step) {
  std::vector<TklUpgrade::Position> commits;
  for (int p = 0; p < int(step.phases.size()); ++p) {
    const UpgradeStep::Phase& ph = step.phases[p];
    // Only a plain S phase splits into one commit per statement; a resumable phase (when not
    // empty) stays one entry.
    const bool oneByOne = !ph.data && !ph.grouped && ph.when.empty();
    for (int i = 0; i < (oneByOne ? int(ph.statements.size()) : 1); ++i) commits.push_back({p, i});
  }
  return commits;
}

void RunUpgradeStep(TklUpgrade& u, const UpgradeStep& step) {
  TklUpgrade::Position from;
  // A resumed step skips its probe, since its first commits may already satisfy it while later
  // ones are still missing.
  const bool resuming = u.TakePending(step.id, from);
  if (!resuming && !step.needed(u)) return;
  if (step.warn) u.WarnExclusive();
  const std::vector<TklUpgrade::Position> commits = StepCommits(step);
  // ran stays true while every statement ran. marked says whether the description now holds this
  // step's mark.
  bool ran = true, marked = resuming;
  for (size_t k = 0; k < commits.size(); ++k) {
    // Commits before the recorded one already ran before the stop.
    if (resuming && commits[k] < from) continue;
    const bool last = k + 1 == commits.size();
    // Every commit but the last records the next position. The last one clears the mark only when
    // one was written, so a step of one commit leaves the description alone.
    const QString mark = !last ? u.MarkSql(step.id, commits[k + 1]) : marked ? u.UnmarkSql() : QString();
    const UpgradeStep::Phase& p = step.phases[commits[k].phase];
    bool markCommitted = true;
    if (p.data) {
      u.RunData(p.data, mark);
    } else if (!p.when.empty()) {
      for (qsizetype i = 0; ran && i < p.statements.size(); ++i)
        if (p.when[i](u)) ran = u.ExecDdl(p.statements[i]);
      markCommitted = false;
    } else if (!p.grouped) {
      // The mark commits with the statement; a failure clears ran, so a step that asks for a
      // restart does not ask it.
      markCommitted = u.ExecDdl(p.statements[commits[k].statement], mark);
      ran = markCommitted && ran;
    } else if (p.ignoreErrors) {
      try {
        u.RunGrouped(p.statements, mark);
      } catch (const db::Error&) {
        markCommitted = false;
      }
    } else {
      // An error here leaves RunUpgradeStep and the whole upgrade.
      u.RunGrouped(p.statements, mark);
    }
    // A statement that failed is passed over, as it would have been without the stop.
    if (!markCommitted && !mark.isEmpty()) u.Mark(mark);
    // After the last commit the mark is cleared or was never written.
    marked = !last;
  }
  if (resuming && marked) u.Mark(u.UnmarkSql());  // the mark pointed past the step's end
  // A change that failed is tried again at the next start; it must not ask for a restart forever.
  if (step.restart && ran) u.restart = true;
}

namespace {

// Copies the upgrade's restart flag to the shared swReiniciar before the message is shown.
void Finish(const TklUpgrade& u) {
  swReiniciar = u.restart;
  if (swReiniciar)
    ShowMessage(QStringLiteral("Se han hecho cambios en la base de datos\nque requieren un reinicio del programa.\n\n"
                               "Pulse Aceptar y vuelva a entrar."),
                QStringLiteral("Info"), MsgIcon::Information);
}

void Upgrade(db::Database& d, const std::vector<UpgradeStep>& steps) {
  swReiniciar = false;
  TklUpgrade u(d);
  // Runs before any step, so a step that creates a table with a primary key does not meet a stale
  // relation number.
  u.SkipStaleRelationIds();
  for (const UpgradeStep& step : steps) RunUpgradeStep(u, step);
  // Runs after every step, so only a mark of a step absent from this list is cleared.
  u.ClearLeftoverMark();
  Finish(u);
}

}  // namespace

void UpgradeMainDatabase(db::Database& d) { Upgrade(d, MainUpgradeSteps()); }

void UpgradeDocumentsDatabase(db::Database& d) { Upgrade(d, DocumentUpgradeSteps()); }
