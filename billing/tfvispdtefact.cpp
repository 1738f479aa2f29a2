/*
 * Dialog that gathers a filter (doctor, insurer, visit dates, grouping and three kinds of pending
 * visit) and fetches the matching visits through Informes::VisitasPendientes. It feeds them to the
 * "Vispdtefact" report template, either as a preview or for printing. Filtro reads the controls,
 * ListarVisitasPendientes builds the report data, and Listar runs it through Informe with the
 * buttons disabled meanwhile. The fetched rows stay in filas_ after a run, for Filas().
 */
#include "billing/tfvispdtefact.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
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
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"

TfVispdtefact::TfVispdtefact(QWidget* parent) : QDialog(parent) {
  setObjectName("TfVispdtefact");
  setWindowTitle(QStringLiteral("Visitas pendientes de facturar"));
  CbMed = Named(new TklComboBox(this), "CbMed");
  CbSeg = Named(new TklComboBox(this), "CbSeg");
  Fechas = Named(new TfrFechas(this), "Fechas");
  Fechas->Label1->setText(QStringLiteral("Fecha visita inicial"));
  Fechas->Label2->setText(QStringLiteral("Fecha visita final"));
  auto* agrupar = new QGroupBox(QStringLiteral("Agrupar el listado por"), this);
  RbMedico = Named(new QRadioButton(QStringLiteral("Médico"), agrupar), "RbMedico");
  RbSeguro = Named(new QRadioButton(QStringLiteral("Seguro"), agrupar), "RbSeguro");
  // Grouping starts by doctor; Filtro reads only RbSeguro, so "by doctor" simply means "not by
  // insurer".
  RbMedico->setChecked(true);
  auto* al = new QHBoxLayout(agrupar);
  al->addWidget(RbMedico);
  al->addWidget(RbSeguro);
  auto* opciones = new QGroupBox(QStringLiteral("Opciones"), this);
  CbSinServicio = Named(new QCheckBox(QStringLiteral("Visitas sin ningún servicio"), opciones), "CbSinServicio");
  CbSinFacturar = Named(new QCheckBox(QStringLiteral("Visitas con servicios sin facturar"), opciones), "CbSinFacturar");
  CbRectificados =
      Named(new QCheckBox(QStringLiteral("Visitas con servicios facturados pero rectificados"), opciones), "CbRectificados");
  auto* ol = new QVBoxLayout(opciones);
  // All three kinds of pending visit start included.
  for (QCheckBox* c : {CbSinServicio, CbSinFacturar, CbRectificados}) {
    c->setChecked(true);
    ol->addWidget(c);
  }
  BbVer = Named(new QPushButton(QStringLiteral("Ver"), this), "BbVer");
  BbImp = Named(new QPushButton(QStringLiteral("Imprimir"), this), "BbImp");
  BbCancel = Named(new QPushButton(QStringLiteral("Salir"), this), "BbCancel");

  auto* form = new QVBoxLayout;
  auto* fila = new QHBoxLayout;
  fila->addWidget(new QLabel(QStringLiteral("Médico"), this));
  fila->addWidget(CbMed, 1);
  form->addLayout(fila);
  fila = new QHBoxLayout;
  fila->addWidget(new QLabel(QStringLiteral("Seguro"), this));
  fila->addWidget(CbSeg, 1);
  form->addLayout(fila);
  form->addWidget(Fechas);
  form->addWidget(agrupar);
  form->addWidget(opciones);
  auto* bar = new QHBoxLayout;
  bar->addStretch();
  for (QPushButton* b : {BbVer, BbImp, BbCancel}) bar->addWidget(b);
  form->addLayout(bar);
  setLayout(form);

  // A list of its own: the active doctors, without narrowing any shared one.
  CbMed->LoadAll(Listas::MedicosActivos(Tdm->Ibt), QStringLiteral("TODOS"));
  CbSeg->LoadAll(Listas::Seguros(Tdm->Ibt), QStringLiteral("TODOS"));
  // The range starts as the whole current year, from 1 January to 31 December.
  const int anyo = QDate::currentDate().year();
  Fechas->Dtp1->setDate(QDate(anyo, 1, 1));
  Fechas->Dtp2->setDate(QDate(anyo, 12, 31));

  connect(BbVer, &QPushButton::clicked, this, [this] { Guarded([this] { Listar(true); }); });
  connect(BbImp, &QPushButton::clicked, this, [this] { Guarded([this] { Listar(false); }); });
  connect(BbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Builds the filter from the controls as they stand when it is called.
Informes::FiltroPendientes TfVispdtefact::Filtro() const {
  Informes::FiltroPendientes f;
  f.desde = Fechas->Dtp1->date();
  f.hasta = Fechas->Dtp2->date();
  f.idMedico = CbMed->SelectedNoPrimero() ? CbMed->GetKeyInt() : 0;
  f.idSeguro = CbSeg->SelectedNoPrimero() ? CbSeg->GetKeyInt() : 0;
  f.porSeguro = RbSeguro->isChecked();
  f.sinServicio = CbSinServicio->isChecked();
  f.sinFacturar = CbSinFacturar->isChecked();
  f.rectificados = CbRectificados->isChecked();
  // Copayment is treated as off when no configuration is loaded.
  f.copago = klConfig && klConfig->Consulta.swCopago;
  return f;
}

bool TfVispdtefact::ListarVisitasPendientes(TklReport& r, QString* error) {
  const Informes::FiltroPendientes f = Filtro();
  // Rows are fetched and kept in filas_ before the template is loaded, so Filas() reflects this
  // filter even when the template then fails.
  filas_ = Informes::VisitasPendientes(Tdm->Ibt, f);
  if (!CargaPlantilla(r, QStringLiteral("Vispdtefact"), error)) return false;
  // The template reads this in-memory table as "Cds". Each fetched row becomes one table row, with
  // every value stored as text.
  report::MemTable t({{QStringLiteral("PRINCIPAL")},
                      {QStringLiteral("OTRO")},
                      {QStringLiteral("IDVISITA")},
                      {QStringLiteral("FECHA")},
                      {QStringLiteral("TIPO")},
                      {QStringLiteral("APPNOM")}});
  for (const auto& fila : filas_) {
    const int row = t.Append();
    t.SetValue(row, QStringLiteral("PRINCIPAL"), fila.principal);
    t.SetValue(row, QStringLiteral("OTRO"), fila.otro);
    t.SetValue(row, QStringLiteral("IDVISITA"), QString::number(fila.idVisita));
    // The date goes as day/month/year text with two-digit day and month.
    t.SetValue(row, QStringLiteral("FECHA"), fila.fecha.toString(QStringLiteral("dd/MM/yyyy")));
    t.SetValue(row, QStringLiteral("TIPO"), fila.tipo);
    t.SetValue(row, QStringLiteral("APPNOM"), fila.appnom);
  }
  r.SetVariable(QStringLiteral("texto"), Informes::TextoPendientes(f));
  r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  // Heading of the secondary column: grouping by insurer makes the doctor the other column, and
  // the reverse.
  r.SetVariable(QStringLiteral("otronom"), f.porSeguro ? QStringLiteral("Médico") : QStringLiteral("Seguro"));
  r.SetDataSet(QStringLiteral("Cds"), t);
  // A template failure has already returned false above; otherwise the result is whether the
  // report prepared.
  return r.PrepareReport();
}

void TfVispdtefact::Listar(bool preview) {
  // All three buttons are disabled so no second run or close can start while this one works.
  for (QPushButton* b : {BbVer, BbImp, BbCancel}) b->setEnabled(false);
  Informe(this, QStringLiteral("Visitas pendientes de facturar"), preview, [this](TklReport& r, QString* e) {
    // The guard lives inside the callback, so the buttons come back on every exit from it, whether
    // it returns or throws.
    const auto reactiva = qScopeGuard([this] {
      for (QPushButton* b : {BbVer, BbImp, BbCancel}) b->setEnabled(true);
    });
    return ListarVisitasPendientes(r, e);
  });
}
