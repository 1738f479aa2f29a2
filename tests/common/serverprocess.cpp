/*
 * Starts, waits for and kills the server children that the test process runs for itself.
 * StartServerProcess forks and execs the program, with its output appended to a log. WaitForServer
 * polls a readiness check until it passes, the child exits or 20 s go by. EndServerProcess kills
 * and reaps the child. Throughout, a pid of -1 means no child, and both waiting and ending set it
 * to that.
 */
#include "serverprocess.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

int StartServerProcess(const std::vector<QByteArray>& argv, const std::vector<QByteArray>* env, const QString& log,
                       QString* error) {
  // Everything the child needs is made before fork: after it only async-signal-safe calls.
  std::vector<QByteArray> text = argv;
  // args and envp point into text and envText, which must stay alive across the fork. Both lists
  // end with the null pointer that exec expects.
  std::vector<char*> args, envp;
  for (QByteArray& a : text) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<QByteArray> envText = env ? *env : std::vector<QByteArray>();
  for (QByteArray& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  const QByteArray logFile = QFile::encodeName(log);
  // Taken before the fork, so the child can tell whether the parent died before prctl took effect.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    if (error) *error = "fork failed";
    return -1;
  }
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test process
    // If the parent is already gone, the death signal will never come, so the child quits instead
    // of running unattended.
    if (::getppid() != parent) ::_exit(1);
    // Opened in the child only. stdout and stderr go to the log, and stdin reads /dev/null.
    const int fd = ::open(logFile.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    if (devnull >= 0) ::dup2(devnull, 0);
    // Neither execve nor execv searches PATH, so argv[0] must be a full path. _exit(127) is
    // reached only when exec fails.
    if (env)
      ::execve(args[0], args.data(), envp.data());
    else
      ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

bool WaitForServer(int& pid, const QString& log, const std::function<bool()>& answers, QString* error) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000) {
    // With WNOHANG, a child that has already exited is reaped here and its log becomes the error.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      QFile f(log);
      f.open(QIODevice::ReadOnly);
      if (error) *error = "the server ended: " + QString::fromLocal8Bit(f.readAll());
      return false;
    }
    if (answers()) return true;
    QThread::msleep(50);
  }
  // A child that never answered is killed, which leaves pid at -1.
  EndServerProcess(pid);
  if (error) *error = QStringLiteral("no answer after 20 s");
  return false;
}

void EndServerProcess(int& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

void KeepRunning(bool running, const std::function<bool(QString*)>& start, const char* what) {
  if (running) return;
  QString error;
  if (!start(&error)) ADD_FAILURE() << what << " did not start: " << error.toStdString();
}
