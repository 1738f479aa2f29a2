/*
 * Shows one service's price in every insurer schedule in a RejillaPrecios grid, loaded through
 * TdmServicios::PreciosServicio. CbVer chooses between all insurers and only those with some data.
 * Every reload and every close first stores the row in progress through GuardaPendiente, so edits
 * survive both.
 */
#include "billing/tfservicios3.h"

#include "billing/rejillaprecios.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/tklconfig.h"

TfServicios3::TfServicios3(const QString& paramCodigoServicio, const QString& nombre, QWidget* parent)
    : QDialog(parent), codigo_(paramCodigoServicio) {
  setObjectName("TfServicios3");
  setWindowTitle(QStringLiteral("Servicio ") + paramCodigoServicio + QStringLiteral(" - ") + nombre);
  CbVer = Named(new QComboBox(this), "CbVer");
  // Index 0 means all insurers; LoadPrices passes "index == 0" as that flag.
  CbVer->addItems({QStringLiteral("Todos los seguros"), QStringLiteral("Solo los que tienen algún dato")});
  using D = RejillaPrecios::Dato;
  // Only the first column has a text function, the schedule's nomgen; the other columns are filled
  // from the kind of value given.
  Grid = Named(new RejillaPrecios({{QStringLiteral("Seguro - Baremo"), D::Titulo, [](const auto& f) { return f.nomgen; }},
                                   {QStringLiteral("Nombre para el seguro"), D::NomCom},
                                   {QStringLiteral("Código del seguro"), D::CodigoExt},
                                   {QStringLiteral("Precio"), D::Precio}},
                                  QColor(166, 202, 240), this),
               "Grid");
  Grid->setColumnWidth(0, 300);
  Grid->setColumnWidth(1, 220);
  Grid->setColumnWidth(2, 120);
  BbImprimir = Named(new QPushButton(QStringLiteral("Imprimir"), this), "BbImprimir");
  BbSalir = Named(new QPushButton(QStringLiteral("Salir"), this), "BbSalir");
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Ver"), this));
  top->addWidget(CbVer);
  top->addStretch();
  top->addWidget(new QLabel(QStringLiteral("Los precios se cambian en la columna \"Precio\"."), this));
  auto* bar = new QHBoxLayout;
  bar->addStretch();
  bar->addWidget(BbImprimir);
  bar->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addWidget(Grid, 1);
  lay->addLayout(bar);
  resize(820, 520);
  connect(CbVer, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { LoadPrices(); }); });
  connect(BbImprimir, &QPushButton::clicked, this, [this] { Guarded([this] { Imprimir(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
  // The first load runs in the constructor, before the dialog is shown.
  Guarded([this] { LoadPrices(); });
}

void TfServicios3::LoadPrices() {
  HourGlass hg;
  // Stores the row being typed before Carga replaces the grid contents, so switching the filter
  // loses no edit.
  Grid->GuardaPendiente();
  // Copayment is treated as off when no configuration is loaded.
  Grid->Carga(TdmServicios::PreciosServicio(codigo_, CbVer->currentIndex() == 0, klConfig && klConfig->Consulta.swCopago));
}

void TfServicios3::Imprimir() { Grid->Imprime(QStringLiteral("ServicioSeguros"), windowTitle(), windowTitle(), false); }

void TfServicios3::done(int r) {
  // done is reached through accept, reject and Escape alike, so the pending row is stored however
  // the window closes.
  Guarded([this] { Grid->GuardaPendiente(); });
  QDialog::done(r);
}
