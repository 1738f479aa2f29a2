/*
 * Shows the patients visited in a date range as a printed report. The dialog reads its dates,
 * insurer and doctor from the shared filter frame, has the data module open its query, loads the
 * report layout from the program's resources and previews the result. The layout loader here is
 * shared with the other visit list.
 */
#include "lists/tflistpaxvisitados.h"

#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "lists/tfrfiltrovisitas.h"

static void InitRecursosListados() { Q_INIT_RESOURCE(lists); }

bool CargaPlantillaListado(TklReport& r, const QString& recurso) {
  // A function-local static is initialised only once, so the resources are registered on the first
  // load, before any file is opened.
  static const bool iniciados = (InitRecursosListados(), true);
  (void)iniciados;
  QFile f(recurso);
  QString error;
  // If the open fails, error stays empty and the file's own reason is shown; if the layout opens
  // but does not load, the report's message is shown.
  if (!f.open(QIODevice::ReadOnly) || !r.LoadFromBytes(f.readAll(), &error)) {
    MsgError(error.isEmpty() ? f.errorString() : error);
    return false;
  }
  return true;
}

TfListPaxVisitados::TfListPaxVisitados(QWidget* parent) : QDialog(parent), dm(Tdm->Ibt) {
  setObjectName("TfListPaxVisitados");
  setWindowTitle(QStringLiteral("Listado de pacientes visitados"));
  Filtro = new TfrFiltroVisitas(dm, this);
  auto* nota = new QLabel(QStringLiteral("Este listado muestra los pacientes que han tenido por lo menos una visita "
                                         "durante el periodo seleccionado."),
                          this);
  nota->setWordWrap(true);
  BtVer = MakePushButton(this, "BtVer", QStringLiteral("Ver"));
  BtSalir = MakePushButton(this, "BtSalir", QStringLiteral("Salir"));
  connect(BtVer, &QPushButton::clicked, this, [this] { Ver(); });
  connect(BtSalir, &QPushButton::clicked, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Filtro);
  lay->addWidget(nota);
  auto* bot = new QHBoxLayout;
  bot->addStretch();
  bot->addWidget(BtVer);
  bot->addWidget(BtSalir);
  lay->addLayout(bot);
  ConfigurarPdfExport(SharedPdfExport(), QStringLiteral("Listado de visitas"));
  resize(560, 240);
}

TfListPaxVisitados::~TfListPaxVisitados() { Guarded([this] { dm.Terminar(); }); }

void TfListPaxVisitados::Preparar(TklReport& r) {
  TFiltroVisitas f;
  f.desde = Filtro->FrFechas->Dtp1->date();
  f.hasta = Filtro->FrFechas->Dtp2->date();
  f.seguro = Filtro->Seguro();
  f.medico = Filtro->Medico();
  // The second argument is true only for user id -1, the same test TfListVis calls
  // Administrador().
  dm.AbrirPaxVisitados(f, klConfig && klConfig->Usuario.Id == -1);
  // The query is opened before the layout loads; if the load fails, nothing more is set and
  // PrepareReport is not called.
  if (!CargaPlantillaListado(r, QStringLiteral(":/lists/fr3/PacientesVisitados.fr3"))) return;
  ConfigurarVistaPrevia(r);
  r.PreviewOptions.OutlineWidth = 140;
  r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  r.SetVariable(QStringLiteral("vfechas"), Filtro->TextoFechas(" al "));
  r.SetVariable(QStringLiteral("vmedico"), f.medico ? Filtro->CbMedico->currentText() : QString());
  r.SetDataSet(QStringLiteral("Pacientes"), dm.IbqPaxVisitados);
  r.PrepareReport();
}

void TfListPaxVisitados::Ver() {
  Guarded([this] {
    HourGlass wait;
    TklReport r;
    Preparar(r);
    // A report with no pages, such as one where no patient matched, is not shown.
    if (r.Prepared().PageCount() > 0) r.ShowPreparedReport(this);
  });
}
