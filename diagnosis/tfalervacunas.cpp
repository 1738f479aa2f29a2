#include "diagnosis/tfalervacunas.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "diagnosis/posicion.h"
#include "diagnosis/tfalervacunas2.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"

TfAlerVacunas::TfAlerVacunas(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fAlerVacunas"));
  setWindowTitle(QStringLiteral("Vacunas"));
  DBGrid1 = Named(new QTableWidget(0, 3, this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Nombre"), QStringLiteral("Brazo inicial"), QStringLiteral("Alternar brazo")});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  BbNuevo = MakePushButton(this, "BbNuevo", QStringLiteral("Nuevo"));
  BbEditar = MakePushButton(this, "BbEditar", QStringLiteral("Editar"));
  BbEliminar = MakePushButton(this, "BbEliminar", QStringLiteral("Eliminar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* h = new QHBoxLayout;
  for (QPushButton* b : {BbNuevo, BbEditar, BbEliminar}) h->addWidget(b);
  h->addStretch(1);
  h->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addWidget(DBGrid1, 1);
  v->addLayout(h);
  ResizeWithinScreen(this, QSize(620, 420));
  RestauraPosicion(this, true);
  connect(BbNuevo, &QPushButton::clicked, this, [this] { Guarded([&] { Nuevo(); }); });
  connect(BbEditar, &QPushButton::clicked, this, [this] { Guarded([&] { Editar(); }); });
  connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { Guarded([&] { Editar(); }); });
  connect(BbEliminar, &QPushButton::clicked, this, [this] { Guarded([&] { Eliminar(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
  Guarded([&] { Carga(); });
}

void TfAlerVacunas::done(int r) {
  GuardaPosicion(this, true);
  Guarded([] { Tdmaler::CierraCatalogo(); });
  QDialog::done(r);
}

void TfAlerVacunas::keyPressEvent(QKeyEvent* e) {
  if (RunListKey(e->key(), {[this] { Guarded([&] { Nuevo(); }); }, [this] { Guarded([&] { Eliminar(); }); },
                            [this] { Guarded([&] { Editar(); }); }}))
    return;
  QDialog::keyPressEvent(e);
}

void TfAlerVacunas::Carga(int posicionar) {
  HourGlass hg;
  const int actual = posicionar ? posicionar : IdActual();
  DBGrid1->setRowCount(0);
  for (const aler::Vacuna& v : dm.Vacunas()) {
    const int r = DBGrid1->rowCount();
    DBGrid1->insertRow(r);
    auto* i = new QTableWidgetItem(v.nombre);
    i->setData(Qt::UserRole, v.id);
    DBGrid1->setItem(r, 0, i);
    DBGrid1->setItem(r, 1, new QTableWidgetItem(v.brazoInicial));
    DBGrid1->setItem(r, 2, new QTableWidgetItem(v.alternar ? QStringLiteral("S") : QStringLiteral("N")));
    if (v.id == actual) DBGrid1->setCurrentCell(r, 0);
  }
  if (DBGrid1->currentRow() < 0 && DBGrid1->rowCount() > 0) DBGrid1->setCurrentCell(0, 0);
}

int TfAlerVacunas::IdActual() const {
  const int r = DBGrid1->currentRow();
  return r < 0 ? 0 : DBGrid1->item(r, 0)->data(Qt::UserRole).toInt();
}

void TfAlerVacunas::Nuevo() {
  TfAlerVacunas2 w(dm, {}, this);
  w.setWindowTitle(QStringLiteral("Nueva vacuna"));
  w.swAlta = true;
  w.exec();
  if (w.idCreado) Carga(w.idCreado);
}

void TfAlerVacunas::Editar() {
  aler::Vacuna v;
  if (!IdActual() || !dm.LeeVacuna(IdActual(), &v)) return;
  TfAlerVacunas2 w(dm, v, this);
  w.setWindowTitle(QStringLiteral("Editar vacuna"));
  w.swAlta = false;
  w.exec();
  if (w.idCreado) Carga(w.idCreado);
}

void TfAlerVacunas::Eliminar() {
  const int id = IdActual();
  if (!id) return;
  const QString nombre = DBGrid1->item(DBGrid1->currentRow(), 0)->text();
  const aler::Resultado r = dm.BorraVacuna(id, [&] {
    return ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar la vacuna %1 ?").arg(nombre), QStringLiteral("¿ ?"),
                       MsgIcon::Question, mbYes | mbNo, mbNo) == mbYes;
  });
  if (!r.aviso.isEmpty()) return MsgAtencion(r.aviso);
  if (!r.ok && !r.error.isEmpty()) throw std::runtime_error(r.error.toStdString());
  Carga();
}
