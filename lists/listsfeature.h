#pragma once
class ShellRegistry;

// The patient and visit lists and the statistics on the main menu.
void RegisterListsFeature(ShellRegistry& r);
