/*
 * Prints the visits of a date range, narrowed by insurer, by doctor and, optionally, by one
 * patient's history number. The history field is checked against the data module when the user
 * leaves it, when a search fills it and before a report is prepared. FiltroActual then gathers the
 * filter, the data module builds a table of visits from it, and the shared layout loader supplies
 * the report, which Ver previews when it has pages. F1 to F3 in the history field open the same
 * searches as the menu.
 */
#include "lists/tflistvis.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/buscapaciente.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "lists/tflistpaxvisitados.h"
#include "lists/tfrfiltrovisitas.h"

namespace {
// User id -1 is treated as the administrator here, and this flag is passed to every data module
// call that takes one.
bool Administrador() { return klConfig && klConfig->Usuario.Id == -1; }
}  // namespace

TfListVis::TfListVis(QWidget* parent) : QDialog(parent), dm(Tdm->Ibt) {
  setObjectName("TfListVis");
  setWindowTitle(QStringLiteral("Listado de Visitas"));
  Filtro = new TfrFiltroVisitas(dm, this);
  EdHistoria = Named(new QLineEdit(this), "EdHistoria");
  // Nine digits keep any typed number within int range (at most 999,999,999), so FiltroActual's
  // conversion never fails because of length alone.
  EdHistoria->setMaxLength(9);
  EdHistoria->installEventFilter(this);
  // This text means no single patient is chosen; an empty field converts to history 0.
  LbHistoria = Named(new QLabel(QStringLiteral("Todas las historias"), this), "LbHistoria");
  SbBuscar = MakeToolButton(this, "SbBuscar", QStringLiteral("..."));
  PumBuscar = Named(new QMenu(this), "PumBuscar");
  PumBuscar->addAction(QStringLiteral("Buscar por apellidos  F1"), this, [this] { Buscar(1); });
  PumBuscar->addAction(QStringLiteral("Buscar por fecha de nacimiento  F2"), this, [this] { Buscar(2); });
  PumBuscar->addAction(QStringLiteral("Buscar por DNI  F3"), this, [this] { Buscar(3); });
  QAction* agenda = PumBuscar->addAction(QStringLiteral("Buscar en la agenda de hoy  F4"));
  // The F4 entry has no handler and is hidden again each time the menu opens.
  connect(PumBuscar, &QMenu::aboutToShow, agenda, [agenda] { agenda->setVisible(false); });
  connect(SbBuscar, &QToolButton::clicked, this,
          [this] { PumBuscar->exec(SbBuscar->mapToGlobal(QPoint(0, SbBuscar->height()))); });
  connect(EdHistoria, &QLineEdit::editingFinished, this, [this] { CompruebaHistoria(); });
  CbMotivo = Named(new QCheckBox(QStringLiteral("Imprimir el motivo de consulta"), this), "CbMotivo");
  BtVer = MakePushButton(this, "BtVer", QStringLiteral("Ver"));
  BtSalir = MakePushButton(this, "BtSalir", QStringLiteral("Salir"));
  connect(BtVer, &QPushButton::clicked, this, [this] { Ver(); });
  connect(BtSalir, &QPushButton::clicked, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Filtro);
  auto* lh = new QHBoxLayout;
  lh->addWidget(new QLabel(QStringLiteral("Historia"), this));
  lh->addWidget(EdHistoria);
  lh->addWidget(SbBuscar);
  lh->addWidget(LbHistoria, 1);
  lay->addLayout(lh);
  lay->addWidget(CbMotivo);
  auto* bot = new QHBoxLayout;
  bot->addStretch();
  bot->addWidget(BtVer);
  bot->addWidget(BtSalir);
  lay->addLayout(bot);
  ConfigurarPdfExport(SharedPdfExport(), QStringLiteral("Listado de visitas"));
  resize(560, 260);
}

TfListVis::~TfListVis() { Guarded([this] { dm.Terminar(); }); }

bool TfListVis::eventFilter(QObject* o, QEvent* e) {
  if (o == EdHistoria && e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    // Only F1, F2 and F3 are taken and consumed; every other key, F4 included, goes on to the
    // field.
    if (k == Qt::Key_F1 || k == Qt::Key_F2 || k == Qt::Key_F3) {
      Buscar(k == Qt::Key_F1 ? 1 : k == Qt::Key_F2 ? 2 : 3);
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TfListVis::Buscar(int tipo) {
  int h = 0;
  Guarded([&] {
    h = BuscarPaciente(this, tipo == 1   ? TBusquedaPaciente::Apellidos
                             : tipo == 2 ? TBusquedaPaciente::FechaNacimiento
                                         : TBusquedaPaciente::Dni);
  });
  // A result of 0 or less means the search closed without a patient, and the field keeps its text.
  if (h <= 0) return;
  EdHistoria->setText(QString::number(h));
  CompruebaHistoria();
  CbMotivo->setFocus();
}

bool TfListVis::CompruebaHistoria() {
  THistoriaComprobada c;
  // When the check itself fails, this returns false without touching the field or the label.
  if (!Guarded([&] { c = dm.ComprobarHistoria(EdHistoria->text(), Administrador()); })) return false;
  // An unknown number is cleared, the label goes back to all histories and the message shown comes
  // from the data module's label. Any other state keeps the number and shows its label.
  if (c.estado == THistoriaComprobada::NoExiste) {
    EdHistoria->clear();
    LbHistoria->setText(QStringLiteral("Todas las historias"));
    ShowMessage(c.etiqueta, QStringLiteral("Info"), MsgIcon::Information);
    EdHistoria->setFocus();
    return false;
  }
  LbHistoria->setText(c.etiqueta);
  return true;
}

TFiltroVisitas TfListVis::FiltroActual() const {
  TFiltroVisitas f;
  f.desde = Filtro->FrFechas->Dtp1->date();
  f.hasta = Filtro->FrFechas->Dtp2->date();
  f.seguro = Filtro->Seguro();
  f.medico = Filtro->Medico();
  const QString h = EdHistoria->text().trimmed();
  bool ok = false;
  f.historia = h.toInt(&ok);
  // Text that is not a whole number, including empty text, gives history 0.
  if (!ok) f.historia = 0;
  return f;
}

void TfListVis::Preparar(TklReport& r) {
  // The history is checked again here because Ver can be clicked without leaving the field; a
  // cleared number stops the report before any query runs.
  if (!CompruebaHistoria()) return;
  const TFiltroVisitas f = FiltroActual();
  dm.AbrirVisitas(f, Administrador());
  // The two flags tell the table whether a doctor and an insurer were chosen, that is, whether
  // their keys are not 0.
  const report::MemTable t = dm.TablaVisitas(f.medico != 0, f.seguro != 0);
  if (!CargaPlantillaListado(r, QStringLiteral(":/lists/fr3/ListadoVisitas.fr3"))) return;
  ConfigurarVistaPrevia(r);
  r.PreviewOptions.OutlineWidth = 140;
  // The layout reads "S" or "N" to decide whether to print the reason for the visit.
  r.SetVariable(QStringLiteral("swmotivoc"), CbMotivo->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
  r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  r.SetVariable(QStringLiteral("vfechas"), Filtro->TextoFechas(" hasta "));
  r.SetDataSet(QStringLiteral("Visitas"), t);
  r.PrepareReport();
}

void TfListVis::Ver() {
  Guarded([this] {
    HourGlass wait;
    TklReport r;
    Preparar(r);
    if (r.Prepared().PageCount() > 0) r.ShowPreparedReport(this);
  });
}
