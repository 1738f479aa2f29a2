#pragma once
// The monthly insurer invoice wizard: choose the lines (page 1 filters, page 2 list), then the date
// and observations (page 3) and issue.
#include <QDialog>
#include <vector>

#include "billing/tdmf.h"
#include "billing/tdmmensual.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;
class TklComboBox;
class TklEdFecha;

class TfFactmensnew : public QDialog {
  Q_OBJECT
 public:
  explicit TfFactmensnew(QWidget* parent = nullptr);

  int idFraEmitida = 0;  // the invoice just issued, 0 when none

  QStackedWidget* PageControl1;
  TklComboBox *CbEmpresa, *CbSeguro, *CbMedico, *CbEspecialidad, *CbFormap;
  TklEdFecha *EdDesde, *EdHasta, *EdFechaFra;
  QLabel *LbEmpresa, *LbSeguro, *LbMedico, *LbEspecialidad, *LbFP, *LbFechas, *LbTotales, *LbPaso;
  QTableWidget* LvServicios;
  QPlainTextEdit* MeObs;
  QPushButton *BbAnterior, *BbSiguiente, *BbSalir, *BbMarcar, *BbDesmarcar, *BbEmitir;

  void BbSiguienteClick();
  void BbAnteriorClick();
  void CargarServicios();
  void BbEmitirClick();
  // Line ids of the checked line rows.
  std::vector<int> Elegidas() const;

 protected:
  void done(int r) override;

 private:
  void Paso(int n);
  void Marca(int row, bool marcado);
  void Pinta(int row);
  void ItemCambiado(QTableWidgetItem* it);
  Tdmf dm_;
  TdmMensual ops_{dm_};
  std::vector<TdmMensual::Servicio> lista_;
  bool cargando_ = false;
};
