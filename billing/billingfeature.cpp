#include "billing/billingfeature.h"

#include "billing/tfempresas.h"
#include "billing/tfformasp.h"
#include "billing/tfmantiva2.h"
#include "billing/tfseguros.h"
#include "core/shellregistry.h"

void RegisterBillingFeature(ShellRegistry& r) {
  r.AddMenuHandler("miEmpresasAutonomos", [](QWidget* owner) { TfEmpresas(owner).exec(); });
  r.AddMenuHandler("miSeguros", [](QWidget* owner) { TfSeguros(owner).exec(); });
  r.AddMenuHandler("miFormasdePago", [](QWidget* owner) { TfFormasp(owner).exec(); });
  r.AddMenuHandler("miIVA", [](QWidget* owner) { TfMantIva2(owner).exec(); });
}
