/*
 * Starts clinora: it checks that a screen is available, then sets up the database engine before
 * any call into the client library, then starts the shell with the menu of every registered
 * feature as the main window. The login's hook for an administrator with no password shows a
 * notice and then returns the result of the administrator's password change.
 */
#include "admin/tfpassword.h"
#include "apps/features.h"
#include "core/klapplication.h"
#include "core/msgbox.h"
#include "core/shellregistry.h"
#include "core/startup.h"
#include "core/tflogin.h"
#include "shell/tfmenu.h"

int main(int argc, char** argv) {
  if (!PantallaDisponible(argc, argv, "clinora")) return 1;
  KlApplication app(argc, argv);
  if (!NombreEjecutableValido() || !SetupDatabaseEngine()) return 1;  // before the first call into the client library
  TfLogin::AdminSinContrasena = [] {
    ShowMessage(QStringLiteral("El usuario Administrador no tiene contraseña.\n\nIntroduzca ahora la contraseña del "
                               "Administrador para poder continuar."),
                QStringLiteral("Info"), MsgIcon::Information);
    return CambiarContrasenaAdministrador();
  };
  ShellRegistry features;
  RegisterAllFeatures(features);
  StartOptions options;
  // The menu is kept only when its swMedicoOk is set; otherwise it is deleted here and nullptr is
  // returned in its place.
  options.createMainWindow = [&features]() -> QWidget* {
    auto* menu = new TfMenu(features);
    if (menu->swMedicoOk) return menu;
    delete menu;
    return nullptr;
  };
  return StartApplication(options);
}
