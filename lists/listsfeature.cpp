#include "lists/listsfeature.h"

#include "core/shellregistry.h"
#include "lists/tflistpac.h"
#include "lists/tflistpaxvisitados.h"
#include "lists/tflistvis.h"

void RegisterListsFeature(ShellRegistry& r) {
  r.AddMenuHandler("miListadoPacientes", [](QWidget* owner) { TfListpac(owner).exec(); });
  r.AddMenuHandler("miListadoVisitas", [](QWidget* owner) { TfListVis(owner).exec(); });
  r.AddMenuHandler("miListPaxVisitados", [](QWidget* owner) { TfListPaxVisitados(owner).exec(); });
}
