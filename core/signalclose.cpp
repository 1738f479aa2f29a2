#include "core/signalclose.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <ibase.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/startup.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int fds_[2] = {-1, -1};  // the handler writes to [0], the GUI thread reads [1]
QPointer<QSocketNotifier> notifier_;
bool signalled_ = false;

// The database client shuts every connection down on SIGTERM and SIGINT; refused (non-zero), so
// that the program closes with them open.
int RefuseSignalShutdown(const int reason, const int, void*) { return reason == fb_shutrsn_signal ? 1 : 0; }

void Handler(int sig) {
  const int saved = errno;
  const char c = char(sig);
  [[maybe_unused]] const ssize_t n = ::write(fds_[0], &c, 1);
  errno = saved;
}

// Cancels the modal dialogs from the top down; each exec() returns once this slot is done.
void RejectModalDialogs() {
  QList<QDialog*> done;
  while (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
    if (done.contains(d)) break;  // it refused to close
    done << d;
    d->reject();
  }
}

// Runs again until no dialog is left open: code that goes on after a cancelled dialog may open
// another, and a main window that refuses to close (an agenda synchronisation) is asked again.
void CloseStep() {
  if (!notifier_) return;  // the program has ended already
  RejectModalDialogs();
  if (QApplication::activeModalWidget()) {
    QTimer::singleShot(200, qApp, CloseStep);
    return;
  }
  if (!MainWindow) {
    // The start-up stops at its next step; an exit() outside any loop would end the next one at once.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
    return;
  }
  if (MainWindow->isVisible() && !MainWindow->close()) QTimer::singleShot(1000, qApp, CloseStep);
}

void SignalArrived() {
  char buf[16];
  while (::read(fds_[1], buf, sizeof buf) > 0) {
  }
  signalled_ = true;
  RejectModalDialogs();
  // The main window closes once the cancelled dialogs' exec() have returned.
  QTimer::singleShot(0, qApp, CloseStep);
}

}  // namespace

void InstallCloseOnSignals() {
  if (!notifier_) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) return;
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier_, &QSocketNotifier::activated, qApp, SignalArrived);
    ISC_STATUS_ARRAY status;
    fb_shutdown_callback(status, RefuseSignalShutdown, fb_shut_confirmation, nullptr);
  }
  struct sigaction sa = {};
  sa.sa_handler = Handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
}

void RemoveCloseOnSignals() {
  if (!notifier_) return;
  for (int sig : kSignals) std::signal(sig, SIG_DFL);
  delete notifier_;
  ::close(fds_[0]);
  ::close(fds_[1]);
  fds_[0] = fds_[1] = -1;
  signalled_ = false;
}

bool CloseSignalled() { return signalled_; }
