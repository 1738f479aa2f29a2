#pragma once
// The list of monthly insurer invoices, with their collection state; from it the wizard issues a
// new one, and an invoice is corrected or its observations edited.
#include <QDialog>
#include <vector>

#include "billing/tdmf.h"
#include "billing/tdmmensual.h"

class QPushButton;
class QTableWidget;
class TklComboBox;

class TfFactmens : public QDialog {
  Q_OBJECT
 public:
  explicit TfFactmens(QWidget* parent = nullptr);

  int idFraEmitida = 0;

  TklComboBox *CbEmpresa, *CbSeguro, *CbCobro;
  QTableWidget* DBGrid1;
  QPushButton *BbNueva, *BbRectificar, *BbImprimir, *BbObs, *BbSalir;

  void CargarFacturas();
  void BbNuevaClick();
  void BbRectificarClick();
  void BbObsClick();
  void BbImprimirClick();
  const TdmMensual::Mensual* Actual() const;
  const std::vector<TdmMensual::Mensual>& Facturas() const { return filas_; }
  // The picture of the "€" column for a collection state ("S", "N" or "R").
  static QString PictureCobro(QChar estado);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void done(int r) override;

 private:
  void Situa(int id);
  Tdmf dm_;
  TdmMensual ops_{dm_};
  std::vector<TdmMensual::Mensual> filas_;
};
