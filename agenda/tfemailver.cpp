/*
 * Shows the log of sent e-mails, filtered by type and recipient. Carga asks EmailsEnviados for the
 * rows matching both combo boxes, keeps them in filas_ and fills the grid. Muestra shows the
 * current row's date, recipient and body beside the grid and runs on every change of current cell.
 * The window position is kept in forms.ini of the program folder.
 */
#include "agenda/tfemailver.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "agenda/rejillas.h"
#include "agenda/tfagemailenviar.h"
#include "core/controlhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/progfolder.h"
#include "core/widgets/tklformutils.h"

namespace {

// This window keeps its layout in the layout file of user 0, whoever is logged in.
QString FicheroForms() { return ProgramFolder() + QStringLiteral("forms.ini"); }

}  // namespace

TfEmailVer::TfEmailVer(QWidget* parent) : QDialog(parent) {
  setObjectName("TfEmailVer");
  setWindowTitle(QStringLiteral("Correos electrónicos enviados"));
  CbTipo = Named(new QComboBox(this), "CbTipo");
  // Index 0 of each combo means no filter; Carga turns it into an empty string.
  CbTipo->addItems({QStringLiteral(" Todos"), QStringLiteral("Desde agenda")});
  CbPara = Named(new QComboBox(this), "CbPara");
  CbPara->addItem(QStringLiteral(" TODOS"));
  Guarded([this] { CbPara->addItems(DestinatariosEmail()); });
  DBGrid1 = RejillaLectura(this, "DBGrid1", {QStringLiteral("Fecha"), QStringLiteral("Para"), QStringLiteral("Tipo")});
  DBGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  LbFecha = Named(new QLabel(QStringLiteral("Fecha :"), this), "LbFecha");
  LbPara = Named(new QLabel(QStringLiteral("Para :"), this), "LbPara");
  WbVista = Named(NuevaVistaEmail(this), "WbVista");
  auto* filtros = new QHBoxLayout;
  filtros->addWidget(CbTipo);
  filtros->addWidget(CbPara, 1);
  auto* izq = new QVBoxLayout;
  izq->addLayout(filtros);
  izq->addWidget(DBGrid1, 1);
  auto* der = new QVBoxLayout;
  der->addWidget(LbFecha);
  der->addWidget(LbPara);
  der->addWidget(WbVista, 1);
  auto* l = new QHBoxLayout(this);
  l->addLayout(izq, 1);
  l->addLayout(der, 2);
  resize(980, 600);
  Guarded([this] { TklFormUtils(FicheroForms()).LoadFormPosition(this, 0); });
  connect(CbTipo, &QComboBox::activated, this, [this] { Guarded([this] { Carga(); }); });
  connect(CbPara, &QComboBox::activated, this, [this] { Guarded([this] { Carga(); }); });
  connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this] { Muestra(); });
  Guarded([this] { Carga(); });
}

void TfEmailVer::closeEvent(QCloseEvent* e) {
  Guarded([this] { TklFormUtils(FicheroForms()).SaveFormPosition(this, 0); });
  QDialog::closeEvent(e);
}

void TfEmailVer::Carga() {
  HourGlass reloj;
  filas_ = EmailsEnviados(CbPara->currentIndex() > 0 ? CbPara->currentText() : QString(),
                          CbTipo->currentIndex() > 0 ? QStringLiteral("A") : QString());
  // Signals stay blocked while the rows are rebuilt, so Muestra does not run for each intermediate
  // current cell. setRowCount(0) first drops the old items.
  DBGrid1->blockSignals(true);
  DBGrid1->setRowCount(0);
  DBGrid1->setRowCount(int(filas_.size()));
  for (int i = 0; i < int(filas_.size()); ++i) {
    const TEmailLog& e = filas_[size_t(i)];
    DBGrid1->setItem(i, 0, new QTableWidgetItem(e.Fecha.toString(QStringLiteral("dd/MM/yyyy hh:mm"))));
    DBGrid1->setItem(i, 1, new QTableWidgetItem(e.EmailTo));
    DBGrid1->setItem(i, 2, new QTableWidgetItem(e.Tipo == QLatin1String("A") ? QStringLiteral("Desde agenda") : QStringLiteral("???")));
  }
  DBGrid1->blockSignals(false);
  // Muestra is called once more after the first row is selected, so an empty result also clears
  // the labels and the view.
  if (!filas_.empty()) DBGrid1->setCurrentCell(0, 0);
  Muestra();
}

void TfEmailVer::Muestra() {
  const int r = DBGrid1->currentRow();
  // With no valid current row, the labels go back to their bare captions and the message view is
  // emptied.
  if (r < 0 || r >= int(filas_.size())) {
    LbFecha->setText(QStringLiteral("Fecha :"));
    LbPara->setText(QStringLiteral("Para :"));
    WbVista->clear();
    return;
  }
  const TEmailLog& e = filas_[size_t(r)];
  LbFecha->setText(QStringLiteral("Fecha : ") + e.Fecha.toString(QStringLiteral("dd/MM/yyyy hh:mm")));
  LbPara->setText(QStringLiteral("Para : ") + e.EmailTo);
  WbVista->setHtml(HtmlDeEmail(e.EmailTxt));
}
