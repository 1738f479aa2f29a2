/*
 * Two dialogs over the activity log. TfVerlogsProcesos edits the mostrar marks of a TProceso
 * vector held by reference. Tfverlogs is the filter form over dm.IbqLog. Its first show calls
 * Preparar, which sets the dates and marks, fills the user combo, connects dm and runs a first
 * search; if Preparar fails, a queued reject closes the window. Buscar requires at least one
 * marked action and builds a TFiltroLogs from the controls. Imprimir and Exportar work on the
 * current result. done disconnects dm and saves the window position and grid columns.
 */
#include "admin/tfverlogs.h"

#include <QDateEdit>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tklchecklistbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklexportar.h"
#include "core/widgets/tklformutils.h"

namespace {
QLineEdit* Mayusculas(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  ForceEditCase(e, true);
  return e;
}
}  // namespace

// ---------------------------------------------------------------------------------------------

TfVerlogsProcesos::TfVerlogsProcesos(std::vector<TProceso>& procesos, QWidget* parent)
    : QDialog(parent), procesos_(procesos) {
  setObjectName("TfVerlogsProcesos");
  setWindowTitle(QStringLiteral("Seleccionar procesos"));
  CheckListBox1 = new TklCheckListBox(this);
  CheckListBox1->setObjectName("CheckListBox1");
  // Top-to-bottom flow with wrapping fills the list column by column. Adjust lays the columns out
  // again when the list is resized.
  CheckListBox1->setFlow(QListView::TopToBottom);
  CheckListBox1->setWrapping(true);
  CheckListBox1->setResizeMode(QListView::Adjust);
  // Each column as wide as its longest name: one size for all would be the first name's.
  CheckListBox1->setUniformItemSizes(false);
  // Only a copy is sorted, locale-aware by name, so the caller's vector keeps its order.
  std::vector<TProceso> orden = procesos_;
  std::sort(orden.begin(), orden.end(), [](const TProceso& a, const TProceso& b) {
    return QString::localeAwareCompare(a.nombre, b.nombre) < 0;
  });
  for (const TProceso& p : orden) {
    auto* it = new QListWidgetItem(p.nombre, CheckListBox1);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(p.mostrar ? Qt::Checked : Qt::Unchecked);
  }
  BtMarcar = MakePushButton(this, "BtMarcar", QStringLiteral("Marcar todos"));
  connect(BtMarcar, &QPushButton::clicked, CheckListBox1, &TklCheckListBox::CheckAll);
  BtDesmarcar = MakePushButton(this, "BtDesmarcar", QStringLiteral("Desmarcar todos"));
  connect(BtDesmarcar, &QPushButton::clicked, CheckListBox1, &TklCheckListBox::CheckNone);
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(CheckListBox1, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(BtMarcar);
  bottom->addWidget(BtDesmarcar);
  bottom->addStretch();
  bottom->addWidget(BbSalir);
  lay->addLayout(bottom);
  resize(640, 560);
  TklFormUtils(FormsIniPath()).LoadFormPosition(this, 0);
}

void TfVerlogsProcesos::done(int r) {
  // The list order differs from the vector's, so marks are matched by name, each item against
  // every proceso. This runs for every close, including "Salir".
  for (int i = 0; i < CheckListBox1->count(); ++i)
    for (TProceso& p : procesos_)
      if (p.nombre == CheckListBox1->item(i)->text()) p.mostrar = CheckListBox1->Checked(i);
  TklFormUtils(FormsIniPath()).SaveFormPosition(this, 0);
  QDialog::done(r);
}

// ---------------------------------------------------------------------------------------------

Tfverlogs::Tfverlogs(QWidget* parent) : QDialog(parent) {
  setObjectName("Tfverlogs");
  setWindowTitle(QStringLiteral("Registro de actividad"));
  auto fecha = [this](const char* name) {
    auto* d = new QDateEdit(this);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
  };
  DtpIni = fecha("DtpIni");
  DtpFin = fecha("DtpFin");
  CbUsuario = new TklComboBox(this);
  CbUsuario->setObjectName("CbUsuario");
  EdIp = new QLineEdit(this);
  EdIp->setObjectName("EdIp");
  EdPc = Mayusculas(this, "EdPc");
  EdDesc1 = Mayusculas(this, "EdDesc1");
  EdDesc2 = Mayusculas(this, "EdDesc2");
  EdDesc3 = Mayusculas(this, "EdDesc3");
  BtProcesos = MakePushButton(this, "BtProcesos", QStringLiteral("Seleccionar procesos"));
  connect(BtProcesos, &QPushButton::clicked, this, [this] { SeleccionarProcesos(); });
  BtBuscar = MakePushButton(this, "BtBuscar", QStringLiteral("Buscar"));
  BtBuscar->setDefault(true);
  // Default button, so Enter in any filter field runs the search.
  connect(BtBuscar, &QPushButton::clicked, this, [this] { Buscar(); });
  BtImprimir = MakePushButton(this, "BtImprimir", QStringLiteral("Imprimir"));
  connect(BtImprimir, &QPushButton::clicked, this, [this] { Imprimir(); });
  BtExportar = MakePushButton(this, "BtExportar", QStringLiteral("Exportar"));
  connect(BtExportar, &QPushButton::clicked, this, [this] { Exportar(); });
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);

  DBGrid1 = new TklDBGrid(this);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->SetDataSource(&dm.IbqLog);
  DBGrid1->DataModel()->SetColumns({{"FECHA", QStringLiteral("Fecha")},
                                    {"NOMUSU", QStringLiteral("Usuario")},
                                    {"PC", QStringLiteral("PC")},
                                    {"IPTXT", QStringLiteral("IP")},
                                    {"PROCESO", QStringLiteral("Proceso")},
                                    {"COMENTARIO", QStringLiteral("Descripción")}});
  DBGrid1->horizontalHeader()->setStretchLastSection(true);
  MemoDesc = new QPlainTextEdit(this);
  MemoDesc->setObjectName("MemoDesc");
  MemoDesc->setReadOnly(true);
  MemoDesc->setMaximumHeight(80);
  connect(DBGrid1->DataModel(), &db::DataSetModel::CurrentRowChanged, this, [this] {
    // The memo follows the current row and empties when there are no rows.
    MemoDesc->setPlainText(dm.IbqLog.Active() && !dm.IbqLog.IsEmpty() ? dm.IbqLog.FieldByName("COMENTARIO").AsString()
                                                                        : QString());
  });

  auto* filtros = new QGridLayout;
  auto label = [this](const QString& t) { return new QLabel(t, this); };
  // Six filters, each with its label in row 0 and its control in row 1 of the same column.
  const std::pair<const char*, QWidget*> columnas[] = {{"F. inicial", DtpIni}, {"F. final", DtpFin},
                                                       {"Usuario", CbUsuario}, {"IP", EdIp},
                                                       {"PC", EdPc}, {"Proceso", BtProcesos}};
  for (int c = 0; c < 6; ++c) {
    filtros->addWidget(label(QString::fromUtf8(columnas[c].first)), 0, c);
    filtros->addWidget(columnas[c].second, 1, c);
  }
  filtros->addWidget(label(QStringLiteral("La descripción contiene")), 2, 0, 1, 3);
  filtros->addWidget(EdDesc1, 3, 0);
  filtros->addWidget(EdDesc2, 3, 1);
  filtros->addWidget(EdDesc3, 3, 2);
  // Column 5 puts "Buscar" under the "Proceso" button.
  filtros->addWidget(BtBuscar, 3, 5);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(filtros);
  lay->addWidget(DBGrid1, 1);
  lay->addWidget(label(QStringLiteral("Descripción")));
  lay->addWidget(MemoDesc);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(BtImprimir);
  bottom->addWidget(BtExportar);
  bottom->addStretch();
  bottom->addWidget(BbSalir);
  lay->addLayout(bottom);
  // The date with its time and the longest kind of action are shown whole.
  DBGrid1->setColumnWidth(0, GridTextWidth(DBGrid1, QStringLiteral("00/00/0000 00:00:00")));
  int proceso = 0;
  // The widest name among all of dm.Procesos, marked or not, sets the width.
  for (const TProceso& p : dm.Procesos) proceso = std::max(proceso, GridTextWidth(DBGrid1, p.nombre));
  DBGrid1->setColumnWidth(4, proceso);
  resize(1000, 650);
  TklFormUtils fu(FormsIniPath());
  fu.LoadFormPosition(this, 0);
  // Saved column widths are loaded after the defaults above, so they take precedence.
  fu.LoadGridColumns(this, DBGrid1, 1);
}

Tfverlogs::~Tfverlogs() = default;

void Tfverlogs::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  // The reject is queued so it runs after showEvent returns, not while the window is still being
  // shown.
  if (!Preparar()) QTimer::singleShot(0, this, &QDialog::reject);
}

bool Tfverlogs::Preparar() {
  DtpIni->setDate(QDate::currentDate());
  DtpFin->setDate(QDate::currentDate());
  // Every kind of action starts out marked.
  for (TProceso& p : dm.Procesos) p.mostrar = true;
  bool ok = Guarded([this] {
    dm.CargarUsuarios();
    CbUsuario->Zap();
    CbUsuario->LoadInt(QStringLiteral("TODOS"), 0);
    CbUsuario->LoadInt(QStringLiteral("Administrador"), -1);
    db::Query q(Tdm->Ibt);
    for (OpenQuery(q, SqlMedicosIdNombre()); !q.Eof(); q.Next())
      CbUsuario->LoadInt(q.FieldByName("NOMBRE").AsString(), q.FieldByName("ID").AsInt());
    CbUsuario->setCurrentIndex(0);
  });
  if (!ok) return false;
  QString error;
  if (!dm.Conectar(&error)) {
    // A failed connection shows its message with a Cancel button, and the window then closes.
    ShowMessage(error, QStringLiteral("Error"), MsgIcon::Error, mbCancel);
    return false;
  }
  Buscar();
  return true;
}

TFiltroLogs Tfverlogs::Filtro() const {
  TFiltroLogs f;
  f.desde = DtpIni->date();
  f.hasta = DtpFin->date();
  f.usuario = CbUsuario->SelectedNoPrimero() ? CbUsuario->GetKeyInt() : 0;
  f.ip = EdIp->text();
  f.pc = EdPc->text();
  // All three words are always passed, empty ones included.
  f.palabras = {EdDesc1->text(), EdDesc2->text(), EdDesc3->text()};
  return f;
}

void Tfverlogs::Buscar() {
  // With no action marked, no search runs. The selector opens instead, and a new Buscar is needed
  // afterwards.
  if (!dm.HayProcesos()) {
    ShowMessage(QStringLiteral("Seleccione por lo menos un proceso."), QStringLiteral("Info"), MsgIcon::Information);
    SeleccionarProcesos();
    return;
  }
  HourGlass wait;
  // A failing search is handled inside Guarded, and focus still moves to the grid.
  Guarded([this] { dm.Buscar(Filtro()); });
  DBGrid1->setFocus();
}

// The selector edits dm.Procesos in place. The new marks apply on the next Buscar.
void Tfverlogs::SeleccionarProcesos() { TfVerlogsProcesos(dm.Procesos, this).exec(); }

void Tfverlogs::Imprimir() {
  // Without a result, a search runs first. If there is still none, nothing is printed.
  if (!dm.IbqLog.Active()) Buscar();
  if (!dm.IbqLog.Active()) return;
  Guarded([this] {
    HourGlass wait;
    TklReport r;
    QFile f(QStringLiteral(":/admin/fr3/RegistroActividad.fr3"));
    QString error;
    // The report layout is read from the application's resources. A failed open or a failed load
    // stops the print.
    if (!f.open(QIODevice::ReadOnly) || !r.LoadFromBytes(f.readAll(), &error)) return MsgError(error);
    ConfigurarVistaPrevia(r);
    r.PreviewOptions.OutlineWidth = 140;
    TklPdfExport& pdf = SharedPdfExport();
    ConfigurarPdfExport(pdf, QStringLiteral("Registro de actividad"));
    // With no klConfig, nomreg is empty.
    r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
    r.SetDataSet(QStringLiteral("IbqLog"), dm.IbqLog);
    r.PrepareReport();
    r.ShowPreparedReport(this, &pdf);
    // The shared PDF export is reset once the preview window returns.
    LimpiarPdfExport(pdf);
  });
}

void Tfverlogs::Exportar() {
  // Only an open result can be exported.
  if (!dm.IbqLog.Active()) return;
  TklExportar e;
  e.Tabla = &dm.IbqLog;
  e.NombrePorDefecto = QStringLiteral("Registro de actividad");
  Guarded([&e] { e.Exportar(); });
}

void Tfverlogs::done(int r) {
  HourGlass wait;
  // The log connection is dropped first, under the hourglass.
  dm.Desconectar();
  TklFormUtils fu(FormsIniPath());
  fu.SaveFormPosition(this, 0);
  // Index 1 matches the one used by LoadGridColumns.
  fu.SaveGridColumns(this, DBGrid1, 1);
  QDialog::done(r);
}
