// The booking writes of the day and week views that are not a plain insert or save of one row.
#include "agenda/tdma.h"

#include "core/db/dataset.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"

namespace {

QDateTime Medianoche(const QDate& d) { return QDateTime(d, QTime(0, 0)); }

}  // namespace

// Compares field by field; the duration is skipped when the shown row has Tiempo 1, because
// out-of-schedule and out-of-place rows show 1 whatever the stored duration. The text goes through
// Texto(), so a renamed patient counts as a different appointment.
bool ComoEnPantalla(const TApunte& a, int agenda, const QDate& fecha, const TFilaDia& fila) {
  return a.IdAgenda == agenda && a.Fecha == fecha && a.Hora() == fila.Hora && a.Historia == fila.Historia &&
         (a.Tiempo == fila.Tiempo || fila.Tiempo == 1) && a.Texto() == fila.Texto;
}

// Reads through IbtRo. With p null it only reports whether the history has a patient row. The
// flags are true only for exactly "S", and a NULL FNACI gives an invalid date.
bool Tdma::LeePacienteCita(int historia, TPacienteCita* p) {
  db::Query q(IbtRo, QStringLiteral("select nombre, app1, app2, movil, telefono, seguro, obs, desactivado, lopdno, "
                                    "email, fnaci, poliza from pacientes where historia = ?"));
  q.Bind(0, historia);
  q.Open();
  if (q.Eof()) return false;
  if (p) {
    p->Nombre = q.FieldByName("NOMBRE").AsString();
    p->App1 = q.FieldByName("APP1").AsString();
    p->App2 = q.FieldByName("APP2").AsString();
    p->Movil = q.FieldByName("MOVIL").AsString();
    p->Telefono = q.FieldByName("TELEFONO").AsString();
    p->Seguro = q.FieldByName("SEGURO").AsInt();
    p->Obs = q.FieldByName("OBS").AsBytes();
    p->Desactivado = q.FieldByName("DESACTIVADO").AsString() == QLatin1String("S");
    p->LopdNo = q.FieldByName("LOPDNO").AsString() == QLatin1String("S");
    p->Email = q.FieldByName("EMAIL").AsString();
    p->FNaci = q.FieldByName("FNACI").IsNull() ? QDate() : q.FieldByName("FNACI").AsDate();
    p->Poliza = q.FieldByName("POLIZA").AsString();
  }
  return true;
}

// Three guards in turn: the id must still exist (NoExiste), the stored row must match the screen
// (Distinto), and the delete statement repeats the values just read. A change made between the
// read and the delete therefore removes zero rows.
TBorrado Tdma::EliminaApunte(int agenda, const QDate& fecha, const TFilaDia& fila, QString* error) {
  TApunte a;
  if (!LeeApunte(fila.Id, &a)) return TBorrado::NoExiste;
  if (!ComoEnPantalla(a, agenda, fecha, fila)) return TBorrado::Distinto;
  bool distinto = false;
  const bool ok = db::RunUnit(
      IbtTmp,
      [&] {
        // The row read above, unchanged since: another workstation's change deletes nothing.
        db::Query d(IbtTmp, QStringLiteral("delete from apuntes where id = ? and idagenda = ? and cast(fecha as date) = ? and "
                                           "horaini = ? and minini = ? and coalesce(historia, 0) = ? and "
                                           "coalesce(tiempo, 0) = ? and coalesce(nombre, '') = ? and "
                                           "coalesce(app1, '') = ? and coalesce(app2, '') = ?"));
        // The coalesce calls in the statement let a stored NULL match the 0 or empty text the read
        // produced. agenda and fecha equal a's here, because ComoEnPantalla has already passed.
        d.BindAll({a.Id, agenda, fecha, a.HoraIni, a.MinIni, a.Historia, a.Tiempo, a.Nombre, a.App1, a.App2});
        try {
          d.Execute();
        } catch (const db::Error& e) {
          // A lock conflict with another workstation becomes db::ConflictError, the same as the
          // zero-row case. Any other database error propagates unchanged.
          if (db::IsConflict(e)) throw db::ConflictError();
          throw;
        }
        // Zero rows means the row was changed or removed after the read. The flag makes the result
        // Distinto instead of Error once the unit fails.
        if (d.RowsAffected() != 1) {
          distinto = true;
          throw db::ConflictError();
        }
        // The e-mail log rows go in the same unit as the appointment. They are deleted only when
        // the stored row or the shown row records a sent e-mail.
        if (a.EmailEnviado > 0 || fila.SwEmailEnviado > 0) {
          db::Query e(IbtTmp, QStringLiteral("delete from emaillog where idapunte = ?"));
          e.Bind(0, a.Id);
          e.Execute();
        }
      },
      error);
  if (!ok) return distinto ? TBorrado::Distinto : TBorrado::Error;
  // The "B" row is queued only after the delete has committed, with run true. If queuing fails,
  // the appointment is already gone, yet the result is Error with the prefixed message.
  if (SincronizaAgenda(agenda) && !CreaApunteNetcita(agenda, a.Id, true, QStringLiteral("B"), error)) {
    if (error)
      *error = QStringLiteral("La cita se ha eliminado, pero no se ha podido anotar para la agenda web.\n\n") + *error;
    return TBorrado::Error;
  }
  return TBorrado::Borrado;
}

bool Tdma::PonTexto(int agenda, const QDate& fecha, const QStringList& horas, const QString& texto, int* puestos,
                    QString* error) {
  // ids lives outside the unit so the queue loop can use it after the commit. The lambda clears it
  // at its start, so any repeated call of the lambda begins empty.
  std::vector<int> ids;
  const bool ok = db::RunUnit(
      IbtTmp,
      [&] {
        ids.clear();
        TApunte t;
        t.IdAgenda = agenda;
        t.Fecha = fecha;
        t.Historia = -1;
        // The text is cut to kLongitudTexto characters: a 40-character text stores its first 30.
        t.Nombre = texto.left(kLongitudTexto);
        db::Query ins(IbtTmp, QStringLiteral("insert into apuntes (id, idagenda, fecha, horaini, minini, historia, "
                                             "nombre, primera, tiempo, usrins, fecins) values (?, ?, ?, ?, ?, -1, ?, "
                                             "'.', 0, ?, ?)"));
        for (const QString& hora : horas) {
          // Each entry is expected as five-character "hh:mm", with the hour in the first two
          // characters and the minute in the last two.
          t.HoraIni = hora.left(2);
          t.MinIni = hora.right(2);
          // ReservaHueco locks the agenda row and checks the slot start. A taken slot is skipped
          // silently and is not counted in *puestos.
          if (!ReservaHueco(IbtTmp, t, 0)) continue;  // taken meanwhile
          const int id = int(db::GenId(IbtTmp, QStringLiteral("IDAPUNTES")));
          // The statement fixes primera as '.' and tiempo as 0. The creator stamp comes from
          // Usuario() and Ahora().
          ins.BindAll({id, agenda, Medianoche(fecha), t.HoraIni, t.MinIni, t.Nombre, Usuario(), Ahora()});
          ins.Execute();
          ids.push_back(id);
        }
      },
      error);
  // On failure no block stays inserted, so the count reported is 0.
  if (puestos) *puestos = ok ? int(ids.size()) : 0;
  if (!ok) return false;
  if (!SincronizaAgenda(agenda)) return true;
  // Only the last queue row passes run true, so the batch asks for one synchronisation: with 3
  // ids, the request comes with the third. The loop stops at the first queuing failure and returns
  // false.
  for (size_t k = 0; k < ids.size(); ++k)
    if (!CreaApunteNetcita(agenda, ids[k], k + 1 == ids.size(), QStringLiteral("A"), error)) return false;
  return true;
}

bool Tdma::QuitaTexto(int agenda, const QDate& fecha, const QString& texto, int* quitados, QString* error) {
  std::vector<int> ids;
  // Both sides are trimmed and upper-cased, so a stored "  reunión " matches the text "Reunión".
  const QString buscado = texto.trimmed().toUpper();
  const bool ok = db::RunUnit(
      IbtTmp,
      [&] {
        ids.clear();
        db::Query q(IbtTmp, QStringLiteral("select id, nombre from apuntes where idagenda = ? and fecha = ? and "
                                           "historia = -1"));
        q.BindAll({agenda, Medianoche(fecha)});
        // The text match is done here rather than in SQL. The select is closed before the deletes
        // run on the same transaction.
        for (q.Open(); !q.Eof(); q.Next())
          if (q.Fields(1).AsString().trimmed().toUpper() == buscado) ids.push_back(q.Fields(0).AsInt());
        q.Close();
        db::Query d(IbtTmp, QStringLiteral("delete from apuntes where id = ?"));
        for (int id : ids) {
          d.Bind(0, id);
          d.Execute();
        }
      },
      error);
  if (quitados) *quitados = ok ? int(ids.size()) : 0;
  if (!ok) return false;
  // Nothing is queued when no block was deleted. The rows are queued with run false, then a single
  // PideSincronizacion follows them all.
  if (!SincronizaAgenda(agenda) || ids.empty()) return true;
  for (int id : ids)
    if (!CreaApunteNetcita(agenda, id, false, QStringLiteral("B"), error)) return false;
  if (PideSincronizacion) PideSincronizacion();
  return true;
}

bool Tdma::CambiaSituacion(int apunte, int situacion, QString* error) {
  return db::RunUnit(
      IbtTmp,
      [&] {
        db::Query q(IbtTmp, QStringLiteral("update apuntes set situacion = ? where id = ?"));
        q.BindAll({situacion, apunte});
        db::ExecuteOnRow(q);
      },
      error);
}

// The special ids are tested before the lookup. -2 without `online` falls through to NombreMedico
// like any other id.
QString Tdma::NombreUsuario(int id, bool online) {
  if (id == -1) return QStringLiteral("Administrador");
  if (id == -2 && online) return QStringLiteral("Cita Online");
  const QString n = NombreMedico(id);
  return n.isEmpty() ? QStringLiteral("usuario desconocido (") + QString::number(id) + QLatin1Char(')') : n;
}

QStringList PalabrasBusqueda(const QString& texto) {
  QStringList r;
  // After trimming, the text is split at single spaces and each piece is cut to 255 characters and
  // trimmed. "  ana  lopez " gives ANA and LOPEZ, and "   " gives one empty word.
  for (const QString& p : texto.trimmed().split(QLatin1Char(' '))) {
    const QString w = p.left(255).trimmed();
    if (!w.isEmpty() || r.isEmpty()) r << w.toUpper();
  }
  // A run of blanks inside the text gives no empty word; the empty word stays only alone.
  if (r.size() > 1) r.removeAll(QString());
  return r;
}

QString PacienteBusqueda(const QString& nombre, const QString& app1, const QString& app2) {
  // ("Ana", "López", "") gives "López, Ana"; ("Ana", "", "") gives "Ana".
  const QString apellidos = (app1.trimmed() + QLatin1Char(' ') + app2.trimmed()).trimmed();
  if (apellidos.isEmpty()) return nombre.trimmed();
  return apellidos + QStringLiteral(", ") + nombre.trimmed();
}

std::vector<std::pair<int, QString>> Tdma::Seguros() {
  std::vector<std::pair<int, QString>> r;
  db::Query q(IbtRo, QStringLiteral("select id, nombre from seguros order by nombre"));
  for (q.Open(); !q.Eof(); q.Next()) r.emplace_back(q.Fields(0).AsInt(), q.Fields(1).AsString());
  return r;
}

std::vector<TCitaHallada> Tdma::BuscaCitas(const std::vector<int>& agendas, const QStringList& palabras,
                                           const QDate& desde) {
  std::vector<TCitaHallada> r;
  // An empty agenda list returns no rows without querying. The agenda ids go into the SQL text as
  // decimal numbers; the date and the words are bound.
  if (agendas.empty()) return r;
  QStringList ids;
  for (int id : agendas) ids << QString::number(id);
  QString sql = QStringLiteral(
      "select p.id, p.idagenda, p.fecha, p.horaini, p.minini, p.nombre as nom, p.app1, p.app2, m.nombre as medico "
      "from apuntes p left outer join medicos m on p.idagenda = m.id where p.idagenda in (") +
                ids.join(',') + ')';
  std::vector<QVariant> params;
  if (desde.isValid()) {
    sql += QStringLiteral(" and p.fecha >= ?");
    params.push_back(Medianoche(desde));
  }
  // Each word adds its own condition joined with "and", so every word must occur in one of the
  // three name columns. An empty word becomes "%%".
  for (const QString& w : palabras) {
    sql += QStringLiteral(" and ((p.nombre like ?) or (p.app1 like ?) or (p.app2 like ?))");
    const QString patron = QLatin1Char('%') + w + QLatin1Char('%');
    // Three copies per word, matching the order of the three placeholders.
    params.insert(params.end(), {patron, patron, patron});
  }
  sql += QStringLiteral(" order by p.fecha, p.horaini, p.minini");
  db::Query q(IbtRo, sql);
  q.BindAll(params);
  // The left outer join keeps appointments whose agenda has no medicos row.
  for (q.Open(); !q.Eof(); q.Next()) {
    TCitaHallada c;
    c.Id = q.FieldByName("ID").AsInt();
    c.IdAgenda = q.FieldByName("IDAGENDA").AsInt();
    c.Fecha = q.FieldByName("FECHA").AsDate();
    c.Agenda = q.FieldByName("MEDICO").AsString();
    c.Paciente = PacienteBusqueda(q.FieldByName("NOM").AsString(), q.FieldByName("APP1").AsString(),
                                  q.FieldByName("APP2").AsString());
    c.Hora = q.FieldByName("HORAINI").AsString() + QLatin1Char(':') + q.FieldByName("MININI").AsString();
    r.push_back(c);
  }
  return r;
}

db::DataSet& Tdma::ConfigImpresion() {
  // Opens Tdm's shared IbdConfig on first use and reuses it while it stays active. The reference
  // returned is Tdm's own dataset.
  if (!Tdm->IbdConfig.Active()) OpenDataSet(Tdm->IbdConfig, QStringLiteral("select * from config where id=1"));
  return Tdm->IbdConfig;
}
