/*
 * Lists the services matched by the filters shared through TfFiltroServicios, with the fee
 * percentage, level and amount of each, and adds a box to hide services without fees. Filtro
 * gathers the base filters plus that box, and both the report and the export read it, so they
 * select the same services. Ver and Imprimir fill the "Honorarios" template through PreparaListado
 * and Informe, and Exportar opens a dataset and hands it to the exporter.
 */
#include "billing/tfhonorarioslistado.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "billing/informe.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tklexportar.h"

TfHonorariosListado::TfHonorariosListado(QWidget* parent)
    : TfFiltroServicios(parent, QStringLiteral("Seleccione el estado de los servicios")) {
  setObjectName("TfHonorariosListado");
  setWindowTitle(QStringLiteral("Listado de Honorarios"));
  CbOcultar = Named(new QCheckBox(QStringLiteral("Ocultar servicios sin honorarios"), this), "CbOcultar");

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Empresa"), CbEmp);
  form->addRow(QStringLiteral("Seguro"), CbSeg);
  form->addRow(QStringLiteral("Forma de pago"), CbFp);
  form->addRow(QStringLiteral("Servicios realizados por el médico"), CbMed);
  form->addRow(QStringLiteral("Especialidad"), CbEspe);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(Fechas);
  lay->addWidget(GbEstado);
  lay->addWidget(CbOcultar);
  lay->addWidget(Notas(QStringLiteral("Privados")));
  lay->addLayout(Botones());
  // Tab order runs down the form, the two dates, the state radio buttons and the new check box,
  // then the buttons.
  OrdenTab({CbEmp, CbSeg, CbFp, CbMed, CbEspe, Fechas->Dtp1, Fechas->Dtp2, RbTodos, RbSinFacturar, RbFacturados, CbOcultar,
            BbVer, BbImprimir, BbExportar, BbSalir});
  // Fills the filter combo boxes from the data module's connection before any list can be run.
  CargaFiltros(dm.Ibt);

  connect(BbVer, &QPushButton::clicked, this, [this] { Guarded([this] { ListarHonorarios(true); }); });
  connect(BbImprimir, &QPushButton::clicked, this, [this] { Guarded([this] { ListarHonorarios(false); }); });
  connect(BbExportar, &QPushButton::clicked, this, [this] { Guarded([this] { Exportar(); }); });
}

// LeeFiltro fills the fields shared with the other service filters; only ocultarSinHonorarios
// belongs to this dialog.
TdmHonorarios::FiltroListado TfHonorariosListado::Filtro() const {
  TdmHonorarios::FiltroListado f;
  LeeFiltro(&f);
  f.ocultarSinHonorarios = CbOcultar->isChecked();
  return f;
}

QString TfHonorariosListado::Texto() const { return TfFiltroServicios::Texto(); }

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
    // Rows not marked valido are left out of the table and of the count n.
    if (!f.valido) continue;
    ++n;
    const int row = t.Append();
    t.SetValue(row, QStringLiteral("VISITA"), QString::number(f.visita));
    t.SetValue(row, QStringLiteral("FECHA"), DateToDmy(f.fechaservicio));
    t.SetValue(row, QStringLiteral("PACIENTE"), f.paciente);
    t.SetValue(row, QStringLiteral("SERVICIO"), f.servicio);
    t.SetValue(row, QStringLiteral("CANT"), QString::number(f.cant));
    t.SetValue(row, QStringLiteral("PVP"), f.pvp.Texto());
    // Shows the percentage and the level it came from: 15 found at level 2 prints "15 (2)".
    t.SetValue(row, QStringLiteral("POR"), QStringLiteral("%1 (%2)").arg(f.honorario.por).arg(f.honorario.nivel));
    t.SetValue(row, QStringLiteral("TOTAL"), f.honorario.importe.Texto());
    t.SetValue(row, QStringLiteral("FACTURA"), f.Factura());
    t.SetValue(row, QStringLiteral("POLIZA"), f.poliza);
  }
  r.SetVariable(QStringLiteral("texto"), Texto());
  r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  // The total comes from TdmHonorarios::Total over all the fetched rows, while numero counts only
  // the rows put in the table.
  r.SetVariable(QStringLiteral("total"), TdmHonorarios::Total(filas).Texto());
  r.SetVariable(QStringLiteral("numero"), QString::number(n));
  r.SetDataSet(QStringLiteral("Cds"), t);
  return r.PrepareReport();
}

void TfHonorariosListado::ListarHonorarios(bool preview) {
  Informe(this, QStringLiteral("Listado de Honorarios"), preview, [this](TklReport& r, QString* e) { return PreparaListado(r, e); });
}

void TfHonorariosListado::Exportar() {
  // ds is held in this scope so the dataset stays open while TklExportar reads it through the raw
  // pointer Tabla.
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
