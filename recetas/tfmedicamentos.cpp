/*
 * Keeps the logged-in user's own list of medicine names. The constructor builds the buttons and
 * the list, then loads it through Carga. Carga refills lista_ from TdmRecetas and copies it row by
 * row into DBGrid1, so a list row index is also an index into lista_, which Actual relies on. Each
 * action (new, rename, delete) calls the data module, then reloads with Carga and names the row to
 * reselect. Buttons, double-click and keys all reach the same three actions, and the window layout
 * is restored on construction and saved in done.
 */
#include "recetas/tfmedicamentos.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/widgets/tfinputbox.h"
#include "recetas/botones.h"

namespace {

// The name typed in the one-line box, trimmed; empty when cancelled.
QString PideNombre(QWidget* parent, const QString& titulo, const QString& actual) {
  TfInputbox box(parent);
  box.setWindowTitle(titulo);
  box.Label1->setText("Introduzca el nombre");
  box.SetCharCase(TEditCharCase::Normal);
  box.Edit1->setMaxLength(100);
  // The current name is preloaded, so leaving it untouched returns it unchanged, and a box cleared
  // to blanks trims to empty, which both callers treat as nothing to do.
  box.Edit1->setText(actual);
  box.exec();
  return box.Edit1->text().trimmed();
}

}  // namespace

TfMedicamentos::TfMedicamentos(QWidget* parent) : QDialog(parent) {
  setObjectName("fMedicamentos");
  setWindowTitle("Medicamentos de " + klConfig->Usuario.Nombre);
  auto* l = new QVBoxLayout(this);
  auto* barra = new QHBoxLayout;
  SbNuevo = MakePushButton(this, "SbNuevo", "Nuevo");
  SbEdit = MakePushButton(this, "SbEdit", "Editar");
  SbBorrar = MakePushButton(this, "SbBorrar", "Eliminar");
  SbSalir = MakePushButton(this, "SbSalir", "Salir");
  for (QPushButton* b : {SbNuevo, SbEdit, SbBorrar}) barra->addWidget(b);
  barra->addStretch();
  barra->addWidget(SbSalir);
  l->addLayout(barra);
  DBGrid1 = Named(new QListWidget(this), "DBGrid1");
  l->addWidget(DBGrid1);
  resize(420, 480);
  RestauraDisposicion(this, nullptr, QString());  // the shared file, whoever is logged in
  connect(SbNuevo, &QPushButton::clicked, this, [this] { Guarded([this] { acNuevoExecute(); }); });
  connect(SbEdit, &QPushButton::clicked, this, [this] { Guarded([this] { acEditExecute(); }); });
  connect(SbBorrar, &QPushButton::clicked, this, [this] { Guarded([this] { acBorrarExecute(); }); });
  connect(DBGrid1, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { acEditExecute(); }); });
  connect(SbSalir, &QPushButton::clicked, this, &QDialog::accept);
  // The first load runs last, after every signal is connected and the layout restored; with no
  // name given it selects the first row.
  Guarded([this] { Carga(); });
}

void TfMedicamentos::Carga(const QString& nombre) {
  HourGlass reloj;
  QString error;
  // The result is kept and the grid is refilled from lista_ whatever it was, so the error box only
  // appears after the list on screen is up to date.
  const bool ok = TdmRecetas::Medicamentos(klConfig->Usuario.Id, &lista_, &error);
  DBGrid1->clear();
  int fila = -1;
  for (size_t i = 0; i < lista_.size(); ++i) {
    DBGrid1->addItem(lista_[i].nombre);
    // Only the first match is taken: with two rows named "Aspirina" at rows 2 and 5, fila stays 2.
    if (fila < 0 && lista_[i].nombre == nombre) fila = int(i);
  }
  // Falls back to row 0, for example after a delete or when the saved name is not in the reloaded
  // list; an empty list leaves no current row, so Actual returns null.
  if (fila < 0 && !lista_.empty()) fila = 0;
  if (fila >= 0) DBGrid1->setCurrentRow(fila);
  if (!ok) MsgError(error);
}

const TMedicamento* TfMedicamentos::Actual() const {
  const int r = DBGrid1->currentRow();
  // The range check turns "no current row" (-1) into nullptr; the pointer points into lista_ and
  // is only valid until the next Carga refills it.
  return r >= 0 && r < int(lista_.size()) ? &lista_[size_t(r)] : nullptr;
}

void TfMedicamentos::acNuevoExecute() {
  const QString nombre = PideNombre(this, "Nuevo medicamento", QString());
  if (nombre.isEmpty()) return;
  QString error;
  if (!TdmRecetas::NuevoMedicamento(klConfig->Usuario.Id, nombre, nullptr, &error)) MsgError(error);
  Carga(nombre);
}

void TfMedicamentos::acEditExecute() {
  const TMedicamento* m = Actual();
  if (!m) return;
  // The entry is copied before the modal box opens, so its id and name are read from the copy
  // rather than from lista_.
  const TMedicamento actual = *m;
  const QString nombre = PideNombre(this, "Renombrar medicamento", actual.nombre);
  // Cancelled, blank or unchanged names return without touching the database.
  if (nombre.isEmpty() || nombre == actual.nombre) return;
  QString error;
  if (!TdmRecetas::RenombraMedicamento(actual.id, nombre, &error)) MsgError(error);
  // Reloads even after a failed rename: the row with the new name is selected if it exists,
  // otherwise row 0.
  Carga(nombre);
}

void TfMedicamentos::acBorrarExecute() {
  const TMedicamento* m = Actual();
  if (!m) return;
  const TMedicamento actual = *m;
  // No is the default button, so pressing Enter on the question does not delete.
  if (ShowMessage("¿ Seguro que quiere eliminar el medicamento " + actual.nombre + " ?", "¿ ?", MsgIcon::Question,
                  mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  if (!TdmRecetas::EliminaMedicamento(actual.id, &error)) MsgError(error);
  Carga();
}

void TfMedicamentos::keyPressEvent(QKeyEvent* e) {
  // The three actions are passed in the order new, delete, edit; a key RunListKey does not handle
  // goes to QDialog, which keeps Escape closing the dialog.
  const bool hecho = RunListKey(
      e->key(), {[this] { Guarded([this] { acNuevoExecute(); }); }, [this] { Guarded([this] { acBorrarExecute(); }); },
                 [this] { Guarded([this] { acEditExecute(); }); }});
  if (!hecho) QDialog::keyPressEvent(e);
}

void TfMedicamentos::done(int r) {
  // Saving here, before QDialog::done, covers every way the dialog closes, since Salir, Escape and
  // the close box all end in done.
  GuardaDisposicion(this, nullptr, QString());
  QDialog::done(r);
}
