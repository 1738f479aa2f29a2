#pragma once
class ShellRegistry;

// The diagnosis catalogue and its CIE-10 import, the allergy-test masters, and the visit window's
// "Pruebas" tab.
void RegisterDiagnosisFeature(ShellRegistry& r);
