/*
 * Runs inside the separately loaded web module. It gives every page one in-memory profile and
 * filters each navigation. TklWebView wraps a QWebEngineView behind the TWebView interface and
 * forwards the page's navigation and load-finished signals to that interface's callbacks.
 * KlNewWebView is the C entry point the program resolves by name.
 */
#include "shell/web/tklwebpage.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "shell/novedades.h"

QWebEngineProfile* KlWebProfile() {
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

TklWebPage::TklWebPage(QObject* parent) : QWebEnginePage(KlWebProfile(), parent) {}

bool TklWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Pages set with setHtml arrive as data: addresses; every other scheme is refused without a word.
  if (!Novedades::AllowedUrl(url)) return url.scheme() == QLatin1String("data") && type == NavigationTypeTyped;
  if (isMainFrame && type != NavigationTypeRedirect && BeforeNavigate) BeforeNavigate(url);
  return true;
}

QWebEnginePage* TklWebPage::createWindow(WebWindowType) { return nullptr; }

// The view is a child of the caller's widget and the page a child of the view, so the page goes
// when the view does. The lambdas capture this, which is valid while the view lives.
TklWebView::TklWebView(QWidget* parent) : view_(new QWebEngineView(parent)) {
  auto* page = new TklWebPage(view_);
  page->BeforeNavigate = [this](const QUrl& url) {
    if (BeforeNavigate) BeforeNavigate(url);
  };
  view_->setPage(page);
  QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this](bool ok) {
    if (LoadFinished) LoadFinished(ok);
  });
}

// view_ is a QPointer, so if the parent already destroyed the view this deletes null, which does
// nothing.
TklWebView::~TklWebView() { delete view_; }

void TklWebView::ToHtml(std::function<void(const QString&)> done) {
  // The guard drops the result when the view dies before toHtml answers.
  QPointer<QWebEngineView> view = view_;
  view_->page()->toHtml([view, done = std::move(done)](const QString& html) {
    if (view) done(html);
  });
}

TWebView* KlNewWebView(QWidget* parent) { return new TklWebView(parent); }
