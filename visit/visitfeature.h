#pragma once
class ShellRegistry;

// The visit window and the coded-diagnoses catalogue on the main menu; the catalogue for the
// diagnoses tab.
void RegisterVisitFeature(ShellRegistry& r);
