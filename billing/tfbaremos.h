#pragma once
#include <QDialog>
#include <vector>

#include "billing/tdmservicios.h"

class QCheckBox;
class QTableWidget;
class QToolButton;
class TklComboBox;

// "Baremos": every service's price in one fee schedule of an insurer, edited in the grid; each row
// is stored as it is left (the store rule).
class TfBaremos : public QDialog {
  Q_OBJECT
 public:
  explicit TfBaremos(QWidget* parent = nullptr);
  TklComboBox *CbSeguro, *CbBaremo;
  QCheckBox* CbSoloDatos;
  QTableWidget* Grid;
  QToolButton *SbNuevo, *SbEditar, *SbEliminar, *SbSalir;
  std::vector<TdmServicios::Fila> filas;

  void CargaBaremos(int seleccion = 0);
  void CargaGrid();
  void GuardaFila(int row);  // the row's cells into its price row
  void Nuevo();
  void Editar();
  void Eliminar();

 private:
  QString PideNombre(const QString& caption, const QString& actual);
  bool cargando_ = false;
};

// "Aumentar baremos": raises the prices of the chosen schedules by a percentage.
class TfaumentarBaremo : public QDialog {
  Q_OBJECT
 public:
  explicit TfaumentarBaremo(QWidget* parent = nullptr);
  class QListWidget* Lista;
  class QLineEdit* EdPorcentaje;
  class QPushButton *BbOk, *BbSalir;
  void BbOkClick();
};

// "Copiar baremo": one schedule's rows into the chosen schedules.
class TfCopiarBaremo : public QDialog {
  Q_OBJECT
 public:
  explicit TfCopiarBaremo(QWidget* parent = nullptr);
  TklComboBox *CbSeguro, *CbBaremo;
  class QListWidget* Destinos;
  QCheckBox *CbNombre, *CbCodigo, *CbPvp, *CbPorcentaje;
  class QRadioButton *RbReemplazar, *RbConservar, *RbConservarSobrantes, *RbEliminar;
  class QPushButton *BbCopiar, *BbSalir;
  void CargaBaremos();
  void CargaDestinos();
  void BbCopiarClick();
};
