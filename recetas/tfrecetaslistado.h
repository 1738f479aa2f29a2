#pragma once
// "Listado de recetas prescritas": the prescriptions of a period, of the user or of every doctor,
// and the search of one by its number among all.
#include <QDialog>
#include <vector>

#include "recetas/tdmrecetas.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class TfrFechas;
class TklComboBox;

class TfRecetasListado : public QDialog {
  Q_OBJECT
 public:
  explicit TfRecetasListado(QWidget* parent, const QDate& hoy = QDate::currentDate());

  TklComboBox* CbMedicos;
  TfrFechas* FrFechas;
  QLineEdit* EdReceta;
  QPushButton *SbBuscar, *SbSalir;
  QTableWidget* DBGrid1;

  void CargaListado();
  void SbBuscarClick();
  const std::vector<TRecetaListado>& Filas() const { return filas_; }

 protected:
  void done(int r) override;

 private:
  std::vector<TRecetaListado> filas_;
};
