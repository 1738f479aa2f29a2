#include <QApplication>

#include "admin/tfmenu.h"
#include "admin/tfpassword.h"
#include "core/msgbox.h"
#include "core/startup.h"
#include "core/tflogin.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (!SetupDatabaseEngine()) return 1;  // before the first call into the client library
  TfLogin::AdminSinContrasena = [] {
    ShowMessage(QStringLiteral("El usuario Administrador no tiene contraseña.\n\nIntroduzca ahora la contraseña del "
                               "Administrador para poder continuar."),
                QStringLiteral("Info"), MsgIcon::Information);
    return CambiarContrasenaAdministrador();
  };
  StartOptions options;
  options.createMainWindow = []() -> QWidget* {
    auto* menu = new TfMenu;
    if (menu->swMedicoOk) return menu;
    delete menu;
    return nullptr;
  };
  return StartApplication(options);
}
