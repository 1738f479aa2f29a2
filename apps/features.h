#pragma once
// Every feature folder's menu handlers and tiles, as the main window of clinora receives them.
class ShellRegistry;

void RegisterAllFeatures(ShellRegistry& r);
