/*
 * Base dialog for service listings. The constructor builds the shared filter controls. Subclasses
 * call CargaFiltros to fill them, Notas and Botones to lay them out, and OrdenTab to set the tab
 * order. LeeFiltro copies the choices into a Relser::Filtro, and Texto summarises them as a
 * heading. Co-payment mode is read from the global klConfig; in that mode the state is fixed to
 * unbilled and left out of the summary.
 */
#include "billing/tffiltroservicios.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "billing/tdmlistas.h"
#include "core/controlhelpers.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"

namespace {
// When klConfig is null, co-payment mode counts as off.
bool ModoCopago() { return klConfig && klConfig->Consulta.swCopago; }
}  // namespace

TfFiltroServicios::TfFiltroServicios(QWidget* parent, const QString& estado) : QDialog(parent) {
  Fechas = Named(new TfrFechas(this), "Fechas");
  Fechas->Label1->setText(QStringLiteral("Fecha servicio inicial"));
  Fechas->Label2->setText(QStringLiteral("Fecha servicio final"));
  CbEmp = Named(new TklComboBox(this), "CbEmp");
  CbSeg = Named(new TklComboBox(this), "CbSeg");
  CbMed = Named(new TklComboBox(this), "CbMed");
  CbEspe = Named(new QComboBox(this), "CbEspe");
  CbFp = Named(new TklComboBox(this), "CbFp");
  GbEstado = Named(new QGroupBox(estado, this), "GbEstado");
  RbTodos = Named(new QRadioButton(QStringLiteral("Todos"), GbEstado), "RbTodos");
  RbSinFacturar = Named(new QRadioButton(QStringLiteral("Sin facturar"), GbEstado), "RbSinFacturar");
  RbFacturados = Named(new QRadioButton(QStringLiteral("Facturados"), GbEstado), "RbFacturados");
  auto* el = new QHBoxLayout(GbEstado);
  for (QRadioButton* b : {RbTodos, RbSinFacturar, RbFacturados}) el->addWidget(b);
  RbTodos->setChecked(true);
  // The group is only hidden, so RbSinFacturar stays checked and LeeFiltro still reports
  // SinFacturar.
  if (ModoCopago()) {
    RbSinFacturar->setChecked(true);
    GbEstado->hide();
  }
  BbVer = MakePushButton(this, "BbVer", QStringLiteral("Ver"));
  BbImprimir = MakePushButton(this, "BbImprimir", QStringLiteral("Imprimir"));
  BbExportar = MakePushButton(this, "BbExportar", QStringLiteral("Exportar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfFiltroServicios::CargaFiltros(db::Transaction& tr) {
  // Each list gets its "all" item first, which LeeFiltro and Texto skip through SelectedNoPrimero.
  CbEmp->LoadAll(Listas::Empresas(tr), QStringLiteral("TODAS"));
  CbSeg->LoadAll(Listas::Seguros(tr), QStringLiteral("TODOS"));
  CbFp->LoadAll(Listas::FormasPago(tr), QStringLiteral("TODAS"));
  CbMed->LoadAll(Listas::MedicosActivos(tr), QStringLiteral("TODOS"));
  // CbEspe is a plain QComboBox, so its "TODAS" item is added by hand, and index 0 is tested for
  // it later.
  CbEspe->addItem(QStringLiteral("TODAS"));
  CbEspe->addItems(Listas::Especialidades(tr));
  // The default range covers the whole current calendar year, from 1 January to 31 December.
  const int anyo = QDate::currentDate().year();
  Fechas->Dtp1->setDate(QDate(anyo, 1, 1));
  Fechas->Dtp2->setDate(QDate(anyo, 12, 31));
}

QLabel* TfFiltroServicios::Notas(const QString& privado) {
  auto* notas = new QLabel(
      QStringLiteral("Los servicios pertenecientes a facturas rectificadas o rectificativas NO aparecen en el listado.\n"
                     "Si selecciona el seguro %1 también se incluirán en el listado los servicios de pacientes de "
                     "seguros que se facturan al paciente. Recíprocamente, si selecciona un seguro distinto de %2,  "
                     "NO se incluirán los servicios que se facturan al paciente.")
          .arg(privado.toUpper(), privado),
      this);
  notas->setWordWrap(true);
  return notas;
}

QHBoxLayout* TfFiltroServicios::Botones() {
  auto* bar = new QHBoxLayout;
  bar->addStretch();
  for (QPushButton* b : {BbVer, BbImprimir, BbExportar, BbSalir}) bar->addWidget(b);
  return bar;
}

void TfFiltroServicios::OrdenTab(std::initializer_list<QWidget*> controles) {
  // Each control is chained to the next. The list must hold at least one control, because
  // begin()+1 is compared with end().
  for (auto it = controles.begin(); it + 1 != controles.end(); ++it) QWidget::setTabOrder(*it, *(it + 1));
}

void TfFiltroServicios::LeeFiltro(Relser::Filtro* f) const {
  f->desde = Fechas->Dtp1->date();
  f->hasta = Fechas->Dtp2->date();
  f->estado = RbSinFacturar->isChecked()  ? Relser::Estado::SinFacturar
              : RbFacturados->isChecked() ? Relser::Estado::Facturados
                                          : Relser::Estado::Todos;
  // An id of 0 means no restriction on that field.
  f->idEmpresa = CbEmp->SelectedNoPrimero() ? CbEmp->GetKeyInt() : 0;
  f->idSeguro = CbSeg->SelectedNoPrimero() ? CbSeg->GetKeyInt() : 0;
  f->idMedico = CbMed->SelectedNoPrimero() ? CbMed->GetKeyInt() : 0;
  f->formap = CbFp->SelectedNoPrimero() ? CbFp->GetKeyInt() : 0;
  // An empty especialidad means every speciality.
  f->especialidad = CbEspe->currentIndex() > 0 ? CbEspe->currentText() : QString();
}

QString TfFiltroServicios::Texto(std::initializer_list<TklComboBox*> propios) const {
  // With only an insurer chosen and Sin facturar checked, the result is "De <d1> a <d2> /
  // <insurer> / Sin facturar". The parts always follow this fixed order.
  QString t = QStringLiteral("De ") + DateToDmy(Fechas->Dtp1->date()) + QStringLiteral(" a ") + DateToDmy(Fechas->Dtp2->date());
  for (TklComboBox* c : {CbEmp, CbSeg, CbMed})
    if (c->SelectedNoPrimero()) t += QStringLiteral(" / ") + c->currentText();
  if (CbEspe->currentIndex() > 0) t += QStringLiteral(" / ") + CbEspe->currentText();
  if (CbFp->SelectedNoPrimero()) t += QStringLiteral(" / ") + CbFp->currentText();
  for (TklComboBox* c : propios)
    if (c->SelectedNoPrimero()) t += QStringLiteral(" / ") + c->currentText();
  // In co-payment mode the state is fixed and hidden, so it is left out of the text.
  if (!ModoCopago())
    t += RbSinFacturar->isChecked()  ? QStringLiteral(" / Sin facturar")
         : RbFacturados->isChecked() ? QStringLiteral(" / Facturados")
                                     : QStringLiteral(" / Facturación : Todos");
  return t;
}
