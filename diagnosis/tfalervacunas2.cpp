/*
 * Edits one vaccine: its name, starting arm, whether arms alternate, and nine dose labels in a
 * three-by-three grid. Guardar gathers the fields into a Vacuna carrying the id given at
 * construction and passes it to GuardaVacuna. On success, it stores the returned id in idCreado
 * and closes accepted. Salir rejects and leaves idCreado at 0.
 */
#include "diagnosis/tfalervacunas2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"

TfAlerVacunas2::TfAlerVacunas2(Tdmaler& dm, const aler::Vacuna& v, QWidget* parent) : QDialog(parent), dm_(dm), id_(v.id) {
  setObjectName(QStringLiteral("fAlerVacunas2"));
  EdNombre = Named(new QLineEdit(v.nombre, this), "EdNombre");
  EdNombre->setMaxLength(100);
  CbBrazo = Named(new QComboBox(this), "CbBrazo");
  CbBrazo->addItems({QStringLiteral("Ninguno"), QStringLiteral("Izquierdo"), QStringLiteral("Derecho")});
  // An arm text that is none of the three choices makes findText return -1, which falls back to
  // index 0, "Ninguno".
  CbBrazo->setCurrentIndex(std::max(0, CbBrazo->findText(v.brazoInicial)));
  CbAlternar = Named(new QCheckBox(QStringLiteral("Alternar brazos"), this), "CbAlternar");
  CbAlternar->setChecked(v.alternar);
  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Nombre"), EdNombre);
  f->addRow(QStringLiteral("Brazo inicial"), CbBrazo);
  f->addRow(QString(), CbAlternar);
  auto* g = new QGridLayout;
  for (int i = 0; i < 9; ++i) {
    EdDosis[size_t(i)] = Named(new QLineEdit(v.dosis[size_t(i)], this), QStringLiteral("EdDosis%1").arg(i + 1));
    EdDosis[size_t(i)]->setMaxLength(20);
    // Dose i sits in row i/3, with its label in column 2*(i%3) and its field one column to the
    // right. For example, dose 5 (i = 4) is in row 1, columns 2 and 3.
    g->addWidget(new QLabel(QStringLiteral("Dosis %1").arg(i + 1), this), i / 3, (i % 3) * 2);
    g->addWidget(EdDosis[size_t(i)], i / 3, (i % 3) * 2 + 1);
  }
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(BbGuardar);
  h->addWidget(BbSalir);
  auto* v2 = new QVBoxLayout(this);
  v2->addLayout(f);
  v2->addLayout(g);
  v2->addLayout(h);
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([&] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfAlerVacunas2::BbGuardarClick() {
  aler::Vacuna v;
  v.id = id_;
  v.nombre = EdNombre->text();
  v.brazoInicial = CbBrazo->currentText();
  v.alternar = CbAlternar->isChecked();
  for (int i = 0; i < 9; ++i) v.dosis[size_t(i)] = EdDosis[size_t(i)]->text();
  const aler::Resultado r = dm_.GuardaVacuna(v);
  // A warning keeps the dialog open so the fields can be corrected.
  if (!r.aviso.isEmpty()) return MsgAtencion(r.aviso);
  if (!r.ok) throw std::runtime_error(r.error.toStdString());
  // idCreado is set only here, so callers see 0 for an edit left unsaved.
  idCreado = r.id;
  accept();
}
