#pragma once
// A vaccine: its name, the arm of the first dose, whether arms alternate, and its nine dose labels.
#include <QDialog>
#include <array>

#include "diagnosis/tdmaler.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TfAlerVacunas2 : public QDialog {
  Q_OBJECT
 public:
  TfAlerVacunas2(Tdmaler& dm, const aler::Vacuna& v, QWidget* parent = nullptr);
  bool swAlta = true;
  int idCreado = 0;  // the saved vaccine; 0 when left without saving
  void BbGuardarClick();

  QLineEdit* EdNombre;
  QComboBox* CbBrazo;
  QCheckBox* CbAlternar;
  std::array<QLineEdit*, 9> EdDosis;
  QPushButton *BbGuardar, *BbSalir;

 private:
  Tdmaler& dm_;
  int id_;
};
