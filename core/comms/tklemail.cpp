/*
 * Implements TklEmail on libcurl's SMTP support. BuildMessage turns the public fields into a MIME
 * tree, an envelope recipient list and header lines held in the private TCurl; Configura points
 * the curl handle at the server; every transfer runs through comms::RunTransfer. Two ways of
 * sending share that state: EnviarPre connects with a NOOP, Enviar sends on that connection and
 * EnviarPost closes it, while EnviarEnSesion builds and sends in one call, reusing the connection
 * left open by the previous success. curl's verbose trace is filtered in TCurl into a dialogue
 * without the login exchange, gathered under a mutex on the transfer thread and moved into Log
 * after each transfer.
 */
#include "core/comms/tklemail.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QMutex>
#include <QStringDecoder>
#include <cstring>

#include "core/comms/transfer.h"
#include "core/db/cp1252.h"

namespace {

// The plain-text twin of an HTML message, for readers that cannot show HTML.
const char kAlternativa[] = "Se requiere un visor HTML para poder ver este correo.";

// The type comes from the file's extension only, never from its content.
QString MimeType(const QString& path) { return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name(); }

// The three-digit code of an SMTP reply line, or "" for another line.
QString Codigo(const QString& line) {
  return line.size() >= 3 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit() ? line.left(3) : QString();
}

// Drops any body data curl hands over, returning the full count so curl does not treat it as a
// write failure.
size_t Descarta(char*, size_t size, size_t n, void*) { return size * n; }

// After dropping a three-digit code and its separator, a line starting with AUTH counts: both the
// client's "AUTH PLAIN ..." and the server's "250-AUTH LOGIN PLAIN" offer match.
bool EsLineaAuth(const QString& line) {
  QString t = line;
  if (!Codigo(t).isEmpty()) t = t.mid(4);
  return t.trimmed().startsWith(QLatin1String("AUTH"), Qt::CaseInsensitive);
}

}  // namespace

// Owns the curl handle and everything curl only points to (MIME tree, header and recipient lists),
// so these outlive each transfer; err is the buffer ConfigureTransfer registers for curl's error
// text.
struct TklEmail::TCurl {
  CURL* curl = nullptr;
  curl_mime* mime = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* rcpt = nullptr;
  char err[CURL_ERROR_SIZE] = {0};
  QMutex mutex;
  QStringList dialogo;  // lines of the running transfer, handed over on the user-interface thread
  bool inAuth = false;

  ~TCurl() {
    Reset();
    if (curl) curl_easy_cleanup(curl);
  }
  // Frees the parts of one message but keeps the handle, so a kept connection can carry the next
  // message; curl_slist_free_all accepts a null list.
  void Reset() {
    if (mime) curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_slist_free_all(rcpt);
    mime = nullptr;
    headers = rcpt = nullptr;
  }

  // The dialogue: the lines to and from the server ("smtp : ") and the secure layer's ("ssl : "),
  // without the authentication exchange (the AUTH command, the challenges, the answers and the
  // server's verdict) and without the offered AUTH methods.
  void Linea(curl_infotype type, const QString& line) {
    if (line.isEmpty()) return;
    // An outgoing AUTH command opens the hidden exchange, which keeps the encoded credentials in
    // it and in the client's next lines out of the log.
    if (type == CURLINFO_HEADER_OUT && EsLineaAuth(line)) {
      inAuth = true;
      return;
    }
    // Inside the exchange, client lines and the server's 334 challenges stay hidden; the first
    // server reply with another code, such as 235 or 535, is the verdict, hidden too, and it ends
    // the exchange.
    if (inAuth && (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN)) {
      const QString code = Codigo(line);
      if (type == CURLINFO_HEADER_IN && !code.isEmpty() && code != QLatin1String("334")) inAuth = false;
      return;
    }
    // Outside an exchange, the AUTH methods the server offers in its EHLO answer are dropped as
    // well.
    if (type == CURLINFO_HEADER_IN && EsLineaAuth(line)) return;
    QString out;
    // Of curl's own text only lines mentioning SSL or TLS remain, such as the negotiated protocol,
    // minus the ones about session IDs.
    if (type == CURLINFO_TEXT) {
      // The rest of curl's own trace (connections, caches of connections and TLS sessions,
      // addresses) is not the dialogue.
      if (!line.contains(QLatin1String("SSL")) && !line.contains(QLatin1String("TLS"))) return;
      if (line.contains(QLatin1String("session ID"))) return;
      out = "ssl : " + line;
    } else {
      out = "smtp : " + QString(type == CURLINFO_HEADER_OUT ? "> " : "< ") + line;
    }
    // Linea runs on whichever thread performs the transfer, so the list is guarded; FlushDialogue
    // takes it under the same mutex.
    QMutexLocker lock(&mutex);
    dialogo << out;
  }

  // Only text and header traffic is examined, so data chunks, the message itself, never reach the
  // dialogue. One chunk can hold several lines, each trimmed and passed on separately; the empty
  // piece after a final newline is dropped in Linea.
  static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) return 0;
    const QString text = QString::fromUtf8(data, static_cast<qsizetype>(size));
    for (const QString& l : text.split(QLatin1Char('\n')))
      static_cast<TCurl*>(self)->Linea(type, l.trimmed());
    return 0;
  }
};

TklEmail::TklEmail() : c_(std::make_unique<TCurl>()) {}

TklEmail::~TklEmail() = default;

// With CR and LF removed a value cannot start a new header line: "Hola\r\nBcc: x" becomes the
// single line "HolaBcc: x".
QString TklEmail::LimpiaLinea(const QString& s) {
  QString t = s;
  t.remove(QLatin1Char('\r'));
  t.remove(QLatin1Char('\n'));
  return t;
}

// Text of printable ASCII (32 to 126) goes out unchanged; any other character turns the whole
// value into base64 encoded words. Example: 30 "ñ" (60 UTF-8 bytes) give a word of 21 characters
// (42 bytes) and one of 9 (18 bytes).
QByteArray TklEmail::CabeceraTexto(const QString& s) {
  const QString t = LimpiaLinea(s);
  bool ascii = true;
  for (const QChar c : t)
    if (c.unicode() > 126 || c.unicode() < 32) ascii = false;
  if (ascii) return t.toLatin1();
  // Encoded words of whole characters and at most 75 characters (42 bytes of text give 68), on
  // folded lines; a reader drops the fold between two words.
  QByteArray out, word;
  auto flush = [&] {
    if (word.isEmpty()) return;
    if (!out.isEmpty()) out += "\r\n ";
    out += "=?UTF-8?B?" + word.toBase64() + "?=";
    word.clear();
  };
  for (qsizetype i = 0; i < t.size();) {
    // A surrogate pair is one step, so a character outside the basic plane is never split between
    // two words; a lone high surrogate at the very end is taken alone.
    const qsizetype n = t.at(i).isHighSurrogate() && i + 1 < t.size() ? 2 : 1;
    const QByteArray c = t.mid(i, n).toUtf8();
    // The word is closed before the character that would take it past 42 bytes, so no word ends
    // inside a character's UTF-8 bytes.
    if (word.size() + c.size() > 42) flush();
    word += c;
    i += n;
  }
  flush();
  return out;
}

// The address goes out as UTF-8 with CR and LF removed and trimmed; an empty name gives the bare
// address. Double quotes in the name become single quotes and backslashes are dropped, so it
// cannot close or escape its quoted string: "Clinica Sur" gives "\"Clinica Sur\" <addr>", while a
// name with "ñ" gives encoded words and no quotes.
QByteArray TklEmail::Destinatario(const QString& nombre, const QString& email) {
  const QByteArray addr = LimpiaLinea(email).trimmed().toUtf8();
  QString n = LimpiaLinea(nombre);
  if (n.isEmpty()) return addr;
  n.replace(QLatin1Char('"'), QLatin1Char('\''));
  n.remove(QLatin1Char('\\'));
  const QByteArray enc = CabeceraTexto(n);
  // An encoded word may not stand inside a quoted string.
  const QByteArray shown = enc.startsWith("=?") ? enc : "\"" + enc + "\"";
  return shown + " <" + addr + ">";
}

// Every line lands in Log; raise false keeps the "Debug :" markers away from OnLogEvent.
void TklEmail::AddLog(const QString& line, bool raise) {
  Log << line;
  if (raise && OnLogEvent) OnLogEvent(this, line);
}

// The lines are taken under the lock and logged outside it, so OnLogEvent handlers never run while
// the transfer thread could be waiting for the mutex.
void TklEmail::FlushDialogue() {
  QStringList lines;
  {
    QMutexLocker lock(&c_->mutex);
    lines.swap(c_->dialogo);
  }
  for (const QString& l : lines) AddLog(l);
}

// Reads the template into HtmlCode line by line, as UTF-8 or, when the bytes are not valid UTF-8,
// as Windows-1252. A final newline would leave an empty last line, which is dropped so the CRLF
// join adds none. Local picture references become cid: references whose names are kept for
// BuildMessage.
QString TklEmail::HtmlPrepare() {
  QFile f(FicheroHtml);
  if (!QFileInfo(FicheroHtml).isFile() || !f.open(QIODevice::ReadOnly)) return "No existe el fichero " + FicheroHtml;
  const QByteArray bytes = f.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = db::FromCp1252(bytes);  // a template saved as "ANSI" on Windows
  HtmlCode.clear();
  for (QString l : text.split(QLatin1Char('\n'))) {
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    HtmlCode << l;
  }
  if (!HtmlCode.isEmpty() && HtmlCode.last().isEmpty()) HtmlCode.removeLast();
  HtmlImagenes.clear();
  const QString src = QStringLiteral("src=\""), cid = QStringLiteral("src=\"cid:");
  for (QString& l : HtmlCode) {
    // A line is rewritten only when it holds src=" and no src="http; the replacement turns every
    // src=" of that line into src="cid:, e.g. src="logo.png" into src="cid:logo.png".
    if (!l.contains(src) || l.contains(QLatin1String("src=\"http"))) continue;
    l.replace(src, cid, Qt::CaseInsensitive);
    // Each cid: yields the text up to the next quote as the picture's name, or the rest of the
    // line when no quote follows; a picture used twice is recorded twice.
    for (qsizetype i = l.indexOf(cid); i >= 0; i = l.indexOf(cid, i + 1)) {
      const qsizetype desde = i + cid.size();
      const qsizetype hasta = l.indexOf(QLatin1Char('"'), desde);
      const QString nombre = l.mid(desde, hasta < 0 ? -1 : hasta - desde);
      HtmlImagenes << nombre;
      if (OnLogEvent) OnLogEvent(this, nombre);
    }
  }
  return {};
}

// Replaces case-insensitively within each line, so a placeholder broken across two lines is not
// found; the result is always true.
bool TklEmail::HtmlReplace(const QString& antes, const QString& despues) {
  for (QString& l : HtmlCode) l.replace(antes, despues, Qt::CaseInsensitive);
  return true;
}

// Rebuilds the whole message on the kept handle, or on a new one. Plain text gives a single body
// part; a template gives multipart/related holding multipart/alternative (fallback text, then
// HTML) followed by the inline pictures. Attachments follow either, in base64. To and Bcc
// addresses both go to the envelope list, but only To addresses reach a header.
bool TklEmail::BuildMessage() {
  TCurl& c = *c_;
  c.Reset();
  if (!c.curl) c.curl = curl_easy_init();
  CURL* h = c.curl;
  c.mime = curl_mime_init(h);
  auto texto = [](curl_mime* m, const QByteArray& data, const char* type) {
    curl_mimepart* p = curl_mime_addpart(m);
    curl_mime_data(p, data.constData(), static_cast<size_t>(data.size()));
    curl_mime_type(p, type);
    curl_mime_encoder(p, "quoted-printable");
    return p;
  };
  // False at the first attachment that cannot be read: the message does not leave without it.
  auto adjuntos = [&](curl_mime* m) {
    for (const QString& path : Adjuntos) {
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) {
        merror = "No se puede leer el adjunto " + path;
        AddLog(merror);
        return false;
      }
      const QByteArray data = f.readAll();
      curl_mimepart* p = curl_mime_addpart(m);
      curl_mime_data(p, data.constData(), static_cast<size_t>(data.size()));
      curl_mime_type(p, MimeType(path).toUtf8().constData());
      curl_mime_filename(p, LimpiaLinea(QFileInfo(path).fileName()).toUtf8().constData());
      curl_mime_encoder(p, "base64");
    }
    return true;
  };
  if (FicheroHtml.isEmpty()) {
    texto(c.mime, Body.join(QStringLiteral("\r\n")).toUtf8(), "text/plain; charset=UTF-8");
  } else {
    curl_mime* related = curl_mime_init(h);
    curl_mime* alternative = curl_mime_init(h);
    texto(alternative, kAlternativa, "text/plain; charset=UTF-8");
    texto(alternative, HtmlCode.join(QStringLiteral("\r\n")).toUtf8(), "text/html; charset=UTF-8");
    curl_mimepart* alt = curl_mime_addpart(related);
    curl_mime_subparts(alt, alternative);
    curl_mime_type(alt, "multipart/alternative");
    const QDir dir = QFileInfo(FicheroHtml).absoluteDir();
    const QString carpeta = dir.canonicalPath() + QLatin1Char('/');
    for (const QString& nombre : HtmlImagenes) {
      // Only pictures of the template's own folder travel.
      const QString path = QFileInfo(dir.absoluteFilePath(nombre)).canonicalFilePath();
      QFile f(path);
      if (path.isEmpty() || !path.startsWith(carpeta) || !f.open(QIODevice::ReadOnly)) {
        AddLog("No se incluye la imagen " + nombre);
        continue;
      }
      const QByteArray data = f.readAll();
      // The Content-ID is the name as the template wrote it, minus CR, LF and ">", so it matches
      // the cid: reference and stays inside its angle brackets.
      const QByteArray id = LimpiaLinea(nombre).remove(QLatin1Char('>')).toUtf8();
      curl_mimepart* p = curl_mime_addpart(related);
      curl_mime_data(p, data.constData(), static_cast<size_t>(data.size()));
      curl_mime_type(p, MimeType(path).toUtf8().constData());
      curl_mime_encoder(p, "base64");
      curl_slist* hp = curl_slist_append(nullptr, ("Content-ID: <" + id + ">").constData());
      hp = curl_slist_append(hp, ("Content-Disposition: inline; filename=\"" + id + "\"").constData());
      // The final 1 hands hp over to curl, which frees it along with the part.
      curl_mime_headers(p, hp, 1);
    }
    curl_mimepart* rel = curl_mime_addpart(c.mime);
    curl_mime_subparts(rel, related);
    curl_mime_type(rel, "multipart/related");
  }
  if (!adjuntos(c.mime)) return false;

  QList<QByteArray> para;
  // DestNombre pairs with DestEmail by position; a missing name gives the bare address.
  for (qsizetype i = 0; i < DestEmail.size(); ++i) {
    para << Destinatario(i < DestNombre.size() ? DestNombre[i] : QString(), DestEmail[i]);
    c.rcpt = curl_slist_append(c.rcpt, ("<" + LimpiaLinea(DestEmail[i]).trimmed().toUtf8() + ">").constData());
  }
  for (const QString& b : CopiaOculta)
    c.rcpt = curl_slist_append(c.rcpt, ("<" + LimpiaLinea(b).trimmed().toUtf8() + ">").constData());
  // The Date header is written in the C locale, so day and month names are English whatever the
  // user's locale. The offset is in minutes: 120 gives +0200 and -210 gives -0330.
  const QDateTime now = QDateTime::currentDateTime();
  const int off = now.offsetFromUtc() / 60;
  const QString zona = QString::asprintf("%c%02d%02d", off < 0 ? '-' : '+', std::abs(off) / 60, std::abs(off) % 60);
  c.headers = curl_slist_append(c.headers,
                                ("Date: " + QLocale::c().toString(now, "ddd, dd MMM yyyy hh:mm:ss ") + zona).toUtf8());
  c.headers = curl_slist_append(c.headers, "From: " + Destinatario(FromName, FromEmail));
  // With only Bcc recipients there is no To header.
  if (!para.isEmpty()) c.headers = curl_slist_append(c.headers, "To: " + para.join(", "));
  c.headers = curl_slist_append(c.headers, "Subject: " + CabeceraTexto(Subject));
  return true;
}

void TklEmail::Configura() {
  CURL* h = c_->curl;
  std::memset(c_->err, 0, sizeof c_->err);
  comms::ConfigureTransfer(h, c_->err);
  const bool implicito = SSL && TLS == 0;
  const QString url = QString(implicito ? "smtps://" : "smtp://") + LimpiaLinea(Host).trimmed() + ":" + QString::number(Port);
  curl_easy_setopt(h, CURLOPT_URL, url.toUtf8().constData());
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(SSL && TLS != 0 ? CURLUSESSL_ALL : CURLUSESSL_NONE));
  if (!UserName.isEmpty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, UserName.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, Password.toUtf8().constData());
  }
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &TCurl::OnDebug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, c_.get());
}

// c_->curl is cleared before the cleanup, so the next BuildMessage starts a new handle and a new
// connection; the cleanup goes through RunTransfer because it waits for the server's answer.
void TklEmail::Desconecta() {
  if (CURL* h = c_->curl) {
    c_->curl = nullptr;
    // Says QUIT on an open connection and waits for the answer.
    comms::RunTransfer([h] {
      curl_easy_cleanup(h);
      return 0;
    });
  }
  c_->Reset();
  conectado_ = false;
}

bool TklEmail::EnviarEnSesion() {
  Log.clear();
  merror.clear();
  bool ok = false;
  if (BuildMessage()) {
    CURL* h = c_->curl;
    Configura();
    // "Conectando..." is logged only when no connection was left open by the previous message.
    if (!conectado_) AddLog(QStringLiteral("Conectando..."));
    merror = "Enviando a " + DestEmail.join(QStringLiteral(", "));
    AddLog(merror);
    merror.clear();
    // Clears the NOOP that EnviarPre may have left on this handle, so this perform sends the
    // message.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Descarta);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, ("<" + LimpiaLinea(FromEmail).trimmed() + ">").toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, c_->rcpt);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, c_->headers);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, c_->mime);
    // A new connection logs in again, so the hidden-exchange state starts clear.
    c_->inAuth = false;
    const int rc = comms::RunTransfer([h] { return static_cast<int>(curl_easy_perform(h)); });
    FlushDialogue();
    ok = rc == CURLE_OK;
    // A success keeps the handle, and with it curl's connection, for the next message.
    conectado_ = ok;
    if (!ok) {
      merror = comms::TransferError(rc, c_->err);
      AddLog(merror);
    }
  }
  // After a failure the next message starts on a new connection.
  if (!ok) Desconecta();
  // The recipients are emptied whatever the outcome, so the caller sets them again for each
  // message.
  DestEmail.clear();
  DestNombre.clear();
  CopiaOculta.clear();
  return ok;
}

// Builds the message first, so an unreadable attachment fails before any network traffic; the NOOP
// request then connects and logs in with no body and no recipients.
bool TklEmail::EnviarPre() {
  Log.clear();
  merror.clear();
  conectado_ = false;
  if (!BuildMessage()) return false;
  CURL* h = c_->curl;
  Configura();
  // Connecting: greeting, EHLO, STARTTLS and login, then a NOOP; the send reuses the connection.
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
  curl_easy_setopt(h, CURLOPT_MIMEPOST, nullptr);
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, nullptr);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Descarta);
  c_->inAuth = false;
  AddLog(QStringLiteral("Conectando..."));
  const int rc = comms::RunTransfer([h] { return static_cast<int>(curl_easy_perform(h)); });
  // Cleared right after, so the next perform on this handle, Enviar's, sends mail instead of
  // another NOOP.
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  FlushDialogue();
  conectado_ = rc == CURLE_OK;
  if (!conectado_) {
    merror = comms::TransferError(rc, c_->err);
    AddLog(merror);
  }
  AddLog(QStringLiteral("Debug : fin Pre"), false);
  return conectado_;
}

// Without an open connection it only empties the recipients and returns false. The message,
// headers and envelope are the ones EnviarPre built, so field changes made since do not reach this
// send, while the "Enviando a" line reads DestEmail as it stands now.
bool TklEmail::Enviar() {
  bool ok = false;
  if (conectado_) {
    merror = "Enviando a " + DestEmail.join(QStringLiteral(", "));
    AddLog(merror);
    merror.clear();
    CURL* h = c_->curl;
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, ("<" + LimpiaLinea(FromEmail).trimmed() + ">").toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, c_->rcpt);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, c_->headers);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, c_->mime);
    std::memset(c_->err, 0, sizeof c_->err);
    const int rc = comms::RunTransfer([h] { return static_cast<int>(curl_easy_perform(h)); });
    FlushDialogue();
    ok = rc == CURLE_OK;
    if (!ok) {
      merror = comms::TransferError(rc, c_->err);
      AddLog(merror);
    }
  }
  DestEmail.clear();
  DestNombre.clear();
  CopiaOculta.clear();
  AddLog(QStringLiteral("Debug : fin Enviar"), false);
  return ok;
}

// Returns whether a connection was open; Desconecta's goodbye is traced, so the dialogue is
// flushed after it.
bool TklEmail::EnviarPost() {
  AddLog(QStringLiteral("Desconectando..."));
  const bool habia = conectado_;
  Desconecta();
  FlushDialogue();
  return habia;
}

// Stops at the first failure: a failed EnviarPre skips the send, and a failed send skips
// EnviarPost, leaving the handle to the next send or to TCurl's destructor.
bool TklEmail::EnviarFull() { return EnviarPre() && Enviar() && EnviarPost(); }
