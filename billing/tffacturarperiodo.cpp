/*
 * Issues one invoice per visit for the insurer-billed services of a range of visit dates. Optional
 * filters narrow the visits, and the invoices carry either each visit's own date or one fixed
 * date. Page 1 holds the criteria. Vista preliminar asks ops_ for the inventory and lists it on
 * page 2 with a totals row. Facturar confirms, queries the inventory again with the same criteria
 * and lets ops_ emit it, logging each line and advancing a progress bar on page 3. Filtro is the
 * only place the widgets become a FiltroPeriodo, so preview and billing use the same criteria;
 * Botones locks the buttons while a step runs.
 */
#include "billing/tffacturarperiodo.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "billing/tdmlistas.h"
#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklfecha.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkledfecha.h"

TfFacturarPeriodo::TfFacturarPeriodo(QWidget* parent) : QDialog(parent) {
  setObjectName("TfFacturarPeriodo");
  setWindowTitle(QStringLiteral("Facturar periodo"));
  PageControl1 = Named(new QStackedWidget(this), "PageControl1");

  auto* p1 = Named(new QWidget, "TsCriterios");
  CbFormap = Named(new TklComboBox(p1), "CbFormap");
  CbMedico = Named(new TklComboBox(p1), "CbMedico");
  CbEmpresa = Named(new TklComboBox(p1), "CbEmpresa");
  CbSeguro = Named(new TklComboBox(p1), "CbSeguro");
  EdDesde = Named(new TklEdFecha(p1), "EdDesde");
  EdHasta = Named(new TklEdFecha(p1), "EdHasta");
  RbFechaVisita = Named(new QRadioButton(QStringLiteral("Fecha de la visita"), p1), "RbFechaVisita");
  RbFechaFija = Named(new QRadioButton(QStringLiteral("Todas con la fecha"), p1), "RbFechaFija");
  EdFechaFija = Named(new TklEdFecha(p1), "EdFechaFija");
  auto* fechaFra = new QHBoxLayout;
  fechaFra->addWidget(RbFechaVisita);
  fechaFra->addWidget(RbFechaFija);
  fechaFra->addWidget(EdFechaFija);
  fechaFra->addStretch();
  auto* f1 = new QFormLayout;
  f1->addRow(QStringLiteral("Fecha visita inicial"), EdDesde);
  f1->addRow(QStringLiteral("Fecha visita final"), EdHasta);
  f1->addRow(QStringLiteral("Forma de pago"), CbFormap);
  f1->addRow(QStringLiteral("Visitas del médico"), CbMedico);
  f1->addRow(QStringLiteral("Servicios facturados por la empresa"), CbEmpresa);
  f1->addRow(QStringLiteral("Visitas del seguro"), CbSeguro);
  f1->addRow(QStringLiteral("Fecha factura"), fechaFra);
  auto* nota = new QLabel(QStringLiteral("Este proceso es exclusivo para servicios que se facturan a seguros. No se procesan los "
                                         "servicios que se facturan al paciente. Este proceso emite una factura por visita."),
                          p1);
  nota->setWordWrap(true);
  auto* l1 = new QVBoxLayout(p1);
  l1->addLayout(f1);
  l1->addWidget(nota);
  l1->addStretch();

  auto* p2 = Named(new QWidget, "TsPreliminar");
  SgPreliminar = Named(new QTableWidget(0, 4, p2), "SgPreliminar");
  SgPreliminar->setHorizontalHeaderLabels(
      {QStringLiteral("Visita"), QStringLiteral("Seguro"), QStringLiteral("Empresa"), QStringLiteral("Nº de servicios")});
  SgPreliminar->verticalHeader()->hide();
  SgPreliminar->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SgPreliminar->setSelectionBehavior(QAbstractItemView::SelectRows);
  SgPreliminar->horizontalHeader()->setStretchLastSection(true);
  (new QVBoxLayout(p2))->addWidget(SgPreliminar);

  auto* p3 = Named(new QWidget, "TsResultado");
  MeResultado = Named(new QPlainTextEdit(p3), "MeResultado");
  MeResultado->setReadOnly(true);
  PbFacturas = Named(new QProgressBar(p3), "PbFacturas");
  auto* l3 = new QVBoxLayout(p3);
  l3->addWidget(MeResultado, 1);
  l3->addWidget(PbFacturas);
  for (QWidget* p : {p1, p2, p3}) PageControl1->addWidget(p);

  PbVisitas = Named(new QProgressBar(this), "PbVisitas");
  BbPreliminar = MakePushButton(this, "BbPreliminar", QStringLiteral("Vista preliminar"));
  BbFacturar = MakePushButton(this, "BbFacturar", QStringLiteral("Facturar"));
  BbVolver = MakePushButton(this, "BbVolver", QStringLiteral("Volver"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* barra = new QHBoxLayout;
  barra->addWidget(PbVisitas, 1);
  for (QPushButton* b : {BbPreliminar, BbFacturar, BbVolver, BbSalir}) barra->addWidget(b);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1, 1);
  lay->addLayout(barra);
  resize(720, 480);

  db::Transaction& tr = dm_.IbtFactRo;
  CbFormap->LoadAll(Listas::FormasPago(tr), QStringLiteral(" TODAS"));
  CbMedico->LoadAll(Listas::MedicosTipoM(tr, true),
                    QStringLiteral(" TODOS"));
  CbEmpresa->LoadAll(Listas::Empresas(tr), QStringLiteral(" TODAS"));
  CbSeguro->LoadAll(Listas::SegurosSinPrivado(tr),
                    QStringLiteral(" TODOS"));
  const QDate hoy = QDate::currentDate();
  // The visit range defaults to the whole current calendar year.
  EdDesde->SetAsDate(QDate(hoy.year(), 1, 1));
  EdHasta->SetAsDate(QDate(hoy.year(), 12, 31));
  EdFechaFija->SetAsDate(hoy);
  RbFechaVisita->setChecked(true);
  // The fixed-date field stays hidden until its radio button is chosen. Volver stays hidden until
  // a preview or billing page has been shown.
  EdFechaFija->setVisible(false);
  BbVolver->setVisible(false);
  // Choosing the fixed date shows the field and moves focus to it. Going back to the visit date
  // hides the field again.
  connect(RbFechaFija, &QRadioButton::toggled, this, [this](bool on) {
    EdFechaFija->setVisible(on);
    if (on) EdFechaFija->setFocus();
  });
  connect(BbPreliminar, &QPushButton::clicked, this, [this] { Guarded([this] { BbPreliminarClick(); }); });
  connect(BbFacturar, &QPushButton::clicked, this, [this] { Guarded([this] { BbFacturarClick(); }); });
  // Returns to the criteria page without clearing the preview grid or the billing log.
  connect(BbVolver, &QPushButton::clicked, this, [this] {
    PageControl1->setCurrentIndex(0);
    setWindowTitle(QStringLiteral("Facturar periodo"));
    BbVolver->setVisible(false);
  });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
}

// fechaFija is set only when "Todas con la fecha" is checked; otherwise it stays empty and
// BbFacturarClick asks no date question.
TdmMensual::FiltroPeriodo TfFacturarPeriodo::Filtro() const {
  TdmMensual::FiltroPeriodo f;
  f.desde = EdDesde->AsDate();
  f.hasta = EdHasta->AsDate();
  f.idMedico = CbMedico->GetKeyInt();
  f.idEmpresa = CbEmpresa->GetKeyInt();
  f.idSeguro = CbSeguro->GetKeyInt();
  f.formap = CbFormap->GetKeyInt();
  if (RbFechaFija->isChecked()) f.fechaFija = EdFechaFija->AsDate();
  return f;
}

// BbVolver is only enabled or disabled here; showing it is done separately.
void TfFacturarPeriodo::Botones(bool activos) {
  for (QPushButton* b : {BbPreliminar, BbFacturar, BbSalir, BbVolver}) b->setEnabled(activos);
}

void TfFacturarPeriodo::BbPreliminarClick() {
  HourGlass hg;
  Botones(false);
  PageControl1->setCurrentIndex(1);
  setWindowTitle(QStringLiteral("Facturar periodo - Vista preliminar"));
  const auto inv = ops_.InventarioPeriodo(Filtro());
  // One extra row below the visits holds the invoice total.
  SgPreliminar->setRowCount(int(inv.size()) + 1);
  // The maximum is at least 1, because a maximum of 0 would turn the bar into a busy indicator
  // when the inventory is empty.
  PbVisitas->setMaximum(std::max<int>(1, int(inv.size())));
  for (int r = 0; r < int(inv.size()); ++r) {
    const auto& v = inv[size_t(r)];
    SgPreliminar->setItem(r, 0, new QTableWidgetItem(QString::number(v.idVisita)));
    SgPreliminar->setItem(r, 1, new QTableWidgetItem(v.seguro));
    SgPreliminar->setItem(r, 2, new QTableWidgetItem(v.empresa));
    SgPreliminar->setItem(r, 3, new QTableWidgetItem(QString::number(v.servicios)));
    PbVisitas->setValue(r + 1);
  }
  const int ultima = int(inv.size());
  // The total row gets blank items in its other cells so it has an item in every column like the
  // rows above.
  for (int c : {0, 1, 3}) SgPreliminar->setItem(ultima, c, new QTableWidgetItem);
  // One invoice is issued per visit, so the total is the number of inventory entries.
  SgPreliminar->setItem(ultima, 2, new QTableWidgetItem(QStringLiteral("Nº total de facturas : %1").arg(inv.size())));
  SgPreliminar->resizeColumnsToContents();
  // With an empty inventory this selects the totals row.
  SgPreliminar->selectRow(0);
  Botones(true);
  BbVolver->setVisible(true);
}

void TfFacturarPeriodo::BbFacturarClick() {
  const TdmMensual::FiltroPeriodo f = Filtro();
  // A fixed date is confirmed separately before the general confirmation. No is the default in
  // both.
  if (f.fechaFija && ShowMessage(QStringLiteral("Va a emitir todas las facturas con la fecha %1\r\n\r\n¿ Continuar ?").arg(DateToDmy(*f.fechaFija)),
                                 QStringLiteral("¿ ?"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere facturar las visitas del %1 al %2\r\n\r\ncon los criterios seleccionados ?")
                      .arg(DateToDmy(f.desde), DateToDmy(f.hasta)),
                  QStringLiteral("¡ Atención !"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  HourGlass hg;
  Botones(false);
  PageControl1->setCurrentIndex(2);
  setWindowTitle(QStringLiteral("Facturar periodo - Resultado de la facturación"));
  MeResultado->clear();
  MeResultado->appendPlainText(QStringLiteral("Facturando el periodo del %1 al %2").arg(DateToDmy(f.desde), DateToDmy(f.hasta)));
  MeResultado->appendPlainText(QStringLiteral("Cargando inventario de facturas a emitir ..."));
  // The inventory is queried again rather than taken from the preview, so it reflects the criteria
  // and data at the moment of billing.
  const auto inv = ops_.InventarioPeriodo(f);
  PbFacturas->setMaximum(std::max<int>(1, int(inv.size())));
  PbFacturas->setValue(0);
  // Called once per emitted entry with its index and log line; the third argument is ignored.
  // processEvents without user input repaints the log and bar during the loop while ignoring
  // clicks and key presses.
  ops_.EmitirPeriodo(inv, f.formap, [this](size_t i, const QString& linea, bool) {
    MeResultado->appendPlainText(linea);
    PbFacturas->setValue(int(i) + 1);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  // Written once EmitirPeriodo returns, whatever the per-visit outcomes reported in the lines
  // above.
  MeResultado->appendPlainText(QStringLiteral("Proceso de facturación terminado."));
  Botones(true);
  BbVolver->setVisible(true);
}
