#pragma once
// The template designer: one template file, its pages with their bands and objects to scale, a
// toolbar to add and delete objects, the properties of the selected one, undo and redo, a grid
// of 1 mm and a preview with one row of the report's real data. It saves only to its own file and
// cannot add or delete pages, open another report, or edit variables or data.
#include <QDialog>

#include "core/report/designer/disenomodelo.h"
#include "core/report/prepared.h"

class QAction;
class QComboBox;
class QLabel;
class QTimer;
class TklReport;

namespace diseno {
class EscenaDiseno;
class VistaDiseno;
class PanelPropiedades;
}  // namespace diseno

class TfDisenador : public QDialog {
  Q_OBJECT
 public:
  // informe: the report whose data the preview shows (may be null); it must outlive the window.
  explicit TfDisenador(TklReport* informe, QWidget* parent = nullptr);
  ~TfDisenador() override;

  // False with the message when the file cannot be read.
  bool Abre(const QString& fichero, QString* error);
  bool Guardar();  // shows a failure
  void reject() override;  // asks to save pending changes first

  diseno::DisenoPlantilla& Modelo() { return modelo_; }
  diseno::EscenaDiseno* Escena() const { return escena_; }
  diseno::VistaDiseno* Vista() const { return vista_; }
  diseno::PanelPropiedades* Panel() const { return panel_; }
  // The template laid out with one row of each of the report's datasets.
  report::PreparedReport VistaPrevia() const;
  // Shows the first page of it; the picture shown.
  QImage ActualizaVistaPrevia();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool PuedeCerrar();
  void Anade(report::ObjectType tipo, bool campo = false);
  QAction* Accion(const QString& nombre, const QString& texto, const QString& atajo = {});
  void ZoomEscrito();

  diseno::DisenoPlantilla modelo_;
  TklReport* informe_;
  diseno::EscenaDiseno* escena_;
  diseno::VistaDiseno* vista_;
  diseno::PanelPropiedades* panel_;
  QLabel* previa_;
  QTimer* temporizador_;
  QComboBox* zoom_;
  bool mostrado_ = false;
};
