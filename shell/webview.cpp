#include "shell/webview.h"

#include <QCoreApplication>
#include <QLibrary>
#include <unistd.h>

bool WebViewsAllowed(bool root, bool sandboxDisabled) { return !root || sandboxDisabled; }

bool WebViewsAllowed() { return WebViewsAllowed(geteuid() == 0, qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")); }

QString WebNoDisponibleText() {
  return QStringLiteral("La página de novedades y el navegador no están disponibles cuando el programa se ejecuta "
                        "como administrador del sistema (root).\n\nInicie el programa con su usuario habitual.");
}

TWebView* NewWebView(QWidget* parent) {
  if (!WebViewsAllowed()) return nullptr;
  static const KlNewWebViewFn make = [] {
    // Next to the program; the tests and benchmarks run from other folders of the build.
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& file : {dir + "/kl_web", dir + "/../apps/clinora/kl_web"}) {
      QLibrary lib(file);
      if (auto f = reinterpret_cast<KlNewWebViewFn>(lib.resolve("KlNewWebView"))) return f;  // never unloaded
    }
    qWarning("kl_web: the module is not next to %s", qPrintable(dir));
    return KlNewWebViewFn(nullptr);
  }();
  return make ? make(parent) : nullptr;
}
