/*
 * Lets the user tick which of the program's kinds of tests are enabled and stores the ticked
 * codes. The constructor loads the enabled codes into cargados_ and adds one checkbox row per
 * entry of Pruebas(), in that order. BbGuardarClick relies on that same order to map each row back
 * to its code, and passes both the new codes and the loaded ones to TdmConfigPruebas::Guarda.
 */
#include "settings/tfconfigpruebas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/msgbox.h"
#include "core/widgets/tklchecklistbox.h"
#include "settings/tdmconfig.h"

TfConfigPruebas::TfConfigPruebas(QWidget* parent) : QDialog(parent) {
  setObjectName("TfConfigPruebas");
  setWindowTitle(QStringLiteral("Configuración pruebas"));
  ClbPruebas = new TklCheckListBox(this);
  ClbPruebas->setObjectName("ClbPruebas");
  LbNota = new QLabel(QStringLiteral("Estas son todas las pruebas que contempla el programa. Active las que le interesan."),
                      this);
  LbNota->setObjectName("LbNota");
  LbNota->setWordWrap(true);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);

  QString error;
  // A failed load still builds the list from whatever cargados_ holds, but Guardar is disabled
  // below, so that list cannot be saved.
  const bool ok = TdmConfigPruebas::Carga(&cargados_, &error);
  for (const TPrueba& p : Pruebas()) {
    ClbPruebas->addItem(QString::fromUtf8(p.nombre));
    // Row count() - 1 is the row just added; it is ticked when its code is among the loaded ones.
    ClbPruebas->SetChecked(ClbPruebas->count() - 1, cargados_.contains(QString::fromUtf8(p.codigo)));
  }
  if (!ok) {
    MsgError(error);
    BbGuardar->setEnabled(false);
  }

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LbNota);
  lay->addWidget(ClbPruebas, 1);
  auto* pie = new QHBoxLayout;
  pie->addStretch();
  pie->addWidget(BbGuardar);
  pie->addWidget(BbSalir);
  lay->addLayout(pie);
  resize(360, 260);
}

void TfConfigPruebas::BbGuardarClick() {
  QStringList codigos;
  for (int i = 0; i < ClbPruebas->count(); ++i)
    if (ClbPruebas->Checked(i)) codigos << QString::fromUtf8(Pruebas()[size_t(i)].codigo);
  QString error;
  // On failure the dialog stays open with the ticks as the user left them.
  if (!TdmConfigPruebas::Guarda(codigos, cargados_, &error)) {
    MsgError(error);
    return;
  }
  accept();
}
