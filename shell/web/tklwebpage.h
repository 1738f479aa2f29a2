#pragma once
// The module kl_web: the web views of the "Novedades" and "Navegador" tabs on Qt WebEngine, with one
// private profile per process and a page that opens only http and https addresses, never a window.
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "shell/webview.h"

class QWebEngineProfile;

// Off the record (nothing written to disk), no access to local files, no windows opened by script.
// Made on first use, lives until the application ends.
QWebEngineProfile* KlWebProfile();

class TklWebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  explicit TklWebPage(QObject* parent);
  std::function<void(const QUrl&)> BeforeNavigate;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
};

class TklWebView : public TWebView {
 public:
  explicit TklWebView(QWidget* parent);
  ~TklWebView() override;
  QWidget* Widget() const override { return view_; }
  void Load(const QUrl& url) override { view_->load(url); }
  void SetHtml(const QString& html) override { view_->setHtml(html); }
  void Stop() override { view_->stop(); }
  QUrl Url() const override { return view_->url(); }
  QString Title() const override { return view_->title(); }
  void ToHtml(std::function<void(const QString&)> done) override;

 private:
  QPointer<QWebEngineView> view_;
};

extern "C" Q_DECL_EXPORT TWebView* KlNewWebView(QWidget* parent);
