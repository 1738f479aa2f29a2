#include "visit/visitfeature.h"

#include "core/shellregistry.h"
#include "visit/tfvisitas.h"

void RegisterVisitFeature(ShellRegistry& r) {
  r.AddMenuHandler("miVisitas", [](QWidget* owner) { TfVisitas(owner).exec(); });
}
