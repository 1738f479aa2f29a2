#include <QLabel>
#include <QMainWindow>

#include "core/klapplication.h"
#include "core/startup.h"

int main(int argc, char** argv) {
  if (!PantallaDisponible(argc, argv, "citaria")) return 1;
  KlApplication app(argc, argv);
  if (!SetupDatabaseEngine()) return 1;  // before the first call into the client library
  StartOptions options;
  options.agenda = true;
  options.createMainWindow = [] {
    auto* w = new QMainWindow;
    w->setObjectName("TfAgendaTabs");
    w->setWindowTitle(QStringLiteral("Agenda"));
    auto* l = new QLabel(QStringLiteral("Agenda 2023 Kalvendra"), w);
    l->setAlignment(Qt::AlignCenter);
    w->setCentralWidget(l);
    w->resize(1024, 700);
    return w;
  };
  return StartApplication(options);
}
