#include "fbserver.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <vector>

#include "core/progfolder.h"
#include "herramientas.h"
#include "servers.h"

namespace {

const char* kEngine = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
const char* kSecurityFile = "security3.fdb";
bool served = false;

// A FIREBIRD folder: the packaged engine's parts and a configuration naming its own security database.
bool PrepareRoot(const QString& folder, int port) {
  QDir().mkpath(folder + "/lock");
  QDir().mkpath(folder + "/tmp");
  for (const char* name : {"plugins", "intl", "firebird.msg", "plugins.conf"})
    if (!QFile::exists(folder + "/" + name) && !QFile::link(QString::fromLatin1(kEngine) + "/" + name, folder + "/" + name))
      return false;
  // The packaged client reads firebird.conf from FIREBIRD but databases.conf from /etc: the security
  // database is named here, never through the system's alias.
  const QByteArray conf = "ServerMode = Super\nRemoteBindAddress = 127.0.0.1\nRemoteServicePort = " +
                          QByteArray::number(port) + "\nSecurityDatabase = " + QFile::encodeName(folder) + "/" +
                          kSecurityFile + "\n";
  return EscribeFichero(folder + "/firebird.conf", conf);
}

QProcessEnvironment RootEnvironment(const QString& folder) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("FIREBIRD", folder);
  env.insert("FIREBIRD_LOCK", folder + "/lock");
  env.insert("FIREBIRD_TMP", folder + "/tmp");
  return env;
}

bool Answers(int port) {
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, quint16(port));
  return s.waitForConnected(200);
}

}  // namespace

bool MakeSecurityDatabase(const QString& folder, QString* error) {
  if (!PrepareRoot(folder, ClosedPort())) {
    if (error) *error = "cannot prepare " + folder;
    return false;
  }
  QFile::remove(folder + "/" + kSecurityFile);
  QProcess isql;
  isql.setProcessEnvironment(RootEnvironment(folder));
  isql.setProcessChannelMode(QProcess::MergedChannels);
  isql.start("isql-fb", {"-q", "-user", "SYSDBA"});
  isql.write("create database '" + QFile::encodeName(folder) + "/" + kSecurityFile +
             "';\ncreate or alter user SYSDBA password 'masterkey';\ncommit;\n");
  isql.closeWriteChannel();
  const bool ok = isql.waitForFinished(60000) && isql.exitCode() == 0 && QFile::exists(folder + "/" + kSecurityFile);
  if (!ok && error) *error = "isql-fb: " + QString::fromLocal8Bit(isql.readAll()) + isql.errorString();
  return ok;
}

TestFbServer& TestFbServer::Get() {
  static TestFbServer s;
  // Ended with the application, before the test's temporary folder that holds its files goes.
  static const bool ends = (qAddPostRoutine([] { s.Kill(); }), true);
  (void)ends;
  if (!s.Running()) {
    QString error;
    if (!s.Start(&error)) ADD_FAILURE() << "the Firebird server did not start: " << error.toStdString();
  }
  return s;
}

TestFbServer::TestFbServer() : dir_(std::make_unique<QTemporaryDir>()), port_(ClosedPort()) {}

TestFbServer::~TestFbServer() { Kill(); }

bool TestFbServer::Start(QString* error) {
  if (Running()) return true;
  const QString folder = dir_->path();
  if (!PrepareRoot(folder, port_)) {
    if (error) *error = "cannot prepare " + folder;
    return false;
  }
  if (!QFile::exists(folder + "/" + kSecurityFile)) {
    const QString made = qEnvironmentVariable("KL_TEST_TEMPLATES") + "/fbserver/" + kSecurityFile;
    if (!QFile::copy(made, folder + "/" + kSecurityFile)) {
      QTemporaryDir work;
      if (!MakeSecurityDatabase(work.path(), error) ||
          !QFile::copy(work.path() + "/" + kSecurityFile, folder + "/" + kSecurityFile))
        return false;
    }
    QFile::setPermissions(folder + "/" + kSecurityFile, QFile::ReadOwner | QFile::WriteOwner);
  }
  // Everything the child needs is made before fork: after it only async-signal-safe calls.
  std::vector<QByteArray> envText;
  const QProcessEnvironment env = RootEnvironment(folder);
  for (const QString& k : env.keys()) envText.push_back((k + "=" + env.value(k)).toLocal8Bit());
  std::vector<char*> envp;
  for (QByteArray& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  const QByteArray log = QFile::encodeName(folder + "/server.log");
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    if (error) *error = "fork failed";
    return false;
  }
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test process
    if (::getppid() != parent) ::_exit(1);
    const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    if (devnull >= 0) ::dup2(devnull, 0);
    char* argv[] = {const_cast<char*>("/usr/sbin/firebird"), nullptr};
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  pid_ = pid;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      QFile f(folder + "/server.log");
      f.open(QIODevice::ReadOnly);
      if (error) *error = "/usr/sbin/firebird ended: " + QString::fromLocal8Bit(f.readAll());
      return false;
    }
    if (Answers(port_)) return true;
    QThread::msleep(50);
  }
  Kill();
  if (error) *error = QStringLiteral("no answer on port %1").arg(port_);
  return false;
}

void TestFbServer::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

ServedDatabases::ServedDatabases(bool on) : old_(served) { served = on; }
ServedDatabases::~ServedDatabases() { served = old_; }
bool ServedDatabases::Active() { return served; }

ConexionPrimero::ConexionPrimero() {
  if (::testing::WithParamInterface<Conexion>::GetParam() == Conexion::Servidor && TestFbServer::Get().Running())
    served_ = std::make_unique<ServedDatabases>();
}

std::string NombreConexion(const ::testing::TestParamInfo<Conexion>& info) {
  return info.param == Conexion::Servidor ? "Servidor" : "Embebida";
}
