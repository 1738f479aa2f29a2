/*
 * Tests the news functions in the Novedades namespace. They cover telling error pages apart,
 * reading a page's title, and building the news address from the configured base. They also cover
 * deciding which links may open and remembering the last news title per user in config2. The last
 * two tests exercise the browser history: back and forward, and the typed addresses with their
 * file. The database and ini file come from TestApp; the history tests use a bare TBrowserHistory.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "core/tklconfig.h"
#include "core/tklinifile.h"
#include "shell/novedades.h"
#include "testenv.h"

using namespace Novedades;

// Each row pairs a title with whether IsIgnoredPage must reject it: the empty title, error texts
// in any letter case, and a title that carries the news address's query.
TEST(Novedades, IgnoredPagesAndTitles) {
  const struct {
    const char* text;
    bool ignored;
  } pages[] = {
      {"", true},
      {"No se puede mostrar la página", true},
      {"This page can NOT DISPLAY the webpage", true},
      {"https://www.morvelt.es/clientes/index2.php?dis=1", true},  // the news address as a title
      {"Morvelt clientes", false},                                 // no "?"
      {"Novedades de la versión 3", false},
      {"No hay novedades", false},
  };
  for (const auto& p : pages) EXPECT_EQ(IsIgnoredPage(QString::fromUtf8(p.text)), p.ignored) << p.text;

  // PageTitle takes the first title element, whatever the tag's case, and upper-cases it. A title
  // with no closing tag, no title at all, or a closing tag before the opening one gives the empty
  // string.
  const struct {
    const char* html;
    const char* title;
  } titles[] = {
      {"<html><head><title>Versión 3.2</title></head></html>", "VERSIÓN 3.2"},
      {"<HTML><Title>a</Title><title>b</title>", "A"},
      {"<html><head><title>sin cierre</head>", ""},
      {"<html><body>sin título</body></html>", ""},
      {"</title><title>", ""},
  };
  for (const auto& t : titles) EXPECT_EQ(PageTitle(QString::fromUtf8(t.html)), QString::fromUtf8(t.title)) << t.html;
}

TEST(Novedades, TheNewsAddressIsHttpsWithEncodedValues) {
  TestApp app;
  // The user and version carry spaces, accents, "&" and "#", each of which would split a value or
  // start a fragment if left unencoded.
  const QUrl url = NewsUrl(BaseUrl(), 3, "Clínica Pérez & Hijos", "2.1 beta#1");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.path(), "/clientes/index2.php");
  const QString raw = url.toString(QUrl::FullyEncoded);
  // In the fully encoded form "&" is %26 and "#" is %23, so the query keeps exactly the three
  // items dis, usu and ver.
  EXPECT_TRUE(raw.endsWith("?dis=3&usu=Cl%C3%ADnica%20P%C3%A9rez%20%26%20Hijos&ver=2.1%20beta%231")) << raw.toStdString();
  const QUrlQuery q(url);
  EXPECT_EQ(q.queryItemValue("usu", QUrl::FullyDecoded), "Clínica Pérez & Hijos");
  EXPECT_EQ(q.queryItems().size(), 3);

  // The setting replaces the host; anything but https keeps the default.
  TklIniFile ini(IniFileName());
  // BaseUrl reads Config/UrlNovedades on each call, so every write below takes effect at once.
  ini.WriteString("Config", "UrlNovedades", "https://noticias.example.org/n.php");
  EXPECT_EQ(BaseUrl(), QUrl("https://noticias.example.org/n.php"));
  // Plain http to a remote host, file, javascript and a bare word all fall back to kDefaultUrl.
  for (const char* bad : {"http://noticias.example.org/n.php", "file:///etc/passwd", "javascript:alert(1)", "nada"}) {
    ini.WriteString("Config", "UrlNovedades", bad);
    EXPECT_EQ(BaseUrl(), QUrl(kDefaultUrl)) << bad;
  }
  // Plain http only for a news server on this machine.
  for (const char* local : {"http://127.0.0.1:8080/n.php", "http://localhost/clinorablog.php", "http://[::1]:81/n"}) {
    ini.WriteString("Config", "UrlNovedades", local);
    EXPECT_EQ(BaseUrl(), QUrl(local)) << local;
  }
  for (const char* bad : {"http://127.0.0.1.example.org/n", "http://10.0.0.1/n"}) {
    ini.WriteString("Config", "UrlNovedades", bad);
    EXPECT_EQ(BaseUrl(), QUrl(kDefaultUrl)) << bad;
  }
}

TEST(Novedades, OnlyWebLinksOpen) {
  // The scheme is matched regardless of case, so the upper-case https address is allowed.
  for (const char* ok : {"http://a.es/x", "https://a.es/", "HTTPS://A.ES/"}) EXPECT_TRUE(AllowedUrl(QUrl(ok))) << ok;
  // Every other scheme is refused, including the empty URL and the program's own qrc resources.
  for (const char* no : {"file:///etc/passwd", "ftp://a.es/", "javascript:alert(1)", "mailto:a@b.es", "data:text/html,x",
                         "", "qrc:/shell/icons/salir.svg"})
    EXPECT_FALSE(AllowedUrl(QUrl(no))) << no;
}

// The first title is remembered silently, a changed one brings the tab to the front once, per user.
TEST(Novedades, LastNewsTitlePerUser) {
  // TituloCargado answers Recordado for a user's first title, Cambio when the title differs from
  // the stored one, and Nada otherwise.
  TestApp app;
  const QString url = "https://www.kalvendra.es/clientes/index2.php?dis=1";
  auto page = [](const char* t) { return QString("<html><head><title>%1</title></head></html>").arg(t); };
  // last reads the stored title straight from config2 for the given user.
  auto last = [](int usu) {
    return TestApp::Text("select valorc from config2 where usu=? and opcion='LastNewsTitle'", {usu});
  };
  EXPECT_EQ(TituloCargado(-1, url, page("Novedades 1")), Aviso::Recordado);
  EXPECT_EQ(last(-1), "NOVEDADES 1");
  // Titles are stored upper-cased, so the lower-case title matches and gives Nada.
  EXPECT_EQ(TituloCargado(-1, url, page("novedades 1")), Aviso::Nada);
  EXPECT_EQ(TituloCargado(-1, url, page("Novedades 2")), Aviso::Cambio);
  EXPECT_EQ(last(-1), "NOVEDADES 2");
  EXPECT_EQ(TituloCargado(-1, url, page("Novedades 2")), Aviso::Nada);
  // Pages that do not count leave the title alone.
  EXPECT_EQ(TituloCargado(-1, url, page("Morvelt - clientes - index2.php?dis=1")), Aviso::Nada);
  // A title with no closing tag reads as empty and is ignored.
  EXPECT_EQ(TituloCargado(-1, url, "<html><title>Novedades 3</html>"), Aviso::Nada);
  // An error text in the address argument makes the page ignored even with a good title; the
  // stored value stays "NOVEDADES 2".
  EXPECT_EQ(TituloCargado(-1, "No se puede mostrar esta página", page("Novedades 3")), Aviso::Nada);
  EXPECT_EQ(last(-1), "NOVEDADES 2");
  // Another user starts silently.
  EXPECT_EQ(TituloCargado(7, url, page("Novedades 2")), Aviso::Recordado);
  EXPECT_EQ(last(7), "NOVEDADES 2");
}

// A title the settings column cannot hold as it is (too long, characters outside Windows-1252) is
// compared and stored as much of it as fits: announced once, then quiet.
TEST(Novedades, ATitleTheColumnCannotHoldIsAnnouncedOnce) {
  TestApp app;
  const QString url = "https://www.kalvendra.es/clientes/index2.php?dis=1";
  auto page = [](const QString& t) { return QString("<html><head><title>%1</title></head></html>").arg(t); };
  // largo is 27 characters plus 120 more; simbolos holds a check mark and an emoji, neither of
  // them in Windows-1252.
  const QString largo = QString("Novedades de la versión 5: ") + QString(120, QChar('x'));
  const QString simbolos = QString::fromUtf8("Novedades \u2713 versión 6 \U0001F600");
  EXPECT_EQ(TituloCargado(-1, url, page("Novedades 1")), Aviso::Recordado);
  for (const QString& t : {largo, simbolos}) {
    // Each variable starts as the opposite of its expected value, so the checks below cannot pass
    // unless the calls really returned.
    Aviso first = Aviso::Nada, again = Aviso::Cambio;
    ASSERT_NO_THROW(first = TituloCargado(-1, url, page(t))) << t.toStdString();
    ASSERT_NO_THROW(again = TituloCargado(-1, url, page(t))) << t.toStdString();
    EXPECT_EQ(first, Aviso::Cambio) << t.toStdString();
    EXPECT_EQ(again, Aviso::Nada) << t.toStdString();
  }
  // What was stored is a shortened prefix that still starts with the upper-cased "NOVEDADES ".
  EXPECT_TRUE(TestApp::Text("select valorc from config2 where usu=-1 and opcion='LastNewsTitle'").startsWith("NOVEDADES "));
}

TEST(Novedades, BackThenANewAddressDropsTheCurrentEntryAndThoseAfterIt) {
  // An empty history can go neither back nor forward.
  TBrowserHistory h;
  EXPECT_FALSE(h.CanGoBack());
  EXPECT_FALSE(h.CanGoForward());
  // Each new address is appended and becomes current: after four, HistoryIndex is 3, on "d".
  for (const char* u : {"a", "b", "c", "d"}) h.BeforeNavigate(u);
  EXPECT_EQ(h.HistoryIndex, 3);
  EXPECT_EQ(h.Previous(), "c");
  // Navigating to Previous() counts as going back: the index drops by one and the list is kept.
  h.BeforeNavigate(h.Previous());
  h.BeforeNavigate(h.Previous());  // back twice: on "b", nothing dropped
  EXPECT_EQ(h.HistoryList, QStringList({"a", "b", "c", "d"}));
  EXPECT_EQ(h.HistoryIndex, 1);
  EXPECT_TRUE(h.CanGoForward());
  EXPECT_EQ(h.Next(), "c");
  // Navigating to a new address from "b" at index 1 drops "b", "c" and "d" and appends "e": the
  // list becomes ["a", "e"] with index 1.
  h.BeforeNavigate("e");
  EXPECT_EQ(h.HistoryList, QStringList({"a", "e"}));
  EXPECT_EQ(h.HistoryIndex, 1);
  EXPECT_FALSE(h.CanGoForward());
  // Addresses gathers only navigations made with UpdateCombo set.
  EXPECT_TRUE(h.Addresses.isEmpty());  // none of these was typed
}

TEST(Novedades, TheAddressListKeepsTheTwentyNewestAndItsFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath("historial7.dat");
  TBrowserHistory h;
  // Save returns true for an empty list without creating the file.
  EXPECT_TRUE(h.Save(file));  // an empty list writes nothing
  EXPECT_FALSE(QFile::exists(file));
  for (int i = 1; i <= 21; ++i) {
    // BeforeNavigate clears UpdateCombo, so it has to be set before each typed address.
    h.UpdateCombo = true;
    h.BeforeNavigate(QString("https://sitio%1.es/").arg(i));
    EXPECT_FALSE(h.UpdateCombo);
  }
  // 21 addresses typed and 20 kept, newest first, so sitio1 fell off the end.
  ASSERT_EQ(h.Addresses.size(), 20);
  EXPECT_EQ(h.Addresses.first(), "https://sitio21.es/");
  EXPECT_EQ(h.Addresses.last(), "https://sitio2.es/");  // the oldest is gone
  h.UpdateCombo = true;
  // A repeated address is moved to the top rather than added twice, so the count stays 20.
  h.BeforeNavigate("https://sitio10.es/");  // picked again: moves to the top
  EXPECT_EQ(h.Addresses.size(), 20);
  EXPECT_EQ(h.Addresses.mid(0, 2), QStringList({"https://sitio10.es/", "https://sitio21.es/"}));
  ASSERT_TRUE(h.Save(file));
  TBrowserHistory again;
  again.Load(file);
  EXPECT_EQ(again.Addresses, h.Addresses);
  TBrowserHistory empty;
  // Saving an empty list leaves the earlier file as it was, so reloading still gives 20 addresses.
  EXPECT_TRUE(empty.Save(file));
  again.Load(file);
  EXPECT_EQ(again.Addresses.size(), 20);  // the file stays as it was
}
