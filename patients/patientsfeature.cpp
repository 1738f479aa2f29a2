#include "patients/patientsfeature.h"

#include "core/comms/tfsmsuno.h"
#include "core/shellregistry.h"
#include "patients/tfcamposp.h"
#include "patients/tfformularios.h"
#include "patients/tflayouts.h"
#include "patients/tflopd.h"
#include "patients/tfdocumentos.h"
#include "patients/tfdocumentosetiquetas.h"
#include "patients/tfordenplan.h"
#include "patients/tfpacientes.h"
#include "patients/tfparrafos.h"
#include "patients/tfpiepagina.h"
#include "patients/tfplantillas.h"
#include "patients/tfrectificahist.h"
#include "patients/tfsituacionpax.h"
#include "patients/tklindicepac.h"

void RegisterPatientsFeature(ShellRegistry& r) {
  // The patient list's copy loads on its own thread while the user works, so that the list's first
  // opening already answers from memory.
  r.AddLoginHandler([] { TklIndicePac::Instancia()->Inicia(); });
  r.AddMenuHandler("miPacientes", [](QWidget* owner) { TfPacientes(owner).exec(); });
  r.AddMenuHandler("miRectificarHistorias", [](QWidget* owner) { TfRectificaHist(owner).exec(); });
  r.AddMenuHandler("miDocumentos", [](QWidget* owner) { TfDocumentos(owner).exec(); });
  r.AddMenuHandler("miEtiquetasDoc", [](QWidget* owner) { TfDocumentosEtiquetas(owner).exec(); });
  r.AddMenuHandler("miCpPacientes", [](QWidget* owner) {
    TfCamposp w(QStringLiteral("HIST"), owner);
    w.setWindowTitle(QStringLiteral("Campos personalizados de Pacientes"));
    w.exec();
  });
  r.AddMenuHandler("miCpVisitas", [](QWidget* owner) {
    TfCamposp w(QStringLiteral("PAX"), owner);
    w.setWindowTitle(QStringLiteral("Campos personalizados de Visitas"));
    w.exec();
  });
  r.AddMenuHandler("miParrafos", [](QWidget* owner) { TfParrafos(owner).exec(); });
  r.AddMenuHandler("miPlantillas", [](QWidget* owner) { TfPlantillas(owner).exec(); });
  r.AddMenuHandler("miOrdenarplantillas", [](QWidget* owner) { TfOrdenplan(owner).exec(); });
  r.AddMenuHandler("miPiedepagina", [](QWidget* owner) { TfPiepagina(owner).exec(); });
  r.AddMenuHandler("miLOPD", [](QWidget* owner) { TfLopd(owner).exec(); });
  r.AddMenuHandler("miInformes", [](QWidget* owner) { TfInformes(owner).exec(); });
  r.AddMenuHandler("miImpresos", [](QWidget* owner) { TfImpresos(owner).exec(); });
  r.AddMenuHandler("miHistoriaClinica", [](QWidget* owner) { TfHistcli(owner).exec(); });
  r.AddMenuHandler("miSituacionPax", [](QWidget* owner) { TfSituacionPax(owner).exec(); });
  r.AddMenuHandler("miFormularios", [](QWidget* owner) { TfFormularios(owner).exec(); });
  r.AddMenuHandler("miEnviarSMS", [](QWidget* owner) { AbreSmsMenu(owner); });
}
