/*
 * A modal picker listing the names of the medicines given to the constructor. The caller runs
 * exec() and reads TextoSeleccionado, which stays empty unless an item was chosen with Enter or a
 * double click. exec() clears the previous choice and puts the focus on the first row each time,
 * so one dialog can be shown again.
 */
#include "recetas/tfwinmedicamentos.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/filehelpers.h"
#include "recetas/botones.h"

TfWinmedicamentos::TfWinmedicamentos(QWidget* parent, const std::vector<TMedicamento>& lista) : QDialog(parent) {
  setObjectName("fWinmedicamentos");
  setWindowTitle("Seleccione un medicamento");
  auto* l = new QVBoxLayout(this);
  DBGrid1 = Named(new QListWidget(this), "DBGrid1");
  DBGrid1->setFrameShape(QFrame::NoFrame);
  for (const TMedicamento& m : lista) DBGrid1->addItem(m.nombre);
  // The filter catches Enter while the list has the focus, so Enter chooses the current item there
  // as well.
  DBGrid1->installEventFilter(this);
  l->addWidget(DBGrid1);
  StatusBar1 = Named(new QLabel("ENTER o doble clic para seleccionar. ESC para salir.", this), "StatusBar1");
  l->addWidget(StatusBar1);
  connect(DBGrid1, &QListWidget::itemDoubleClicked, this, [this] { Elige(); });
  resize(360, 420);
  RestauraDisposicion(this, nullptr, FormsIniPath());
}

int TfWinmedicamentos::exec() {
  TextoSeleccionado.clear();
  // On an empty list no row is set and Enter does nothing.
  if (DBGrid1->count() > 0) DBGrid1->setCurrentRow(0);
  DBGrid1->setFocus();
  return QDialog::exec();
}

void TfWinmedicamentos::Elige() {
  // With no current item, Enter and a double click leave the dialog open.
  if (QListWidgetItem* it = DBGrid1->currentItem()) {
    TextoSeleccionado = it->text();
    accept();
  }
}

bool TfWinmedicamentos::eventFilter(QObject* o, QEvent* e) {
  if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
      Elige();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TfWinmedicamentos::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Esc clears the choice before rejecting, so the caller sees an empty name.
    TextoSeleccionado.clear();
    reject();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    Elige();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TfWinmedicamentos::done(int r) {
  GuardaDisposicion(this, nullptr, FormsIniPath());
  QDialog::done(r);
}
