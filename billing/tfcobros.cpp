/*
 * Lists collection headers, filtered by the company and insurer combos. From this list the user
 * can open TfCobrosintro to create or modify a collection, or print the current one through
 * InformesCobros. RefreshList reloads filas_ from dm_.Lista with the combo keys and rebuilds the
 * grid so that row r stands for filas_[r]; Actual, Situa and the print handler all rely on that
 * mapping. Button, combo and double-click handlers run inside Guarded. LlenaEmpresaSeguro is
 * shared with the collection entry dialog.
 */
#include "billing/tfcobros.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "billing/disposicion.h"
#include "billing/informescobros.h"
#include "billing/tfcobrosintro.h"
#include "billing/tdmlistas.h"
#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/tklfecha.h"
#include "core/widgets/tklcombobox.h"

// Both combos are loaded with nothing selected. When only one company exists it is selected and
// the combo is disabled, and so is the optional "all" button; todas may be null.
void LlenaEmpresaSeguro(TdmCobros& dm, TklComboBox* empresa, TklComboBox* seguro, QPushButton* todas) {
  empresa->LoadAll(Listas::Empresas(dm.IbtCobros), QString());
  empresa->setCurrentIndex(-1);
  if (empresa->count() == 1) {
    empresa->setCurrentIndex(0);
    empresa->setEnabled(false);
    if (todas) todas->setEnabled(false);
  }
  // The insurer is never chosen automatically, even when the list has a single entry.
  seguro->LoadAll(Listas::SegurosSinPrivado(dm.IbtCobros), QString());
  seguro->setCurrentIndex(-1);
}

TfCobros::TfCobros(QWidget* parent) : QDialog(parent) {
  setObjectName("TfCobros");
  setWindowTitle(QStringLiteral("Cobros"));
  CbEmpresa = Named(new TklComboBox(this), "CbEmpresa");
  CbSeguro = Named(new TklComboBox(this), "CbSeguro");
  BbTodas = MakePushButton(this, "BbTodas", QStringLiteral("Todas"));
  BbTodos = MakePushButton(this, "BbTodos", QStringLiteral("Todos"));
  DBGrid1 = Named(new QTableWidget(0, 6, this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Nº"), QStringLiteral("Fecha"), QStringLiteral("Empresa"),
                                      QStringLiteral("Seguro"), QStringLiteral("Importe"), QStringLiteral("Incobrable")});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->horizontalHeader()->setStretchLastSection(true);
  BbNuevo = MakePushButton(this, "BbNuevo", QStringLiteral("Nuevo cobro"));
  BbModificar = MakePushButton(this, "BbModificar", QStringLiteral("Modificar"));
  BbImprimir = MakePushButton(this, "BbImprimir", QStringLiteral("Imprimir"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* filtros = new QHBoxLayout;
  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Empresa"), CbEmpresa);
  filtros->addLayout(f, 1);
  filtros->addWidget(BbTodas);
  auto* g = new QFormLayout;
  g->addRow(QStringLiteral("Seguro"), CbSeguro);
  filtros->addLayout(g, 1);
  filtros->addWidget(BbTodos);
  auto* barra = new QHBoxLayout;
  for (QPushButton* b : {BbNuevo, BbModificar, BbImprimir}) barra->addWidget(b);
  barra->addStretch();
  barra->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(barra);
  lay->addLayout(filtros);
  lay->addWidget(DBGrid1, 1);
  resize(760, 480);
  Disposicion::Restaura(this, {DBGrid1});

  // The combos are filled before the OnSelect connections are made, so any signal the load emits
  // reaches no handler here.
  LlenaEmpresaSeguro(dm_, CbEmpresa, CbSeguro, BbTodas);
  for (TklComboBox* c : {CbEmpresa, CbSeguro})
    connect(c, &TklComboBox::OnSelect, this, [this] { Guarded([this] { RefreshList(); }); });
  connect(BbTodas, &QPushButton::clicked, this, [this] {
    // Clearing the company choice and reloading drops the company filter, using whatever key the
    // empty combo yields.
    CbEmpresa->setCurrentIndex(-1);
    Guarded([this] { RefreshList(); });
  });
  connect(BbTodos, &QPushButton::clicked, this, [this] {
    CbSeguro->setCurrentIndex(-1);
    Guarded([this] { RefreshList(); });
  });
  connect(BbNuevo, &QPushButton::clicked, this, [this] { Guarded([this] { BbNuevoClick(); }); });
  connect(BbModificar, &QPushButton::clicked, this, [this] { Guarded([this] { BbModificarClick(); }); });
  connect(BbImprimir, &QPushButton::clicked, this, [this] { Guarded([this] { BbImprimirClick(); }); });
  // A double click prints the collection rather than opening it for modification.
  connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { Guarded([this] { BbImprimirClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
  // The first load uses the combos as LlenaEmpresaSeguro left them: only a lone company is
  // preselected.
  RefreshList();
}

void TfCobros::RefreshList() {
  filas_ = dm_.Lista(CbEmpresa->GetKeyInt(), CbSeguro->GetKeyInt());
  DBGrid1->setRowCount(int(filas_.size()));
  for (int r = 0; r < int(filas_.size()); ++r) {
    const TdmCobros::Cabecera& c = filas_[size_t(r)];
    const QStringList t = {QString::number(c.id), DateToDmy(c.fecha), c.empresa, c.seguro, c.importe.Texto(2, true),
                           c.importeInc.Texto(2, true)};
    for (int col = 0; col < t.size(); ++col) {
      auto* it = new QTableWidgetItem(t[col]);
      if (col >= 4) it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      DBGrid1->setItem(r, col, it);
    }
  }
  Disposicion::AjustaColumnas(DBGrid1);
  // Selecting row 0 makes the first collection current for Actual and printing; with no rows the
  // current row stays invalid and Actual returns 0.
  if (!filas_.empty()) DBGrid1->selectRow(0);
  DBGrid1->setFocus();
}

void TfCobros::done(int r) {
  Disposicion::Guarda(this, {DBGrid1});
  QDialog::done(r);
}

int TfCobros::Actual() const {
  const int r = DBGrid1->currentRow();
  // The range check covers the invalid row -1 as well as a grid briefly larger than filas_; 0
  // means no collection.
  return r >= 0 && r < int(filas_.size()) ? filas_[size_t(r)].id : 0;
}

// A linear search by id; if the id is not in the filtered list, the selection is left as
// RefreshList set it.
void TfCobros::Situa(int id) {
  for (int r = 0; r < int(filas_.size()); ++r)
    if (filas_[size_t(r)].id == id) return DBGrid1->selectRow(r);
}

void TfCobros::BbNuevoClick() {
  // The flag is reset before opening, so it reports only on this dialog; the list reloads only
  // when the new collection was actually saved.
  swRecargarCobros = false;
  TfCobrosintro w(0, this);
  w.exec();
  swRecargarCobros = w.swGuardado;
  if (swRecargarCobros) RefreshList();
}

void TfCobros::BbModificarClick() {
  const int id = Actual();
  if (id == 0) return;
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere modificar este cobro ?"), QStringLiteral("Modificar"), MsgIcon::Question,
                  mbYes | mbNo, mbNo) != mbYes)
    return;
  {
    // The scope destroys the entry dialog, with its own data module, before the list is reloaded.
    TfCobrosintro w(id, this);
    w.exec();
  }
  // Modifying always reloads, whether or not the user saved.
  RefreshList();
  // RefreshList moved the selection to row 0, so the modified collection is selected again here.
  Situa(id);
}

void TfCobros::BbImprimirClick() {
  const int r = DBGrid1->currentRow();
  if (r < 0 || r >= int(filas_.size())) return;
  // A reference into filas_ is safe here because nothing in this handler reloads the list.
  const TdmCobros::Cabecera& c = filas_[size_t(r)];
  TklReport rep;
  report::MemTable tabla;
  QString error;
  {
    // The hourglass covers only building the report; it is released before the error box or the
    // preview appears.
    HourGlass hg;
    if (!InformesCobros::Cobro(rep, tabla, {c.id, c.fecha, c.empresa, c.seguro, c.obs}, dm_.LineasCobro(c.id), &error)) {
      MsgError(error);
      return;
    }
  }
  InformesCobros::Muestra(rep, this, true, QStringLiteral("Cobro %1").arg(c.id));
}
