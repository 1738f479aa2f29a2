#pragma once
// "Exportar Datos": one of five fixed queries (visits, invoices, services, collections, patients) in a
// grid, its columns chosen by the user and exported to CSV or XML.
#include <QDate>
#include <QDialog>
#include <array>

#include "billing/tdmexportar.h"
#include "billing/tdmf.h"
#include "core/db/dataset.h"

class QListWidget;
class QPushButton;
class QTabWidget;
class TfrFechas;
class TklDBGrid;

// "Seleccionar columnas": the active tab's columns, each with its check.
class TfExpDatosSel : public QDialog {
  Q_OBJECT
 public:
  explicit TfExpDatosSel(QWidget* parent = nullptr);
  QListWidget* CheckListBox1;
  QPushButton *BbMarcar, *BbDesmarcar, *BbInvertir, *BbOk, *BbCancelar;
};

class TfExportarDatos : public QDialog {
  Q_OBJECT
 public:
  explicit TfExportarDatos(QWidget* parent = nullptr);

  Tdmf dm;  // its read transaction ends with the window
  db::DataSet IbqExportar;  // on dm's read transaction, closed before it ends
  QTabWidget* PageControl1;
  std::array<TfrFechas*, 4> Fechas{};  // visits, invoices, services, collections; patients have none
  QPushButton *BbVer, *BbSeleccionar, *BbExportar, *BbSalir;
  TklDBGrid* DBGrid1;
  std::array<QListWidget*, 5> Columnas{};  // one hidden list per tab, filled by its first "Ver"
  TfExpDatosSel* Seleccion;

  Exportar::Pestana Activa() const;
  void Ver();
  // Shows the column dialog; "Ok" keeps its choice for the tab and the grid.
  void SeleccionarColumnas();
  void Exporta(const QString& fichero = {}, TTipoExportacion tipo = TTipoExportacion::Csv);

 protected:
  void done(int r) override;

 private:
  void CambiaPestana();
  void AplicaColumnas();
  QDate desde_, hasta_;  // of the query the grid shows
};
