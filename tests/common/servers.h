#pragma once
// Local servers for the mail and SMS tests, on 127.0.0.1 only: an HTTPS server that plays the SMS
// gateways and an SMTP server that records what it receives. Their certificates come from a test
// certificate authority made with the openssl tool when the tests start.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <functional>
#include <memory>

class QTemporaryDir;

// A port of 127.0.0.1 on which nothing listens.
quint16 ClosedPort();

struct TestCertificates {
  QString caFile;                 // the authority the tests tell the sender to trust
  QSslCertificate server, other;  // signed by it / self-signed (trusted by nobody)
  QSslKey serverKey, otherKey;
  // Built once per test program; the server certificate names localhost, 127.0.0.1 and the gateways.
  static const TestCertificates& Get();
};

struct HttpRequest {
  QByteArray method, target, body;
  QMap<QByteArray, QByteArray> headers;  // names in lower case
};

class HttpsStub : public QTcpServer {
 public:
  explicit HttpsStub(bool trusted = true);
  quint16 Port() const { return serverPort(); }
  // The answer to each request: status and body (200 and "" by default); status 0 answers nothing.
  std::function<std::pair<int, QByteArray>(const HttpRequest&)> answer;
  int trickleMs = 0;  // > 0: the body goes out one byte every trickleMs
  // > 0: a 200 answer whose body is this many bytes, sent as fast as the client takes them and ended
  // by closing (with a Content-Length only when announceLength); a client that stops taking them ends
  // it sooner. A large value plays a gateway that answers without end, still bounded so that a
  // client without a limit fails its test instead of exhausting the machine's memory.
  qint64 streamBytes = 0;
  bool announceLength = false;
  qint64 streamed = 0;  // bytes of such bodies sent so far
  QList<HttpRequest> requests;

 protected:
  void incomingConnection(qintptr fd) override;

 private:
  bool trusted_;
  void Stream(QSslSocket* s);
};

struct SmtpMessage {
  QByteArray from;
  QList<QByteArray> rcpt;
  QByteArray data;
  bool encrypted = false;
};

class SmtpSink : public QTcpServer {
 public:
  enum class Mode { Plain, Implicit, StartTls };
  explicit SmtpSink(Mode mode);
  quint16 Port() const { return serverPort(); }
  QList<SmtpMessage> messages;
  QStringList commands;  // every line the client sent outside DATA
  QByteArray authUser, authPassword;
  bool trusted = true;
  // > 0: the message text is read at most this many bytes every 100 ms, as over a slow line.
  qint64 dataBytesPerTick = 0;
  bool silentAfterData = false;  // the end of the message text is never answered
  QList<QByteArray> refusedRcpt;  // recipients ("<a@b.c>") answered 550

 protected:
  void incomingConnection(qintptr fd) override;

 private:
  Mode mode_;
};
