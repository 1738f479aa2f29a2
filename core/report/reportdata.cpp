/*
 * Adapts a database dataset and an in-memory table to the reads by row and field name that a
 * report makes. The dataset adapter reads rows by index without moving the cursor, and fetches any
 * pending rows before counting. MemTable keeps a field list and rows of QVariant in that order. It
 * looks names up ignoring case and cuts text to the field size on write.
 */
#include "core/report/reportdata.h"

#include <algorithm>
#include <stdexcept>

#include "core/db/dataset.h"

namespace report {

int DataSetReportData::RowCount() const {
  if (!ds_.Active()) return 0;
  if (ds_.CanFetchMore()) ds_.FetchAll();  // read in packets: the report needs every row
  return ds_.RecordCount();
}

bool DataSetReportData::HasField(const QString& field) const { return ds_.FieldIndex(field) >= 0; }

QVariant DataSetReportData::Value(int row, const QString& field) const {
  const int i = ds_.FieldIndex(field);
  if (i < 0) return {};
  QVariant v = ds_.RowValue(row, i);
  // Text as the dataset shows it (CHAR without its padding).
  if (v.typeId() == QMetaType::QString) v = ds_.RowText(row, i);
  return v;
}

// A negative RecNo is clamped to row 0.
int DataSetReportData::CurrentRow() const { return std::max(ds_.RecNo(), 0); }

MemTable::MemTable(std::vector<MemField> fields) : fields_(std::move(fields)) {}

int MemTable::FieldIndex(const QString& name) const {
  // This is a linear search, and the first match wins, so of two names that differ only in case
  // the first is always the one found.
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

int MemTable::Append() {
  // The new row has one null QVariant per declared field.
  rows_.emplace_back(fields_.size());
  return int(rows_.size()) - 1;
}

void MemTable::SetValue(int row, const QString& field, const QVariant& value) {
  const int f = FieldIndex(field);
  if (f < 0) throw std::out_of_range("MemTable: campo desconocido " + field.toStdString());
  SetValue(row, f, value);
}

void MemTable::SetValue(int row, int field, const QVariant& value) {
  if (field < 0 || field >= int(fields_.size())) throw std::out_of_range("MemTable: campo fuera de rango");
  if (row < 0 || row >= RecordCount()) throw std::out_of_range("MemTable: fila fuera de rango");
  QVariant v = value;
  const MemField& mf = fields_[size_t(field)];
  // Only QString values are cut; with size 5, "280001" is stored as "28000". Values of other types
  // are stored unchanged.
  if (v.typeId() == QMetaType::QString && mf.size > 0) {
    const QString s = v.toString();
    if (s.size() > mf.size) v = s.left(mf.size);
  }
  rows_[size_t(row)][size_t(field)] = v;
}

QVariant MemTable::Value(int row, const QString& field) const {
  const int f = FieldIndex(field);
  if (f < 0 || row < 0 || row >= RecordCount()) return {};
  return rows_[size_t(row)][size_t(f)];
}

QString MemTable::Text(int row, const QString& field) const { return Value(row, field).toString(); }

void MemTable::SortBy(const QString& field) {
  const int f = FieldIndex(field);
  if (f < 0) return;
  std::stable_sort(rows_.begin(), rows_.end(), [f](const std::vector<QVariant>& a, const std::vector<QVariant>& b) {
    const QVariant& x = a[size_t(f)];
    const QVariant& y = b[size_t(f)];
    // Nulls sort before any value and count as equal to each other, so rows with a null field
    // gather at the start in their previous order.
    if (x.isNull() || y.isNull()) return x.isNull() && !y.isNull();
    // If either side is text, both are compared as strings ignoring case, so 10 sorts before "9".
    if (x.typeId() == QMetaType::QString || y.typeId() == QMetaType::QString)
      return x.toString().compare(y.toString(), Qt::CaseInsensitive) < 0;
    return QVariant::compare(x, y) == QPartialOrdering::Less;
  });
}

}  // namespace report
