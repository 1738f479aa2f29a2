// The child of bench_agenda that starts clinora or citaria up to the login window.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "agenda/agendaprincipal.h"
#include "agenda/citariaenlace.h"
#include "apps/features.h"
#include "core/msgbox.h"
#include "core/shellregistry.h"
#include "core/startup.h"
#include "core/tflogin.h"
#include "shell/tfmenu.h"

// The program's own start up to its login window, which is then closed (the program ends).
int HastaLogin(bool citaria) {
  MessageRecorder quiet;
  std::function<void()> espera = [&espera] {
    auto* login = qobject_cast<TfLogin*>(QApplication::activeModalWidget());
    if (!login || !login->isVisible()) return QTimer::singleShot(1, espera);
    std::printf("listo\n");
    std::fflush(stdout);
    login->reject();
  };
  StartOptions o;
  o.agenda = citaria;
  o.createMainWindow = [citaria, &espera]() -> QWidget* {
    QTimer::singleShot(0, espera);
    if (citaria) return AsientaUsuarioCitaria({}) ? CreaAgendaPrincipal() : nullptr;
    ShellRegistry features;
    RegisterAllFeatures(features);
    auto* w = new TfMenu(features);
    if (w->swMedicoOk) return w;
    delete w;
    return nullptr;
  };
  return StartApplication(o);
}

