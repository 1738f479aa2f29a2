/*
 * Shows the template dataset in a one-column grid and hands back the chosen ID in idSeleccionado.
 * Each show started by the program resets the choice to 0 and moves the dataset to its first row.
 * Enter, Return or a double click store the current row's ID and accept; Escape rejects with 0.
 * The column is refitted to the grid on each grid resize, and the window position is loaded from
 * and saved to the forms ini file.
 */
#include "visit/tfwinplan.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "core/db/dataset.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklformutils.h"

TfWinplan::TfWinplan(db::DataSet& plan, QWidget* parent) : QDialog(parent), plan_(plan) {
  setObjectName(QStringLiteral("fWinplan"));
  setWindowTitle(QStringLiteral("Seleccione una plantilla"));
  DBGrid1 = new TklDBGrid(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->SetDataSource(&plan_);
  DBGrid1->DataModel()->SetColumns({{QStringLiteral("NOMBRE"), QStringLiteral("Plantillas")}});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setTabKeyNavigation(false);
  // The filter sees the grid's resizes and its Enter and Escape keys before the grid itself
  // handles them.
  DBGrid1->installEventFilter(this);
  StatusBar1 = new QLabel(QStringLiteral("ENTER o doble clic para seleccionar. ESC para salir."), this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFrameShape(QFrame::StyledPanel);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(DBGrid1, 1);
  lay->addWidget(StatusBar1);
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { Selecciona(); });
  resize(360, 420);
  TklFormUtils(FormsIniPath()).LoadFormPosition(this, 0);
}

TfWinplan::~TfWinplan() { TklFormUtils(FormsIniPath()).SaveFormPosition(this, 0); }

void TfWinplan::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Show events that come from the window system, not from show() or exec(), keep the current
  // choice and row.
  if (e->spontaneous()) return;
  idSeleccionado = 0;
  Guarded([this] {
    if (plan_.Active()) plan_.First();
  });
  AjustaColumna();
  DBGrid1->setFocus();
}

void TfWinplan::Selecciona() {
  idSeleccionado = 0;
  Guarded([this] {
    // An inactive or empty dataset leaves 0 and the dialog still accepts, so callers must check
    // idSeleccionado and not only the result.
    if (plan_.Active() && !plan_.IsEmpty()) idSeleccionado = plan_.FieldByName(QStringLiteral("ID")).AsInt();
  });
  accept();
}

void TfWinplan::AjustaColumna() {
  // With the 360-pixel starting width and a 16-pixel scroll bar this gives 344, so the single
  // column fills the grid without a horizontal scroll bar.
  DBGrid1->setColumnWidth(0, DBGrid1->width() - DBGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

bool TfWinplan::eventFilter(QObject* o, QEvent* e) {
  if (o == DBGrid1 && e->type() == QEvent::Resize) AjustaColumna();
  if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(e)->key()) {
      case Qt::Key_Return:
      // Returning true keeps the grid from acting on the key as well.
      case Qt::Key_Enter: Selecciona(); return true;
      case Qt::Key_Escape:
        idSeleccionado = 0;
        reject();
        return true;
      default: break;
    }
  }
  return QDialog::eventFilter(o, e);
}
