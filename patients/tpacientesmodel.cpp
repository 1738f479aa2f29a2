/*
 * Table model for the patient list. The rows are a list of keys set from outside, and the columns
 * are descriptions with a field name, title and alignment. Row texts are read through lector_ in
 * batches of kLote keys, and lotes_ caches at most kLotesGuardados batches. The batches are
 * ordered by last use in usados_, so the least recently used one is evicted first.
 */
#include "patients/tpacientesmodel.h"

#include <QBrush>
#include <algorithm>

#include "core/widgets/gridhelpers.h"
#include "patients/tdmpax.h"

TPacientesModel::TPacientesModel(QObject* parent) : QAbstractTableModel(parent) {}

TPacientesModel::~TPacientesModel() = default;

void TPacientesModel::SetColumnas(std::vector<Columna> cols) {
  beginResetModel();
  cols_ = std::move(cols);
  // Header colours are reset with the columns, one empty value per column.
  titleColors_.assign(cols_.size(), QVariant());
  endResetModel();
}

QString TPacientesModel::Campo(int column) const {
  return column >= 0 && column < int(cols_.size()) ? cols_[size_t(column)].field.toUpper() : QString();
}

void TPacientesModel::SetClaves(std::vector<int> claves) {
  beginResetModel();
  claves_ = std::move(claves);
  // Cached batches are indexed by row position, so new keys make all of them stale.
  lotes_.clear();
  usados_.clear();
  endResetModel();
}

void TPacientesModel::Olvida() {
  lotes_.clear();
  usados_.clear();
  // Keeps the keys but drops the cached rows, and repaints every cell so they are read again.
  if (!claves_.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int TPacientesModel::FilaDeClave(int historia) const {
  // Linear search; the first row holding the key wins, and a missing key gives -1.
  auto it = std::find(claves_.begin(), claves_.end(), historia);
  return it == claves_.end() ? -1 : int(it - claves_.begin());
}

void TPacientesModel::LeeLote(int lote) const {
  const int first = lote * kLote;
  // The last batch can be short. For example, with 250 keys and batches of 100, batch 2 reads the
  // 50 keys from position 200.
  const int n = std::min(kLote, int(claves_.size()) - first);
  std::vector<TFilaPac> filas = lector_.Lee(claves_.data() + first, n);
  lotes_[lote] = std::move(filas);
  usados_.push_front(lote);
  // Evicts from the back of usados_, which holds the batch used longest ago.
  while (int(lotes_.size()) > kLotesGuardados) {
    lotes_.erase(usados_.back());
    usados_.pop_back();
  }
}

const TFilaPac* TPacientesModel::Fila(int row) const {
  if (row < 0 || row >= int(claves_.size())) return nullptr;
  const int lote = row / kLote;
  auto it = lotes_.find(lote);
  if (it == lotes_.end()) {
    try {
      LeeLote(lote);
    } catch (const std::exception&) {
      return nullptr;  // the grid shows the row empty; the next paint tries again
    }
    it = lotes_.find(lote);
  } else if (usados_.front() != lote) {
    usados_.remove(lote);
    usados_.push_front(lote);
  }
  return &it->second[size_t(row % kLote)];
}

QString TPacientesModel::Texto(int row, const QString& field) const {
  const TFilaPac* f = Fila(row);
  if (!f) return {};
  const QString name = field.toUpper();
  // These three columns go through Tdmpax's formatters, which also take lopdno; every other field
  // comes from the row's own Texto.
  if (name == QLatin1String("APPNOM")) return Tdmpax::TextoAPPNOM(f->appnom, f->lopdno);
  if (name == QLatin1String("DNI")) return Tdmpax::TextoDNI(f->dni, f->lopdno);
  if (name == QLatin1String("FNACI")) return Tdmpax::TextoFNACI(f->fnaci, f->lopdno);
  return f->Texto(name);
}

int TPacientesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(claves_.size()); }

int TPacientesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(cols_.size()); }

QVariant TPacientesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= int(cols_.size())) return {};
  if (role == Qt::DisplayRole) return Texto(index.row(), Campo(index.column()));
  // Each column's alignment is returned for every row.
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(cols_[size_t(index.column())].align);
  return {};
}

QVariant TPacientesModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || section < 0 || section >= int(cols_.size())) return QAbstractTableModel::headerData(section, o, role);
  if (role == Qt::DisplayRole) return cols_[size_t(section)].title;
  // Gives the grid the field name behind each column, not just its title.
  if (role == kGridFieldRole) return cols_[size_t(section)].field;
  if (role == Qt::ForegroundRole) return titleColors_[size_t(section)];
  return {};
}

bool TPacientesModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
  if (o != Qt::Horizontal || section < 0 || section >= int(cols_.size())) return false;
  // Both display and edit roles set the title. Only the foreground role sets the colour, and any
  // other role is refused without a signal.
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    cols_[size_t(section)].title = value.toString();
  else if (role == Qt::ForegroundRole)
    titleColors_[size_t(section)] = value;
  else
    return false;
  Q_EMIT headerDataChanged(o, section, section);
  return true;
}
