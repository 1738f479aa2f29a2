#pragma once
// "Listado de Visitas": the visits of a date range, by insurer, doctor or patient, printed.
#include <QDialog>

#include "lists/tdmlistvis.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class TfrFiltroVisitas;
class TklReport;

class TfListVis : public QDialog {
  Q_OBJECT
 public:
  explicit TfListVis(QWidget* parent = nullptr);
  ~TfListVis() override;

  TdmListVis dm;
  TfrFiltroVisitas* Filtro;
  QLineEdit* EdHistoria;
  QLabel* LbHistoria;
  QToolButton* SbBuscar;
  QMenu* PumBuscar;
  QCheckBox* CbMotivo;
  QPushButton *BtVer, *BtSalir;

  TFiltroVisitas FiltroActual() const;
  // Checks the history field as leaving it does; false when it was emptied.
  bool CompruebaHistoria();
  void Buscar(int tipo);  // 1 surnames, 2 birth date, 3 DNI
  // Prepares the report; Ver shows it.
  void Preparar(TklReport& r);
  void Ver();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
};
