#pragma once
class ShellRegistry;

// The appointment book on the main menu and in the visit journal.
void RegisterAgendaFeature(ShellRegistry& r);
