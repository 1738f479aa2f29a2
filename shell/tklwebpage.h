#pragma once
// The web views of the "Novedades" and "Navegador" tabs: one private profile per process, a page that
// opens only http and https addresses and never a new window, and the check that Chromium can run.
#include <QWebEnginePage>
#include <functional>

class QWebEngineProfile;

// Off the record (nothing written to disk), no access to local files, no windows opened by script.
// Created on first use, lives until the application ends.
QWebEngineProfile* KlWebProfile();

// Chromium refuses to start as root with its sandbox on (it aborts the process), so web views are
// created only when not root or when QTWEBENGINE_DISABLE_SANDBOX is set.
bool WebViewsAllowed(bool root, bool sandboxDisabled);
bool WebViewsAllowed();

// The text shown in place of both tabs when WebViewsAllowed() is false.
QString WebNoDisponibleText();

class TklWebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  explicit TklWebPage(QObject* parent);
  // Called for each navigation of the main frame that is let through (not for redirects).
  std::function<void(const QUrl&)> BeforeNavigate;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
};
