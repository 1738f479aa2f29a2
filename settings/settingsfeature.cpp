/*
 * Registers two main-menu handlers by item name; each opens its dialog modally over the window the
 * shell passes in.
 */
#include "settings/settingsfeature.h"

#include <QWidget>

#include "core/shellregistry.h"
#include "settings/tfconfig.h"
#include "settings/tfconfigpruebas.h"

void RegisterSettingsFeature(ShellRegistry& r) {
  r.AddMenuHandler("miConfiguracion", [](QWidget* owner) { TfConfig(owner).exec(); });
  r.AddMenuHandler("miConfigPruebas", [](QWidget* owner) { TfConfigPruebas(owner).exec(); });
}
