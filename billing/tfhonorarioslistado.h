#pragma once
// "Listado de Honorarios": the fee of every service line of a date range, by the most specific level.
#include "billing/tdmhonorarios.h"
#include "billing/tffiltroservicios.h"

class QCheckBox;
class TklReport;

class TfHonorariosListado : public TfFiltroServicios {
  Q_OBJECT
 public:
  explicit TfHonorariosListado(QWidget* parent = nullptr);

  TdmHonorarios dm;
  QCheckBox* CbOcultar;

  TdmHonorarios::FiltroListado Filtro() const;
  // "De " + dates, then " / " + each chosen filter, and the state outside co-payment mode.
  QString Texto() const;
  bool PreparaListado(TklReport& r, QString* error);
  void ListarHonorarios(bool preview);
  // The listed lines, those the listing hides left out, to a file the user names.
  void Exportar();
};
