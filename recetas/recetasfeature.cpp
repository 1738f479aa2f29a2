/*
 * Registers the prescription feature with the shell. A kRecetas visit handler opens the
 * prescription dialog modally on the visit's window. Three menu entries each open their dialog
 * modally, and the report designer's sample-data hook is set.
 */
#include "recetas/recetasfeature.h"

#include "core/doors.h"
#include "core/shellregistry.h"
#include "core/visitregistry.h"
#include "recetas/imprimereceta.h"
#include "recetas/tfmedicamentos.h"
#include "recetas/tfrecetasimport.h"
#include "recetas/tfrecetaslistado.h"
#include "recetas/tfrecetasof.h"

void RegisterRecetasFeature(ShellRegistry& r) {
  VisitRegistry::Instance().AddHandler(kRecetas, [](const VisitaAbierta& v) {
    TfRecetasOf w(v.ventana, v.IdVisita(), v.Historia());
    w.exec();
  });
  r.AddMenuHandler("miMedicamentos", [](QWidget* owner) { TfMedicamentos(owner).exec(); });
  r.AddMenuHandler("miListadoderecetas", [](QWidget* owner) { TfRecetasListado(owner).exec(); });
  r.AddMenuHandler("miImportarficheroXML", [](QWidget* owner) { TfRecetasImport(owner).exec(); });
  // The designer's test data comes from the newest stored prescription through RecetaParaDisenar,
  // which reports failures in *error.
  Prescriptions().DatosDePrueba = [](TklReport& informe, QString* error) { return RecetaParaDisenar(informe, error); };
}
