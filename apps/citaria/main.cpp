#include <QLabel>
#include <QMainWindow>

#include "core/db/database.h"
#include "core/klapplication.h"
#include "core/startup.h"

int main(int argc, char** argv) {
  db::SetupFirebirdRoot();  // before the first call into the client library
  KlApplication app(argc, argv);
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
