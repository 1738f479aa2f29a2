#pragma once
// "Configuración recetas": one doctor's print and check switches.
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TfRecetasConfig : public QDialog {
  Q_OBJECT
 public:
  // idMedico 0: no doctor's settings, shown empty with "Guardar" disabled.
  TfRecetasConfig(QWidget* parent, int idMedico, const QString& titulo, const QString& nota);
  int idMedico;

  QGroupBox* GbMedico;
  QLabel* LbNota;
  QCheckBox *CbImpPax, *CbImpPrescriptor, *CbDuracion, *CbPosologia, *CbUnidades, *CbPauta;
  QRadioButton *RbNunca, *RbSiempre, *RbPreguntar;
  QPushButton *BbGuardar, *BbSalir;

 private:
  void Guardar();
};
