/*
 * Installs the text-key chooser on the TextKeys door and registers the main-menu handlers under
 * their item names, each opening its dialog modally over the owner window that the registry passes
 * in.
 */
#include "admin/adminfeature.h"

#include <QApplication>
#include <QWidget>

#include "admin/tfaccesomenu.h"
#include "admin/tfacercade.h"
#include "admin/tfcopiaseg.h"
#include "admin/tfcopiasegrest.h"
#include "admin/tfmedicos.h"
#include "admin/tflimpieza.h"
#include "admin/tfnumeros.h"
#include "admin/tfpassword.h"
#include "admin/tfteclastxt.h"
#include "admin/tfverlogs.h"
#include "core/doors.h"
#include "core/msgbox.h"
#include "core/shellregistry.h"
#include "core/tklconfig.h"

void RegisterAdminFeature(ShellRegistry& r) {
  // The chooser opens the text-key dialog outside maintenance mode and returns the selected text
  // together with whether anything was changed in it.
  TextKeys().Elige = [](QWidget* owner) {
    TfTeclastxt t(owner);
    t.swModoMantenimiento = false;
    t.exec();
    return TextKeysDoor::Eleccion{t.TextoSeleccionado, t.swHanCambiadoAlgo};
  };
  r.AddMenuHandler("miCambiarmicontrasea", [](QWidget* owner) {
    CambiarMiContrasena(owner);
    // Once the password dialogs close, the owner window is brought back to the front and given
    // focus again.
    owner->raise();
    owner->activateWindow();
  });
  r.AddMenuHandler("miCambiocontraseaadministrador", [](QWidget* owner) {
    CambiarContrasenaAdministrador(owner);
  });
  r.AddMenuHandler("miMedicos", [](QWidget* owner) { TfMedicos(owner).exec(); });
  r.AddMenuHandler("miAccesoamenu", [](QWidget* owner) { TfAccesomenu(owner).exec(); });
  r.AddMenuHandler("miTeclasdetexto", [](QWidget* owner) { TfTeclastxt(owner).exec(); });
  r.AddMenuHandler("miCopiadeseguridad", [](QWidget* owner) { Tfcopiaseg(owner).exec(); });
  // The main window's backup on entry and exit ([Config] AutoBackupIn, AutoBackupOut).
  r.AddMenuHandler(kCopiaAutomatica, [](QWidget* owner) {
    Tfcopiaseg w(owner);
    // Runs the backup dialog in automatic mode instead of the interactive one.
    w.swAutomatico = true;
    w.exec();
  });
  r.AddMenuHandler("miVerLog", [](QWidget* owner) {
    // Any user whose Id is not -1 gets the message and never reaches the log viewer.
    if (klConfig->Usuario.Id != -1)
      return MsgInfo(QStringLiteral("Sólo el administrador puede ver el registro de actividad.\n\nInicie sesión como administrador."));
    Tfverlogs(owner).exec();
  });
  r.AddMenuHandler("miLimpieza", [](QWidget* owner) { TfLimpieza(owner).exec(); });
  r.AddMenuHandler("miAcercade", [](QWidget* owner) { TfAcercade(owner).exec(); });
  r.AddMenuHandler("miNumeros", [](QWidget* owner) { TfNumeros(owner).exec(); });
  r.AddMenuHandler("miRestaurarCopiadeseguridad", [](QWidget* owner) { Tfcopiasegrest(owner).exec(); });
}
