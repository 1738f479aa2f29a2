#include "servers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace {

void Openssl(const QString& dir, const QStringList& args) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(QStringLiteral("openssl"), args);
  // A failure, or a run longer than 30 s, throws, which aborts building the certificates.
  if (!p.waitForFinished(30000) || p.exitCode() != 0)
    throw std::runtime_error(("openssl " + args.join(' ') + ": " + p.readAllStandardError()).toStdString());
}

// An unreadable file gives an empty array, and so a null certificate or key.
QByteArray Read(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// Each call makes a new P-256 key. -nodes leaves it unencrypted, so QSslKey loads it without a
// passphrase.
const QStringList kEc = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

void SetIdentity(QSslSocket* s, bool trusted) {
  const TestCertificates& c = TestCertificates::Get();
  s->setLocalCertificate(trusted ? c.server : c.other);
  s->setPrivateKey(trusted ? c.serverKey : c.otherKey);
}

}  // namespace

quint16 ClosedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

const TestCertificates& TestCertificates::Get() {
  // The folder lasts as long as the program, so caFile stays readable for whoever is told to trust
  // it.
  static QTemporaryDir dir;
  static TestCertificates c = [] {
    const QString d = dir.path();
    // Valid for two days. The extensions mark the certificate as an authority allowed to sign
    // certificates.
    Openssl(d, QStringList{"req", "-x509"} + kEc +
                   QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Prueba CA",
                               "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=keyCertSign,cRLSign"});
    // Written to ext.cnf and passed with -extfile when the CA signs, so the names end up in
    // srv.crt.
    const QString san = "subjectAltName=DNS:localhost,IP:127.0.0.1,DNS:api.mensatek.com,DNS:www.smstrend.net,"
                        "DNS:www.altiria.net,DNS:sms.lleida.net,DNS:api.labsmobile.com";
    QFile ext(d + "/ext.cnf");
    ext.open(QIODevice::WriteOnly);
    ext.write(san.toUtf8() + "\n");
    ext.close();
    Openssl(d, QStringList{"req"} + kEc + QStringList{"-keyout", "srv.key", "-out", "srv.csr", "-subj", "/CN=localhost"});
    Openssl(d, {"x509", "-req", "-in", "srv.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                "srv.crt", "-days", "2", "-extfile", "ext.cnf"});
    // Also names localhost, but is self-signed, so a client that trusts only ca.crt rejects it
    // because of its chain, not its name.
    Openssl(d, QStringList{"req", "-x509"} + kEc +
                   QStringList{"-keyout", "otro.key", "-out", "otro.crt", "-days", "2", "-subj", "/CN=localhost",
                               "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    TestCertificates t;
    t.caFile = d + "/ca.crt";
    t.server = QSslCertificate(Read(d + "/srv.crt"));
    t.serverKey = QSslKey(Read(d + "/srv.key"), QSsl::Ec);
    t.other = QSslCertificate(Read(d + "/otro.crt"));
    t.otherKey = QSslKey(Read(d + "/otro.key"), QSsl::Ec);
    return t;
  }();
  return c;
}

// Port 0 lets the system pick the port, and Port() reports it. A failed listen leaves Port() at 0.
HttpsStub::HttpsStub(bool trusted) : trusted_(trusted) { listen(QHostAddress::LocalHost, 0); }

void HttpsStub::incomingConnection(qintptr fd) {
  auto* s = new QSslSocket(this);
  s->setSocketDescriptor(fd);
  SetIdentity(s, trusted_);
  // Shared by calls of the readyRead handler, since a request can arrive in several pieces.
  auto buffer = std::make_shared<QByteArray>();
  // The socket is a child of the stub and deletes itself on disconnect.
  connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
  connect(s, &QSslSocket::readyRead, s, [this, s, buffer] {
    buffer->append(s->readAll());
    // Nothing is parsed until the blank line that ends the headers has arrived.
    const qsizetype end = buffer->indexOf("\r\n\r\n");
    if (end < 0) return;
    HttpRequest r;
    const QList<QByteArray> lines = buffer->left(end).split('\n');
    // For example, "POST /send HTTP/1.1" gives method POST and target /send. Missing parts become
    // empty.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      // Lines without a colon, or with a colon at the start, are skipped. A repeated header keeps
      // its last value.
      if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    // No Content-Length means no body. For example, with headers ending at offset 100 and a length
    // of 20, 124 bytes must be buffered before the request is handled.
    const qsizetype length = r.headers.value("content-length", "0").toLongLong();
    if (buffer->size() < end + 4 + length) return;
    r.body = buffer->mid(end + 4, length);
    // Recorded before any answer, so requests also lists those answered with status 0.
    requests << r;
    if (streamBytes > 0) return Stream(s);
    const auto [status, body] = answer ? answer(r) : std::pair<int, QByteArray>{200, {}};
    // Status 0 leaves the connection open with no reply.
    if (status == 0) return;
    // Any status below 400 is sent with reason OK, and any other with Error. Content-Length is
    // always the full body length, even when trickling.
    s->write("HTTP/1.1 " + QByteArray::number(status) + (status < 400 ? " OK" : " Error") +
             "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
             "\r\n\r\n" + (trickleMs > 0 ? QByteArray() : body));
    // An empty body has nothing to trickle, so the connection closes right after the headers.
    if (trickleMs <= 0 || body.isEmpty()) {
      s->disconnectFromHost();
      return;
    }
    // Parented to the socket, so it stops when the socket is deleted.
    auto* timer = new QTimer(s);
    auto left = std::make_shared<QByteArray>(body);
    connect(timer, &QTimer::timeout, s, [s, left] {
      s->write(left->left(1));
      left->remove(0, 1);
      if (left->isEmpty()) s->disconnectFromHost();
    });
    timer->start(trickleMs);
  });
  s->startServerEncryption();
}

void HttpsStub::Stream(QSslSocket* s) {
  // Without announceLength, the client learns where the body ends only from the close.
  s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n" +
           (announceLength ? "Content-Length: " + QByteArray::number(streamBytes) + "\r\n" : QByteArray()) + "\r\n");
  auto left = std::make_shared<qint64>(streamBytes);
  const QByteArray chunk(64 * 1024, 'x');
  // Keeps a little queued ahead of what the client has taken.
  auto more = [this, s, left, chunk] {
    // Writes pieces of up to 64 KiB while less than 256 KiB is pending, counting both encrypted
    // and unencrypted bytes. For example, 150000 bytes go out as 65536, 65536 and 18928.
    while (*left > 0 && s->encryptedBytesToWrite() + s->bytesToWrite() < 4 * chunk.size()) {
      const qint64 n = std::min<qint64>(*left, chunk.size());
      s->write(chunk.constData(), n);
      *left -= n;
      streamed += n;
    }
    if (*left == 0) {
      *left = -1;
      s->disconnectFromHost();
    }
  };
  // Each batch the TLS layer sends triggers the next top-up, so a client that stops reading stops
  // the stream.
  connect(s, &QSslSocket::encryptedBytesWritten, s, more);
  more();
}

SmtpSink::SmtpSink(Mode mode) : mode_(mode) { listen(QHostAddress::LocalHost, 0); }

void SmtpSink::incomingConnection(qintptr fd) {
  auto* s = new QSslSocket(this);
  s->setSocketDescriptor(fd);
  // trusted is read when a client connects, so it must be set before then.
  SetIdentity(s, trusted);
  // One State per connection, shared by the line handler, the timer and readyRead.
  struct State {
    QByteArray buffer, data;
    bool inData = false;
    QByteArray auth;  // the mechanism waiting for its lines
    int authStep = 0;
    SmtpMessage msg;
  };
  auto st = std::make_shared<State>();
  connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
  auto reply = [s](const QByteArray& line) { s->write(line + "\r\n"); };
  auto process = [this, s, st, reply] {
    // Only complete CRLF-ended lines are handled. A partial line stays in the buffer until the
    // next read.
    for (qsizetype nl; (nl = st->buffer.indexOf("\r\n")) >= 0;) {
      const QByteArray line = st->buffer.left(nl);
      st->buffer.remove(0, nl + 2);
      if (st->inData) {
        // A lone dot ends the message: it is stored, reset for the next one, and answered unless
        // silentAfterData is set.
        if (line == ".") {
          st->inData = false;
          st->msg.data = st->data;
          st->msg.encrypted = s->isEncrypted();
          messages << st->msg;
          st->msg = {};
          st->data.clear();
          if (!silentAfterData) reply("250 2.0.0 Ok: queued");
        } else {
          // Undoes dot-stuffing, so a line "..x" is stored as ".x". Each line is kept with its
          // CRLF.
          st->data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
        }
        continue;
      }
      // Lines sent during authentication are recorded too, still in base64.
      commands << QString::fromUtf8(line);
      if (!st->auth.isEmpty()) {
        const QByteArray v = QByteArray::fromBase64(line);
        if (st->auth == "PLAIN") {
          // The decoded PLAIN response holds an authorization identity, the user and the password,
          // separated by NUL bytes, so fields 1 and 2 are taken.
          const QList<QByteArray> p = v.split('\0');
          authUser = p.value(1);
          authPassword = p.value(2);
          st->auth.clear();
          reply("235 2.7.0 Authentication successful");
        } else if (st->authStep == 0) {
          authUser = v;
          st->authStep = 1;
          reply("334 UGFzc3dvcmQ6");
        } else {
          authPassword = v;
          st->auth.clear();
          reply("235 2.7.0 Authentication successful");
        }
        continue;
      }
      const QByteArray verb = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' ')).toUpper();
      if (verb == "EHLO" || verb == "HELO") {
        reply("250-sink.test");
        // STARTTLS is offered only in that mode, and only before encryption.
        if (mode_ == Mode::StartTls && !s->isEncrypted()) reply("250-STARTTLS");
        reply("250-AUTH PLAIN LOGIN");
        reply("250 8BITMIME");
      } else if (verb == "STARTTLS" && mode_ == Mode::StartTls) {
        reply("220 2.0.0 Ready to start TLS");
        // The 220 reply is written before the handshake starts, so the client reads it in plain
        // text.
        s->startServerEncryption();
      } else if (verb == "AUTH") {
        const QList<QByteArray> p = line.split(' ');
        st->auth = p.value(1).toUpper();
        st->authStep = 0;
        // An initial response on the AUTH line completes PLAIN at once and skips LOGIN's prompt
        // for the user.
        if (st->auth == "PLAIN" && p.size() > 2) {
          const QList<QByteArray> v = QByteArray::fromBase64(p[2]).split('\0');
          authUser = v.value(1);
          authPassword = v.value(2);
          st->auth.clear();
          reply("235 2.7.0 Authentication successful");
        } else if (st->auth == "LOGIN" && p.size() > 2) {
          authUser = QByteArray::fromBase64(p[2]);
          st->authStep = 1;
          reply("334 UGFzc3dvcmQ6");
        } else {
          reply(st->auth == "LOGIN" ? "334 VXNlcm5hbWU6" : "334 ");
        }
      } else if (verb == "MAIL") {
        st->msg.from = line.mid(line.indexOf(':') + 1).trimmed();
        reply("250 2.1.0 Ok");
      } else if (verb == "RCPT") {
        const QByteArray rcpt = line.mid(line.indexOf(':') + 1).trimmed();
        // Compared with the whole text after the colon, so refusedRcpt entries must include the
        // angle brackets.
        if (refusedRcpt.contains(rcpt)) {
          reply("550 5.1.1 User unknown");
        } else {
          st->msg.rcpt << rcpt;
          reply("250 2.1.5 Ok");
        }
      } else if (verb == "DATA") {
        st->inData = true;
        reply("354 End data with <CR><LF>.<CR><LF>");
      } else if (verb == "QUIT") {
        reply("221 2.0.0 Bye");
        s->disconnectFromHost();
      } else if (verb == "NOOP" || verb == "RSET") {
        reply("250 2.0.0 Ok");
      } else {
        reply("502 5.5.2 Error: command not recognized");
      }
    }
  };
  if (dataBytesPerTick > 0) {
    // Unread bytes stay in the socket, so the sender's side fills and waits.
    s->setReadBufferSize(dataBytesPerTick);
    s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(dataBytesPerTick));
    auto* timer = new QTimer(s);
    connect(timer, &QTimer::timeout, s, [s, st, process, n = dataBytesPerTick] {
      // Inside DATA each tick reads at most n bytes. Outside DATA it takes everything available,
      // so commands are not slowed.
      st->buffer.append(s->read(st->inData ? n : s->bytesAvailable()));
      process();
    });
    timer->start(100);
  }
  connect(s, &QSslSocket::readyRead, s, [this, s, st, process] {
    // While slowed inside DATA, only the timer reads, which leaves the rest in the socket.
    if (dataBytesPerTick > 0 && st->inData) return;
    st->buffer.append(s->readAll());
    process();
  });
  if (mode_ == Mode::Implicit) {
    // With implicit TLS the greeting waits for the handshake to finish. Otherwise it goes out at
    // once in plain text.
    connect(s, &QSslSocket::encrypted, s, [reply] { reply("220 sink.test ESMTP"); });
    s->startServerEncryption();
  } else {
    reply("220 sink.test ESMTP");
  }
}
