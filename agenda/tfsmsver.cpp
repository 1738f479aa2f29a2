/*
 * Shows the SMS log rows that SmsDeOrigen returns for the filter in ParamTIPO and the three
 * ParamIDTIPO fields, one grid row per message, with the current row's text and result in two
 * panels below. Each time the window is shown, Carga reads the rows again into filas_, which keeps
 * them in grid order. Each change of current cell refreshes the panels from filas_.
 */
#include "agenda/tfsmsver.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include "agenda/rejillas.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"

// Only odd rows (1, 3, 5, ...) get the light yellow, so every second row stands out. Only items
// that already exist are coloured, so this must run after the row's items are set.
void PintaFilaSms(QTableWidget* g, int fila) {
  if (fila % 2 == 0) return;
  for (int c = 0; c < g->columnCount(); ++c)
    if (QTableWidgetItem* it = g->item(fila, c)) it->setBackground(QColor(255, 255, 185));
}

Tfsmsver::Tfsmsver(QWidget* parent) : QDialog(parent) {
  setObjectName("Tfsmsver");
  DBGrid1 = RejillaLectura(this, "DBGrid1", {QStringLiteral("Fecha"), QStringLiteral("Móvil"), QStringLiteral("Remitente")});
  DBGrid1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  auto* abajo = new QHBoxLayout;
  abajo->addWidget(PanelTexto(this, "MeTexto", QStringLiteral("Contenido del sms"), &MeTexto));
  abajo->addWidget(PanelTexto(this, "MeResultado", QStringLiteral("Resultado"), &MeResultado));
  auto* l = new QVBoxLayout(this);
  l->addWidget(DBGrid1, 1);
  l->addLayout(abajo);
  resize(620, 460);
  connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this] { Muestra(); });
}

void Tfsmsver::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Carga runs on every show, so reopening the window reads the log again.
  Guarded([this] { Carga(); });
}

void Tfsmsver::Carga() {
  HourGlass reloj;
  filas_ = SmsDeOrigen(ParamTIPO, ParamIDTIPO1, ParamIDTIPO2, ParamIDTIPO3);
  // Emptying the grid first drops the items of the previous load before the new row count is set.
  DBGrid1->setRowCount(0);
  DBGrid1->setRowCount(int(filas_.size()));
  for (int i = 0; i < int(filas_.size()); ++i) {
    const TSmsLog& s = filas_[size_t(i)];
    DBGrid1->setItem(i, 0, new QTableWidgetItem(s.Fecha.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))));
    DBGrid1->setItem(i, 1, new QTableWidgetItem(s.Movil));
    DBGrid1->setItem(i, 2, new QTableWidgetItem(s.Remitente));
    PintaFilaSms(DBGrid1, i);
  }
  // Selecting row 0 already fires Muestra. The explicit call below also covers an empty result,
  // where no cell becomes current and the panels must be cleared.
  if (!filas_.empty()) DBGrid1->setCurrentCell(0, 0);
  Muestra();
  DBGrid1->setFocus();
}

void Tfsmsver::Muestra() {
  const int r = DBGrid1->currentRow();
  // currentRow is -1 when nothing is selected; both panels are then emptied.
  const bool hay = r >= 0 && r < int(filas_.size());
  MeTexto->setPlainText(hay ? filas_[size_t(r)].Texto : QString());
  MeResultado->setPlainText(hay ? filas_[size_t(r)].Resultado : QString());
}
