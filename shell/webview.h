#pragma once
// The web views of the "Novedades" and "Navegador" tabs come from the module kl_web (Qt WebEngine),
// loaded when the first view is made: linking WebEngine into the programs would slow every start.
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

class TWebView {
 public:
  virtual ~TWebView() = default;
  // The view (a QWebEngineView), a child of the parent it was made with.
  virtual QWidget* Widget() const = 0;
  virtual void Load(const QUrl& url) = 0;
  virtual void SetHtml(const QString& html) = 0;
  virtual void Stop() = 0;
  virtual QUrl Url() const = 0;
  virtual QString Title() const = 0;
  // The source of the loaded document, handed to `done` later (never after the view is gone).
  virtual void ToHtml(std::function<void(const QString&)> done) = 0;
  std::function<void(bool)> LoadFinished;
  // Each navigation of the main frame that is let through (only http and https are), not redirects.
  std::function<void(const QUrl&)> BeforeNavigate;
};

// Chromium refuses to start as root with its sandbox on (it aborts the process), so web views are
// made only when not root or when QTWEBENGINE_DISABLE_SANDBOX is set.
bool WebViewsAllowed(bool root, bool sandboxDisabled);
bool WebViewsAllowed();
// The text shown in place of both tabs when WebViewsAllowed() is false.
QString WebNoDisponibleText();

// A new view, or nullptr when web views are not allowed or the module cannot be loaded.
TWebView* NewWebView(QWidget* parent);

// The module's entry point.
using KlNewWebViewFn = TWebView* (*)(QWidget* parent);
