/*
 * Declares the period-invoicing dialog: combos and date edits for the filter, a page control, a
 * preview grid, a result log and two progress bars. The dialog owns its data module and the
 * operations object that works on it.
 */
#pragma once
// Period invoicing: one invoice per visit of a date range for its insurer lines, previewed first.
#include <QDialog>
#include <vector>

#include "billing/tdmf.h"
#include "billing/tdmmensual.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class TklComboBox;
class TklEdFecha;

class TfFacturarPeriodo : public QDialog {
  Q_OBJECT
 public:
  explicit TfFacturarPeriodo(QWidget* parent = nullptr);

  QStackedWidget* PageControl1;
  TklComboBox *CbFormap, *CbMedico, *CbEmpresa, *CbSeguro;
  TklEdFecha *EdDesde, *EdHasta, *EdFechaFija;
  QRadioButton *RbFechaVisita, *RbFechaFija;
  QTableWidget* SgPreliminar;
  QPlainTextEdit* MeResultado;
  QProgressBar *PbVisitas, *PbFacturas;
  QPushButton *BbPreliminar, *BbFacturar, *BbVolver, *BbSalir;

  void BbPreliminarClick();
  void BbFacturarClick();

 private:
  TdmMensual::FiltroPeriodo Filtro() const;
  void Botones(bool activos);
  Tdmf dm_;
  // This member is declared after dm_, so dm_ is already constructed when ops_ binds to it.
  // Swapping the two members would hand ops_ an object that is not yet built.
  TdmMensual ops_{dm_};
};
