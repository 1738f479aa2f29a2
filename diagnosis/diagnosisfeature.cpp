#include "diagnosis/diagnosisfeature.h"

#include "core/shellregistry.h"
#include "core/visitregistry.h"
#include "diagnosis/tfdiagcodimpcie.h"
#include "diagnosis/tfdiagcodmant.h"

void RegisterDiagnosisFeature(ShellRegistry& r) {
  r.AddMenuHandler("miDiagnsticoscodificados", [](QWidget* owner) { TfDiagcodMant(owner).exec(); });
  r.AddMenuHandler("miImportarCIE10", [](QWidget* owner) { TfDiagcodimpcie(owner).exec(); });
  // The visit's diagnoses tab opens the catalogue as the menu does.
  VisitRegistry::Instance().AddHandler(kDiagnosticosMant, [](const VisitaAbierta& v) { TfDiagcodMant(v.ventana).exec(); });
}
