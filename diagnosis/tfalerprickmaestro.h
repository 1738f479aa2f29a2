#pragma once
// "Plantillas Prick": the prick panels by name; "Editar plantilla" opens a panel's groups and tests.
#include "diagnosis/tfalerlista.h"

class TfAlerPrickMaestro : public TfAlerLista {
  Q_OBJECT
 public:
  explicit TfAlerPrickMaestro(QWidget* parent = nullptr);
  void Carga(int posicionar = 0) override;
  void Nuevo();
  void EditarNombre();
  void Eliminar();
  void EditarPlantilla();

  QPushButton *BbNuevo, *BbEditarNombre, *BbEliminar, *BbEditarPlantilla;
};
