// Times the real start of clinora on a seeded database against a minimal Qt program that only opens
// the same three databases. Each run is a process of its own, timed from its launch until it says
// it is ready (a line on its standard output):
//   login: the start-up of the program up to its login window on screen;
//   menu:  the same start, the login answered as the tests answer it (the administrator, through
//          the window's own controls), up to the main window TfMenu with its menu and notepad shown;
//   bare:  QApplication and the three databases opened.
// Prints the times, both ratios and whether each is under its goal of 2.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "apps/features.h"
#include "core/shellregistry.h"
#include "shell/tfmenu.h"
#include "bench/goal.h"
#include "core/db/database.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/startup.h"
#include "core/tflogin.h"

namespace {

constexpr double kGoal = 2.0;
constexpr int kRuns = 5;

void Ready() {
  std::printf("listo\n");
  std::fflush(stdout);
}

// Calls `f` with the login window once it is on screen.
void AtLogin(std::function<void(TfLogin*)> f) {
  QTimer::singleShot(0, [f] {
    auto* login = qobject_cast<TfLogin*>(QApplication::activeModalWidget());
    if (login && login->isVisible())
      f(login);
    else
      AtLogin(f);
  });
}

// The program's own start, main window and login; `menu` false stops at the login window.
int RealStart(bool menu) {
  MessageRecorder quiet;  // boxes answered at once (none are expected on a seeded database)
  TfLogin::AdminSinContrasena = [] { return true; };
  StartOptions o;
  o.createMainWindow = [menu]() -> QWidget* {
    AtLogin([menu](TfLogin* login) {
      if (!menu) {
        Ready();
        login->reject();
        return;
      }
      login->Cb1->setCurrentIndex(login->Cb1->findText(QStringLiteral("Administrador")));
      login->Cb1Select();
      login->BbOkClick();
    });
    ShellRegistry features;
    RegisterAllFeatures(features);
    auto* w = new TfMenu(features);
    if (!w->swMedicoOk) {
      delete w;
      return nullptr;
    }
    QTimer::singleShot(0, w, [w] {  // runs once the loop has shown the window
      if (w->isVisible() && w->menuBar()->actions().size() > 0 && w->MemoNotas) Ready();
      QCoreApplication::exit(0);
    });
    return w;
  };
  return StartApplication(o);
}

int Bare(const QString& folder) {
  db::Database a, b, c;
  a.Open(folder + "clinora.db");
  b.Open(folder + "clinoradoc.db");
  c.Open(folder + "logs.db");
  Ready();
  return 0;
}

// Launch to "listo", in ns; -1 when the child never said it.
qint64 TimeChild(const QString& mode, const QString& folder) {
  QElapsedTimer t;
  QProcess p;
  t.start();
  p.start(QCoreApplication::applicationFilePath(), {mode, folder});
  qint64 ready = -1;
  QByteArray out;
  while (ready < 0 && p.waitForReadyRead(60000)) {
    out += p.readAllStandardOutput();
    if (out.contains("listo\n")) ready = t.nsecsElapsed();
  }
  p.waitForFinished(60000);
  if (ready < 0) std::fprintf(stderr, "%s: %s\n", qPrintable(mode), p.readAllStandardError().constData());
  return ready;
}

qint64 Best(const std::vector<qint64>& v) { return *std::min_element(v.begin(), v.end()); }
qint64 Median(std::vector<qint64> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  db::SetupFirebirdRoot();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");  // the children inherit it
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  SetProgramFileName("clinora");
  if (argc == 3) {  // a child: do one thing and end
    SetProgramFolder(QString::fromLocal8Bit(argv[2]));
    const QString mode = QString::fromLatin1(argv[1]);
    return mode == QLatin1String("bare") ? Bare(ProgramFolder()) : RealStart(mode == QLatin1String("menu"));
  }
  QTemporaryDir dir;
  SetProgramFolder(dir.path());
  {
    MessageRecorder quiet;
    StartOptions o;
    o.runLoop = false;
    o.createMainWindow = [] { return new QMainWindow; };
    for (int i = 0; i < 2; ++i) {  // creates and upgrades, then seeds
      StartApplication(o);
      delete MainWindow;
      MainWindow = nullptr;
      FreeGlobals();
    }
  }
  std::vector<qint64> login, menu, bare;
  for (int i = 0; i < kRuns; ++i) {
    login.push_back(TimeChild("login", ProgramFolder()));
    menu.push_back(TimeChild("menu", ProgramFolder()));
    bare.push_back(TimeChild("bare", ProgramFolder()));
  }
  for (const auto* v : {&login, &menu, &bare})
    if (std::any_of(v->begin(), v->end(), [](qint64 t) { return t < 0; })) {
      std::fprintf(stderr, "a run did not reach its window\n");
      return 2;
    }
  const double tLogin = Best(login) / 1e6, tMenu = Best(menu) / 1e6, tBare = Best(bare) / 1e6;
  const double rLogin = tLogin / tBare, rMenu = tMenu / tBare;
  std::printf("%d runs each, a whole process from its launch: best (median)\n", kRuns);
  std::printf("start to the login window:            %7.1f ms (%7.1f)\n", tLogin, Median(login) / 1e6);
  std::printf("start, login, main window with menu:  %7.1f ms (%7.1f)\n", tMenu, Median(menu) / 1e6);
  std::printf("bare program opening the databases:   %7.1f ms (%7.1f)\n", tBare, Median(bare) / 1e6);
  std::printf("ratio login window / bare: %.2f\nratio main window / bare:  %.2f\n", rLogin, rMenu);
  ReportGoal(rLogin < kGoal, "the login window in under twice the bare program's time");
  ReportGoal(rMenu < kGoal, "the main window in under twice the bare program's time");
  return 0;
}
