/*
 * Asks how to delete a prescription. Two radio buttons choose whether its number is recovered;
 * Eliminar confirms the choice, records it in Respuesta and accepts, while Salir rejects and
 * leaves Respuesta at 0.
 */
#include "recetas/tfrecetaseliminar.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/msgbox.h"

TfRecetasEliminar::TfRecetasEliminar(QWidget* parent) : QDialog(parent) {
  setObjectName("fRecetasEliminar");
  setWindowTitle("Eliminar receta");
  auto* l = new QVBoxLayout(this);
  auto* texto = new QLabel(
      "Al eliminar una recetas tiene 2 opciones. Seleccione cuidadosamente la opción correcta porque este proceso es "
      "irreversible.",
      this);
  texto->setWordWrap(true);
  l->addWidget(texto);
  RbRecuperar = Named(new QRadioButton("Eliminar la receta y recuperar su número para poder hacer otra receta.", this),
                      "RbRecuperar");
  RbSinRecuperar = Named(new QRadioButton("Eliminar la receta sin recuperar su número.", this), "RbSinRecuperar");
  l->addWidget(RbRecuperar);
  l->addWidget(RbSinRecuperar);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  QPushButton* eliminar = MakePushButton(this, "BbEliminar", "Eliminar");
  QPushButton* salir = MakePushButton(this, "BbSalir", "Salir");
  botones->addWidget(eliminar);
  botones->addWidget(salir);
  l->addLayout(botones);
  connect(eliminar, &QPushButton::clicked, this, &TfRecetasEliminar::Eliminar);
  connect(salir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfRecetasEliminar::Eliminar() {
  // Neither option starts checked, so the user has to pick one; the dialog stays open until they
  // do.
  if (!RbRecuperar->isChecked() && !RbSinRecuperar->isChecked()) {
    MsgAtencion("Seleccione una opción.", MsgIcon::Information);
    return;
  }
  const bool recuperar = RbRecuperar->isChecked();
  const QString pregunta = recuperar ? "¿ Seguro que quiere eliminar esta receta y recuperar su número ?"
                                     : "¿ Seguro que quiere eliminar esta receta sin recuperar su número ?";
  // No is the default answer; declining keeps the dialog open with Respuesta unchanged.
  if (ShowMessage(pregunta, "?", MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes) return;
  // Respuesta is set only after confirmation, so a caller that sees the dialog rejected still
  // reads 0.
  Respuesta = recuperar ? 1 : 2;
  accept();
}
