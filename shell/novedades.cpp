/*
 * Chooses the news address, builds its query, judges loaded page titles and keeps the small
 * browser's history. TituloCargado compares a page's title with the user's stored LastNewsTitle
 * through Tdm and stores a new one. TBrowserHistory keeps the back/forward list in HistoryList and
 * HistoryIndex. It also keeps a separate newest-first address list, which BeforeNavigate changes
 * only when UpdateCombo is set and which Load and Save read and write.
 */
#include "shell/novedades.h"

#include <QFile>
#include <QHostAddress>
#include <QUrlQuery>

#include "core/db/cp1252.h"
#include "core/filehelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tklinifile.h"

namespace Novedades {

namespace {

bool IsLoopback(const QUrl& url) {
  return url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback();
}

}  // namespace

QUrl BaseUrl() {
  const QUrl url(TklIniFile(IniFileName()).ReadString(QStringLiteral("Config"), QStringLiteral("UrlNovedades"), {}).trimmed());
  // Any other value, such as an http address of another host, falls back to kDefaultUrl.
  if (url.isValid() && !url.host().isEmpty() && (url.scheme() == QLatin1String("https") || (url.scheme() == QLatin1String("http") && IsLoopback(url))))
    return url;
  return QUrl(QString::fromLatin1(kDefaultUrl));
}

QUrl NewsUrl(const QUrl& base, int distribuidor, const QString& practica, const QString& version) {
  QUrl url(base);
  QUrlQuery q;
  // QUrlQuery leaves "&", "=", "+" and "#" readable; encode every value fully.
  auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
  // For example, a practica of "A&B" becomes usu=A%26B, so it cannot split into a further key.
  q.setQuery(QStringLiteral("dis=%1&usu=%2&ver=%3").arg(enc(QString::number(distribuidor)), enc(practica), enc(version)));
  url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

QUrl LocalNewsUrl() { return QUrl(QStringLiteral("http://localhost/clinorablog.php")); }

bool IsIgnoredPage(const QString& text) {
  const QString t = text.toUpper();
  auto all = [&t](std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (!t.contains(QLatin1String(w))) return false;
    return true;
  };
  // Each group matches when all its words appear anywhere in the upper-cased text, in any order.
  return all({"NO", "PUEDE", "MOSTRAR"}) || all({"NOT", "DISPLAY", "WEBPAGE"}) || t.isEmpty() ||
         all({"MORVELT", "CLIENTES", "?"});
}

QString PageTitle(const QString& html) {
  const QString s = html.toUpper();
  const int a = s.indexOf(QLatin1String("<TITLE>"));
  const int b = s.indexOf(QLatin1String("</TITLE>"));
  if (a < 0 || b < 0) return {};
  // 7 is the length of "<TITLE>". The two tags are searched independently, so a </TITLE> at or
  // before that point gives an empty title.
  const int from = a + 7;
  return b > from ? s.mid(from, b - from) : QString();
}

Aviso TituloCargado(int usu, const QString& url, const QString& html) {
  if (IsIgnoredPage(url)) return Aviso::Nada;
  // As much of the title as the settings column (VALORC, 100 Windows-1252 bytes) holds.
  const QString title = db::FromCp1252(db::ToCp1252(PageTitle(html)).left(100));
  if (title.isEmpty() || IsIgnoredPage(title)) return Aviso::Nada;
  const QString last = Tdm->LoadCfgStr(QStringLiteral("LastNewsTitle"), QString(), usu, true);
  if (last == title) return Aviso::Nada;
  Tdm->SaveCfgStr(QStringLiteral("LastNewsTitle"), title, usu);
  // Recordado when no title was stored before, Cambio when a different one is replaced.
  return last.isEmpty() ? Aviso::Recordado : Aviso::Cambio;
}

}  // namespace Novedades

void TBrowserHistory::BeforeNavigate(const QString& url) {
  const int at = HistoryList.indexOf(url);
  if (at < 0) {
    // For example, list [a,b,c] at index 1 with a new d becomes [a,d] at index 1.
    if (HistoryIndex >= 0 && HistoryIndex < HistoryList.size() - 1) HistoryList.erase(HistoryList.begin() + HistoryIndex, HistoryList.end());
    HistoryList.append(url);
    HistoryIndex = HistoryList.size() - 1;
  } else {
    // A known url only moves the index, so revisiting it adds no entry.
    HistoryIndex = at;
  }
  if (UpdateCombo) {
    // The flag is used up by a single navigation.
    UpdateCombo = false;
    Addresses.removeAll(url);
    Addresses.prepend(url);
    while (Addresses.size() > kMaxAddresses) Addresses.removeLast();
  }
}

void TBrowserHistory::Load(const QString& file) {
  Addresses.clear();
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    const QString a = line.trimmed();
    // Blank lines are skipped and only the first kMaxAddresses addresses are kept.
    if (!a.isEmpty() && Addresses.size() < kMaxAddresses) Addresses << a;
  }
}

bool TBrowserHistory::Save(const QString& file) const {
  if (Addresses.isEmpty()) return true;
  return WriteWholeFile(file, (Addresses.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}
