// Times the real start of clinora on a seeded database against a minimal Qt program that only opens
// the same three databases. Each run is a process of its own, timed from its launch until it says
// it is ready (a line on its standard output):
//   login: the start-up of the program up to its login window on screen;
//   menu:  the same start, the login answered as the tests answer it (the administrator, through
//          the window's own controls), up to the main window TfMenu with its menu and notepad shown;
//   news:  the same as menu with the "Novedades" tab opening its page from a local HTTP server,
//          timed to the same moment; the time until the page has loaded is printed besides;
//   bare:  QApplication and the three databases opened;
//   bare-gl: the same with Qt::AA_ShareOpenGLContexts set before QApplication (what the OpenGL
//          context sharing WebEngine needs costs when it is made at every start), printed besides.
// Prints the times, the ratios and whether each is under its goal: 2 against the bare program, and
// 1.1 for the main window with the news tab against the main window without it.
// --smoke: one run of each, no goals.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QLabel>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <unistd.h>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "core/tklconfig.h"
#include "core/tklinifile.h"

namespace {

constexpr double kGoal = 2.0;
constexpr double kNewsGoal = 1.1;
int kRuns = 5;

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}
void Ready() { Say("listo"); }

// The news page, served on 127.0.0.1 from a thread of its own while the parent waits for its children.
class NewsServer : public QThread {
 public:
  quint16 port = 0;
  void Start() {
    start();
    while (!ready_.loadAcquire()) msleep(5);
  }

 protected:
  void run() override {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    port = server.serverPort();
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
          if (!s->readAll().contains("\r\n\r\n")) return;
          const QByteArray body = "<html><head><title>Novedades</title></head><body><h1>Novedades</h1>"
                                  "<p>Nuevas funciones de esta versión.</p></body></html>";
          s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
          s->disconnectFromHost();
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    ready_.storeRelease(1);
    exec();
  }

 private:
  QAtomicInt ready_;
};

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

// Calls `f` on the loop's next turn after `w` has painted for the first time.
class OnFirstPaint : public QObject {
 public:
  OnFirstPaint(QWidget* w, std::function<void()> f) : QObject(w), f_(std::move(f)) { w->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && f_) {
      o->removeEventFilter(this);
      QTimer::singleShot(0, parent(), std::exchange(f_, nullptr));
    }
    return false;
  }

 private:
  std::function<void()> f_;
};

// The program's own start, main window and login; `menu` false stops at the login window; `news`
// opens the news page as the program does.
int RealStart(bool menu, bool news) {
  MessageRecorder quiet;  // boxes answered at once (none are expected on a seeded database)
  TfMenu::swAbrirNovedades = news;
  TfLogin::AdminSinContrasena = [] { return true; };
  StartOptions o;
  o.createMainWindow = [menu, news]() -> QWidget* {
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
    // Ready once the window has painted its menu for the first time.
    auto* painted = new OnFirstPaint(w->menuBar(), [w, news] {
      if (!w->isVisible() || w->menuBar()->actions().isEmpty() || !w->MemoNotas) {
        QCoreApplication::exit(1);
        return;
      }
      Ready();
      if (!news) {
        QCoreApplication::exit(0);
        return;
      }
      // The page has loaded when its link to the outside browser is there.
      auto* poll = new QTimer(w);
      QObject::connect(poll, &QTimer::timeout, w, [w] {
        if (w->LbEnlace && !w->LbEnlace->parentWidget()->isHidden()) {
          Say("cargada");
          QCoreApplication::exit(0);
        }
      });
      poll->start(5);
      QTimer::singleShot(30000, w, [] { QCoreApplication::exit(0); });
    });
    (void)painted;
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

// Launch to "listo", in ns; -1 when the child never said it. `loaded` gets the time to "cargada".
qint64 TimeChild(const QString& mode, const QString& folder, qint64* loaded = nullptr) {
  QElapsedTimer t;
  QProcess p;
  t.start();
  p.start(QCoreApplication::applicationFilePath(), {mode, folder});
  qint64 ready = -1;
  QByteArray out;
  while ((ready < 0 || (loaded && *loaded < 0)) && p.waitForReadyRead(60000)) {
    out += p.readAllStandardOutput();
    if (ready < 0 && out.contains("listo\n")) ready = t.nsecsElapsed();
    if (loaded && *loaded < 0 && out.contains("cargada\n")) *loaded = t.nsecsElapsed();
  }
  p.waitForFinished(60000);
  if (ready < 0 || (loaded && *loaded < 0)) std::fprintf(stderr, "%s: %s\n", qPrintable(mode), p.readAllStandardError().constData());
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
  // Chromium under WebEngine runs as root only without its sandbox.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  const bool smoke = SmokeRun(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "bare-gl") == 0) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  SetProgramFileName("clinora");
  if (argc == 3) {  // a child: do one thing and end
    SetProgramFolder(QString::fromLocal8Bit(argv[2]));
    const QString mode = QString::fromLatin1(argv[1]);
    if (mode.startsWith(QLatin1String("bare"))) return Bare(ProgramFolder());
    return RealStart(mode != QLatin1String("login"), mode == QLatin1String("news"));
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
  NewsServer server;
  server.Start();
  TklIniFile(IniFileName()).WriteString("Config", "UrlNovedades", QStringLiteral("http://127.0.0.1:%1/novedades").arg(server.port));
  if (smoke) kRuns = 1;
  if (!smoke) TimeChild("news", ProgramFolder());  // WebEngine's first start fills its caches
  std::vector<qint64> login, menu, news, loaded, bare, bareGl;
  for (int i = 0; i < kRuns; ++i) {
    login.push_back(TimeChild("login", ProgramFolder()));
    menu.push_back(TimeChild("menu", ProgramFolder()));
    qint64 l = -1;
    news.push_back(TimeChild("news", ProgramFolder(), &l));
    loaded.push_back(l);
    bare.push_back(TimeChild("bare", ProgramFolder()));
    bareGl.push_back(TimeChild("bare-gl", ProgramFolder()));
  }
  server.quit();
  server.wait();
  for (const auto* v : {&login, &menu, &news, &loaded, &bare, &bareGl})
    if (std::any_of(v->begin(), v->end(), [](qint64 t) { return t < 0; })) {
      std::fprintf(stderr, "a run did not reach its window\n");
      return 2;
    }
  const double tLogin = Best(login) / 1e6, tMenu = Best(menu) / 1e6, tBare = Best(bare) / 1e6;
  const double tNews = Best(news) / 1e6;
  const double rLogin = tLogin / tBare, rMenu = tMenu / tBare, rNews = tNews / tMenu;
  std::printf("%d runs each, a whole process from its launch: best (median)\n", kRuns);
  std::printf("start to the login window:            %7.1f ms (%7.1f)\n", tLogin, Median(login) / 1e6);
  std::printf("start, login, main window with menu:  %7.1f ms (%7.1f)\n", tMenu, Median(menu) / 1e6);
  std::printf("the same with the news tab:           %7.1f ms (%7.1f)\n", tNews, Median(news) / 1e6);
  std::printf("  its news page loaded:               %7.1f ms (%7.1f)\n", Best(loaded) / 1e6, Median(loaded) / 1e6);
  std::printf("bare program opening the databases:   %7.1f ms (%7.1f)\n", tBare, Median(bare) / 1e6);
  std::printf("  the same sharing OpenGL contexts:   %7.1f ms (%7.1f)\n", Best(bareGl) / 1e6, Median(bareGl) / 1e6);
  std::printf("ratio login window / bare: %.2f\nratio main window / bare:  %.2f\n", rLogin, rMenu);
  std::printf("ratio main window with news / without: %.2f\n", rNews);
  if (smoke) return 0;
  ReportGoal(rLogin < kGoal, "the login window in under twice the bare program's time");
  ReportGoal(rMenu < kGoal, "the main window in under twice the bare program's time");
  ReportGoal(rNews <= kNewsGoal, "the main window with the news tab within 1.1 times the time without it");
  return 0;
}
