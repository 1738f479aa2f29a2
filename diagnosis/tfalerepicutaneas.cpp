/*
 * Lists the patch-test allergens that dm.Epicutaneas() returns, and lets the user add, rename,
 * delete and reorder them. The list loads as the dialog is built. New and rename open a modal
 * TfAlerEpicutaneas2 that shares dm. The list reloads only when that editor reports a saved id,
 * and that row is then selected. Delete asks dm to remove the row, with a confirmation callback.
 * Up and down move the row in the list first and then write the new order to the database. Each
 * handler runs through Guarded, so its runtime_error is handed to Guarded instead of leaving the
 * Qt slot.
 */
#include "diagnosis/tfalerepicutaneas.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "diagnosis/posicion.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "diagnosis/listaorden.h"
#include "diagnosis/tfalerepicutaneas2.h"

TfAlerEpicutaneas::TfAlerEpicutaneas(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fAlerEpicutaneas"));
  setWindowTitle(QStringLiteral("Plantilla Epicutáneas"));
  LbPruebas = Named(new QListWidget(this), "LbPruebas");
  BbNuevo = MakePushButton(this, "BbNuevo", QStringLiteral("Nuevo"));
  BbRenombrar = MakePushButton(this, "BbRenombrar", QStringLiteral("Renombrar"));
  BbEliminar = MakePushButton(this, "BbEliminar", QStringLiteral("Eliminar"));
  BbSubir = MakePushButton(this, "BbSubir", QStringLiteral("Subir"));
  BbBajar = MakePushButton(this, "BbBajar", QStringLiteral("Bajar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  StatusBar = Named(new QStatusBar(this), "StatusBar");
  auto* h = new QHBoxLayout;
  for (QPushButton* b : {BbNuevo, BbRenombrar, BbEliminar, BbSubir, BbBajar}) h->addWidget(b);
  h->addStretch(1);
  h->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addWidget(LbPruebas, 1);
  v->addLayout(h);
  v->addWidget(StatusBar);
  ResizeWithinScreen(this, QSize(560, 560));
  RestauraPosicion(this);
  // The lambda captures this only, and the connection is tied to this dialog, so it ends with the
  // dialog.
  connect(BbNuevo, &QPushButton::clicked, this, [this] { Guarded([&] { Nuevo(); }); });
  connect(BbRenombrar, &QPushButton::clicked, this, [this] { Guarded([&] { Renombrar(); }); });
  // Double-clicking a row edits it, the same as the Renombrar button.
  connect(LbPruebas, &QListWidget::itemDoubleClicked, this, [this] { Guarded([&] { Renombrar(); }); });
  connect(BbEliminar, &QPushButton::clicked, this, [this] { Guarded([&] { Eliminar(); }); });
  connect(BbSubir, &QPushButton::clicked, this, [this] { Guarded([&] { Mueve(true); }); });
  connect(BbBajar, &QPushButton::clicked, this, [this] { Guarded([&] { Mueve(false); }); });
  // Salir accepts; like any other way of closing, it ends in done().
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
  // Loaded before the first show, so the list is already filled when exec() starts.
  Guarded([&] { Carga(); });
}

// Saves the position before the window closes; the catalogue close is guarded, so a failure there
// still lets QDialog::done run.
void TfAlerEpicutaneas::done(int r) {
  GuardaPosicion(this);
  Guarded([] { Tdmaler::CierraCatalogo(); });
  QDialog::done(r);
}

// seleccionar is handed to LlenaLista; Nuevo and Renombrar pass the id the editor saved, and
// Eliminar passes the default 0.
void TfAlerEpicutaneas::Carga(int seleccionar) {
  HourGlass hg;
  LlenaLista(LbPruebas, dm.Epicutaneas(), seleccionar);
}

void TfAlerEpicutaneas::Nuevo() {
  TfAlerEpicutaneas2 w(dm, {}, this);
  w.setWindowTitle(QStringLiteral("Nueva prueba"));
  w.exec();
  // idCreado is set only by the editor's successful save, so leaving with Salir reloads nothing.
  if (w.idCreado) Carga(w.idCreado);
}

void TfAlerEpicutaneas::Renombrar() {
  const QListWidgetItem* i = LbPruebas->currentItem();
  if (!i) return;
  TfAlerEpicutaneas2 w(dm, ItemDe(i), this);
  w.setWindowTitle(QStringLiteral("Editar prueba"));
  w.swAlta = false;
  w.exec();
  if (w.idCreado) Carga(w.idCreado);
}

void TfAlerEpicutaneas::Eliminar() {
  const QListWidgetItem* i = LbPruebas->currentItem();
  if (!i) return;
  // The row id comes from Qt::UserRole; the question is passed as a callback, with No as the
  // default button, so BorraEpicutanea decides when to ask.
  const aler::Resultado r = dm.BorraEpicutanea(i->data(Qt::UserRole).toInt(), [&] {
    return MsgAtencionPregunta(QStringLiteral("¿ Seguro que quiere eliminar la prueba %1 ?").arg(i->text()), mbYes | mbNo, mbNo) ==
           mbYes;
  });
  // A warning wins: it is shown and nothing reloads. An error is thrown only when it has text. A
  // failure with no text and no warning does nothing.
  if (!r.aviso.isEmpty()) return MsgAtencion(r.aviso);
  if (!r.ok && !r.error.isEmpty()) throw std::runtime_error(r.error.toStdString());
  if (r.ok) Carga();
}

void TfAlerEpicutaneas::Mueve(bool subir) {
  int desde = 0;
  std::vector<int> ids;
  // MueveItem returns false when nothing moved, such as the first row going up. Otherwise desde
  // gets the first position to renumber and ids gets the ids in their new order.
  if (!MueveItem(LbPruebas, subir, &desde, &ids)) return;
  StatusBar->showMessage(QStringLiteral("Guardando orden grupos ... ") + QString::number(desde));
  QString error;
  const bool ok = dm.Renumera(QStringLiteral("aler_epicutaneas"), ids, desde, &error);
  StatusBar->clearMessage();
  // Thrown after the status bar is cleared, so the saving message does not stay up after a
  // failure.
  if (!ok) throw std::runtime_error(error.toStdString());
}
