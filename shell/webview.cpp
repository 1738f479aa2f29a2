#include "shell/webview.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <unistd.h>

// Qt's own setter of the global share context (exported by QtGui; WebEngine declares it the same way).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

QOpenGLContext* gShareContext = nullptr;

// WebEngine hands its pictures to Qt through contexts that share with Qt's global OpenGL context.
// Qt::AA_ShareOpenGLContexts set before the application would make that context at every start,
// loading the OpenGL driver (tens of ms and MiB) also when no page is ever shown; it is made here,
// before WebEngine is loaded, which takes it in place of the attribute (Qt Quick's contexts share
// with it as they would with the attribute's).
void ShareOpenGLContexts() {
  if (QOpenGLContext::globalShareContext()) return;
  gShareContext = new QOpenGLContext;
  gShareContext->create();
  qt_gl_set_global_share_context(gShareContext);
  qAddPostRoutine([] {
    if (QOpenGLContext::globalShareContext() == gShareContext) qt_gl_set_global_share_context(nullptr);
    delete gShareContext;
    gShareContext = nullptr;
  });
}

}  // namespace

bool WebViewsAllowed(bool root, bool sandboxDisabled) { return !root || sandboxDisabled; }

bool WebViewsAllowed() { return WebViewsAllowed(geteuid() == 0, qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")); }

QString WebNoDisponibleText() {
  return QStringLiteral("La página de novedades y el navegador no están disponibles cuando el programa se ejecuta "
                        "como administrador del sistema (root).\n\nInicie el programa con su usuario habitual.");
}

TWebView* NewWebView(QWidget* parent) {
  if (!WebViewsAllowed()) return nullptr;
  static const KlNewWebViewFn make = [] {
    ShareOpenGLContexts();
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
