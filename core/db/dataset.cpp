/*
 * Keeps the rows of one select in memory as a scrollable, editable set and writes edits back to
 * one table by its key fields. Open and Refresh run Fill, which prepares the select, builds
 * fields_ (the query's columns, then calculated ones from firstCalc_) and reads a first packet of
 * rows; FetchMore and FetchAll read the rest on demand while the cursor stays open. Navigation
 * moves cur_, bof_ and eof_ and tells observers, and leaving Edit or Insert posts first. Edit and
 * Append copy a row into editRow_, DsField::SetValue fills it, and Post writes it with WriteInsert
 * or WriteUpdate before storing it in rows_. Writes check the values read, and conflicts with
 * other users become one client error.
 */
#include "core/db/dataset.h"

#include <algorithm>

namespace db {

// The single error for every refused optimistic write; SaveMessage shows its message in place of
// the engine's conflict text.
Error ConflictError() {
  return Error("El registro ha sido modificado o borrado por otro usuario.", kClientError);
}

// The engine's "lock conflict", "update conflicts with concurrent update" and "deadlock".
bool IsConflict(const Error& e) {
  // Only the first code of the status is compared (GdsCode), not every code as HasCode would.
  constexpr long kDeadlock = 335544336, kLockConflict = 335544345, kUpdateConflict = 335544451;
  return e.IsServerError() &&
         (e.GdsCode() == kDeadlock || e.GdsCode() == kLockConflict || e.GdsCode() == kUpdateConflict);
}

QString SaveMessage(const Error& e) { return IsConflict(e) ? ConflictError().Message() : e.Message(); }

// Runs a statement that must touch exactly one row. Conflicts become ConflictError, other errors
// pass unchanged, and a count other than 1 also counts as a conflict: when another user changed a
// compared column, the where clause matches 0 rows.
void ExecuteOnRow(Query& q) {
  try {
    q.Execute();
  } catch (const Error& e) {
    if (IsConflict(e)) throw ConflictError();
    throw;
  }
  if (q.RowsAffected() != 1) throw ConflictError();
}

namespace {

// Doubles inner quotes, so a"b becomes "a""b", and the name is kept exactly as written.
QString Quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace('"', "\"\"") + QLatin1Char('"'); }

Error NotEditing() { return Error("El conjunto de datos no está en edición ni en alta.", kClientError); }




// Stored values of a column (blobs read) that the column would hold alike.
bool SameStored(const FieldInfo& f, const QVariant& a, const QVariant& b) {
  // Two nulls match; a null and a value never do.
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
  switch (f.type) {
    case FieldType::Char: {
      // CHAR values come padded with spaces, so trailing blanks are ignored: "AB " and "AB" are
      // the same.
      QString x = a.toString(), y = b.toString();
      while (x.endsWith(QLatin1Char(' '))) x.chop(1);
      while (y.endsWith(QLatin1Char(' '))) y.chop(1);
      return x == y;
    }
    // Compared at single precision, so a double that rounds to the stored float counts as
    // unchanged.
    case FieldType::Float: return float(a.toDouble()) == float(b.toDouble());
    case FieldType::Blob: return a.toByteArray() == b.toByteArray();
    // The variant types must also agree, so an int 1 and a string "1" differ.
    default: return a.typeId() == b.typeId() && a == b;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DsField

const FieldInfo& DsField::Info() const {
  // Throws for an index past the columns, e.g. a DsField kept after a reopen with fewer columns.
  if (i_ < 0 || i_ >= int(ds_->fields_.size()))
    throw Error(QStringLiteral("Campo %1 fuera de rango").arg(i_), kClientError);
  return ds_->fields_[size_t(i_)];
}

// Calculated fields follow the query's columns, from firstCalc_ on.
bool DsField::IsCalculated() const { return i_ >= ds_->firstCalc_; }

QVariant DsField::Value() const {
  Info();
  DataSet& d = *ds_;
  QVariant* cell = nullptr;
  // The cell is taken, in this order, from the row being calculated in OnCalcFields, the edit
  // buffer while editing or inserting, or the current row; with no current row the value is null.
  if (d.calculating_ && d.calcRow_)
    cell = &(*d.calcRow_)[size_t(i_)];
  else if (d.state_ == DsState::Edit || d.state_ == DsState::Insert)
    cell = &d.editRow_[size_t(i_)];
  else if (d.cur_ >= 0)
    cell = &d.rows_[size_t(d.cur_)][size_t(i_)];
  if (!cell) return {};
  // Blobs are held as references and read on first access; the cell then keeps the contents, so
  // later reads skip the server, but the first read needs the transaction still active.
  if (cell->userType() == qMetaTypeId<BlobRef>()) *cell = ReadBlob(d.Tr(), cell->value<BlobRef>());
  return *cell;
}

bool DsField::IsNull() const { return Value().isNull(); }
QString DsField::AsString() const { return ValueAsString(Info(), Value()); }
qint64 DsField::AsInt64() const { return ValueAsInt64(Info(), Value()); }
double DsField::AsDouble() const { return ValueAsDouble(Info(), Value()); }
qint64 DsField::AsScaled(int scale) const { return ValueAsScaled(Info(), Value(), scale); }
QDate DsField::AsDate() const { return ValueAsDate(Info(), Value()); }
QDateTime DsField::AsDateTime() const { return ValueAsDateTime(Info(), Value()); }
QTime DsField::AsTime() const { return ValueAsTime(Info(), Value()); }
QByteArray DsField::AsBytes() const { return ValueAsBytes(Info(), Value()); }
QVariant DsField::AsVariant() const { return ValueAsVariant(Info(), Value()); }

void DsField::SetValue(const QVariant& v) {
  DataSet& d = *ds_;
  const FieldInfo& f = Info();
  // Inside OnCalcFields a calculated field is set straight in the row, without marking it changed
  // or notifying; other fields fall through to the editing check.
  if (d.calculating_ && d.calcRow_ && IsCalculated()) {
    (*d.calcRow_)[size_t(i_)] = ToStored(f, v);
    return;
  }
  if (d.state_ != DsState::Edit && d.state_ != DsState::Insert) throw NotEditing();
  d.editRow_[size_t(i_)] = ToStored(f, v);
  // changed_ decides which columns WriteInsert inserts and which WriteUpdate compares.
  d.changed_[size_t(i_)] = true;
  d.modified_ = true;
  const int i = i_;
  d.Notify([i](DataSetObserver* o) { o->FieldChanged(i); });
}

// ---------------------------------------------------------------------------------------------
// DataSet

DataSet::DataSet(Transaction& tr, const QString& table, const QString& keyFields)
    : TransactionUser(tr), table_(table.toUpper()) {
  // Key fields come as a semicolon list: "id; Line" gives ID and LINE, and empty items are
  // skipped.
  for (const QString& k : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) keys_ << k.trimmed().toUpper();
}

DataSet::~DataSet() {
  Notify([](DataSetObserver* o) { o->DataSetDestroying(); });
}

void DataSet::SetState(DsState s) {
  state_ = s;
  Notify([s](DataSetObserver* o) { o->StateChanged(s); });
}

// Declared once; Fill appends them after the query's columns on every open.
void DataSet::AddCalcField(const QString& name, FieldType type) { calcDecl_.emplace_back(name.toUpper(), type); }

void DataSet::Open(const QString& sql, const std::vector<QVariant>& params) {
  selectSql_ = sql;
  params_ = params;
  Open();
}

void DataSet::Open() {
  // Close resets rows and state first; when Fill throws, the set stays Inactive with no rows and
  // the select closed.
  Close();
  if (BeforeOpen) BeforeOpen(*this);
  try {
    Fill();
  } catch (...) {
    StopFetching();
    rows_.clear();
    throw;
  }
  state_ = DsState::Browse;
  cur_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
  // The reset goes out before the state change, so observers see the new rows when told the set is
  // browsing.
  Notify([](DataSetObserver* o) { o->DataSetReset(); });
  Notify([](DataSetObserver* o) { o->StateChanged(DsState::Browse); });
  if (AfterOpen) AfterOpen(*this);
  Scrolled();
}

void DataSet::Fill() {
  // The select stays prepared while its text does not change (settings are read this way often).
  if (!select_) select_ = std::make_unique<Query>(Tr());
  Query& q = *select_;
  q.SetSql(selectSql_);
  q.BindAll(params_);
  q.Open();
  fields_ = q.FieldInfos();
  // firstCalc_ equals the number of query columns; everything past it is calculated.
  firstCalc_ = int(fields_.size());
  for (const auto& [name, type] : calcDecl_) {
    FieldInfo f;
    f.name = name;
    f.type = type;
    fields_.push_back(f);
  }
  rows_.clear();
  more_ = true;
  // With packet_ > 0 only the first packet is read and the cursor stays open; otherwise every row
  // is read now.
  ReadRows(packet_ > 0 ? packet_ : -1, rows_);
}

// Appends up to `limit` rows (all when negative) from the open select to `into`.
void DataSet::ReadRows(int limit, std::vector<Row>& into) {
  Query& q = *select_;
  const size_t n = size_t(firstCalc_);
  // Only query columns are read; calculated cells stay null until Calc fills them.
  for (int read = 0; more_ && !q.Eof() && (limit < 0 || read < limit); ++read, q.Next()) {
    Row r(fields_.size());
    for (size_t i = 0; i < n; ++i) r[i] = StoredValue(fields_[i], q.RowBuffer());
    Calc(r);
    into.push_back(std::move(r));
  }
  // An exhausted select is closed at once, and more_ false stops any later fetch.
  if (q.Eof() || !more_) StopFetching();
}

void DataSet::StopFetching() {
  more_ = false;
  if (select_) select_->Close();
}

// Returns the rows added: 0 when exhausted or closed. n <= 0 reads one packet, at least 1 row.
int DataSet::FetchMore(int n) {
  if (!more_ || state_ == DsState::Inactive) return 0;
  const int first = int(rows_.size());
  // Read aside first, so that views learn the exact range before the rows appear.
  std::vector<Row> fetched;
  try {
    ReadRows(n > 0 ? n : std::max(packet_, 1), fetched);
  } catch (...) {
    // A failed read ends fetching; the rows already held stay.
    StopFetching();
    throw;
  }
  const int count = int(fetched.size());
  if (count == 0) return 0;
  const int last = first + count - 1;
  Notify([=](DataSetObserver* o) { o->RowsFetching(first, last); });
  for (Row& r : fetched) rows_.push_back(std::move(r));
  // The cursor lands on the first row when the set had none.
  if (cur_ < 0) cur_ = 0;
  eof_ = false;
  Notify([=](DataSetObserver* o) { o->RowsFetched(first, last); });
  return count;
}

void DataSet::FetchAll() {
  while (more_) FetchMore(1000);
}

void DataSet::Close() {
  // An open cursor is closed even when the set is already inactive.
  if (more_) StopFetching();
  if (state_ == DsState::Inactive) return;
  state_ = DsState::Inactive;
  rows_.clear();
  editRow_.clear();
  cur_ = -1;
  eof_ = bof_ = true;
  modified_ = false;
  Notify([](DataSetObserver* o) { o->DataSetReset(); });
  Notify([](DataSetObserver* o) { o->StateChanged(DsState::Inactive); });
}

void DataSet::Refresh() {
  CheckActive();
  CheckBrowse();
  // The key of the current row is taken before Fill replaces the rows, so the cursor can return to
  // the row with the same key values.
  const std::vector<int> keys = KeyIndexes();
  Row key;
  if (cur_ >= 0)
    for (int k : keys) key.push_back(rows_[size_t(cur_)][size_t(k)]);
  try {
    Fill();
    cur_ = rows_.empty() ? -1 : 0;
    if (!key.empty()) {
      bool found = false;
      size_t r = 0;
      // Searches the rows read so far; when none matches and more remain, reads another packet and
      // goes on from r over the new rows only.
      while (!found) {
        for (; r < rows_.size() && !found; ++r) {
          bool same = true;
          for (size_t j = 0; j < keys.size() && same; ++j) same = rows_[r][size_t(keys[j])] == key[j];
          if (same) {
            cur_ = int(r);
            found = true;
          }
        }
        if (found || !more_) break;
        ReadRows(packet_, rows_);  // views are reset below
      }
    }
  } catch (...) {
    // The rows read before the failure stay, with the cursor on the first of them.
    StopFetching();
    cur_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    Notify([](DataSetObserver* o) { o->DataSetReset(); });
    throw;
  }
  // bof_ holds on the first row or with no rows.
  bof_ = cur_ <= 0;
  eof_ = rows_.empty();
  Notify([](DataSetObserver* o) { o->DataSetReset(); });
  Scrolled();
}

void DataSet::Calc(Row& row) {
  // Does nothing without calculated fields or a handler. calcRow_ and calculating_ redirect
  // DsField reads and writes to this row, and are reset on a throw so later reads use the normal
  // cells.
  if (firstCalc_ == int(fields_.size()) || !OnCalcFields) return;
  calculating_ = true;
  calcRow_ = &row;
  try {
    OnCalcFields(*this);
  } catch (...) {
    calculating_ = false;
    calcRow_ = nullptr;
    throw;
  }
  calculating_ = false;
  calcRow_ = nullptr;
}

void DataSet::CheckActive() const {
  if (state_ == DsState::Inactive) throw Error("El conjunto de datos está cerrado.", kClientError);
}

void DataSet::CheckBrowse() {
  // A pending edit is posted first; when Post throws, the move does not happen.
  if (state_ == DsState::Edit || state_ == DsState::Insert) Post();
}

void DataSet::Scrolled() {
  const int c = cur_;
  Notify([c](DataSetObserver* o) { o->CurrentChanged(c); });
  if (AfterScroll) AfterScroll(*this);
}

void DataSet::First() {
  CheckActive();
  CheckBrowse();
  cur_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
  Scrolled();
}

void DataSet::Last() {
  CheckActive();
  CheckBrowse();
  // Every row must be read to know which is last.
  FetchAll();
  cur_ = int(rows_.size()) - 1;
  eof_ = true;
  bof_ = rows_.empty();
  Scrolled();
}

void DataSet::Next() {
  CheckActive();
  CheckBrowse();
  // At the end of the rows read, the next packet is fetched before eof_ is decided.
  if (cur_ + 1 >= int(rows_.size())) FetchMore();
  if (cur_ + 1 < int(rows_.size())) {
    ++cur_;
    bof_ = false;
    Scrolled();
  } else {
    // Staying put does not call Scrolled.
    eof_ = true;
  }
}

void DataSet::Prior() {
  CheckActive();
  CheckBrowse();
  if (cur_ > 0) {
    --cur_;
    eof_ = false;
    Scrolled();
  } else {
    bof_ = true;
  }
}

void DataSet::MoveTo(int row) {
  CheckActive();
  CheckBrowse();
  // A row outside those read is ignored silently; nothing is fetched.
  if (row < 0 || row >= int(rows_.size())) return;
  cur_ = row;
  bof_ = row == 0;
  eof_ = false;
  Scrolled();
}

// Searches the rows read, then fetches packet after packet until a match or the end. Text is
// compared case-insensitively and never matches null; other values are compared with the value
// converted by ToStored. A match moves there through MoveTo, which posts a pending edit.
bool DataSet::Locate(const QString& field, const QVariant& value) {
  CheckActive();
  const int i = FieldIndex(field);
  if (i < 0) throw Error(QStringLiteral("Campo '%1' no encontrado").arg(field), kClientError);
  const FieldInfo& f = fields_[size_t(i)];
  const QVariant want = ToStored(f, value);
  size_t r = 0;
  do {
    for (; r < rows_.size(); ++r) {
      const QVariant& v = rows_[r][size_t(i)];
      const bool same = f.IsText() ? v.toString().compare(want.toString(), Qt::CaseInsensitive) == 0 && !v.isNull()
                                   : v == want;
      if (same) {
        MoveTo(int(r));
        return true;
      }
    }
  } while (FetchMore() > 0);
  return false;
}

// Case-insensitive; with duplicate names the first wins.
int DataSet::FieldIndex(const QString& name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

DsField DataSet::FieldByName(const QString& name) {
  const int i = FieldIndex(name);
  if (i < 0) throw Error(QStringLiteral("Campo '%1' no encontrado").arg(name), kClientError);
  return DsField(this, i);
}

// No bounds check: callers check row and field first.
QVariant& DataSet::Cell(int row, int field) { return rows_[size_t(row)][size_t(field)]; }

QVariant DataSet::RowValue(int row, int field) {
  if (row < 0 || row >= int(rows_.size()) || field < 0 || field >= int(fields_.size())) return {};
  QVariant& c = Cell(row, field);
  // RowValue reads a blob into the cache, while RowText shows a placeholder and reads nothing.
  if (c.userType() == qMetaTypeId<BlobRef>()) c = ReadBlob(Tr(), c.value<BlobRef>());
  return ValueAsVariant(fields_[size_t(field)], c);
}

QString DataSet::RowText(int row, int field) {
  if (row < 0 || row >= int(rows_.size()) || field < 0 || field >= int(fields_.size())) return {};
  const QVariant& c = Cell(row, field);
  if (c.userType() == qMetaTypeId<BlobRef>()) return QStringLiteral("(BLOB)");
  return ValueAsString(fields_[size_t(field)], c);
}

void DataSet::Append() {
  CheckActive();
  CheckBrowse();
  editRow_.assign(fields_.size(), QVariant());
  changed_.assign(fields_.size(), false);
  // The state is set before OnNewRecord so the handler can SetValue defaults, which then count as
  // changed and are inserted; observers hear only afterwards.
  state_ = DsState::Insert;
  modified_ = false;
  if (OnNewRecord) OnNewRecord(*this);
  SetState(DsState::Insert);
}

void DataSet::Edit() {
  CheckActive();
  if (state_ == DsState::Edit || state_ == DsState::Insert) return;
  // Editing an empty set appends a new row instead.
  if (rows_.empty()) {
    Append();
    return;
  }
  if (BeforeEdit) BeforeEdit(*this);
  // oldRow_ keeps the values read, for ChangedValue and the where clause of WriteUpdate.
  oldRow_ = rows_[size_t(cur_)];
  editRow_ = oldRow_;
  changed_.assign(fields_.size(), false);
  modified_ = false;
  SetState(DsState::Edit);
}

void DataSet::Cancel() {
  if (state_ != DsState::Edit && state_ != DsState::Insert) return;
  if (BeforeCancel) BeforeCancel(*this);
  // Only the buffer is dropped; rows_ stays as it was.
  editRow_.clear();
  modified_ = false;
  SetState(DsState::Browse);
}

// Maps each key to the selected column whose origin is that column of table_; throws when a key is
// not selected. Calculated fields are never keys.
std::vector<int> DataSet::KeyIndexes() const {
  std::vector<int> out;
  for (const QString& k : keys_) {
    int found = -1;
    for (size_t i = 0; i < size_t(firstCalc_) && found < 0; ++i) {
      const FieldInfo& f = fields_[i];
      if (f.relation.compare(table_, Qt::CaseInsensitive) == 0 && f.origin.compare(k, Qt::CaseInsensitive) == 0)
        found = int(i);
    }
    if (found < 0) throw Error(QStringLiteral("La clave %1 no está en la consulta").arg(k), kClientError);
    out.push_back(found);
  }
  return out;
}

bool DataSet::Writable(int i) const {
  const FieldInfo& f = fields_[size_t(i)];
  // Only columns coming from table_ with a known origin are written; expressions and columns of
  // joined tables are not.
  return i < firstCalc_ && !f.origin.isEmpty() && f.relation.compare(table_, Qt::CaseInsensitive) == 0;
}

// A column counts only when SetValue wrote it and its value differs; writing the same value back
// gives no update. An old blob is read into oldRow_ to compare.
bool DataSet::ChangedValue(int i) {
  if (!changed_[size_t(i)]) return false;
  QVariant& old = oldRow_[size_t(i)];
  if (old.userType() == qMetaTypeId<BlobRef>()) old = ReadBlob(Tr(), old.value<BlobRef>());
  return !SameStored(fields_[size_t(i)], old, editRow_[size_t(i)]);
}

void DataSet::WriteInsert() {
  QStringList cols, marks, back;
  std::vector<QVariant> vals;
  std::vector<int> backFields;
  for (int i = 0; i < firstCalc_; ++i) {
    if (!Writable(i)) continue;
    const FieldInfo& f = fields_[size_t(i)];
    // Defaults and values set by the server come back, so the row compares right when edited again.
    if (f.type != FieldType::Blob && f.type != FieldType::Unknown) {
      back << Quoted(f.origin);
      backFields.push_back(i);
    }
    // Unchanged columns are left out, so the server's defaults fill them.
    if (!changed_[size_t(i)]) continue;
    cols << Quoted(f.origin);
    marks << QStringLiteral("?");
    vals.push_back(ToParam(f, editRow_[size_t(i)]));
  }
  // An insert with no set column is refused.
  if (cols.isEmpty()) throw Error("No hay valores que guardar.", kClientError);
  QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(Quoted(table_), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
  if (!back.isEmpty()) sql += QStringLiteral(" returning ") + back.join(QLatin1Char(','));
  Query q(Tr(), sql);
  q.BindAll(vals);
  q.Execute();
  // The returned column j belongs to backFields[j], since both lists were built in the same order.
  for (size_t j = 0; j < backFields.size(); ++j)
    editRow_[size_t(backFields[j])] = StoredValue(q.FieldInfos()[j], q.RowBuffer());
}

// Writes the columns whose values changed, on condition that each still holds the value read
// (blobs compared by contents); a row changed meanwhile is refused, not overwritten.
void DataSet::WriteUpdate() {
  QStringList sets, where;
  std::vector<QVariant> vals, olds;
  for (int i = 0; i < firstCalc_; ++i) {
    if (!Writable(i) || !ChangedValue(i)) continue;
    const FieldInfo& f = fields_[size_t(i)];
    sets << Quoted(f.origin) + QStringLiteral("=?");
    vals.push_back(ToParam(f, editRow_[size_t(i)]));
    where << Quoted(f.origin) + QStringLiteral(" is not distinct from ?");
    olds.push_back(ToParam(f, oldRow_[size_t(i)]));
  }
  // Nothing really changed: no statement runs.
  if (sets.isEmpty()) return;
  QStringList keyWhere;
  for (int k : KeyIndexes()) {
    const FieldInfo& f = fields_[size_t(k)];
    keyWhere << Quoted(f.origin) + QStringLiteral("=?");
    // The key comes from the values read, so a row whose key was edited is still found.
    vals.push_back(ToParam(f, oldRow_[size_t(k)]));
  }
  // Parameters follow the text: new values, keys, old values. For a changed NAME with key ID:
  // "update T set NAME=? where ID=? and NAME is not distinct from ?" gets the new name, the old
  // ID, the old name.
  vals.insert(vals.end(), olds.begin(), olds.end());
  Query q(Tr(), QStringLiteral("update %1 set %2 where %3")
                    .arg(Quoted(table_), sets.join(QLatin1Char(',')), (keyWhere + where).join(QStringLiteral(" and "))));
  q.BindAll(vals);
  ExecuteOnRow(q);
}

// Deletes the current row while it still holds the values read (blobs not compared).
void DataSet::WriteDelete() {
  const Row& row = rows_[size_t(cur_)];
  QStringList where;
  std::vector<QVariant> vals;
  for (int k : KeyIndexes()) {
    const FieldInfo& f = fields_[size_t(k)];
    where << Quoted(f.origin) + QStringLiteral("=?");
    vals.push_back(ToParam(f, row[size_t(k)]));
  }
  // Every writable non-blob column must still match; "is not distinct from" lets nulls match too.
  for (int i = 0; i < firstCalc_; ++i) {
    const FieldInfo& f = fields_[size_t(i)];
    if (!Writable(i) || f.type == FieldType::Blob || f.type == FieldType::Unknown) continue;
    where << Quoted(f.origin) + QStringLiteral(" is not distinct from ?");
    vals.push_back(ToParam(f, row[size_t(i)]));
  }
  Query q(Tr(), QStringLiteral("delete from %1 where %2").arg(Quoted(table_), where.join(QStringLiteral(" and "))));
  q.BindAll(vals);
  ExecuteOnRow(q);
}

void DataSet::Post() {
  if (state_ != DsState::Edit && state_ != DsState::Insert) throw NotEditing();
  // UpdateRecord lets editors push pending text into fields before BeforePost and the write.
  Notify([](DataSetObserver* o) { o->UpdateRecord(); });
  if (BeforePost) BeforePost(*this);
  const bool inserting = state_ == DsState::Insert;
  // Without a table only the local rows change. The write runs before rows_ is touched, so a
  // failed write leaves the set editing with its buffer.
  if (!table_.isEmpty()) {
    if (inserting)
      WriteInsert();
    else
      WriteUpdate();
  }
  // Calculated fields are recomputed from the posted values.
  Calc(editRow_);
  int row;
  if (inserting) {
    // An inserted row goes at the end, whatever the select's order, and becomes current.
    row = int(rows_.size());
    Notify([row](DataSetObserver* o) { o->RowInserting(row); });
    rows_.push_back(std::move(editRow_));
    cur_ = row;
    eof_ = false;
    bof_ = rows_.size() == 1;
  } else {
    row = cur_;
    rows_[size_t(row)] = std::move(editRow_);
  }
  editRow_.clear();
  state_ = DsState::Browse;
  modified_ = false;
  if (inserting)
    Notify([row](DataSetObserver* o) { o->RowInserted(row); });
  else
    Notify([row](DataSetObserver* o) { o->RowChanged(row); });
  Notify([](DataSetObserver* o) { o->StateChanged(DsState::Browse); });
  if (AfterPost) AfterPost(*this);
  // Only an insert moves the cursor, so only then is Scrolled called.
  if (inserting) Scrolled();
}

void DataSet::Delete() {
  CheckActive();
  // Deleting a row not yet inserted only drops it.
  if (state_ == DsState::Insert) {
    Cancel();
    return;
  }
  // An edit in progress is dropped, then the current row is deleted.
  if (state_ == DsState::Edit) Cancel();
  if (rows_.empty()) throw Error("No hay ningún registro que borrar.", kClientError);
  if (BeforeDelete) BeforeDelete(*this);
  if (!table_.isEmpty()) WriteDelete();
  const int row = cur_;
  Notify([row](DataSetObserver* o) { o->RowRemoving(row); });
  rows_.erase(rows_.begin() + row);
  // The cursor keeps its index, now the next row, or moves to the new last row; with no rows left
  // it is -1.
  if (cur_ >= int(rows_.size())) cur_ = int(rows_.size()) - 1;
  eof_ = rows_.empty();
  bof_ = cur_ <= 0;
  Notify([row](DataSetObserver* o) { o->RowRemoved(row); });
  if (AfterDelete) AfterDelete(*this);
  Scrolled();
}

// Observers are not owned; RemoveObserver takes out every copy of one.
void DataSet::AddObserver(DataSetObserver* o) { observers_.push_back(o); }
void DataSet::RemoveObserver(DataSetObserver* o) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

}  // namespace db
