#pragma once
// The patient list's result: the passing patients in a grid of selectable columns, export and print.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class TfListpac;

namespace db {
class DataSetModel;
}

class TfListpac2 : public QDialog {
  Q_OBJECT
 public:
  explicit TfListpac2(TfListpac& lista, QWidget* parent = nullptr);

  QTableView* DBGrid1;
  QPushButton *BtSalir, *BtColumnas, *BtExportar, *BtVistaPrevia;
  QComboBox* CbTamano;
  QCheckBox* CbApaisado;

  void SeleccionarColumnas();
  void Exportar();
  void VistaPrevia();
  void AplicaColumnas();

 private:
  TfListpac& l_;
  db::DataSetModel* model_;
  QSortFilterProxyModel* proxy_;
};

// "Seleccionar columnas": a check list with Ok and Cancelar.
class QListWidget;
class TklCheckListBox;
class TfWinclb : public QDialog {
  Q_OBJECT
 public:
  explicit TfWinclb(QWidget* parent = nullptr);
  TklCheckListBox* Clb;
  bool swOk = false;
  static void CopiarClb(const QListWidget* origen, QListWidget* destino);
  int exec() override;
};
