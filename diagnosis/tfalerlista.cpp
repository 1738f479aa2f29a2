/*
 * Builds the shared catalogue list dialog. The constructor makes the grid, and Monta adds the
 * buttons and key bindings once the subclass supplies them. Llena refills the grid from rows of
 * texts keyed by id, and Elimina deletes the current row, then reloads through the subclass's
 * Carga. Each row's id is kept in the UserRole data of its first cell, which IdActual reads back.
 * Closing the dialog saves its position and closes the catalogue.
 */
#include "diagnosis/tfalerlista.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/guard.h"
#include "core/msgbox.h"
#include "diagnosis/posicion.h"

TfAlerLista::TfAlerLista(QWidget* parent, const char* name, const QString& caption, const QStringList& columnas)
    : QDialog(parent) {
  setObjectName(QString::fromUtf8(name));
  setWindowTitle(caption);
  // One column is made per header text, with no rows yet; Llena adds the rows.
  DBGrid1 = Named(new QTableWidget(0, int(columnas.size()), this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels(columnas);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Only the first column stretches to fill the width; the others keep their default size.
  DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

void TfAlerLista::Monta(std::initializer_list<Boton> botones, const std::function<void()>& dobleClic, QSize size,
                        ListKeys teclas) {
  auto* h = new QHBoxLayout;
  for (const Boton& b : botones) {
    *b.boton = MakePushButton(this, b.name, b.texto);
    h->addWidget(*b.boton);
    // The action is copied into the lambda because the initializer_list and its Boton entries no
    // longer exist once Monta returns.
    connect(*b.boton, &QPushButton::clicked, this, [accion = b.accion] { Guarded(accion); });
  }
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  h->addStretch(1);
  h->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addWidget(DBGrid1, 1);
  v->addLayout(h);
  ResizeWithinScreen(this, size);
  RestauraPosicion(this, true);
  connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [dobleClic] { Guarded(dobleClic); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
  // Each bound key action is wrapped in Guarded, the same as the buttons; an empty function stays
  // empty, so RunListKey can tell it is unbound.
  for (std::function<void()>* f : {&teclas.nuevo, &teclas.eliminar, &teclas.editar})
    if (*f) *f = [g = *f] { Guarded(g); };
  teclas_ = std::move(teclas);
}

void TfAlerLista::done(int r) {
  GuardaPosicion(this, true);
  Guarded([] { Tdmaler::CierraCatalogo(); });
  QDialog::done(r);
}

void TfAlerLista::keyPressEvent(QKeyEvent* e) {
  if (RunListKey(e->key(), teclas_)) return;
  QDialog::keyPressEvent(e);
}

void TfAlerLista::Llena(const std::vector<std::pair<int, QStringList>>& filas, int posicionar) {
  // A given id wins. With 0, the id of the row current before the refill is kept, and it is read
  // here because setRowCount(0) clears the selection. For example, Llena(filas, 0) with id 7
  // current selects id 7 again if filas still holds it.
  const int actual = posicionar ? posicionar : IdActual();
  DBGrid1->setRowCount(0);
  for (const auto& [id, textos] : filas) {
    const int r = DBGrid1->rowCount();
    DBGrid1->insertRow(r);
    for (int c = 0; c < int(textos.size()); ++c) {
      auto* i = new QTableWidgetItem(textos[c]);
      if (c == 0) i->setData(Qt::UserRole, id);
      DBGrid1->setItem(r, c, i);
    }
    if (id == actual) DBGrid1->setCurrentCell(r, 0);
  }
  // If the wanted id is no longer in the rows, or there was none, the first row becomes current.
  if (DBGrid1->currentRow() < 0 && DBGrid1->rowCount() > 0) DBGrid1->setCurrentCell(0, 0);
}

int TfAlerLista::IdActual() const {
  const int r = DBGrid1->currentRow();
  // Returns 0 when there is no current row; callers treat 0 as "nothing selected".
  return r < 0 ? 0 : DBGrid1->item(r, 0)->data(Qt::UserRole).toInt();
}

void TfAlerLista::Elimina(const QString& que,
                          const std::function<aler::Resultado(int, const Tdmaler::Confirma&)>& borra) {
  const int id = IdActual();
  if (!id) return;
  const QString nombre = DBGrid1->item(DBGrid1->currentRow(), 0)->text();
  // The confirmation question is passed to borra as a callback rather than asked here, so borra
  // decides whether to ask it.
  const aler::Resultado r = borra(id, [&] {
    return ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar %1 %2 ?").arg(que, nombre), QStringLiteral("¿ ?"),
                       MsgIcon::Question, mbYes | mbNo, mbNo) == mbYes;
  });
  // A warning from borra is shown and ends the call without a reload. A failure with an error text
  // becomes an exception for the Guarded caller. A failure with no text falls through to Carga.
  if (!r.aviso.isEmpty()) return MsgAtencion(r.aviso);
  if (!r.ok && !r.error.isEmpty()) throw std::runtime_error(r.error.toStdString());
  Carga();
}
