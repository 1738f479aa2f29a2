#pragma once
// The features a test hands to the main window.
#include <QString>

#include "apps/features.h"
#include "core/shellregistry.h"

// What clinora hands to its main window.
inline ShellRegistry Features() {
  ShellRegistry r;
  RegisterAllFeatures(r);
  return r;
}

// The same, but for a program built without the window of `item`.
inline ShellRegistry FeaturesWithout(const QString& item) {
  const ShellRegistry all = Features();
  ShellRegistry r;
  for (const auto& [name, handler] : all.MenuHandlers())
    if (name != item) r.AddMenuHandler(name, handler);
  for (const auto& login : all.LoginHandlers()) r.AddLoginHandler(login);
  return r;
}
