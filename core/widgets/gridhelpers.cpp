/*
 * Helpers that work through a QTableView's model. Column fields, titles and title colours are read
 * and written as horizontal header data, except that a db::DataSetModel supplies fields from its
 * Columns(). The scroll-bar routines compare GridRecordCount with GridVisibleRows. Depending on
 * the result, they either force the vertical bar off or nudge the grid's size so the view
 * recomputes it.
 */
#include "core/widgets/gridhelpers.h"

#include <QApplication>
#include <QBrush>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

#include "core/db/datasetmodel.h"

namespace {

// Null for any other model, and for a grid with no model.
const db::DataSetModel* DsModel(const QTableView* grid) { return qobject_cast<const db::DataSetModel*>(grid->model()); }

// Guards every per-column accessor: a missing model or an out-of-range index yields an empty value
// or no change.
bool ValidColumn(const QTableView* grid, int column) {
  return grid->model() && column >= 0 && column < grid->model()->columnCount();
}

}  // namespace

QString GridColumnField(const QTableView* grid, int column) {
  if (!ValidColumn(grid, column)) return {};
  // Indexes Columns() by the model's column count already checked above, relying on one entry per
  // model column.
  if (const db::DataSetModel* m = DsModel(grid)) return m->Columns()[size_t(column)].field;
  const QVariant field = grid->model()->headerData(column, Qt::Horizontal, kGridFieldRole);
  // Fallback order: the field role, then the display title, so a plain model without field data
  // matches fields by column title.
  return field.isValid() ? field.toString() : grid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int GridColumnOfField(const QTableView* grid, const QString& field) {
  const int n = grid->model() ? grid->model()->columnCount() : 0;
  for (int c = 0; c < n; ++c)
    if (GridColumnField(grid, c).compare(field, Qt::CaseInsensitive) == 0) return c;
  return -1;
}

QString GridColumnTitle(const QTableView* grid, int column) {
  if (!ValidColumn(grid, column)) return {};
  return grid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void SetGridColumnTitle(QTableView* grid, int column, const QString& title) {
  // An unchanged title is not written again.
  if (!ValidColumn(grid, column) || GridColumnTitle(grid, column) == title) return;
  grid->model()->setHeaderData(column, Qt::Horizontal, title, Qt::DisplayRole);
}

void SetGridTitleColor(QTableView* grid, int column, const QColor& color) {
  if (!ValidColumn(grid, column)) return;
  // An invalid colour stores an empty QVariant, removing the role so the header uses its default
  // colour and GridTitleColor returns an invalid colour.
  grid->model()->setHeaderData(column, Qt::Horizontal, color.isValid() ? QVariant(QBrush(color)) : QVariant(),
                               Qt::ForegroundRole);
}

QColor GridTitleColor(const QTableView* grid, int column) {
  if (!ValidColumn(grid, column)) return {};
  const QVariant v = grid->model()->headerData(column, Qt::Horizontal, Qt::ForegroundRole);
  // Accepts a stored brush or a plain colour; an empty value gives an invalid QColor.
  if (v.canConvert<QBrush>()) return v.value<QBrush>().color();
  return v.value<QColor>();
}

int GridRecordCount(const QTableView* grid) {
  // Over a DataSetModel a missing or inactive dataset counts as 0, whatever the model's rowCount
  // says.
  if (const db::DataSetModel* m = DsModel(grid)) return m->Data() && m->Data()->Active() ? m->Data()->RecordCount() : 0;
  return grid->model() ? grid->model()->rowCount() : 0;
}

int GridVisibleRows(const QTableView* grid) {
  const int row = grid->verticalHeader()->defaultSectionSize();
  // Integer division drops a partly visible row: a 205-pixel viewport with 20-pixel rows gives 10.
  // A zero row size gives 0 instead of dividing by zero.
  return row > 0 ? grid->viewport()->height() / row : 0;
}

bool RefrescaScrollGrid(QTableView* grid) {
  // With zero or one record nothing changes, including the scroll-bar policy.
  if (GridRecordCount(grid) > 1) {
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const QSize s = grid->size();
    grid->resize(s.width() + 1, s.height());
    grid->resize(s);
  }
  return true;
}

void ResaltaColGrid(QTableView* grid, const QString& field) {
  const int n = grid->model() ? grid->model()->columnCount() : 0;
  const QColor text = grid->palette().color(QPalette::WindowText);
  for (int c = 0; c < n; ++c)
    SetGridTitleColor(grid, c, GridColumnField(grid, c).compare(field, Qt::CaseInsensitive) == 0 ? QColor(Qt::red) : text);
}

void AjustaPrimeraColGrid(QTableView* grid) {
  if (!grid->model() || grid->model()->columnCount() == 0) return;
  // Logical index of the leftmost visible column, so a moved column is still the one widened.
  const int first = grid->horizontalHeader()->logicalIndex(0);
  if (GridRecordCount(grid) > GridVisibleRows(grid)) {
    // Leaves room for the scroll bar: a 400-pixel grid gets a 370-pixel first column, or 395 when
    // everything fits.
    grid->setColumnWidth(first, grid->width() - 30);
    RefrescaScrollGrid(grid);
  } else {
    grid->setColumnWidth(first, grid->width() - 5);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
}

void OcultaScrollGrid(QTableView* grid) {
  if (GridRecordCount(grid) > GridVisibleRows(grid))
    RefrescaScrollGrid(grid);
  else
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int GridTextWidth(const QTableView* grid, const QString& pattern) {
  const QFontMetrics fm(grid->font());
  // Starts from '0' and keeps the widest digit. If '8' is widest, "00/00" is measured as "88/88",
  // then 10 pixels are added for margins.
  QChar ancho = u'0';
  for (const QChar d : QStringLiteral("123456789"))
    if (fm.horizontalAdvance(d) > fm.horizontalAdvance(ancho)) ancho = d;
  QString muestra = pattern;
  muestra.replace(u'0', ancho);
  return fm.horizontalAdvance(muestra) + 10;
}
