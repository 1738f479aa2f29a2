#pragma once
// "Listado de pacientes visitados": every patient with a visit in the range, with their last visit.
#include <QDialog>

#include "lists/tdmlistvis.h"

class QPushButton;
class TfrFiltroVisitas;
class TklReport;

class TfListPaxVisitados : public QDialog {
  Q_OBJECT
 public:
  explicit TfListPaxVisitados(QWidget* parent = nullptr);
  ~TfListPaxVisitados() override;

  TdmListVis dm;
  TfrFiltroVisitas* Filtro;
  QPushButton *BtVer, *BtSalir;

  void Preparar(TklReport& r);
  void Ver();
};

// The report of a list window, from the program's resources.
bool CargaPlantillaListado(TklReport& r, const QString& recurso);
