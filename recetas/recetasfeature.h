#pragma once
// The prescriptions of a visit: the report tab's "Recetas" button.
class ShellRegistry;

void RegisterRecetasFeature(ShellRegistry& r);
