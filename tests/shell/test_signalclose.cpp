#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTextEdit>
#include <QTimer>
#include <csignal>

#include "apps/features.h"
#include "core/shellregistry.h"
#include "shell/tfmenu.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/startup.h"
#include "core/tflogin.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// Runs the program as main() does, the login answered as the administrator; `atLoop` runs once the
// main window's loop does. Without `atLoop` the login is left open. A loop still running after 10 s ends with code 9.
int RunProgram(std::function<void(TfMenu*)> atLoop, bool* reachedMainWindow) {
  SetProgramFileName("clinora");
  TfLogin::AdminSinContrasena = [] { return true; };
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(9); });
  guard.start(10000);
  StartOptions o;
  o.createMainWindow = [&]() -> QWidget* {
    if (atLoop) AnswerLoginAsAdministrator();
    ShellRegistry features;
    RegisterAllFeatures(features);
    auto* menu = new TfMenu(features);
    if (!menu->swMedicoOk) {
      delete menu;
      return nullptr;
    }
    *reachedMainWindow = true;
    QTimer::singleShot(0, menu, [menu, atLoop] { atLoop(menu); });
    return menu;
  };
  const int code = StartApplication(o);
  TfLogin::AdminSinContrasena = nullptr;
  SetProgramFileName({});
  return code;
}

}  // namespace

TEST(SignalClose, SigtermClosesDialogsAndTheMainWindowAsSalirDoes) {
  TestProgramFolder folder(TestDb::Seeded);
  MessageRecorder rec;
  int outer = -1, inner = -1;
  QElapsedTimer sent;
  bool reached = false;
  // Text typed in the notepad and two dialogs open, one over the other, when the signal comes.
  const int code = RunProgram(
      [&](TfMenu* menu) {
        menu->MemoNotas->textCursor().insertText("Pedir material de curas");
        QTimer::singleShot(0, menu, [&, menu] {
          QTimer::singleShot(0, [&] {
            sent.start();
            ::raise(SIGTERM);
          });
          inner = QDialog(menu).exec();
        });
        outer = QDialog(menu).exec();
      },
      &reached);
  const qint64 ms = sent.elapsed();
  ASSERT_TRUE(reached);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(inner, QDialog::Rejected);
  EXPECT_EQ(outer, QDialog::Rejected);
  EXPECT_LT(ms, 3000);
  QFile notas(folder.File("Notas.rtf"));
  ASSERT_TRUE(notas.open(QIODevice::ReadOnly));
  EXPECT_TRUE(notas.readAll().contains("Pedir material de curas"));
  EXPECT_EQ(TestApp::LogCount("accion=2 and usuario=-1"), 1);  // the same log row as "Salir"
  EXPECT_EQ(MainWindow, nullptr);
}

TEST(SignalClose, ASignalAtTheLoginEndsTheStart) {
  TestProgramFolder folder(TestDb::Seeded);
  MessageRecorder rec;
  bool reached = false;
  QTimer::singleShot(0, [] { ::raise(SIGTERM); });
  const int code = RunProgram({}, &reached);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(reached);
  EXPECT_EQ(TestApp::LogCount("accion in (1,2)"), 0);
  // The handlers go with the program: the default action is back.
  struct sigaction sa = {};
  sigaction(SIGTERM, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_DFL);
}
