#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include "core/db/database.h"
#include "core/startup.h"
#include "core/tklconfig.h"

int main(int argc, char** argv) {
  db::SetupFirebirdRoot();  // before the first call into the client library
  QApplication app(argc, argv);
  StartOptions options;
  options.createMainWindow = [] {
    auto* w = new QMainWindow;
    w->setObjectName("TfMenu");
    w->setWindowTitle(klConfig->Distribuidor.NomComercial);
    auto* banner = new QLabel(klConfig->Distribuidor.Banner, w);
    banner->setAlignment(Qt::AlignCenter);
    w->setCentralWidget(banner);
    w->statusBar()->showMessage(klConfig->GetRnom());
    w->resize(1024, 700);
    return w;
  };
  return StartApplication(options);
}
