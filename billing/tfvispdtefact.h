#pragma once
// "Visitas pendientes de facturar": the visits of a date range without services, with services not
// invoiced, or whose invoices were all corrected, printed by doctor or by insurer.
#include <QDialog>
#include <vector>

#include "billing/tdminformes.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class TfrFechas;
class TklComboBox;
class TklReport;

class TfVispdtefact : public QDialog {
  Q_OBJECT
 public:
  explicit TfVispdtefact(QWidget* parent = nullptr);

  TklComboBox *CbMed, *CbSeg;
  TfrFechas* Fechas;
  QRadioButton *RbMedico, *RbSeguro;
  QCheckBox *CbSinServicio, *CbSinFacturar, *CbRectificados;
  QPushButton *BbVer, *BbImp, *BbCancel;

  Informes::FiltroPendientes Filtro() const;
  // Lists the visits and prepares the report; false with the reason when it cannot be prepared.
  bool ListarVisitasPendientes(TklReport& r, QString* error);
  void Listar(bool preview);
  const std::vector<Informes::FilaPendiente>& Filas() const { return filas_; }

 private:
  std::vector<Informes::FilaPendiente> filas_;
};
