#pragma once
#include <QDialog>

#include "billing/tdmservicios.h"
#include "billing/tflistamaestro.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TklDBEdit;

// "Servicios": the catalogue, with a search by name.
class TfServicios : public TfListaMaestro {
  Q_OBJECT
 public:
  explicit TfServicios(QWidget* parent = nullptr);
  TdmServicios dm;
  QLineEdit* EdBuscar;
  QToolButton* SbBaremos;  // the current service in every schedule
  QString orden = QStringLiteral("NOMBRE");
  void Nuevo() override;
  void Editar() override;
  void Borrar() override;
  void Cargar() override;
  void Baremos();
};

// The service editor: code (fixed once saved), name and VAT class.
class TfServicios2 : public QDialog {
  Q_OBJECT
 public:
  TfServicios2(TdmServicios& dm, QWidget* parent);
  TklDBEdit *DbEdCodigo, *DbEdNombre;
  QComboBox* CbIva;
  QPushButton *BbGuardar, *BbCancelar;
  void BbGuardarClick();

 private:
  TdmServicios& dm_;
};
