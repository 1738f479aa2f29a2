/*
 * Hooks the diagnosis dialogs into the shell. Each menu key opens its dialog modally, owned by the
 * widget the shell passes in. The visit registry gets the tests tab and a handler that opens the
 * diagnosis catalogue over an open visit's window.
 */
#include "diagnosis/diagnosisfeature.h"

#include "core/shellregistry.h"
#include "core/visitregistry.h"
#include "diagnosis/tfalerepicutaneas.h"
#include "diagnosis/tfalerprickmaestro.h"
#include "diagnosis/tfalervacunas.h"
#include "diagnosis/tfdiagcodimpcie.h"
#include "diagnosis/tfdiagcodmant.h"
#include "diagnosis/tfrpruebas.h"

void RegisterDiagnosisFeature(ShellRegistry& r) {
  // Each dialog lives on the stack only while exec() runs.
  r.AddMenuHandler("miDiagnsticoscodificados", [](QWidget* owner) { TfDiagcodMant(owner).exec(); });
  r.AddMenuHandler("miImportarCIE10", [](QWidget* owner) { TfDiagcodimpcie(owner).exec(); });
  r.AddMenuHandler("miAlerPrick", [](QWidget* owner) { TfAlerPrickMaestro(owner).exec(); });
  r.AddMenuHandler("miAlerEpicutaneas", [](QWidget* owner) { TfAlerEpicutaneas(owner).exec(); });
  r.AddMenuHandler("miAlerVacunas", [](QWidget* owner) { TfAlerVacunas(owner).exec(); });
  // The visit's diagnoses tab opens the catalogue as the menu does.
  RegisterPruebasTab(VisitRegistry::Instance());
  VisitRegistry::Instance().AddHandler(kDiagnosticosMant, [](const VisitaAbierta& v) { TfDiagcodMant(v.ventana).exec(); });
}
