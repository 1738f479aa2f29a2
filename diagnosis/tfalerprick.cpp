/*
 * Edits one prick panel: the left list holds the groups of idPlantillaPrick, and the right list
 * holds the tests of the current group, reloaded whenever the group changes. idPlantillaPrick must
 * be set before the first CargaGrupos, since every load and every new group uses it. Each button
 * and list signal runs through Guarded, and Falla turns a failed result with an error text into an
 * exception. Tests are created and edited in TfAlerPrick2, reordering is saved through Renumera,
 * and the whole panel is shown in TfAlerPrickPlantilla.
 */
#include "diagnosis/tfalerprick.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/widgets/tfinputbox.h"
#include "diagnosis/listaorden.h"
#include "diagnosis/tfalerprick2.h"
#include "diagnosis/tfalerprickplantilla.h"

namespace {

// Asks for an upper-case name of up to 160 characters and trims it. A cancelled box and a blank
// entry both return an empty string, which the callers treat as "do nothing".
QString PideNombre(QWidget* parent, const QString& titulo, const QString& prompt, const QString& texto) {
  TfInputbox box(parent);
  box.setWindowTitle(titulo);
  box.Label1->setText(prompt);
  box.SetCharCase(TEditCharCase::UpperCase);
  box.Edit1->setMaxLength(160);
  box.Edit1->setText(texto);
  if (box.exec() != QDialog::Accepted) return {};
  return box.Edit1->text().trimmed();
}

// Throws only for a failed result that carries an error text; a failure with an empty text passes,
// so the callers still check r.ok before acting.
void Falla(const aler::Resultado& r) {
  if (!r.ok && !r.error.isEmpty()) throw std::runtime_error(r.error.toStdString());
}

}  // namespace

TfAlerPrick::TfAlerPrick(Tdmaler& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName(QStringLiteral("fAlerPrick"));
  setWindowTitle(QStringLiteral("Plantilla Prick"));
  auto* gbGrupos = Named(new QGroupBox(QStringLiteral("Grupos"), this), "GbGrupos");
  LbGrupos = Named(new QListWidget(gbGrupos), "LbGrupos");
  BbGrupoNuevo = MakePushButton(gbGrupos, "BbGrupoNuevo", QStringLiteral("Nuevo"));
  BbGrupoRenombrar = MakePushButton(gbGrupos, "BbGrupoRenombrar", QStringLiteral("Renombrar"));
  BbGrupoEliminar = MakePushButton(gbGrupos, "BbGrupoEliminar", QStringLiteral("Eliminar"));
  BbGrupoSubir = MakePushButton(gbGrupos, "BbGrupoSubir", QStringLiteral("Subir"));
  BbGrupoBajar = MakePushButton(gbGrupos, "BbGrupoBajar", QStringLiteral("Bajar"));
  GbPruebas = Named(new QGroupBox(QStringLiteral("Pruebas"), this), "GbPruebas");
  LbPruebas = Named(new QListWidget(GbPruebas), "LbPruebas");
  BbPruebaNuevo = MakePushButton(GbPruebas, "BbPruebaNuevo", QStringLiteral("Nuevo"));
  BbPruebaEditar = MakePushButton(GbPruebas, "BbPruebaEditar", QStringLiteral("Editar"));
  BbPruebaEliminar = MakePushButton(GbPruebas, "BbPruebaEliminar", QStringLiteral("Eliminar"));
  BbPruebaSubir = MakePushButton(GbPruebas, "BbPruebaSubir", QStringLiteral("Subir"));
  BbPruebaBajar = MakePushButton(GbPruebas, "BbPruebaBajar", QStringLiteral("Bajar"));
  // Lays out one group box: its list on top, taking the spare height, above a left-aligned row of
  // its buttons.
  const auto columna = [](QGroupBox* g, QListWidget* l, std::initializer_list<QPushButton*> bs) {
    auto* h = new QHBoxLayout;
    for (QPushButton* b : bs) h->addWidget(b);
    h->addStretch(1);
    auto* v = new QVBoxLayout(g);
    v->addWidget(l, 1);
    v->addLayout(h);
  };
  columna(gbGrupos, LbGrupos, {BbGrupoNuevo, BbGrupoRenombrar, BbGrupoEliminar, BbGrupoSubir, BbGrupoBajar});
  columna(GbPruebas, LbPruebas, {BbPruebaNuevo, BbPruebaEditar, BbPruebaEliminar, BbPruebaSubir, BbPruebaBajar});
  BbVerPlantilla = MakePushButton(this, "BbVerPlantilla", QStringLiteral("Ver plantilla"));
  CbVista = Named(new QComboBox(this), "CbVista");
  CbVista->addItems({QStringLiteral("Básico"), QStringLiteral("Opcional")});
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  StatusBar = Named(new QStatusBar(this), "StatusBar");
  auto* listas = new QHBoxLayout;
  listas->addWidget(gbGrupos, 1);
  listas->addWidget(GbPruebas, 1);
  auto* abajo = new QHBoxLayout;
  abajo->addWidget(BbVerPlantilla);
  abajo->addWidget(CbVista);
  abajo->addStretch(1);
  abajo->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addLayout(listas, 1);
  v->addLayout(abajo);
  v->addWidget(StatusBar);
  ResizeWithinScreen(this, QSize(900, 560));

  // Selecting another group reloads the tests; CargaGrupos blocks this signal while refilling and
  // calls CargaPruebas itself once.
  connect(LbGrupos, &QListWidget::currentRowChanged, this, [this] { Guarded([&] { CargaPruebas(); }); });
  connect(BbGrupoNuevo, &QPushButton::clicked, this, [this] { Guarded([&] { NuevoGrupo(); }); });
  connect(BbGrupoRenombrar, &QPushButton::clicked, this, [this] { Guarded([&] { RenombrarGrupo(); }); });
  connect(BbGrupoEliminar, &QPushButton::clicked, this, [this] { Guarded([&] { EliminarGrupo(); }); });
  connect(BbGrupoSubir, &QPushButton::clicked, this, [this] { Guarded([&] { Mueve(LbGrupos, true); }); });
  connect(BbGrupoBajar, &QPushButton::clicked, this, [this] { Guarded([&] { Mueve(LbGrupos, false); }); });
  connect(BbPruebaNuevo, &QPushButton::clicked, this, [this] { Guarded([&] { NuevaPrueba(); }); });
  connect(BbPruebaEditar, &QPushButton::clicked, this, [this] { Guarded([&] { EditarPrueba(); }); });
  connect(LbPruebas, &QListWidget::itemDoubleClicked, this, [this] { Guarded([&] { EditarPrueba(); }); });
  connect(BbPruebaEliminar, &QPushButton::clicked, this, [this] { Guarded([&] { EliminarPrueba(); }); });
  connect(BbPruebaSubir, &QPushButton::clicked, this, [this] { Guarded([&] { Mueve(LbPruebas, true); }); });
  connect(BbPruebaBajar, &QPushButton::clicked, this, [this] { Guarded([&] { Mueve(LbPruebas, false); }); });
  connect(BbVerPlantilla, &QPushButton::clicked, this, [this] { Guarded([&] { VerPlantilla(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
}

// Closes the catalogue whichever way the dialog ends; a failure there goes to Guarded, so
// QDialog::done still runs.
void TfAlerPrick::done(int r) {
  Guarded([] { Tdmaler::CierraCatalogo(); });
  QDialog::done(r);
}

int TfAlerPrick::IdGrupo() const {
  const QListWidgetItem* i = LbGrupos->currentItem();
  // Returns 0 when no group is selected.
  return i ? i->data(Qt::UserRole).toInt() : 0;
}

void TfAlerPrick::CargaGrupos(const QString& nombreNuevo) {
  HourGlass hg;
  // Signals are held while the list is cleared and refilled, so the tests are not reloaded once
  // per change; the single CargaPruebas at the end does it.
  const QSignalBlocker b(LbGrupos);
  LbGrupos->clear();
  int elegido = 0;
  for (const aler::Item& g : dm_.Grupos(idPlantillaPrick)) {
    auto* i = new QListWidgetItem(g.nombre, LbGrupos);
    i->setData(Qt::UserRole, g.id);
    // The typed name is trimmed and upper-cased before it is compared with the names read back.
    // With no match, elegido stays 0 and the first group is selected.
    if (!nombreNuevo.isEmpty() && g.nombre == nombreNuevo.trimmed().toUpper()) elegido = LbGrupos->count() - 1;
  }
  // On an empty list, -1 leaves no current item, and CargaPruebas then shows the plain "Pruebas"
  // title.
  LbGrupos->setCurrentRow(LbGrupos->count() ? elegido : -1);
  CargaPruebas();
}

void TfAlerPrick::CargaPruebas(int seleccionar) {
  const QListWidgetItem* g = LbGrupos->currentItem();
  LbPruebas->clear();
  // The list and title are reset even when no group is selected, so tests from a deleted group do
  // not stay on screen.
  GbPruebas->setTitle(g ? QStringLiteral("Pruebas de ") + g->text() : QStringLiteral("Pruebas"));
  if (!g) return;
  StatusBar->showMessage(QStringLiteral("Cargarndo pruebas ..."));
  // seleccionar is passed to LlenaLista so that the test with that id, such as one just saved,
  // becomes current.
  LlenaLista(LbPruebas, dm_.Pruebas(IdGrupo()), seleccionar);
  StatusBar->clearMessage();
}

void TfAlerPrick::NuevoGrupo() {
  const QString n = PideNombre(this, QStringLiteral("Nuevo grupo"), QStringLiteral("Introduzca el nombre del grupo"), {});
  if (n.isEmpty()) return;
  const aler::Resultado r = dm_.NuevoGrupo(idPlantillaPrick, n);
  Falla(r);
  CargaGrupos(n);
}

void TfAlerPrick::RenombrarGrupo() {
  QListWidgetItem* g = LbGrupos->currentItem();
  if (!g) return;
  const QString n = PideNombre(this, QStringLiteral("Renombrar grupo"), QStringLiteral("Introduzca el nuevo nombre"), g->text());
  // Nothing is saved when the name is unchanged. The comparison is made in upper case, matching
  // the text the list shows.
  if (n.isEmpty() || n.toUpper() == g->text()) return;
  const aler::Resultado r = dm_.RenombraGrupo(IdGrupo(), n);
  Falla(r);
  // Only this row's text changes, with no reload, so the group keeps its place and stays selected.
  if (r.ok) g->setText(n.toUpper());
  GbPruebas->setTitle(QStringLiteral("Pruebas de ") + g->text());
}

void TfAlerPrick::EliminarGrupo() {
  const QListWidgetItem* g = LbGrupos->currentItem();
  if (!g) return;
  // BorraGrupo receives the confirmation as a callback; if it returns a warning, that warning is
  // shown in place of a reload.
  const aler::Resultado r = dm_.BorraGrupo(IdGrupo(), [&] {
    return MsgAtencionPregunta(QStringLiteral("¿ Seguro que quiere eliminar el grupo %1 ?").arg(g->text()), mbYes | mbNo, mbNo) ==
           mbYes;
  });
  if (!r.aviso.isEmpty()) return MsgAtencion(r.aviso);
  Falla(r);
  if (r.ok) CargaGrupos();
}

void TfAlerPrick::NuevaPrueba() {
  // A test must belong to a group, so creation needs at least one group.
  if (LbGrupos->count() == 0) return MsgAtencion(QStringLiteral("Antes de crear pruebas debe crear los grupos."));
  aler::Item p;
  p.grupo = IdGrupo();
  // The editor gets all of the panel's groups so the test can be placed in another group; the
  // current group is preset.
  TfAlerPrick2 w(dm_, p, dm_.Grupos(idPlantillaPrick), this);
  w.setWindowTitle(QStringLiteral("Nueva prueba"));
  w.swAlta = true;
  w.exec();
  // idCreado is nonzero only after a save; the tests are then reloaded with the saved one
  // selected.
  if (w.idCreado) CargaPruebas(w.idCreado);
}

void TfAlerPrick::EditarPrueba() {
  const QListWidgetItem* i = LbPruebas->currentItem();
  if (!i) return;
  // The test is rebuilt from its list entry, but its group is taken from the current group.
  aler::Item p = ItemDe(i);
  p.grupo = IdGrupo();
  TfAlerPrick2 w(dm_, p, dm_.Grupos(idPlantillaPrick), this);
  w.setWindowTitle(QStringLiteral("Editar prueba"));
  w.swAlta = false;
  w.exec();
  if (w.idCreado) CargaPruebas(w.idCreado);
}

void TfAlerPrick::EliminarPrueba() {
  const QListWidgetItem* i = LbPruebas->currentItem();
  if (!i) return;
  const aler::Resultado r = dm_.BorraPrueba(i->data(Qt::UserRole).toInt(), [&] {
    return MsgAtencionPregunta(QStringLiteral("¿ Seguro que quiere eliminar la prueba %1 ?").arg(i->text()), mbYes | mbNo, mbNo) ==
           mbYes;
  });
  if (!r.aviso.isEmpty()) return MsgAtencion(r.aviso);
  Falla(r);
  if (r.ok) CargaPruebas();
}

void TfAlerPrick::Mueve(QListWidget* lista, bool subir) {
  int desde = 0;
  std::vector<int> ids;
  // MueveItem moves the row and reports the first position that changed and the ids from there on;
  // false means there was nothing to move, such as the first row moved up.
  if (!MueveItem(lista, subir, &desde, &ids)) return;
  const bool grupos = lista == LbGrupos;
  StatusBar->showMessage((grupos ? QStringLiteral("Guardando orden grupos ... ") : QStringLiteral("Guardando orden pruebas ... ")) +
                         QString::number(desde));
  QString error;
  // The table name chooses which order is saved; the ids are numbered from position desde onward.
  const bool ok = dm_.Renumera(grupos ? QStringLiteral("aler_prick_grupos") : QStringLiteral("aler_prick_pruebas"), ids, desde,
                               &error);
  StatusBar->clearMessage();
  // The list already shows the new order even when saving it fails.
  if (!ok) throw std::runtime_error(error.toStdString());
}

void TfAlerPrick::VerPlantilla() {
  // Index 1 of CbVista is "Opcional", which asks for the optional tests as well as the basic ones.
  TfAlerPrickPlantilla w(dm_, idPlantillaPrick, CbVista->currentIndex() == 1, this);
  w.setWindowTitle(QStringLiteral("Plantilla Prick ") + nombrePlantilla + QLatin1Char(' ') + CbVista->currentText());
  w.exec();
}
