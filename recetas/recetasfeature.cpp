#include "recetas/recetasfeature.h"

#include "core/shellregistry.h"

void RegisterRecetasFeature(ShellRegistry&) {}
