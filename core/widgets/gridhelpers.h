#pragma once
// Routines for data grids: columns by their bound field, title colours and the vertical scroll
// bar. A grid is a QTableView; over a db::DataSetModel its columns are the model's columns.
#include <QColor>
#include <QtGlobal>
#include <QString>

class QTableView;

// Other models name a column's field as horizontal header data under this role.
inline constexpr int kGridFieldRole = Qt::UserRole + 0x4B4C;

// The field bound to a column (logical index); for other models, the header's field role, or
// else its title.
QString GridColumnField(const QTableView* grid, int column);
// The logical column bound to the field (letter case ignored), or -1.
int GridColumnOfField(const QTableView* grid, const QString& field);
QString GridColumnTitle(const QTableView* grid, int column);
void SetGridColumnTitle(QTableView* grid, int column, const QString& title);
// Title colours go to the model as ForegroundRole header data; a model that does not take them
// (db::DataSetModel as it stands) keeps its titles in the header's own colour.
void SetGridTitleColor(QTableView* grid, int column, const QColor& color);
QColor GridTitleColor(const QTableView* grid, int column);  // invalid when none is set
// The records the grid's dataset has fetched so far (the model's rows for other models).
int GridRecordCount(const QTableView* grid);
// Whole data rows the grid has room for.
int GridVisibleRows(const QTableView* grid);

// Width a column needs for a text of the pattern's shape ("00/00/0000 00:00": every 0 stands for
// the widest digit) in the grid's font, with the cell's margins.
int GridTextWidth(const QTableView* grid, const QString& pattern);

// With more than one record, widens the grid by one pixel and narrows it again, so the grid works
// out its vertical scroll bar anew. Always true.
bool RefrescaScrollGrid(QTableView* grid);
// The title of the column bound to `field` red, every other title in the window-text colour.
void ResaltaColGrid(QTableView* grid, const QString& field);
// More records than rows: first column = grid width - 30 and the scroll bar refreshed; otherwise
// first column = grid width - 5 and no vertical scroll bar.
void AjustaPrimeraColGrid(QTableView* grid);
// More records than rows: the scroll bar refreshed; otherwise no vertical scroll bar.
void OcultaScrollGrid(QTableView* grid);
