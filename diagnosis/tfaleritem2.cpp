/*
 * Edits one catalogue item: a name of up to 160 characters and a type, Básico or Opcional, that
 * maps to the opcional flag. Guardar builds an item from id_ and the fields and hands it to the
 * subclass's Guarda. A warning is shown and the dialog stays open. A failure throws, and a success
 * stores the saved id in idCreado and accepts. Salir rejects without touching idCreado.
 */
#include "diagnosis/tfaleritem2.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"

TfAlerItem2::TfAlerItem2(Tdmaler& dm, const aler::Item& p, const char* name, QWidget* parent)
    : QDialog(parent), dm_(dm), id_(p.id) {
  setObjectName(QString::fromUtf8(name));
  EdNombre = Named(new QLineEdit(p.nombre, this), "EdNombre");
  EdNombre->setMaxLength(160);
  CbTipo = Named(new QComboBox(this), "CbTipo");
  CbTipo->addItems({QStringLiteral("Básico"), QStringLiteral("Opcional")});
  // Index 1, Opcional, stands for opcional true; BbGuardarClick reads it back the same way.
  CbTipo->setCurrentIndex(p.opcional ? 1 : 0);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  form_ = new QFormLayout;
  form_->addRow(QStringLiteral("Nombre"), EdNombre);
  form_->addRow(QStringLiteral("Tipo"), CbTipo);
  auto* h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(BbGuardar);
  h->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addLayout(form_);
  v->addLayout(h);
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([&] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfAlerItem2::BbGuardarClick() {
  // id_ comes from the item passed in, so an edit saves under the same id.
  const aler::Resultado r = Guarda({id_, EdNombre->text(), CbTipo->currentIndex() == 1, 0, 0});
  if (!r.aviso.isEmpty()) return MsgAtencion(r.aviso);
  if (!r.ok) throw std::runtime_error(r.error.toStdString());
  idCreado = r.id;
  accept();
}
