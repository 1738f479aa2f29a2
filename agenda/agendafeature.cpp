/*
 * Wires the appointment book into the shell. Menu items open the agenda administration, online
 * booking, the book itself, the web synchronisation window and the e-mail and SMS logs. The visit
 * journal gets handlers for a visit's SMS and for finding an appointment. The function also fills
 * TfAgenda's static hooks and the synchronisation callbacks, so it must run before any of them is
 * used.
 */
#include "agenda/agendafeature.h"

#include <QApplication>
#include <QLabel>

#include "agenda/agendaprincipal.h"
#include "agenda/tfagendasnomed.h"
#include "agenda/tfagenda.h"
#include "agenda/tfagmantagendas.h"
#include "agenda/tfcitaonline.h"
#include "agenda/tffestivos.h"
#include "agenda/tfemailver.h"
#include "agenda/tfnetcita.h"
#include "agenda/tfsmsver.h"
#include "agenda/tfsmsverlog.h"
#include "agenda/tthreadnetcita.h"
#include "core/msgbox.h"
#include "core/shellregistry.h"
#include "core/tsync.h"
#include "core/visitregistry.h"

namespace {

// The appointment book open in clinora, if any.
QWidget* LibroAbierto() {
  // Matches by object name and visibility, so a hidden book window is never raised.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("TfAgendaTabs") && w->isVisible()) return w;
  return nullptr;
}

}  // namespace

void RegisterAgendaFeature(ShellRegistry& r) {
  // The agendas' administration.
  r.AddMenuHandler("miAgendas", [](QWidget* owner) { TfAgendasNomed(owner).exec(); });
  r.AddMenuHandler("miCitaOnline", [](QWidget* owner) { TfCitaOnline(owner).exec(); });
  TfAgenda::AbreFestivos = [](QWidget* owner) { TfFestivos(owner).exec(); };
  TfAgenda::AbreConfiguracion = [](QWidget* owner) {
    TfagMantagendas w(owner);
    w.exec();
    // The configuration dialog's swRecargar is handed back so the caller knows whether the book
    // must reload.
    return w.swRecargar;
  };
  r.AddMenuHandler("miAgenda", [](QWidget* owner) { AgendaDesdeMenu(owner); });
  // The web synchronisation in clinora: the main window is its host.
  r.AddMenuHandler("miNetcita", [](QWidget* owner) { TfNetcita(owner).exec(); });
  SyncMenu().Sincronizando = [] { return SyncPrincipal().sync.swSyncing; };
  SyncPrincipal().Lanzar = [](TSyncNetcita& h) {
    // The open synchronisation window, if any, is told first so its display follows the run that
    // LanzaNetcita starts.
    if (TfNetcita::Abierta) TfNetcita::Abierta->SincStart();
    LanzaNetcita(h, SyncMenu().Panel);
  };
  SyncPrincipal().AlTerminar = [](const TSync& s) {
    if (TfNetcita::Abierta) TfNetcita::Abierta->SincStop();
    if (SyncMenu().Panel) SyncMenu().Panel->clear();
    // Only the first error is shown; a run without errors just clears the panel.
    if (s.slError.isEmpty()) return;
    ShowMessage(s.slError.first() + QStringLiteral("\n\nMás información en Configuración -> Agenda web"),
                QStringLiteral("Error al sincronizar la agenda"), MsgIcon::Error);
    // After the error box, the open book window is brought back to the front.
    if (QWidget* libro = LibroAbierto()) {
      libro->raise();
      libro->activateWindow();
    }
  };
  // The SMS log, and the SMS of the visit shown.
  r.AddMenuHandler("miEmailEnviados", [](QWidget* owner) { TfEmailVer(owner).exec(); });
  r.AddMenuHandler("miSMSEnviados", [](QWidget* owner) { Tfsmsverlog(owner).exec(); });
  VisitRegistry::Instance().AddHandler(kVerSms, [](const VisitaAbierta& v) {
    // A missing accessor or an id of 0 or less means the visit has not been saved yet.
    const int visita = v.IdVisita ? v.IdVisita() : 0;
    if (visita <= 0) return MsgAtencion(QStringLiteral("Debe guardar esta visita antes de poder ver sus SMS"));
    Tfsmsver w(v.ventana);
    w.setWindowTitle(QStringLiteral("SMS enviados a la visita nº ") + QString::number(visita));
    w.ParamTIPO = QStringLiteral("VIS");
    w.ParamIDTIPO2 = visita;
    w.exec();
  });
  VisitRegistry::Instance().AddHandler(kBuscarCitaAgenda, [](const VisitaAbierta& v) {
    // Missing accessors give 0 for both the agenda and the patient.
    AbreAgendaDesdeVisitas(v.ventana, v.Medico ? v.Medico() : 0, v.Historia ? v.Historia() : 0);
  });
}
