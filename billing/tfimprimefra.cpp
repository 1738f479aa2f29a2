/*
 * Two print dialogs for invoices: one shows the header of a single invoice and previews or prints
 * it, the other selects every invoice matching a company, insurer, date range, kind and order
 * filter and runs them through one batch. Both copy the four option boxes into an ImprimeFra
 * object before each run. Both write the boxes back to stored options whenever the dialog closes,
 * under separate keys ("Impfra" and "Impfraper"), so each dialog remembers its own choices. Button
 * handlers run inside Guarded, and the "V" (Ver) or "I" (Imprimir) string passed down tells the
 * printer which button was used.
 */
#include "billing/tfimprimefra.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "billing/tdmlistas.h"
#include "billing/tflistamaestro.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/menurights.h"
#include "core/richtext/rtf.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tklprogressbar.h"

namespace {

// Builds a named group box whose vertical layout takes the given widgets in list order.
QGroupBox* Grupo(QWidget* parent, const char* nombre, const QString& titulo, const QList<QWidget*>& hijos) {
  auto* g = Named(new QGroupBox(titulo, parent), nombre);
  auto* lay = new QVBoxLayout(g);
  for (QWidget* w : hijos) lay->addWidget(w);
  return g;
}

void PonCajas(const OpcionesImpfra& o, QCheckBox* serMed, QCheckBox* serObs, QCheckBox* fraObs, QCheckBox* fraLopd) {
  serMed->setChecked(o.serMed);
  serObs->setChecked(o.serObs);
  fraObs->setChecked(o.fraObs);
  fraLopd->setChecked(o.fraLopd);
}

// The braced values fill OpcionesImpfra in its own order (fraObs, fraLopd, serObs, serMed), which
// is not the parameter order; since every value is a bool, reordering either list would swap
// options with no compile error.
OpcionesImpfra LeeCajas(QCheckBox* serMed, QCheckBox* serObs, QCheckBox* fraObs, QCheckBox* fraLopd) {
  return {fraObs->isChecked(), fraLopd->isChecked(), serObs->isChecked(), serMed->isChecked()};
}

// Data labels allow mouse selection so the user can copy a shown value.
QLabel* Dato(QWidget* parent, const char* nombre) {
  auto* l = Named(new QLabel(parent), nombre);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

}  // namespace

// Loads the menu rights of the logged-in user, or of id 0 when no configuration is loaded, and
// allows access unless the monthly-invoice menu item is denied to that user.
bool PuedeVerFacturasMensuales() {
  TMenuRights derechos;
  const int u = klConfig ? klConfig->Usuario.Id : 0;
  derechos.Load(u);
  return !derechos.Denied(u, QStringLiteral("miFacturacionmensual"));
}

TfImprimefra::TfImprimefra(int idFra, QWidget* parent) : QDialog(parent) {
  setObjectName("TfImprimefra");
  setWindowTitle(QStringLiteral("Imprimir Factura"));
  LbFactura = Dato(this, "LbFactura");
  LbFecha = Dato(this, "LbFecha");
  LbImporte = Dato(this, "LbImporte");
  LbEmpresa = Dato(this, "LbEmpresa");
  LbSeguro = Dato(this, "LbSeguro");
  LbPaciente = Dato(this, "LbPaciente");
  MeObs = Named(new QTextEdit(this), "MeObs");
  MeObs->setReadOnly(true);
  CbSerMed = Named(new QCheckBox(QStringLiteral("Imprimir el médico del servicio"), this), "CbSerMed");
  LbEspecialidad = Named(new QLabel(QStringLiteral("la especialidad y el DNI del paciente"), this), "LbEspecialidad");
  CbSerObs = Named(new QCheckBox(QStringLiteral("Imprimir observaciones"), this), "CbSerObs");
  CbFraObs = Named(new QCheckBox(QStringLiteral("Imprimir observaciones"), this), "CbFraObs");
  CbFraLopd = Named(new QCheckBox(QStringLiteral("Imprimir texto LOPD"), this), "CbFraLopd");
  BbVer = MakePushButton(this, "BbVer", QStringLiteral("Ver"));
  BbImprimir = MakePushButton(this, "BbImprimir", QStringLiteral("Imprimir"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  BbVer->setDefault(true);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Nº factura"), LbFactura);
  form->addRow(QStringLiteral("Fecha factura"), LbFecha);
  form->addRow(QStringLiteral("Importe"), LbImporte);
  form->addRow(QStringLiteral("Facturado por"), LbEmpresa);
  form->addRow(QStringLiteral("Seguro"), LbSeguro);
  form->addRow(QStringLiteral("Paciente"), LbPaciente);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(new QLabel(QStringLiteral("Observaciones de la factura"), this));
  lay->addWidget(MeObs, 1);
  auto* grupos = new QHBoxLayout;
  grupos->addWidget(Grupo(this, "GbServicios", QStringLiteral("Servicios"), {CbSerMed, LbEspecialidad, CbSerObs}));
  grupos->addWidget(Grupo(this, "GbFactura", QStringLiteral("Factura"), {CbFraObs, CbFraLopd}));
  lay->addLayout(grupos);
  lay->addLayout(FilaBotones({BbVer, BbImprimir, BbSalir}));
  resize(520, 460);

  // Saved options go into imp and the boxes before Carga, so the dialog opens with the user's last
  // choices for single invoices.
  imp.opciones = OpcionesImpfra::Lee(QStringLiteral("Impfra"));
  PonCajas(imp.opciones, CbSerMed, CbSerObs, CbFraObs, CbFraLopd);
  Carga(idFra);
  connect(BbVer, &QPushButton::clicked, this, [this] { Guarded([this] { Imprimir(QStringLiteral("V")); }); });
  connect(BbImprimir, &QPushButton::clicked, this, [this] { Guarded([this] { Imprimir(QStringLiteral("I")); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

TfImprimefra::~TfImprimefra() = default;

void TfImprimefra::Carga(int idFra) {
  HourGlass hg;
  QString error;
  // On a load failure both output buttons are disabled and the labels stay empty, so the dialog
  // can only be closed; the error text is not shown.
  if (!imp.Carga(idFra, &error)) {
    BbVer->setEnabled(false);
    BbImprimir->setEnabled(false);
    return;
  }
  const ImprimeFra::Cabecera& c = imp.Factura();
  LbFactura->setText(c.Numero());
  LbFecha->setText(c.fecha.toString(QStringLiteral("dd/MM/yyyy")));
  LbImporte->setText(c.importe.Texto());
  LbEmpresa->setText(c.empresa);
  LbSeguro->setText(c.seguro);
  LbPaciente->setText(c.paciente);
  ReadRtf(c.obs, *MeObs->document());
  // The specialty and DNI note appears only when the invoice's idVisita is negative.
  LbEspecialidad->setVisible(c.idVisita < 0);
}

void TfImprimefra::Imprimir(const QString& salida) {
  // Options are re-read from the boxes on every run, so changes made after opening apply to the
  // next preview or print.
  imp.opciones = LeeCajas(CbSerMed, CbSerObs, CbFraObs, CbFraLopd);
  QString error;
  bool ok;
  {
    HourGlass hg;
    ok = imp.Prepara(&error);
  }
  if (!ok) {
    // A failed Prepara with an empty error ends quietly, without a message.
    if (!error.isEmpty()) MsgError(error);
    return;
  }
  imp.Muestra(salida, this);
}

void TfImprimefra::done(int r) {
  // Every close path (Salir, accept, window close) passes through done, so the boxes are saved
  // each time; QDialog::done still runs after the guarded save.
  Guarded([this] { LeeCajas(CbSerMed, CbSerObs, CbFraObs, CbFraLopd).Guarda(QStringLiteral("Impfra")); });
  QDialog::done(r);
}

TfImprimeFraPer::TfImprimeFraPer(QWidget* parent) : QDialog(parent) {
  setObjectName("TfImprimeFraPer");
  setWindowTitle(QStringLiteral("Imprimir facturas"));
  CbEmpresa = Named(new TklComboBox(this), "CbEmpresa");
  CbSeguro = Named(new TklComboBox(this), "CbSeguro");
  FrFechas = Named(new TfrFechas(this), "FrFechas");
  FrFechas->Label1->setText(QStringLiteral("Fecha factura inicial"));
  FrFechas->Label2->setText(QStringLiteral("Fecha factura final"));
  CbRectificadas =
      Named(new QCheckBox(QStringLiteral("Imprimir las facturas rectificadas y rectificativas"), this), "CbRectificadas");
  CbSerMed = Named(new QCheckBox(QStringLiteral("Imprimir el médico del servicio"), this), "CbSerMed");
  CbSerObs = Named(new QCheckBox(QStringLiteral("Imprimir observaciones"), this), "CbSerObs");
  CbFraObs = Named(new QCheckBox(QStringLiteral("Imprimir observaciones"), this), "CbFraObs");
  CbFraLopd = Named(new QCheckBox(QStringLiteral("Imprimir texto LOPD"), this), "CbFraLopd");
  // Builds a titled box of radio buttons whose group ids are their list positions 0..n-1, named
  // after the group plus the position (RgTipo0, RgTipo1, ...), with the first button checked so a
  // choice always exists.
  const auto radios = [this](QButtonGroup*& g, const char* nombre, const QString& titulo, const QStringList& textos) {
    auto* box = Named(new QGroupBox(titulo, this), nombre);
    auto* lay = new QVBoxLayout(box);
    g = new QButtonGroup(box);
    for (int i = 0; i < textos.size(); ++i) {
      auto* b = new QRadioButton(textos[i], box);
      b->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(nombre)).arg(i));
      g->addButton(b, i);
      lay->addWidget(b);
    }
    g->button(0)->setChecked(true);
    return box;
  };
  // Filtro casts these ids straight to FiltroFacturas::Tipo and Orden, so the order of the texts
  // must match those enums' values.
  QGroupBox* tipo = radios(RgTipo, "RgTipo", QStringLiteral("Seleccione el tipo de facturas"),
                           {QStringLiteral("Todas"), QStringLiteral("Sólo de pacientes"), QStringLiteral("Sólo mensuales")});
  QGroupBox* orden = radios(RgOrden, "RgOrden", QStringLiteral("Ordenar las facturas por"),
                            {QStringLiteral("Serie y nº de factura"), QStringLiteral("Fecha factura"), QStringLiteral("Empresa y seguro")});
  Progreso = Named(new TklProgressBar(this), "Progreso");
  Progreso->hide();
  BbVer = MakePushButton(this, "BbVer", QStringLiteral("Ver"));
  BbImprimir = MakePushButton(this, "BbImprimir", QStringLiteral("Imprimir"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Empresa"), CbEmpresa);
  form->addRow(QStringLiteral("Seguro"), CbSeguro);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(FrFechas);
  lay->addWidget(CbRectificadas);
  auto* fila = new QHBoxLayout;
  fila->addWidget(tipo);
  fila->addWidget(orden);
  lay->addLayout(fila);
  auto* grupos = new QHBoxLayout;
  grupos->addWidget(Grupo(this, "GbFactura", QStringLiteral("Factura"), {CbFraObs, CbFraLopd}));
  grupos->addWidget(Grupo(this, "GbServicios", QStringLiteral("Servicios"), {CbSerMed, CbSerObs}));
  lay->addLayout(grupos);
  lay->addWidget(Progreso);
  lay->addLayout(FilaBotones({BbVer, BbImprimir, BbSalir}));

  // The period dialog reads and saves its options under its own key, apart from the single-invoice
  // dialog.
  PonCajas(OpcionesImpfra::Lee(QStringLiteral("Impfraper")), CbSerMed, CbSerObs, CbFraObs, CbFraLopd);
  CbEmpresa->LoadAll(Listas::Empresas(Tdm->Ibt), QStringLiteral(" TODAS"));
  CbSeguro->LoadAll(Listas::Seguros(Tdm->Ibt), QStringLiteral(" TODOS"));
  // The date range defaults to the whole current calendar year, from 01/01 to 31/12.
  const int anio = QDate::currentDate().year();
  FrFechas->Dtp1->setDate(QDate(anio, 1, 1));
  FrFechas->Dtp2->setDate(QDate(anio, 12, 31));
  connect(BbVer, &QPushButton::clicked, this, [this] { Guarded([this] { ImprimirFacturas(QStringLiteral("V")); }); });
  connect(BbImprimir, &QPushButton::clicked, this, [this] { Guarded([this] { ImprimirFacturas(QStringLiteral("I")); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

TfImprimeFraPer::~TfImprimeFraPer() = default;

FiltroFacturas TfImprimeFraPer::Filtro() const {
  FiltroFacturas f;
  // 0 is sent instead of the combo's key whenever SelectedNoPrimero is false.
  f.idEmpresa = CbEmpresa->SelectedNoPrimero() ? CbEmpresa->GetKeyInt() : 0;
  f.idSeguro = CbSeguro->SelectedNoPrimero() ? CbSeguro->GetKeyInt() : 0;
  f.desde = FrFechas->Dtp1->date();
  f.hasta = FrFechas->Dtp2->date();
  f.rectificadas = CbRectificadas->isChecked();
  f.tipo = FiltroFacturas::Tipo(RgTipo->checkedId());
  f.orden = FiltroFacturas::Orden(RgOrden->checkedId());
  return f;
}

void TfImprimeFraPer::ImprimirFacturas(const QString& salida) {
  const QList<QPushButton*> botones{BbVer, BbImprimir, BbSalir};
  // The buttons come back whatever happens on the way.
  struct Vuelta {
    const QList<QPushButton*>& b;
    ~Vuelta() {
      for (QPushButton* x : b) x->setEnabled(true);
    }
  };
  ImprimeFra imp;
  QString error;
  bool hay = false, ok = true;
  {
    // Vuelta refers to botones, declared before it, and re-enables the buttons from its destructor
    // when this block ends, also when an exception leaves it; locals die in reverse order, so the
    // hourglass ends before the buttons come back.
    Vuelta vuelta{botones};
    for (QPushButton* b : botones) b->setEnabled(false);
    HourGlass hg;
    // Invoices are chosen once, up front; the progress bar shows only when there is at least one.
    const std::vector<int> ids = SeleccionaFacturas(Filtro());
    hay = !ids.empty();
    Progreso->setRange(0, int(ids.size()));
    Progreso->setValue(0);
    Progreso->setVisible(hay);
    imp.opciones = LeeCajas(CbSerMed, CbSerObs, CbFraObs, CbFraLopd);
    // swPorLote is set before the loop, and ImprimirLote runs once afterwards only if every
    // invoice loaded and printed.
    imp.swPorLote = true;
    for (int id : ids) {
      // Carga and Imprimir short-circuit, so the first invoice that fails to load or print stops
      // the loop with its error. E.g. with 3 ids and the second failing, the bar reaches 1, ok is
      // false, the error is shown and ImprimirLote is never reached.
      ok = imp.Carga(id, &error) && imp.Imprimir(salida, this, &error);
      if (!ok) break;
      Progreso->setValue(Progreso->value() + 1);
    }
    Progreso->reset();
    Progreso->hide();
  }
  // Messages come after the block, so the buttons are enabled and the hourglass gone while they
  // show.
  if (!hay) {
    MsgAtencion(QStringLiteral("No hay facturas."), MsgIcon::Information);
    return;
  }
  if (!ok) {
    MsgError(error);
    return;
  }
  imp.ImprimirLote(salida, this);
}

void TfImprimeFraPer::done(int r) {
  // Saved on every close, like the single-invoice dialog.
  Guarded([this] { LeeCajas(CbSerMed, CbSerObs, CbFraObs, CbFraLopd).Guarda(QStringLiteral("Impfraper")); });
  QDialog::done(r);
}
