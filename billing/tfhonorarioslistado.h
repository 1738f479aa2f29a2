#pragma once
// "Listado de Honorarios": the fee of every service line of a date range, by the most specific level.
#include <QDialog>

#include "billing/tdmhonorarios.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TfrFechas;
class TklComboBox;
class TklReport;

class TfHonorariosListado : public QDialog {
  Q_OBJECT
 public:
  explicit TfHonorariosListado(QWidget* parent = nullptr);

  TdmHonorarios dm;
  TklComboBox *CbEmp, *CbSeg, *CbFp, *CbMed;
  QComboBox* CbEspe;
  TfrFechas* Fechas;
  QGroupBox* GbEstado;
  QRadioButton *RbTodos, *RbSinFacturar, *RbFacturados;
  QCheckBox* CbOcultar;
  QPushButton *BbVer, *BbImprimir, *BbExportar, *BbSalir;

  TdmHonorarios::FiltroListado Filtro() const;
  // "De " + dates, then " / " + each chosen filter, and the state outside co-payment mode.
  QString Texto() const;
  bool PreparaListado(TklReport& r, QString* error);
  void ListarHonorarios(bool preview);
  // The listed lines, those the listing hides left out, to a file the user names.
  void Exportar();
};
