/*
 * Base dialog for the visit lists. The constructor places a TfrFiltroVisitas bound to dm at the
 * top of Cuerpo. A derived window adds its own controls and then calls Botones, which appends Ver
 * and Salir and configures the shared PDF export. Ver runs the derived Preparar inside Guarded and
 * opens the preview only when the prepared report has at least one page. The destructor calls
 * dm.Terminar.
 */
#include "lists/tflistadovisitas.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/guard.h"
#include "core/hourglass.h"
#include "core/report/reporthelpers.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/controlhelpers.h"
#include "lists/tfrfiltrovisitas.h"

TfListadoVisitas::TfListadoVisitas(QWidget* parent, const char* nombre, const QString& titulo)
    : QDialog(parent), dm(Tdm->Ibt) {
  setObjectName(nombre);
  setWindowTitle(titulo);
  Filtro = new TfrFiltroVisitas(dm, this);
  Cuerpo = new QVBoxLayout(this);
  Cuerpo->addWidget(Filtro);
}

TfListadoVisitas::~TfListadoVisitas() { Guarded([this] { dm.Terminar(); }); }

void TfListadoVisitas::Botones() {
  BtVer = MakePushButton(this, "BtVer", QStringLiteral("Ver"));
  BtSalir = MakePushButton(this, "BtSalir", QStringLiteral("Salir"));
  connect(BtVer, &QPushButton::clicked, this, [this] { Ver(); });
  connect(BtSalir, &QPushButton::clicked, this, &QDialog::accept);
  auto* bot = new QHBoxLayout;
  bot->addStretch();
  bot->addWidget(BtVer);
  bot->addWidget(BtSalir);
  Cuerpo->addLayout(bot);
  ConfigurarPdfExport(SharedPdfExport(), QStringLiteral("Listado de visitas"));
}

void TfListadoVisitas::Ver() {
  Guarded([this] {
    HourGlass wait;
    TklReport r;
    Preparar(r);
    if (r.Prepared().PageCount() > 0) r.ShowPreparedReport(this);
  });
}
