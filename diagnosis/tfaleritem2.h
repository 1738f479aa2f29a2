#pragma once
// The editor of a test of the catalogue: its name and whether it is basic or optional.
#include <QDialog>

#include "diagnosis/tdmaler.h"

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

class TfAlerItem2 : public QDialog {
  Q_OBJECT
 public:
  bool swAlta = true;
  int idCreado = 0;
  void BbGuardarClick();

  QLineEdit* EdNombre;
  QComboBox* CbTipo;
  QPushButton *BbGuardar, *BbSalir;

 protected:
  TfAlerItem2(Tdmaler& dm, const aler::Item& p, const char* name, QWidget* parent);
  // Saves the item as typed.
  virtual aler::Resultado Guarda(const aler::Item& p) = 0;

  Tdmaler& dm_;
  QFormLayout* form_;

 private:
  int id_;
};
