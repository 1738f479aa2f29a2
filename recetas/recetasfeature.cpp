#include "recetas/recetasfeature.h"

#include "core/shellregistry.h"
#include "core/visitregistry.h"
#include "recetas/tfrecetasof.h"

void RegisterRecetasFeature(ShellRegistry&) {
  VisitRegistry::Instance().AddHandler(kRecetas, [](const VisitaAbierta& v) {
    TfRecetasOf w(v.ventana, v.IdVisita(), v.Historia());
    w.exec();
  });
}
