/*
 * Adapts a DataSet to Qt's table model for grids. The model registers itself as an observer when
 * it is built, and turns each dataset notification into the matching begin/end call of
 * QAbstractTableModel. Because the dataset sends RowInserting before a row is added and
 * RowInserted after it (and likewise for removals and fetched batches), views see the row count
 * change between those calls. Cells are read by row index through RowText/RowValue, so painting
 * never moves the cursor. Once DataSetDestroying arrives, ds_ is null and the model reports no
 * rows, no cells and no more to fetch.
 */
#include "core/db/datasetmodel.h"

#include <QBrush>

namespace db {

DataSetModel::DataSetModel(DataSet* ds, QObject* parent) : QAbstractTableModel(parent), ds_(ds) {
  // Builds the columns at once, so a dataset that is already open shows its fields without waiting
  // for a reset.
  ds_->AddObserver(this);
  DataSetReset();
}

DataSetModel::~DataSetModel() {
  // ds_ is null after DataSetDestroying, and that dataset no longer exists to be told.
  if (ds_) ds_->RemoveObserver(this);
}

void DataSetModel::SetColumns(std::vector<Column> cols) {
  beginResetModel();
  cols_ = std::move(cols);
  // An explicit list, even an empty one, is kept across later dataset resets instead of being
  // rebuilt from the field names.
  explicitCols_ = true;
  endResetModel();
}

int DataSetModel::FieldOfColumn(int column) const {
  if (!ds_ || column < 0 || column >= int(cols_.size())) return -1;
  // The field is looked up by name on every call. A column naming a field the current select lacks
  // gives -1, and data() then returns an empty cell.
  return ds_->FieldIndex(cols_[size_t(column)].field);
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !ds_ ? 0 : ds_->RecordCount();
}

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
  if (o == Qt::Horizontal && section >= 0 && section < int(cols_.size())) {
    const Column& c = cols_[size_t(section)];
    if (role == Qt::DisplayRole) return c.title;
    // An invalid colour falls through to the base class, so the style decides.
    if (role == Qt::ForegroundRole && c.titleColor.isValid()) return c.titleColor;
  }
  return QAbstractTableModel::headerData(section, o, role);
}

bool DataSetModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
  if (o != Qt::Horizontal || section < 0 || section >= int(cols_.size())) return false;
  Column& c = cols_[size_t(section)];
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    c.title = value.toString();
  else if (role == Qt::ForegroundRole)
    c.titleColor = value.userType() == QMetaType::QBrush ? value.value<QBrush>().color() : value.value<QColor>();
  else
    return false;
  // A title set by hand makes the columns explicit, so the next DataSetReset keeps it instead of
  // going back to field names.
  explicitCols_ = true;
  Q_EMIT headerDataChanged(o, section, section);
  return true;
}

void DataSetModel::DataSetReset() {
  beginResetModel();
  // Without explicit columns, each reset gives one column per field, titled with the field's name.
  if (!explicitCols_) {
    cols_.clear();
    for (const FieldInfo& f : ds_->FieldInfos()) cols_.push_back({f.name, f.name});
  }
  endResetModel();
}

// The whole row is marked changed across every column, because the dataset reports the row and not
// which field changed.
void DataSetModel::RowChanged(int row) { Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1)); }

void DataSetModel::RowInserting(int row) { beginInsertRows({}, row, row); }
void DataSetModel::RowInserted(int) { endInsertRows(); }
void DataSetModel::RowRemoving(int row) { beginRemoveRows({}, row, row); }
void DataSetModel::RowRemoved(int) { endRemoveRows(); }

void DataSetModel::RowsFetching(int first, int last) { beginInsertRows({}, first, last); }
void DataSetModel::RowsFetched(int, int) { endInsertRows(); }

bool DataSetModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && ds_ && ds_->CanFetchMore();
}

// A null guard means a reading error leaves through the view's event handler.
void DataSetModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  if (guard_)
    guard_([this] { ds_->FetchMore(); });
  else
    ds_->FetchMore();
}

void DataSetModel::CurrentChanged(int row) { Q_EMIT CurrentRowChanged(row); }

// A grid may outlive a dataset of its window.
void DataSetModel::DataSetDestroying() {
  // The reset brackets the change of ds_, so views drop their rows while the model still answers
  // consistently.
  beginResetModel();
  ds_ = nullptr;
  endResetModel();
}

}  // namespace db
