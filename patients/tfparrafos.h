/*
 * Declares the paragraph-type list window, which owns its TdmParrafos by value and lends it by
 * reference to each editor it opens.
 */
#pragma once
// "Párrafos": the catalogue of paragraph types of the medical report.
#include "patients/tdmparrafos.h"
#include "patients/tflistacatalogo.h"

class QToolButton;

class TfParrafos : public TfListaCatalogo {
  Q_OBJECT
 public:
  explicit TfParrafos(QWidget* parent = nullptr);
  ~TfParrafos() override;

  TdmParrafos dm;

  QToolButton* SbNuevo;
  QToolButton* SbEditar;
  QToolButton* SbBorrar;
  QToolButton* SbSalir;

  void Cargar() override;
  void SbNuevoClick();
  void SbEditarClick();
  void SbBorrarClick();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void AbreEditor(const QString& caption);
};
