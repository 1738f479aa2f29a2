#pragma once
// The statistics family: visits per doctor, insurer or month; invoicing per month, doctor or
// insurer. "Ver" shows the table and charts and the printout.
#include <QDialog>

#include "lists/tdmestadisticas.h"

class QChartView;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TfrFechas;
class TklComboBox;
class TklReport;

class TfEstadisticas : public QDialog {
  Q_OBJECT
 public:
  TfEstadisticas(TEstadistica e, QWidget* parent = nullptr);
  ~TfEstadisticas() override;

  const TEstadistica tipo;
  TdmEstadisticas dm;
  TfrFechas* FrFechas = nullptr;
  QSpinBox* EdAnio = nullptr;
  TklComboBox *CbMedico = nullptr, *CbSeguro = nullptr, *CbEmpresa = nullptr;
  QSpinBox* EdTop = nullptr;
  QTableWidget* Tabla;
  QChartView *GrBarras, *GrTarta = nullptr;
  QPushButton *BtVer, *BtExportar = nullptr, *BtSalir;

  TFiltroEst Filtro() const;
  // Reads the figures and shows them in the table and charts; false with the message shown when
  // there is nothing to show.
  bool Calcular();
  const TResultadoEst& Resultado() const { return res_; }
  void Preparar(TklReport& r);
  void Ver();
  void Exportar();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Muestra();
  TResultadoEst res_;
  bool cargado_ = false;
};
