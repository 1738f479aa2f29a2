#pragma once
// Entering or modifying one collection: its invoices, typed by number or picked from the pending
// list, with the amounts collected and written off. Nothing is written until "Guardar cobro".
#include <QDialog>
#include <vector>

#include "billing/tdmcobros.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TklComboBox;
class TklEdFecha;

class TfCobrosintro : public QDialog {
  Q_OBJECT
 public:
  TfCobrosintro(int idCobro, QWidget* parent = nullptr);

  bool swGuardado = false;
  std::vector<int> arListaId;  // what the picker returned

  TklComboBox *CbEmpresa, *CbSeguro;
  TklEdFecha* EdFecha;
  QLineEdit *EdObs, *EdSerie, *EdFactura, *EdImporte, *EdImporteInc;
  QLabel* LbNumero;
  QTableWidget* SgLineas;
  QPushButton *BbBuscar, *BbNuevaFra, *BbGuardarFra, *BbCancelar, *BbEliminar, *BbGuardar, *BbSalir;

  const TdmCobros::Cobro& Cobro() const { return cobro_; }
  void BbBuscarClick();
  void InsertarFra(int idFra);
  void BbNuevaFraClick();
  void SalirFactura();      // leaving the number field
  void SalirImporte();      // leaving the amount field
  void SalirImporteInc();   // leaving the uncollectable field
  void BbGuardarFraClick();
  void BbEliminarClick();
  void BbGuardarClick();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void done(int r) override;

 private:
  void SetEditMode(bool edicion);
  void Muestra();
  void MuestraLinea();
  TdmCobros dm_;
  TdmCobros::Cobro cobro_;
  TdmCobros::Linea linea_;  // the line being edited
  int editando_ = -1;       // its index, lineas.size() for a new one; -1 browsing
};
