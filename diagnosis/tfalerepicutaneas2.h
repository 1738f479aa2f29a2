#pragma once
// A patch-test allergen: its name and whether it is basic or optional.
#include <QDialog>

#include "diagnosis/tdmaler.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TfAlerEpicutaneas2 : public QDialog {
  Q_OBJECT
 public:
  TfAlerEpicutaneas2(Tdmaler& dm, const aler::Item& p, QWidget* parent = nullptr);
  bool swAlta = true;
  int idCreado = 0;
  void BbGuardarClick();

  QLineEdit* EdNombre;
  QComboBox* CbTipo;
  QPushButton *BbGuardar, *BbSalir;

 private:
  Tdmaler& dm_;
  int id_;
};
