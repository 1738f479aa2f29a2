#pragma once
// The named datasets a report reads: rows of values by field name. Adapters over the database
// layer's DataSet and over in-memory tables.
#include <QString>
#include <QVariant>
#include <vector>

#include "core/db/query.h"

namespace db {
class DataSet;
}

namespace report {

class ReportData {
 public:
  virtual ~ReportData() = default;
  virtual int RowCount() const = 0;
  virtual bool HasField(const QString& field) const = 0;
  // The value of a field (name in any case) in a row; null when there is none.
  virtual QVariant Value(int row, const QString& field) const = 0;
  // The row references outside the dataset's master band read.
  virtual int CurrentRow() const { return 0; }
};

// Reads a dataset in place: its cursor does not move.
class DataSetReportData : public ReportData {
 public:
  explicit DataSetReportData(db::DataSet& ds) : ds_(ds) {}
  int RowCount() const override;
  bool HasField(const QString& field) const override;
  QVariant Value(int row, const QString& field) const override;
  int CurrentRow() const override;

 private:
  db::DataSet& ds_;
};

struct MemField {
  QString name;
  db::FieldType type = db::FieldType::VarChar;
  int size = 0;  // characters of a text field; 0 = no limit
};

// An in-memory table (the program's Cds... tables): fields declared up front, rows appended.
class MemTable {
 public:
  explicit MemTable(std::vector<MemField> fields = {});
  const std::vector<MemField>& Fields() const { return fields_; }
  int FieldIndex(const QString& name) const;  // -1 when there is none

  int RecordCount() const { return int(rows_.size()); }
  bool IsEmpty() const { return rows_.empty(); }
  void Clear() { rows_.clear(); }
  int Append();  // a new row of nulls at the end; returns its index
  // Text longer than the field is cut to its size. Throws std::out_of_range for an unknown field
  // or row.
  void SetValue(int row, const QString& field, const QVariant& value);
  void SetValue(int row, int field, const QVariant& value);  // by FieldIndex, for long tables
  QVariant Value(int row, const QString& field) const;  // null for an unknown field
  QString Text(int row, const QString& field) const;
  // Orders the rows by a field (text ignoring case, others by value); equal rows keep their order.
  void SortBy(const QString& field);

 private:
  std::vector<MemField> fields_;
  std::vector<std::vector<QVariant>> rows_;
};

class MemTableReportData : public ReportData {
 public:
  explicit MemTableReportData(const MemTable& t) : t_(t) {}
  int RowCount() const override { return t_.RecordCount(); }
  bool HasField(const QString& field) const override { return t_.FieldIndex(field) >= 0; }
  QVariant Value(int row, const QString& field) const override { return t_.Value(row, field); }

 private:
  const MemTable& t_;
};

}  // namespace report
