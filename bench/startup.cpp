// Times a start of clinora on a seeded database up to its main window against a minimal Qt program
// that only opens the same three databases; each is a process of its own, timed from its launch
// until it has done its work. Prints both and their ratio; fails when the ratio is 2 or more.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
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

int StartOnce() {
  MessageRecorder quiet;
  StartOptions o;
  o.runLoop = false;
  o.createMainWindow = [] { return new QMainWindow; };
  const int code = StartApplication(o);
  delete MainWindow;
  MainWindow = nullptr;
  FreeGlobals();
  return code;
}

int OpenOnly(const QString& folder) {
  db::Database a, b, c;
  a.Open(folder + "clinora.db");
  b.Open(folder + "clinoradoc.db");
  c.Open(folder + "logs.db");
  QMainWindow w;
  return 0;
}

qint64 TimeChild(const QString& mode, const QString& folder) {
  QElapsedTimer t;
  QProcess p;
  t.start();
  p.start(QCoreApplication::applicationFilePath(), {mode, folder});
  p.waitForFinished(60000);
  return t.nsecsElapsed();
}

}  // namespace

int main(int argc, char** argv) {
  db::SetupFirebirdRoot();
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  SetProgramFileName("clinora");
  if (argc == 3) {  // a child: do one thing and end
    SetProgramFolder(QString::fromLocal8Bit(argv[2]));
    return QString::fromLatin1(argv[1]) == QLatin1String("start") ? StartOnce() : OpenOnly(ProgramFolder());
  }
  QTemporaryDir dir;
  SetProgramFolder(dir.path());
  StartOnce();  // creates and upgrades
  StartOnce();  // seeds
  qint64 start = INT64_MAX, open = INT64_MAX;
  for (int i = 0; i < 5; ++i) {
    start = std::min(start, TimeChild("start", ProgramFolder()));
    open = std::min(open, TimeChild("open", ProgramFolder()));
  }
  const double ratio = double(start) / double(open);
  std::printf("start-up to main window: %.1f ms\nopening the three databases: %.1f ms\nratio: %.2f\n", start / 1e6,
              open / 1e6, ratio);
  return ratio < 2.0 ? 0 : 1;
}
