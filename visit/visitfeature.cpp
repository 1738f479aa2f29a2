/*
 * Registers the visit window on the main menu and as the shared opener of a given visit, each time
 * as a new modal window.
 */
#include "visit/visitfeature.h"

#include "core/doors.h"
#include "core/shellregistry.h"
#include "visit/tfvisitas.h"

void RegisterVisitFeature(ShellRegistry& r) {
  r.AddMenuHandler("miVisitas", [](QWidget* owner) { TfVisitas(owner).exec(); });
  Visits().Abre = [](QWidget* owner, int idVisita) {
    TfVisitas w(owner);
    w.pubIdVisita = idVisita;
    w.exec();
  };
}
