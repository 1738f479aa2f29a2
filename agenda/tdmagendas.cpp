/*
 * Reads and writes the agenda administration tables on the main transaction Tdm->Ibt. These cover
 * the AGENDAS row with seven weekday switches and morning/afternoon blocks, ACCESOS rows, dated
 * HORARIOSA rows (agenda 0 marks a holiday), MEDICOS rows for agendas without a doctor, and the
 * online booking flags. Each write first asks a permission helper, validates its input, then runs
 * its statements inside one db::RunUnit and passes error along; the lambdas throw
 * std::runtime_error when the row they expect is gone. Times are stored on TklFecha::Zero's date
 * through Hora and read back as time only through HoraDe.
 */
#include "agenda/tdmagendas.h"

#include <QStringList>

#include "core/db/cp1252.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"
#include "core/tkllog.h"
#include "agenda/tdma.h"

namespace {

// Index 0 is Monday and 6 is Sunday, the same order as Agenda::dias. The texts are UTF-8 literals,
// read with QString::fromUtf8 to name the day in a refusal.
const char* const kDias[7] = {"Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado", "Domingo"};

QString SinPermisoHorarios() { return QStringLiteral("No tiene permiso para modificar los horarios de las agendas."); }

// A time as the schedule columns keep it: the time part only, on the zero date.
QDateTime Hora(const QTime& t) { return QDateTime(TklFecha::Zero().date(), QTime(t.hour(), t.minute())); }
// A null column reads as midnight, the same value as a default Bloque, so Bloque::Definido treats
// a null block as undefined.
QTime HoraDe(const db::Field& f) { return f.IsNull() ? QTime(0, 0) : f.AsDateTime().time(); }

// Column names are built as prefix, block letter and suffix: prefix "D3" with 'M' reads D3MI, D3MF
// and D3MINT. The interval is trimmed of surrounding blanks.
TdmAgendas::Bloque BloqueDe(const db::Query& q, const QString& prefijo, char mt) {
  TdmAgendas::Bloque b;
  b.ini = HoraDe(q.FieldByName(prefijo + mt + "I"));
  b.fin = HoraDe(q.FieldByName(prefijo + mt + "F"));
  b.intervalo = q.FieldByName(prefijo + mt + "INT").AsString().trimmed();
  return b;
}

// Empty or non-numeric text gives 0, which ErrorHorario then sees as the interval: "15" gives 15,
// while "" or "1x" give 0.
int Intervalo(const QString& texto) {
  bool ok = false;
  const int n = texto.trimmed().toInt(&ok);
  return ok ? n : 0;
}

TdmAgendas::Fila FilaDe(const db::Query& q) {
  TdmAgendas::Fila f;
  f.id = q.FieldByName("ID").AsInt();
  f.agenda = q.FieldByName("AGENDA").AsInt();
  f.fecha = q.FieldByName("FECHA").AsDate();
  // Holiday rows (agenda 0) get an empty viene. Any other stored value than "N", null included,
  // becomes "S".
  f.viene = f.agenda == 0 ? QString() : (q.FieldByName("VIENE").AsString() == QLatin1String("N") ? "N" : "S");
  // A dated row holds one day, so its blocks are always in the D1 columns.
  f.manana = BloqueDe(q, "D1", 'M');
  f.tarde = BloqueDe(q, "D1", 'T');
  return f;
}

// It returns false so callers can write return Falla(...). A null error pointer is allowed.
bool Falla(QString* error, const QString& texto) {
  if (error) *error = texto;
  return false;
}

// The notes without their trailing empty lines.
QString SinLineasFinales(const QString& s) {
  // Trailing lines that are blank after trimming are dropped, then a '\r' left on the last line is
  // chopped. "a\r\nb\r\n\r\n" splits into "a\r", "b\r", "\r", "". The last two are removed and the
  // final '\r' chopped, which gives "a\r\nb".
  QStringList lineas = s.split(QLatin1Char('\n'));
  while (!lineas.isEmpty() && lineas.last().trimmed().isEmpty()) lineas.removeLast();
  if (!lineas.isEmpty() && lineas.last().endsWith(QLatin1Char('\r'))) lineas.last().chop(1);
  return lineas.join(QLatin1Char('\n'));
}

}  // namespace

const QStringList& TdmAgendas::Intervalos() {
  // Built once on first call; the list order is the order offered.
  static const QStringList l{"05", "10", "15", "20", "30", "40", "45", "50", "60", "90"};
  return l;
}

// The administrator is the user with id -1. Without klConfig all three checks are false.
bool TdmAgendas::EsAdministrador() { return klConfig && klConfig->Usuario.Id == -1; }
bool TdmAgendas::PermisoHorarios() { return EsAdministrador() || (klConfig && klConfig->Agenda.PermisoHorarios); }
bool TdmAgendas::PermisoUsuarios() { return EsAdministrador() || (klConfig && klConfig->Agenda.PermisoUsuarios); }

// --- access and the fixed schedule -------------------------------------------------------------

TdmAgendas::Agenda TdmAgendas::LeeAgenda(int id) {
  Agenda a;
  a.id = id;
  // A left join, so the name is empty when no MEDICOS row matches. When ExecSql reports false, the
  // Agenda returned carries only its id and default days.
  db::Query q(Tdm->Ibt);
  if (!ExecSql(q, "select a.*,m.nombre as calcnombre from agendas a left join medicos m on m.id=a.id where a.id=?", {id}))
    return a;
  a.nombre = q.FieldByName("CALCNOMBRE").AsString();
  // DIA1..DIA7 and the prefixes D1..D7 map to dias[0..6]; trabaja is true only for the value 1.
  for (int n = 1; n <= 7; ++n) {
    Dia& d = a.dias[size_t(n - 1)];
    const QString p = QStringLiteral("D%1").arg(n);
    d.trabaja = q.FieldByName(QStringLiteral("DIA%1").arg(n)).AsInt() == 1;
    d.manana = BloqueDe(q, p, 'M');
    d.tarde = BloqueDe(q, p, 'T');
  }
  // OBS is read as bytes and decoded from Windows-1252.
  a.obs = db::FromCp1252(q.FieldByName("OBS").AsBytes());
  return a;
}

QList<TdmAgendas::Persona> TdmAgendas::AgendasUsuario(int usuario) {
  QList<Persona> out;
  db::Query q(Tdm->Ibt);
  // ExecSql in the for-init runs the query, and the loop then walks the rows until Eof.
  for (ExecSql(q, SqlAgendasUsuario(usuario)); !q.Eof(); q.Next())
    out << Persona{q.FieldByName("ID").AsInt(), q.FieldByName("CALCNOMBRE").AsString()};
  return out;
}

QList<TdmAgendas::Persona> TdmAgendas::UsuariosActivos() {
  QList<Persona> out;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, SqlMedicosActivos()); !q.Eof(); q.Next())
    out << Persona{q.FieldByName("ID").AsInt(), q.FieldByName("NOMBRE").AsString()};
  return out;
}

QList<int> TdmAgendas::Accesos(int agenda) {
  QList<int> out;
  db::Query q(Tdm->Ibt);
  // Rows come ordered by user id.
  for (ExecSql(q, "select idusuario from accesos where idagenda=? order by idusuario", {agenda}); !q.Eof(); q.Next())
    out << q.Fields(0).AsInt();
  return out;
}

bool TdmAgendas::GuardaAccesos(int agenda, const QList<int>& usuarios, QString* error) {
  if (!PermisoUsuarios()) return Falla(error, QStringLiteral("No tiene permiso para modificar los accesos a las agendas."));
  HourGlass wait;
  // The delete and all inserts share one unit, so the list is replaced as a whole. An empty
  // usuarios leaves the agenda with no access rows.
  return db::RunUnit(Tdm->Ibt, [&] {
    db::Query q(Tdm->Ibt);
    ExecSql(q, "delete from accesos where idagenda=?", {agenda});
    for (int u : usuarios) ExecSql(q, "insert into accesos (idagenda,idusuario) values (?,?)", {agenda, u});
  }, error);
}

QString TdmAgendas::CompruebaHoras(const Bloque& m, const Bloque& t, const QString& dia) {
  // Times become minutes from midnight (9:30 gives 570), and intervals go through Intervalo.
  // ErrorHorario returns the refusal text, empty when the blocks are sound.
  const auto minutos = [](const QTime& h) { return h.hour() * 60 + h.minute(); };
  THorarioDia h;
  h.Mini = minutos(m.ini), h.Mfin = minutos(m.fin), h.Mint = Intervalo(m.intervalo);
  h.Tini = minutos(t.ini), h.Tfin = minutos(t.fin), h.Tint = Intervalo(t.intervalo);
  return ErrorHorario(h, dia);
}

bool TdmAgendas::GuardaHorarioFijo(const Agenda& a, QString* error) {
  if (!PermisoHorarios()) return Falla(error, SinPermisoHorarios());
  for (int n = 0; n < 7; ++n) {
    const Dia& d = a.dias[size_t(n)];
    // Only working days are validated; a day that is off is still written with whatever blocks it
    // holds.
    if (!d.trabaja) continue;
    if (const QString e = CompruebaHoras(d.manana, d.tarde, QString::fromUtf8(kDias[n])); !e.isEmpty())
      return Falla(error, e);
  }
  // Builds one UPDATE of 7 columns for each of the 7 days (49 placeholders) plus the id. Day 1
  // adds "dia1=?,d1mi=?,...,d1tint=?,". The params must follow exactly that column order.
  HourGlass wait;
  QString sql = QStringLiteral("update agendas set ");
  SqlParams params;
  for (int n = 1; n <= 7; ++n) {
    const Dia& d = a.dias[size_t(n - 1)];
    sql += QStringLiteral("dia%1=?,d%1mi=?,d%1mf=?,d%1mint=?,d%1ti=?,d%1tf=?,d%1tint=?,").arg(n);
    params.insert(params.end(), {d.trabaja ? 1 : 0, Hora(d.manana.ini), Hora(d.manana.fin), d.manana.intervalo.left(2),
                                 Hora(d.tarde.ini), Hora(d.tarde.fin), d.tarde.intervalo.left(2)});
  }
  // Drops the comma left by day 7 before the where clause.
  sql.chop(1);
  sql += QStringLiteral(" where id=?");
  params.push_back(a.id);
  return db::RunUnit(Tdm->Ibt, [&] {
    db::Query q(Tdm->Ibt);
    ExecSql(q, sql, params);
    // Zero rows means the agenda was deleted meanwhile. The throw makes the unit fail with this
    // text.
    if (q.RowsAffected() != 1) throw std::runtime_error("La agenda ya no existe.");
  }, error);
}

bool TdmAgendas::GuardaObs(int agenda, const QString& obs, QString* error) {
  return db::RunUnit(Tdm->Ibt, [&] {
    db::Query q(Tdm->Ibt);
    // Trailing blank lines are stripped before the notes are stored.
    ExecSql(q, "update agendas set obs=? where id=?", {SinLineasFinales(obs), agenda});
  }, error);
}

// --- dated schedules -----------------------------------------------------------------------

QList<TdmAgendas::Fila> TdmAgendas::FilasMes(int agenda, const QDate& desde, const QDate& hasta) {
  QList<Fila> out;
  db::Query q(Tdm->Ibt);
  // agenda in (0,?) brings both the holidays and the agenda's own rows. Ordering by agenda first
  // lists the holiday rows ahead of those of any agenda with a higher id.
  for (ExecSql(q, "select * from horariosa where agenda in (0,?) and fecha between ? and ? order by agenda,fecha,id",
               {agenda, desde, hasta});
       !q.Eof(); q.Next())
    out << FilaDe(q);
  return out;
}

QList<TdmAgendas::Fila> TdmAgendas::Aleatorios(int agenda, const QDate& desde) {
  QList<Fila> out;
  db::Query q(Tdm->Ibt);
  // No upper date bound, and holiday rows are not included.
  for (ExecSql(q, "select * from horariosa where agenda=? and fecha>=? order by fecha,id", {agenda, desde}); !q.Eof();
       q.Next())
    out << FilaDe(q);
  return out;
}

namespace {

TdmAgendas::Rango CompruebaRango(bool viene, const TdmAgendas::Bloque& m, const TdmAgendas::Bloque& t, QString* error) {
  // A "no consulta" save needs no hours. With viene, at least one block must be defined before
  // CompruebaHoras runs with "la fecha" as the day's name.
  if (!viene) return TdmAgendas::Rango::Hecho;
  if (!m.Definido() && !t.Definido()) {
    Falla(error, QStringLiteral("No ha introducido el horario de consulta."));
    return TdmAgendas::Rango::SinHorario;
  }
  if (const QString e = TdmAgendas::CompruebaHoras(m, t, QStringLiteral("la fecha")); !e.isEmpty()) {
    Falla(error, e);
    return TdmAgendas::Rango::HorarioMal;
  }
  return TdmAgendas::Rango::Hecho;
}

// The hours of a row; a row that does not consult keeps what was typed, as the window wrote it.
SqlParams Horas(const TdmAgendas::Bloque& m, const TdmAgendas::Bloque& t) {
  // Six values in column order: morning start, end and interval, then afternoon start, end and
  // interval. Intervals are cut to two characters.
  return {Hora(m.ini), Hora(m.fin), m.intervalo.left(2), Hora(t.ini), Hora(t.fin), t.intervalo.left(2)};
}

}  // namespace

TdmAgendas::Rango TdmAgendas::GuardaRango(int agenda, const QDate& desde, const QDate& hasta,
                                          const std::array<bool, 7>& dias, bool viene, const Bloque& manana,
                                          const Bloque& tarde, bool saltaFestivos, int* escritas, QString* error) {
  // Zeroed first so that every refusal or failure reports 0 rows written.
  if (escritas) *escritas = 0;
  // Checks run in this order: dates, then hours, then the permission. Each returns its own Rango.
  if (hasta < desde) {
    Falla(error, QStringLiteral("La fecha final no puede ser anterior a la fecha inicial."));
    return Rango::FechasAlReves;
  }
  if (const Rango r = CompruebaRango(viene, manana, tarde, error); r != Rango::Hecho) return r;
  if (!PermisoHorarios()) {
    Falla(error, SinPermisoHorarios());
    return Rango::Fallo;
  }
  HourGlass wait;
  int n = 0;
  const bool ok = db::RunUnit(Tdm->Ibt, [&] {
    db::Query q(Tdm->Ibt), w(Tdm->Ibt);
    // Holiday dates for the whole range are read once, before the day loop.
    QList<QDate> festivos;
    for (ExecSql(q, "select fecha from horariosa where agenda=0 and fecha between ? and ?", {desde, hasta}); !q.Eof();
         q.Next())
      festivos << q.Fields(0).AsDate();
    const SqlParams horas = Horas(manana, tarde);
    // Inclusive day by day. dayOfWeek gives 1 for Monday up to 7 for Sunday, so it maps to
    // dias[0..6]. Two full weeks with Monday and Wednesday ticked and no holidays write 4 rows.
    for (QDate d = desde; d <= hasta; d = d.addDays(1)) {
      if (saltaFestivos && festivos.contains(d)) continue;
      if (!dias[size_t(d.dayOfWeek() - 1)]) continue;
      SqlParams p = {viene ? "S" : "N"};
      p.insert(p.end(), horas.begin(), horas.end());
      p.insert(p.end(), {agenda, d});
      ExecSql(w, "update horariosa set viene=?,d1mi=?,d1mf=?,d1mint=?,d1ti=?,d1tf=?,d1tint=? where agenda=? and fecha=?", p);
      // No existing row for that agenda and date, so one is inserted with a new id from the
      // IDHORARIOSA generator.
      if (w.RowsAffected() == 0) {
        SqlParams i = {qint64(db::GenId(Tdm->Ibt, "IDHORARIOSA")), agenda, d, viene ? "S" : "N"};
        i.insert(i.end(), horas.begin(), horas.end());
        ExecSql(w, "insert into horariosa (id,agenda,fecha,viene,d1mi,d1mf,d1mint,d1ti,d1tf,d1tint) values "
                   "(?,?,?,?,?,?,?,?,?,?)", i);
      }
      // Updated and inserted dates both count; the total reaches *escritas only when the unit
      // succeeds.
      ++n;
    }
  }, error);
  if (!ok) return Rango::Fallo;
  if (escritas) *escritas = n;
  return Rango::Hecho;
}

TdmAgendas::Rango TdmAgendas::ModificaFecha(int id, const Bloque& manana, const Bloque& tarde, QString* error) {
  // Validated as viene true, so hours are required.
  if (const Rango r = CompruebaRango(true, manana, tarde, error); r != Rango::Hecho) return r;
  if (!PermisoHorarios()) {
    Falla(error, SinPermisoHorarios());
    return Rango::Fallo;
  }
  const bool ok = db::RunUnit(Tdm->Ibt, [&] {
    db::Query q(Tdm->Ibt);
    SqlParams p = Horas(manana, tarde);
    p.push_back(id);
    // agenda<>0 keeps holiday rows out of reach. Anything other than one row updated is reported
    // as removed by another user.
    ExecSql(q, "update horariosa set d1mi=?,d1mf=?,d1mint=?,d1ti=?,d1tf=?,d1tint=? where id=? and agenda<>0", p);
    if (q.RowsAffected() != 1) throw std::runtime_error("El horario de esta fecha ha sido eliminado por otro usuario.");
  }, error);
  return ok ? Rango::Hecho : Rango::Fallo;
}

bool TdmAgendas::NoPasaConsulta(int agenda, const QDate& fecha, QString* error) {
  if (!PermisoHorarios()) return Falla(error, SinPermisoHorarios());
  return db::RunUnit(Tdm->Ibt, [&] {
    db::Query q(Tdm->Ibt);
    ExecSql(q, "update horariosa set viene='N' where agenda=? and fecha=?", {agenda, fecha});
    // No row for that date yet, so one is inserted with viene 'N' and no hour columns given.
    if (q.RowsAffected() == 0)
      ExecSql(q, "insert into horariosa (id,agenda,fecha,viene) values (?,?,?,'N')",
              {qint64(db::GenId(Tdm->Ibt, "IDHORARIOSA")), agenda, fecha});
  }, error);
}

bool TdmAgendas::EliminaFechas(int agenda, const QList<int>& ids, QString* error) {
  if (!PermisoHorarios()) return Falla(error, SinPermisoHorarios());
  HourGlass wait;
  return db::RunUnit(Tdm->Ibt, [&] {
    db::Query q(Tdm->Ibt);
    // Each delete is limited to this agenda and to a non-zero agenda. An id that belongs to a
    // holiday or to another agenda deletes nothing and raises no error.
    for (int id : ids) ExecSql(q, "delete from horariosa where id=? and agenda=? and agenda<>0", {id, agenda});
  }, error);
}

// --- holidays --------------------------------------------------------------------------------

bool TdmAgendas::CambiaFestivo(const QDate& fecha, bool* festivo, QString* error) {
  if (!PermisoHorarios()) return Falla(error, SinPermisoHorarios());
  bool marcado = false;
  const bool ok = db::RunUnit(Tdm->Ibt, [&] {
    db::Query q(Tdm->Ibt);
    // Works as a toggle: deleting removes an existing holiday. Only when nothing was deleted is
    // the holiday inserted and marcado set.
    ExecSql(q, "delete from horariosa where agenda=0 and fecha=?", {fecha});
    if (q.RowsAffected() == 0) {
      ExecSql(q, "insert into horariosa (id,agenda,fecha) values (?,0,?)", {qint64(db::GenId(Tdm->Ibt, "IDHORARIOSA")), fecha});
      marcado = true;
    }
  }, error);
  // *festivo is written only on success.
  if (ok && festivo) *festivo = marcado;
  return ok;
}

// --- agendas without a doctor -----------------------------------------------------------------

QString TdmAgendas::SqlLista(const QString& filtro) {
  QString sql = QStringLiteral("select * from medicos where activo='S' and (sinagenda is null or sinagenda<>'S')");
  // "M" and "G" select that tipo; any other filter, "T" included, excludes tipo 'A'. A null
  // sinagenda counts as having an agenda.
  if (filtro == QLatin1String("M"))
    sql += QStringLiteral(" and tipo='M'");
  else if (filtro == QLatin1String("G"))
    sql += QStringLiteral(" and tipo='G'");
  else
    sql += QStringLiteral(" and tipo<>'A'");
  return sql + QStringLiteral(" order by nombre");
}

QList<TdmAgendas::FilaMedico> TdmAgendas::Lista(const QString& filtro) {
  QList<FilaMedico> out;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, SqlLista(filtro)); !q.Eof(); q.Next())
    out << FilaMedico{q.FieldByName("ID").AsInt(), q.FieldByName("NOMBRE").AsString(),
                      q.FieldByName("ESPECIALIDAD").AsString(), q.FieldByName("TIPO").AsString(), 0};
  return out;
}

bool TdmAgendas::ExisteNombre(const QString& nombre, int excepto) {
  db::Query q(Tdm->Ibt);
  // True when the query finds a row. excepto 0 means nothing is excluded, as when creating.
  if (excepto != 0) return ExecSql(q, "select id from medicos where nombre=? and id<>?", {nombre, excepto});
  return ExecSql(q, "select id from medicos where nombre=?", {nombre});
}

QStringList TdmAgendas::Especialidades() {
  QStringList out;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, "select distinct especialidad from medicos where especialidad is not null and especialidad<>'' "
                  "order by especialidad");
       !q.Eof(); q.Next()) {
    // Values are trimmed and de-duplicated here, because SQL distinct keeps "CARDIO" and "CARDIO "
    // apart.
    const QString e = q.Fields(0).AsString().trimmed();
    if (!e.isEmpty() && !out.contains(e)) out << e;
  }
  return out;
}

namespace {

QString SoloAdministrador(const char* que) {
  // que is the verb put in the text, "crear" or "eliminar".
  return QStringLiteral("Sólo el administrador puede %1 agendas.\n\nInicie sesión como administrador.").arg(QLatin1String(que));
}

bool CompruebaNombre(const QString& nombre, int excepto, QString* error) {
  // Receives the name already trimmed, upper-cased and cut to length.
  if (nombre.isEmpty()) return Falla(error, QStringLiteral("Debe introducir el nombre de la agenda"));
  if (TdmAgendas::ExisteNombre(nombre, excepto)) return Falla(error, QStringLiteral("Ya existe un médico/agenda con ese nombre"));
  return true;
}

}  // namespace

bool TdmAgendas::CreaAgenda(const QString& nombre, const QString& especialidad, int* id, QString* error) {
  if (!EsAdministrador()) return Falla(error, SoloAdministrador("crear"));
  // Name and specialty are trimmed, upper-cased and cut to 50 and 35 characters: "  sala b "
  // becomes "SALA B".
  const QString n = nombre.trimmed().toUpper().left(50), e = especialidad.trimmed().toUpper().left(35);
  if (!CompruebaNombre(n, 0, error)) return false;
  int nuevo = 0;
  const bool ok = db::RunUnit(Tdm->Ibt, [&] {
    // The id comes from the IDMEDICO generator inside the unit. A MEDICOS row of tipo 'G', active,
    // with sinagenda 'N' is inserted, then the AGENDAS row from SqlInsertAgenda. *id is written
    // only on success.
    nuevo = int(db::GenId(Tdm->Ibt, "IDMEDICO"));
    db::Query q(Tdm->Ibt);
    ExecSql(q, "insert into medicos (id,nombre,especialidad,tipo,activo,sinagenda) values (?,?,?,'G','S','N')",
            {nuevo, n, e});
    ExecSql(q, SqlInsertAgenda(nuevo));
  }, error);
  if (ok && id) *id = nuevo;
  return ok;
}

bool TdmAgendas::PuedeEditar(int id, const QString& tipo, QString* error) {
  // A non-administrator passes only for their own id. Tipo "M" is refused even for the
  // administrator.
  if (!EsAdministrador() && (!klConfig || klConfig->Usuario.Id != id))
    return Falla(error, QStringLiteral("Acceso restringido al administrador."));
  if (tipo == QLatin1String("M"))
    return Falla(error, QStringLiteral("Las agendas de médicos no se pueden editar.\nLos cambios se deben realizar desde la "
                                       "pantalla de usuarios."));
  return true;
}

bool TdmAgendas::EditaAgenda(int id, const QString& nombre, const QString& especialidad, QString* error) {
  QString tipo;
  {
    db::Query q(Tdm->Ibt);
    // tipo is read before, and outside, the unit. A missing row is refused as a deleted agenda.
    if (!ExecSql(q, "select tipo from medicos where id=?", {id})) return Falla(error, QStringLiteral("La agenda ya no existe."));
    tipo = q.Fields(0).AsString();
  }
  if (!PuedeEditar(id, tipo, error)) return false;
  const QString n = nombre.trimmed().toUpper().left(50), e = especialidad.trimmed().toUpper().left(35);
  if (!CompruebaNombre(n, id, error)) return false;
  return db::RunUnit(Tdm->Ibt, [&] {
    db::Query q(Tdm->Ibt);
    // The tipo<>'M' condition repeats PuedeEditar's rule in the statement itself.
    ExecSql(q, "update medicos set nombre=?,especialidad=? where id=? and tipo<>'M'", {n, e, id});
  }, error);
}

bool TdmAgendas::PuedeEliminar(QString* error) {
  // || stops at a true EsAdministrador; otherwise Falla fills the text and returns false.
  return EsAdministrador() || Falla(error, SoloAdministrador("eliminar"));
}

bool TdmAgendas::EliminaAgenda(int id, QString* error) {
  if (!PuedeEliminar(error)) return false;
  HourGlass wait;
  QString nombre;
  const bool ok = db::RunUnit(Tdm->Ibt, [&] {
    db::Query q(Tdm->Ibt);
    // The name is read before the deletes, for the log line.
    if (ExecSql(q, "select nombre from medicos where id=?", {id})) nombre = q.Fields(0).AsString();
    ExecSql(q, "delete from agendas where id=?", {id});
    ExecSql(q, "delete from apuntes where idagenda=?", {id});
    ExecSql(q, "delete from horariosa where agenda=? and agenda<>0", {id});
    ExecSql(q, "delete from accesos where idagenda=?", {id});
    ExecSql(q, "delete from netcita where idagenda=?", {id});
    // A doctor keeps his user row; only an agenda without a doctor is a MEDICOS row of its own.
    ExecSql(q, "delete from medicos where id=? and tipo='G'", {id});
  }, error);
  if (!ok) return false;
  // The log is posted only after the unit succeeded, and Try carries any failure of it into error.
  return Try(error, [&] { PostLog(26, QStringLiteral("AG=%1 ID=%2").arg(nombre).arg(id)); });
}

// --- online booking -------------------------------------------------------------------------

QList<TdmAgendas::FilaMedico> TdmAgendas::MedicosOnline() {
  QList<FilaMedico> out;
  db::Query q(Tdm->Ibt);
  // Active doctors with an agenda, plus every 'G' row whether active or not. Fields are read by
  // position.
  for (ExecSql(q, "select id,nombre,especialidad,tipo,citaonline from medicos where (tipo='M' and activo='S' and "
                  "sinagenda='N') or (tipo='G') order by nombre");
       !q.Eof(); q.Next())
    out << FilaMedico{q.Fields(0).AsInt(), q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsString(),
                  q.Fields(4).AsInt()};
  return out;
}

QList<TdmAgendas::FilaMedico> TdmAgendas::SegurosOnline() {
  QList<FilaMedico> out;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, "select id,nombre,citaonline from seguros order by nombre"); !q.Eof(); q.Next())
    out << FilaMedico{q.Fields(0).AsInt(), q.Fields(1).AsString(), {}, {}, q.Fields(2).AsInt()};
  return out;
}

bool TdmAgendas::PonCitaOnline(bool seguros, const QList<int>& ids, int valor, QString* error) {
  HourGlass wait;
  return db::RunUnit(Tdm->Ibt, [&] {
    db::Query q(Tdm->Ibt);
    // The table is chosen by seguros; every id gets the same valor in one unit.
    const QString sql = seguros ? QStringLiteral("update seguros set citaonline=? where id=?")
                                : QStringLiteral("update medicos set citaonline=? where id=?");
    for (int id : ids) ExecSql(q, sql, {valor, id});
  }, error);
}
