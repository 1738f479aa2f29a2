#include "agenda/agendafeature.h"

#include "agenda/agendaprincipal.h"
#include "core/shellregistry.h"
#include "core/visitregistry.h"

void RegisterAgendaFeature(ShellRegistry& r) {
  r.AddMenuHandler("miAgenda", [](QWidget* owner) { AgendaDesdeMenu(owner); });
  VisitRegistry::Instance().AddHandler(kBuscarCitaAgenda, [](const VisitaAbierta& v) {
    AbreAgendaDesdeVisitas(v.ventana, v.Medico ? v.Medico() : 0, v.Historia ? v.Historia() : 0);
  });
}
