#pragma once
// The main-menu items of the patient files and their custom fields; the patient door.
class ShellRegistry;

void RegisterPatientsFeature(ShellRegistry& r);
