/*
 * Edits the page footer kept in the PIE field of the shared configuration data set, and previews
 * it on a sample report page. The constructor binds the rich editor to Tdm->IbdConfig and loads
 * the sample layout from a resource. The first show loads the footer through dm and sets up
 * preview and PDF export. "Guardar" saves through dm and closes. "Ver" copies the editor's current
 * text, as RTF, into the one-row config_ table that the report reads, so unsaved edits show too.
 * Any way of closing cancels a pending edit on IbdConfig.
 */
#include "patients/tfpiepagina.h"

#include <QDate>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/report/reporthelpers.h"
#include "core/report/tklreport.h"
#include "core/richtext/rtf.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tkldbrichedit.h"

// Registering twice is harmless: Qt keeps one copy.
static void InitReportTextsResources() { Q_INIT_RESOURCE(reporttexts); }

TfPiepagina::TfPiepagina(QWidget* parent)
    : QDialog(parent), frxReport1(std::make_unique<TklReport>()), config_({{QStringLiteral("PIE"), db::FieldType::Blob, 0}}) {
  setObjectName("TfPiepagina");
  setWindowTitle(QStringLiteral(" Pie de página"));
  InitReportTextsResources();

  DBRichEdit1 = new TklDBRichEdit(this);
  DBRichEdit1->setObjectName("DBRichEdit1");
  // The editor reads and writes the shared configuration data set itself; config_ only feeds the
  // preview.
  DBRichEdit1->SetDataSource(&Tdm->IbdConfig);
  DBRichEdit1->SetDataField(QStringLiteral("PIE"));
  LbNota = new QLabel(QStringLiteral("El pie de página se imprime, cómo no, al pie de cada página. Aquí podrá poner su "
                                     "dirección, teléfono ... Se recomienda no poner más de 3 lineas y un tamaño de letra "
                                     "de 8. Para la edición avanzada, pulse el botón derecho del ratón sobre el cuadro y "
                                     "seleccione 'Editar'."),
                      this);
  LbNota->setObjectName("LbNota");
  LbNota->setWordWrap(true);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbVer = MakePushButton(this, "BbVer", QStringLiteral("Ver"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbVer, &QPushButton::clicked, this, [this] { BbVerClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(DBRichEdit1, 1);
  lay->addWidget(LbNota);
  auto* pie = new QHBoxLayout;
  pie->addWidget(BbGuardar);
  pie->addWidget(BbVer);
  pie->addStretch();
  pie->addWidget(BbSalir);
  lay->addLayout(pie);
  resize(640, 340);

  // If the resource cannot be opened nothing is loaded and no error is shown.
  QFile f(QStringLiteral(":/patients/fr3/Piepagina.fr3"));
  if (f.open(QIODevice::ReadOnly)) frxReport1->LoadFromBytes(f.readAll());
}

TfPiepagina::~TfPiepagina() {
  delete DBRichEdit1;  // before the report and the settings it shows
}

void TfPiepagina::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // showEvent runs on every show; shown_ limits loading and report setup to the first one.
  if (shown_) return;
  shown_ = true;
  QString error;
  // A failed load is reported, but the dialog still opens with whatever the editor holds.
  if (!dm.CargaPie(&error)) MsgError(error);
  ConfigurarVistaPrevia(*frxReport1);
  ConfigurarPdfExport(SharedPdfExport(), QStringLiteral("Pie de página"));
  DBRichEdit1->setFocus();
}

void TfPiepagina::BbGuardarClick() {
  bool guardado = false;
  QString error;
  if (!dm.GuardaPie(&guardado, &error)) {
    MsgError(error);
    return;
  }
  if (guardado) ShowMessage(QStringLiteral("Pie de página guardado correctamente."), QStringLiteral("Información"),
                            MsgIcon::Information);
  // Once GuardaPie succeeds the dialog closes whether or not guardado came back true.
  accept();
}

bool TfPiepagina::PreparaMuestra() {
  // The footer as it stands in the editor, saved or not.
  if (config_.IsEmpty()) config_.Append();
  // Row 0 is overwritten on each preview with the editor's document serialised as RTF.
  config_.SetValue(0, QStringLiteral("PIE"), WriteRtf(*DBRichEdit1->document()));
  TklReport& r = *frxReport1;
  // With no klConfig the name is empty; the other variables are fixed sample values.
  r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  r.SetVariable(QStringLiteral("vpaciente"), QStringLiteral("Prueba del pie de página"));
  r.SetVariable(QStringLiteral("vhistoria"), 0);
  r.SetVariable(QStringLiteral("vcodigo"), 0);
  r.SetVariable(QStringLiteral("vfecing"), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
  r.SetDataSet(QStringLiteral("Config"), config_);
  return r.PrepareReport();
}

void TfPiepagina::BbVerClick() {
  if (PreparaMuestra()) frxReport1->ShowPreparedReport(this);
}

void TfPiepagina::done(int r) {
  // What was not saved with "Guardar" is dropped.
  if (Tdm->IbdConfig.State() == db::DsState::Edit) Tdm->IbdConfig.Cancel();
  Guarded(ReleaseMain);
  QDialog::done(r);
}
