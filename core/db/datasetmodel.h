#pragma once
// A table model over a DataSet for grids: one column per chosen field, selection follows the cursor.
#include <QAbstractTableModel>
#include <QColor>
#include <functional>

#include "core/db/dataset.h"

namespace db {

class DataSetModel : public QAbstractTableModel, public DataSetObserver {
  Q_OBJECT
 public:
  struct Column {
    QString field;
    QString title;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    QColor titleColor = QColor();  // invalid: the style's colour
  };
  explicit DataSetModel(DataSet* ds, QObject* parent = nullptr);
  ~DataSetModel() override;
  // Without columns, every field is shown under its own name.
  void SetColumns(std::vector<Column> cols);
  const std::vector<Column>& Columns() const { return cols_; }
  DataSet* Data() const { return ds_; }  // nullptr once the dataset is gone
  int FieldOfColumn(int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
  // Titles and their colours change without resetting the rows.
  bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  // Views call fetchMore from their events: a reading error goes to `guard` (which shows it)
  // instead of out through the event loop.
  void SetGuard(std::function<void(const std::function<void()>&)> guard) { guard_ = std::move(guard); }

 Q_SIGNALS:
  void CurrentRowChanged(int row);

 private:
  void DataSetReset() override;
  void RowChanged(int row) override;
  void RowInserting(int row) override;
  void RowInserted(int row) override;
  void RowRemoving(int row) override;
  void RowRemoved(int row) override;
  void RowsFetching(int first, int last) override;
  void RowsFetched(int first, int last) override;
  void CurrentChanged(int row) override;
  void DataSetDestroying() override;
  DataSet* ds_;
  std::vector<Column> cols_;
  bool explicitCols_ = false;
  std::function<void(const std::function<void()>&)> guard_;
};

}  // namespace db
