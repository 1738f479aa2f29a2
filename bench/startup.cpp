// Times a start of clinora on a seeded database up to its main window, against a program that only
// opens the same three databases. Prints both and their ratio; fails when the ratio is 2 or more.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "core/db/database.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/startup.h"
#include "core/tklconfig.h"

namespace {

qint64 StartOnce() {
  klIni = TklIniValues();
  QElapsedTimer t;
  t.start();
  StartOptions o;
  o.runLoop = false;
  o.createMainWindow = [] { return new QMainWindow; };
  StartApplication(o);
  const qint64 ns = t.nsecsElapsed();
  delete MainWindow;
  MainWindow = nullptr;
  FreeGlobals();
  return ns;
}

qint64 OpenOnly(const QString& folder) {
  QElapsedTimer t;
  t.start();
  db::Database a, b, c;
  a.Open(folder + "clinora.db");
  b.Open(folder + "clinoradoc.db");
  c.Open(folder + "logs.db");
  QMainWindow w;
  return t.nsecsElapsed();
}

}  // namespace

int main(int argc, char** argv) {
  db::SetupFirebirdRoot();
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  QTemporaryDir dir;
  SetProgramFolder(dir.path());
  SetProgramFileName("clinora");
  MessageRecorder quiet;
  StartOnce();  // creates and upgrades
  StartOnce();  // seeds
  qint64 start = INT64_MAX, open = INT64_MAX;
  for (int i = 0; i < 5; ++i) {
    start = std::min(start, StartOnce());
    open = std::min(open, OpenOnly(ProgramFolder()));
  }
  const double ratio = double(start) / double(open);
  std::printf("start-up to main window: %.1f ms\nopening the three databases: %.1f ms\nratio: %.2f\n", start / 1e6,
              open / 1e6, ratio);
  return ratio < 2.0 ? 0 : 1;
}
