/*
 * Two collection reports share one dialog layout: company and insurer combos with clear buttons, a
 * date range, and a two-option group. Informe asks the subclass's Prepara to fill a report and a
 * memory table from dm_ queries, then InformesCobros::Muestra shows or prints the result.
 * TfFrasPdtesCobro lists unpaid invoices, ordered by number or by date. TfDiariocobros lists
 * collections, summarised or detailed.
 */
#include "billing/tffraspdtescobro.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "billing/informescobros.h"
#include "billing/tflistamaestro.h"
#include "billing/tfcobros.h"
#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkledfecha.h"

TfInformeCobros::TfInformeCobros(const char* name, const QString& caption, const QString& desde, const QString& hasta,
                                 const QString& opciones, const QString& opcion1, const QString& opcion2, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(caption);
  CbEmpresa = Named(new TklComboBox(this), "CbEmpresa");
  CbSeguro = Named(new TklComboBox(this), "CbSeguro");
  BbTodas = MakePushButton(this, "BbTodas", QStringLiteral("Todas"));
  BbTodos = MakePushButton(this, "BbTodos", QStringLiteral("Todos"));
  EdDesde = Named(new TklEdFecha(this), "EdDesde");
  EdHasta = Named(new TklEdFecha(this), "EdHasta");
  Rb1 = Named(new QRadioButton(opcion1, this), "Rb1");
  Rb2 = Named(new QRadioButton(opcion2, this), "Rb2");
  Rb1->setChecked(true);
  BbVer = MakePushButton(this, "BbVer", QStringLiteral("Ver"));
  BbImprimir = MakePushButton(this, "BbImprimir", QStringLiteral("Imprimir"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  // Places a combo beside its clear button, with the combo taking the spare width.
  const auto fila = [this](QWidget* w, QPushButton* b) {
    auto* l = new QHBoxLayout;
    l->addWidget(w, 1);
    l->addWidget(b);
    return l;
  };
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Empresa"), fila(CbEmpresa, BbTodas));
  form->addRow(QStringLiteral("Seguro"), fila(CbSeguro, BbTodos));
  form->addRow(desde, EdDesde);
  form->addRow(hasta, EdHasta);
  auto* grupo = new QGroupBox(opciones, this);
  auto* gl = new QVBoxLayout(grupo);
  gl->addWidget(Rb1);
  gl->addWidget(Rb2);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(grupo);
  lay->addStretch();
  lay->addLayout(FilaBotones({BbVer, BbImprimir, BbSalir}));
  resize(480, 320);

  LlenaEmpresaSeguro(dm_, CbEmpresa, CbSeguro, BbTodas);
  // Index -1 clears the choice. For the insurer, Texto then leaves the name out of the heading.
  connect(BbTodas, &QPushButton::clicked, this, [this] { CbEmpresa->setCurrentIndex(-1); });
  connect(BbTodos, &QPushButton::clicked, this, [this] { CbSeguro->setCurrentIndex(-1); });
  connect(BbVer, &QPushButton::clicked, this, [this] { Guarded([this] { Informe(true); }); });
  connect(BbImprimir, &QPushButton::clicked, this, [this] { Guarded([this] { Informe(false); }); });
  // Salir closes with accept, not reject.
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
}

QString TfInformeCobros::Texto() const {
  // The insurer's name goes into the heading only when one is chosen.
  return InformesCobros::Texto(EdDesde->AsDate(), EdHasta->AsDate(), CbSeguro->Selected() ? CbSeguro->currentText() : QString());
}

void TfInformeCobros::Informe(bool ver) {
  // r and tabla outlive the hourglass block, because Prepara fills them and Muestra uses them
  // afterwards.
  TklReport r;
  report::MemTable tabla;
  QString error;
  {
    // The hourglass covers only the query, so it is gone before an error box or the report
    // appears.
    HourGlass hg;
    if (!Prepara(r, tabla, &error)) {
      MsgError(error);
      return;
    }
  }
  InformesCobros::Muestra(r, this, ver, windowTitle());
}

TfFrasPdtesCobro::TfFrasPdtesCobro(QWidget* parent)
    : TfInformeCobros("TfFrasPdtesCobro", QStringLiteral("Facturas pendientes de cobro"), QStringLiteral("Fecha factura inicial"),
                      QStringLiteral("Fecha factura final"), QStringLiteral("Ordenar las facturas por"),
                      QStringLiteral("Serie y nº de factura"), QStringLiteral("Fecha factura"), parent) {
  const QDate hoy = QDate::currentDate();
  EdDesde->SetAsDate(QDate(hoy.year(), 1, 1));
  // The range runs from 1 January of the current year to today.
  EdHasta->SetAsDate(hoy);
}

bool TfFrasPdtesCobro::Prepara(TklReport& r, report::MemTable& tabla, QString* error) {
  return InformesCobros::Pendientes(
      r, tabla, Texto(),
      dm_.PendientesInforme(CbEmpresa->GetKeyInt(), CbSeguro->GetKeyInt(), EdDesde->AsDate(), EdHasta->AsDate(), Rb2->isChecked()),
      error);
}

TfDiariocobros::TfDiariocobros(QWidget* parent)
    : TfInformeCobros("TfDiariocobros", QStringLiteral("Diario de cobros"), QStringLiteral("Fecha cobro inicial"),
                      QStringLiteral("Fecha cobro final"), QStringLiteral("Tipo de listado"), QStringLiteral("Resumido"),
                      QStringLiteral("Detallado"), parent) {
  const QDate hoy = QDate::currentDate();
  EdDesde->SetAsDate(QDate(hoy.year(), 1, 1));
  // The default range covers the whole current year.
  EdHasta->SetAsDate(QDate(hoy.year(), 12, 31));
}

bool TfDiariocobros::Prepara(TklReport& r, report::MemTable& tabla, QString* error) {
  // The same choice, Rb2 ("Detallado"), selects the detailed query and also the detailed layout.
  const bool detallado = Rb2->isChecked();
  return InformesCobros::Diario(
      r, tabla, Texto(), detallado,
      dm_.Diario(CbEmpresa->GetKeyInt(), CbSeguro->GetKeyInt(), EdDesde->AsDate(), EdHasta->AsDate(), detallado), error);
}
