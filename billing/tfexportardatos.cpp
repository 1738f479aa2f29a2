/*
 * Exports invoicing data by subject, with a reusable column picker. Each of the five tabs is one
 * subject, and the first four have a date range that defaults to the current year. "Ver" builds
 * the SQL for the active tab, opens IbqExportar and, the first time only, fills that tab's hidden
 * column list with every field checked. The picker edits a copy of that list. "Exportar" runs a
 * fresh query with the dates kept by the last "Ver". Changing tab closes the query and disables
 * both actions until "Ver" is pressed again.
 */
#include "billing/tfexportardatos.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklexportar.h"
#include "core/widgets/tklformutils.h"

TfExpDatosSel::TfExpDatosSel(QWidget* parent) : QDialog(parent) {
  setObjectName("TfExpDatosSel");
  setWindowTitle(QStringLiteral("Seleccionar columnas"));
  CheckListBox1 = Named(new QListWidget(this), "CheckListBox1");
  BbMarcar = MakePushButton(this, "BbMarcar", QStringLiteral("Marcar todos"));
  BbDesmarcar = MakePushButton(this, "BbDesmarcar", QStringLiteral("Desmarcar todos"));
  BbInvertir = MakePushButton(this, "BbInvertir", QStringLiteral("Invertir"));
  BbOk = MakePushButton(this, "BbOk", QStringLiteral("Ok"));
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));
  auto* marcas = new QHBoxLayout;
  for (QPushButton* b : {BbMarcar, BbDesmarcar, BbInvertir}) marcas->addWidget(b);
  auto* bar = new QHBoxLayout;
  bar->addStretch();
  bar->addWidget(BbOk);
  bar->addWidget(BbCancelar);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(CheckListBox1);
  lay->addLayout(marcas);
  lay->addLayout(bar);
  connect(BbMarcar, &QPushButton::clicked, this, [this] { CheckListSetAll(CheckListBox1, 1); });
  connect(BbDesmarcar, &QPushButton::clicked, this, [this] { CheckListSetAll(CheckListBox1, 0); });
  connect(BbInvertir, &QPushButton::clicked, this, [this] { CheckListSetAll(CheckListBox1, 2); });
  connect(BbOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BbCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

namespace {
// The tab index is cast to Exportar::Pestana, so this order must match that type. kFechas has only
// four rows, so "Pacientes" has no dates.
const char* const kPestanas[] = {"Visitas", "Facturación", "Servicios", "Cobros", "Pacientes"};
const char* const kFechas[][2] = {{"Fecha visita inicial", "Fecha visita final"},
                                  {"Fecha factura inicial", "Fecha factura final"},
                                  {"Fecha servicio inicial", "Fecha servicio final"},
                                  {"Fecha cobro inicial", "Fecha cobro final"}};

// Copies the names and checks of one list into another.
void CopiaLista(const QListWidget* de, QListWidget* a) {
  a->clear();
  for (int i = 0; i < de->count(); ++i) {
    auto* it = new QListWidgetItem(de->item(i)->text(), a);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(de->item(i)->checkState());
  }
}
}  // namespace

TfExportarDatos::TfExportarDatos(QWidget* parent)
    : QDialog(parent), IbqExportar(dm.IbtFactRo) {
  setObjectName("TfExportarDatos");
  setWindowTitle(QStringLiteral("Exportar Datos"));
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  const int anyo = QDate::currentDate().year();
  for (int i = 0; i < 5; ++i) {
    auto* tab = new QWidget(PageControl1);
    // The name is "Ts" plus the first four characters of the title; for example, "Visitas" becomes
    // "TsVisi".
    tab->setObjectName(QStringLiteral("Ts%1").arg(QString::fromUtf8(kPestanas[i]).left(4)));
    auto* tl = new QHBoxLayout(tab);
    if (i < 4) {
      Fechas[size_t(i)] = new TfrFechas(tab);
      Fechas[size_t(i)]->setObjectName(QStringLiteral("Fechas%1").arg(i + 1));
      Fechas[size_t(i)]->Label1->setText(QString::fromUtf8(kFechas[i][0]));
      Fechas[size_t(i)]->Label2->setText(QString::fromUtf8(kFechas[i][1]));
      Fechas[size_t(i)]->Dtp1->setDate(QDate(anyo, 1, 1));
      Fechas[size_t(i)]->Dtp2->setDate(QDate(anyo, 12, 31));
      tl->addWidget(Fechas[size_t(i)]);
    }
    tl->addStretch();
    PageControl1->addTab(tab, QString::fromUtf8(kPestanas[i]));
    // One hidden list per tab keeps each tab's column checks across views and exports.
    Columnas[size_t(i)] = new QListWidget(this);
    Columnas[size_t(i)]->setObjectName(QStringLiteral("Columnas%1").arg(i + 1));
    Columnas[size_t(i)]->hide();
  }
  PageControl1->setCurrentIndex(0);
  BbVer = MakePushButton(this, "BbVer", QStringLiteral("Ver"));
  BbSeleccionar = MakePushButton(this, "BbSeleccionar", QStringLiteral("Seleccionar columnas"));
  BbExportar = MakePushButton(this, "BbExportar", QStringLiteral("Exportar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  BbSeleccionar->setEnabled(false);
  BbExportar->setEnabled(false);
  DBGrid1 = Named(new TklDBGrid(this), "DBGrid1");
  DBGrid1->SetDataSource(&IbqExportar);
  DBGrid1->DataModel()->SetGuard([](const std::function<void()>& f) { Guarded(f); });
  Seleccion = new TfExpDatosSel(this);

  auto* bar = new QHBoxLayout;
  for (QPushButton* b : {BbVer, BbSeleccionar, BbExportar}) bar->addWidget(b);
  bar->addStretch();
  bar->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1);
  lay->addLayout(bar);
  lay->addWidget(DBGrid1, 1);
  resize(900, 600);
  TklFormUtils(FormsIniPath()).LoadFormPosition(this, 0);

  // Rows are read as the grid scrolls to them.
  IbqExportar.SetFetchOnDemand(200);
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { Guarded([this] { CambiaPestana(); }); });
  connect(BbVer, &QPushButton::clicked, this, [this] { Guarded([this] { Ver(); }); });
  connect(BbSeleccionar, &QPushButton::clicked, this, [this] { Guarded([this] { SeleccionarColumnas(); }); });
  connect(BbExportar, &QPushButton::clicked, this, [this] { Guarded([this] { Exporta(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfExportarDatos::done(int r) {
  // The position is saved on every way the dialog closes, and the constructor loads it back.
  TklFormUtils(FormsIniPath()).SaveFormPosition(this, 0);
  QDialog::done(r);
}

Exportar::Pestana TfExportarDatos::Activa() const { return Exportar::Pestana(PageControl1->currentIndex()); }

void TfExportarDatos::CambiaPestana() {
  // The grid's columns belong to the old tab's query, so it is closed and the actions wait for a
  // new "Ver".
  IbqExportar.Close();
  BbSeleccionar->setEnabled(false);
  BbExportar->setEnabled(false);
}

void TfExportarDatos::Ver() {
  const int p = PageControl1->currentIndex();
  // The dates are kept at the moment of "Ver". Exporta uses them, so later edits to the dates
  // affect nothing until "Ver" is pressed again. "Pacientes" gets null dates.
  desde_ = p < 4 ? Fechas[size_t(p)]->Dtp1->date() : QDate();
  hasta_ = p < 4 ? Fechas[size_t(p)]->Dtp2->date() : QDate();
  {
    HourGlass hg;
    std::vector<QVariant> params;
    const QString sql = Exportar::Sql(dm.IbtFactRo, Activa(), desde_, hasta_, &params);
    IbqExportar.Open(sql, params);
  }
  QListWidget* lista = Columnas[size_t(p)];
  // The list is filled only the first time; later views keep the user's checks, which assumes the
  // same fields in the same order.
  if (lista->count() == 0)
    for (const db::FieldInfo& f : IbqExportar.FieldInfos()) {
      auto* it = new QListWidgetItem(f.name, lista);
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      it->setCheckState(Qt::Checked);
    }
  AplicaColumnas();
  BbSeleccionar->setEnabled(true);
  BbExportar->setEnabled(true);
}

// The grid's columns shown as checked, by position.
void TfExportarDatos::AplicaColumnas() {
  const QListWidget* lista = Columnas[size_t(PageControl1->currentIndex())];
  // Columns are matched by position, and the loop stops at the shorter of the list and the grid.
  for (int i = 0; i < lista->count() && i < DBGrid1->model()->columnCount(); ++i)
    DBGrid1->setColumnHidden(i, lista->item(i)->checkState() != Qt::Checked);
}

void TfExportarDatos::SeleccionarColumnas() {
  QListWidget* lista = Columnas[size_t(PageControl1->currentIndex())];
  CopiaLista(lista, Seleccion->CheckListBox1);
  // On cancel the tab's list is left as it was.
  if (Seleccion->exec() != QDialog::Accepted) return;
  CopiaLista(Seleccion->CheckListBox1, lista);
  AplicaColumnas();
}

void TfExportarDatos::Exporta(const QString& fichero, TTipoExportacion tipo) {
  // The export runs a fresh query on the same transaction with the stored range. The tab's check
  // list tells TklExportar which columns to include.
  db::Query q(dm.IbtFactRo);
  Exportar::Prepara(q, Activa(), desde_, hasta_);
  TklExportar e;
  e.Consulta = &q;
  e.CheckListBox = Columnas[size_t(PageControl1->currentIndex())];
  e.NombrePorDefecto = Exportar::NombrePorDefecto(Activa());
  e.Fichero = fichero;
  e.TipoExportacion = tipo;
  e.Exportar();
}
