#include "core/db/datasetmodel.h"

namespace db {

DataSetModel::DataSetModel(DataSet* ds, QObject* parent) : QAbstractTableModel(parent), ds_(ds) {
  ds_->AddObserver(this);
  DataSetReset();
}

DataSetModel::~DataSetModel() { ds_->RemoveObserver(this); }

void DataSetModel::SetColumns(std::vector<Column> cols) {
  beginResetModel();
  cols_ = std::move(cols);
  explicitCols_ = true;
  endResetModel();
}

int DataSetModel::FieldOfColumn(int column) const {
  if (column < 0 || column >= int(cols_.size())) return -1;
  return ds_->FieldIndex(cols_[size_t(column)].field);
}

int DataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ds_->RecordCount(); }

int DataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(cols_.size()); }

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int f = FieldOfColumn(index.column());
  if (f < 0) return {};
  switch (role) {
    case Qt::DisplayRole: return ds_->RowText(index.row(), f);
    case Qt::EditRole: return ds_->RowValue(index.row(), f);
    case Qt::TextAlignmentRole: return QVariant::fromValue(cols_[size_t(index.column())].align);
    default: return {};
  }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(cols_.size()))
    return cols_[size_t(section)].title;
  return QAbstractTableModel::headerData(section, o, role);
}

void DataSetModel::DataSetReset() {
  beginResetModel();
  if (!explicitCols_) {
    cols_.clear();
    for (const FieldInfo& f : ds_->FieldInfos()) cols_.push_back({f.name, f.name});
  }
  endResetModel();
}

void DataSetModel::RowChanged(int row) { Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1)); }

void DataSetModel::RowInserting(int row) { beginInsertRows({}, row, row); }
void DataSetModel::RowInserted(int) { endInsertRows(); }
void DataSetModel::RowRemoving(int row) { beginRemoveRows({}, row, row); }
void DataSetModel::RowRemoved(int) { endRemoveRows(); }

void DataSetModel::CurrentChanged(int row) { Q_EMIT CurrentRowChanged(row); }

}  // namespace db
