#pragma once
// The logic of the "Novedades" and "Navegador" tabs, apart from the web view that shows the pages:
// the news address, which titles count, the user's last announced title, which links may open, and
// the small browser's history and address list.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Novedades {

inline constexpr const char* kDefaultUrl = "https://www.kalvendra.es/clientes/index2.php";

// [Config] UrlNovedades of "clinora.ini", the default when empty or not https (http only for a news
// server on this machine, as with the "local" parameter).
QUrl BaseUrl();
// The base with the query keys dis, usu and ver, in that order, their values percent-encoded.
QUrl NewsUrl(const QUrl& base, int distribuidor, const QString& practica, const QString& version);
// The page "clinorablog.php" of the web server on this machine (the "local" command-line parameter).
QUrl LocalNewsUrl();

// True for a text that is no real news page: the engine's error pages, an empty text, the news
// address itself.
bool IsIgnoredPage(const QString& text);
// The upper-cased text between the first <TITLE> and the first </TITLE> of the page's source;
// empty when either is missing.
QString PageTitle(const QString& html);

enum class Aviso { Nada, Recordado, Cambio };
// A finished news page: when its title counts and differs from the user's LastNewsTitle, stores it
// (and commits); Cambio when the tab is to come to the front. Throws db::Error.
Aviso TituloCargado(int usu, const QString& url, const QString& html);

// Only http and https links are opened.
inline bool AllowedUrl(const QUrl& url) {
  const QString s = url.scheme().toLower();
  return url.isValid() && (s == QLatin1String("http") || s == QLatin1String("https"));
}

}  // namespace Novedades

// The small browser's back/forward history of this run and its address list (newest first, at
// most 20, kept in the user's history file).
class TBrowserHistory {
 public:
  static constexpr int kMaxAddresses = 20;
  QStringList HistoryList;
  int HistoryIndex = -1;
  QStringList Addresses;
  bool UpdateCombo = false;

  // Before each navigation of the small browser to `url`.
  void BeforeNavigate(const QString& url);
  bool CanGoBack() const { return !HistoryList.isEmpty() && HistoryIndex > 0; }
  bool CanGoForward() const { return HistoryIndex < HistoryList.size() - 1; }
  QString Previous() const { return CanGoBack() ? HistoryList[HistoryIndex - 1] : QString(); }
  QString Next() const { return CanGoForward() ? HistoryList[HistoryIndex + 1] : QString(); }

  // One address a line; a missing file leaves the list empty.
  void Load(const QString& file);
  // Writes only when the list holds an address (an empty list leaves the file as it is).
  bool Save(const QString& file) const;
};
