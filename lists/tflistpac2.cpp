/*
 * Shows the search result as a read-only table over the patient query, through a proxy that drops
 * rows whose extra VALIDO column is not 1. Choosing columns, exporting and print preview all work
 * on the search dialog's ClbColumnas, whose item i matches entry i of ColumnasListpac(). TfWinclb
 * is a small modal checklist editor. SeleccionarColumnas copies that list into it and copies it
 * back only when Ok has set swOk.
 */
#include "lists/tflistpac2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/report/tklreport.h"
#include "core/tklconfig.h"
#include "core/widgets/tklchecklistbox.h"
#include "core/widgets/tklexportar.h"
#include "lists/informelistpac.h"
#include "lists/tflistpac.h"

namespace {
// Only the passing patients.
class Validos : public QSortFilterProxyModel {
 public:
  Validos(int validoColumn, QObject* parent) : QSortFilterProxyModel(parent), col_(validoColumn) {}

 protected:
  // Reads the row's cell in the VALIDO column. Any value whose integer conversion is not 1, such
  // as 0, empty or text, hides the row.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    return sourceModel()->index(row, col_, parent).data().toInt() == 1;
  }

 private:
  int col_;
};
}  // namespace

TfListpac2::TfListpac2(TfListpac& lista, QWidget* parent) : QDialog(parent), l_(lista) {
  setObjectName("TfListpac2");
  setWindowTitle(QString::number(l_.dm.TotalRegistros) + " pacientes encontrados");
  DBGrid1 = Named(new QTableView(this), "DBGrid1");
  model_ = new db::DataSetModel(&l_.dm.IbqPacientes, this);
  std::vector<db::DataSetModel::Column> cols;
  for (const TColumnaListpac& c : ColumnasListpac())
    cols.push_back({QString::fromUtf8(c.field), QString::fromUtf8(c.caption)});
  cols.push_back({QStringLiteral("VALIDO"), QStringLiteral("valido")});
  model_->SetColumns(cols);
  // VALIDO is appended after the ColumnasListpac() columns, so with N list columns it has index N.
  // Validos filters rows only, so proxy columns keep the same indexes as the model.
  proxy_ = new Validos(int(cols.size()) - 1, this);
  proxy_->setSourceModel(model_);
  DBGrid1->setModel(proxy_);
  // AplicaColumnas only touches indexes below ClbColumnas' count, so VALIDO stays hidden as long
  // as that list has no more items than ColumnasListpac().
  DBGrid1->setColumnHidden(int(cols.size()) - 1, true);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->verticalHeader()->setDefaultSectionSize(20);

  BtSalir = MakePushButton(this, "BtSalir", QStringLiteral("Salir"));
  BtColumnas = MakePushButton(this, "BtColumnas", QStringLiteral("Seleccionar columnas"));
  BtExportar = MakePushButton(this, "BtExportar", QStringLiteral("Exportar"));
  auto* gb = new QGroupBox(QStringLiteral("Imprimir :"), this);
  CbTamano = Named(new QComboBox(gb), "CbTamano");
  for (int i = 8; i <= 12; ++i) CbTamano->addItem(QString::number(i));
  // If TamanoLetra is outside 8 to 12, no item matches and the combo stays on 8, the value the
  // preview then uses.
  CbTamano->setCurrentText(QString::number(l_.TamanoLetra));
  CbApaisado = Named(new QCheckBox(QStringLiteral("Apaisado"), gb), "CbApaisado");
  CbApaisado->setChecked(l_.swApaisado);
  BtVistaPrevia = MakePushButton(gb, "BtVistaPrevia", QStringLiteral("Vista previa"));
  auto* lg = new QHBoxLayout(gb);
  lg->addWidget(new QLabel(QStringLiteral("Tamaño letra"), gb));
  lg->addWidget(CbTamano);
  lg->addWidget(CbApaisado);
  lg->addWidget(BtVistaPrevia);
  connect(BtSalir, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtColumnas, &QPushButton::clicked, this, [this] { SeleccionarColumnas(); });
  connect(BtExportar, &QPushButton::clicked, this, [this] { Exportar(); });
  connect(BtVistaPrevia, &QPushButton::clicked, this, [this] { VistaPrevia(); });
  // Connected after the initial values are set, so only user changes write back to the search
  // dialog.
  connect(CbTamano, &QComboBox::currentTextChanged, this, [this](const QString& t) { l_.TamanoLetra = t.toInt(); });
  connect(CbApaisado, &QCheckBox::toggled, this, [this](bool on) { l_.swApaisado = on; });

  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(BtColumnas);
  top->addWidget(BtExportar);
  top->addWidget(gb);
  top->addStretch();
  top->addWidget(BtSalir);
  lay->addLayout(top);
  lay->addWidget(DBGrid1, 1);
  AplicaColumnas();
  DBGrid1->resizeColumnsToContents();
  setWindowState(windowState() | Qt::WindowMaximized);
}

void TfListpac2::AplicaColumnas() {
  // Grid column i follows ClbColumnas item i, e.g. unchecking item 3 hides column 3.
  for (int i = 0; i < l_.ClbColumnas->count(); ++i) DBGrid1->setColumnHidden(i, !l_.ClbColumnas->Checked(i));
}

void TfListpac2::SeleccionarColumnas() {
  TfWinclb w(this);
  TfWinclb::CopiarClb(l_.ClbColumnas, w.Clb);
  w.exec();
  // On Cancel the search dialog's list is left as it was, and AplicaColumnas still runs.
  if (w.swOk) TfWinclb::CopiarClb(w.Clb, l_.ClbColumnas);
  AplicaColumnas();
}

void TfListpac2::Exportar() {
  // Rebuilt on each export with the field names as item text and the checks copied from
  // ClbColumnas. The captions go in a parallel list with the same indexes. ColumnasListpac() is
  // indexed by i, so ClbColumnas must not have more items than that list.
  l_.ClbExportar->clear();
  QStringList captions;
  for (int i = 0; i < l_.ClbColumnas->count(); ++i) {
    auto* it = new QListWidgetItem(QString::fromUtf8(ColumnasListpac()[size_t(i)].field), l_.ClbExportar);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(l_.ClbColumnas->Checked(i) ? Qt::Checked : Qt::Unchecked);
    captions << l_.ClbColumnas->item(i)->text();
  }
  TklExportar e;
  e.Tabla = &l_.dm.IbqPacientes;
  e.CheckListBox = l_.ClbExportar;
  e.slCaption = captions;
  e.NombrePorDefecto = QStringLiteral("Listado de pacientes");
  Guarded([&e] { e.Exportar(); });
}

void TfListpac2::VistaPrevia() {
  std::vector<TColumnaImpresa> cols;
  // Walks the header in visual order, so printed columns follow any dragging the user did. For
  // example, if column 2 was dragged to the front, visual 0 maps to logical 2 and that column
  // prints first.
  for (int v = 0; v < DBGrid1->horizontalHeader()->count(); ++v) {
    const int i = DBGrid1->horizontalHeader()->logicalIndex(v);
    // Skips hidden columns and VALIDO, whose index is not below ClbColumnas' count.
    if (i >= l_.ClbColumnas->count() || DBGrid1->isColumnHidden(i)) continue;
    cols.push_back({l_.ClbColumnas->item(i)->text(), QString::fromUtf8(ColumnasListpac()[size_t(i)].field)});
  }
  if (cols.empty()) return MsgInfo(QStringLiteral("No ha seleccionado ningún dato para imprimir."));
  Guarded([&] {
    HourGlass wait;
    const report::MemTable tabla = TablaListpac(l_.dm.IbqPacientes, cols);
    TklReport r;
    r.Template = PlantillaListpac(cols, CbApaisado->isChecked(), CbTamano->currentText().toInt());
    ConfigurarVistaPrevia(r);
    // With no klConfig the report variable is an empty string.
    r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
    r.SetDataSet(QStringLiteral("Pacientes"), tabla);
    r.PrepareReport();
    r.ShowPreparedReport(this);
  });
  // Leaves the patient query on its first record once the preview is done.
  l_.dm.IbqPacientes.First();
}

// ---------------------------------------------------------------------------------------------

TfWinclb::TfWinclb(QWidget* parent) : QDialog(parent) {
  setObjectName("TfWinclb");
  setWindowTitle(QStringLiteral("Seleccionar columnas"));
  Clb = Named(new TklCheckListBox(this), "Clb");
  auto* marcar = MakePushButton(this, "BtMarcar", QStringLiteral("Marcar todos"));
  auto* desmarcar = MakePushButton(this, "BtDesmarcar", QStringLiteral("Desmarcar todos"));
  auto* invertir = MakePushButton(this, "BtInvertir", QStringLiteral("Invertir"));
  auto* ok = MakePushButton(this, "BtOk", QStringLiteral("Ok"));
  auto* cancelar = MakePushButton(this, "BtCancelar", QStringLiteral("Cancelar"));
  connect(marcar, &QPushButton::clicked, this, [this] { CheckListSetAll(Clb, 1); });
  connect(desmarcar, &QPushButton::clicked, this, [this] { CheckListSetAll(Clb, 0); });
  connect(invertir, &QPushButton::clicked, this, [this] { CheckListSetAll(Clb, 2); });
  connect(ok, &QPushButton::clicked, this, [this] {
    // Set before accept so the caller sees it once exec returns.
    swOk = true;
    accept();
  });
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
  auto* lay = new QHBoxLayout(this);
  lay->addWidget(Clb, 1);
  auto* b = new QVBoxLayout;
  for (QPushButton* p : {marcar, desmarcar, invertir, ok, cancelar}) b->addWidget(p);
  b->addStretch();
  lay->addLayout(b);
  resize(420, 520);
}

int TfWinclb::exec() {
  // Reset on every run, so an earlier Ok does not carry over, and closing the window any other way
  // leaves it false.
  swOk = false;
  return QDialog::exec();
}

// The destination is cleared first and gets only each item's text and check state, with the
// checkable flag forced on. Other item data and flags are not copied.
void TfWinclb::CopiarClb(const QListWidget* origen, QListWidget* destino) {
  destino->clear();
  for (int i = 0; i < origen->count(); ++i) {
    auto* it = new QListWidgetItem(origen->item(i)->text(), destino);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(origen->item(i)->checkState());
  }
}
