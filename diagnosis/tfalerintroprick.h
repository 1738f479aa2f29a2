#pragma once
// A prick test of a patient against one panel: papule and erythema in mm, crosses and CAP per test,
// optional tests without a reading hidden until "Mostrar pruebas opcionales".
#include <QDialog>
#include <vector>

#include "diagnosis/tdmaler.h"

class QCheckBox;
class QPushButton;
class QTableWidget;

class TfAlerIntroPrick : public QDialog {
  Q_OBJECT
 public:
  enum Col { cPrueba, cPapula, cEritema, cCruces, cCap };
  TfAlerIntroPrick(Tdmaler& dm, QWidget* parent = nullptr);

  int idPrick = 0;
  int historia = 0;
  int idVisita = 0;
  QString NomPax;
  bool swAlta = true;
  int idCreado = 0;  // the saved header; 0 after "Salir"

  // The list of the panel with the saved readings of idCreado (when editing), filtered.
  void CargaDatosPrick();
  void BbGuardarClick();
  void Filtra();

  std::vector<aler::FilaPrick> Filas() const;  // the list as the grid holds it
  QTableWidget* DBGrid1;
  QCheckBox* CbOpcionales;
  QPushButton *BbGuardar, *BbSalir;

 protected:
  void done(int r) override;
  void showEvent(QShowEvent* e) override;

 private:
  Tdmaler& dm_;
  std::vector<aler::FilaPrick> filas_;
  bool mostrado_ = false;
};
