/*
 * Builds the service-list report window on the filters of TfFiltroServicios, adding a service
 * choice and six subtotal checkboxes. Listado disables the buttons, checks the filters, then
 * either exports a query built from them or hands PreparaListado to Informe. PreparaListado loads
 * the matching lines, fills a text table and prepares the Relser template. When any box is ticked,
 * it also computes subtotals, then swaps in RelserSub and prepares again over the subtotal table.
 */
#include "billing/tfrelser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QVBoxLayout>

#include "billing/informe.h"
#include "billing/tdmlistas.h"
#include "core/db/value.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tklexportar.h"
#include "core/widgets/tklprogresstaskbar.h"

TfRelser::TfRelser(QWidget* parent) : TfFiltroServicios(parent, QStringLiteral(" Seleccione el estado de los servicios ")) {
  setObjectName("TfRelser");
  setWindowTitle(QStringLiteral("Relación de servicios"));
  CbSer = Named(new TklComboBox(this), "CbSer");
  GbSubtotales = Named(new QGroupBox(QStringLiteral(" Calcular subtotales por "), this), "GbSubtotales");
  CbSubEmp = Named(new QCheckBox(QStringLiteral("Empresa"), GbSubtotales), "CbSubEmp");
  CbSubEspe = Named(new QCheckBox(QStringLiteral("Especialidad"), GbSubtotales), "CbSubEspe");
  CbSubFp = Named(new QCheckBox(QStringLiteral("Forma de pago"), GbSubtotales), "CbSubFp");
  CbSubMed = Named(new QCheckBox(QStringLiteral("Médico"), GbSubtotales), "CbSubMed");
  CbSubSeg = Named(new QCheckBox(QStringLiteral("Seguro"), GbSubtotales), "CbSubSeg");
  CbSubSer = Named(new QCheckBox(QStringLiteral("Servicio"), GbSubtotales), "CbSubSer");
  auto* sl = new QGridLayout(GbSubtotales);
  int i = 0;
  // Three boxes go to a row: box i goes to row i/3, column i%3, so Seguro (i = 4) lands at row 1,
  // column 1.
  for (QCheckBox* c : {CbSubEmp, CbSubEspe, CbSubFp, CbSubMed, CbSubSeg, CbSubSer}) sl->addWidget(c, i / 3, i % 3), ++i;

  StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  ProgressBar1 = Named(new TklProgressTaskBar(this), "ProgressBar1");
  ProgressBar1->hide();

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Empresa"), CbEmp);
  form->addRow(QStringLiteral("Seguro"), CbSeg);
  form->addRow(QStringLiteral("Servicios realizados por el médico"), CbMed);
  form->addRow(QStringLiteral("Especialidad"), CbEspe);
  form->addRow(QStringLiteral("Forma de pago"), CbFp);
  form->addRow(QStringLiteral("Servicio"), CbSer);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Fechas);
  lay->addLayout(form);
  lay->addWidget(GbEstado);
  lay->addWidget(GbSubtotales);
  lay->addWidget(Notas(QStringLiteral("Privado")));
  lay->addLayout(Botones());
  lay->addWidget(ProgressBar1);
  lay->addWidget(StatusBar1);
  OrdenTab({Fechas->Dtp1, Fechas->Dtp2, CbEmp, CbSeg, CbMed, CbEspe, CbFp, CbSer, RbTodos, RbSinFacturar, RbFacturados,
            CbSubEmp, CbSubEspe, CbSubFp, CbSubMed, CbSubSeg, CbSubSer, BbVer, BbImprimir, BbExportar, BbSalir});

  CargaFiltros(dm.IbtFactRo);
  CbSer->LoadAll(Listas::Servicios(dm.IbtFactRo), QStringLiteral("TODOS"));

  connect(BbVer, &QPushButton::clicked, this, [this] { Guarded([this] { Listado(Modo::Ver); }); });
  connect(BbImprimir, &QPushButton::clicked, this, [this] { Guarded([this] { Listado(Modo::Imprimir); }); });
  connect(BbExportar, &QPushButton::clicked, this, [this] { Guarded([this] { Listado(Modo::Exportar); }); });
}

bool TfRelser::Filtro(Relser::Filtro* f) {
  // LeeFiltro fills the shared filters, and codser is cleared so no earlier code is kept. When
  // SelectedNoPrimero is false, no lookup runs and the result is true; otherwise CodigoServicio
  // must find the chosen key's code or the result is false.
  LeeFiltro(f);
  f->codser.clear();
  return !CbSer->SelectedNoPrimero() || Relser::CodigoServicio(dm.IbtFactRo, CbSer->GetKeyInt(), &f->codser);
}

unsigned TfRelser::Agrupaciones() const {
  // Each ticked box adds its flag: Empresa and Médico give PorEmpresa | PorMedico, and 0 means no
  // subtotals.
  unsigned a = 0;
  if (CbSubEmp->isChecked()) a |= Relser::PorEmpresa;
  if (CbSubSeg->isChecked()) a |= Relser::PorSeguro;
  if (CbSubMed->isChecked()) a |= Relser::PorMedico;
  if (CbSubEspe->isChecked()) a |= Relser::PorEspecialidad;
  if (CbSubFp->isChecked()) a |= Relser::PorFormaPago;
  if (CbSubSer->isChecked()) a |= Relser::PorServicio;
  return a;
}

QString TfRelser::Texto() const { return TfFiltroServicios::Texto({CbSer}); }

std::vector<Relser::Subtotal> TfRelser::CalculaSubtotales(const std::vector<Relser::Fila>& filas) {
  // The progress bar takes the status bar's place while it runs, ranged over the row count.
  StatusBar1->hide();
  ProgressBar1->setRange(0, int(filas.size()));
  ProgressBar1->setValue(0);
  ProgressBar1->show();
  ProgressBar1->Start();
  auto sub = Relser::Subtotales(filas, Agrupaciones(), [this](int n) {
    // Repaints only when n is a multiple of 500 or the last row; with 1200 rows that is 500, 1000
    // and 1200. processEvents excludes user input, so the bar redraws while clicks and keys wait.
    if (n % 500 == 0 || n == ProgressBar1->maximum()) {
      ProgressBar1->setValue(n);
      QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  });
  ProgressBar1->Stop();
  ProgressBar1->hide();
  StatusBar1->show();
  return sub;
}

bool TfRelser::PreparaListado(TklReport& r, QString* error) {
  Relser::Filtro f;
  if (!Filtro(&f)) {
    *error = QStringLiteral("No se ha encontrado el servicio seleccionado.");
    return false;
  }
  const auto filas = Relser::Lineas(dm.IbtFactRo, f);
  const auto sub = Agrupaciones() != 0 ? CalculaSubtotales(filas) : std::vector<Relser::Subtotal>{};
  StatusBar1->showMessage(QStringLiteral("Preparando listado ..."));

  // Every column holds text, and the template reads this table as Cds.
  report::MemTable t({{QStringLiteral("VISITA")}, {QStringLiteral("FECHASERVICIO")}, {QStringLiteral("PACIENTE")},
                      {QStringLiteral("CALCNOMSER")}, {QStringLiteral("CANT")}, {QStringLiteral("PRECIO")},
                      {QStringLiteral("CALCTOTAL")}, {QStringLiteral("CALCNOMSEG")}, {QStringLiteral("MEDICO")},
                      {QStringLiteral("ESPECIALIDAD")}, {QStringLiteral("POLIZA")}, {QStringLiteral("LKFP")},
                      {QStringLiteral("FACTURA")}});
  Money total;
  qint64 unidades = 0;
  for (const auto& l : filas) {
    const int row = t.Append();
    t.SetValue(row, QStringLiteral("VISITA"), QString::number(l.visita));
    t.SetValue(row, QStringLiteral("FECHASERVICIO"), DateToDmy(l.fechaservicio));
    t.SetValue(row, QStringLiteral("PACIENTE"), l.paciente);
    t.SetValue(row, QStringLiteral("CALCNOMSER"), l.calcnomser);
    t.SetValue(row, QStringLiteral("CANT"), QString::number(l.cant));
    // The VAT percentage follows the price in parentheses only when iva is positive, so a line at
    // 21 gets " (21)" after its price.
    t.SetValue(row, QStringLiteral("PRECIO"),
               db::FormatDouble(double(l.pvp.ToLongDouble())) + (l.iva > 0 ? QStringLiteral(" (%1)").arg(l.iva) : QString()));
    t.SetValue(row, QStringLiteral("CALCTOTAL"), l.calctotal.Texto());
    t.SetValue(row, QStringLiteral("CALCNOMSEG"), l.calcnomseg);
    t.SetValue(row, QStringLiteral("MEDICO"), l.medico);
    t.SetValue(row, QStringLiteral("ESPECIALIDAD"), l.especialidad);
    t.SetValue(row, QStringLiteral("POLIZA"), l.poliza);
    t.SetValue(row, QStringLiteral("LKFP"), l.lkfp);
    t.SetValue(row, QStringLiteral("FACTURA"), l.Factura());
    // Footer sums: the total of the line totals and, in a 64-bit count, the units.
    total += l.calctotal;
    unidades += l.cant;
  }
  if (!CargaPlantilla(r, QStringLiteral("Relser"), error)) return false;
  const QString texto = Texto();
  const QString nomreg = klConfig ? klConfig->GetRnom() : QString();
  // swSeguro, swMedico and swFp are true when SelectedNoPrimero is false for their combo. swEspe
  // tests currentIndex() <= 0 instead, so it is also true when nothing is selected.
  r.SetVariable(QStringLiteral("swSeguro"), !CbSeg->SelectedNoPrimero());
  r.SetVariable(QStringLiteral("swMedico"), !CbMed->SelectedNoPrimero());
  r.SetVariable(QStringLiteral("swEspe"), CbEspe->currentIndex() <= 0);
  r.SetVariable(QStringLiteral("swFp"), !CbFp->SelectedNoPrimero());
  r.SetVariable(QStringLiteral("swSubtotales"), Agrupaciones() != 0);
  r.SetVariable(QStringLiteral("texto"), texto);
  r.SetVariable(QStringLiteral("nomreg"), nomreg);
  r.SetVariable(QStringLiteral("total"), total.Texto());
  r.SetVariable(QStringLiteral("numero"), QString::number(filas.size()));
  r.SetVariable(QStringLiteral("unidades"), QString::number(unidades));
  r.SetDataSet(QStringLiteral("Cds"), t);
  if (!r.PrepareReport()) return false;
  if (Agrupaciones() == 0) return true;

  // The subtotals on pages of their own, numbered again; each row carries its group's sums.
  report::MemTable s({{QStringLiteral("TIPO")}, {QStringLiteral("NOMBRE")}, {QStringLiteral("NUMERO")},
                      {QStringLiteral("VALOR")}, {QStringLiteral("TOTNUMERO")}, {QStringLiteral("TOTVALOR")}});
  // Neighbouring rows of sub with the same tipo form one group: the first loop finds its end and
  // sums numero and valor, and the second writes each row with those sums. Tipos A, A, B with
  // numero 3, 5 and 4 give TOTNUMERO 8, 8 and 4.
  for (size_t i = 0; i < sub.size();) {
    size_t fin = i;
    qint64 numero = 0;
    Money valor;
    for (; fin < sub.size() && sub[fin].tipo == sub[i].tipo; ++fin) numero += sub[fin].numero, valor += sub[fin].valor;
    for (; i < fin; ++i) {
      const int row = s.Append();
      s.SetValue(row, QStringLiteral("TIPO"), sub[i].tipo);
      s.SetValue(row, QStringLiteral("NOMBRE"), sub[i].nombre);
      s.SetValue(row, QStringLiteral("NUMERO"), QString::number(sub[i].numero));
      s.SetValue(row, QStringLiteral("VALOR"), sub[i].valor.Texto());
      s.SetValue(row, QStringLiteral("TOTNUMERO"), QString::number(numero));
      s.SetValue(row, QStringLiteral("TOTVALOR"), valor.Texto());
    }
  }
  TklReport subtotales;
  // RelserSub is loaded into a separate report only to take its template into r.
  if (!CargaPlantilla(subtotales, QStringLiteral("RelserSub"), error)) return false;
  r.Template = subtotales.Template;
  r.SetDataSet(QStringLiteral("Sub"), s);
  return r.PrepareReport(false);
}

void TfRelser::Listado(Modo modo) {
  // qScopeGuard re-enables the buttons and clears the message on every return, including early
  // returns and exceptions.
  EnableBitButtons(this, false);
  StatusBar1->showMessage(QStringLiteral("Cargando datos ..."));
  const auto fin = qScopeGuard([this] {
    EnableBitButtons(this, true);
    StatusBar1->clearMessage();
  });
  Relser::Filtro f;
  // This is the same check as in PreparaListado, made here so an export also stops when the
  // service is gone.
  if (!Filtro(&f)) {
    MsgAtencion(QStringLiteral("No se ha encontrado el servicio seleccionado."));
    return;
  }
  if (modo == Modo::Exportar) {
    // The export runs over a query that Relser::Prepara builds from the same filter, not over the
    // report's rows or subtotals.
    db::Query q(dm.IbtFactRo);
    Relser::Prepara(q, f);
    TklExportar e;
    e.Consulta = &q;
    e.NombrePorDefecto = QStringLiteral("Relacion de servicios");
    e.Exportar();
  } else {
    // Informe gets modo == Modo::Ver as its flag and PreparaListado as the callback that fills the
    // report.
    Informe(this, QStringLiteral("Relacion de servicios"), modo == Modo::Ver,
            [this](TklReport& r, QString* e) { return PreparaListado(r, e); });
  }
}
