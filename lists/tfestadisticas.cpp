/*
 * Shows one of six statistics chosen by TEstadistica. It builds only the filter controls that
 * statistic uses; controls it does not build stay null, and Filtro, Preparar and the layout test
 * each pointer before use. Ver runs Calcular, which asks dm for the figures, stores them in res_
 * and redraws the table and charts through Muestra. Preparar then feeds the same res_ to the
 * printed report. Exportar instead opens the grouped rows in dm.IbqGrupos. The pick lists load on
 * the first show, and the destructor calls dm.Terminar.
 */
#include "lists/tfestadisticas.h"

#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tklexportar.h"
#include "lists/graficos.h"
#include "lists/informeestadisticas.h"

namespace {
// Gives the window title; a value outside the six cases gets an empty title.
QString Caption(TEstadistica e) {
  switch (e) {
    case TEstadistica::PacientesMedico: return QStringLiteral("Pacientes por médico");
    case TEstadistica::PacientesSeguro: return QStringLiteral("Pacientes por seguro");
    case TEstadistica::PacientesMes: return QStringLiteral("Estadísticas de pacientes por mes");
    case TEstadistica::FacturacionMes: return QStringLiteral("Estadísticas de facturación por mes");
    case TEstadistica::FacturacionMedico: return QStringLiteral("Facturación por médico");
    case TEstadistica::FacturacionSeguro: return QStringLiteral("Facturación por seguro");
  }
  return {};
}
// Monthly statistics use a year spin box instead of a date range.
bool PorMes(TEstadistica e) { return e == TEstadistica::PacientesMes || e == TEstadistica::FacturacionMes; }
// The per-doctor and per-insurer patient statistics are the only ones with the top-N spin box and
// the Exportar button.
bool PorNombre(TEstadistica e) { return e == TEstadistica::PacientesMedico || e == TEstadistica::PacientesSeguro; }
// True for the three patient statistics and false for the three invoicing ones. It picks the date
// labels and the empty-result check in Calcular.
bool Visitas(TEstadistica e) { return PorNombre(e) || e == TEstadistica::PacientesMes; }
}  // namespace

TfEstadisticas::TfEstadisticas(TEstadistica e, QWidget* parent) : QDialog(parent), tipo(e), dm(Tdm->Ibt) {
  setObjectName("TfEstadisticas");
  setWindowTitle(Caption(e));
  auto* filtros = new QGridLayout;
  int row = 0;
  // The year runs from 1900 to 2999 and defaults to the current year. The other statistics get a
  // date range that defaults to 1 January to 31 December of the current year.
  if (PorMes(e)) {
    EdAnio = Named(new QSpinBox(this), "EdAnio");
    EdAnio->setRange(1900, 2999);
    EdAnio->setValue(QDate::currentDate().year());
    filtros->addWidget(new QLabel(QStringLiteral("Año"), this), row, 0);
    filtros->addWidget(EdAnio, row++, 1);
  } else {
    FrFechas = new TfrFechas(this);
    const bool fra = !Visitas(e);
    FrFechas->Label1->setText(fra ? QStringLiteral("Fecha factura inicial") : QStringLiteral("Fecha visita inicial"));
    FrFechas->Label2->setText(fra ? QStringLiteral("Fecha factura final") : QStringLiteral("Fecha visita final"));
    FrFechas->Dtp1->setDate(QDate(QDate::currentDate().year(), 1, 1));
    FrFechas->Dtp2->setDate(QDate(QDate::currentDate().year(), 12, 31));
    filtros->addWidget(FrFechas, row++, 0, 1, 2);
  }
  // A statistic grouped by doctor has no doctor filter, and one grouped by insurer has no insurer
  // filter.
  if (e != TEstadistica::PacientesMedico && e != TEstadistica::FacturacionMedico) {
    CbMedico = Named(new TklComboBox(this), "CbMedico");
    filtros->addWidget(new QLabel(QStringLiteral("Médico"), this), row, 0);
    filtros->addWidget(CbMedico, row++, 1);
  }
  if (e != TEstadistica::PacientesSeguro && e != TEstadistica::FacturacionSeguro) {
    CbSeguro = Named(new TklComboBox(this), "CbSeguro");
    filtros->addWidget(new QLabel(QStringLiteral("Seguro"), this), row, 0);
    filtros->addWidget(CbSeguro, row++, 1);
  }
  // Only monthly invoicing filters by company or practitioner.
  if (e == TEstadistica::FacturacionMes) {
    CbEmpresa = Named(new TklComboBox(this), "CbEmpresa");
    filtros->addWidget(new QLabel(QStringLiteral("Empresa / profesional"), this), row, 0);
    filtros->addWidget(CbEmpresa, row++, 1);
  }
  if (PorNombre(e)) {
    EdTop = Named(new QSpinBox(this), "EdTop");
    EdTop->setRange(0, 999);
    EdTop->setValue(10);
    auto* lt = new QHBoxLayout;
    lt->addWidget(new QLabel(QStringLiteral("Mostrar sólo los"), this));
    lt->addWidget(EdTop);
    lt->addWidget(new QLabel(e == TEstadistica::PacientesMedico ? QStringLiteral("primeros médicos")
                                                                : QStringLiteral("primeros seguros"),
                             this));
    lt->addStretch();
    filtros->addLayout(lt, row++, 0, 1, 2);
    // Changing the top-N count redraws from the stored res_ without querying again. It does so
    // only once a calculation has filled res_.
    connect(EdTop, &QSpinBox::valueChanged, this, [this] {
      if (!res_.filas.empty()) Muestra();
    });
  }
  filtros->setColumnStretch(1, 1);
  Tabla = Named(new QTableWidget(this), "Tabla");
  Tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Tabla->verticalHeader()->hide();
  GrBarras = Named(new QChartView(this), "GrBarras");
  GrBarras->setMinimumHeight(220);
  // GrTarta stays null unless TieneTarta(e) holds. The layout and Muestra skip it when it is null.
  if (TieneTarta(e)) GrTarta = Named(new QChartView(this), "GrTarta");
  BtVer = MakePushButton(this, "BtVer", QStringLiteral("Ver"), {.isDefault = true});
  connect(BtVer, &QPushButton::clicked, this, [this] { Ver(); });
  if (PorNombre(e)) {
    BtExportar = MakePushButton(this, "BtExportar", QStringLiteral("Exportar"));
    connect(BtExportar, &QPushButton::clicked, this, [this] { Exportar(); });
  }
  BtSalir = MakePushButton(this, "BtSalir", QStringLiteral("Salir"));
  connect(BtSalir, &QPushButton::clicked, this, &QDialog::accept);

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(filtros);
  auto* centro = new QHBoxLayout;
  centro->addWidget(Tabla, 1);
  auto* graf = new QVBoxLayout;
  graf->addWidget(GrBarras, 1);
  if (GrTarta) graf->addWidget(GrTarta, 1);
  centro->addLayout(graf, 1);
  lay->addLayout(centro, 1);
  auto* bot = new QHBoxLayout;
  bot->addStretch();
  bot->addWidget(BtVer);
  if (BtExportar) bot->addWidget(BtExportar);
  bot->addWidget(BtSalir);
  lay->addLayout(bot);
  ResizeWithinScreen(this, QSize(900, 600));
}

// dm.Terminar runs inside Guarded.
TfEstadisticas::~TfEstadisticas() { Guarded([this] { dm.Terminar(); }); }

void TfEstadisticas::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // cargado_ makes the pick lists load once, on the first show only; later shows do nothing.
  // dm.Medicos receives false only for PacientesMes.
  if (cargado_) return;
  cargado_ = true;
  Guarded([this] {
    HourGlass wait;
    if (CbMedico) CbMedico->LoadAll(dm.Medicos(tipo != TEstadistica::PacientesMes), QStringLiteral(" TODOS"));
    if (CbSeguro) CbSeguro->LoadAll(dm.Seguros(), QStringLiteral(" TODOS"));
    if (CbEmpresa) CbEmpresa->LoadAll(dm.Empresas(), QStringLiteral(" TODAS"));
  });
}

TFiltroEst TfEstadisticas::Filtro() const {
  TFiltroEst f;
  if (FrFechas) f.desde = FrFechas->Dtp1->date(), f.hasta = FrFechas->Dtp2->date();
  if (EdAnio) f.anio = EdAnio->value();
  if (CbMedico && CbMedico->SelectedNoPrimero()) f.medico = CbMedico->GetKeyInt();
  if (CbSeguro && CbSeguro->SelectedNoPrimero()) f.seguro = CbSeguro->GetKeyInt();
  if (CbEmpresa && CbEmpresa->SelectedNoPrimero()) f.empresa = CbEmpresa->GetKeyInt();
  return f;
}

bool TfEstadisticas::Calcular() {
  HourGlass wait;
  res_ = dm.Calcular(tipo, Filtro());
  // For the patient statistics, a total of 0 clears res_ and redraws before the message, so no
  // figures from an earlier run stay on screen. Invoicing statistics with a zero total are still
  // shown.
  if (Visitas(tipo) && res_.total == 0) {
    res_ = {};
    Muestra();
    MsgAtencion(tipo == TEstadistica::PacientesMes ? QStringLiteral("No hay pacientes en este año")
                                                   : QStringLiteral("No hay pacientes en este rango de fechas"));
    return false;
  }
  Muestra();
  return true;
}

void TfEstadisticas::Muestra() {
  const report::MemTable t = TablaEstadistica(tipo, res_);
  Tabla->clear();
  Tabla->setColumnCount(int(t.Fields().size()));
  Tabla->setRowCount(t.RecordCount());
  QStringList heads;
  // The statistics grouped by name get six columns: two blocks of name, visits and %, one
  // alphabetical and one numeric. The others get three columns, whose value header depends on
  // res_.dinero.
  if (PorNombre(tipo))
    heads = {QStringLiteral("Orden alfabético"), QStringLiteral("Visitas"), QStringLiteral("%"),
             QStringLiteral("Orden numérico"), QStringLiteral("Visitas"), QStringLiteral("%")};
  else
    heads = {QString(), res_.dinero ? QStringLiteral("Importe") : QStringLiteral("Visitas"), QStringLiteral("%")};
  Tabla->setHorizontalHeaderLabels(heads);
  for (int r = 0; r < t.RecordCount(); ++r)
    for (int c = 0; c < int(t.Fields().size()); ++c) {
      auto* it = new QTableWidgetItem(t.Text(r, t.Fields()[size_t(c)].name));
      // Columns 0 and 3 are the label columns, so c % 3 != 0 right-aligns only the figures.
      if (c % 3 != 0) it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      Tabla->setItem(r, c, it);
    }
  Tabla->resizeColumnsToContents();
  const TDatosGrafico datos = DatosGrafico(tipo, res_, EdTop ? EdTop->value() : 0);
  const QString titulo = NombreEstadistica(tipo);
  // setChart gives the new chart to the view and releases the old one without deleting it. The old
  // chart is therefore deleted here, after the view has stopped using it.
  auto cambia = [](QChartView* v, QChart* c) {
    QChart* viejo = v->chart();
    v->setChart(c);
    delete viejo;
  };
  cambia(GrBarras, CreaGrafico(TTipoGrafico::Barras, datos, titulo));
  if (GrTarta) cambia(GrTarta, CreaGrafico(TTipoGrafico::Tarta, datos, titulo));
}

void TfEstadisticas::Preparar(TklReport& r) {
  const TFiltroEst f = Filtro();
  r.Template = PlantillaEstadistica(tipo);
  ConfigurarVistaPrevia(r);
  r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  const QString fmt = QStringLiteral("dd/MM/yyyy");
  // texto is "Año N" for monthly statistics; otherwise it is the range formatted as dd/MM/yyyy.
  r.SetVariable(QStringLiteral("texto"), PorMes(tipo) ? "Año " + QString::number(f.anio)
                                                      : "Del " + f.desde.toString(fmt) + " hasta " + f.hasta.toString(fmt));
  r.SetVariable(QStringLiteral("vtotal"), TextoValor(res_.total, res_.dinero));
  const QString seg = CbSeguro && f.seguro ? "Seguro : " + CbSeguro->currentText() : QString();
  const QString med = CbMedico && f.medico ? "Médico : " + CbMedico->currentText() : QString();
  // PacientesSeguro has no insurer filter, so its filtroseg variable carries the doctor text and
  // filtromed is not set. FacturacionSeguro leaves filtroseg empty.
  if (tipo == TEstadistica::PacientesSeguro) {
    r.SetVariable(QStringLiteral("filtroseg"), med);
  } else {
    r.SetVariable(QStringLiteral("filtroseg"), tipo == TEstadistica::FacturacionSeguro ? QString() : seg);
    r.SetVariable(QStringLiteral("filtromed"), med);
  }
  r.SetVariable(QStringLiteral("filtroemp"),
                CbEmpresa && f.empresa ? "Empresa : " + CbEmpresa->currentText() : QString());
  auto lineas = std::make_shared<report::MemTable>(TablaEstadistica(tipo, res_));
  r.SetDataSet(QStringLiteral("Lineas"), *lineas);
  const TDatosGrafico datos = DatosGrafico(tipo, res_, EdTop ? EdTop->value() : 0);
  const QString titulo = NombreEstadistica(tipo);
  // datos and titulo are captured by value, so the drawings can run after Preparar returns.
  r.SetDrawing(QStringLiteral("GraficoBarras"), [datos, titulo](QPainter& p, const QRectF& rect) {
    DibujaGrafico(p, rect, TTipoGrafico::Barras, datos, titulo);
  });
  r.SetDrawing(QStringLiteral("GraficoTarta"), [datos, titulo](QPainter& p, const QRectF& rect) {
    DibujaGrafico(p, rect, TTipoGrafico::Tarta, datos, titulo);
  });
  r.PrepareReport();
}

void TfEstadisticas::Ver() {
  Guarded([this] {
    // Nothing is printed when Calcular reports an empty result. The shared PDF export is
    // configured for this statistic and cleared again after the preview.
    if (!Calcular()) return;
    HourGlass wait;
    TklReport r;
    Preparar(r);
    TklPdfExport& pdf = SharedPdfExport();
    ConfigurarPdfExport(pdf, NombreEstadistica(tipo));
    r.ShowPreparedReport(this, &pdf);
    LimpiarPdfExport(pdf);
  });
}

void TfEstadisticas::Exportar() {
  // The inner block ends the hourglass before the message or the export dialog appears. The empty
  // message always speaks of a date range.
  Guarded([this] {
    bool hay = false;
    {
      HourGlass wait;
      hay = dm.AbrirGrupos(tipo, Filtro());
    }
    if (!hay) return MsgAtencion(QStringLiteral("No hay pacientes en este rango de fechas"));
    TklExportar e;
    e.Tabla = &dm.IbqGrupos;
    e.NombrePorDefecto = tipo == TEstadistica::PacientesMedico ? QStringLiteral("Estadisticas de pacientes por medico")
                                                               : QStringLiteral("Estadisticas de pacientes por seguro");
    e.Exportar();
  });
}
