/*
 * Ties main-menu items, by object name, to handlers that run a modal list or statistics dialog
 * parented to the owner widget. The six statistics items share TfEstadisticas and differ only in
 * the TEstadistica they pass.
 */
#include "lists/listsfeature.h"

#include "core/shellregistry.h"
#include "lists/tfestadisticas.h"
#include "lists/tfestdiag.h"
#include "lists/tflistpac.h"
#include "lists/tflistpaxvisitados.h"
#include "lists/tflistvis.h"

void RegisterListsFeature(ShellRegistry& r) {
  r.AddMenuHandler("miListadoPacientes", [](QWidget* owner) { TfListpac(owner).exec(); });
  r.AddMenuHandler("miListadoVisitas", [](QWidget* owner) { TfListVis(owner).exec(); });
  const std::pair<const char*, TEstadistica> estadisticas[] = {
      {"miPacientespormedico", TEstadistica::PacientesMedico},
      {"miPacientesporseguro", TEstadistica::PacientesSeguro},
      {"miPacientespormes", TEstadistica::PacientesMes},
      {"miFacturacionpormes", TEstadistica::FacturacionMes},
      {"miFacturacionpormedico", TEstadistica::FacturacionMedico},
      {"miFacturacionporseguro", TEstadistica::FacturacionSeguro},
  };
  // Each handler captures its own statistic by value, so it outlives the table.
  for (const auto& [item, e] : estadisticas)
    r.AddMenuHandler(item, [e](QWidget* owner) { TfEstadisticas(e, owner).exec(); });
  r.AddMenuHandler("miEstDiag", [](QWidget* owner) { TfEstDiag(owner).exec(); });
  r.AddMenuHandler("miListPaxVisitados", [](QWidget* owner) { TfListPaxVisitados(owner).exec(); });
}
