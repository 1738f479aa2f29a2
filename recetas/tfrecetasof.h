#pragma once
// The prescriptions of a visit, or of every visit of its patient: new, edit and delete.
#include <QDialog>
#include <vector>

#include "recetas/tdmrecetas.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class TfRecetasOf : public QDialog {
  Q_OBJECT
 public:
  // idVisita 0: the visit is not stored yet (the list can be seen, nothing created).
  TfRecetasOf(QWidget* parent, int idVisita, int historia);

  int idVisita, numHistoria;
  QString NomPax;
  int NumRecetasDisponibles = 0;
  bool oficial = false;  // the user numbers prescriptions from the pool

  QComboBox* CbVisitas;
  QTableWidget* Grid;
  QPushButton *SbNuevo, *SbEdit, *SbBorrar, *SbImprimir, *SbVer, *SbConfig, *SbSalir;
  QLabel* StatusBar;

  void SbNuevoClick();
  void SbEditClick();
  void SbBorrarClick();
  void SbConfigClick();
  // "I" prints the selected prescription, "V" previews it.
  void ImprimirReceta(const QString& modo);
  // Recounts the pool and reloads the list on the prescription (0: the first row).
  void Activa(int id = 0);
  // Reloads the list on the prescription (0: the first row); the pool is not recounted.
  void CargaRecetas(int id);

 protected:
  void done(int r) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void CuentaRecetasDisponibles();
  const TRecetaFila* Actual() const;
  bool Bloqueada(const TRecetaFila& f) const;
  std::vector<TRecetaFila> filas_;
};
