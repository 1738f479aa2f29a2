/*
 * Declares the diagnosis statistics dialog: its data module dm, the public controls and the Ver,
 * Exportar and AbreVisita actions. The grid's model and sort proxy are private, and cargado_
 * guards the one-time load of the insurer list.
 */
#pragma once
// "Estadísticas por diagnóstico": coded diagnoses of a range, in detail and summed by code.
#include <QDialog>

#include "lists/tdmestadisticas.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTreeWidget;
class TfrFechas;
class TklComboBox;

namespace db {
class DataSetModel;
}

class TfEstDiag : public QDialog {
  Q_OBJECT
 public:
  explicit TfEstDiag(QWidget* parent = nullptr);
  ~TfEstDiag() override;

  TdmEstadisticas dm;
  QLineEdit* EdDiag;
  QPushButton *BtAyuda, *BtVer, *BtExportar, *BtSalir;
  TklComboBox* CbSeguro;
  TfrFechas* FrFechas;
  QTabWidget* PageControl1;
  QTableView* DBGrid1;
  QTreeWidget* TvResumen;
  QStatusBar* StatusBar1;

  void Ver();
  void Exportar();
  void AbreVisita(int row);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  db::DataSetModel* model_;
  QSortFilterProxyModel* proxy_;
  bool cargado_ = false;
};
