#include "core/comms/sms.h"

#include <QDateTime>
#include <QUrl>

#include "core/comms/transfer.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"

// Respuesta sets this when a request fails. EnvioSMS clears it before providers 1, 4 and 5 send,
// so it describes only the latest of those sends; provider 3 neither clears nor sets it.
QString SmsUltimoError;

namespace {

const QString kNl = QStringLiteral("\n\r");
const QString kBlank = QStringLiteral("\n\r\n\r");
const QString kInfoSms = QStringLiteral("Info SMS");
// Content type of every form POST except provider 2's balance query; it is also passed to the
// provider-5 send GET.
const QByteArray kForm = "application/x-www-form-urlencoded; charset=UTF-8";

QString Host(int proveedor) {
  switch (proveedor) {
    case 1: return QStringLiteral("api.mensatek.com");
    case 2: return QStringLiteral("www.smstrend.net");
    case 3: return QStringLiteral("www.altiria.net");
    case 4: return QStringLiteral("sms.lleida.net");
    case 5: return QStringLiteral("api.labsmobile.com");
  }
  return {};
}

// Escapes <, >, & and double quotes, which is enough for element text in the provider-4 XML.
QString XmlEscapa(const QString& s) { return s.toHtmlEscaped(); }

QByteArray Ascii(const QString& s) { return s.toLatin1(); }  // only percent-encoded text reaches it

// The answer of a request: the body, or the error's text (kept as the last transport error).
QString Respuesta(const comms::THttpResult& r) {
  if (r.Ok) return QString::fromUtf8(r.Body);
  SmsUltimoError = r.Error;
  return r.Error;
}

// Builds the provider-4 send document. The user is Usu followed by Sufijo4, and <src> is left out
// when there is no sender. It is declared UTF-8 and encoded as UTF-8 to match.
QByteArray XmlEnvio(const QString& remitente, const QString& numero, const QString& texto) {
  const TklConfig::TSms& s = klConfig->Sms;
  QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n\r\n<sms>\r\n");
  x += "<user>" + XmlEscapa(s.Usu + s.Sufijo4) + "</user>\r\n";
  x += "<password>" + XmlEscapa(s.Pwd) + "</password>\r\n";
  if (!remitente.isEmpty()) x += "<src>" + XmlEscapa(remitente) + "</src>\r\n";
  x += "<dst>\r\n<num>" + XmlEscapa(numero) + "</num>\r\n</dst>\r\n";
  x += "<txt>" + XmlEscapa(texto) + "</txt>\r\n</sms>";
  return x.toUtf8();
}

// Balance query for provider 4, declared ISO-8859-1 and encoded with toLatin1 to match.
QByteArray XmlSaldo() {
  const TklConfig::TSms& s = klConfig->Sms;
  QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\r\n\r\n<userinfo>\r\n");
  x += "<user>" + XmlEscapa(s.Usu + s.Sufijo4) + "</user>\r\n";
  x += "<password>" + XmlEscapa(s.Pwd) + "</password>\r\n</userinfo>";
  return x.toLatin1();
}

void NoDefinido(const QString& rutina, int proveedor) {
  ShowMessage(rutina + " : no esta definido el proveedor nº " + QString::number(proveedor), QStringLiteral("Aviso"),
              MsgIcon::Warning);
}

}  // namespace

QString SmsGatewayUrl(int proveedor, const QString& path) { return "https://" + Host(proveedor) + path; }

// Letters, digits, "-", "." and "_" stay; every other byte of the UTF-8 text, control characters
// included (nothing raw may end a field or a header), becomes %XX.
QString CodificaUrl(const QString& texto) { return QString::fromLatin1(QUrl::toPercentEncoding(texto, {}, "~")); }

QString ValorTagXml(const QString& tag, const QString& texto) {
  QString cierre = tag;
  cierre.replace(QLatin1Char('<'), QLatin1String("</"));
  const qsizetype i = texto.indexOf(tag);
  const qsizetype j = texto.indexOf(cierre);
  if (i < 0 || j < 0) return QStringLiteral("???");
  const qsizetype desde = i + tag.size();
  return j > desde ? texto.mid(desde, j - desde) : QString();
}

// Keeps only the digits. Fewer than 9 digits, or exactly 9 not starting with 6 or 7, gives an
// empty string, with a message when avisar is set. Longer numbers pass as international ones: "+34
// 654 321 987" becomes "34654321987", so a "+" never survives.
QString CompruebaMovil(const QString& numero, bool avisar) {
  QString d;
  for (const QChar c : numero)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) d += c;
  const QString comillas = "\"" + numero + "\"";
  if (d.size() < 9) {
    if (avisar)
      ShowMessage("El nº de teléfono " + comillas + " está incompleto. Debe tener por lo menos 9 dígitos." + kBlank +
                      "Si tiene más de 9 digitos se supone que es un nº de móvil con el prefijo internacional." +
                      kBlank + "ejemplo : 34654321987 o +34654321987",
                  kInfoSms, MsgIcon::Information);
    return {};
  }
  if (d.size() == 9 && d[0] != QLatin1Char('6') && d[0] != QLatin1Char('7')) {
    if (avisar)
      ShowMessage("El nº de teléfono " + comillas + " no empieza con un 6 o 7.", kInfoSms, MsgIcon::Information);
    return {};
  }
  return d;
}

// Returns the gateway's answer, an error sentence built here, or an empty string; whether it was
// sent is decided afterwards by ValidarEnvio.
QString EnvioSMS(int proveedor, const QString& remitente, const QString& movil, const QString& textoOriginal) {
  QString texto = textoOriginal;
  // Only lowercase acute vowels and "¡" are replaced; any other accented character goes through
  // unchanged.
  const std::pair<const char*, const char*> cambios[] = {{"á", "a"}, {"é", "e"}, {"í", "i"},
                                                          {"ó", "o"}, {"ú", "u"}, {"¡", "!"}};
  for (const auto& [de, a] : cambios) texto.replace(QString::fromUtf8(de), QString::fromUtf8(a));
  const TklConfig::TSms& s = klConfig->Sms;
  // Both tests look at the string as given, not its digits, so "654 321 987" is neither nine
  // characters nor "+"-led. Providers 1 and 3 refuse such a number, provider 4 only adds a "+",
  // and provider 5 sends it unchanged.
  const bool nueve = movil.size() == 9;
  const bool mas = movil.startsWith(QLatin1Char('+'));
  switch (proveedor) {
    case 0:
      return QStringLiteral("Ficticio Ok");
    case 1: {
      SmsUltimoError.clear();
      if (!nueve && !mas) return "El teléfono " + movil + " es incorrecto.";
      // Nine characters get the "34" prefix ("654321987" → "34654321987"); a leading "+" is
      // dropped ("+34654321987" → "34654321987").
      const QString numero = nueve ? "34" + movil : movil.mid(1);
      QString body = "Correo=" + CodificaUrl(s.Usu) + "&Passwd=" + CodificaUrl(s.Pwd) +
                     "&Destinatarios=" + CodificaUrl(numero) + "&Mensaje=" + CodificaUrl(texto);
      if (!remitente.isEmpty()) body += "&Remitente=" + CodificaUrl(remitente);
      body += QLatin1String("&Report=0&Descuento=0");
      HourGlass hg;
      return Respuesta(comms::HttpPost(SmsGatewayUrl(1, "/v4/enviar.php"), Ascii(body), kForm));
    }
    case 2:
      // This gateway offers no sending: an "OK" here would log an SMS that never left.
      return QStringLiteral("El proveedor Smstrend no permite enviar SMS.");
    case 3: {
      if (!nueve && !mas) return "El telefono " + movil + " es incorrecto.";
      const QString numero = nueve ? "34" + movil : movil.mid(1);
      QString body = "cmd=sendsms&domainId=test&login=" + CodificaUrl(s.Login3) + "&passwd=" + CodificaUrl(s.Pwd3) +
                     "&dest=" + CodificaUrl(numero) + "&msg=" + CodificaUrl(texto);
      if (!remitente.isEmpty()) body += "&senderId=" + CodificaUrl(remitente);
      HourGlass hg;
      const comms::THttpResult r = comms::HttpPost(SmsGatewayUrl(3, "/api/http"), Ascii(body), kForm);
      // When the request fails, this provider returns an empty answer instead of the error text
      // and leaves SmsUltimoError as it was.
      return r.Ok ? QString::fromUtf8(r.Body) : QString();
    }
    case 4: {
      SmsUltimoError.clear();
      // This gateway takes the "+": nine characters get "+34", a leading "+" is kept, and any
      // other number gets one added.
      const QString numero = nueve ? "+34" + movil : (mas ? movil : "+" + movil);
      HourGlass hg;
      return Respuesta(
          comms::HttpPostXmlField(SmsGatewayUrl(4, "/xmlapi/send.cgi"), "xml", XmlEnvio(remitente, numero, texto)));
    }
    case 5: {
      SmsUltimoError.clear();
      // Nine characters get "34"; any other number goes as given, including its "+" if it has one.
      // The sender field is always sent, even when empty.
      const QString numero = nueve ? "34" + movil : movil;
      const QString query = "?username=" + CodificaUrl(s.Usu) + "&password=" + CodificaUrl(s.Pwd) +
                            "&msisdn=" + CodificaUrl(numero) + "&sender=" + CodificaUrl(remitente) +
                            "&message=" + CodificaUrl(texto);
      HourGlass hg;
      return Respuesta(comms::HttpGet(SmsGatewayUrl(5, "/get/send.php") + query, kForm));
    }
  }
  // Any provider outside 0–5 shows a warning and returns an empty answer.
  NoDefinido(QStringLiteral("EnvioSMS"), proveedor);
  return {};
}

// Reads the answer EnvioSMS gave for the same provider, shows the outcome when avisar is set, and
// returns whether it counts as sent. An unknown provider shows a warning and returns false without
// the outcome message.
bool ValidarEnvio(int proveedor, const QString& respuesta, bool avisar) {
  bool ok = false;
  QString bien, mal = "El sms NO se ha mandado correctamente" + kBlank + respuesta, titulo = kInfoSms;
  switch (proveedor) {
    case 0:
      ok = true;
      bien = "Su sms ficticio se ha enviado correctamente." + kBlank + respuesta;
      break;
    case 1:
      // The answer must start with "Res" and its fifth character must not be "-": "Res:-1" fails
      // and "Res:12" passes.
      ok = respuesta.startsWith(QLatin1String("Res")) && respuesta.size() >= 5 && respuesta[4] != QLatin1Char('-');
      bien = "Su sms se ha entregado correctamente a Mensatek." + kBlank + respuesta;
      mal = "El sms NO se ha enviado correctamente" + kBlank + respuesta;
      break;
    case 2:
      // The whole answer must be exactly "OK". EnvioSMS never returns that for this provider,
      // because it refuses to send, so this always fails after it.
      ok = respuesta == QLatin1String("OK");
      bien = "Su sms se ha mandado correctamente." + kBlank + respuesta;
      break;
    case 3:
      ok = respuesta.startsWith(QLatin1String("OK"));
      bien = "Su sms se ha mandado correctamente." + kBlank + respuesta;
      break;
    case 4:
      ok = ValorTagXml(QStringLiteral("<status>"), respuesta) == QLatin1String("100");
      bien = "Su sms se ha mandado correctamente." + kBlank + "Resultado del envio : " +
             ValorTagXml(QStringLiteral("<msg>"), respuesta) + kBlank + "Su saldo restante es de " +
             ValorTagXml(QStringLiteral("<newcredit>"), respuesta) + " créditos.";
      if (ok) titulo = QStringLiteral("Info");
      break;
    case 5:
      ok = ValorTagXml(QStringLiteral("<code>"), respuesta) == QLatin1String("0");
      bien = "Su sms se ha entregado correctamente a LabsMobile." + kBlank;
      mal = "El sms NO se ha entregado correctamente." + kBlank + respuesta;
      break;
    default:
      NoDefinido(QStringLiteral("Validar Envio"), proveedor);
      return false;
  }
  if (avisar) ShowMessage(ok ? bien : mal, titulo, ok ? MsgIcon::Information : MsgIcon::Error);
  return ok;
}

// Queries the balance and always shows the result, returning true only when a credit figure was
// found. Provider 0 answers without making any request.
bool SaldoSMS(int proveedor) {
  const TklConfig::TSms& s = klConfig->Sms;
  QString respuesta, credito;
  bool ok = false;
  // A failed request becomes an empty answer, which fails each provider's test below.
  auto cuerpo = [](const comms::THttpResult& r) { return r.Ok ? QString::fromUtf8(r.Body) : QString(); };
  HourGlass hg;
  switch (proveedor) {
    case 0:
      ShowMessage(QStringLiteral("Con el proveedor de sms Ficticio el saldo de sms es ilimitado :-)"), kInfoSms,
                  MsgIcon::Information);
      return true;
    case 1:
      respuesta = cuerpo(comms::HttpPost(SmsGatewayUrl(1, "/v4/creditos.php"),
                                         Ascii("Correo=" + CodificaUrl(s.Usu) + "&Passwd=" + CodificaUrl(s.Pwd)), kForm));
      ok = respuesta.startsWith(QLatin1String("Cred"));
      // The credit is up to 10 characters after the first five, trimmed.
      credito = respuesta.mid(5, 10).trimmed();
      break;
    case 2:
      respuesta = cuerpo(comms::HttpPost(SmsGatewayUrl(2, "/esp/credits.oec"),
                                         Ascii("login=" + CodificaUrl(s.Login2) + "&password=" + CodificaUrl(s.Pwd2)),
                                         "application/x-www-form-urlencoded"));
      ok = respuesta.contains(QLatin1Char(';'));
      // The credit is everything before the first ";".
      credito = respuesta.left(respuesta.indexOf(QLatin1Char(';')));
      break;
    case 3: {
      respuesta = cuerpo(comms::HttpPost(SmsGatewayUrl(3, "/api/http"),
                                         Ascii("cmd=getcredit&domainId=test&login=" + CodificaUrl(s.Login3) +
                                               "&passwd=" + CodificaUrl(s.Pwd3)),
                                         kForm));
      ok = respuesta.startsWith(QLatin1String("OK"));
      const qsizetype i = respuesta.indexOf(QLatin1Char(':'));
      // Up to 10 characters after the first ":", trimmed; an answer with no ":" gives an empty
      // figure even when ok is true.
      credito = i < 0 ? QString() : respuesta.mid(i + 1, 10).trimmed();
      break;
    }
    case 4:
      respuesta = cuerpo(comms::HttpPostXmlField(SmsGatewayUrl(4, "/xmlapi/smsgw.cgi"), "xml", XmlSaldo()));
      credito = ValorTagXml(QStringLiteral("<credit>"), respuesta);
      // ok only needs the tag to be present, even if its content is empty.
      ok = credito != QLatin1String("???");
      break;
    case 5:
      respuesta = cuerpo(comms::HttpGet(SmsGatewayUrl(5, "/get/balance.php") + "?username=" + CodificaUrl(s.Usu) +
                                        "&password=" + CodificaUrl(s.Pwd)));
      credito = ValorTagXml(QStringLiteral("<messages>"), respuesta);
      ok = credito != QLatin1String("???");
      break;
    default:
      NoDefinido(QStringLiteral("Saldo SMS"), proveedor);
      return false;
  }
  if (ok) {
    ShowMessage("Su saldo es de " + credito + " créditos.", kInfoSms, MsgIcon::Information);
    return true;
  }
  QString m = "No se ha podido consultar el saldo." + kNl + "Compruebe que tiene acceso a internet." + kNl +
              "Inténtelo pasados unos minutos.";
  // Only providers 1–3 add the raw answer to the warning.
  if (proveedor >= 1 && proveedor <= 3) m += kBlank + respuesta;
  ShowMessage(m, QStringLiteral("Aviso SMS"), MsgIcon::Warning);
  return false;
}

// Prepares the SMSLOG insert once on Tdm->Ibt; each row takes its ID from the IDSMSLOG generator.
TSmsLogWriter::TSmsLogWriter()
    : insert_(std::make_unique<db::Query>(
          Tdm->Ibt, QStringLiteral("insert into smslog (id, tipo, idtipo1, idtipo2, idtipo3, fecha, movil, texto, "
                                   "resultado, remitente) values (gen_id(idsmslog, 1), ?, ?, ?, ?, ?, ?, ?, ?, ?)"))) {}

TSmsLogWriter::~TSmsLogWriter() = default;

void TSmsLogWriter::Graba(const TSmsLogRow& row) {
  // Fields are cut to their stored lengths (mobile 15, text and result 300, sender 12), and the
  // date is the moment of writing.
  insert_->BindAll({row.Tipo, row.IdTipo1, row.IdTipo2, row.IdTipo3, QDateTime::currentDateTime(), row.Movil.left(15),
                    row.Texto.left(300), row.Resultado.left(300), row.Remitente.left(12)});
  insert_->Execute();
}

// Writes one row with a fresh writer inside a unit of work on Tdm->Ibt. It ends with a hard or a
// retaining commit as commitDuro asks, and returns RunUnit's result.
bool GrabaSmsLog(const TSmsLogRow& row, bool commitDuro, QString* error) {
  return db::RunUnit(Tdm->Ibt, [&] { TSmsLogWriter().Graba(row); }, error,
                     commitDuro ? db::UnitEnd::Hard : db::UnitEnd::Retaining);
}
