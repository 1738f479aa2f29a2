#include <QMainWindow>

#include "agenda/agendafeature.h"
#include "agenda/agendaprincipal.h"
#include "agenda/citariaenlace.h"
#include "agenda/tfagendatabs.h"
#include "core/klapplication.h"
#include "core/shellregistry.h"
#include "core/startup.h"

int main(int argc, char** argv) {
  if (!PantallaDisponible(argc, argv, "citaria")) return 1;
  KlApplication app(argc, argv);
  if (!NombreEjecutableValido() || !SetupDatabaseEngine()) return 1;  // before the first call into the client library
  ShellRegistry registro;
  RegisterAgendaFeature(registro);  // the day view's "Festivos" and "Configuración"
  ServidorCitaria servidor;
  StartOptions options;
  options.agenda = true;
  options.createMainWindow = [&servidor]() -> QWidget* {
    servidor.Escucha();  // from now on clinora raises this program instead of starting another
    if (!AsientaUsuarioCitaria(QCoreApplication::arguments().mid(1))) return nullptr;
    QMainWindow* w = CreaAgendaPrincipal();
    if (auto* tabs = qobject_cast<TfAgendaTabs*>(w)) servidor.alCerrar = [tabs] { tabs->CierraPorMensaje(); };
    ComparaVersiones();
    return w;
  };
  return StartApplication(options);
}
