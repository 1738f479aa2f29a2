/*
 * Tests the SMS routines: phone number checking, URL encoding, XML tag reading, how each gateway's
 * answer is judged, and what each gateway is sent through a local HTTPS stub. The Gateways fixture
 * points the global klConfig at its own account settings, maps every gateway host on port 443 to
 * the stub's loopback port through TransferHooks().ConnectTo and trusts the test authority's
 * certificate; TearDown resets the hooks and klConfig. MessageRecorder objects catch the boxes
 * shown in their scope, and Answer sets the stub's reply for the requests that follow.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "core/comms/sms.h"
#include "core/comms/transfer.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "servers.h"

namespace {

const QStringList kHosts = {"api.mensatek.com", "www.smstrend.net", "www.altiria.net", "sms.lleida.net",
                            "api.labsmobile.com"};

// A configuration with an SMS account, and every gateway host sent to the local stub.
struct Gateways : ::testing::Test {
  TklConfig cfg;
  // Its certificate is the one signed by the test authority that SetUp trusts, unlike the
  // selfSigned stub further down.
  HttpsStub stub{true};
  void SetUp() override {
    cfg.Sms.Usu = "clinica@correo.test";
    // The password holds "&", "=" and a space so the expected requests show each percent-encoded,
    // as p%26ss%3D1%202.
    cfg.Sms.Pwd = "p&ss=1 2";
    cfg.Sms.Login3 = "fijo3";
    cfg.Sms.Pwd3 = "clave3";
    cfg.Sms.Sufijo4 = "@reventa";
    klConfig = &cfg;
    Redirect(stub.Port());
    comms::TransferHooks().CaFile = TestCertificates::Get().caFile;
  }
  void TearDown() override {
    comms::TransferHooks() = {};
    klConfig = nullptr;
  }
  static void Redirect(quint16 port) {
    comms::TransferHooks().ConnectTo.clear();
    for (const QString& h : kHosts) comms::TransferHooks().ConnectTo << h + ":443:127.0.0.1:" + QString::number(port);
  }
  void Answer(QByteArray body, int status = 200) {
    // Captured by value, so every request gets the same status and body until the next Answer.
    stub.answer = [=](const HttpRequest&) { return std::pair<int, QByteArray>{status, body}; };
  }
};

}  // namespace

TEST(CompruebaMovil, KeepsTheDigitsAndRefusesWithTheReason) {
  struct Case {
    const char* numero;
    const char* digitos;
    const char* motivo;  // fragment of the box, "" when none
  };
  const Case cases[] = {
      {"654 32 19 87", "654321987", ""},
      {"+34 654 321 987", "34654321987", ""},
      {" 712-345-678", "712345678", ""},
      {"912345678", "", "El nº de teléfono \"912345678\" no empieza con un 6 o 7."},
      {"65432", "", "\"65432\" está incompleto. Debe tener por lo menos 9 dígitos.\n\r\n\rSi tiene más"},
      {"", "", "está incompleto"},
  };
  for (const Case& c : cases) {
    MessageRecorder rec;
    // Each number is checked twice: with false no box may appear, with true exactly one when
    // refused; digits come back without spaces, dashes or "+", and a refusal gives an empty
    // result.
    EXPECT_EQ(CompruebaMovil(QString::fromUtf8(c.numero), false), QString::fromUtf8(c.digitos)) << c.numero;
    EXPECT_TRUE(rec.messages.empty()) << c.numero;
    EXPECT_EQ(CompruebaMovil(QString::fromUtf8(c.numero), true), QString::fromUtf8(c.digitos)) << c.numero;
    if (*c.motivo) {
      ASSERT_EQ(rec.messages.size(), 1u) << c.numero;
      EXPECT_TRUE(rec.messages[0].text.contains(QString::fromUtf8(c.motivo))) << rec.messages[0].text.toStdString();
      EXPECT_EQ(rec.messages[0].title, "Info SMS");
    } else {
      EXPECT_TRUE(rec.messages.empty()) << c.numero;
    }
  }
}

TEST(CodificaUrl, EncodesEveryByteButLettersDigitsAndThreeMarks) {
  // Letters, digits, "-", "." and "_" are kept; every other byte of the UTF-8 text, "~" and the
  // space included, becomes % and two upper-case hex digits, so Í is %C3%8D.
  EXPECT_EQ(CodificaUrl(QString::fromUtf8("!Hola, Íñigo!")), "%21Hola%2C%20%C3%8D%C3%B1igo%21");
  EXPECT_EQ(CodificaUrl("aZ09-._"), "aZ09-._");
  EXPECT_EQ(CodificaUrl("@\"`%&=+?/~ "), "%40%22%60%25%26%3D%2B%3F%2F%7E%20");
  EXPECT_EQ(CodificaUrl("a\r\nb"), "a%0D%0Ab");  // nothing raw can end a field
}

TEST(ValorTagXml, TakesTheFirstElementOrQuestionMarks) {
  EXPECT_EQ(ValorTagXml("<code>", "<r><code>0</code><code>5</code></r>"), "0");
  EXPECT_EQ(ValorTagXml("<code>", "<r><message>x</message></r>"), "???");
  // An opening tag without its closing one counts as missing.
  EXPECT_EQ(ValorTagXml("<code>", "<code>7"), "???");
}

TEST(ValidarEnvio, JudgesEachGatewaysAnswer) {
  struct Case {
    int proveedor;
    const char* respuesta;
    bool ok;
    const char* texto;
  };
  const Case cases[] = {
      {0, "Ficticio Ok", true, "Su sms ficticio se ha enviado correctamente.\n\r\n\rFicticio Ok"},
      {1, "Res=1;Cred=40", true, "Su sms se ha entregado correctamente a Mensatek."},
      {1, "Res=-2", false, "El sms NO se ha enviado correctamente\n\r\n\rRes=-2"},
      {1, "Error", false, "El sms NO se ha enviado correctamente"},
      {2, "OK", true, "Su sms se ha mandado correctamente."},
      {2, "OK ", false, "El sms NO se ha mandado correctamente"},
      {3, "OK dest:34654321987", true, "Su sms se ha mandado correctamente."},
      {3, "", false, "El sms NO se ha mandado correctamente"},
      {4, "<status>100</status><msg>Enviado</msg><newcredit>41</newcredit>", true,
       "Resultado del envio : Enviado\n\r\n\rSu saldo restante es de 41 créditos."},
      {4, "<status>-1</status>", false, "El sms NO se ha mandado correctamente"},
      {5, "<response><code>0</code></response>", true, "Su sms se ha entregado correctamente a LabsMobile.\n\r\n\r"},
      {5, "<response><code>35</code></response>", false, "El sms NO se ha entregado correctamente."},
      {7, "OK", false, "Validar Envio : no esta definido el proveedor nº 7"},
  };
  // Gateway 2 accepts only the exact answer "OK", so "OK " with a trailing space is a failure.
  for (const Case& c : cases) {
    MessageRecorder rec;
    EXPECT_EQ(ValidarEnvio(c.proveedor, c.respuesta, false), c.ok) << c.respuesta;
    EXPECT_EQ(ValidarEnvio(c.proveedor, c.respuesta, true), c.ok) << c.respuesta;
    // Both calls share one recorder: a known gateway shows one box, from the call with true, while
    // unknown gateway 7 shows one even with false, giving two.
    const size_t boxes = c.proveedor == 7 ? 2 : 1;
    ASSERT_EQ(rec.messages.size(), boxes) << c.respuesta;
    EXPECT_TRUE(rec.messages.back().text.contains(QString::fromUtf8(c.texto))) << rec.messages.back().text.toStdString();
  }
}

TEST_F(Gateways, LabsMobileReceivesTheMessagePercentEncodedAsUtf8) {
  Answer("<response><code>0</code><message>Message has been successfully sent</message></response>");
  const QString ans = EnvioSMS(5, "Clinica", "654321987", QString::fromUtf8("¡Hola, Íñigo!"));
  ASSERT_EQ(stub.requests.size(), 1);
  EXPECT_EQ(stub.requests[0].method, "GET");
  // The nine-digit number gains the 34 prefix; the inverted exclamation mark arrives as "!" while
  // Í and ñ stay as their UTF-8 bytes.
  EXPECT_EQ(stub.requests[0].target,
            "/get/send.php?username=clinica%40correo.test&password=p%26ss%3D1%202&msisdn=34654321987"
            "&sender=Clinica&message=%21Hola%2C%20%C3%8D%C3%B1igo%21");
  // The Host header names the gateway even though the connection went to the stub.
  EXPECT_EQ(stub.requests[0].headers.value("host"), "api.labsmobile.com");
  MessageRecorder rec;
  EXPECT_TRUE(ValidarEnvio(5, ans, true));
  EXPECT_EQ(rec.messages.at(0).icon, MsgIcon::Information);

  Answer("<response><code>35</code><message>Not enough credits</message></response>");
  EXPECT_FALSE(ValidarEnvio(5, EnvioSMS(5, "", "+447700900123", "x"), false));
  // A number with "+" keeps it, encoded as %2B, and an empty sender still sends an empty sender
  // field.
  EXPECT_TRUE(stub.requests[1].target.contains("&msisdn=%2B447700900123&sender=&message=x"));
}

TEST_F(Gateways, NumberFormsOfEachGateway) {
  Answer("Res=1");
  // Mensatek refuses an international number without "+" before any request.
  EXPECT_EQ(EnvioSMS(1, "", "34654321987", "x"), QString::fromUtf8("El teléfono 34654321987 es incorrecto."));
  EXPECT_FALSE(ValidarEnvio(1, EnvioSMS(1, "", "34654321987", "x"), false));
  EXPECT_EQ(EnvioSMS(3, "", "34654321987", "x"), "El telefono 34654321987 es incorrecto.");
  // Gateways 1 and 3 both refuse that number without sending anything.
  EXPECT_TRUE(stub.requests.isEmpty());

  EXPECT_EQ(EnvioSMS(1, "Cli Nica", "654321987", QString::fromUtf8("¿Qué tal?")), "Res=1");
  ASSERT_EQ(stub.requests.size(), 1);
  EXPECT_EQ(stub.requests[0].target, "/v4/enviar.php");
  EXPECT_EQ(stub.requests[0].headers.value("content-type"), "application/x-www-form-urlencoded; charset=UTF-8");
  // Gateway 1 gets a form POST; 654321987 becomes 34654321987 and "¿Qué tal?" arrives with é
  // turned into e while ¿ stays as %C2%BF.
  EXPECT_EQ(stub.requests[0].body,
            "Correo=clinica%40correo.test&Passwd=p%26ss%3D1%202&Destinatarios=34654321987&Mensaje=%C2%BFQue%20tal%3F"
            "&Remitente=Cli%20Nica&Report=0&Descuento=0");

  Answer("OK");
  EnvioSMS(3, "", "+34654321987", "a&b");
  // Gateway 3 drops the "+" and uses its own login fields, Login3 and Pwd3.
  EXPECT_EQ(stub.requests[1].body, "cmd=sendsms&domainId=test&login=fijo3&passwd=clave3&dest=34654321987&msg=a%26b");

  Answer("<status>100</status>");
  EnvioSMS(4, "A&B", "34654321987", "<hola>");
  const QByteArray body = stub.requests[2].body;
  // Gateway 4 sends a multipart body whose "xml" part escapes &, < and > and writes the number
  // with "+" in front.
  EXPECT_TRUE(body.contains("name=\"xml\"")) << body.constData();
  EXPECT_TRUE(body.contains("Content-Type: text/xml; charset=utf-8"));
  EXPECT_TRUE(body.contains("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n\r\n<sms>\r\n"
                            "<user>clinica@correo.test@reventa</user>\r\n<password>p&amp;ss=1 2</password>\r\n"
                            "<src>A&amp;B</src>\r\n<dst>\r\n<num>+34654321987</num>\r\n</dst>\r\n"
                            "<txt>&lt;hola&gt;</txt>\r\n</sms>"))
      << body.constData();
  EnvioSMS(4, "", "654321987", "x");
  EXPECT_TRUE(stub.requests[3].body.contains("<num>+34654321987</num>"));
  // Without a sender the src element is left out.
  EXPECT_FALSE(stub.requests[3].body.contains("<src>"));
  EnvioSMS(5, "", "34654321987", "x");
  // Gateway 5 sends an 11-digit number as it is, without adding 34 again.
  EXPECT_TRUE(stub.requests[4].target.contains("&msisdn=34654321987&"));
}

TEST_F(Gateways, AGatewayThatCannotSendIsNotReportedAsSent) {
  const QString ans = EnvioSMS(2, "", "654321987", "x");
  EXPECT_FALSE(ValidarEnvio(2, ans, false)) << ans.toStdString();
  EXPECT_TRUE(stub.requests.isEmpty());
}

TEST_F(Gateways, FailuresBecomeTheAnswerAndTheNextSendForgetsThem) {
  Answer("boom", 500);
  const QString first = EnvioSMS(4, "", "654321987", "x");
  // An HTTP error becomes a fixed Spanish text that is both the send's answer and SmsUltimoError;
  // a later successful send clears SmsUltimoError.
  EXPECT_EQ(first, "El servidor ha respondido con el error HTTP 500.");
  EXPECT_EQ(SmsUltimoError, first);
  EXPECT_FALSE(ValidarEnvio(4, first, false));
  Answer("<status>100</status><msg>ok</msg>");
  EXPECT_EQ(EnvioSMS(4, "", "654321987", "x"), "<status>100</status><msg>ok</msg>");
  EXPECT_TRUE(SmsUltimoError.isEmpty());

  // Nothing listens: the connection error is the answer; Altiria's is empty.
  Redirect(ClosedPort());
  const QString down = EnvioSMS(5, "", "654321987", "x");
  EXPECT_EQ(down, QString::fromUtf8("No se ha podido conectar con el servidor: revise su nombre y su puerto, y "
                                    "compruebe que tiene acceso a internet."));
  EXPECT_EQ(SmsUltimoError, down);
  EXPECT_FALSE(ValidarEnvio(5, down, false));
  EXPECT_EQ(EnvioSMS(3, "", "654321987", "x"), "");
}

TEST_F(Gateways, AnUntrustedCertificateIsRefusedWithTheReason) {
  HttpsStub selfSigned(false);
  selfSigned.answer = [](const HttpRequest&) { return std::pair<int, QByteArray>{200, "<code>0</code>"}; };
  Redirect(selfSigned.Port());
  const QString ans = EnvioSMS(5, "", "654321987", "x");
  // In Spanish, with the library's reason for whoever installs the server.
  EXPECT_TRUE(ans.startsWith(QString::fromUtf8("El certificado del servidor no es válido o no es de confianza.\nDetalle: ")))
      << ans.toStdString();
  // The refusal keeps the library's reason, which mentions the certificate; the handshake fails
  // before any request reaches the stub.
  EXPECT_TRUE(ans.contains("certificate", Qt::CaseInsensitive)) << ans.toStdString();
  EXPECT_FALSE(ans.contains("clave")) << ans.toStdString();
  EXPECT_FALSE(ValidarEnvio(5, ans, false));
  EXPECT_TRUE(selfSigned.requests.isEmpty());

  // The stub signed by the test authority is refused too when the authority is not trusted.
  Redirect(stub.Port());
  comms::TransferHooks().CaFile.clear();
  Answer("<code>0</code>");
  const QString ans2 = EnvioSMS(5, "", "654321987", "x");
  EXPECT_TRUE(ans2.contains("certificate", Qt::CaseInsensitive)) << ans2.toStdString();
  EXPECT_TRUE(stub.requests.isEmpty());
}

TEST_F(Gateways, BalanceOfEachGateway) {
  struct Case {
    int proveedor;
    QByteArray answer;
    bool ok;
    const char* texto;
    const char* path;
  };
  const Case cases[] = {
      {5, "<response><messages>250</messages></response>", true, "Su saldo es de 250 créditos.", "/get/balance.php"},
      {1, "Cred=  1234.5", true, "Su saldo es de 1234.5 créditos.", "/v4/creditos.php"},
      {1, "Error de login", false,
       "No se ha podido consultar el saldo.\n\rCompruebe que tiene acceso a internet.\n\rInténtelo pasados unos "
       "minutos.\n\r\n\rError de login",
       "/v4/creditos.php"},
      {3, "OK credit(0):77.5", true, "Su saldo es de 77.5 créditos.", "/api/http"},
      {4, "<credit>12</credit>", true, "Su saldo es de 12 créditos.", "/xmlapi/smsgw.cgi"},
      {2, "30;x", true, "Su saldo es de 30 créditos.", "/esp/credits.oec"},
  };
  for (const Case& c : cases) {
    Answer(c.answer);
    MessageRecorder rec;
    // Each gateway reads its own balance form: "Cred=  1234.5" gives 1234.5 without the spaces,
    // "30;x" gives 30 from the first field, and a failure box ends with the raw answer after a
    // blank line.
    EXPECT_EQ(SaldoSMS(c.proveedor), c.ok) << c.answer.constData();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, QString::fromUtf8(c.texto));
    // Only the path is compared; the query string is split off at "?".
    EXPECT_EQ(stub.requests.last().target.split('?').first(), c.path);
  }
  MessageRecorder rec;
  const qsizetype before = stub.requests.size();
  // Gateway 0 makes no request and its box says the balance is unlimited.
  EXPECT_TRUE(SaldoSMS(0));
  EXPECT_EQ(stub.requests.size(), before);
  EXPECT_TRUE(rec.Contains("ilimitado"));
}

// A gateway whose answer keeps coming, slowly, is waited for past the stall time; one that stops
// answering is given up after it with a message the user can read; a request still has a limit in all.
TEST_F(Gateways, ASlowAnswerIsWaitedForAndASilentGatewayIsGivenUp) {
  // The stall limit is 2 s for every case. Case one trickles 20 bytes at 250 ms each, 5 s in all,
  // yet never stalls 2 s and succeeds after at least 4.5 s; case two is silent and fails after
  // about 2 s; case three's 40 bytes would take 10 s, so the 3 s request limit ends it between 2.5
  // and 6 s. Both failures give the same timeout text.
  comms::TransferHooks().StallSeconds = 2;
  struct Case {
    int status, trickleMs, bytes;
    long requestSeconds;
    bool ok;
    qint64 minMs, maxMs;
  };
  const Case cases[] = {
      {200, 250, 20, 30, true, 4500, 10000},  // five seconds of a trickle
      {0, 0, 0, 30, false, 2000, 10000},      // takes the request and never answers
      {200, 250, 40, 3, false, 2500, 6000},   // ten seconds of a trickle against a limit of three
  };
  for (const Case& c : cases) {
    // 200020, 0 and 200040 tell the three cases apart in a failure's trace.
    SCOPED_TRACE(c.status * 1000 + c.bytes);
    comms::TransferHooks().RequestSeconds = c.requestSeconds;
    stub.trickleMs = c.trickleMs;
    Answer(QByteArray(c.bytes, 'x'), c.status);
    QElapsedTimer t;
    t.start();
    const comms::THttpResult r = comms::HttpPost("https://api.labsmobile.com/get/send.php", "a=1", "text/plain");
    const qint64 ms = t.elapsed();
    EXPECT_EQ(r.Ok, c.ok) << r.Error.toStdString();
    if (c.ok) {
      EXPECT_EQ(r.Body, QByteArray(c.bytes, 'x'));
    } else {
      EXPECT_EQ(r.Error, "Se ha agotado el tiempo de espera: el servidor no responde.");
    }
    EXPECT_GE(ms, c.minMs);
    EXPECT_LE(ms, c.maxMs);
  }
}

// A gateway that answers without end: the answer is read up to 1 MB, then the request ends with its
// error, which each routine treats as the failure of a request (the send's answer, the balance's box).
TEST_F(Gateways, AnAnswerWithoutEndStopsAtOneMegabyteWithTheRequestsError) {
  const QString demasiado = QString::fromUtf8("La respuesta del servidor es demasiado grande (más de 1 MB).");
  stub.streamBytes = qint64(64) << 20;  // a test's "without end": the unfixed reader fails, it does not swap
  for (const bool announced : {false, true}) {
    SCOPED_TRACE(announced ? "with its length" : "without a length");
    stub.announceLength = announced;
    for (const int proveedor : {1, 4, 5}) {
      SCOPED_TRACE(proveedor);
      // streamed is reset for each send so the 8 MB check below counts that send alone.
      stub.streamed = 0;
      QElapsedTimer t;
      t.start();
      const QString ans = EnvioSMS(proveedor, "", "654321987", "x");
      // Each send stops within 10 s with the too-large message, kept to at most 200 characters,
      // whether or not the stub announces the length.
      EXPECT_LT(t.elapsed(), 10000);
      EXPECT_EQ(ans.left(200).toStdString(), demasiado.toStdString());
      EXPECT_LE(ans.size(), 200);
      EXPECT_EQ(SmsUltimoError.left(200).toStdString(), demasiado.toStdString());
      EXPECT_LT(stub.streamed, qint64(8) << 20);  // the reader stopped, the server did not run dry
      MessageRecorder rec;
      EXPECT_FALSE(ValidarEnvio(proveedor, ans, true));
      ASSERT_EQ(rec.messages.size(), 1u);
      EXPECT_TRUE(rec.messages[0].text.endsWith("\n\r\n\r" + demasiado)) << rec.messages[0].text.left(300).toStdString();
    }
    EXPECT_EQ(EnvioSMS(3, "", "654321987", "x"), "");
    for (const int proveedor : {1, 5}) {
      MessageRecorder rec;
      // A balance request fails too, with a single box of the usual failure text.
      EXPECT_FALSE(SaldoSMS(proveedor));
      ASSERT_EQ(rec.messages.size(), 1u);
      EXPECT_TRUE(rec.messages[0].text.startsWith("No se ha podido consultar el saldo.")) << rec.messages[0].text.left(300).toStdString();
      EXPECT_FALSE(rec.messages[0].text.contains("xxx"));
    }
  }
  // The limit itself: 1 MB is an answer, one byte more is not.
  for (const bool announced : {false, true}) {
    stub.announceLength = announced;
    // 1 << 20 is 1048576 bytes, accepted with its whole body; 1048577 is refused with an empty
    // body and the too-large error, with or without an announced length.
    for (const qint64 bytes : {qint64(1) << 20, (qint64(1) << 20) + 1}) {
      SCOPED_TRACE(bytes);
      stub.streamBytes = bytes;
      const comms::THttpResult r = comms::HttpGet("https://api.labsmobile.com/get/balance.php");
      EXPECT_EQ(r.Ok, bytes == qint64(1) << 20) << r.Error.toStdString();
      EXPECT_EQ(r.Body.size(), r.Ok ? bytes : 0);
      if (!r.Ok) {
        EXPECT_EQ(r.Error.toStdString(), demasiado.toStdString());
      }
    }
  }
}
