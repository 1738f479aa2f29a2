#pragma once
// A patch test of a patient: the readings at 24, 48, 72 and 96 hours and a remark per allergen,
// optional allergens without a reading hidden until "Mostrar pruebas opcionales".
#include <QDialog>

#include "diagnosis/tdmaler.h"

class QCheckBox;
class QPushButton;
class QTableWidget;

class TfAlerIntroEpicutaneas : public QDialog {
  Q_OBJECT
 public:
  enum Col { cPrueba, c24, c48, c72, c96, cObs };
  TfAlerIntroEpicutaneas(Tdmaler& dm, QWidget* parent = nullptr);

  QString NomPax;
  int historia = 0, idVisita = 0;
  bool swAlta = true;
  int idCreado = 0;

  void CargaDatos();
  void Filtra();
  void BbGuardarClick();
  std::vector<aler::FilaEpicutanea> Filas() const;

  QTableWidget* DBGrid1;
  QCheckBox* CbOpcionales;
  QPushButton *BbGuardar, *BbSalir;

 protected:
  void done(int r) override;
  void showEvent(QShowEvent* e) override;

 private:
  Tdmaler& dm_;
  std::vector<aler::FilaEpicutanea> filas_;
  bool mostrado_ = false;
};
