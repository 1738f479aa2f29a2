/*
 * Edits the data-protection footer in a rich editor bound to the TEXTO field of dm.IbdLopd. The
 * text is loaded on the first show. Saving goes through dm.GuardaLopd and closes the dialog only
 * when it succeeds. Any other close cancels a pending edit before the main transaction is
 * released.
 */
#include "patients/tflopd.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/tdm.h"
#include "core/widgets/tkldbrichedit.h"

TfLopd::TfLopd(QWidget* parent) : QDialog(parent) {
  setObjectName("TfLopd");
  setWindowTitle(QStringLiteral("LOPD"));
  LbNota = new QLabel(
      QStringLiteral("El texto a continuación se imprimirá al final de cada informe médico para cumplir con la LOPD. "
                     "Si varios médicos utilizan el programa, cada médico puede tener su propia coletilla LOPD. Para "
                     "ello acceda a la opción \"Maestros\" -> \"Usuarios\" y en los datos del médico acceda a la "
                     "pestaña \"LOPD\".\rPara abrir el editor avanzado haga clic con el botón derecho del ratón y "
                     "seleccione la opción Editar."),
      this);
  LbNota->setObjectName("LbNota");
  LbNota->setWordWrap(true);
  DBRichEdit1 = new TklDBRichEdit(this);
  DBRichEdit1->setObjectName("DBRichEdit1");
  DBRichEdit1->SetDataSource(&dm.IbdLopd);
  DBRichEdit1->SetDataField(QStringLiteral("TEXTO"));
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar y salir"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir sin guardar"));
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LbNota);
  lay->addWidget(DBRichEdit1, 1);
  auto* pie = new QHBoxLayout;
  pie->addStretch();
  pie->addWidget(BbGuardar);
  pie->addWidget(BbSalir);
  lay->addLayout(pie);
  resize(640, 400);
}

TfLopd::~TfLopd() {
  delete DBRichEdit1;  // before the dataset it shows
}

void TfLopd::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Loading happens once; later shows keep the edit as it stands.
  if (shown_) return;
  shown_ = true;
  QString error;
  // If the footer cannot be loaded, the window stays open read-only with saving disabled.
  if (!dm.CargaLopd(&error)) {
    MsgError(error);
    BbGuardar->setEnabled(false);
    DBRichEdit1->SetReadOnly(true);
  }
  DBRichEdit1->setFocus();
}

void TfLopd::BbGuardarClick() {
  QString error;
  // On failure the dialog stays open with the edit kept, so the user can retry or leave without
  // saving.
  if (!dm.GuardaLopd(&error)) {
    MsgError(error);
    return;
  }
  accept();
}

void TfLopd::done(int r) {
  // A reject (Salir, Escape or the close button) drops unsaved changes. An accepted close only
  // follows a successful save.
  if (r != QDialog::Accepted && dm.IbdLopd.State() == db::DsState::Edit) dm.IbdLopd.Cancel();
  try {
    // A failure here is shown, but the dialog still closes.
    ReleaseMain();
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
  }
  QDialog::done(r);
}
