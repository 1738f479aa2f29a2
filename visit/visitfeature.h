#pragma once
class ShellRegistry;

// The visit window on the main menu.
void RegisterVisitFeature(ShellRegistry& r);
