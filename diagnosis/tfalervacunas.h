#pragma once
// "Vacunas": the immunotherapy vaccines, each with its starting arm, whether arms alternate and up
// to nine dose labels, edited in TfAlerVacunas2.
#include <QDialog>
#include <array>

#include "diagnosis/tdmaler.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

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

class TfAlerVacunas : public QDialog {
  Q_OBJECT
 public:
  explicit TfAlerVacunas(QWidget* parent = nullptr);
  void Carga(int posicionar = 0);
  void Nuevo();
  void Editar();
  void Eliminar();
  int IdActual() const;

  Tdmaler dm;
  QTableWidget* DBGrid1;
  QPushButton *BbNuevo, *BbEditar, *BbEliminar, *BbSalir;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void done(int r) override;
};
