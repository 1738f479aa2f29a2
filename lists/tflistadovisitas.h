#pragma once
// What both visit lists share: their data module, the filter on top, "Ver" and "Salir" at the
// bottom, and the preview of the report each prepares.
#include <QDialog>

#include "lists/tdmlistvis.h"

class QPushButton;
class QVBoxLayout;
class TfrFiltroVisitas;
class TklReport;

class TfListadoVisitas : public QDialog {
  Q_OBJECT
 public:
  ~TfListadoVisitas() override;
  TdmListVis dm;
  TfrFiltroVisitas* Filtro;
  QPushButton *BtVer = nullptr, *BtSalir = nullptr;

  // Prepares the report; Ver shows it.
  virtual void Preparar(TklReport& r) = 0;
  void Ver();

 protected:
  TfListadoVisitas(QWidget* parent, const char* nombre, const QString& titulo);
  // The window's own controls go into Cuerpo below the filter; then Botones adds the buttons.
  QVBoxLayout* Cuerpo;
  void Botones();
};
