/*
 * Plugs the billing windows into the shell. Each menu item name is bound to a handler that builds
 * its dialog on the stack, parented to the calling window, and runs it modally. The dialog
 * therefore lives only until exec returns. The file also adds the services tab to the visit window
 * through the VisitRegistry instance, whose page builds a TfrServicios for the open visit and
 * reloads it each time the tab is entered.
 */
#include "billing/billingfeature.h"

#include "billing/tfbaremos.h"
#include "billing/tfdiariofact.h"
#include "billing/tfexportardatos.h"
#include "billing/tfhonorarios.h"
#include "billing/tfhonorarioslistado.h"
#include "billing/tfrelser.h"
#include "billing/tfvispdtefact.h"

#include "billing/tfempresas.h"
#include "billing/tfformasp.h"
#include "billing/tfimprimefra.h"
#include "billing/tfmantiva2.h"
#include "billing/tfrservicios.h"
#include "billing/tfseguros.h"
#include "billing/tfservicios.h"
#include "billing/tfcobros.h"
#include "billing/tffacturarperiodo.h"
#include "billing/tffactmens.h"
#include "billing/tffraspdtescobro.h"
#include "core/guard.h"
#include "core/shellregistry.h"
#include "core/visitregistry.h"

void RegisterBillingFeature(ShellRegistry& r) {
  // The dialog is a temporary: it is built with the owner the shell passes as its parent, run by
  // exec until it closes, and destroyed at the end of the statement.
  r.AddMenuHandler("miEmpresasAutonomos", [](QWidget* owner) { TfEmpresas(owner).exec(); });
  r.AddMenuHandler("miSeguros", [](QWidget* owner) { TfSeguros(owner).exec(); });
  r.AddMenuHandler("miFormasdePago", [](QWidget* owner) { TfFormasp(owner).exec(); });
  r.AddMenuHandler("miServicios", [](QWidget* owner) { TfServicios(owner).exec(); });
  r.AddMenuHandler("miBaremos", [](QWidget* owner) { TfBaremos(owner).exec(); });
  r.AddMenuHandler("miCopiarBaremos", [](QWidget* owner) { TfCopiarBaremo(owner).exec(); });
  r.AddMenuHandler("miAumentarBaremos", [](QWidget* owner) { TfaumentarBaremo(owner).exec(); });
  r.AddMenuHandler("miIVA", [](QWidget* owner) { TfMantIva2(owner).exec(); });
  r.AddMenuHandler("miFacturacionmensual", [](QWidget* owner) { TfFactmens(owner).exec(); });
  r.AddMenuHandler("miFacturarperiodo", [](QWidget* owner) { TfFacturarPeriodo(owner).exec(); });
  r.AddMenuHandler("miIntroducciondecobros", [](QWidget* owner) { TfCobros(owner).exec(); });
  r.AddMenuHandler("miFacturaspendientesdecobro", [](QWidget* owner) { TfFrasPdtesCobro(owner).exec(); });
  r.AddMenuHandler("miDiariodecobros", [](QWidget* owner) { TfDiariocobros(owner).exec(); });
  r.AddMenuHandler("miImprimirFacturas", [](QWidget* owner) { TfImprimeFraPer(owner).exec(); });
  // Reports
  r.AddMenuHandler("miDiariodefacturacion", [](QWidget* owner) { TfDiariofact(owner).exec(); });
  r.AddMenuHandler("miVisitaspendientesdefacturar", [](QWidget* owner) { TfVispdtefact(owner).exec(); });
  r.AddMenuHandler("miHonorarios", [](QWidget* owner) { TfHonorarios(owner).exec(); });
  r.AddMenuHandler("miHonorariosListado", [](QWidget* owner) { TfHonorariosListado(owner).exec(); });
  // Services performed and the data export
  r.AddMenuHandler("miRelacindeservicios", [](QWidget* owner) { TfRelser(owner).exec(); });
  // Both menu names open the same export window, so either menu item reaches it.
  r.AddMenuHandler("miExportarDatos2", [](QWidget* owner) { TfExportarDatos(owner).exec(); });
  r.AddMenuHandler("miExportardatos", [](QWidget* owner) { TfExportarDatos(owner).exec(); });
  // The tab is described by this value: its name, caption and permiso are set here and handed to
  // AddPage together with the two callbacks.
  VisitPage servicios;
  servicios.name = QStringLiteral("TsServicios");
  servicios.caption = QStringLiteral("Servicios");
  servicios.permiso = 5;
  // Called with the open visit; each call returns a new page widget for the tab.
  servicios.create = [](const VisitaAbierta& v) -> QWidget* { return new TfrServicios(v); };
  // The page arrives as a plain QWidget. The cast makes a page of any other type load nothing, and
  // the pointer is captured by value so that Guarded can run the load.
  servicios.entered = [](QWidget* page, const VisitaAbierta&) {
    if (auto* s = qobject_cast<TfrServicios*>(page)) Guarded([s] { s->CargaPestanaServicios(); });
  };
  VisitRegistry::Instance().AddPage(servicios);
}
