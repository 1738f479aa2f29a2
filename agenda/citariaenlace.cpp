/*
 * Local-socket messaging between clinora and citaria. In AbreCitaria, clinora first asks citaria's
 * folder-wide socket to "activate". If that gets no answer, it starts the program with the user id
 * and puts its own pid and a fresh one-time key from ServidorClinora in the environment. The
 * started citaria runs ConfirmaUsuarioCitaria, which sends that key back to clinora's pid-named
 * socket and takes the user only on "si"; afterwards it listens through ServidorCitaria. Pregunta
 * is the client side of every exchange and Sirve the server side, one line each way per
 * connection.
 */
#include "agenda/citariaenlace.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <unistd.h>

#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/startup.h"
#include "core/syshelpers.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/tflogin.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "core/tkllogincheck.h"
#include "core/tklsettings.h"

// "<clinora's pid>:<one-time key>".
const char* const kVariableEnlace = "KL_CITARIA_ENLACE";

namespace {

// How long Pregunta waits for an answer, and how long a handed-out key stays valid (ten minutes).
constexpr int kEsperaRespuestaMs = 3000;
constexpr qint64 kVidaClaveSegundos = 600;

QString CarpetaEnlaces() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // Falls back to the temporary folder when the platform gives no runtime location.
  if (dir.isEmpty()) dir = QDir::tempPath();
  return dir;
}

// Sends one line and waits for the answer line; "" when nobody listens or answers in time. Waits in
// an event loop of its own, so a server of this same thread answers too.
QString Pregunta(const QString& enlace, const QString& texto, int esperaMs = kEsperaRespuestaMs) {
  QLocalSocket s;
  QEventLoop loop;
  QByteArray leido;
  bool fin = false;
  QObject::connect(&s, &QLocalSocket::connected, &loop, [&] {
    s.write(texto.toUtf8() + '\n');
    s.flush();
  });
  QObject::connect(&s, &QLocalSocket::readyRead, &loop, [&] {
    leido += s.readAll();
    if (leido.contains('\n') || leido.size() > 256) {
      fin = true;
      loop.quit();
    }
  });
  QObject::connect(&s, &QLocalSocket::disconnected, &loop, [&] { fin = true; loop.quit(); });
  QObject::connect(&s, &QLocalSocket::errorOccurred, &loop, [&] { fin = true; loop.quit(); });
  // The timer bounds the whole exchange, connecting included.
  QTimer::singleShot(esperaMs, &loop, &QEventLoop::quit);
  s.connectToServer(enlace);
  // A connection that already failed inside connectToServer has set fin, so the loop is skipped.
  // User input is excluded, so clicks and keys are not handled in the middle of the wait.
  if (!fin && s.state() != QLocalSocket::UnconnectedState) loop.exec(QEventLoop::ExcludeUserInputEvents);
  s.abort();
  const qsizetype n = leido.indexOf('\n');
  // Anything without a newline, such as a partial read cut off by the timeout, counts as no
  // answer.
  return n < 0 ? QString() : QString::fromUtf8(leido.left(n)).trimmed();
}

// Serves each connection of the server with `atiende`: one request line (up to its newline or
// terminating zero, at most 256 bytes), one answer line or none.
void Sirve(QLocalServer* server, const std::function<QByteArray(const QString&)>& atiende) {
  QObject::connect(server, &QLocalServer::newConnection, server, [server, atiende] {
    while (QLocalSocket* s = server->nextPendingConnection()) {
      // The buffer is shared by pointer, so every call of this connection's readyRead handler adds
      // to the same bytes.
      auto buf = std::make_shared<QByteArray>();
      QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      QObject::connect(s, &QLocalSocket::readyRead, s, [s, buf, atiende] {
        *buf += s->read(256 - buf->size());
        qsizetype n = buf->indexOf('\n');
        if (n < 0) n = buf->indexOf('\0');
        if (n < 0) {
          if (buf->size() >= 256) s->disconnectFromServer();
          return;
        }
        // An empty answer sends nothing; either way the connection is closed after one request.
        const QByteArray respuesta = atiende(QString::fromLatin1(buf->left(n)).trimmed());
        if (!respuesta.isEmpty()) {
          s->write(respuesta + '\n');
          s->flush();
        }
        s->disconnectFromServer();
      });
    }
  });
}

// A server on the name, unless a live one answers there already; a socket file left by a program
// that ended is replaced.
bool Escuchar(QLocalServer* server, const QString& nombre) {
  {
    QLocalSocket s;
    s.connectToServer(nombre);
    // A connection within 500 ms means a live server owns the name, and it is left untouched.
    if (s.waitForConnected(500)) return false;
  }
  // Removing first clears a socket file left by a program that ended, which would otherwise make
  // listen fail.
  QLocalServer::removeServer(nombre);
  // Restricts connections to the same user account.
  server->setSocketOptions(QLocalServer::UserAccessOption);
  return server->listen(nombre);
}

// clinora's side: the keys it handed to the citaria programs it started, each good once for its user.
class ServidorClinora {
 public:
  static ServidorClinora& Instancia() {
    static ServidorClinora s;
    return s;
  }
  bool Listo() {
    if (server_ && server_->isListening()) return true;
    // The server is created once, parented to the application, and reused on later calls; only
    // listening is retried.
    if (!server_) {
      server_ = new QLocalServer(qApp);
      Sirve(server_, [this](const QString& p) { return Confirma(p); });
    }
    return Escuchar(server_, EnlaceClinora(::getpid()));
  }
  QString NuevaClave(int usuario) {
    // 24 bytes from the system generator become a 48-character hex key, stored with its user and
    // an expiry ten minutes ahead.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    const QString clave = QString::fromLatin1(bytes.toHex());
    claves_[clave] = {usuario, QDateTime::currentSecsSinceEpoch() + kVidaClaveSegundos};
    return clave;
  }

 private:
  // "usuario <id> <key>": "si" when this program handed out that key for that user and that user is
  // still the one logged in here. A key is good once.
  QByteArray Confirma(const QString& pedido) {
    const QStringList partes = pedido.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (partes.size() != 3 || partes[0] != QLatin1String("usuario")) return "no";
    const auto it = claves_.find(partes[2]);
    if (it == claves_.end()) return "no";
    const Clave c = it->second;
    // The key is erased before the other checks, so any request naming it uses it up, whether it
    // passes or not.
    claves_.erase(it);
    bool ok = false;
    const int id = partes[1].toInt(&ok);
    // The id must parse and match the key's user, the key must not have expired, and that user
    // must still be the one logged in here.
    const bool vale = ok && id == c.usuario && QDateTime::currentSecsSinceEpoch() <= c.caduca && klConfig &&
                      klConfig->Usuario.Id == id;
    return vale ? "si" : "no";
  }
  struct Clave {
    int usuario;
    qint64 caduca;
  };
  QLocalServer* server_ = nullptr;
  std::map<QString, Clave> claves_;
};

// The citaria this program started last, while it has not answered yet.
qint64 gArrancado = 0;

bool SigueVivo(qint64 pid, const QString& programa) {
  if (pid <= 0) return false;
  // Reads the /proc link to the process's executable and compares it with the citaria path, so a
  // pid reused by another program is not taken for the citaria started.
  const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
  return !exe.isEmpty() && QFileInfo(exe) == QFileInfo(programa);
}

QString ProgramaCitaria() { return ProgramFolder() + QStringLiteral("citaria"); }

}  // namespace

QString EnlaceCitaria() {
  const QByteArray carpeta = QFile::encodeName(QDir::cleanPath(ProgramFolder()));
  // The first 16 hex characters of the SHA-1 of the cleaned program folder go into the name, so
  // each program folder gets its own citaria socket.
  const QString hash = QString::fromLatin1(QCryptographicHash::hash(carpeta, QCryptographicHash::Sha1).toHex().left(16));
  return CarpetaEnlaces() + QStringLiteral("/kalvendra-citaria-") + hash;
}

QString EnlaceClinora(qint64 pid) { return CarpetaEnlaces() + QStringLiteral("/kalvendra-clinora-%1").arg(pid); }

CitariaAbierta AbreCitaria(QString* error) {
  if (Pregunta(EnlaceCitaria(), QStringLiteral("activate")) == QLatin1String("100")) {
    // A citaria answered, so any pid remembered from an earlier start is forgotten.
    gArrancado = 0;
    return CitariaAbierta::Activada;
  }
  const QString programa = ProgramaCitaria();
  // While the citaria started last is still running without answering, no second one is started.
  if (SigueVivo(gArrancado, programa)) return CitariaAbierta::Arrancando;
  gArrancado = 0;
  const auto fallo = [&](const QString& porque) {
    if (error)
      *error = QStringLiteral("No se ha podido iniciar la agenda\n%1\n\n%2").arg(QDir::toNativeSeparators(programa), porque);
    return CitariaAbierta::Fallo;
  };
  if (!QFileInfo(programa).isExecutable()) return fallo(QStringLiteral("No se encuentra el programa."));
  const QString enlace = EnlaceParaCitaria(klConfig->Usuario.Id);
  QProcess p;
  p.setProgram(programa);
  p.setArguments({QStringLiteral("usuario%1").arg(klConfig->Usuario.Id)});
  p.setWorkingDirectory(ProgramFolder());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // An inherited link is removed, so the child sees only the key made for it. When clinora's
  // socket cannot be made, no key is passed and citaria falls back to its login.
  env.remove(QString::fromLatin1(kVariableEnlace));
  if (!enlace.isEmpty()) env.insert(QString::fromLatin1(kVariableEnlace), enlace);
  p.setProcessEnvironment(env);
  qint64 pid = 0;
  if (!p.startDetached(&pid)) return fallo(p.errorString());
  gArrancado = pid;
  return CitariaAbierta::Iniciada;
}

QString EnlaceParaCitaria(int usuario) {
  ServidorClinora& servidor = ServidorClinora::Instancia();
  if (!servidor.Listo()) return {};
  return QStringLiteral("%1:%2").arg(::getpid()).arg(servidor.NuevaClave(usuario));
}

int UsuarioDeParametros(const QStringList& params, bool* hay) {
  const int n = FindCmdLineParam(QStringLiteral("usuario"), false, params);
  if (hay) *hay = n > 0;
  // Takes the text after the seven characters of "usuario": "usuario12" gives 12, and a non-number
  // gives 0.
  return n > 0 ? StrToIntZero(params[n - 1].mid(7)) : 0;
}

UsuarioCitaria ConfirmaUsuarioCitaria(const QStringList& params) {
  const QByteArray enlace = qgetenv(kVariableEnlace);
  qunsetenv(kVariableEnlace);  // good once; nothing this program starts inherits it
  bool hay = false;
  const int id = UsuarioDeParametros(params, &hay);
  if (!hay) return UsuarioCitaria::SinConfirmar;
  if (id == 0) return UsuarioCitaria::Fin;
  const qsizetype dos = enlace.indexOf(':');
  // With no colon, or a colon at the start, there is no pid to ask.
  if (dos <= 0) return UsuarioCitaria::SinConfirmar;
  bool ok = false;
  const qint64 pid = enlace.left(dos).toLongLong(&ok);
  const QString clave = QString::fromLatin1(enlace.mid(dos + 1));
  // A key with a space would break the three-word request that Confirma splits.
  if (!ok || clave.isEmpty() || clave.contains(QLatin1Char(' '))) return UsuarioCitaria::SinConfirmar;
  if (Pregunta(EnlaceClinora(pid), QStringLiteral("usuario %1 %2").arg(id).arg(clave)) != QLatin1String("si"))
    return UsuarioCitaria::SinConfirmar;

  // Only after clinora answered "si" is the user settled and log entry 35 written.
  TklLoginCheck::AsientaUsuario(id);
  PostLog(35);
  return UsuarioCitaria::Confirmado;
}

bool AsientaUsuarioCitaria(const QStringList& params) {
  switch (ConfirmaUsuarioCitaria(params)) {
    case UsuarioCitaria::Fin:
      return false;
    case UsuarioCitaria::Confirmado:
      break;
    case UsuarioCitaria::SinConfirmar: {
      TfLogin login;
      login.exec();
      if (!login.swMedicoOk) return false;
      break;
    }
  }
  // Runs on both the confirmed and the login path and loads the settings of the user now in
  // klConfig.
  LoadKeySettings(SettingStore::User, MemorySettings(), klConfig->Usuario.Id);
  return true;
}

ServidorCitaria::ServidorCitaria(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  alActivar = [] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = MainWindow;
    if (!w) return;
    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->show();
    w->raise();
    w->activateWindow();
  };
  alCerrar = [] {
    if (MainWindow) MainWindow->close();
  };
  Sirve(server_, [this](const QString& pedido) -> QByteArray {
    if (pedido == QLatin1String("activate")) {
      // "100" is returned at once and the action is queued, so the reply is written before the
      // window is raised or closed.
      QTimer::singleShot(0, this, [this] { if (alActivar) alActivar(); });
      return "100";
    }
    if (pedido == QLatin1String("close")) {
      QTimer::singleShot(0, this, [this] { if (alCerrar) alCerrar(); });
      return "100";
    }
    // Any other request gets no answer.
    return {};
  });
}

ServidorCitaria::~ServidorCitaria() = default;

bool ServidorCitaria::Escucha() { return Escuchar(server_, EnlaceCitaria()); }

QString AvisoVersiones(const QString& versionClinora, const QString& versionAgenda) {
  const QString c = TrimVersionZeros(versionClinora), a = TrimVersionZeros(versionAgenda);
  if (c == a) return {};
  return QStringLiteral("Versión de Clinora : ") + c + QStringLiteral("\nVersión de Agenda : ") + a +
         QStringLiteral("\n\nEstá usando dos versiones distintas del programa, cosa nada recomendable. Debe "
                        "actualizar la versión más antigua para que ambas sean iguales.");
}

void ComparaVersiones() {
  QString nombre = ProgramFileName();
  const qsizetype n = nombre.indexOf(QLatin1String("citaria"));
  // Derives the sibling program's name by replacing "citaria" in this program's name with
  // "clinora"; when the name does not contain "citaria", plain "clinora" is used.
  nombre = n < 0 ? QStringLiteral("clinora") : nombre.replace(n, 7, QStringLiteral("clinora"));
  const QString aviso =
      AvisoVersiones(FileVersionText(ProgramFolder() + nombre), FileVersionText(QCoreApplication::applicationFilePath()));
  if (!aviso.isEmpty()) MsgAtencion(aviso);
}
