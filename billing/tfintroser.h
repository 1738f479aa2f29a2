#pragma once
#include <QDialog>

#include "billing/editsdatosfra.h"
#include "billing/tdmf.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class QAction;
class TklComboBox;
class TklEdFecha;

// "Introducción de servicios": one service line of a visit.
class TfIntroser : public QDialog {
  Q_OBJECT
 public:
  TfIntroser(Tdmf& dm, Tdmf::LineaServicio& linea, QWidget* parent);
  int paramIdCia = 1, paramIdTarifa = 0, paramIdFormaPagoSeguro = 1;

  TklEdFecha* EdFecha;
  QRadioButton *RbSeguro, *RbPaciente;
  QLineEdit *DbEdCodser, *EdPvp;
  QLabel *LbNomSer, *LbNomSerCom;
  QSpinBox* EdCant;
  TklComboBox *CbFormaPago, *CbMedico, *CbEmpresa, *CbTarifas;
  QPlainTextEdit* MeObs;
  QPushButton *BbGuardar, *BbSalir, *BbActualizar;
  QToolButton* SbBuscar;  // its menu: by the internal name (F1) or the insurer's (F2)
  QAction *miPornombreinterno, *miPornombredelseguro;

  void Prepara();  // what showing the window does
  bool BuscaPrecio();  // the fee look-up of the line's code; false when the schedule lacks it
  void RgFacturaraClick();
  void BbGuardarClick();
  // Looks the code up over the schedule's services by one of the two names.
  void Buscar(bool nombreInterno);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Imagenes();  // each picture beside its button while that button is ticked
  void CargarBaremos(int cia);
  void CargarFormasPago();
  void EmpresaDelMedico();
  void Nombres();
  Tdmf& dm_;
  Tdmf::LineaServicio& l_;
};

// "Facturar": the invoice of the visit's pending lines.
class TfFacturar : public QDialog, public EditsDatosFra {
  Q_OBJECT
 public:
  TfFacturar(Tdmf& dm, QWidget* parent);
  int idVisita = 0, idSeguro = 1, idSeguro2 = 0, idTarifa = 0, Historia = 0;
  bool swVisitasAnteriores = false;
  bool swEmitidoFra = false;

  TklComboBox* CbEmpresa;
  TklComboBox* CbDestinatario;
  TklEdFecha* EdFecha;
  QPlainTextEdit* MeObs;
  class QCheckBox* CbDatos;
  QWidget* PnDatos;
  QPushButton *BbFacturar, *BbSalir;

  void Prepara();
  void CargarDestinatarios();
  void BbFacturarClick();

 private:
  bool swCopago_ = false;
  int porCopago_ = 0;
  Tdmf& dm_;
};
