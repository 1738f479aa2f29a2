#pragma once
// HTTPS requests over libcurl: certificate and host always verified, 10 s to connect; a transfer is
// given up when it stalls (under 1 byte a second for 30 s), and a gateway request after 90 s in all.
// While a transfer runs the events of the program are processed, so that a window can offer a cancel.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

typedef void CURL;

namespace comms {

// Only the tests set these: an extra certificate authority file to trust (verification stays on)
// and "host:port:addr:port" redirections (CURLOPT_CONNECT_TO), so that the real host names reach a
// local server.
// The time limits are here so that a test need not wait for them.
struct TTransferHooks {
  QString CaFile;
  QStringList ConnectTo;
  long ConnectSeconds = 10;
  long StallSeconds = 30;    // less than 1 byte a second for this long: the peer has stopped answering
  long RequestSeconds = 90;  // the whole of an HTTP request: a small form and a short answer
  long WebSeconds = 30;      // the whole of a web-appointment request
  // A mail server's answer to one command; after a large message it may scan it first.
  long ResponseSeconds = 60;
};
TTransferHooks& TransferHooks();

// Asks the running transfer to stop; it ends with the error "Cancelado por el usuario".
void CancelarTransferencia();

// The most an HTTP answer may hold; a longer one ends the request with an error.
constexpr qsizetype kMaxAnswerBytes = 1 << 20;

struct THttpResult {
  bool Ok = false;
  long Status = 0;
  QByteArray Body;
  QString Error;  // the text of a failure: network, TLS, cancel or HTTP status
};

// A GET, or a POST of `body` with the content type; the answer of an HTTP status >= 400 is a failure,
// and so is one past kMaxAnswerBytes.
THttpResult HttpGet(const QString& url, const QByteArray& contentType = {});
// totalSeconds > 0 bounds the whole request instead of RequestSeconds.
THttpResult HttpPost(const QString& url, const QByteArray& body, const QByteArray& contentType, long totalSeconds = 0);
// A multipart form POST of one field holding an XML document.
THttpResult HttpPostXmlField(const QString& url, const QByteArray& field, const QByteArray& xml);

// Runs a blocking transfer on a worker thread while the calling thread processes its events; returns
// the transfer's result code.
int RunTransfer(const std::function<int()>& transfer);

// Common options of every transfer: TLS 1.2 at least with verification, the connect and stall
// limits (no limit on the whole, so that a large mail on a slow line ends), hooks, cancel.
// Used by the mail sender as well. The error buffer must outlive the transfer (CURL_ERROR_SIZE).
void ConfigureTransfer(CURL* curl, char* errorBuffer);
// The text of a failed transfer: curl's detailed message when it has one.
QString TransferError(int code, const char* errorBuffer);

}  // namespace comms
