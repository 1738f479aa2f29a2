#pragma once
// "Vacunas": the immunotherapy vaccines, each with its starting arm, whether arms alternate and up
// to nine dose labels, edited in TfAlerVacunas2.
#include "diagnosis/tfalerlista.h"

class TfAlerVacunas : public TfAlerLista {
  Q_OBJECT
 public:
  explicit TfAlerVacunas(QWidget* parent = nullptr);
  void Carga(int posicionar = 0) override;
  void Nuevo();
  void Editar();
  void Eliminar();

  QPushButton *BbNuevo, *BbEditar, *BbEliminar;
};
