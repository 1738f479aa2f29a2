/*
 * Declares the payment-method list window, which owns its TdmFormasp and reloads it through
 * Cargar. It also declares the editor dialog, which borrows that same data module by reference.
 */
#pragma once
#include <QDialog>

#include "billing/tdmformasp.h"
#include "billing/tflistamaestro.h"

class QRadioButton;
class QPushButton;
class TklDBEdit;

// "Formas de pago".
class TfFormasp : public TfListaMaestro {
  Q_OBJECT
 public:
  explicit TfFormasp(QWidget* parent = nullptr);
  TdmFormasp dm;
  void Nuevo() override;
  void Editar() override;
  void Borrar() override;
  void Cargar() override { dm.Cargar(); }
};

// The payment-method editor.
class TfFormasp2 : public QDialog {
  Q_OBJECT
 public:
  TfFormasp2(TdmFormasp& dm, QWidget* parent);
  TklDBEdit* DbEdNombre;
  QRadioButton *RbPrivados, *RbSeguros;
  QPushButton *BbGuardar, *BbSalir;
  void BbGuardarClick();

 private:
  TdmFormasp& dm_;
};
