/*
 * Shows the invoices of one company and insurer that are still pending collection in a read-only
 * grid, and hands back the ids of those the user picks in arListaId. The constructor loads the
 * rows once from dm_.Pendientes into filas_ and fills the grid in that order, so grid row r always
 * stands for filas_[r]. Each selection change runs Marcadas, which enables at most one of the two
 * choice buttons. A double click, Elige or the exit button closes the dialog, and done saves the
 * grid layout on every close.
 */
#include "billing/tfbrowsefraspdtescobro.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "billing/disposicion.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/tklfecha.h"

TfBrowseFrasPdtesCobro::TfBrowseFrasPdtesCobro(int empresa, int seguro, const QString& nomEmp, const QString& nomSeg,
                                               QWidget* parent)
    : QDialog(parent) {
  setObjectName("TfBrowseFrasPdtesCobro");
  setWindowTitle(QStringLiteral("Facturas pendientes de ") + nomEmp + QStringLiteral(" - ") + nomSeg);
  DBGrid1 = Named(new QTableWidget(0, 8, this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Serie"), QStringLiteral("Factura"),
                                      QStringLiteral("Paciente"), QStringLiteral("Importe"), QStringLiteral("Cobrado"),
                                      QStringLiteral("Incobrable"), QStringLiteral("Pendiente")});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  // MultiSelection makes a plain click toggle a row without modifier keys, so the count Marcadas
  // shows can grow past one.
  DBGrid1->setSelectionMode(QAbstractItemView::MultiSelection);
  LbSeleccionadas = Named(new QLabel(this), "LbSeleccionadas");
  BbActual = MakePushButton(this, "BbActual", QStringLiteral("Seleccionar la actual"));
  BbVarias = MakePushButton(this, "BbVarias", QStringLiteral("Seleccionar varias"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir sin seleccionar"));
  // Both choice buttons start disabled because nothing is selected when the dialog opens; Marcadas
  // turns them on as rows get selected.
  BbActual->setEnabled(false);
  BbVarias->setEnabled(false);
  auto* pie = new QHBoxLayout;
  pie->addWidget(LbSeleccionadas, 1);
  for (QPushButton* b : {BbActual, BbVarias, BbSalir}) pie->addWidget(b);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(DBGrid1, 1);
  lay->addLayout(pie);
  resize(820, 460);
  Disposicion::Restaura(this, {DBGrid1});

  // The rows are loaded only here and the grid is never rebuilt, so every index into filas_ taken
  // from the grid stays valid while the dialog is open.
  filas_ = dm_.Pendientes(empresa, seguro);
  DBGrid1->setRowCount(int(filas_.size()));
  for (int r = 0; r < int(filas_.size()); ++r) {
    const TdmCobros::Linea& l = filas_[size_t(r)];
    const QStringList t = {DateToDmy(l.fecha),         l.serie,
                           QString::number(l.factura), l.paciente,
                           l.impFra.Texto(2, true),    l.impCobrado.Texto(2, true),
                           l.impCobradoInc.Texto(2, true), l.Pendiente().Texto(2, true)};
    for (int c = 0; c < t.size(); ++c) {
      auto* it = new QTableWidgetItem(t[c]);
      // Columns 4 to 7 hold the four amounts, which are right-aligned.
      if (c >= 4) it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      DBGrid1->setItem(r, c, it);
    }
  }
  Disposicion::AjustaColumnas(DBGrid1);
  connect(DBGrid1, &QTableWidget::itemSelectionChanged, this, [this] { Marcadas(); });
  // A double click returns only the clicked row's invoice, whatever else is selected, and accepts
  // at once.
  connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row) {
    arListaId = {filas_[size_t(row)].idFra};
    accept();
  });
  connect(BbActual, &QPushButton::clicked, this, [this] { Elige(false); });
  connect(BbVarias, &QPushButton::clicked, this, [this] { Elige(true); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfBrowseFrasPdtesCobro::done(int r) {
  Disposicion::Guarda(this, {DBGrid1});
  QDialog::done(r);
}

void TfBrowseFrasPdtesCobro::Marcadas() {
  // The grid selects whole rows, so selectedRows counts invoices rather than cells.
  const int n = int(DBGrid1->selectionModel()->selectedRows().size());
  LbSeleccionadas->setText(QStringLiteral("Nº de facturas seleccionadas : %1").arg(n));
  BbActual->setEnabled(n == 1);
  BbVarias->setEnabled(n > 1);
}

void TfBrowseFrasPdtesCobro::Elige(bool varias) {
  arListaId.clear();
  if (varias) {
    std::set<int> filas;
    // The std::set orders and de-duplicates the row numbers, so the ids come out in grid order
    // whatever the click order: clicking row 5 and then row 2 yields filas_[2] and then filas_[5].
    for (const QModelIndex& i : DBGrid1->selectionModel()->selectedRows()) filas.insert(i.row());
    for (int r : filas) arListaId.push_back(filas_[size_t(r)].idFra);
  } else if (const int r = DBGrid1->currentRow(); r >= 0 && r < int(filas_.size())) {
    arListaId.push_back(filas_[size_t(r)].idFra);
  }
  accept();
}
