// The "Novedades" and "Navegador" tabs on real web views, fed by an HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <unistd.h>

#include <optional>

#include "apps/features.h"
#include "core/filehelpers.h"
#include "core/msgbox.h"
#include "core/shellregistry.h"
#include "core/tflogin.h"
#include "core/tklconfig.h"
#include "core/tklinifile.h"
#include "servers.h"
#include "shell/tfmenu.h"
#include "shell/webview.h"
#include "testenv.h"
#include "widgettools.h"

// Under AddressSanitizer: Chromium inside Qt WebEngine frees some of its own objects through a pointer
// of another size, which ASan reports from Qt's library as a new/delete mismatch. Only this program
// (the shell's tests) turns that one check off; every other check stays.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// Serves `pages` by path (the query is ignored) and records every request's target.
class PaginasWeb : public QTcpServer {
 public:
  PaginasWeb() { listen(QHostAddress::LocalHost, 0); }
  QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }
  QMap<QByteArray, QByteArray> pages;
  QList<QByteArray> targets;
  bool Requested(const QByteArray& path) const {
    for (const QByteArray& t : targets)
      if (t == path || t.startsWith(path + '?')) return true;
    return false;
  }

 protected:
  void incomingConnection(qintptr fd) override {
    auto* s = new QTcpSocket(this);
    s->setSocketDescriptor(fd);
    connect(s, &QTcpSocket::readyRead, s, [this, s] {
      s->setProperty("req", s->property("req").toByteArray() + s->readAll());
      const QByteArray req = s->property("req").toByteArray();
      if (!req.contains("\r\n\r\n")) return;
      const QByteArray target = req.split(' ').value(1);
      targets << target;
      const QByteArray path = target.split('?').value(0);
      const bool found = pages.contains(path);
      const QByteArray body = found ? pages[path] : QByteArray("<html><title>404</title></html>");
      s->write((found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
               QByteArray("\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: ") +
               QByteArray::number(body.size()) + "\r\n\r\n" + body);
      s->disconnectFromHost();
    });
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  }
};

QByteArray Pagina(const char* title, const char* body = "") {
  return QByteArray("<html><head><title>") + title + "</title></head><body>" + body + "</body></html>";
}

QWebEngineView* View(const std::unique_ptr<TWebView>& v) { return v ? qobject_cast<QWebEngineView*>(v->Widget()) : nullptr; }

QString LastNewsTitle() { return TestApp::Text("select valorc from config2 where usu=-1 and opcion='LastNewsTitle'"); }

// The main window of the administrator, shown, with the news page opened at `newsUrl`.
struct Menu {
  ShellRegistry features;
  std::unique_ptr<TfMenu> w;
  explicit Menu(const QString& newsUrl) {
    TklIniFile(IniFileName()).WriteString("Config", "UrlNovedades", newsUrl);
    TfMenu::swAbrirNovedades = true;
    RegisterAllFeatures(features);
    TfLogin::AdminSinContrasena = [] { return true; };
    AnswerLoginAsAdministrator();
    w = std::make_unique<TfMenu>(features);
    TfLogin::AdminSinContrasena = nullptr;
  }
  ~Menu() { TfMenu::swAbrirNovedades = false; }
  TfMenu* operator->() const { return w.get(); }
};

// Waits for the next finished load of `view` (made on demand, hence the getter).
bool NextLoad(const std::function<QWebEngineView*()>& view, const std::function<void()>& act) {
  std::unique_ptr<QSignalSpy> spy;
  if (view()) spy = std::make_unique<QSignalSpy>(view(), &QWebEngineView::loadFinished);
  act();
  if (!spy) {
    if (!QTest::qWaitFor([&] { return view() != nullptr; }, 5000)) return false;
    spy = std::make_unique<QSignalSpy>(view(), &QWebEngineView::loadFinished);
  }
  return spy->count() > 0 || spy->wait(15000);
}

QString Html(QWebEngineView* view) {
  QString out;
  bool done = false;
  view->page()->toHtml([&](const QString& h) {
    out = h;
    done = true;
  });
  (void)QTest::qWaitFor([&] { return done; }, 5000);
  return out;
}

QVariant RunJs(QWebEngineView* view, const QString& js) {
  QVariant out;
  bool done = false;
  view->page()->runJavaScript(js, [&](const QVariant& v) {
    out = v;
    done = true;
  });
  (void)QTest::qWaitFor([&] { return done; }, 5000);
  return out;
}

// A real mouse click (a user gesture, which pop-ups need) on the element with that id.
void Click(QWebEngineView* view, const char* id) {
  const QVariantList c = RunJs(view, QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                                    "return [r.left+r.width/2, r.top+r.height/2];})()")
                                         .arg(id))
                             .toList();
  ASSERT_EQ(c.size(), 2) << id;
  QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(c[0].toInt(), c[1].toInt()));
}

// Records what would go to the desktop's handlers (mail client, other programs).
class Escritorio : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public Q_SLOTS:
  void Abre(const QUrl& u) { urls << u; }
};

}  // namespace

TEST(WebTabs, NewsPageIsAnnouncedOnceAndAFailedLoadShowsALocalPage) {
  TestApp app;
  MessageRecorder boxes;
  PaginasWeb web;
  web.pages["/clientes/index2.php"] = Pagina("Novedades 1");
  Menu menu(web.Url("/clientes/index2.php"));
  ASSERT_TRUE(menu->swMedicoOk);
  klConfig->SetRnom("Clínica Pérez & Hijos");
  auto news = [&] { return View(menu->WebNovedades); };

  // Loaded only once the window has painted, with the encoded query: the web engine's start never
  // delays the window's first paint.
  std::optional<bool> viewAtFirstPaint;
  EventWatcher painted(menu->menuBar(), QEvent::Paint, [&] {
    if (!viewAtFirstPaint) viewAtFirstPaint = menu->WebNovedades != nullptr;
  });
  menu->show();
  EXPECT_EQ(news(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewAtFirstPaint.has_value(); }, 5000));
  EXPECT_FALSE(*viewAtFirstPaint);
  ASSERT_TRUE(QTest::qWaitFor([&] { return news() && news()->title() == "Novedades 1"; }, 15000));
  ASSERT_EQ(web.targets.size(), 1);
  const QByteArray target = web.targets[0];
  EXPECT_TRUE(target.contains("?dis=" + QByteArray::number(klConfig->Distribuidor.Codigo) +
                              "&usu=Cl%C3%ADnica%20P%C3%A9rez%20%26%20Hijos&ver="))
      << target.constData();

  // The first title is remembered silently; a changed one brings the tab to the front once.
  ASSERT_TRUE(QTest::qWaitFor([] { return LastNewsTitle() == "NOVEDADES 1"; }, 5000));
  EXPECT_TRUE(menu->LbEnlace->text().contains(">Abrir esta página en mi navegador</a>"));
  EXPECT_TRUE(menu->LbEnlace->toolTip().startsWith(web.Url("/clientes/index2.php?dis=")));
  EXPECT_FALSE(menu->LbEnlace->parentWidget()->isHidden());
  EXPECT_EQ(menu->PageControl1->currentIndex(), 0);
  web.pages["/clientes/index2.php"] = Pagina("Novedades 2");
  menu->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(menu.operator->()));
  ASSERT_TRUE(NextLoad(news, [&] { menu->AbreNovedades(); }));
  ASSERT_TRUE(QTest::qWaitFor([] { return LastNewsTitle() == "NOVEDADES 2"; }, 5000));
  EXPECT_EQ(menu->PageControl1->currentIndex(), 2);
  // The main window is the active one: the balloon says how to go back.
  ASSERT_TRUE(menu->BalloonHint1->isVisible());
  EXPECT_EQ(menu->BalloonHint1->Title, "Info");
  EXPECT_EQ(menu->BalloonHint1->Text, "Novedades sobre el programa Kalvendra\rClique sobre la pestaña \"Escritorio\"\r"
                                      "de la parte superior para volver al escritorio.\r");
  menu->BalloonHint1->hide();
  menu->PageControl1->setCurrentIndex(0);
  ASSERT_TRUE(NextLoad(news, [&] { menu->AbreNovedades(); }));
  QTest::qWait(300);
  EXPECT_EQ(menu->PageControl1->currentIndex(), 0);

  // Looking at the tab already: nothing is compared or stored. An ignored title counts as none.
  menu->PageControl1->setCurrentIndex(2);
  web.pages["/clientes/index2.php"] = Pagina("Novedades 3");
  ASSERT_TRUE(NextLoad(news, [&] { menu->AbreNovedades(); }));
  menu->PageControl1->setCurrentIndex(0);
  web.pages["/clientes/index2.php"] = Pagina("Morvelt clientes ?");
  ASSERT_TRUE(NextLoad(news, [&] { menu->AbreNovedades(); }));
  QTest::qWait(300);
  EXPECT_EQ(LastNewsTitle(), "NOVEDADES 2");
  EXPECT_EQ(menu->PageControl1->currentIndex(), 0);

  // Another window active: the tab comes to the front without the balloon.
  {
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    web.pages["/clientes/index2.php"] = Pagina("Novedades 4");
    ASSERT_TRUE(NextLoad(news, [&] { menu->AbreNovedades(); }));
    ASSERT_TRUE(QTest::qWaitFor([] { return LastNewsTitle() == "NOVEDADES 4"; }, 5000));
    EXPECT_EQ(menu->PageControl1->currentIndex(), 2);
    EXPECT_FALSE(menu->BalloonHint1->isVisible());
    menu->PageControl1->setCurrentIndex(0);
  }

  // A refused connection: a local Spanish page, no box, nothing stored.
  TklIniFile(IniFileName()).WriteString("Config", "UrlNovedades", QStringLiteral("http://127.0.0.1:%1/n.php").arg(ClosedPort()));
  ASSERT_TRUE(NextLoad(news, [&] { menu->AbreNovedades(); }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Html(news()).contains("Novedades no disponibles"); }, 10000));
  EXPECT_TRUE(Html(news()).contains("Compruebe la conexión a Internet"));
  QTest::qWait(300);
  EXPECT_TRUE(boxes.messages.empty());
  EXPECT_EQ(LastNewsTitle(), "NOVEDADES 4");
  EXPECT_EQ(menu->PageControl1->currentIndex(), 0);
  menu->close();
}

// Links to other schemes, new windows and typed local addresses open nothing; http links do.
TEST(WebTabs, OnlyHttpAndHttpsOpenAndNoWindowIsEverMade) {
  TestApp app;
  PaginasWeb web;
  const QByteArray passwd = "file:///etc/passwd";
  const QByteArray a = "<p><a id=%1 href='%2'>%1</a></p>";
  QByteArray enlaces = "<button id=w onclick=\"window.open('/ventana')\">w</button>";
  const QList<std::pair<const char*, QByteArray>> refused = {
      {"f", passwd}, {"m", "mailto:a@b.es"}, {"k", "kalvtest:abre"}, {"x", "ftp://127.0.0.1/x"}, {"b", "/nueva"}};
  for (const auto& [id, href] : refused)
    enlaces += QByteArray(a).replace("%1", id).replace("%2", href).replace("<a ", id == QByteArray("b") ? "<a target=_blank " : "<a ");
  enlaces += "<p><a id=h href='/permitida'>h</a></p>";
  web.pages["/enlaces"] = Pagina("Enlaces", enlaces.constData());
  web.pages["/permitida"] = Pagina("Permitida");
  Escritorio escritorio;
  for (const char* scheme : {"mailto", "kalvtest", "ftp", "file"}) QDesktopServices::setUrlHandler(scheme, &escritorio, "Abre");
  Menu menu(web.Url("/nada"));
  menu->show();
  EXPECT_FALSE(menu->PageControl1->isTabVisible(3));  // the browser's tab is made hidden
  menu->PageControl1->setTabVisible(3, true);
  menu->PageControl1->setCurrentIndex(3);

  auto view = [&] { return View(menu->WebNavegador); };
  menu->CbUrl->setEditText(web.Url("/enlaces"));
  ASSERT_TRUE(NextLoad(view, [&] { QTest::keyClick(menu->CbUrl->lineEdit(), Qt::Key_Return); }));
  EXPECT_EQ(view()->title(), "Enlaces");
  QWebEngineProfile* profile = view()->page()->profile();
  EXPECT_TRUE(profile->isOffTheRecord());
  for (auto at : {QWebEngineSettings::LocalContentCanAccessFileUrls, QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                  QWebEngineSettings::JavascriptCanOpenWindows})
    EXPECT_FALSE(profile->settings()->testAttribute(at)) << at;
  QSignalSpy urls(view(), &QWebEngineView::urlChanged);
  const int windows = QApplication::topLevelWidgets().size();
  for (const auto& [id, href] : refused) Click(view(), id);
  Click(view(), "w");
  RunJs(view(), QStringLiteral("window.open('/ventana'); window.open('%1')").arg(QString::fromLatin1(passwd)));
  QTest::qWait(500);
  EXPECT_EQ(view()->url(), QUrl(web.Url("/enlaces")));
  // The one http link does open, in the same view, and counts in the history but not in the list.
  ASSERT_TRUE(NextLoad(view, [&] { Click(view(), "h"); }));
  EXPECT_EQ(view()->title(), "Permitida");
  EXPECT_FALSE(web.Requested("/nueva"));
  EXPECT_FALSE(web.Requested("/ventana"));
  EXPECT_TRUE(escritorio.urls.isEmpty()) << escritorio.urls.value(0).toString().toStdString();
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
  for (const auto& args : urls) EXPECT_EQ(args[0].toUrl().scheme(), "http") << args[0].toUrl().toString().toStdString();
  EXPECT_EQ(menu->Historial.HistoryList, QStringList({web.Url("/enlaces"), web.Url("/permitida")}));
  EXPECT_EQ(menu->Historial.Addresses, QStringList({web.Url("/enlaces")}));
  for (const char* scheme : {"mailto", "kalvtest", "ftp", "file"}) QDesktopServices::unsetUrlHandler(scheme);

  // A local address typed in the box is not even tried.
  menu->CbUrl->setEditText(QString::fromLatin1(passwd));
  QTest::keyClick(menu->CbUrl->lineEdit(), Qt::Key_Return);
  QTest::qWait(300);
  EXPECT_EQ(view()->url(), QUrl(web.Url("/permitida")));
  EXPECT_EQ(menu->Historial.Addresses, QStringList({web.Url("/enlaces")}));
  menu->close();
}

TEST(WebTabs, BrowserHistoryAndItsAddressList) {
  TestApp app;
  PaginasWeb web;
  for (int i = 1; i <= 30; ++i) web.pages["/p" + QByteArray::number(i)] = Pagina(QByteArray("P" + QByteArray::number(i)).constData());
  auto p = [&](int i) { return web.Url(QStringLiteral("/p%1").arg(i)); };
  {
    Menu menu(web.Url("/nada"));
    menu->show();
    auto view = [&] { return View(menu->WebNavegador); };
    auto typed = [&](int i) {
      menu->CbUrl->setEditText(p(i));
      return NextLoad(view, [&] { QTest::keyClick(menu->CbUrl->lineEdit(), Qt::Key_Return); });
    };
    auto click = [&](QPushButton* b) { return NextLoad(view, [&] { b->click(); }); };
    EXPECT_FALSE(menu->BbAnterior->isEnabled());
    EXPECT_FALSE(menu->BbSiguiente->isEnabled());
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(typed(i));
    EXPECT_TRUE(menu->BbAnterior->isEnabled());
    EXPECT_FALSE(menu->BbSiguiente->isEnabled());

    // Back twice, then a new address drops the current entry and those after it.
    ASSERT_TRUE(click(menu->BbAnterior));
    EXPECT_EQ(view()->title(), "P2");
    ASSERT_TRUE(click(menu->BbAnterior));
    EXPECT_EQ(view()->title(), "P1");
    EXPECT_EQ(menu->CbUrl->currentText(), p(1));
    EXPECT_FALSE(menu->BbAnterior->isEnabled());
    EXPECT_TRUE(menu->BbSiguiente->isEnabled());
    ASSERT_TRUE(click(menu->BbSiguiente));
    EXPECT_EQ(view()->title(), "P2");
    ASSERT_TRUE(typed(4));
    EXPECT_EQ(menu->Historial.HistoryList, QStringList({p(1), p(4)}));
    EXPECT_FALSE(menu->BbSiguiente->isEnabled());
    // Going back is no typing: the list keeps its order.
    EXPECT_EQ(menu->Historial.Addresses, QStringList({p(4), p(3), p(2), p(1)}));

    // Picking an address from the list moves it to the top; refreshing does not.
    const int at = menu->CbUrl->findText(p(2));
    menu->CbUrl->setCurrentIndex(at);
    ASSERT_TRUE(NextLoad(view, [&] { Q_EMIT menu->CbUrl->activated(at); }));
    EXPECT_EQ(view()->title(), "P2");
    EXPECT_EQ(menu->Historial.Addresses, QStringList({p(2), p(4), p(3), p(1)}));
    menu->CbUrl->setEditText(p(3));
    ASSERT_TRUE(click(menu->BbRefrescar));
    EXPECT_EQ(view()->title(), "P3");
    EXPECT_EQ(menu->Historial.Addresses.first(), p(2));

    // The 21st distinct address drops the oldest.
    for (int i = 5; i <= 21; ++i) ASSERT_TRUE(typed(i));
    EXPECT_EQ(menu->Historial.Addresses.size(), 20);
    EXPECT_EQ(menu->CbUrl->count(), 20);
    EXPECT_EQ(menu->CbUrl->itemText(0), p(21));
    EXPECT_FALSE(menu->Historial.Addresses.contains(p(1)));
    EXPECT_EQ(menu->Historial.Addresses.last(), p(3));

    // Enter loads an address once, new or already in the list (which moves it to the top).
    ASSERT_TRUE(typed(22));
    ASSERT_TRUE(typed(5));
    QTest::qWait(300);
    EXPECT_EQ(web.targets.count("/p22"), 1);
    EXPECT_EQ(web.targets.count("/p5"), 2);
    EXPECT_EQ(menu->CbUrl->itemText(0), p(5));
    EXPECT_EQ(menu->CbUrl->count(), 20);
    menu->close();
  }
  // Kept in the user's file, newest first, and back in the list at the next start.
  QFile f(BrowserHistoryPath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 20);
  EXPECT_EQ(lines.first(), p(5));
  Menu again(web.Url("/nada"));
  ASSERT_EQ(again->CbUrl->count(), 20);
  EXPECT_EQ(again->CbUrl->itemText(0), p(5));
  EXPECT_EQ(again->CbUrl->itemText(1), p(22));
  EXPECT_EQ(again->CbUrl->itemText(19), p(4));
}

// Chromium aborts as root with its sandbox on: then no web view is made and both tabs say why.
TEST(WebTabs, AsRootWithTheSandboxOnBothTabsOnlySayWhy) {
  EXPECT_TRUE(WebViewsAllowed(false, false));
  EXPECT_TRUE(WebViewsAllowed(true, true));
  EXPECT_FALSE(WebViewsAllowed(true, false));
  if (geteuid() != 0) GTEST_SKIP() << "not root";
  TestApp app;
  const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
  qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  {
    Menu menu(QStringLiteral("http://127.0.0.1:%1/n.php").arg(ClosedPort()));
    menu->show();
    QTest::qWait(100);
    menu->CbUrl->setEditText("http://127.0.0.1/");
    QTest::keyClick(menu->CbUrl->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(menu->WebNovedades.get(), nullptr);
    EXPECT_EQ(menu->WebNavegador.get(), nullptr);
    EXPECT_TRUE(menu->findChildren<QWebEngineView*>().isEmpty());
    for (int tab : {2, 3}) {
      auto* label = menu->PageControl1->widget(tab)->findChild<QLabel*>("LbNoDisponible");
      ASSERT_NE(label, nullptr);
      EXPECT_TRUE(label->text().contains("administrador del sistema (root)")) << label->text().toStdString();
    }
    menu->close();
  }
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
}

#include "test_webtabs.moc"
