#include "fbserver.h"


#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <vector>

#include "core/progfolder.h"
#include "herramientas.h"
#include "serverprocess.h"
#include "servers.h"

namespace {

const char* kEngine = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
const char* kSecurityFile = "security3.fdb";
// Read by ServedDatabases::Active; only the ServedDatabases constructor and destructor change it.
bool served = false;

// A FIREBIRD folder: the packaged engine's parts and a configuration naming its own security database.
bool PrepareRoot(const QString& folder, int port) {
  QDir().mkpath(folder + "/lock");
  QDir().mkpath(folder + "/tmp");
  // Parts that already exist are kept, so preparing the same folder again for a restart does not
  // fail on links made the first time.
  for (const char* name : {"plugins", "intl", "firebird.msg", "plugins.conf"})
    if (!QFile::exists(folder + "/" + name) && !QFile::link(QString::fromLatin1(kEngine) + "/" + name, folder + "/" + name))
      return false;
  // The packaged client reads firebird.conf from FIREBIRD but databases.conf from /etc: the security
  // database is named here, never through the system's alias.
  const QByteArray conf = "ServerMode = Super\nRemoteBindAddress = 127.0.0.1\nRemoteServicePort = " +
                          QByteArray::number(port) + "\nSecurityDatabase = " + QFile::encodeName(folder) + "/" +
                          kSecurityFile + "\n";
  // The configuration is rewritten on every call, so the port written here is the one in use.
  return EscribeFichero(folder + "/firebird.conf", conf);
}

QProcessEnvironment RootEnvironment(const QString& folder) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("FIREBIRD", folder);
  env.insert("FIREBIRD_LOCK", folder + "/lock");
  env.insert("FIREBIRD_TMP", folder + "/tmp");
  return env;
}

// The readiness probe: true once something on localhost accepts a TCP connection on the port
// within 200 ms.
bool Answers(int port) {
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, quint16(port));
  return s.waitForConnected(200);
}

}  // namespace

bool MakeSecurityDatabase(const QString& folder, QString* error) {
  // No server runs here, so the configuration gets ClosedPort()'s port; isql-fb only needs the
  // folder's engine parts and the security database path.
  if (!PrepareRoot(folder, ClosedPort())) {
    if (error) *error = "cannot prepare " + folder;
    return false;
  }
  // Removes a leftover file, because "create database" fails when the file already exists.
  QFile::remove(folder + "/" + kSecurityFile);
  QProcess isql;
  isql.setProcessEnvironment(RootEnvironment(folder));
  isql.setProcessChannelMode(QProcess::MergedChannels);
  isql.start("isql-fb", {"-q", "-user", "SYSDBA"});
  isql.write("create database '" + QFile::encodeName(folder) + "/" + kSecurityFile +
             "';\ncreate or alter user SYSDBA password 'masterkey';\ncommit;\n");
  // Closing stdin ends the script, so isql-fb exits instead of waiting for more input.
  isql.closeWriteChannel();
  // Success needs all three: an exit within 60 s, exit code 0, and the database file on disk.
  const bool ok = isql.waitForFinished(60000) && isql.exitCode() == 0 && QFile::exists(folder + "/" + kSecurityFile);
  if (!ok && error) *error = "isql-fb: " + QString::fromLocal8Bit(isql.readAll()) + isql.errorString();
  return ok;
}

TestFbServer& TestFbServer::Get() {
  static TestFbServer s;
  // Ended with the application, before the test's temporary folder that holds its files goes.
  static const bool ends = (qAddPostRoutine([] { s.Kill(); }), true);
  (void)ends;
  // This also restarts a server that an earlier test ended with Kill.
  KeepRunning(s.Running(), [](QString* error) { return s.Start(error); }, "the Firebird server");
  return s;
}

// The port is chosen once, so a Start after Kill reuses it and Prefix() stays valid.
TestFbServer::TestFbServer() : dir_(std::make_unique<QTemporaryDir>()), port_(ClosedPort()) {}

TestFbServer::~TestFbServer() { Kill(); }

bool TestFbServer::Start(QString* error) {
  if (Running()) return true;
  const QString folder = dir_->path();
  if (!PrepareRoot(folder, port_)) {
    if (error) *error = "cannot prepare " + folder;
    return false;
  }
  // A security database already in the folder is kept across restarts. Otherwise it is copied from
  // KL_TEST_TEMPLATES, and only when that copy fails is one built in a throwaway folder.
  if (!QFile::exists(folder + "/" + kSecurityFile)) {
    const QString made = qEnvironmentVariable("KL_TEST_TEMPLATES") + "/fbserver/" + kSecurityFile;
    if (!QFile::copy(made, folder + "/" + kSecurityFile)) {
      QTemporaryDir work;
      if (!MakeSecurityDatabase(work.path(), error) ||
          !QFile::copy(work.path() + "/" + kSecurityFile, folder + "/" + kSecurityFile))
        return false;
    }
    // Makes the copy readable and writable by its owner, whatever permissions its source had.
    QFile::setPermissions(folder + "/" + kSecurityFile, QFile::ReadOwner | QFile::WriteOwner);
  }
  std::vector<QByteArray> envText;
  const QProcessEnvironment env = RootEnvironment(folder);
  // Flattens the environment into "KEY=value" byte strings for StartServerProcess.
  for (const QString& k : env.keys()) envText.push_back((k + "=" + env.value(k)).toLocal8Bit());
  const QString log = folder + "/server.log";
  pid_ = StartServerProcess({"/usr/sbin/firebird"}, &envText, log, error);
  // A positive pid alone is not enough: WaitForServer must also report the port answering.
  return pid_ > 0 && WaitForServer(pid_, log, [this] { return Answers(port_); }, error);
}

void TestFbServer::Kill() { EndServerProcess(pid_); }
// Saves the flag's previous value so the destructor can restore it, which lets scopes nest.
ServedDatabases::ServedDatabases(bool on) : old_(served) { served = on; }
ServedDatabases::~ServedDatabases() { served = old_; }
bool ServedDatabases::Active() { return served; }

ConexionPrimero::ConexionPrimero() {
  // Only the Servidor parameter with a running server sets the flag; otherwise served_ stays null
  // and Active keeps its previous value.
  if (::testing::WithParamInterface<Conexion>::GetParam() == Conexion::Servidor && TestFbServer::Get().Running())
    served_ = std::make_unique<ServedDatabases>();
}

// These strings become the suffixes of the instantiated test names.
std::string NombreConexion(const ::testing::TestParamInfo<Conexion>& info) {
  return info.param == Conexion::Servidor ? "Servidor" : "Embebida";
}
