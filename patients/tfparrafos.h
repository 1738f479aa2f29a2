#pragma once
// "Párrafos": the catalogue of paragraph types of the medical report.
#include <QDialog>

#include "patients/tdmparrafos.h"

class QToolButton;
class TklDBGrid;

class TfParrafos : public QDialog {
  Q_OBJECT
 public:
  explicit TfParrafos(QWidget* parent = nullptr);
  ~TfParrafos() override;

  TdmParrafos dm;

  QToolButton* SbNuevo;
  QToolButton* SbEditar;
  QToolButton* SbBorrar;
  QToolButton* SbSalir;
  TklDBGrid* DBGrid1;

  void Cargar();
  void SbNuevoClick();
  void SbEditarClick();
  void SbBorrarClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void AbreEditor(const QString& caption);
  bool shown_ = false;
};
