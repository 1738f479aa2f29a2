#include "diagnosis/tfalerprick2.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"

TfAlerPrick2::TfAlerPrick2(Tdmaler& dm, const aler::Item& p, const std::vector<aler::Item>& grupos, QWidget* parent)
    : QDialog(parent), dm_(dm), id_(p.id) {
  setObjectName(QStringLiteral("fAlerPrick2"));
  EdNombre = Named(new QLineEdit(p.nombre, this), "EdNombre");
  EdNombre->setMaxLength(160);
  CbGrupo = Named(new QComboBox(this), "CbGrupo");
  for (const aler::Item& g : grupos) CbGrupo->addItem(g.nombre, g.id);
  CbGrupo->setCurrentIndex(CbGrupo->findData(p.grupo));
  CbTipo = Named(new QComboBox(this), "CbTipo");
  CbTipo->addItems({QStringLiteral("Básico"), QStringLiteral("Opcional")});
  CbTipo->setCurrentIndex(p.opcional ? 1 : 0);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Nombre"), EdNombre);
  f->addRow(QStringLiteral("Grupo"), CbGrupo);
  f->addRow(QStringLiteral("Tipo"), CbTipo);
  auto* h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(BbGuardar);
  h->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addLayout(f);
  v->addLayout(h);
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([&] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfAlerPrick2::BbGuardarClick() {
  const aler::Item p{id_, EdNombre->text(), CbTipo->currentIndex() == 1, 0, CbGrupo->currentData().toInt()};
  const aler::Resultado r = dm_.GuardaPrueba(p);
  if (!r.aviso.isEmpty()) return MsgAtencion(r.aviso);
  if (!r.ok) throw std::runtime_error(r.error.toStdString());
  idCreado = r.id;
  accept();
}
