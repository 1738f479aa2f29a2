/*
 * Sends mail with TklEmail to SmtpSink, an SMTP server run inside the test, and checks both what
 * the server received and what the sender logged. Each test fills the connection and sender fields
 * with Fill, sets recipients and a body, attachments or an HTML template, and calls EnviarFull,
 * which connects, sends and disconnects. Afterwards the sink's messages, commands and credentials
 * show the wire side, and m.Log shows the dialogue. SetUp points the transfer layer at the test
 * certificate authority so the sink's certificate can be verified, and TearDown resets every
 * transfer hook, including the stall and response times one test changes. Qp undoes
 * quoted-printable encoding so body text can be searched.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "core/comms/tklemail.h"
#include "core/comms/transfer.h"
#include "servers.h"
#include "testenv.h"

namespace {

struct Mail : ::testing::Test {
  void SetUp() override { comms::TransferHooks().CaFile = TestCertificates::Get().caFile; }
  void TearDown() override { comms::TransferHooks() = {}; }
  // The port comes from the sink, so each test talks to its own listener. ssl and tls go straight
  // into SSL and TLS, whose combinations SslAndTlsChooseHowTheConnectionIsSecured covers.
  static void Fill(TklEmail& m, const SmtpSink& sink, bool ssl, int tls) {
    m.Host = "localhost";
    m.Port = sink.Port();
    m.UserName = "consulta";
    m.Password = "s3cr3t-clave";
    m.FromName = "Clínica Sur";
    m.FromEmail = "consulta@clinica.test";
    m.Subject = "Recordatorio de cita";
    m.SSL = ssl;
    m.TLS = tls;
  }
  // An ASSERT in a void helper only returns from the helper, so the calling test carries on and a
  // failed write shows up later as a missing or empty file.
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
};

// Quoted-printable text as read (soft breaks joined, =XX decoded).
QByteArray Qp(const QByteArray& in) {
  QByteArray out, s = in;
  // Soft line breaks are removed first, so an escape split across two lines is joined before it is
  // decoded.
  s.replace("=\r\n", "");
  for (qsizetype i = 0; i < s.size(); ++i) {
    // An = needs two characters after it: for "=3D", i is 0 and 0 + 2 < 3, so it decodes to '='.
    if (s[i] == '=' && i + 2 < s.size()) {
      bool ok = false;
      const int v = s.mid(i + 1, 2).toInt(&ok, 16);
      // If the two characters are not hex digits, or fewer than two follow, the = is copied as it
      // is.
      if (ok) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace

TEST_F(Mail, AnHtmlReminderTravelsWithItsInlinePictureAndThePlainAlternative) {
  QTemporaryDir base;
  ASSERT_TRUE(QDir(base.path()).mkdir("plantilla"));
  const QDir dir(base.filePath("plantilla"));
  const QByteArray logo = ImageBytes(2, 2);
  Write(dir.filePath("logo.png"), logo);
  // This file sits one level above the template folder and the template refers to it; it must not
  // be embedded.
  Write(dir.filePath("../fuera-kl.png"), "secreto");
  Write(dir.filePath("Recordatorio.html"),
        "<html><body>\r\n<p>Hola $$PAX$$</p>\r\n<img src=\"logo.png\">\r\n<img src=\"http://web.test/a.png\">\r\n"
        "<img src=\"../fuera-kl.png\">\r\n</body></html>\r\n");
  SmtpSink sink(SmtpSink::Mode::StartTls);
  TklEmail m;
  QStringList raised;
  m.OnLogEvent = [&](TklEmail*, const QString& t) { raised << t; };
  Fill(m, sink, true, 3);
  m.FicheroHtml = dir.filePath("Recordatorio.html");
  // An empty return means success. HtmlCode holds one element per template line, with local image
  // references rewritten to cid: and the http one left as it is, and HtmlImagenes lists the local
  // paths in order of appearance.
  ASSERT_EQ(m.HtmlPrepare(), "");
  EXPECT_EQ(m.HtmlImagenes, QStringList({"logo.png", "../fuera-kl.png"}));
  EXPECT_EQ(m.HtmlCode[2], "<img src=\"cid:logo.png\">");
  EXPECT_EQ(m.HtmlCode[3], "<img src=\"http://web.test/a.png\">");
  // OnLogEvent is raised with each log line, and the embedded image's name is one of them.
  EXPECT_TRUE(raised.contains("logo.png"));
  // The placeholder matches regardless of case: $$pax$$ replaces $$PAX$$.
  m.HtmlReplace("$$pax$$", QString::fromUtf8("Íñigo"));
  m.DestEmail = QStringList{"ana@correo.test", "bob@correo.test"};
  // Names pair with addresses by position, so the second address has none and goes bare. Double
  // quotes inside a name become apostrophes in the To header.
  m.DestNombre = QStringList{"Ana \"la\" Perez"};
  // Blind copies go out only as RCPT recipients; no header names them.
  m.CopiaOculta = QStringList{"archivo@clinica.test"};
  ASSERT_TRUE(m.EnviarFull()) << m.Log.join("\n").toStdString();

  ASSERT_EQ(sink.messages.size(), 1);
  const SmtpMessage& msg = sink.messages[0];
  EXPECT_TRUE(msg.encrypted);
  EXPECT_TRUE(sink.commands.contains("STARTTLS"));
  EXPECT_EQ(sink.authUser, "consulta");
  EXPECT_EQ(sink.authPassword, "s3cr3t-clave");
  EXPECT_EQ(msg.from, "<consulta@clinica.test>");
  // The envelope lists the To addresses first, then the blind copy.
  EXPECT_EQ(msg.rcpt, QList<QByteArray>({"<ana@correo.test>", "<bob@correo.test>", "<archivo@clinica.test>"}));
  const QByteArray data = msg.data;
  EXPECT_TRUE(data.contains("\r\nTo: \"Ana 'la' Perez\" <ana@correo.test>, bob@correo.test\r\n")) << data.constData();
  EXPECT_FALSE(data.contains("archivo@clinica.test"));
  // The accented sender name goes out as a UTF-8 base64 encoded word before the address.
  EXPECT_TRUE(data.contains("From: =?UTF-8?B?" + QString::fromUtf8("Clínica Sur").toUtf8().toBase64() +
                            "?= <consulta@clinica.test>"));
  EXPECT_TRUE(data.contains("Subject: Recordatorio de cita\r\n"));
  EXPECT_TRUE(data.contains("multipart/related"));
  EXPECT_TRUE(data.contains("multipart/alternative"));
  EXPECT_TRUE(data.contains("Content-ID: <logo.png>"));
  EXPECT_TRUE(data.contains("Content-Disposition: inline"));
  // Base64 bodies are wrapped, so line breaks are removed before searching for the whole image.
  EXPECT_TRUE(QByteArray(data).replace("\r\n", "").contains(logo.toBase64()));
  const QByteArray text = Qp(data);
  EXPECT_TRUE(text.contains("<img src=\"cid:logo.png\">"));
  EXPECT_TRUE(text.contains("<p>Hola " + QString::fromUtf8("Íñigo").toUtf8() + "</p>"));
  // The plain alternative part carries a fixed notice for readers that cannot show HTML.
  EXPECT_TRUE(text.contains("Se requiere un visor HTML para poder ver este correo."));
  // A picture outside the template's folder stays on the computer.
  EXPECT_FALSE(data.contains("<../fuera-kl.png>"));
  EXPECT_FALSE(data.contains(QByteArray("secreto").toBase64()));

  const QString log = m.Log.join("\n");
  EXPECT_TRUE(m.Log.contains("No se incluye la imagen ../fuera-kl.png"));
  EXPECT_TRUE(m.Log.contains("Conectando..."));
  EXPECT_TRUE(m.Log.contains("Debug : fin Pre"));
  EXPECT_TRUE(m.Log.contains("Enviando a ana@correo.test, bob@correo.test"));
  EXPECT_TRUE(m.Log.contains("Desconectando..."));
  EXPECT_TRUE(log.contains("smtp : > STARTTLS")) << log.toStdString();
  EXPECT_TRUE(log.contains("smtp : > MAIL FROM:<consulta@clinica.test>")) << log.toStdString();
  // The login never reaches the dialogue.
  EXPECT_FALSE(log.contains("AUTH", Qt::CaseInsensitive)) << log.toStdString();
  EXPECT_FALSE(log.contains("235"));
  EXPECT_FALSE(log.contains("s3cr3t"));
  // The PLAIN form is NUL, user, NUL, password: 1 + 8 + 1 + 12 = 22 bytes here, then
  // base64-encoded. Neither it nor the bare password's base64 may appear.
  const QByteArray plain = QByteArray("\0consulta\0s3cr3t-clave", 22).toBase64();
  EXPECT_FALSE(log.contains(QString::fromLatin1(plain)));
  EXPECT_FALSE(log.contains(QString::fromLatin1(QByteArray("s3cr3t-clave").toBase64())));
  EXPECT_TRUE(raised.contains("Conectando..."));
}

// A template saved by a Windows editor is Windows-1252: its euro sign and typographic quotes
// reach the patient as written, not as control characters.
TEST_F(Mail, AWindowsTemplateKeepsItsEuroAndQuotes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Recordatorio.html");
  // The literal is split after \xF1 because a hex escape would otherwise also consume the
  // following hex-digit letter a.
  Write(path, "<p>Se\xF1or \x93I\xF1" "aki\x94: consulta 50 \x80 \x96 ma\xF1" "ana\x85</p>\r\n");
  SmtpSink sink(SmtpSink::Mode::Plain);
  TklEmail m;
  Fill(m, sink, false, 0);
  m.FicheroHtml = path;
  // The template's non-UTF-8 bytes come out as the intended characters, in a single line with its
  // CRLF stripped.
  ASSERT_EQ(m.HtmlPrepare(), "");
  const QString esperado = QString::fromUtf8("<p>Señor “Iñaki”: consulta 50 € – mañana…</p>");
  ASSERT_EQ(m.HtmlCode, QStringList{esperado});
  m.DestEmail = QStringList{"ana@correo.test"};
  ASSERT_TRUE(m.EnviarFull()) << m.Log.join("\n").toStdString();
  ASSERT_EQ(sink.messages.size(), 1);
  EXPECT_TRUE(Qp(sink.messages[0].data).contains(esperado.toUtf8())) << sink.messages[0].data.constData();
}

// A long subject or sender name with accents: encoded words of at most 75 characters, each of
// whole characters, on folded lines that a reader joins back into the text as written.
TEST_F(Mail, LongHeadersWithAccentsAreFoldedIntoShortEncodedWords) {
  const QString asunto = QString::fromUtf8(
      "Recordatorio de su cita en la Clínica Dermatológica San José: mañana, miércoles, a las 10:30 "
      "— traiga su tarjeta sanitaria y el informe del médico de cabecera, por favor. ¡Gracias! 😊");
  const QString nombre = QString::fromUtf8("Clínica Dermatológica y Estética Doctora María Ángeles Núñez-Ibáñez");
  SmtpSink sink(SmtpSink::Mode::Plain);
  TklEmail m;
  Fill(m, sink, false, 0);
  m.Subject = asunto;
  m.FromName = nombre;
  m.Body = QStringList{"x"};
  m.DestEmail = QStringList{"ana@correo.test"};
  ASSERT_TRUE(m.EnviarFull()) << m.Log.join("\n").toStdString();
  ASSERT_EQ(sink.messages.size(), 1);
  const QByteArray data = sink.messages[0].data;
  // The headers end at the first empty line.
  const QByteArray headers = data.left(data.indexOf("\r\n\r\n"));

  // Matches one UTF-8 base64 encoded word and captures its payload.
  const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
  const struct {
    QByteArray header;
    QString text;
  } cases[] = {{"Subject: ", asunto}, {"From: ", nombre + " <consulta@clinica.test>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header.constData());
    const qsizetype at = headers.indexOf("\r\n" + c.header);
    ASSERT_GE(at, 0) << headers.constData();
    const QByteArray value = headers.mid(at + 2 + c.header.size());
    // The header's own lines: up to the first line that does not start with a blank.
    QList<QByteArray> lines = value.split('\n');
    const bool subject = c.header.startsWith("Subject");
    if (subject) {
      // Lines are split on LF, so each still ends in CR: 79 with the CR means at most 78 visible
      // characters, counting the header name on the first line. Only the subject is checked for
      // line length.
      EXPECT_LE(c.header.size() + lines[0].size(), 79);
    }
    // Continuation lines are appended with their leading blank; blanks between two words are
    // dropped during decoding.
    QByteArray unfolded = lines.takeFirst();
    for (const QByteArray& l : lines) {
      // A line that does not start with a blank or tab is the next header, which ends this one.
      if (!l.startsWith(' ') && !l.startsWith('\t')) break;
      if (subject) {
        EXPECT_LE(l.size(), 79);
      }
      unfolded += l;
    }
    // Removes the CR left at the end of each line by splitting on LF.
    unfolded.replace("\r", "");
    // Blanks between two encoded words are not part of the text.
    QString decoded, rest = QString::fromLatin1(unfolded);
    qsizetype pos = 0;
    bool previousWasWord = false;
    for (auto it = word.globalMatch(rest); it.hasNext();) {
      const QRegularExpressionMatch w = it.next();
      const QString between = rest.mid(pos, w.capturedStart() - pos);
      // Text before the first word is kept, as is any non-blank text between words.
      if (!(previousWasWord && between.trimmed().isEmpty())) decoded += between;
      EXPECT_LE(w.capturedLength(), 75) << w.captured().toStdString();
      // A fresh decoder for each word leaves it in error when a character is cut at a word's end,
      // instead of letting the next word's bytes complete it.
      QStringDecoder utf8(QStringDecoder::Utf8);
      decoded += utf8.decode(QByteArray::fromBase64(w.captured(1).toLatin1()));
      EXPECT_FALSE(utf8.hasError()) << "a character split between two words";
      pos = w.capturedEnd();
      previousWasWord = true;
    }
    // The text after the last word, such as the From address, is appended as it is.
    decoded += rest.mid(pos);
    EXPECT_EQ(decoded, c.text);
  }
}

TEST_F(Mail, SslAndTlsChooseHowTheConnectionIsSecured) {
  struct Case {
    SmtpSink::Mode mode;
    bool ssl;
    int tls;
    bool encrypted, starttls;
  };
  const Case cases[] = {
      {SmtpSink::Mode::Plain, false, 3, false, false},     // SSL off: no TLS whatever TLS says
      {SmtpSink::Mode::Implicit, true, 0, true, false},    // secure from the first byte
      {SmtpSink::Mode::StartTls, true, 1, true, true},     // clear start, then STARTTLS (1.2 at least)
  };
  for (const Case& c : cases) {
    SmtpSink sink(c.mode);
    TklEmail m;
    Fill(m, sink, c.ssl, c.tls);
    // The CR LF is removed rather than sent, so Bcc: stays inside the Subject line and no Bcc
    // header is created.
    m.Subject = "Prueba\r\nBcc: intruso@x.test";
    m.Body = QStringList{"Línea 1", "Línea 2"};
    m.DestEmail = QStringList{"ana@correo.test"};
    ASSERT_TRUE(m.EnviarFull()) << m.Log.join("\n").toStdString();
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].encrypted, c.encrypted);
    EXPECT_EQ(sink.commands.contains("STARTTLS"), c.starttls);
    const QByteArray data = sink.messages[0].data;
    EXPECT_TRUE(data.contains("Subject: PruebaBcc: intruso@x.test\r\n")) << data.constData();
    EXPECT_TRUE(data.contains("text/plain; charset=UTF-8"));
    // Body lines are joined with CRLF in the plain part.
    EXPECT_TRUE(Qp(data).contains(QString::fromUtf8("Línea 1\r\nLínea 2").toUtf8()));
    // The dialogue: the sender's own lines, the protocol's and the secure layer's, nothing of the
    // transfer library's trace (connections, caches, memory addresses).
    const QString log = m.Log.join("\n");
    for (const QString& l : m.Log) {
      const bool propia = QStringList{"Conectando...", "Debug : fin Pre", "Enviando a ana@correo.test",
                                      "Debug : fin Enviar", "Desconectando..."}
                              .contains(l);
      EXPECT_TRUE(propia || l.startsWith("smtp : ") || l.startsWith("ssl : ")) << l.toStdString();
    }
    // Fragments of the transfer library's own trace, which must be filtered out of m.Log.
    for (const char* traza : {"Trying", "left intact", "bundle", "Connected to", "session ID", "0x"})
      EXPECT_FALSE(log.contains(traza)) << traza << "\n" << log.toStdString();
    EXPECT_TRUE(log.contains("smtp : < 250 2.0.0 Ok: queued")) << log.toStdString();
    // ssl lines appear only when the connection is encrypted.
    EXPECT_EQ(log.contains("ssl : "), c.encrypted) << log.toStdString();
    if (c.encrypted) {
      EXPECT_TRUE(log.contains(QRegularExpression("ssl : SSL connection using TLSv1\\.[23]"))) << log.toStdString();
    }
  }
}

TEST_F(Mail, AnUntrustedServerIsRefusedWithTheReason) {
  for (SmtpSink::Mode mode : {SmtpSink::Mode::StartTls, SmtpSink::Mode::Implicit}) {
    SmtpSink sink(mode);
    // With trusted false the sink's certificate fails verification. With both STARTTLS and
    // implicit TLS the send stops before any login, and LastError, which names the certificate, is
    // also logged.
    sink.trusted = false;
    TklEmail m;
    // Implicit TLS is set up with TLS 0, and STARTTLS with 3.
    Fill(m, sink, true, mode == SmtpSink::Mode::Implicit ? 0 : 3);
    m.Body = QStringList{"x"};
    m.DestEmail = QStringList{"ana@correo.test"};
    EXPECT_FALSE(m.EnviarFull());
    EXPECT_TRUE(m.LastError().contains("certificate", Qt::CaseInsensitive)) << m.LastError().toStdString();
    EXPECT_TRUE(m.Log.contains(m.LastError()));
    EXPECT_TRUE(sink.messages.isEmpty());
    EXPECT_TRUE(sink.authUser.isEmpty());
  }
}

TEST_F(Mail, OneInstanceSendsTheSecondMessageOnlyToItsOwnRecipients) {
  SmtpSink sink(SmtpSink::Mode::Plain);
  TklEmail m;
  Fill(m, sink, false, 0);
  m.Body = QStringList{"uno"};
  m.DestEmail = QStringList{"a@correo.test", "b@correo.test"};
  m.DestNombre = QStringList{"A"};
  ASSERT_TRUE(m.EnviarFull());
  // EnviarFull empties DestEmail after sending, so the next message is not sent to the same
  // addresses again; the leftover name A is not applied to the new address either.
  EXPECT_TRUE(m.DestEmail.isEmpty());
  m.DestEmail = QStringList{"c@correo.test"};
  ASSERT_TRUE(m.EnviarFull());
  ASSERT_EQ(sink.messages.size(), 2);
  EXPECT_EQ(sink.messages[1].rcpt, QList<QByteArray>({"<c@correo.test>"}));
  EXPECT_TRUE(sink.messages[1].data.contains("\r\nTo: c@correo.test\r\n"));
}

// An attachment that cannot be read stops the send: the message never leaves without it.
TEST_F(Mail, AnUnreadableAttachmentIsReportedAndNothingIsSent) {
  QTemporaryDir dir;
  Write(dir.filePath("factura.pdf"), "%PDF-1.4");
  SmtpSink sink(SmtpSink::Mode::Plain);
  TklEmail m;
  Fill(m, sink, false, 0);
  m.Body = QStringList{"Adjuntamos su factura."};
  m.DestEmail = QStringList{"ana@correo.test"};
  m.Adjuntos = QStringList{dir.filePath("factura.pdf"), dir.filePath("informe.pdf")};
  // The second file does not exist, so the send fails with that path as LastError and the sink
  // receives no message.
  EXPECT_FALSE(m.EnviarFull());
  EXPECT_EQ(m.LastError(), "No se puede leer el adjunto " + dir.filePath("informe.pdf"));
  EXPECT_TRUE(m.Log.contains(m.LastError()));
  EXPECT_TRUE(sink.messages.isEmpty());

  m.DestEmail = QStringList{"ana@correo.test"};
  // Without the missing file, the same instance sends, with the attachment's file name in its
  // headers.
  m.Adjuntos.removeLast();
  ASSERT_TRUE(m.EnviarFull()) << m.Log.join("\n").toStdString();
  ASSERT_EQ(sink.messages.size(), 1);
  EXPECT_TRUE(sink.messages[0].data.contains("filename=\"factura.pdf\""));
}

TEST_F(Mail, AMissingTemplateOrServerIsReported) {
  TklEmail m;
  m.FicheroHtml = "/nonexistent/plantilla.html";
  EXPECT_EQ(m.HtmlPrepare(), "No existe el fichero /nonexistent/plantilla.html");

  TklEmail n;
  n.Host = "127.0.0.1";
  n.Port = ClosedPort();
  n.Body = QStringList{"x"};
  n.DestEmail = QStringList{"a@correo.test"};
  // EnviarPre is the connect step; against a closed port it fails with a connection message.
  EXPECT_FALSE(n.EnviarPre());
  EXPECT_TRUE(n.LastError().startsWith("No se ha podido conectar con el servidor")) << n.LastError().toStdString();
  // Enviar after a failed EnviarPre also returns false, and still logs its end marker last.
  EXPECT_FALSE(n.Enviar());
  EXPECT_EQ(n.Log.last(), "Debug : fin Enviar");
}

// A large attachment over a slow line keeps the send going for as long as it moves; a server that
// stops answering is given up after the stall time with a message the user can read.
TEST_F(Mail, ALargeAttachmentOnASlowLineIsSentAndAStalledServerIsGivenUp) {
  // A transfer that moves nothing for StallSeconds is given up, and ResponseSeconds is how long
  // the sender waits for the reply after handing over the data.
  comms::TransferHooks().StallSeconds = 2;
  // Past what the sender's socket buffer holds at this line's speed: the server reads the end of
  // the message that long after curl has handed it over.
  comms::TransferHooks().ResponseSeconds = 6;
  QTemporaryDir dir;
  // Large enough that most of it waits for the line rather than in the sockets' buffers.
  QByteArray scan(6 << 20, '\0');
  // 6 << 20 is 6291456 bytes, filled from the index so that only the whole file's base64 arriving
  // intact can match.
  for (qsizetype i = 0; i < scan.size(); ++i) scan[i] = char((i * 7919) >> 3);
  Write(dir.filePath("informe.pdf"), scan);
  qint64 slowMs = 0;
  for (const bool stalls : {false, true}) {
    SCOPED_TRACE(stalls ? "stalls" : "slow");
    SmtpSink sink(SmtpSink::Mode::Plain);
    // The sink reads 160 KiB per tick, which makes the line slow.
    sink.dataBytesPerTick = 160 * 1024;
    // In the second round the sink takes all the data but never answers.
    sink.silentAfterData = stalls;
    TklEmail m;
    Fill(m, sink, false, 0);
    m.Body = QStringList{"Adjuntamos su informe."};
    m.DestEmail = QStringList{"ana@correo.test"};
    m.Adjuntos = QStringList{dir.filePath("informe.pdf")};
    QElapsedTimer t;
    t.start();
    const bool sent = m.EnviarFull();
    const qint64 ms = t.elapsed();
    if (!stalls) {
      ASSERT_TRUE(sent) << m.Log.join("\n").toStdString();
      ASSERT_EQ(sink.messages.size(), 1);
      EXPECT_TRUE(QByteArray(sink.messages[0].data).replace("\r\n", "").contains(scan.toBase64()));
      // At this rate the 6 MiB takes over 4 s, twice the stall time, so a send that keeps moving
      // is not cut off at 2 s.
      EXPECT_GE(ms, 4000);  // twice the stall time, and more
      slowMs = ms;
    } else {
      EXPECT_FALSE(sent);
      EXPECT_EQ(m.LastError(), "Se ha agotado el tiempo de espera: el servidor no responde.");
      EXPECT_TRUE(m.Log.contains(m.LastError()));
      EXPECT_LE(ms, slowMs + 9000);  // the same line, then the wait for the server's answer
    }
  }
}
