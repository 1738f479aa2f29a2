#include "billing/tfhonorarioslistado.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "billing/informe.h"
#include "billing/tdmlistas.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklexportar.h"
#include "core/widgets/tklcombobox.h"

namespace {
bool ModoCopago() { return klConfig && klConfig->Consulta.swCopago; }
}  // namespace

TfHonorariosListado::TfHonorariosListado(QWidget* parent) : QDialog(parent) {
  setObjectName("TfHonorariosListado");
  setWindowTitle(QStringLiteral("Listado de Honorarios"));
  CbEmp = Named(new TklComboBox(this), "CbEmp");
  CbSeg = Named(new TklComboBox(this), "CbSeg");
  CbFp = Named(new TklComboBox(this), "CbFp");
  CbMed = Named(new TklComboBox(this), "CbMed");
  CbEspe = Named(new QComboBox(this), "CbEspe");
  Fechas = Named(new TfrFechas(this), "Fechas");
  Fechas->Label1->setText(QStringLiteral("Fecha servicio inicial"));
  Fechas->Label2->setText(QStringLiteral("Fecha servicio final"));
  GbEstado = Named(new QGroupBox(QStringLiteral("Seleccione el estado de los servicios"), this), "GbEstado");
  RbTodos = Named(new QRadioButton(QStringLiteral("Todos"), GbEstado), "RbTodos");
  RbSinFacturar = Named(new QRadioButton(QStringLiteral("Sin facturar"), GbEstado), "RbSinFacturar");
  RbFacturados = Named(new QRadioButton(QStringLiteral("Facturados"), GbEstado), "RbFacturados");
  auto* el = new QHBoxLayout(GbEstado);
  for (QRadioButton* b : {RbTodos, RbSinFacturar, RbFacturados}) el->addWidget(b);
  RbTodos->setChecked(true);
  if (ModoCopago()) {
    RbSinFacturar->setChecked(true);
    GbEstado->hide();
  }
  CbOcultar = Named(new QCheckBox(QStringLiteral("Ocultar servicios sin honorarios"), this), "CbOcultar");
  BbVer = MakePushButton(this, "BbVer", QStringLiteral("Ver"));
  BbImprimir = MakePushButton(this, "BbImprimir", QStringLiteral("Imprimir"));
  BbExportar = MakePushButton(this, "BbExportar", QStringLiteral("Exportar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Empresa"), CbEmp);
  form->addRow(QStringLiteral("Seguro"), CbSeg);
  form->addRow(QStringLiteral("Forma de pago"), CbFp);
  form->addRow(QStringLiteral("Servicios realizados por el médico"), CbMed);
  form->addRow(QStringLiteral("Especialidad"), CbEspe);
  auto* notas = new QLabel(
      QStringLiteral("Los servicios pertenecientes a facturas rectificadas o rectificativas NO aparecen en el listado.\n"
                     "Si selecciona el seguro PRIVADOS también se incluirán en el listado los servicios de pacientes de "
                     "seguros que se facturan al paciente. Recíprocamente, si selecciona un seguro distinto de Privados,  "
                     "NO se incluirán los servicios que se facturan al paciente."),
      this);
  notas->setWordWrap(true);
  auto* bar = new QHBoxLayout;
  bar->addStretch();
  for (QPushButton* b : {BbVer, BbImprimir, BbExportar, BbSalir}) bar->addWidget(b);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(Fechas);
  lay->addWidget(GbEstado);
  lay->addWidget(CbOcultar);
  lay->addWidget(notas);
  lay->addLayout(bar);

  CbEmp->LoadAll(Listas::Empresas(dm.Ibt), QStringLiteral("TODAS"));
  CbSeg->LoadAll(Listas::Seguros(dm.Ibt), QStringLiteral("TODOS"));
  CbFp->LoadAll(Listas::FormasPago(dm.Ibt), QStringLiteral("TODAS"));
  CbMed->LoadAll(Listas::MedicosActivos(dm.Ibt), QStringLiteral("TODOS"));
  CbEspe->addItem(QStringLiteral("TODAS"));
  CbEspe->addItems(Listas::Especialidades(dm.Ibt));
  const int anyo = QDate::currentDate().year();
  Fechas->Dtp1->setDate(QDate(anyo, 1, 1));
  Fechas->Dtp2->setDate(QDate(anyo, 12, 31));

  connect(BbVer, &QPushButton::clicked, this, [this] { Guarded([this] { ListarHonorarios(true); }); });
  connect(BbImprimir, &QPushButton::clicked, this, [this] { Guarded([this] { ListarHonorarios(false); }); });
  connect(BbExportar, &QPushButton::clicked, this, [this] { Guarded([this] { Exportar(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

TdmHonorarios::FiltroListado TfHonorariosListado::Filtro() const {
  TdmHonorarios::FiltroListado f;
  f.desde = Fechas->Dtp1->date();
  f.hasta = Fechas->Dtp2->date();
  f.estado = RbSinFacturar->isChecked()  ? TdmHonorarios::Estado::SinFacturar
             : RbFacturados->isChecked() ? TdmHonorarios::Estado::Facturados
                                         : TdmHonorarios::Estado::Todos;
  f.idEmpresa = CbEmp->SelectedNoPrimero() ? CbEmp->GetKeyInt() : 0;
  f.idSeguro = CbSeg->SelectedNoPrimero() ? CbSeg->GetKeyInt() : 0;
  f.idMedico = CbMed->SelectedNoPrimero() ? CbMed->GetKeyInt() : 0;
  f.formap = CbFp->SelectedNoPrimero() ? CbFp->GetKeyInt() : 0;
  f.especialidad = CbEspe->currentIndex() > 0 ? CbEspe->currentText() : QString();
  f.ocultarSinHonorarios = CbOcultar->isChecked();
  return f;
}

QString TfHonorariosListado::Texto() const {
  QString t = QStringLiteral("De ") + DateToDmy(Fechas->Dtp1->date()) + QStringLiteral(" a ") + DateToDmy(Fechas->Dtp2->date());
  for (TklComboBox* c : {CbEmp, CbSeg, CbMed})
    if (c->SelectedNoPrimero()) t += QStringLiteral(" / ") + c->currentText();
  if (CbEspe->currentIndex() > 0) t += QStringLiteral(" / ") + CbEspe->currentText();
  if (CbFp->SelectedNoPrimero()) t += QStringLiteral(" / ") + CbFp->currentText();
  if (!ModoCopago())
    t += RbSinFacturar->isChecked() ? QStringLiteral(" / Sin facturar")
         : RbFacturados->isChecked() ? QStringLiteral(" / Facturados")
                                     : QStringLiteral(" / Facturación : Todos");
  return t;
}

bool TfHonorariosListado::PreparaListado(TklReport& r, QString* error) {
  const auto filas = dm.Listado(Filtro());
  if (!CargaPlantilla(r, QStringLiteral("Honorarios"), error)) return false;
  report::MemTable t({{QStringLiteral("VISITA")},
                      {QStringLiteral("FECHA")},
                      {QStringLiteral("PACIENTE")},
                      {QStringLiteral("SERVICIO")},
                      {QStringLiteral("CANT")},
                      {QStringLiteral("PVP")},
                      {QStringLiteral("POR")},
                      {QStringLiteral("TOTAL")},
                      {QStringLiteral("FACTURA")},
                      {QStringLiteral("POLIZA")}});
  int n = 0;
  for (const auto& f : filas) {
    if (!f.valido) continue;
    ++n;
    const int row = t.Append();
    t.SetValue(row, QStringLiteral("VISITA"), QString::number(f.idVisita));
    t.SetValue(row, QStringLiteral("FECHA"), DateToDmy(f.fecha));
    t.SetValue(row, QStringLiteral("PACIENTE"), f.paciente);
    t.SetValue(row, QStringLiteral("SERVICIO"), f.nomser);
    t.SetValue(row, QStringLiteral("CANT"), QString::number(f.cant));
    t.SetValue(row, QStringLiteral("PVP"), f.pvp.Texto());
    t.SetValue(row, QStringLiteral("POR"), QStringLiteral("%1 (%2)").arg(f.honorario.por).arg(f.honorario.nivel));
    t.SetValue(row, QStringLiteral("TOTAL"), f.honorario.importe.Texto());
    t.SetValue(row, QStringLiteral("FACTURA"), f.factura);
    t.SetValue(row, QStringLiteral("POLIZA"), f.poliza);
  }
  r.SetVariable(QStringLiteral("texto"), Texto());
  r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  r.SetVariable(QStringLiteral("total"), TdmHonorarios::Total(filas).Texto());
  r.SetVariable(QStringLiteral("numero"), QString::number(n));
  r.SetDataSet(QStringLiteral("Cds"), t);
  return r.PrepareReport();
}

void TfHonorariosListado::ListarHonorarios(bool preview) {
  Informe(this, QStringLiteral("Listado de Honorarios"), preview, [this](TklReport& r, QString* e) { return PreparaListado(r, e); });
}

void TfHonorariosListado::Exportar() {
  std::unique_ptr<db::DataSet> ds;
  {
    HourGlass hg;
    ds = dm.AbreListado(Filtro());
  }
  TklExportar e;
  e.Tabla = ds.get();
  e.NombrePorDefecto = QStringLiteral("Listado de honorarios");
  e.Exportar();
}
