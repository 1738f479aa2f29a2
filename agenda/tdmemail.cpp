/*
 * Backs the appointment e-mail window. It lists the user's agendas and those with appointments on
 * a date, loads that date's appointments as rows to send, reads the sent-mail log, and sends
 * through TEnvioEmails::Envia. Each read opens and commits its own read-only transaction on
 * Tdm->Ibdb, while Envia writes its log rows through db::RunUnit on Tdm->Ibt. Rows carry a state:
 * "E" to send, "N" no usable address, "O" sent and "K" failed, which PorEnviar and Envia still
 * count as pending. Envia reports through optional callbacks, each checked before it is called.
 */
#include "agenda/tdmemail.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include "core/comms/tklemail.h"
#include "core/db/cp1252.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"

bool EmailValido(QString& direccion) {
  QString t = direccion.trimmed();
  if (t.isEmpty()) return false;
  const int blanco = int(t.indexOf(QLatin1Char(' ')));
  if (blanco >= 0) t = t.left(blanco);
  if (!t.contains(QLatin1Char('@')) || !t.contains(QLatin1Char('.'))) return false;
  direccion = t;
  return true;
}

QString RellenaEmail(const QString& texto, const QDate& fecha, const QString& medico, const QString& hora,
                     const QString& paciente, bool html) {
  // Index 0 is the empty text for an invalid date; dayOfWeek 1..7 maps Monday to Sunday.
  static const char* dias[] = {"", "lunes", "martes", "miercoles", "jueves", "viernes", "sabado", "domingo"};
  const std::pair<const char*, QString> marcas[] = {
      {"$$DIA$$", QLatin1String(dias[fecha.isValid() ? fecha.dayOfWeek() : 0])},
      {"$$FECHA$$", fecha.toString(QStringLiteral("dd/MM/yyyy"))},
      {"$$MEDICO$$", medico},
      {"$$HORA$$", hora},
      {"$$PAX$$", paciente}};
  QString r = texto;
  // Marks are matched case-insensitively. In HTML mode only the substituted values are escaped, so
  // a name containing '<' cannot alter the markup.
  for (const auto& [m, v] : marcas) r.replace(QLatin1String(m), html ? v.toHtmlEscaped() : v, Qt::CaseInsensitive);
  return r;
}

QString HtmlDeEmail(const QString& guardado) {
  // Text without the kSaltoLinea marker is returned as stored. Otherwise it is escaped and its
  // markers are replaced by <br>.
  if (!guardado.contains(kSaltoLinea, Qt::CaseInsensitive)) return guardado;
  return guardado.toHtmlEscaped().replace(kSaltoLinea, QStringLiteral("<br>"), Qt::CaseInsensitive);
}

std::vector<TMedicoEmail> AgendasUsuario(int usuario) {
  db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
  db::Query q(tr, SqlAgendasUsuario(usuario));
  std::vector<TMedicoEmail> r;
  for (q.Open(); !q.Eof(); q.Next())
    r.push_back({q.FieldByName(QStringLiteral("ID")).AsInt(), q.FieldByName(QStringLiteral("CALCNOMBRE")).AsString()});
  q.Close();
  tr.Commit();
  return r;
}

namespace {

// n placeholders joined by commas, so Marcas(3) gives "?,?,?".
QString Marcas(size_t n) {
  QStringList m;
  for (size_t i = 0; i < n; ++i) m << QStringLiteral("?");
  return m.join(QLatin1Char(','));
}

// Dates are bound as midnight datetimes.
QDateTime Dia(const QDate& d) { return QDateTime(d, QTime(0, 0)); }

}  // namespace

std::vector<TMedicoEmail> AgendasConCitas(const QDate& fecha, const std::vector<TMedicoEmail>& agendas) {
  // Returns early, since an empty list would give "in ()".
  if (agendas.empty()) return {};
  std::vector<QVariant> params;
  // Ids are bound first and the date last, matching the order of "in (...)" and "fecha=?" in the
  // SQL.
  for (const TMedicoEmail& a : agendas) params.push_back(a.IdAgenda);
  params.push_back(Dia(fecha));
  db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
  db::Query q(tr, QStringLiteral("select distinct p.idagenda, m.nombre as nommed from apuntes p left outer join medicos m "
                                 "on p.idagenda=m.id where p.idagenda in (%1) and p.fecha=?")
                      .arg(Marcas(agendas.size())));
  q.BindAll(params);
  std::vector<TMedicoEmail> r;
  for (q.Open(); !q.Eof(); q.Next()) r.push_back({q.Fields(0).AsInt(), q.Fields(1).AsString()});
  q.Close();
  tr.Commit();
  return r;
}

std::vector<TFilaEmail> CitasEmail(const QDate& fecha, const std::vector<int>& agendas) {
  if (agendas.empty()) return {};
  // Here the date is bound first, as "fecha=?" precedes the in-list.
  std::vector<QVariant> params{Dia(fecha)};
  for (int a : agendas) params.push_back(a);
  db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
  db::Query q(tr, QStringLiteral("select ap.id, ap.horaini, ap.minini, ap.nombre, ap.app1, ap.app2, ap.email, me.nombre as "
                                 "nommed from apuntes ap, medicos me where ap.idagenda=me.id and ap.fecha=? and "
                                 "ap.idagenda in (%1) order by nommed, horaini, minini")
                      .arg(Marcas(agendas.size())));
  q.BindAll(params);
  std::vector<TFilaEmail> r;
  for (q.Open(); !q.Eof(); q.Next()) {
    TFilaEmail f;
    f.IdApunte = q.FieldByName(QStringLiteral("ID")).AsInt();
    f.NomMed = q.FieldByName(QStringLiteral("NOMMED")).AsString();
    QStringList pax;
    // The patient's name joins the non-empty trimmed parts with single spaces.
    for (const char* c : {"NOMBRE", "APP1", "APP2"}) {
      const QString t = q.FieldByName(QLatin1String(c)).AsString().trimmed();
      if (!t.isEmpty()) pax << t;
    }
    f.NomPax = pax.join(QLatin1Char(' '));
    // Hour and minute are joined as stored, without padding.
    f.Hora = q.FieldByName(QStringLiteral("HORAINI")).AsString() + QLatin1Char(':') + q.FieldByName(QStringLiteral("MININI")).AsString();
    f.Email = q.FieldByName(QStringLiteral("EMAIL")).AsString();
    // A valid address is trimmed, set to "E" and ticked; otherwise the row is "N" and unticked.
    const bool ok = EmailValido(f.Email);
    f.Estado = ok ? QStringLiteral("E") : QStringLiteral("N");
    f.Enviar = ok;
    r.push_back(f);
  }
  q.Close();
  tr.Commit();
  return r;
}

namespace {

std::vector<TEmailLog> LeeLog(const QString& where, const std::vector<QVariant>& params,
                              const QString& orden = QStringLiteral("id desc")) {
  db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
  // Each filter fragment starts with " and", so appending it after "where 1=1" needs no special
  // case. The params follow the fragments' order.
  db::Query q(tr, QStringLiteral("select * from emaillog where 1=1") + where + QStringLiteral(" order by ") + orden);
  q.BindAll(params);
  std::vector<TEmailLog> r;
  for (q.Open(); !q.Eof(); q.Next()) {
    TEmailLog e;
    e.Id = q.FieldByName(QStringLiteral("ID")).AsInt();
    e.IdApunte = q.FieldByName(QStringLiteral("IDAPUNTE")).AsInt();
    e.Fecha = q.FieldByName(QStringLiteral("FECHA")).AsDateTime();
    e.Tipo = q.FieldByName(QStringLiteral("TIPO")).AsString();
    e.EmailTo = q.FieldByName(QStringLiteral("EMAILTO")).AsString();
    const QByteArray texto = q.FieldByName(QStringLiteral("EMAILTXT")).AsBytes();
    e.EmailTxt = QString::fromUtf8(texto);
    // Rows stored by older versions are Windows-1252.
    if (e.EmailTxt.contains(QChar::ReplacementCharacter)) e.EmailTxt = db::FromCp1252(texto);
    r.push_back(e);
  }
  q.Close();
  tr.Commit();
  return r;
}

}  // namespace

std::vector<TEmailLog> EmailsEnviados(const QString& para, const QString& tipo) {
  QString where;
  std::vector<QVariant> params;
  // An empty para or tipo leaves that column unfiltered.
  if (!para.isEmpty()) {
    where += QStringLiteral(" and emailto=?");
    params.push_back(para);
  }
  if (!tipo.isEmpty()) {
    where += QStringLiteral(" and tipo=?");
    params.push_back(tipo);
  }
  return LeeLog(where, params);
}

std::vector<TEmailLog> EmailsDeCita(int apunte) {
  return LeeLog(QStringLiteral(" and idapunte=?"), {apunte}, QStringLiteral("fecha desc"));
}

QStringList DestinatariosEmail() {
  db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
  db::Query q(tr, QStringLiteral("select distinct emailto from emaillog order by emailto"));
  QStringList r;
  for (q.Open(); !q.Eof(); q.Next()) r << q.Fields(0).AsString();
  q.Close();
  tr.Commit();
  return r;
}

int TEnvioEmails::PorEnviar() const {
  int n = 0;
  // The same test Envia uses to skip rows: ticked and in state "E" or "K".
  for (const TFilaEmail& f : Filas) n += f.Enviar && (f.Estado == QLatin1String("E") || f.Estado == QLatin1String("K")) ? 1 : 0;
  return n;
}

bool TEnvioEmails::UnEnvio(TklEmail& m, TFilaEmail& f, QString* contenido, QString* error) {
  const TklConfig::TEmail& c = klConfig->Email;
  // With a template, HtmlPrepare loads the file, and an error from it stops the send with that
  // text. The lines are filled with escaped values. Without one, Texto is filled and contenido
  // gets kSaltoLinea after each body line.
  if (!Plantilla.isEmpty()) {
    m.FicheroHtml = Plantilla;
    const QString e = m.HtmlPrepare();
    if (!e.isEmpty()) {
      *error = e;
      return false;
    }
    m.HtmlCode = RellenaEmail(m.HtmlCode.join(QLatin1Char('\n')), Fecha, f.NomMed, f.Hora, f.NomPax, true).split(QLatin1Char('\n'));
    *contenido = m.HtmlCode.join(QLatin1Char('\n'));
  } else {
    m.Body = RellenaEmail(Texto, Fecha, f.NomMed, f.Hora, f.NomPax, false).split(QLatin1Char('\n'));
    contenido->clear();
    for (const QString& l : m.Body) *contenido += l + kSaltoLinea;
  }
  m.Host = c.Smtp;
  m.Port = c.Puerto;
  m.UserName = c.Usuario;
  m.Password = c.Pwd;
  m.FromEmail = c.Origen;
  m.FromName = klConfig->GetRnom();
  m.Subject = Asunto;
  m.SSL = c.SSL;
  m.TLS = c.TLS;
  m.DestEmail = QStringList{f.Email};
  m.DestNombre = QStringList{f.NomPax};
  // A failure here leaves error empty, which Envia treats as a retryable send failure.
  return m.EnviarEnSesion();
}

TEnvioEmails::TResultado TEnvioEmails::Envia() {
  TResultado r;
  Cancelado = false;
  const int total = PorEnviar();
  const int pausaSeg = klConfig->Email.PauseSec, pausaCada = klConfig->Email.PauseEmail;
  int desdePausa = 0;
  // One connection carries the run; a failed attempt closes it and the next one connects again.
  TklEmail m;
  m.OnLogEvent = [this](TklEmail*, const QString& t) {
    if (Log) Log(t);
  };
  // Its destructor runs EnviarPost on every way out of Envia, early returns included.
  struct TCierra {
    TklEmail& m;
    ~TCierra() { m.EnviarPost(); }
  } cierra{m};
  // Prepared once for the run; each message sent is still its own commit.
  db::Query graba(Tdm->Ibt, QStringLiteral("insert into emaillog (id, idapunte, fecha, tipo, emailto, emailtxt, log) "
                                           "values (gen_id(idemaillog, 1), ?, ?, 'A', ?, ?, ?)"));
  db::Query marca(Tdm->Ibt, QStringLiteral("update apuntes set emailenviado=1 where id=?"));
  if (Estado) Estado(QStringLiteral("Enviando ..."));
  // Eventos runs before each row so the window can set Cancelado.
  for (int i = 0; i < int(Filas.size()); ++i) {
    if (Eventos) Eventos();
    if (Cancelado) break;
    TFilaEmail& f = Filas[size_t(i)];
    if (!f.Enviar || (f.Estado != QLatin1String("E") && f.Estado != QLatin1String("K"))) continue;
    bool ok = false;
    QString contenido, error;
    // Up to three attempts, but retries happen only after a send failure with empty error text.
    for (int intento = 1; intento <= 3 && !ok; ++intento) {
      if (intento > 1 && Log) Log(QStringLiteral("*** Intento nº ") + QString::number(intento));
      error.clear();
      ok = UnEnvio(m, f, &contenido, &error);
      // A template that is gone is not sent empty: the run stops here.
      if (!ok && !error.isEmpty()) {
        // Marked "K", and the counts so far are returned.
        f.Estado = QStringLiteral("K");
        r.Error = error;
        if (Log) Log(error);
        if (Paso) Paso(i);
        return r;
      }
    }
    if (ok) {
      f.Estado = QStringLiteral("O");
      ++r.Enviados;
      QString e;
      const bool grabado = db::RunUnit(
          Tdm->Ibt,
          [&] {
            // The address is cut to 50 characters and the content stored as UTF-8, which LeeLog
            // decodes first.
            graba.BindAll({f.IdApunte, QDateTime::currentDateTime(), f.Email.left(50), contenido.toUtf8(), QByteArray()});
            graba.Execute();
            marca.BindAll({f.IdApunte});
            marca.Execute();
          },
          &e);
      // The message is already counted as sent; the run stops so no further mail goes out
      // unrecorded.
      if (!grabado) {
        r.Error = QStringLiteral("El correo a ") + f.Email +
                  QStringLiteral(" se ha enviado, pero no se ha podido anotar en el registro de correos enviados. Se "
                                 "detiene el envío.\n\n") +
                  e;
        if (Paso) Paso(i);
        return r;
      }
    } else {
      f.Estado = QStringLiteral("K");
      ++r.Fallidos;
    }
    if (Log) Log(QString(59, QLatin1Char('-')));
    if (Paso) Paso(i);
    ++desdePausa;
    // Pauses after every pausaCada processed rows, only when both settings are positive and rows
    // remain. With pausaCada 20, pausaSeg 5 and 50 rows, it pauses after rows 20 and 40 but not
    // after 50.
    if (desdePausa < total && pausaSeg > 0 && pausaCada > 0 && desdePausa % pausaCada == 0 &&
        r.Enviados + r.Fallidos < total) {
      // A pause also ends the connection: the server sees the next messages as a new session.
      m.EnviarPost();
      if (Log) Log(QStringLiteral("Pausa de %1 segundos").arg(pausaSeg));
      // Waits in 100 ms steps, pausaSeg*10 of them, stopping on Cancelado. The remaining seconds
      // are shown each second: k 0 shows 5 and k 10 shows 4.
      for (int k = 0; k < pausaSeg * 10 && !Cancelado; ++k) {
        if (Estado && k % 10 == 0) Estado(QStringLiteral("Pausa de %1 segundos.").arg(pausaSeg - k / 10));
        if (Espera) Espera(100);
        else QThread::msleep(100);
        if (Eventos) Eventos();
      }
      if (Estado) Estado(QStringLiteral("Enviando ..."));
    }
  }
  return r;
}
