#pragma once
// Entry and editing of one prescription.
#include <QDialog>

#include "recetas/tdmrecetas.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TklEdFecha;
class QToolButton;

class TfRecetasIntroOficial : public QDialog {
  Q_OBJECT
 public:
  // bloqueado: the prescription is shown read-only with the security label; `autor` is the list's
  // name of its doctor, for the label shown to another doctor.
  TfRecetasIntroOficial(QWidget* parent, const TReceta& receta, bool oficial, bool bloqueado, const QString& autor);
  // The id of the saved prescription; 0 when nothing was saved.
  int idActual = 0;

  QSpinBox* EdEnvases;
  QPlainTextEdit *DBMemo1, *MeInfoFarmaceutico, *MeInfoPax;
  QLineEdit *EdDuracion, *EdPosologia, *EdUnidades, *EdPauta, *EdDiagnostico;
  TklEdFecha* EdFecha;
  QPlainTextEdit *MePaciente, *MePrescriptor;
  QLabel* LbBloqueo;
  QPushButton *BbGuardar, *BbSalir;
  QToolButton* SbAyuda;
  // The prescriber's data shown in the block.
  TDatosPrescriptor DatosPrescriptor;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Guardar();
  void Lee(TReceta& r) const;
  void SoloLectura(const QString& motivo);
  void Medicamento();
  TReceta receta_;
  bool oficial_;
  TRecetaComprueba comprueba_;
  std::vector<TMedicamento> medicamentos_;
};
