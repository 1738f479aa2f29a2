/*
 * Lists the coded diagnoses of a visit-date range, optionally filtered by insurer and by the code
 * prefixes typed in EdDiag. Ver asks dm to open the detail rows in dm.IbqDiag, which the Detalle
 * tab shows through a sortable proxy. Ver also rebuilds the Resumen tree from dm.Resumen, grouped
 * by letter. Exportar sends either the detail dataset or a freshly opened dm.IbqResumen, depending
 * on the current tab. Double-clicking a detail row opens that visit. Window position and grid
 * columns are loaded from FormsIniPath when the dialog is built and saved there when it is
 * destroyed.
 */
#include "lists/tfestdiag.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/doors.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tklexportar.h"
#include "core/widgets/tklformutils.h"

TfEstDiag::TfEstDiag(QWidget* parent) : QDialog(parent), dm(Tdm->Ibt) {
  setObjectName("TfEstDiag");
  setWindowTitle(QStringLiteral("Estadísticas por diagnóstico"));
  EdDiag = Named(new QLineEdit(this), "EdDiag");
  ForceEditCase(EdDiag, true);
  BtAyuda = MakePushButton(this, "BtAyuda", QStringLiteral("Ayuda"));
  CbSeguro = Named(new TklComboBox(this), "CbSeguro");
  FrFechas = new TfrFechas(this);
  FrFechas->Label1->setText(QStringLiteral("Fecha visita inicial"));
  FrFechas->Label2->setText(QStringLiteral("Fecha visita final"));
  BtVer = MakePushButton(this, "BtVer", QStringLiteral("Ver"), {.isDefault = true});
  BtExportar = MakePushButton(this, "BtExportar", QStringLiteral("Exportar"));
  BtSalir = MakePushButton(this, "BtSalir", QStringLiteral("Salir"));
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  DBGrid1 = Named(new QTableView, "DBGrid1");
  // The proxy sorts the view without reordering the dataset, so a view row must be mapped back
  // before it is used as a dataset row.
  model_ = new db::DataSetModel(&dm.IbqDiag, this);
  model_->SetColumns({{"ID", QStringLiteral("Visita")},
                      {"FECHA", QStringLiteral("Fecha")},
                      {"CODDIAG", QStringLiteral("Codigo")},
                      {"DESC", QStringLiteral("Descripcion diagnostico")},
                      {"NUM", QStringLiteral("Valor")},
                      {"APPNOM", QStringLiteral("Paciente")},
                      {"HISTORIA", QStringLiteral("Historia")},
                      {"NOMSEGURO", QStringLiteral("Seguro")}});
  proxy_ = new QSortFilterProxyModel(this);
  proxy_->setSourceModel(model_);
  DBGrid1->setModel(proxy_);
  DBGrid1->setSortingEnabled(true);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TvResumen = Named(new QTreeWidget, "TvResumen");
  TvResumen->setHeaderLabels({QStringLiteral("Código"), QStringLiteral("Descripción"), QStringLiteral("Número")});
  PageControl1->addTab(DBGrid1, QStringLiteral("Detalle"));
  PageControl1->addTab(TvResumen, QStringLiteral("Resumen"));
  StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);

  connect(BtAyuda, &QPushButton::clicked, this, [] {
    ShowMessage(QStringLiteral("Si no introduce nada se mostrarán todos los diagnósticos.\n"
                               "Puede introducir un código de diagnóstico completo o una parte inicial.\n"
                               "Ejemplo :\n"
                               "Si sólo introduce A se mostrarán todos los diagnósticos que empiezan por A\n"
                               "Puede introducir varios diagnósticos separándolos por un espacio."),
                QStringLiteral("Info"), MsgIcon::Information);
  });
  connect(BtVer, &QPushButton::clicked, this, [this] { Ver(); });
  connect(BtExportar, &QPushButton::clicked, this, [this] { Exportar(); });
  connect(BtSalir, &QPushButton::clicked, this, &QDialog::accept);
  // mapToSource turns the sorted view row into the dataset row that AbreVisita reads.
  connect(DBGrid1, &QTableView::doubleClicked, this,
          [this](const QModelIndex& i) { AbreVisita(proxy_->mapToSource(i).row()); });
  connect(DBGrid1->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] {
    StatusBar1->showMessage(QString::number(dm.IbqDiag.RecordCount()) + " diagnósticos encontrados");
  });

  auto* lay = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  g->addWidget(new QLabel(QStringLiteral("Diagnóstico"), this), 0, 0);
  g->addWidget(EdDiag, 0, 1);
  g->addWidget(BtAyuda, 0, 2);
  g->addWidget(new QLabel(QStringLiteral("Seguro"), this), 1, 0);
  g->addWidget(CbSeguro, 1, 1);
  g->addWidget(FrFechas, 2, 0, 1, 3);
  g->setColumnStretch(1, 1);
  lay->addLayout(g);
  lay->addWidget(PageControl1, 1);
  auto* bot = new QHBoxLayout;
  bot->addStretch();
  bot->addWidget(BtVer);
  bot->addWidget(BtExportar);
  bot->addWidget(BtSalir);
  lay->addLayout(bot);
  lay->addWidget(StatusBar1);
  // The default size is set first, so a saved position loaded next overrides it.
  resize(900, 600);
  TklFormUtils fu(FormsIniPath());
  fu.LoadFormPosition(this, 0);
  fu.LoadGridColumns(this, DBGrid1, 1);
}

TfEstDiag::~TfEstDiag() {
  TklFormUtils fu(FormsIniPath());
  fu.SaveFormPosition(this, 0);
  fu.SaveGridColumns(this, DBGrid1, 1);
  Guarded([this] { dm.Terminar(); });
}

void TfEstDiag::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (cargado_) return;
  cargado_ = true;
  // The insurer list loads once, on the first show.
  Guarded([this] { CbSeguro->LoadAll(dm.Seguros(), QStringLiteral(" TODOS")); });
}

void TfEstDiag::Ver() {
  Guarded([this] {
    HourGlass wait;
    StatusBar1->showMessage(QStringLiteral("Buscando diagnósticos ..."));
    const int seguro = CbSeguro->SelectedNoPrimero() ? CbSeguro->GetKeyInt() : 0;
    dm.AbrirDiagnosticos(EdDiag->text(), seguro, FrFechas->Dtp1->date(), FrFechas->Dtp2->date());
    StatusBar1->showMessage(QStringLiteral("Calculando resumen ..."));
    TvResumen->clear();
    // Each group becomes one parent item labelled with its letter, with one child per code showing
    // description and count.
    for (const TGrupoDiag& grupo : dm.Resumen()) {
      auto* padre = new QTreeWidgetItem(TvResumen, {QString(grupo.letra)});
      for (const TGrupoDiag::Linea& l : grupo.lineas)
        new QTreeWidgetItem(padre, {l.codigo, l.desc, QString::number(l.num)});
    }
    TvResumen->expandAll();
    StatusBar1->showMessage(QString::number(dm.IbqDiag.RecordCount()) + " diagnósticos encontrados");
  });
}

void TfEstDiag::Exportar() {
  // The insurer is read before Guarded. The lambda captures by reference, so it uses this value.
  const int seguro = CbSeguro->SelectedNoPrimero() ? CbSeguro->GetKeyInt() : 0;
  Guarded([&] {
    TklExportar e;
    // A hidden list widget serves as the export's column checklist. It is filled with every field
    // checked and deleted after the export.
    auto* headers = new QListWidget(this);
    headers->hide();
    if (PageControl1->currentIndex() == 0) {
      // If no search has been run yet, Ver runs one. If the dataset is still not active
      // afterwards, nothing is exported.
      if (!dm.IbqDiag.Active()) Ver();
      if (!dm.IbqDiag.Active()) return;
      e.Tabla = &dm.IbqDiag;
      e.NombrePorDefecto = QStringLiteral("Estadisticas de diagnosticos Detalle");
      const QStringList campos = {"ID", "FECHA", "HISTORIA", "CODDIAG", "NUM", "APPNOM", "DESC", "NOMSEGURO"};
      const QStringList titulos = {"Visita", "Fecha", "Historia", "Codigo", "Valor", "Paciente",
                                   "Descripcion diagnostico", "Seguro"};
      for (const QString& c : campos) {
        auto* it = new QListWidgetItem(c, headers);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Checked);
      }
      e.CheckListBox = headers;
      e.slCaption = titulos;
    } else {
      // The summary is reopened with the current filters each time, not taken from the tree.
      dm.AbrirResumen(EdDiag->text(), seguro, FrFechas->Dtp1->date(), FrFechas->Dtp2->date());
      e.Tabla = &dm.IbqResumen;
      e.NombrePorDefecto = QStringLiteral("Estadisticas de diagnosticos Resumen");
      for (const char* c : {"CODDIAG", "DESC", "NUM"}) {
        auto* it = new QListWidgetItem(c, headers);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Checked);
      }
      e.CheckListBox = headers;
      e.slCaption = QStringList{"Codigo", "Descripcion diagnostico", "Numero"};
    }
    e.Exportar();
    delete headers;
    // After a summary export, the first code under the first letter is selected.
    if (PageControl1->currentIndex() == 1 && TvResumen->topLevelItemCount() > 0)
      TvResumen->setCurrentItem(TvResumen->topLevelItem(0)->child(0));
  });
}

void TfEstDiag::AbreVisita(int row) {
  // Rows outside the dataset are ignored, and so is the double-click when no Abre handler is set.
  if (row < 0 || row >= dm.IbqDiag.RecordCount() || !Visits().Abre) return;
  const int id = dm.IbqDiag.RowValue(row, dm.IbqDiag.FieldIndex("ID")).toInt();
  Visits().Abre(this, id);
}
