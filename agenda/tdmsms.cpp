/*
 * Implements the SMS log queries, the template maintenance and filling, and the bulk reminders
 * declared in the header. Reads open their own read-only transaction on Tdm->Ibdb. Writes run
 * through Unidad on the main transaction Tdm->Ibt. For bulk reminders, Valida is meant to run
 * before Envia: it normalises numbers, sets SwMovilOk, turns rows already found in the log into
 * sent ones, and ticks the rest. Envia then sends ticked rows one at a time through the gateway,
 * logging each accepted SMS and marking its appointment in one unit, and stops at the first log
 * write that fails.
 */
#include "agenda/tdmsms.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

#include "core/comms/sms.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/tdm.h"

namespace {

// Reads by column name, so the query must return all these columns; its callers select *.
TSmsLog LeeSms(const db::Query& q) {
  TSmsLog s;
  s.Id = q.FieldByName(QStringLiteral("ID")).AsInt();
  s.Tipo = q.FieldByName(QStringLiteral("TIPO")).AsString();
  s.IdTipo1 = q.FieldByName(QStringLiteral("IDTIPO1")).AsInt();
  s.IdTipo2 = q.FieldByName(QStringLiteral("IDTIPO2")).AsInt();
  s.IdTipo3 = q.FieldByName(QStringLiteral("IDTIPO3")).AsInt();
  s.Fecha = q.FieldByName(QStringLiteral("FECHA")).AsDateTime();
  s.Movil = q.FieldByName(QStringLiteral("MOVIL")).AsString();
  s.Texto = q.FieldByName(QStringLiteral("TEXTO")).AsString();
  s.Resultado = q.FieldByName(QStringLiteral("RESULTADO")).AsString();
  s.Remitente = q.FieldByName(QStringLiteral("REMITENTE")).AsString();
  return s;
}

// Runs f as one unit on the main transaction, keeping its context for the datasets open on it.
bool Unidad(const std::function<void()>& f, QString* error) { return db::RunUnit(Tdm->Ibt, f, error); }

}  // namespace

std::vector<TSmsLog> SmsDeOrigen(const QString& tipo, int idTipo1, int idTipo2, int idTipo3) {
  QStringList conds;
  std::vector<QVariant> params;
  // "starting with" is a prefix match: "AG" finds both AG1 and AGM rows.
  if (!tipo.isEmpty()) {
    conds << QStringLiteral("tipo starting with ?");
    params.push_back(tipo);
  }
  const std::pair<const char*, int> ids[] = {{"idtipo1", idTipo1}, {"idtipo2", idTipo2}, {"idtipo3", idTipo3}};
  // A 0 id adds no condition. Parameters are pushed in the same order as their conditions so each
  // ? gets its value; with no conditions there is no WHERE at all.
  for (const auto& [col, v] : ids)
    if (v != 0) {
      conds << QLatin1String(col) + QStringLiteral("=?");
      params.push_back(v);
    }
  db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
  db::Query q(tr, QStringLiteral("select * from smslog") +
                      (conds.isEmpty() ? QString() : QStringLiteral(" where ") + conds.join(QStringLiteral(" and "))) +
                      QStringLiteral(" order by id desc"));
  q.BindAll(params);
  std::vector<TSmsLog> r;
  for (q.Open(); !q.Eof(); q.Next()) r.push_back(LeeSms(q));
  q.Close();
  tr.Commit();
  return r;
}

QString SqlSmsEntre(const QString& orden) {
  // Ties are broken by fecha unless the order is exactly "FECHA". For example, "MOVIL" gives
  // "order by MOVIL,fecha".
  return QStringLiteral("select * from smslog where fecha between ? and ? order by ") + orden +
         (orden == QLatin1String("FECHA") ? QString() : QStringLiteral(",fecha"));
}

std::vector<QVariant> ParamsSmsEntre(const QDate& desde, const QDate& hasta) {
  // The end is 23:59:59.999 of the last day so that BETWEEN covers the whole of it.
  return {QDateTime(desde, QTime(0, 0)), QDateTime(hasta, QTime(23, 59, 59, 999))};
}

QString TextoOrigenSms(const TSmsLog& s) {
  if (s.Tipo == QLatin1String("SMS")) return QStringLiteral("Enviado desde el menú");
  if (s.Tipo == QLatin1String("HIS")) return QStringLiteral("Enviado desde la historia nº ") + QString::number(s.IdTipo1);
  if (s.Tipo == QLatin1String("VIS")) return QStringLiteral("Enviado desde la visita ") + QString::number(s.IdTipo2);
  if (s.Tipo == QLatin1String("AG1")) return QStringLiteral("Enviado desde la agenda (individual)");
  if (s.Tipo == QLatin1String("AGM")) return QStringLiteral("Enviado desde la agenda (colectivo)");
  return QStringLiteral("???");
}

std::vector<TPlantillaSms> PlantillasSms() {
  db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
  db::Query q(tr, QStringLiteral("select id, nombre, texto from smsplan order by nombre"));
  std::vector<TPlantillaSms> r;
  for (q.Open(); !q.Eof(); q.Next())
    r.push_back({q.Fields(0).AsInt(), q.Fields(1).AsString(), q.Fields(2).AsString()});
  q.Close();
  tr.Commit();
  return r;
}

int NuevaPlantillaSms(const QString& nombre, const QString& texto, QString* error) {
  int id = 0;
  const bool ok = Unidad(
      [&] {
        id = int(db::GenId(Tdm->Ibt, QStringLiteral("IDSMSPLAN")));
        db::Query q(Tdm->Ibt, QStringLiteral("insert into smsplan (id, nombre, texto) values (?, ?, ?)"));
        // The name is cut to 80 and the text to 300 characters; saving and renaming apply the same
        // cuts.
        q.BindAll({id, nombre.left(80), texto.left(300)});
        q.Execute();
      },
      error);
  // 0 on failure, even if a generator value was already taken.
  return ok ? id : 0;
}

bool GuardaPlantillaSms(int id, const QString& texto, QString* error) {
  return Unidad(
      [&] {
        db::Query q(Tdm->Ibt, QStringLiteral("update smsplan set texto=? where id=?"));
        q.BindAll({texto.left(300), id});
        q.Execute();
      },
      error);
}

bool RenombraPlantillaSms(int id, const QString& nombre, QString* error) {
  return Unidad(
      [&] {
        db::Query q(Tdm->Ibt, QStringLiteral("update smsplan set nombre=? where id=?"));
        q.BindAll({nombre.left(80), id});
        q.Execute();
      },
      error);
}

bool EliminaPlantillaSms(int id, QString* error) {
  return Unidad(
      [&] {
        db::Query q(Tdm->Ibt, QStringLiteral("delete from smsplan where id=?"));
        q.BindAll({id});
        q.Execute();
      },
      error);
}

QString RellenaSms(const QString& plantilla, const QString& medico, const QDate& fecha, const QString& hora) {
  // Index 0 is the empty name used for an invalid date; dayOfWeek runs 1 = Monday to 7 = Sunday.
  static const char* dias[] = {"", "lunes", "martes", "miercoles", "jueves", "viernes", "sabado", "domingo"};
  const QString valores[] = {medico,
                             QStringLiteral("%1/%2/%3").arg(fecha.day()).arg(fecha.month()).arg(fecha.year() % 100, 2, 10, QLatin1Char('0')),
                             QLatin1String(dias[fecha.isValid() ? fecha.dayOfWeek() : 0]), hora};
  QString r = plantilla;
  // valores is in the same order as kMarcadoresSms, so marker i gets value i.
  for (int i = 0; i < 4; ++i) {
    // escape makes the brackets literal, and the option also matches "[MEDICO]" or "[medico]".
    const QRegularExpression m(QRegularExpression::escape(QLatin1Char('[') + kMarcadoresSms[i] + QLatin1Char(']')),
                               QRegularExpression::CaseInsensitiveOption);
    r.replace(m, QString(valores[i]).replace(QLatin1Char('\\'), QStringLiteral("\\\\")));
  }
  return r;
}

void TSmsVarios::Valida() {
  std::vector<TFilaSms*> buscar;
  for (TFilaSms& f : Filas) {
    // An empty result marks the number invalid; such a row keeps the number it had.
    const QString movil = CompruebaMovil(f.Movil, false);
    f.SwMovilOk = !movil.isEmpty();
    if (!f.SwMovilOk) continue;
    f.Movil = movil;
    // Rows already at Estado 1 are not looked up again.
    if (f.Estado != 1) buscar.push_back(&f);
  }
  if (!buscar.empty()) {
    // The log has no index on the appointment: one pass over it for the whole list, not one per row.
    // Texts compare as the server compares them, trailing blanks aside.
    auto clave = [](int id, const QString& movil, const QString& texto) {
      auto sinBlancos = [](QString t) {
        while (t.endsWith(QLatin1Char(' '))) t.chop(1);
        return t;
      };
      return QString::number(id) + QLatin1Char('\n') + sinBlancos(movil) + QLatin1Char('\n') + sinBlancos(texto);
    };
    // The ids of the rows to check bound the single query. For ids 105, 98 and 120 it reads 98 to
    // 120; log rows of other appointments in that range simply match no key.
    int desde = buscar.front()->IdVisita, hasta = desde;
    for (const TFilaSms* f : buscar) desde = std::min(desde, f->IdVisita), hasta = std::max(hasta, f->IdVisita);
    QHash<QString, QString> anotados;
    db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
    db::Query q(tr, QStringLiteral("select idtipo3, movil, texto, resultado from smslog where tipo='AGM' and idtipo3 between ? and ?"));
    q.BindAll({desde, hasta});
    for (q.Open(); !q.Eof(); q.Next()) {
      const QString k = clave(q.Fields(0).AsInt(), q.Fields(1).AsString(), q.Fields(2).AsString());
      // Only the first log row read for a key is kept as the answer.
      if (!anotados.contains(k)) anotados.insert(k, q.Fields(3).AsString());
    }
    q.Close();
    tr.Commit();
    for (TFilaSms* f : buscar) {
      // The row's number and text are cut to 15 and 300 characters before the key is built, and
      // trailing blanks are dropped as for the logged values.
      const auto it = anotados.constFind(clave(f->IdVisita, f->Movil.left(15), f->Texto.left(300)));
      if (it == anotados.constEnd()) continue;
      f->Estado = 1;
      f->Respuesta = it.value();
    }
  }
  // Every row with a valid number ends ticked unless already sent; rows with an invalid number
  // keep SwEnviar as it was.
  for (TFilaSms& f : Filas)
    if (f.SwMovilOk) f.SwEnviar = f.Estado != 1;
}

// Counts rows with a valid number, whether sent or not.
int TSmsVarios::Validos() const {
  int n = 0;
  for (const TFilaSms& f : Filas) n += f.SwMovilOk ? 1 : 0;
  return n;
}

TSmsVarios::TResultado TSmsVarios::Envia(int proveedor, const QString& remitente) {
  TResultado r;
  // Prepared once for the run; each SMS accepted is still its own commit.
  TSmsLogWriter log;
  // Prepared once on Tdm->Ibt and re-bound for each row inside its own unit.
  db::Query marca(Tdm->Ibt, QStringLiteral("update apuntes set smsenviado=1 where id=?"));
  for (int i = 0; i < int(Filas.size()); ++i) {
    TFilaSms& f = Filas[size_t(i)];
    if (f.SwMovilOk && f.SwEnviar && f.Estado != 1) {
      // Longer than 160 characters: counted in Largos and not sent, with Estado unchanged, and
      // Paso is still called below.
      if (f.Texto.size() > kLongitudSms) {
        ++r.Largos;
      } else {
        f.Respuesta = Envio ? Envio(proveedor, remitente, f.Movil, f.Texto) : EnvioSMS(proveedor, remitente, f.Movil, f.Texto);
        // A refusal sets Estado -1 and leaves the row ticked, so a later run, which skips only
        // Estado 1, tries it again.
        if (!ValidarEnvio(proveedor, f.Respuesta, false)) {
          f.Estado = -1;
        } else {
          // Sent and paid for: it is never sent again, even when it cannot be logged.
          f.Estado = 1;
          f.SwEnviar = false;
          ++r.Enviados;
          QString e;
          const bool ok = Unidad(
              [&] {
                // Logged as AGM with the appointment in IDTIPO3, which is exactly what Valida
                // searches on to recognise it as sent.
                log.Graba({QStringLiteral("AGM"), f.Historia, 0, f.IdVisita, f.Movil, f.Texto, f.Respuesta, QString()});
                marca.BindAll({f.IdVisita});
                marca.Execute();
              },
              &e);
          // The counts already include this SMS. Paso is called for this row before stopping, and
          // later rows are not attempted.
          if (!ok) {
            r.Error = QStringLiteral("El sms a ") + f.Movil +
                      QStringLiteral(" se ha enviado, pero no se ha podido anotar en el registro de sms enviados. "
                                     "Se detiene el envío.\n\n") +
                      e;
            if (Paso) Paso(i);
            return r;
          }
        }
      }
    }
    if (Paso) Paso(i);
  }
  return r;
}
