#include "patients/patientsfeature.h"

#include "core/shellregistry.h"
#include "patients/tfcamposp.h"
#include "patients/tfdocumentosetiquetas.h"
#include "patients/tfpacientes.h"
#include "patients/tfrectificahist.h"

void RegisterPatientsFeature(ShellRegistry& r) {
  r.AddMenuHandler("miPacientes", [](QWidget* owner) { TfPacientes(owner).exec(); });
  r.AddMenuHandler("miRectificarHistorias", [](QWidget* owner) { TfRectificaHist(owner).exec(); });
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
}
