/*
 * Shows and saves one doctor's prescription settings: two print switches, a three-way signature
 * choice and four fields to be checked when a prescription is made. The constructor builds the
 * controls and, for a nonzero idMedico, fills them from TdmRecetas::Config. Guardar reads the same
 * controls back into a TRecetaConfig with the inverse mapping and stores it, closing the dialog
 * only when the save succeeds.
 */
#include "recetas/tfrecetasconfig.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "recetas/botones.h"
#include "recetas/tdmrecetas.h"

TfRecetasConfig::TfRecetasConfig(QWidget* parent, int medico, const QString& titulo, const QString& nota)
    : QDialog(parent), idMedico(medico) {
  setObjectName("fRecetasConfig");
  setWindowTitle("Configuración recetas");
  auto* l = new QVBoxLayout(this);
  GbMedico = Named(new QGroupBox(titulo, this), "GbMedico");
  auto* g = new QVBoxLayout(GbMedico);
  // Creates each check box named and parented to GbMedico; the caller then places it in whichever
  // layout it belongs to.
  auto caja = [&](const char* nombre, const QString& texto) {
    auto* c = Named(new QCheckBox(texto, GbMedico), nombre);
    return c;
  };
  CbImpPax = caja("CbImpPax", "Imprimir datos del paciente");
  CbImpPrescriptor = caja("CbImpPrescriptor", "Imprimir datos del prescriptor");
  g->addWidget(CbImpPax);
  g->addWidget(CbImpPrescriptor);
  auto* firma = new QGroupBox("Imprimir firma", GbMedico);
  auto* fl = new QHBoxLayout(firma);
  RbNunca = Named(new QRadioButton("Nunca", firma), "RbNunca");
  RbSiempre = Named(new QRadioButton("Siempre", firma), "RbSiempre");
  RbPreguntar = Named(new QRadioButton("Preguntar", firma), "RbPreguntar");
  for (QRadioButton* r : {RbNunca, RbSiempre, RbPreguntar}) fl->addWidget(r);
  g->addWidget(firma);
  auto* test = new QGroupBox(
      "Al prescribir una receta, el programa comprobará que se han introducido los siguientes datos :", GbMedico);
  auto* tl = new QVBoxLayout(test);
  CbDuracion = caja("CbDuracion", "Duración del tratamiento");
  CbPosologia = caja("CbPosologia", "Posología");
  CbUnidades = caja("CbUnidades", "Unidades");
  CbPauta = caja("CbPauta", "Pauta");
  for (QCheckBox* c : {CbDuracion, CbPosologia, CbUnidades, CbPauta}) tl->addWidget(c);
  g->addWidget(test);
  l->addWidget(GbMedico);
  LbNota = Named(new QLabel(nota, this), "LbNota");
  LbNota->setWordWrap(true);
  l->addWidget(LbNota);
  l->addLayout(BotonesGuardarSalir(this, &BbGuardar, &BbSalir));
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([this] { Guardar(); }); });

  // With no doctor the boxes stay unchecked and no signature option is selected.
  if (idMedico == 0) {
    BbGuardar->setEnabled(false);
    return;
  }
  const TRecetaConfig c = TdmRecetas::Config(idMedico);
  CbImpPax->setChecked(c.impPax);
  CbImpPrescriptor->setChecked(c.impPrescriptor);
  (c.impFirma == 1 ? RbSiempre : c.impFirma == 2 ? RbPreguntar : RbNunca)->setChecked(true);
  CbDuracion->setChecked(c.test.duracion);
  CbPosologia->setChecked(c.test.posologia);
  CbUnidades->setChecked(c.test.unidades);
  CbPauta->setChecked(c.test.pauta);
}

void TfRecetasConfig::Guardar() {
  // BbGuardar is already disabled at 0; this check also covers a direct call.
  if (idMedico == 0) return;
  TRecetaConfig c;
  c.impPax = CbImpPax->isChecked();
  c.impPrescriptor = CbImpPrescriptor->isChecked();
  // The inverse of the constructor's mapping; Nunca, or no option selected, gives 0.
  c.impFirma = RbSiempre->isChecked() ? 1 : RbPreguntar->isChecked() ? 2 : 0;
  // Brace initialisation fills c.test in member declaration order, so this list has to follow that
  // order.
  c.test = {CbDuracion->isChecked(), CbPosologia->isChecked(), CbUnidades->isChecked(), CbPauta->isChecked()};
  QString error;
  // On failure the dialog stays open with the user's choices intact.
  if (!TdmRecetas::GuardaConfig(idMedico, c, &error)) {
    MsgError(error);
    return;
  }
  accept();
}
