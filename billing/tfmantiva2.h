#pragma once
#include <QDialog>

#include "billing/tdmiva.h"

class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TklDBEdFecha;
class TklDBGrid;

// "IVA": the VAT periods of classes 1 to 3, one page each.
class TfMantIva2 : public QDialog {
  Q_OBJECT
 public:
  explicit TfMantIva2(QWidget* parent = nullptr);
  TdmIva dm;
  QTabWidget* PageControl1;
  TklDBGrid* Grids[4] = {};
  int Clase() const;  // the page shown: its VAT class (0 on the "IVA" page)
  void Nuevo();
  void Editar();
  void Eliminar();

 private:
  void PaginaCambiada();
  void AbreEditor(const QString& caption);
};

// The VAT period editor.
class TfMantiva22 : public QDialog {
  Q_OBJECT
 public:
  TfMantiva22(TdmIva& dm, QWidget* parent);
  TklDBEdFecha *DbEdIni, *DbEdFin;
  QSpinBox* EdIva;
  QPushButton *BbGuardar, *BbSalir;
  void BbGuardarClick();

 private:
  TdmIva& dm_;
};
