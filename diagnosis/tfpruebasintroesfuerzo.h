#pragma once
// A stress test of a patient: every value typed, FVC, FEV1 and PEF at rest, during and after the
// exercise, the thresholds, the result and remarks.
#include <QDialog>
#include <map>

#include "diagnosis/tdmaler.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfPruebasIntroEsfuerzo : public QDialog {
  Q_OBJECT
 public:
  TfPruebasIntroEsfuerzo(Tdmaler& dm, QWidget* parent = nullptr);

  QString NomPax;
  int historia = 0, idVisita = 0;
  bool swAlta = true;
  int idCreado = 0;

  void CargaDatos();
  void BbGuardarClick();

  std::map<QString, QLineEdit*> Campos;  // by column, RESULTADO aside
  QComboBox* CbResultado;
  QLabel* LbFecha;
  QPushButton *BbGuardar, *BbSalir;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  Tdmaler& dm_;
  bool mostrado_ = false;
};
