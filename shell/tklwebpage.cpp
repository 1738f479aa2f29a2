/*
 * Builds the single web profile shared by every page, which keeps its cache in memory, keeps no
 * cookies and runs with local-file, plugin, screen-capture and script-window access off.
 * TklWebPage runs on that profile and filters each navigation. WebViewsAllowed decides whether web
 * views may be made at all.
 */
#include "shell/tklwebpage.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <unistd.h>

#include "shell/novedades.h"

QWebEngineProfile* KlWebProfile() {
  // The lambda runs once, on the first call, and later calls return the same profile.
  static QWebEngineProfile* profile = [] {
    auto* p = new QWebEngineProfile(QCoreApplication::instance());  // no storage name: off the record
    p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineSettings* s = p->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    return p;
  }();
  return profile;
}

// Only a root process without the sandbox override gives false. (root, no override) is false;
// (root, override) and (not root, either) are true.
bool WebViewsAllowed(bool root, bool sandboxDisabled) { return !root || sandboxDisabled; }

bool WebViewsAllowed() { return WebViewsAllowed(geteuid() == 0, qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")); }

QString WebNoDisponibleText() {
  return QStringLiteral("La página de novedades y el navegador no están disponibles cuando el programa se ejecuta "
                        "como administrador del sistema (root).\n\nInicie el programa con su usuario habitual.");
}

TklWebPage::TklWebPage(QObject* parent) : QWebEnginePage(KlWebProfile(), parent) {
  // The same three restrictions are set again on the page's own settings.
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

bool TklWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Pages set with setHtml arrive as data: addresses; every other scheme is refused without a word.
  if (!Novedades::AllowedUrl(url) && !(url.scheme() == QLatin1String("data") && type == NavigationTypeTyped)) return false;
  // BeforeNavigate fires only for main-frame, non-redirect loads of allowed addresses. Typed data:
  // pages never reach it.
  if (isMainFrame && type != NavigationTypeRedirect && BeforeNavigate && Novedades::AllowedUrl(url)) BeforeNavigate(url);
  return true;
}

// Returning null makes requests for a new window or tab open nothing.
QWebEnginePage* TklWebPage::createWindow(WebWindowType) { return nullptr; }
