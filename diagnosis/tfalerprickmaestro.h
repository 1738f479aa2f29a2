#pragma once
// "Plantillas Prick": the prick panels by name; "Editar plantilla" opens a panel's groups and tests.
#include <QDialog>

#include "diagnosis/tdmaler.h"

class QPushButton;
class QTableWidget;

class TfAlerPrickMaestro : public QDialog {
  Q_OBJECT
 public:
  explicit TfAlerPrickMaestro(QWidget* parent = nullptr);
  void Carga(int posicionar = 0);
  void Nuevo();
  void EditarNombre();
  void Eliminar();
  void EditarPlantilla();
  int IdActual() const;

  Tdmaler dm;
  QTableWidget* DBGrid1;
  QPushButton *BbNuevo, *BbEditarNombre, *BbEliminar, *BbEditarPlantilla, *BbSalir;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void done(int r) override;
};
