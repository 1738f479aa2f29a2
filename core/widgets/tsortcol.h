#pragma once
// Sortable grid columns: which fields may be sorted, the active one and its direction. The
// active column's title is red with an arrow; SortSql gives the ORDER BY clause for the list.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QTableView;

class TSortCol {
 public:
  TSortCol();
  virtual ~TSortCol();
  TSortCol(const TSortCol&) = delete;
  TSortCol& operator=(const TSortCol&) = delete;

  QStringList Columnas;  // field names of the sortable columns
  QString ColActiva;
  bool Desc = false;

  bool EsColOrdenable(const QString& vcol) const;  // letter case ignored
  // Drops the arrows from every title, then marks the active column: red title + " " + arrow.
  void ResaltaSortCol(QTableView* vGrid);
  QString SortSql() const;  // " order by " + ColActiva (+ " desc")

  // A click on the title of `field`: a new column sorts ascending, the active one turns its
  // direction. False (nothing changes) when the column is not sortable.
  bool ClickTitulo(const QString& field);
  // Makes the grid's titles work: the hand cursor over sortable titles, and a click on one
  // does ClickTitulo, ResaltaSortCol and then `recarga` (which reopens the list with SortSql).
  void Conecta(QTableView* vGrid, std::function<void()> recarga);

  static QString FlechaAsc() { return QString(QChar(0x2193)); }
  static QString FlechaDesc() { return QString(QChar(0x2191)); }

 private:
  QString flechas[2];  // ascending, descending
  QPointer<QObject> conexion_;
};
