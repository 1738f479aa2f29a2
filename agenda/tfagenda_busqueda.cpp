// The day view's printing (the day sheet, the reminder slip and its template), its reminders by SMS
// and e-mail with their templates. The advanced search of free slots comes with a later version: its
// button is disabled.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "agenda/diaagenda.h"
#include "agenda/tdma.h"
#include "agenda/tdmsms.h"
#include "agenda/tfagemailenviar.h"
#include "agenda/tfagenda.h"
#include "agenda/tfagendaimprimirdia.h"
#include "agenda/tfagendatabs.h"
#include "agenda/tfplsms.h"
#include "agenda/tfsmsvarios.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/designer/disenador.h"
#include "core/report/reporthelpers.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/visitregistry.h"

namespace {

const QString kCita = QStringLiteral("Cita.fr3");

QMenu* Menu(QToolButton* b, const std::vector<std::pair<QString, std::function<void()>>>& items) {
  auto* m = new QMenu(b);
  for (const auto& [texto, f] : items) QObject::connect(m->addAction(texto), &QAction::triggered, b, f);
  b->setMenu(m);
  b->setPopupMode(QToolButton::InstantPopup);
  return m;
}

}  // namespace

std::function<bool(QWidget*, const QString&, TklReport*, QString*)>& TfAgenda::Disenador() {
  static std::function<bool(QWidget*, const QString&, TklReport*, QString*)> f = DisenaPlantilla;
  return f;
}

void TfAgenda::CreaPanelBusqueda() {
  auto* l = new QVBoxLayout(PanelBusqueda);
  auto* aviso = Named(new QLabel(kProximaVersion, PanelBusqueda), "LbBusquedaProxima");
  aviso->setWordWrap(true);
  l->addWidget(aviso);
  l->addStretch();
  for (QToolButton* b : {SbBusquedaAvanzada, SbBuscar}) {
    b->setEnabled(false);
    b->setToolTip(kProximaVersion);
  }
  Menu(SbImprimir, {{QStringLiteral("Imprimir Cita"), [this] { ImprimirCita(); }},
                    {QStringLiteral("Imprimir Dia"), [this] { ImprimirDia(); }}});
  Menu(SbEnviar, {{QStringLiteral("Enviar correo electrónico"), [this] { EnviarEmail(); }},
                  {QStringLiteral("Enviar SMS"), [this] { EnviarSms(); }}});
  Menu(SbPlantillas, {{QStringLiteral("Plantilla Citas"), [this] { PlantillaCitas(); }},
                      {QStringLiteral("Plantillas SMS"), [this] { PlantillasSms(); }}});
}

void TfAgenda::Limpiar() {}
void TfAgenda::CargaDuraciones() {}
void TfAgenda::BusquedaAvanzada() {}
void TfAgenda::Imprimir() { SbImprimir->showMenu(); }
void TfAgenda::Enviar() { SbEnviar->showMenu(); }
void TfAgenda::Plantillas() { SbPlantillas->showMenu(); }

void TfAgenda::ImprimirDia() {
  if (Agenda() <= 0) return MsgInfo(QStringLiteral("Seleccione una agenda"));
  TfAgendaImprimirDia opciones(this);
  opciones.exec();
  if (!opciones.swImprimir) return;
  const bool motivo = opciones.CbMotivoc->isChecked(), obs = opciones.CbObs->isChecked(),
             obsPac = opciones.CbObsPac->isChecked(), porNombre = opciones.CbOrden->currentIndex() == 1;
  Guarded([&] {
    TklReport r;
    {
      HourGlass reloj;
      const int fila = FilaActual();
      host_->dm().LlenaImprimirDia(dia_, obsPac, porNombre);
      if (fila >= 0) SetFilaActual(0);  // the grid returns to its first row
      QString error;
      if (!r.LoadFromBytes(Tdma::PlantillaDia(), &error)) throw db::Error(error, QStringLiteral("Informe"));
      for (const auto& [k, v] : Tdma::VariablesDia(agendaNombre_, dtFechaCargaApuntes, motivo, obs, obsPac)) r.SetVariable(k, v);
      r.SetDataSet(QStringLiteral("Cds"), host_->dm().CdsImprimirDia);
      if (!Tdm->IbdConfig.Active()) Tdm->IbdConfig.Open();  // the settings row
      r.SetDataSet(QStringLiteral("Config"), Tdm->IbdConfig);
      ConfigurarVistaPrevia(r);
      r.PrepareReport();
    }
    TklPdfExport& pdf = SharedPdfExport();
    ConfigurarPdfExport(pdf, QStringLiteral("Agenda ") + TextoFechaDia(dtFechaCargaApuntes) + QLatin1Char(' ') + agendaNombre_);
    r.ShowPreparedReport(this, &pdf);
    LimpiarPdfExport(pdf);
    FinLecturas(host_->dm());
  });
}

void TfAgenda::ImprimirCita() {
  if (Agenda() <= 0) return MsgInfo(QStringLiteral("Seleccione una agenda"));
  const TFilaDia* f = dia_.Fila();
  if (!f || f->Texto.isEmpty()) return MsgInfo(QStringLiteral("Seleccione una cita"));
  const QString plantilla = klIni.Fr3Folder() + kCita;
  if (!QFileInfo::exists(plantilla)) return MsgAtencion(QStringLiteral("No se ha encontrado la plantilla ") + plantilla);
  if (!PosicionaEnPrincipal(dia_)) return MsgAtencion(QStringLiteral("Ha ocurrido un error inesperado."));
  SetFilaActual(dia_.Actual);
  f = dia_.Fila();
  if (!f || f->Id <= 0) return;
  if (f->Historia == -1) return MsgAtencion(QStringLiteral("Este apunte no es una cita."));
  Guarded([&] {
    TklReport r;
    QString error;
    if (!r.LoadFromFile(plantilla, &error)) return MsgAtencion(QStringLiteral("No se ha encontrado la plantilla ") + plantilla);
    for (const auto& [k, v] : Tdma::VariablesCita(agendaNombre_, dtFechaCargaApuntes, *f)) r.SetVariable(k, v);
    ConfigurarVistaPrevia(r);
    r.PrepareReport();
    TklPdfExport& pdf = SharedPdfExport();
    ConfigurarPdfExport(pdf, QStringLiteral("Cita de agenda"));
    r.ShowPreparedReport(this, &pdf);
    LimpiarPdfExport(pdf);
  });
}

void TfAgenda::PlantillaCitas() {
  const QString carpeta = klIni.Fr3Folder();
  TklReport informe;
  if (!informe.LoadFromFile(carpeta + kCita))
    return MsgAtencion(QStringLiteral("No se ha encontrado la plantilla ") + carpeta + kCita);
  if (MsgAtencionPregunta(QStringLiteral("Si modifica esta plantilla debe guardarla en la\ncarpeta donde estan las "
                                         "plantillas, en este caso:\n\n") +
                              carpeta + QStringLiteral("\n\ny reemplazar el archivo ") + kCita,
                          mbOk | mbCancel) != mbOk)
    return;
  QString error;
  if (!Disenador()(this, carpeta + kCita, &informe, &error)) MsgAtencion(error);
}

void TfAgenda::PlantillasSms() {
  Tfplsms w(this);
  w.pswModoMant = true;
  w.exec();
}

void TfAgenda::EnviarEmail() {
  TfAgEmailEnviar w(this);
  w.exec();
}

void TfAgenda::EnviarSms() {
  const QString tituloSms = QStringLiteral("Info SMS");
  if (klConfig->Sms.Usu.isEmpty())
    return void(ShowMessage(QStringLiteral("No tiene configurado el envio de sms.\n"), tituloSms, MsgIcon::Information));
  if (klConfig->Sms.Remitente.isEmpty())
    return void(ShowMessage(QStringLiteral("No tiene configurado el remitente para el envío de sms.\n"), tituloSms,
                            MsgIcon::Information));
  auto paraSms = [](const TFilaDia& f) {
    return !f.Texto.isEmpty() && !f.EsContinuacion() && !f.Movil.trimmed().isEmpty() && f.Historia != -1;
  };
  bool alguno = false;
  for (const TFilaDia& f : dia_.Filas) alguno = alguno || paraSms(f);
  const QString aviso = QStringLiteral("No hay ningun paciente para enviar sms.");
  if (!alguno) return void(ShowMessage(aviso, QStringLiteral("Aviso"), MsgIcon::Warning));
  Tfplsms plantillas(this);
  plantillas.pswModoMant = false;
  plantillas.exec();
  if (!plantillas.pswSeleccionado) return;
  if (plantillas.ptxtSeleccionado.trimmed().isEmpty()) return MsgInfo(QStringLiteral("No ha introducido ningún texto para el sms."));
  TfSmsVarios w(this);
  for (const TFilaDia& f : dia_.Filas) {
    if (!paraSms(f)) continue;
    TFilaSms s;
    s.Nombre = f.Texto;
    s.Movil = f.Movil;
    s.Texto = RellenaSms(plantillas.ptxtSeleccionado, agendaNombre_, dtFechaCargaApuntes, f.Hora);
    s.Historia = f.Historia;
    s.IdVisita = f.Id;
    w.Lista.Filas.push_back(s);
  }
  w.exec();
  // Each accepted SMS marked its appointment as it went: the grid shows them.
  const int fila = FilaActual();
  Guarded([&] { CargaApuntes(Agenda(), false, dtFechaCargaApuntes); });
  SetFilaActual(fila);
}
