#include "visit/visitfeature.h"

#include "core/doors.h"
#include "core/shellregistry.h"
#include "core/visitregistry.h"
#include "visit/tfdiagcodmant.h"
#include "visit/tfvisitas.h"

void RegisterVisitFeature(ShellRegistry& r) {
  r.AddMenuHandler("miVisitas", [](QWidget* owner) { TfVisitas(owner).exec(); });
  Visits().Abre = [](QWidget* owner, int idVisita) {
    TfVisitas w(owner);
    w.pubIdVisita = idVisita;
    w.exec();
  };
  r.AddMenuHandler("miDiagnsticoscodificados", [](QWidget* owner) { TfDiagcodMant(owner).exec(); });
  // The diagnoses tab opens the catalogue's maintenance as the menu does.
  VisitRegistry::Instance().AddHandler(kDiagnosticosMant, [](const VisitaAbierta& v) { TfDiagcodMant(v.ventana).exec(); });
}
