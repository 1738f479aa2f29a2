/*
 * Builds the modal options dialog for printing the day sheet. It has three checkboxes, with the
 * consultation reason and appointment notes ticked and the patient notes unticked, and an order
 * combo where index 0 sorts by visit time and 1 by patient name. Only "Imprimir" sets swImprimir
 * before accepting, so the caller checks that flag after exec(); "Cancelar" or closing the window
 * leaves it false.
 */
#include "agenda/tfagendaimprimirdia.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"

TfAgendaImprimirDia::TfAgendaImprimirDia(QWidget* parent) : QDialog(parent) {
  setObjectName("TfAgendaImprimirDia");
  setWindowTitle(QStringLiteral("Imprimir agenda diaria"));
  CbMotivoc = Named(new QCheckBox(QStringLiteral("Imprimir motivo de consulta"), this), "CbMotivoc");
  CbObs = Named(new QCheckBox(QStringLiteral("Imprimir observaciones de la cita"), this), "CbObs");
  CbObsPac = Named(new QCheckBox(QStringLiteral("Imprimir observaciones del paciente"), this), "CbObsPac");
  CbMotivoc->setChecked(true);
  CbObs->setChecked(true);
  CbOrden = Named(new QComboBox(this), "CbOrden");
  CbOrden->addItems({QStringLiteral("Hora de visita"), QStringLiteral("Nombre del paciente")});
  BbImprimir = MakePushButton(this, "BbImprimir", QStringLiteral("Imprimir"), {true, true});
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));
  auto* orden = new QHBoxLayout;
  orden->addWidget(new QLabel(QStringLiteral("Orden"), this));
  orden->addWidget(CbOrden, 1);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(BbImprimir);
  botones->addWidget(BbCancelar);
  auto* l = new QVBoxLayout(this);
  for (QWidget* w : std::initializer_list<QWidget*>{CbMotivoc, CbObs, CbObsPac}) l->addWidget(w);
  l->addLayout(orden);
  l->addLayout(botones);
  // The dialog keeps the size its layout asks for, so the user cannot resize it.
  l->setSizeConstraint(QLayout::SetFixedSize);
  connect(BbImprimir, &QPushButton::clicked, this, [this] {
    swImprimir = true;
    accept();
  });
  connect(BbCancelar, &QPushButton::clicked, this, &QDialog::reject);
}
