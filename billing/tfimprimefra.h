#pragma once
// "Imprimir Factura" (one invoice) and "Imprimir facturas" (the invoices of a period).
#include <QDialog>
#include <memory>

#include "billing/imprimefra.h"

// Whether the user working now may open monthly invoices (the access right of their menu item).
bool PuedeVerFacturasMensuales();

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QTextEdit;
class TfrFechas;
class TklComboBox;
class TklProgressBar;

class TfImprimefra : public QDialog {
  Q_OBJECT
 public:
  TfImprimefra(int idFra, QWidget* parent = nullptr);
  ~TfImprimefra() override;

  ImprimeFra imp;
  QLabel *LbFactura, *LbFecha, *LbImporte, *LbEmpresa, *LbSeguro, *LbPaciente, *LbEspecialidad;
  QTextEdit* MeObs;
  QCheckBox *CbSerMed, *CbSerObs, *CbFraObs, *CbFraLopd;
  QPushButton *BbVer, *BbImprimir, *BbSalir;
  void Imprimir(const QString& salida);

 protected:
  void done(int r) override;

 private:
  void Carga(int idFra);
};

class TfImprimeFraPer : public QDialog {
  Q_OBJECT
 public:
  explicit TfImprimeFraPer(QWidget* parent = nullptr);
  ~TfImprimeFraPer() override;

  TklComboBox *CbEmpresa, *CbSeguro;
  TfrFechas* FrFechas;
  QCheckBox *CbRectificadas, *CbSerMed, *CbSerObs, *CbFraObs, *CbFraLopd;
  QButtonGroup *RgTipo, *RgOrden;
  TklProgressBar* Progreso;
  QPushButton *BbVer, *BbImprimir, *BbSalir;
  FiltroFacturas Filtro() const;
  void ImprimirFacturas(const QString& salida);

 protected:
  void done(int r) override;
};
