/*
 * Lists the e-mails logged for one appointment, read once through EmailsDeCita, and shows the body
 * of the current row in a preview built by NuevaVistaEmail. Row 0 is selected only after
 * currentCellChanged is connected, so the first body appears at once; an empty log leaves both the
 * grid and the preview empty.
 */
#include "agenda/tfagemailver.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "agenda/tfagemailenviar.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"

TfAgEmailVer::TfAgEmailVer(int idApunte, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fAgEmailVer"));
  setWindowTitle(QStringLiteral("Correos electrónicos enviados a la cita nº ") + QString::number(idApunte));
  auto* l = new QVBoxLayout(this);
  DBGrid1 = Named(new QTableWidget(0, 2, this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Correo electrónico")});
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->horizontalHeader()->setStretchLastSection(true);
  l->addWidget(DBGrid1);
  auto* marco = new QGroupBox(QStringLiteral(" Contenido del correo electrónico (sin imágenes inline) "), this);
  WebBrowser1 = Named(NuevaVistaEmail(marco), "WebBrowser1");
  (new QVBoxLayout(marco))->addWidget(WebBrowser1);
  l->addWidget(marco, 1);
  resize(720, 560);
  Guarded([&] {
    HourGlass hg;
    filas_ = EmailsDeCita(idApunte);
  });
  DBGrid1->setRowCount(int(filas_.size()));
  for (int i = 0; i < int(filas_.size()); ++i) {
    DBGrid1->setItem(i, 0, new QTableWidgetItem(filas_[size_t(i)].Fecha.toString(QStringLiteral("dd/MM/yyyy hh:mm"))));
    DBGrid1->setItem(i, 1, new QTableWidgetItem(filas_[size_t(i)].EmailTo));
  }
  connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int fila) { MuestraFila(fila); });
  if (!filas_.empty()) DBGrid1->selectRow(0);
}

void TfAgEmailVer::MuestraFila(int fila) {
  // Row -1, as when the table is emptied, or any other index outside filas_ clears the preview.
  if (fila < 0 || fila >= int(filas_.size())) return WebBrowser1->clear();
  WebBrowser1->setHtml(HtmlDeEmail(filas_[size_t(fila)].EmailTxt));
}
