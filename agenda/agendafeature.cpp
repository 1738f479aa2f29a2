#include "agenda/agendafeature.h"

#include "agenda/agendaprincipal.h"
#include "agenda/tfagendasnomed.h"
#include "agenda/tfagenda.h"
#include "agenda/tfagmantagendas.h"
#include "agenda/tfcitaonline.h"
#include "agenda/tffestivos.h"
#include "core/shellregistry.h"
#include "core/visitregistry.h"

void RegisterAgendaFeature(ShellRegistry& r) {
  // The agendas' administration.
  r.AddMenuHandler("miAgendas", [](QWidget* owner) { TfAgendasNomed(owner).exec(); });
  r.AddMenuHandler("miCitaOnline", [](QWidget* owner) { TfCitaOnline(owner).exec(); });
  TfAgenda::AbreFestivos = [](QWidget* owner) { TfFestivos(owner).exec(); };
  TfAgenda::AbreConfiguracion = [](QWidget* owner) {
    TfagMantagendas w(owner);
    w.exec();
    return w.swRecargar;
  };
  r.AddMenuHandler("miAgenda", [](QWidget* owner) { AgendaDesdeMenu(owner); });
  VisitRegistry::Instance().AddHandler(kBuscarCitaAgenda, [](const VisitaAbierta& v) {
    AbreAgendaDesdeVisitas(v.ventana, v.Medico ? v.Medico() : 0, v.Historia ? v.Historia() : 0);
  });
}
