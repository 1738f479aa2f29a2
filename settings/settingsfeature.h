#pragma once
// The main-menu items of the settings dialog and of the test kinds.
class ShellRegistry;

void RegisterSettingsFeature(ShellRegistry& r);
