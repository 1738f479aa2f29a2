#include "lists/listsfeature.h"

#include "core/shellregistry.h"
#include "lists/tflistpac.h"

void RegisterListsFeature(ShellRegistry& r) {
  r.AddMenuHandler("miListadoPacientes", [](QWidget* owner) { TfListpac(owner).exec(); });
}
