#pragma once
// The main-menu items of the patient files and their custom fields.
class ShellRegistry;

void RegisterPatientsFeature(ShellRegistry& r);
