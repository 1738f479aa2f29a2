/*
 * Declares the four invoice dialogs. Each keeps its own TdmFacturas, built from the Tdmf reference
 * passed in, and all but the deletion dialog keep the id of the invoice they work on. Callers read
 * the public sw flags once the dialog has closed.
 */
#pragma once
// The windows that act on an issued invoice: correcting it, its observations, its alternative
// addressee and deleting a company's last invoice.
#include <QDialog>

#include "billing/editsdatosfra.h"
#include "billing/tdmfacturas.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TklComboBox;
class TklEdFecha;

class TfRectificaFra : public QDialog {
  Q_OBJECT
 public:
  TfRectificaFra(Tdmf& dm, int idFra, QWidget* parent);
  bool swEmitidoFra = false;
  TklEdFecha* EdFecha;
  QPlainTextEdit* MeObs;
  QPushButton *BbFacturar, *BbSalir;
  void BbFacturarClick();

 private:
  TdmFacturas ops_;
  int idFra_;
};

class TfEditarObs : public QDialog {
  Q_OBJECT
 public:
  TfEditarObs(Tdmf& dm, int idFra, QWidget* parent);
  QLabel* LbObs;
  QPlainTextEdit* MeObs;
  QPushButton *BbGuardar, *BbSalir;

 private:
  TdmFacturas ops_;
  int idFra_;
};

// The billing-data edits and CreaEdits, PonEdits and LeeEdits come from EditsDatosFra.
class TfEditarDatosFra : public QDialog, public EditsDatosFra {
  Q_OBJECT
 public:
  TfEditarDatosFra(Tdmf& dm, int idFra, QWidget* parent);
  // swExiste means the data existed on opening. swRefrescar means the data was added or removed.
  bool swRefrescar = false, swExiste = false;
  QPushButton *BbGuardar, *BbSalir, *BbBorrar;
  void BbGuardarClick();
  void BbBorrarClick();

 private:
  TdmFacturas ops_;
  int idFra_;
};

class TfFacturaEliminar : public QDialog {
  Q_OBJECT
 public:
  TfFacturaEliminar(Tdmf& dm, QWidget* parent);
  bool swEliminado = false;
  TklComboBox* CbEmpresa;
  QPlainTextEdit* MeDatos;
  QPushButton* BbEliminar;
  void CbEmpresaSelect();
  void BbEliminarClick();

 private:
  TdmFacturas ops_;
  // Holds the last invoice loaded for the chosen company. Deletion uses its id.
  TdmFacturas::Ultima ultima_;
};
