#pragma once
// "Pacientes": the patient list, searched on the column it is sorted by.
#include <QDialog>
#include <memory>

#include "core/widgets/tsortcol.h"
#include "patients/tdmpax.h"

class QLineEdit;
class QStyledItemDelegate;
class QToolButton;
class TklDBGrid;
class TPacientesModel;

class TfPacientes : public QDialog {
  Q_OBJECT
 public:
  explicit TfPacientes(QWidget* parent = nullptr);
  ~TfPacientes() override;

  std::unique_ptr<Tdmpax> dmpax;
  TSortCol SortCol;
  bool swCpPax = false;  // some custom field of patients is defined

  QToolButton* SbNuevo;
  QToolButton* SbEditar;
  QToolButton* SbBorrar;
  QToolButton* SbCp;
  QToolButton* SbSalir;
  QLineEdit* EdBuscar;
  QToolButton* SbLimpiar;
  QToolButton* SbBuscar;
  TklDBGrid* DBGrid1;
  // The keys of the result and the shown columns of the rows on screen.
  TPacientesModel* Modelo;

  void CargaSegurosTarifas();
  // Runs the search of the box on the active column; false when the text was refused.
  bool BuscarPacientes();
  void SbNuevoClick();
  void SbEditarClick();
  void SbCpClick();
  void SbBorrarClick();
  // Cancelled patients are only for the administrator; the others get a box.
  bool PuedeAcceder();
  // The grid's current patient, whole, in the data module's dataset (empty without one).
  void CargaActual();
  int HistoriaActual() const;
  // Makes the patient the current row when the result holds it.
  bool LocalizaHistoria(int historia);
  // The text a grid cell shows: masked by the data module; empty for the picture columns.
  QString TextoCelda(int row, int column) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void MsgSinPacientes();
  bool HayPaciente() const;
  bool shown_ = false;
  QStyledItemDelegate* delegate_ = nullptr;
};

extern TfPacientes* fPacientes;

// The custom-field box shown when no patient field is defined.
void MsgSinCamposPaciente();
