#pragma once
// "Vacunas": the immunotherapy vaccines, each with its starting arm, whether arms alternate and up
// to nine dose labels, edited in TfAlerVacunas2.
#include <QDialog>

#include "diagnosis/tdmaler.h"

class QPushButton;
class QTableWidget;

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
