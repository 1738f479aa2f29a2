#pragma once
// An editable set of rows: the rows of a select held in memory, a current row, fields by name,
// calculated fields, and Append/Edit/Post/Delete written back to one table by its key.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/db/query.h"

namespace db {

class DataSet;

// What a save reports when another connection changed or deleted its row meanwhile.
Error ConflictError();
// Whether the engine refused a write because another transaction holds or changed the row.
bool IsConflict(const Error& e);
// The error's text to show for a save: the conflict message for a held or changed row.
QString SaveMessage(const Error& e);
// Runs a statement that writes one row; nothing written, or a row another transaction holds,
// raises the conflict error.
void ExecuteOnRow(Query& q);

enum class DsState { Inactive, Browse, Edit, Insert };

class DsField {
 public:
  DsField(DataSet* ds, int index) : ds_(ds), i_(index) {}
  const FieldInfo& Info() const;
  const QString& Name() const { return Info().name; }
  int Index() const { return i_; }
  bool IsNull() const;
  bool IsCalculated() const;
  QString AsString() const;
  int AsInt() const { return int(AsInt64()); }
  qint64 AsInt64() const;
  double AsDouble() const;
  qint64 AsScaled(int scale) const;
  QDate AsDate() const;
  QDateTime AsDateTime() const;
  QTime AsTime() const;
  QByteArray AsBytes() const;
  QVariant AsVariant() const;
  // Writing needs the dataset in Edit or Insert (calculated fields only while calculating).
  void SetValue(const QVariant& v);
  void SetString(const QString& v) { SetValue(v); }
  void SetInt(qint64 v) { SetValue(QVariant(v)); }
  void SetDouble(double v) { SetValue(QVariant(v)); }
  void SetScaled(qint64 v, int scale) { SetValue(QVariant::fromValue(Scaled{v, scale})); }
  void SetDate(const QDate& v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
  void SetDateTime(const QDateTime& v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
  void SetBytes(const QByteArray& v) { SetValue(v); }
  void Clear() { SetValue(QVariant()); }

 private:
  QVariant Value() const;
  DataSet* ds_;
  int i_;
};

// What changed, for views over the dataset.
class DataSetObserver {
 public:
  virtual ~DataSetObserver() = default;
  virtual void DataSetReset() = 0;                 // opened, closed, refreshed
  virtual void RowChanged(int row) = 0;            // values of one row
  // RowInserting/RowRemoving come just before the row is added or taken away, the others just after.
  virtual void RowInserting(int row) { (void)row; }
  virtual void RowInserted(int row) = 0;
  virtual void RowRemoving(int row) { (void)row; }
  virtual void RowRemoved(int row) = 0;
  // Rows first..last read from an open cursor are about to be added at the end / were added.
  virtual void RowsFetching(int first, int last) { (void)first, (void)last; }
  virtual void RowsFetched(int first, int last) { (void)first, (void)last; }
  virtual void CurrentChanged(int row) { (void)row; }
  // For controls bound to fields: every change of state (after the change), a field written while
  // editing, Post about to write (links write their pending edits here), and the dataset going away.
  virtual void StateChanged(DsState state) { (void)state; }
  virtual void FieldChanged(int field) { (void)field; }
  virtual void UpdateRecord() {}
  virtual void DataSetDestroying() {}
};

class DataSet : public TransactionUser {
 public:
  using Event = std::function<void(DataSet&)>;

  // table and keyFields (";"-separated) name where edits are written; empty for read-only sets.
  DataSet(Transaction& tr, const QString& table = {}, const QString& keyFields = {});
  ~DataSet() override;

  void SetSelectSql(const QString& sql) { selectSql_ = sql; }
  const QString& SelectSql() const { return selectSql_; }
  const QString& TableName() const { return table_; }
  void Open(const QString& sql, const std::vector<QVariant>& params = {});
  void Open();  // again, with the last select and parameters
  void Close();
  void Refresh();  // reads the rows again and returns to the row with the same key
  bool Active() const { return state_ != DsState::Inactive; }
  DsState State() const { return state_; }

  // Rows read `packet` at a time as they are needed (grids, Next, Locate) instead of all at Open;
  // 0 reads every row at Open. A hard end of the transaction stops the reading.
  void SetFetchOnDemand(int packet) { packet_ = std::max(0, packet); }
  bool CanFetchMore() const { return more_; }
  int FetchMore(int n = 0);  // n <= 0: one packet; returns the rows read
  void FetchAll();

  int RecordCount() const { return int(rows_.size()); }  // rows read so far
  bool IsEmpty() const { return rows_.empty(); }
  int RecNo() const { return cur_; }  // 0-based; -1 when empty
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  void First();
  void Last();
  void Next();
  void Prior();
  void MoveTo(int row);
  bool Locate(const QString& field, const QVariant& value);  // exact match; text ignores case

  int FieldCount() const { return int(fields_.size()); }
  DsField Fields(int i) { return DsField(this, i); }
  DsField FieldByName(const QString& name);
  int FieldIndex(const QString& name) const;
  const std::vector<FieldInfo>& FieldInfos() const { return fields_; }
  // A calculated field (declare before Open); OnCalcFields fills it for every row.
  void AddCalcField(const QString& name, FieldType type = FieldType::VarChar);

  void Append();
  void Insert() { Append(); }
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  bool Modified() const { return modified_; }

  // A row value without moving the cursor (grids).
  QVariant RowValue(int row, int field);
  QString RowText(int row, int field);

  Event BeforeOpen, AfterOpen, OnNewRecord, BeforeEdit, BeforePost, AfterPost, BeforeDelete, AfterDelete,
      BeforeCancel, AfterScroll, OnCalcFields;

  void AddObserver(DataSetObserver* o);
  void RemoveObserver(DataSetObserver* o);

 protected:
  void TransactionEnding() override { more_ = false; }
  void AttachmentClosing() override {}

 private:
  friend class DsField;
  using Row = std::vector<QVariant>;
  void Fill();
  void ReadRows(int limit, std::vector<Row>& into);
  void StopFetching();
  void CheckActive() const;
  void CheckBrowse();
  void Calc(Row& row);
  void Scrolled();
  QVariant& Cell(int row, int field);
  bool Writable(int field) const;
  bool ChangedValue(int field);
  void WriteInsert();
  void WriteUpdate();
  void WriteDelete();
  std::vector<int> KeyIndexes() const;
  void SetState(DsState s);
  template <class F>
  void Notify(F f) {
    const std::vector<DataSetObserver*> copy = observers_;  // observers may come and go meanwhile
    for (DataSetObserver* o : copy)
      if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) f(o);
  }

  QString table_;
  QStringList keys_;
  QString selectSql_;
  std::vector<QVariant> params_;
  std::vector<FieldInfo> fields_;
  std::vector<std::pair<QString, FieldType>> calcDecl_;
  int firstCalc_ = 0;
  std::vector<Row> rows_;
  Row editRow_, oldRow_;
  std::vector<bool> changed_;
  int cur_ = -1;
  Row* calcRow_ = nullptr;
  bool eof_ = true, bof_ = true, modified_ = false, calculating_ = false, more_ = false;
  int packet_ = 0;
  DsState state_ = DsState::Inactive;
  std::vector<DataSetObserver*> observers_;
  std::unique_ptr<Query> select_;
};

}  // namespace db
