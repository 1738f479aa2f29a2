#include "billing/tfservicios3.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/tklconfig.h"

namespace {
enum Col { cBaremo, cNomCom, cCodigoExt, cPrecio };
const QColor kConDato(166, 202, 240);
}  // namespace

TfServicios3::TfServicios3(const QString& paramCodigoServicio, const QString& nombre, QWidget* parent)
    : QDialog(parent), codigo_(paramCodigoServicio) {
  setObjectName("TfServicios3");
  setWindowTitle(QStringLiteral("Servicio ") + paramCodigoServicio + QStringLiteral(" - ") + nombre);
  CbVer = Named(new QComboBox(this), "CbVer");
  CbVer->addItems({QStringLiteral("Todos los seguros"), QStringLiteral("Solo los que tienen algún dato")});
  Grid = Named(new QTableWidget(0, 4, this), "Grid");
  Grid->setHorizontalHeaderLabels({QStringLiteral("Seguro - Baremo"), QStringLiteral("Nombre para el seguro"),
                                   QStringLiteral("Código del seguro"), QStringLiteral("Precio")});
  Grid->verticalHeader()->hide();
  Grid->setColumnWidth(cBaremo, 300);
  Grid->setColumnWidth(cNomCom, 220);
  Grid->setColumnWidth(cCodigoExt, 120);
  BbImprimir = Named(new QPushButton(QStringLiteral("Imprimir"), this), "BbImprimir");
  BbImprimir->setEnabled(false);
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
  connect(Grid, &QTableWidget::cellChanged, this, [this](int row, int) {
    if (!cargando_) Guarded([this, row] { GuardaFila(row); });
  });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
  Guarded([this] { LoadPrices(); });
}

void TfServicios3::LoadPrices() {
  filas = TdmServicios::PreciosServicio(codigo_, CbVer->currentIndex() == 0, klConfig && klConfig->Consulta.swCopago);
  cargando_ = true;
  Grid->setRowCount(int(filas.size()));
  for (int r = 0; r < int(filas.size()); ++r) {
    const TdmServicios::Fila& f = filas[size_t(r)];
    const QString valores[] = {f.nomgen, f.nomcom, f.codigo, f.pvp == Money() ? QString() : f.pvp.Texto(2, false)};
    for (int c = 0; c < 4; ++c) {
      auto* it = new QTableWidgetItem(valores[c]);
      if (c == cBaremo) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
      Grid->setItem(r, c, it);
    }
    PintaFila(r);
  }
  cargando_ = false;
  Grid->setEnabled(!filas.empty());
}

void TfServicios3::PintaFila(int row) {
  const TdmServicios::Fila& f = filas[size_t(row)];
  Grid->item(row, cBaremo)->setForeground(f.Vacia() ? QColor(255, 0, 0) : QColor(0, 128, 0));
  for (int c = cNomCom; c <= cPrecio; ++c) {
    QTableWidgetItem* it = Grid->item(row, c);
    const bool dato = c == cPrecio ? f.pvp != Money() : !it->text().trimmed().isEmpty();
    it->setBackground(dato ? QBrush(kConDato) : QBrush());
  }
}

void TfServicios3::GuardaFila(int row) {
  if (row < 0 || row >= int(filas.size())) return;
  TdmServicios::Fila& f = filas[size_t(row)];
  f.nomcom = Grid->item(row, cNomCom)->text().trimmed();
  f.codigo = Grid->item(row, cCodigoExt)->text().trimmed();
  const QString precio = Grid->item(row, cPrecio)->text().trimmed().replace(QLatin1Char('.'), QLatin1Char(','));
  f.pvp = precio.isEmpty() ? Money() : Money::Parse(precio).value_or(f.pvp);
  TdmServicios::GuardaFila(f);
  cargando_ = true;
  PintaFila(row);
  cargando_ = false;
}
