/*
 * Runs every network request of these modules through libcurl under common limits.
 * ConfigureTransfer sets the shared options (certificate checks, TLS 1.2 at least, timeouts from
 * TransferHooks, the allowed protocols, a progress callback that reads the cancel flag).
 * RunTransfer executes a transfer, moving it off the user-interface thread onto one long-lived
 * worker while a local event loop keeps the window responsive. Perform builds the requests of
 * HttpGet, HttpPost and HttpPostXmlField on that base, caps the answer at kMaxAnswerBytes and
 * fills a THttpResult, and TransferError turns curl codes into messages for the user.
 */
#include "core/comms/transfer.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <memory>

namespace comms {
namespace {

// One flag for the whole program: CancelarTransferencia sets it and RunTransfer clears it before
// and after each transfer, so a click between transfers does not cancel the next one.
std::atomic<bool> gCancel{false};

// A non-zero return makes curl stop with CURLE_ABORTED_BY_CALLBACK; with CURLOPT_NOPROGRESS at 0
// curl keeps calling it even while the connection is idle.
int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return gCancel ? 1 : 0; }

// The answer so far; past kMaxAnswerBytes the transfer stops (a short count is an error to curl).
struct TAnswer {
  QByteArray* body;
  bool tooLarge = false;
};

// The room left is checked before appending: with 1000 bytes left, a 1500-byte chunk sets tooLarge
// and returns 0, which curl reports as a write error and Perform turns into the size message.
size_t OnWrite(char* data, size_t size, size_t n, void* out) {
  auto* a = static_cast<TAnswer*>(out);
  if (size * n > size_t(kMaxAnswerBytes - a->body->size())) {
    a->tooLarge = true;
    return 0;
  }
  a->body->append(data, static_cast<qsizetype>(size * n));
  return size * n;
}

// The thread that carries the transfers of the user-interface thread, one at a time, for the life
// of the program: a bulk run does not pay for a new thread per message.
class TWorker {
 public:
  // The worker is a function-local static, so this runs at program exit: stop_ wakes Loop, which
  // returns once no job is pending, and join waits for a running one.
  ~TWorker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  // Runs job on the worker and then fin (on the worker, once it is free again); false when it is busy.
  bool Run(std::function<void()> job, std::function<void()> fin) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (busy_ || stop_) return false;
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    job_ = std::move(job);
    fin_ = std::move(fin);
    busy_ = true;
    cv_.notify_one();
    return true;
  }

 private:
  // The job runs with the lock released, so Run can answer "busy" meanwhile. busy_ is cleared
  // before fin, under the lock, so a Run that follows fin waits only for fin to return.
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cv_.wait(lock, [this] { return stop_ || job_; });
      if (!job_) return;
      std::function<void()> job = std::move(job_), fin = std::move(fin_);
      job_ = nullptr;
      fin_ = nullptr;
      lock.unlock();
      job();
      lock.lock();
      busy_ = false;
      fin();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::thread thread_;
  std::function<void()> job_, fin_;
  bool busy_ = false, stop_ = false;
};

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A new handle per request, freed on return; the error buffer and the answer live in this frame,
// which RunTransfer keeps alive until the transfer ends. ConfigureTransfer sets CURLOPT_TIMEOUT to
// 0, so the total limit is set after it (totalSeconds, or RequestSeconds when 0), and setup runs
// last so a request can override any option.
THttpResult Perform(const QString& url, const std::function<void(CURL*)>& setup, long totalSeconds = 0) {
  THttpResult r;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  char err[CURL_ERROR_SIZE] = {0};
  ConfigureTransfer(curl.get(), err);
  const QByteArray u = url.toUtf8();
  curl_easy_setopt(curl.get(), CURLOPT_URL, u.constData());
  TAnswer answer{&r.Body};
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
  // An answer that announces its size is refused before it comes.
  curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxAnswerBytes));
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, totalSeconds > 0 ? totalSeconds : TransferHooks().RequestSeconds);
  setup(curl.get());
  const int rc = RunTransfer([&] { return static_cast<int>(curl_easy_perform(curl.get())); });
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &r.Status);
  // Oversize is checked first (the write cap or curl's refusal of an announced size), then any
  // curl error, then HTTP status 400 and above; only otherwise is Ok set. A 404 answer keeps its
  // body alongside the error.
  if (answer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    r.Body.clear();
    r.Error = QStringLiteral("La respuesta del servidor es demasiado grande (más de %1 MB).").arg(kMaxAnswerBytes >> 20);
  } else if (rc != CURLE_OK) {
    r.Error = TransferError(rc, err);
  } else if (r.Status >= 400) {
    r.Error = QStringLiteral("El servidor ha respondido con el error HTTP %1.").arg(r.Status);
  } else {
    r.Ok = true;
  }
  return r;
}

}  // namespace

// A function-local static read at each call, so a change applies to the next transfer.
TTransferHooks& TransferHooks() {
  static TTransferHooks hooks;
  return hooks;
}

void CancelarTransferencia() { gCancel = true; }

int RunTransfer(const std::function<int()>& transfer) {
  // curl's global setup runs once, on the first transfer, through this local static.
  static const bool init = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)init;
  gCancel = false;
  int rc = 0;
  // Off the user-interface thread, so that the window stays painted and its cancel button works.
  if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
    static TWorker worker;
    QEventLoop loop;
    std::promise<void> hecho;
    std::future<void> terminada = hecho.get_future();
    auto fin = [&loop, &hecho] {
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
      hecho.set_value();
    };
    // rc, transfer and loop are captured by reference; this frame does not return before the
    // future reports that the job and fin have finished.
    if (worker.Run([&] { rc = transfer(); }, fin)) {
      loop.exec();
      terminada.wait();  // the loop may also end because the program is quitting
    } else {
      // A transfer started from an event processed while another one runs.
      std::unique_ptr<QThread> hilo(QThread::create([&] { rc = transfer(); }));
      QObject::connect(hilo.get(), &QThread::finished, &loop, &QEventLoop::quit);
      hilo->start();
      loop.exec();
      hilo->wait();
    }
  } else {
    rc = transfer();
  }
  gCancel = false;
  return rc;
}

// Every handle gets the same baseline: peer and host certificate checks, TLS 1.2 or newer, a
// connect limit, no overall limit (Perform sets one), and a stall rule: under 1 byte per second
// for StallSeconds aborts. NOSIGNAL keeps curl's timeouts off signals, as transfers run on other
// threads. Only https, smtp and smtps are allowed, so an http address fails.
void ConfigureTransfer(CURL* curl, char* errorBuffer) {
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  const TTransferHooks& hooks = TransferHooks();
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, hooks.ConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, hooks.StallSeconds);
  // A mail server's answer to one command, the goodbye after a failure included.
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, hooks.ResponseSeconds);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,smtp,smtps");
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  // curl copies string options, so the temporary buffer may go after the call.
  if (!hooks.CaFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, hooks.CaFile.toLocal8Bit().constData());
  if (!hooks.ConnectTo.isEmpty()) {
    // curl keeps only a pointer to the list: it is rebuilt when the hooks change.
    static std::unique_ptr<curl_slist, SlistDeleter> list;
    static QStringList built;
    if (!list || built != hooks.ConnectTo) {
      curl_slist* l = nullptr;
      for (const QString& c : hooks.ConnectTo) l = curl_slist_append(l, c.toUtf8().constData());
      list.reset(l);
      built = hooks.ConnectTo;
    }
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, list.get());
  }
}

// Known codes get a fixed text, some followed by the mail server's reply code. Example:
// CURLE_RECV_ERROR with the detail "RCPT failed: 550" gives "El servidor ha rechazado el
// destinatario. (código 550)".
QString TransferError(int code, const char* errorBuffer) {
  const QString detail = QString::fromUtf8(errorBuffer).trimmed();
  // A mail server's reply code ends curl's text ("RCPT failed: 550").
  const QRegularExpressionMatch reply = QRegularExpression(QStringLiteral(":\\s*(\\d{3})$")).match(detail);
  const QString codigo = reply.hasMatch() ? QStringLiteral(" (código %1)").arg(reply.captured(1)) : QString();
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK: return QStringLiteral("Cancelado por el usuario");
    case CURLE_OPERATION_TIMEDOUT: return QStringLiteral("Se ha agotado el tiempo de espera: el servidor no responde.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return QStringLiteral("No se encuentra el servidor: revise su nombre y compruebe que tiene acceso a internet.");
    case CURLE_COULDNT_CONNECT:
      return QStringLiteral("No se ha podido conectar con el servidor: revise su nombre y su puerto, y compruebe que "
                            "tiene acceso a internet.");
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return QStringLiteral("La dirección del servidor no es válida.");
    case CURLE_USE_SSL_FAILED: return QStringLiteral("El servidor no admite la conexión segura (STARTTLS).") + codigo;
    case CURLE_LOGIN_DENIED: return QStringLiteral("El servidor ha rechazado el usuario o la contraseña.") + codigo;
    case CURLE_REMOTE_ACCESS_DENIED: return QStringLiteral("El servidor ha rechazado la conexión.") + codigo;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      if (detail.startsWith(QLatin1String("MAIL"))) return QStringLiteral("El servidor ha rechazado el remitente.") + codigo;
      if (detail.startsWith(QLatin1String("RCPT"))) return QStringLiteral("El servidor ha rechazado el destinatario.") + codigo;
      if (detail.startsWith(QLatin1String("DATA"))) return QStringLiteral("El servidor ha rechazado el mensaje.") + codigo;
      return QStringLiteral("Se ha cortado la conexión con el servidor.");
    case CURLE_WEIRD_SERVER_REPLY: return QStringLiteral("El servidor ha dado una respuesta inesperada.") + codigo;
    case CURLE_OUT_OF_MEMORY: return QStringLiteral("Memoria insuficiente.");
  }
  // Certificate and TLS failures keep curl's reason: it names what is wrong for whoever installs the server.
  QString texto;
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      texto = QStringLiteral("El certificado del servidor no es válido o no es de confianza.");
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
      texto = QStringLiteral("No se ha podido establecer una conexión segura con el servidor.");
      break;
    default:
      texto = QStringLiteral("Error de comunicación con el servidor.");
  }
  const QString razon = detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(code))) : detail;
  return texto + QStringLiteral("\nDetalle: ") + razon;
}

// The header list lives in this frame so it outlives the transfer; with no content type no header
// list is set.
THttpResult HttpGet(const QString& url, const QByteArray& contentType) {
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  return Perform(url, [&](CURL* c) {
    if (!contentType.isEmpty()) {
      headers.reset(curl_slist_append(nullptr, ("Content-Type: " + contentType).constData()));
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    }
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  });
}

// POSTFIELDS does not copy the body, which stays alive because Perform returns before this
// function does; the explicit size lets a body with zero bytes inside go out whole. totalSeconds 0
// keeps the hooks' limit.
THttpResult HttpPost(const QString& url, const QByteArray& body, const QByteArray& contentType, long totalSeconds) {
  std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, ("Content-Type: " + contentType).constData()));
  return Perform(
      url,
      [&](CURL* c) {
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
      },
      totalSeconds);
}

// Sends the XML as one multipart/form-data field named field. The MIME tree is created inside
// setup because it needs the handle, and freed here after Perform; curl_mime_free accepts null.
THttpResult HttpPostXmlField(const QString& url, const QByteArray& field, const QByteArray& xml) {
  curl_mime* mime = nullptr;
  THttpResult r = Perform(url, [&](CURL* c) {
    mime = curl_mime_init(c);
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, field.constData());
    curl_mime_data(part, xml.constData(), static_cast<size_t>(xml.size()));
    curl_mime_type(part, "text/xml; charset=utf-8");
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
  });
  curl_mime_free(mime);
  return r;
}

}  // namespace comms
