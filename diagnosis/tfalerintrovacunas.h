#pragma once
// A vaccine course of a patient: its composition and its doses, newest first, each with date, dose,
// arm, FEV1 and remarks; a new dose comes with the schedule's next label and the next arm proposed.
#include <QDialog>

#include "diagnosis/tdmaler.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;
class QToolButton;

class TfAlerIntroVacunas : public QDialog {
  Q_OBJECT
 public:
  TfAlerIntroVacunas(Tdmaler& dm, QWidget* parent = nullptr);

  QString NomPax;
  int idVacuna = 0, historia = 0, idVisita = 0;
  bool swAlta = true;
  int idCreado = 0;  // the course's header

  void CargaDetalle();
  void Nuevo();
  void Editar();
  void Eliminar();
  void BbGuardarClick();
  void EditaComposicion();

  QLineEdit* EdComposicion;
  QToolButton* SbComposicion;
  QTableWidget* DBGrid1;
  QPushButton *BbNuevo, *BbEditar, *BbEliminar, *BbSalir;
  QGroupBox* PnDatos;
  QLabel* LbApunte;
  QDateEdit* EdFecha;
  QTimeEdit* EdHora;
  QLineEdit *EdDosis, *EdFev1, *EdObs, *EdObsInternas;
  QComboBox* CbBrazo;
  QPushButton *BbGuardar, *BbCancelar;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  Tdmaler& dm_;
  aler::Vacuna vacuna_;
  std::vector<aler::Dosis> dosis_;
  int editando_ = 0;
  bool cambiado_ = false, mostrado_ = false;
};
