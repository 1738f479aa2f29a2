#include "diagnosis/tfalerprickmaestro.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "diagnosis/posicion.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/widgets/tfinputbox.h"
#include "diagnosis/tfalerprick.h"

namespace {
// The input box of the panel list: upper case, at most 100 characters. "" when cancelled.
QString PideNombre(QWidget* parent, const QString& titulo, const QString& texto) {
  TfInputbox box(parent);
  box.setWindowTitle(titulo);
  box.Label1->setText(QStringLiteral("Introduzca el nombre"));
  box.SetCharCase(TEditCharCase::UpperCase);
  box.Edit1->setMaxLength(100);
  box.Edit1->setText(texto);
  if (box.exec() != QDialog::Accepted) return {};
  return box.Edit1->text().trimmed();
}
}  // namespace

TfAlerPrickMaestro::TfAlerPrickMaestro(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fAlerPrickMaestro"));
  setWindowTitle(QStringLiteral("Plantillas Prick"));
  DBGrid1 = Named(new QTableWidget(0, 1, this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Nombre")});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  BbNuevo = MakePushButton(this, "BbNuevo", QStringLiteral("Nuevo"));
  BbEditarNombre = MakePushButton(this, "BbEditarNombre", QStringLiteral("Editar nombre"));
  BbEliminar = MakePushButton(this, "BbEliminar", QStringLiteral("Eliminar"));
  BbEditarPlantilla = MakePushButton(this, "BbEditarPlantilla", QStringLiteral("Editar plantilla"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* h = new QHBoxLayout;
  for (QPushButton* b : {BbNuevo, BbEditarNombre, BbEliminar, BbEditarPlantilla}) h->addWidget(b);
  h->addStretch(1);
  h->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addWidget(DBGrid1, 1);
  v->addLayout(h);
  ResizeWithinScreen(this, QSize(560, 420));
  RestauraPosicion(this, true);
  connect(BbNuevo, &QPushButton::clicked, this, [this] { Guarded([&] { Nuevo(); }); });
  connect(BbEditarNombre, &QPushButton::clicked, this, [this] { Guarded([&] { EditarNombre(); }); });
  connect(BbEliminar, &QPushButton::clicked, this, [this] { Guarded([&] { Eliminar(); }); });
  connect(BbEditarPlantilla, &QPushButton::clicked, this, [this] { Guarded([&] { EditarPlantilla(); }); });
  connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { Guarded([&] { EditarPlantilla(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
  Guarded([&] { Carga(); });
}

void TfAlerPrickMaestro::done(int r) {
  GuardaPosicion(this, true);
  Guarded([] { Tdmaler::CierraCatalogo(); });
  QDialog::done(r);
}

void TfAlerPrickMaestro::keyPressEvent(QKeyEvent* e) {
  if (RunListKey(e->key(), {[this] { Guarded([&] { Nuevo(); }); }, [this] { Guarded([&] { Eliminar(); }); },
                            [this] { Guarded([&] { EditarNombre(); }); }}))
    return;
  QDialog::keyPressEvent(e);
}

void TfAlerPrickMaestro::Carga(int posicionar) {
  HourGlass hg;
  const int actual = posicionar ? posicionar : IdActual();
  DBGrid1->setRowCount(0);
  for (const auto& [id, nombre] : dm.Plantillas()) {
    const int r = DBGrid1->rowCount();
    DBGrid1->insertRow(r);
    auto* i = new QTableWidgetItem(nombre.trimmed());
    i->setData(Qt::UserRole, id);
    DBGrid1->setItem(r, 0, i);
    if (id == actual) DBGrid1->setCurrentCell(r, 0);
  }
  if (DBGrid1->currentRow() < 0 && DBGrid1->rowCount() > 0) DBGrid1->setCurrentCell(0, 0);
}

int TfAlerPrickMaestro::IdActual() const {
  const int r = DBGrid1->currentRow();
  return r < 0 ? 0 : DBGrid1->item(r, 0)->data(Qt::UserRole).toInt();
}

void TfAlerPrickMaestro::Nuevo() {
  const QString nombre = PideNombre(this, QStringLiteral("Nueva plantilla Prick"), {});
  if (nombre.isEmpty()) return;
  const aler::Resultado r = dm.NuevaPlantilla(nombre);
  if (!r.ok) throw std::runtime_error(r.error.toStdString());
  Carga(r.id);
}

void TfAlerPrickMaestro::EditarNombre() {
  const int id = IdActual();
  if (!id) return;
  const QString antes = DBGrid1->item(DBGrid1->currentRow(), 0)->text();
  const QString nombre = PideNombre(this, QStringLiteral("Editar plantilla Prick"), antes);
  if (nombre.isEmpty() || nombre == antes) return;
  const aler::Resultado r = dm.RenombraPlantilla(id, nombre);
  if (!r.ok) throw std::runtime_error(r.error.toStdString());
  Carga(id);
}

void TfAlerPrickMaestro::Eliminar() {
  const int id = IdActual();
  if (!id) return;
  const QString nombre = DBGrid1->item(DBGrid1->currentRow(), 0)->text();
  const aler::Resultado r = dm.BorraPlantilla(id, [&] {
    return ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar la plantilla prick %1 ?").arg(nombre), QStringLiteral("¿ ?"),
                       MsgIcon::Question, mbYes | mbNo, mbNo) == mbYes;
  });
  if (!r.aviso.isEmpty()) return MsgAtencion(r.aviso);
  if (!r.ok && !r.error.isEmpty()) throw std::runtime_error(r.error.toStdString());
  Carga();
}

void TfAlerPrickMaestro::EditarPlantilla() {
  const int id = IdActual();
  if (!id) return;
  const QString nombre = DBGrid1->item(DBGrid1->currentRow(), 0)->text();
  TfAlerPrick w(dm, this);
  w.idPlantillaPrick = id;
  w.nombrePlantilla = nombre;
  w.setWindowTitle(QStringLiteral("Editar plantilla Prick ") + nombre);
  w.CargaGrupos();
  w.exec();
  Carga(id);
}
