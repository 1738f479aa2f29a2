#pragma once
// "Listado de pacientes visitados": every patient with a visit in the range, with their last visit.
#include "lists/tflistadovisitas.h"

class QPushButton;
class TfrFiltroVisitas;
class TklReport;

class TfListPaxVisitados : public TfListadoVisitas {
  Q_OBJECT
 public:
  explicit TfListPaxVisitados(QWidget* parent = nullptr);


  void Preparar(TklReport& r) override;
};

// The report of a list window, from the program's resources.
bool CargaPlantillaListado(TklReport& r, const QString& recurso);
