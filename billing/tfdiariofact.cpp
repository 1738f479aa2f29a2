/*
 * Shows the billing journal for a date range, a company and an insurer, and prints it or opens one
 * invoice. Buscar loads the matching invoices into filas_ through Informes::Diario. Muestra then
 * builds visibles_ from filas_, dropping rectified and rectifying invoices when the checkbox asks,
 * sorts them by the active sort column and rebuilds the model. The grid, VerFactura and the
 * printed report all read visibles_, so what is printed or opened matches what is shown. abierta_
 * is set once a load has finished, and re-sorting or toggling the checkbox re-displays only after
 * that.
 */
#include "billing/tfdiariofact.h"

#include "billing/tfimprimefra.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "billing/informe.h"
#include "billing/tdmlistas.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/visitregistry.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"

namespace {
using Informes::FilaDiario;
using Informes::Orden;

// campo is the field key shared by the header role, the sort map and Celda; importe marks a
// right-aligned amount column.
struct Columna {
  const char* campo;
  const char* titulo;
  bool importe;
};
// The array order sets the model's column order. Cell text and sorting are looked up by campo,
// never by position.
const Columna kColumnas[] = {
    {"SERIE", "Serie", false},     {"FACTURA", "Nº factura", false}, {"FECHA", "Fecha", false},
    {"IDVISITA", "Visita", false}, {"LKNOMCIA", "Seguro", false},    {"BIMP1", "B.Imp.", true},
    {"IRPFIMP", "Imp. IRPF", true}, {"TOTIVA", "IVA", true},          {"IMPORTE", "Total", true},
    {"SERIER", "Serie R", false},  {"FACTURAR", "Factura R", false}, {"LKNOMEMP", "Empresa", false},
};

// A field without a mapping sorts by date; TOTIVA, for example, falls back to Orden::Fecha.
Orden OrdenDe(const QString& campo) {
  static const std::pair<const char*, Orden> m[] = {
      {"SERIE", Orden::Serie},      {"FACTURA", Orden::Factura}, {"FECHA", Orden::Fecha},
      {"IDVISITA", Orden::Visita},  {"IMPORTE", Orden::Importe}, {"LKNOMCIA", Orden::Seguro},
      {"LKNOMEMP", Orden::Empresa}, {"BIMP1", Orden::Base},      {"IRPFIMP", Orden::Irpf}};
  for (const auto& [c, o] : m)
    if (campo == QLatin1String(c)) return o;
  return Orden::Fecha;
}

// IRPF and VAT blank when zero; the base and the total always shown.
QString TextoImporte(Money m, bool siempre) { return !siempre && m == Money() ? QString() : m.Texto(); }

// An unknown field yields an empty cell, and a zero rectified-invoice number shows blank.
QString Celda(const FilaDiario& f, const char* campo) {
  const QLatin1String c(campo);
  if (c == QLatin1String("SERIE")) return f.serie;
  if (c == QLatin1String("FACTURA")) return QString::number(f.factura);
  if (c == QLatin1String("FECHA")) return f.fecha.toString(QStringLiteral("dd/MM/yyyy"));
  if (c == QLatin1String("IDVISITA")) return Informes::TextoVisita(f.idVisita);
  if (c == QLatin1String("LKNOMCIA")) return f.nomSeguro;
  if (c == QLatin1String("BIMP1")) return TextoImporte(f.bimp1, true);
  if (c == QLatin1String("IRPFIMP")) return TextoImporte(f.irpfimp, false);
  if (c == QLatin1String("TOTIVA")) return TextoImporte(f.totiva, false);
  if (c == QLatin1String("IMPORTE")) return TextoImporte(f.importe, true);
  if (c == QLatin1String("SERIER")) return f.serier;
  if (c == QLatin1String("FACTURAR")) return f.facturar == 0 ? QString() : QString::number(f.facturar);
  if (c == QLatin1String("LKNOMEMP")) return f.nomEmpresa;
  return {};
}
}  // namespace

TfDiariofact::TfDiariofact(QWidget* parent) : QDialog(parent) {
  // The hourglass stays up for the whole construction, including the company and insurer list
  // queries.
  HourGlass hg;
  setObjectName("TfDiariofact");
  setWindowTitle(QStringLiteral("Diario de facturación"));
  CbEmp = Named(new TklComboBox(this), "CbEmp");
  CbSeg = Named(new TklComboBox(this), "CbSeg");
  Fechas = Named(new TfrFechas(this), "Fechas");
  Fechas->Label1->setText(QStringLiteral("Fecha factura inicial"));
  Fechas->Label2->setText(QStringLiteral("Fecha factura final"));
  CbRect = Named(new QCheckBox(QStringLiteral("Excluir facturas rectificadas y rectificativas"), this), "CbRect");
  SbBuscar = MakeToolButton(this, "SbBuscar", QStringLiteral("Buscar"));
  SbVer = MakeToolButton(this, "SbVer", QStringLiteral("Vista preliminar"));
  SbImprimir = MakeToolButton(this, "SbImprimir", QStringLiteral("Imprimir"));
  SbVerFra = MakeToolButton(this, "SbVerFra", QStringLiteral("Ver factura"));
  SbSalir = MakeToolButton(this, "SbSalir", QStringLiteral("Salir"));
  model_ = new QStandardItemModel(0, int(std::size(kColumnas)), this);
  for (int c = 0; c < int(std::size(kColumnas)); ++c) {
    model_->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(kColumnas[c].titulo));
    // Each header carries its field key under kGridFieldRole as well as its visible title.
    model_->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(kColumnas[c].campo), kGridFieldRole);
  }
  DBGrid1 = Named(new QTableView(this), "DBGrid1");
  DBGrid1->setModel(model_);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->verticalHeader()->hide();
  LbEstado = Named(new QLabel(this), "LbEstado");

  auto* filtros = new QHBoxLayout;
  filtros->addWidget(new QLabel(QStringLiteral("Empresa / Profesional"), this));
  filtros->addWidget(CbEmp, 1);
  filtros->addWidget(new QLabel(QStringLiteral("Seguro"), this));
  filtros->addWidget(CbSeg, 1);
  filtros->addWidget(Fechas);
  auto* bar = new QHBoxLayout;
  for (QToolButton* b : {SbBuscar, SbVer, SbImprimir, SbVerFra}) bar->addWidget(b);
  bar->addWidget(CbRect);
  bar->addStretch();
  bar->addWidget(SbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(filtros);
  lay->addLayout(bar);
  lay->addWidget(DBGrid1, 1);
  lay->addWidget(LbEstado);
  resize(1000, 600);

  // The initial order is by date, descending.
  SortCol.Columnas = {"SERIE", "FACTURA", "FECHA", "IDVISITA", "IMPORTE", "LKNOMCIA", "LKNOMEMP", "BIMP1", "IRPFIMP"};
  SortCol.ColActiva = QStringLiteral("FECHA");
  SortCol.Desc = true;
  SortCol.ResaltaSortCol(DBGrid1);
  SortCol.Conecta(DBGrid1, [this] {
    // Sort clicks before the first load, or during one, do not touch the grid.
    if (!abierta_) return;
    HourGlass h;
    Muestra();
  });

  const IdNombres empresas = Listas::Empresas(dm.IbtFactRo);
  // A single company is loaded without a "TODAS" item and selected; Filtro then treats it as no
  // filter.
  if (empresas.size() == 1) {
    CbEmp->LoadInt(empresas[0].second, empresas[0].first);
    CbEmp->setCurrentIndex(0);
  } else {
    CbEmp->LoadAll(empresas, QStringLiteral("TODAS"));
  }
  CbSeg->LoadAll(Listas::Seguros(dm.IbtFactRo), QStringLiteral("TODOS"));
  // The default range is the whole current year.
  const int anyo = QDate::currentDate().year();
  Fechas->Dtp1->setDate(QDate(anyo, 1, 1));
  Fechas->Dtp2->setDate(QDate(anyo, 12, 31));

  // Changing either combo reloads at once; date changes wait for Buscar or Enter.
  connect(CbEmp, &TklComboBox::OnSelect, this, [this] { Guarded([this] { Buscar(); }); });
  connect(CbSeg, &TklComboBox::OnSelect, this, [this] { Guarded([this] { Buscar(); }); });
  connect(CbRect, &QCheckBox::toggled, this, [this] { Guarded([this] { Rect(); }); });
  connect(SbBuscar, &QToolButton::clicked, this, [this] { Guarded([this] { Buscar(); }); });
  connect(SbVer, &QToolButton::clicked, this, [this] { Guarded([this] { ImprimirDiario(true); }); });
  connect(SbImprimir, &QToolButton::clicked, this, [this] { Guarded([this] { ImprimirDiario(false); }); });
  connect(SbVerFra, &QToolButton::clicked, this, [this] { Guarded([this] { VerFactura(); }); });
  connect(SbSalir, &QToolButton::clicked, this, &QDialog::accept);
}

TfDiariofact::~TfDiariofact() = default;

Informes::FiltroDiario TfDiariofact::Filtro() const {
  Informes::FiltroDiario f;
  f.desde = Fechas->Dtp1->date();
  f.hasta = Fechas->Dtp2->date();
  // With a single company there is no "all" item, and its one item is no filter either.
  f.idEmpresa = CbEmp->count() > 1 && CbEmp->SelectedNoPrimero() ? CbEmp->GetKeyInt() : 0;
  f.idSeguro = CbSeg->SelectedNoPrimero() ? CbSeg->GetKeyInt() : 0;
  return f;
}

void TfDiariofact::Buscar() {
  HourGlass hg;
  LbEstado->setText(QStringLiteral("Cargando facturas ..."));
  // abierta_ is cleared before the query and set only after filas_ holds the new result.
  abierta_ = false;
  filas_ = Informes::Diario(dm.IbtFactRo, Filtro());
  abierta_ = true;
  Muestra();
  DBGrid1->setFocus();
}

void TfDiariofact::VerFactura() {
  const int r = DBGrid1->currentIndex().row();
  if (r < 0 || r >= int(visibles_.size())) return;
  const FilaDiario& f = visibles_[size_t(r)];
  // An idVisita of -1 marks a monthly invoice, which opens only when PuedeVerFacturasMensuales
  // allows it.
  if (f.idVisita == -1 && !PuedeVerFacturasMensuales()) {
    MsgInfo(QStringLiteral("Esta factura es una factura mensual y no se puede gestionar desde aquí."));
    return;
  }
  TfImprimefra(f.id, this).exec();
}

void TfDiariofact::Rect() {
  // The checkbox only filters the rows already loaded; it does not query again.
  if (abierta_) Muestra();
}

void TfDiariofact::Muestra() {
  visibles_.clear();
  for (const auto& f : filas_)
    if (!CbRect->isChecked() || f.Ordinaria()) visibles_.push_back(f);
  Informes::Ordena(visibles_, OrdenDe(SortCol.ColActiva), SortCol.Desc);
  // Clearing to 0 rows first drops every old item before the model is resized and refilled.
  model_->setRowCount(0);
  model_->setRowCount(int(visibles_.size()));
  for (int r = 0; r < int(visibles_.size()); ++r)
    for (int c = 0; c < int(std::size(kColumnas)); ++c) {
      auto* it = new QStandardItem(Celda(visibles_[size_t(r)], kColumnas[c].campo));
      if (kColumnas[c].importe) it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      model_->setItem(r, c, it);
    }
  // After each display the first row becomes current, so VerFactura has a target.
  if (!visibles_.empty()) DBGrid1->setCurrentIndex(model_->index(0, 0));
  LbEstado->setText(QStringLiteral("%1 facturas").arg(visibles_.size()));
}

bool TfDiariofact::PreparaDiario(TklReport& r, QString* error) {
  if (!CargaPlantilla(r, QStringLiteral("Diariofact"), error)) return false;
  // The report table has its own VISITA column, filled separately from the other fields.
  report::MemTable t({{QStringLiteral("SERIE")},
                      {QStringLiteral("FACTURA")},
                      {QStringLiteral("LKNOMCIA")},
                      {QStringLiteral("FECHA")},
                      {QStringLiteral("VISITA")},
                      {QStringLiteral("BIMP1")},
                      {QStringLiteral("IRPFIMP")},
                      {QStringLiteral("TOTIVA")},
                      {QStringLiteral("IMPORTE")}});
  for (const auto& fila : visibles_) {
    const int row = t.Append();
    // The same Celda text as the grid is used, so the printed values match the screen.
    for (const char* c : {"SERIE", "FACTURA", "LKNOMCIA", "FECHA", "BIMP1", "IRPFIMP", "TOTIVA", "IMPORTE"})
      t.SetValue(row, QString::fromLatin1(c), Celda(fila, c));
    t.SetValue(row, QStringLiteral("VISITA"), Informes::TextoVisita(fila.idVisita));
  }
  // The totals cover only visibles_, so invoices hidden by the checkbox are not counted.
  const Informes::TotalDiario tot = Informes::Totales(visibles_, false);
  const Informes::FiltroDiario filtro = Filtro();
  r.SetVariable(QStringLiteral("texto"), Informes::TextoDiario(filtro, CbEmp->currentText(), CbSeg->currentText()));
  // klConfig may be null, in which case the name is left empty.
  r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  r.SetVariable(QStringLiteral("totimporte"), tot.importe.Texto());
  r.SetVariable(QStringLiteral("totirpf"), tot.irpf.Texto());
  r.SetVariable(QStringLiteral("totbase"), tot.base.Texto());
  r.SetVariable(QStringLiteral("totiva"), tot.iva.Texto());
  r.SetDataSet(QStringLiteral("Cds"), t);
  return r.PrepareReport();
}

void TfDiariofact::ImprimirDiario(bool preview) {
  // With nothing shown, printing silently does nothing.
  if (visibles_.empty()) return;
  Informe(this, QStringLiteral("Diario de facturación"), preview, [this](TklReport& r, QString* e) { return PreparaDiario(r, e); });
}

void TfDiariofact::keyPressEvent(QKeyEvent* e) {
  // Escape goes through the exit button, which accepts rather than rejects, and Enter runs the
  // search instead of the dialog's default button.
  if (e->key() == Qt::Key_Escape) {
    SbSalir->click();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    SbBuscar->click();
    return;
  }
  QDialog::keyPressEvent(e);
}
