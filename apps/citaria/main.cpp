#include <QLabel>
#include <QMainWindow>

#include "agenda/citariaenlace.h"
#include "core/guard.h"
#include "core/klapplication.h"
#include "core/startup.h"
#include "core/tkllog.h"

int main(int argc, char** argv) {
  if (!PantallaDisponible(argc, argv, "citaria")) return 1;
  KlApplication app(argc, argv);
  if (!NombreEjecutableValido() || !SetupDatabaseEngine()) return 1;  // before the first call into the client library
  ServidorCitaria servidor;
  StartOptions options;
  options.agenda = true;
  options.createMainWindow = [&servidor]() -> QWidget* {
    servidor.Escucha();  // from now on clinora raises this program instead of starting another
    if (!AsientaUsuarioCitaria(QCoreApplication::arguments().mid(1))) return nullptr;
    auto* w = new QMainWindow;
    w->setObjectName("TfAgendaTabs");
    w->setWindowTitle(QStringLiteral("Agenda"));
    auto* l = new QLabel(QStringLiteral("Agenda 2023 Kalvendra"), w);
    l->setAlignment(Qt::AlignCenter);
    w->setCentralWidget(l);
    w->resize(1024, 700);
    QApplication::setApplicationDisplayName(QStringLiteral("Agenda"));
    ComparaVersiones();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { Guarded([] { PostLog(33); }); });
    return w;
  };
  return StartApplication(options);
}
