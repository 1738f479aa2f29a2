#pragma once
// "Relación de servicios": the service lines of a date range, narrowed by the choices, previewed or
// printed as a landscape list with optional subtotals, or exported.
#include "billing/tdmf.h"
#include "billing/tdmrelser.h"
#include "billing/tffiltroservicios.h"

class QCheckBox;
class QGroupBox;
class QStatusBar;
class TklComboBox;
class TklProgressTaskBar;
class TklReport;

class TfRelser : public TfFiltroServicios {
  Q_OBJECT
 public:
  explicit TfRelser(QWidget* parent = nullptr);

  Tdmf dm;  // its read transaction ends with the window
  TklComboBox* CbSer;
  QGroupBox* GbSubtotales;
  QCheckBox *CbSubEmp, *CbSubEspe, *CbSubFp, *CbSubMed, *CbSubSeg, *CbSubSer;
  QStatusBar* StatusBar1;
  TklProgressTaskBar* ProgressBar1;

  enum class Modo { Ver, Imprimir, Exportar };
  // The chosen filters; false when the chosen service is gone.
  bool Filtro(Relser::Filtro* f);
  unsigned Agrupaciones() const;
  // "De " + dates, then " / " + each filter set, and the state outside co-payment mode.
  QString Texto() const;
  bool PreparaListado(TklReport& r, QString* error);
  void Listado(Modo modo);

 private:
  std::vector<Relser::Subtotal> CalculaSubtotales(const std::vector<Relser::Fila>& filas);
};
