/*
 * Provides a DataSetModel subclass and the helpers the lookup dialogs share. The model keeps
 * horizontal title colours itself and sizes and aligns its columns from the dataset's field types.
 * The free functions build the result grid and bind it to a dataset in both directions. They also
 * check the table and field names a search will use and read the chosen record's key and values
 * back.
 */
#include "core/widgets/tbrowsemodel.h"

#include <algorithm>

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

#include "core/db/database.h"
#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/msgbox.h"

QVariant TBrowseModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::ForegroundRole) {
    // Only colours stored through setHeaderData are returned; every other section gets an empty
    // value and the header's own colour.
    const auto it = colores_.find(section);
    return it == colores_.end() ? QVariant() : it->second;
  }
  return db::DataSetModel::headerData(section, o, role);
}

bool TBrowseModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
  // Other roles and the vertical header go to the base model; the signal makes the header repaint
  // the new colour.
  if (o != Qt::Horizontal || role != Qt::ForegroundRole) return db::DataSetModel::setHeaderData(section, o, value, role);
  colores_[section] = value;
  Q_EMIT headerDataChanged(o, section, section);
  return true;
}

int TBrowseModel::AjustaColumnas(QTableView* grid) {
  const QFontMetrics fm(grid->font());
  const QFontMetrics fh(grid->horizontalHeader()->font());
  // The width of '0' is the unit every character count below is multiplied by.
  const int car = fm.horizontalAdvance(QLatin1Char('0'));
  // Works on a copy of the columns and writes it back with SetColumns once all alignments are set.
  std::vector<Column> cols = Columns();
  std::vector<int> anchos;
  for (int c = 0; c < int(cols.size()); ++c) {
    const int f = FieldOfColumn(c);
    int chars = 10;
    // A column not bound to a field keeps 10 characters and its own alignment.
    if (f >= 0) {
      const db::FieldInfo& fi = Data()->FieldInfos()[size_t(f)];
      bool numero = true;
      // The first switch sizes numbers and marks them right-aligned; the second sizes text and
      // dates. Other types keep 10 characters, left-aligned.
      switch (fi.type) {
        case db::FieldType::SmallInt: chars = 6; break;
        case db::FieldType::Integer: chars = fi.scale < 0 ? 12 : 8; break;
        case db::FieldType::BigInt:
        case db::FieldType::Float:
        case db::FieldType::Double: chars = 14; break;
        default: numero = false; break;
      }
      switch (fi.type) {
        case db::FieldType::Char:
        // Text length is held between 4 and 40: a VarChar(100) counts as 40, a Char(1) as 4.
        case db::FieldType::VarChar: chars = std::clamp(fi.size, 4, 40); break;
        case db::FieldType::Date: chars = 10; break;
        case db::FieldType::Time: chars = 8; break;
        case db::FieldType::Timestamp: chars = 19; break;
        default: break;
      }
      cols[size_t(c)].align = (numero ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }
    // The wider of the data and the title plus 8, then 10 more. With a 7-pixel '0', a Date gets 70
    // against a 50-pixel title's 58, so 80.
    anchos.push_back(std::max(chars * car, fh.horizontalAdvance(cols[size_t(c)].title) + 8) + 10);
  }
  SetColumns(cols);
  int total = 0;
  for (int c = 0; c < int(anchos.size()); ++c) {
    // Widths are applied only while the grid shows this model, but the total is summed either way.
    if (grid->model() == this) grid->setColumnWidth(c, anchos[size_t(c)]);
    total += anchos[size_t(c)];
  }
  return total;
}

void PintaGrid(QTableView* grid, unsigned rgb) {
  QPalette p = grid->palette();
  // Only the Base role changes, the cells' background; QColor::fromRgb(QRgb) ignores the value's
  // alpha.
  p.setColor(QPalette::Base, QColor::fromRgb(rgb));
  grid->setPalette(p);
}

void MuestraErrorBusqueda(const std::exception& e) {
  // Database errors show their own Message(); any other exception shows what() as UTF-8.
  const auto* dbe = dynamic_cast<const db::Error*>(&e);
  ShowMessage(dbe ? dbe->Message() : QString::fromUtf8(e.what()), QStringLiteral("Error"), MsgIcon::Error);
}

void CompruebaNombres(const QStringList& nombres) {
  for (const QString& n : nombres)
    if (!db::IsPlainIdentifier(n))
      throw db::Error(QStringLiteral("Nombre no válido en la búsqueda: '%1'").arg(n), QStringLiteral("Busqueda"));
}

void CompruebaNombres(const QString& tabla, const std::array<QString, 5>& campos) {
  // The table and the first two fields are always checked, even when empty; the last three only
  // when set.
  QStringList nombres{tabla, campos[0], campos[1]};
  for (size_t n = 2; n < campos.size(); ++n)
    if (!campos[n].isEmpty()) nombres << campos[n];
  CompruebaNombres(nombres);
}

QTableView* GridBusqueda(QWidget* parent) {
  auto* grid = new QTableView(parent);
  grid->setObjectName(QStringLiteral("DBGrid1"));
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setTabKeyNavigation(false);
  // Rows are the font height plus 6, which GridVisibleRows divides the viewport by.
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setHighlightSections(false);
  return grid;
}

TBrowseModel* EnlazaGrid(QTableView* grid, db::DataSet* ds, QObject* owner, const std::function<void(int)>& alMoverse) {
  auto* model = new TBrowseModel(ds, owner);
  grid->setModel(model);
  // Selecting a row moves the dataset's cursor. The move is skipped when the cursor is already
  // there, so the model's own row change does not start another move.
  QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, owner,
                   [ds](const QModelIndex& cur) {
                     if (cur.isValid() && ds->Active() && ds->RecNo() != cur.row()) ds->MoveTo(cur.row());
                   });
  // The caller learns of each row change. Both connections use owner as context, so they end when
  // owner is destroyed.
  QObject::connect(model, &db::DataSetModel::CurrentRowChanged, owner, alMoverse);
  return model;
}

QStringList CamposNoVacios(const std::array<QString, 5>& campos) {
  QStringList c;
  for (const QString& campo : campos)
    if (!campo.isEmpty()) c << campo;
  return c;
}

void LeeEleccion(db::DataSet& ds, const std::array<QString, 5>& campos, bool numerica, int& clave,
                 QString& claveTexto, std::array<QVariant, 5>& valores) {
  // campos[0] is the key. Only one of clave and claveTexto is written; the other keeps its value.
  if (numerica)
    clave = ds.FieldByName(campos[0]).AsInt();
  else
    claveTexto = ds.FieldByName(campos[0]).AsString();
  for (size_t n = 0; n < campos.size(); ++n)
    valores[n] = campos[n].isEmpty() ? QVariant() : ds.FieldByName(campos[n]).AsVariant();
}
