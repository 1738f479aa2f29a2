/*
 * Turns an agenda's weekly and dated schedules into minute-based slot rows, month calendar cells,
 * next-open-day searches and paste-fit checks, and reads and writes the appointments that fill
 * them. Tdma does every read through the read-only transaction IbtRo and writes appointments
 * through IbtTmp. Insert and update run inside db::RunUnit, where they can lock the agenda row and
 * check the slot first. A successful write on a synchronised agenda then adds a row to the netcita
 * table through IbtNetcita and asks the shared TSyncNetcita to run. TSyncNetcita never starts a
 * second run while one is active; a request made during a run becomes a single restart. The day
 * sheet is printed from an in-memory table, report variables and an embedded template.
 */
#include "agenda/tdma.h"

#include <QFile>
#include <QLocale>
#include <algorithm>

#include "core/db/dataset.h"
#include "core/db/unitofwork.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"

namespace {

// Minutes in a day (1440). Slot loops stop here and HoraTexto wraps by it.
constexpr int kMinutosDia = 24 * 60;

// Minutes since midnight of a time-of-day field, dropping seconds. For example 09:30 gives 570. A
// null field gives 0, so an unset column reads as midnight.
int MinutosDe(const db::Field& f) {
  if (f.IsNull()) return 0;
  const QTime t = f.AsDateTime().time();
  return t.hour() * 60 + t.minute();
}

// Interval columns hold text, which is trimmed and parsed by StrToIntZero. A null column gives 0,
// which BloqueValido then rejects.
int IntervaloDe(const db::Field& f) { return f.IsNull() ? 0 : StrToIntZero(f.AsString().trimmed()); }

// Appointment FECHA values are bound and written as this 00:00 date-time, not as a bare QDate.
QDateTime Medianoche(const QDate& d) { return QDateTime(d, QTime(0, 0)); }

// The hours of the columns prefix + MI, MF, MINT, TI, TF, TINT of the current row.
void LeeHoras(const db::Query& q, const QString& prefijo, THorarioDia& h) {
  // Weekly columns use the prefixes D1 to D7 of agendas; dated rows of horariosa always use D1.
  h.Mini = MinutosDe(q.FieldByName(prefijo + QStringLiteral("MI")));
  h.Mfin = MinutosDe(q.FieldByName(prefijo + QStringLiteral("MF")));
  h.Mint = IntervaloDe(q.FieldByName(prefijo + QStringLiteral("MINT")));
  h.Tini = MinutosDe(q.FieldByName(prefijo + QStringLiteral("TI")));
  h.Tfin = MinutosDe(q.FieldByName(prefijo + QStringLiteral("TF")));
  h.Tint = IntervaloDe(q.FieldByName(prefijo + QStringLiteral("TINT")));
}

// Copies only the six hour fields. Trabaja, Festivo and the other flags are left for the caller to
// set. Calendar cells and dated schedules are both passed here as the target or source.
void CopiaHoras(THorarioDia& a, const THorarioDia& de) {
  a.Mini = de.Mini, a.Mfin = de.Mfin, a.Mint = de.Mint;
  a.Tini = de.Tini, a.Tfin = de.Tfin, a.Tint = de.Tint;
}

// A block lays out slots only with a start before its end and a positive interval.
bool BloqueValido(int ini, int fin, int intervalo) { return intervalo > 0 && ini < fin; }

// An empty slot row carrying only its hour text, block letter and interval. Every other field
// keeps TFilaDia's defaults.
TFilaDia Hueco(int t, QChar mantar, int intervalo) {
  TFilaDia f;
  f.Hora = HoraTexto(t);
  f.Mantar = mantar;
  f.Intervalo = intervalo;
  return f;
}

}  // namespace

// The double modulo maps any value into 0..1439 before formatting. For example -30 becomes 1410,
// giving "23:30", and 1500 becomes 60, giving "01:00".
QString HoraTexto(int minutos) {
  minutos = ((minutos % kMinutosDia) + kMinutosDia) % kMinutosDia;
  return IntToStrZero(minutos / 60, 2) + QLatin1Char(':') + IntToStrZero(minutos % 60, 2);
}

// Inverse of HoraTexto: "9:05" gives 545. It returns -1 unless there are exactly two
// colon-separated integers with the hour in 0..23 and the minute in 0..59.
int MinutosDeTexto(const QString& hhmm) {
  const QStringList partes = hhmm.trimmed().split(QLatin1Char(':'));
  if (partes.size() != 2) return -1;
  bool okh = false, okm = false;
  const int h = partes[0].toInt(&okh), m = partes[1].toInt(&okm);
  if (!okh || !okm || h < 0 || h > 23 || m < 0 || m > 59) return -1;
  return h * 60 + m;
}

// Skips any block that is not defined. The afternoon is checked only if the morning passed, so at
// most one message is returned, and an empty string means both blocks are valid.
QString ErrorHorario(const THorarioDia& h, const QString& dia) {
  auto bloque = [&](bool definido, int ini, int fin, int intervalo, const char* nombre) -> QString {
    if (!definido) return {};
    if (intervalo <= 0)
      return QStringLiteral("El intervalo de %1 de %2 debe ser mayor que 0.").arg(QString::fromUtf8(nombre), dia);
    if (ini >= fin)
      return QStringLiteral("La hora de inicio de %1 de %2 debe ser anterior a la hora de fin.")
          .arg(QString::fromUtf8(nombre), dia);
    return {};
  };
  QString e = bloque(h.MananaDefinida(), h.Mini, h.Mfin, h.Mint, "la mañana");
  if (e.isEmpty()) e = bloque(h.TardeDefinida(), h.Tini, h.Tfin, h.Tint, "la tarde");
  return e;
}

// Text notes show Nombre as stored. Patient entries show the formatted full name cut to 93
// characters, which is the width of the TEXTO print column.
QString TApunte::Texto() const {
  if (EsTexto()) return Nombre;
  return FormatFullName(Nombre, App1, App2).left(93);
}

// The order of the tests decides overlapping cases. A separator (Id -1 or block 'X') comes first,
// then a free slot (Id 0), then a continuation, then a text note (Historia -1). A Tiempo of 1 is
// split by a zero interval into Descolocada, and otherwise into FueraHorario.
TipoFila Tipo(const TFilaDia& f) {
  if (f.Id == -1 || f.Mantar == QLatin1Char('X')) return TipoFila::Separador;
  if (f.Id == 0) return TipoFila::Libre;
  if (f.EsContinuacion()) return TipoFila::Continuacion;
  if (f.Historia == -1) return TipoFila::Texto;
  if (f.Tiempo == 1) return f.Intervalo == 0 ? TipoFila::Descolocada : TipoFila::FueraHorario;
  return TipoFila::Principal;
}

// ----- Schedule model.

std::vector<TFilaDia> FilasHorario(const THorarioDia& dia) {
  std::vector<TFilaDia> filas;
  // A day that doesn't work has no slots at all.
  if (!dia.Trabaja) return filas;
  // t ends just past the last morning slot. It stays 0 when no morning block was laid out, and
  // that is what decides whether a separator goes before the afternoon.
  int t = 0;
  if (dia.MananaDefinida() && BloqueValido(dia.Mini, dia.Mfin, dia.Mint)) {
    // The last slot may start before Mfin and run past it: 9:00–10:00 in steps of 25 gives 9:00,
    // 9:25 and 9:50. Slots never start at or after midnight.
    for (t = dia.Mini; t < dia.Mfin && t < kMinutosDia; t += dia.Mint) filas.push_back(Hueco(t, 'M', dia.Mint));
  }
  if (dia.TardeDefinida() && BloqueValido(dia.Tini, dia.Tfin, dia.Tint)) {
    // Morning 9:00–13:00 in steps of 30 leaves t at 780, so the separator row reads "13:00" with
    // Id -1, block 'X' and interval 0.
    if (t != 0) {
      TFilaDia sep = Hueco(t, 'X', 0);
      sep.Id = -1;
      filas.push_back(sep);
    }
    for (int u = dia.Tini; u < dia.Tfin && u < kMinutosDia; u += dia.Tint) filas.push_back(Hueco(u, 'T', dia.Tint));
  }
  return filas;
}

// Adds up the time available from the current row: its own interval plus each following row of the
// same block that is empty or a continuation. Rows with Tiempo 1 add nothing but do not stop the
// scan. Another booked row or a change of block stops it. With 15-minute slots where the next two
// are free and the third is booked, the result is 45. An invalid cursor gives 0.
int CalcTiempoMaximo(const TDiaGrid& g) {
  if (g.Actual < 0 || g.Actual >= int(g.Filas.size())) return 0;
  const TFilaDia& actual = g.Filas[size_t(g.Actual)];
  int total = actual.Intervalo;
  for (size_t i = size_t(g.Actual) + 1; i < g.Filas.size(); ++i) {
    const TFilaDia& f = g.Filas[i];
    if (f.Mantar != actual.Mantar) break;
    if (!f.Texto.isEmpty() && f.Texto != kContinuacion && f.Tiempo != 1) break;
    if (f.Tiempo != 1) total += f.Intervalo;
  }
  return total;
}

// Fits the buffered appointment from the current row on. It adds up the consecutive slots of the
// same block that are free or already hold buffer.Id. The result is 1 when the sum matches
// buffer.Tiempo exactly. It is 3 when the sum overshoots, with corto = the sum before the last
// slot and largo = the sum with it. It is 2 when there isn't enough room, with corto = all the
// time available and largo = 0. Slots of 15 and a 40-minute buffer give 15, 30, 45, so r = 3,
// corto 30, largo 45.
int CalcTiempoPegar(const TDiaGrid& g, const TCopyPaste& buffer, int* corto, int* largo) {
  int c = 0, l = 0, r = 2;
  if (g.Actual >= 0 && g.Actual < int(g.Filas.size())) {
    const QChar mantar = g.Filas[size_t(g.Actual)].Mantar;
    int suma = 0;
    bool hecho = false;
    for (size_t i = size_t(g.Actual); i < g.Filas.size() && !hecho; ++i) {
      const TFilaDia& f = g.Filas[i];
      if (f.Mantar != mantar) break;
      // Slots held by the buffered appointment itself count as free, so pasting it back over its
      // own place still fits.
      if (f.Id != 0 && f.Id != buffer.Id) break;
      suma += f.Intervalo;
      if (suma == buffer.Tiempo) {
        r = 1, hecho = true;
      } else if (suma > buffer.Tiempo) {
        r = 3, c = suma - f.Intervalo, l = suma, hecho = true;
      }
    }
    if (!hecho) c = suma;
  }
  if (corto) *corto = c;
  if (largo) *largo = l;
  return r;
}

// Moves the cursor from a continuation row up to the nearest earlier main row, skipping Tiempo 1
// rows. An out-of-range cursor or a row that is not a continuation is left as it is, returning
// true. If no main row is found, the cursor goes to 0 and the result is false.
bool PosicionaEnPrincipal(TDiaGrid& g) {
  if (g.Actual < 0 || g.Actual >= int(g.Filas.size())) return true;
  if (!g.Filas[size_t(g.Actual)].EsContinuacion()) return true;
  for (int i = g.Actual - 1; i >= 0; --i) {
    const TFilaDia& f = g.Filas[size_t(i)];
    if (!f.EsContinuacion() && f.Tiempo != 1) {
      g.Actual = i;
      return true;
    }
  }
  g.Actual = 0;
  return false;
}

// fijo.Dia is indexed by QDate::dayOfWeek, from 1 (Monday) to 7. On a holiday the weekly hours are
// still copied but Trabaja stays false. A dated entry then overrides everything. "N" closes the
// day and sets Aleatorio 2. Any other value opens the day, clears Festivo, sets Aleatorio 1 and
// uses the dated hours.
TDiaCalendario DiaDe(const QDate& fecha, const THorarioFijo& fijo, const THorarioA* fechado, bool festivo) {
  TDiaCalendario d;
  d.Fecha = fecha;
  d.DiaDelMes = fecha.day();
  d.DiaDeLaSemana = fecha.dayOfWeek();
  d.Festivo = festivo;
  const THorarioDia& semana = fijo.Dia[size_t(d.DiaDeLaSemana)];
  if (fijo.TieneHorarioFijo && semana.Trabaja) {
    d.Trabaja = !festivo;
    CopiaHoras(d, semana);
  }
  if (fechado) {
    if (fechado->Viene == QLatin1String("N")) {
      d.Trabaja = false;
      d.Aleatorio = 2;
    } else {
      d.Trabaja = true;
      d.Festivo = false;
      d.Aleatorio = 1;
      CopiaHoras(d, *fechado);
    }
  }
  return d;
}

// Searches from desde to desde + kDiasBusqueda, both days included, and returns an invalid QDate
// if nothing is found. Without a fixed schedule, only dated entries count: the first one not
// marked "N" wins. With a fixed schedule, a dated entry alone decides its day, so a dated opening
// beats a holiday and "N" closes a working weekday. Days with no dated entry need a working
// weekday that is not a holiday.
QDate ProximaConsulta(const THorarioFijo& fijo, const std::map<QDate, THorarioA>& fechados,
                      const std::set<QDate>& festivos, const QDate& desde) {
  const QDate limite = desde.addDays(kDiasBusqueda);
  if (!fijo.TieneHorarioFijo) {
    for (auto it = fechados.lower_bound(desde); it != fechados.end() && it->first <= limite; ++it)
      if (it->second.Viene != QLatin1String("N")) return it->first;
    return {};
  }
  for (QDate d = desde; d <= limite; d = d.addDays(1)) {
    const auto it = fechados.find(d);
    if (it != fechados.end()) {
      if (it->second.Viene != QLatin1String("N")) return d;
      continue;
    }
    if (fijo.Dia[size_t(d.dayOfWeek())].Trabaja && !festivos.count(d)) return d;
  }
  return {};
}

// Warns when the appointment falls within agdias days after the last visit, limit included. With
// agdias 15, dates 9 days apart give the message and dates 16 days apart give an empty string. It
// is also empty without a valid last visit, with agdias ≤ 0, or when the appointment comes before
// the visit.
QString TextoSegundaVisita(const QDate& ultimaVisita, const QDate& cita, int agdias) {
  if (!ultimaVisita.isValid() || agdias <= 0 || cita < ultimaVisita) return {};
  const qint64 dias = ultimaVisita.daysTo(cita);
  if (dias > agdias) return {};
  return QStringLiteral("Fecha de la última visita de este paciente : ") + DateToDmy(ultimaVisita) +
         QStringLiteral("\nFecha de la cita : ") + DateToDmy(cita) + QStringLiteral("\nHay ") + QString::number(dias) +
         QStringLiteral(" dias entre las dos fechas.\n\nPara este seguro el programa debe avisarle si reserva una cita "
                        "que esté dentro de los ") +
         QString::number(agdias) + QStringLiteral(" dias posteriores a la fecha de la última visita.");
}

// ----- Month of day records.

void TMesCalendario::InitMes(int mes, int ano) {
  // Casilla rows 1..6 are weeks and columns 1..7 run from Monday to Sunday. desplazamiento_ counts
  // the blank cells before day 1: a month starting on Wednesday has an offset of 2.
  Mes = mes, Ano = ano;
  // Clears every cell so nothing from the month shown before is left behind.
  for (auto& fila : Casilla) fila.fill(TDiaCalendario{});
  const QDate uno(ano, mes, 1);
  desplazamiento_ = uno.dayOfWeek() - 1;
  int i = 1;
  QDate d = uno;
  for (; d.month() == mes; d = d.addDays(1)) {
    TDiaCalendario& c = Casilla[size_t(i)][size_t(d.dayOfWeek())];
    c.Fecha = d, c.DiaDelMes = d.day(), c.DiaDeLaSemana = d.dayOfWeek();
    // After each Sunday the next date goes to the next week row.
    if (d.dayOfWeek() == 7) ++i;
  }
  // Fills the rest of the last row with next-month dates, setting only Fecha. When the month ends
  // on a Sunday, d is already a Monday and the loop adds nothing. The i ≤ 6 guard keeps the index
  // inside the grid.
  if (i <= 6)
    for (int j = d.dayOfWeek(); j <= 7 && d.dayOfWeek() != 1; ++j, d = d.addDays(1)) Casilla[size_t(i)][size_t(j)].Fecha = d;
  QDate p = uno.addDays(-desplazamiento_);
  // Fills the blank leading cells of row 1 with the previous month's last days, so an offset of 2
  // puts the previous Monday and Tuesday there.
  for (int j = 1; j <= desplazamiento_; ++j, p = p.addDays(1)) Casilla[1][size_t(j)].Fecha = p;
}

// Dates in the shown month are placed by arithmetic: with offset 2, day 10 gives k = 11, which is
// row 2, column 5. Neighbour-month dates are found by scanning the filled cells. Invalid dates and
// dates off the grid return false, and the out-pointers may be null.
bool TMesCalendario::BuscaCasillaDia(int* i, int* j, const QDate& fecha) const {
  if (!fecha.isValid()) return false;
  if (fecha.month() == Mes && fecha.year() == Ano) {
    const int k = fecha.day() - 1 + desplazamiento_;
    if (i) *i = k / 7 + 1;
    if (j) *j = k % 7 + 1;
    return true;
  }
  for (int a = 1; a <= 6; ++a)
    for (int b = 1; b <= 7; ++b)
      if (Casilla[size_t(a)][size_t(b)].Fecha == fecha) {
        if (i) *i = a;
        if (j) *j = b;
        return true;
      }
  return false;
}

// Returns a pointer into Casilla, or null when the date is not on the grid.
TDiaCalendario* TMesCalendario::Casillero(const QDate& fecha) {
  int i = 0, j = 0;
  if (!BuscaCasillaDia(&i, &j, fecha)) return nullptr;
  return &Casilla[size_t(i)][size_t(j)];
}

// Returns false and marks nothing when the date is not on the grid.
bool TMesCalendario::MarcaFestivo(const QDate& fecha) {
  TDiaCalendario* c = Casillero(fecha);
  if (!c) return false;
  c->Festivo = true;
  return true;
}

// Trailing cells are filled, so a week row is in use exactly when its Sunday cell has a date. Four
// rows is the floor, reached only by a 28-day month that starts on a Monday.
int TMesCalendario::UltimaFila() const {
  if (Casilla[6][7].Fecha.isValid()) return 6;
  if (Casilla[5][7].Fecha.isValid()) return 5;
  return 4;
}

// Column layout of the day-sheet table. LlenaImprimirDia fills it by these names, and TEXTO's
// width of 93 matches the cut made in TApunte::Texto.
report::MemTable NuevaTablaImprimirDia() {
  using db::FieldType;
  return report::MemTable({{QStringLiteral("ID"), FieldType::Integer},
                           {QStringLiteral("HORA"), FieldType::VarChar, 5},
                           {QStringLiteral("TEXTO"), FieldType::VarChar, 93},
                           {QStringLiteral("TELEFONO"), FieldType::VarChar, 15},
                           {QStringLiteral("MOVIL"), FieldType::VarChar, 15},
                           {QStringLiteral("OBS"), FieldType::Blob},
                           {QStringLiteral("PRIMERA"), FieldType::VarChar, 1},
                           {QStringLiteral("SEGURO"), FieldType::Integer},
                           {QStringLiteral("CALCSEGURO"), FieldType::VarChar, 50},
                           {QStringLiteral("HISTORIA"), FieldType::Integer},
                           {QStringLiteral("MOTIVOC"), FieldType::VarChar, 90},
                           {QStringLiteral("OBSPACIENTE"), FieldType::Blob}});
}

// ----- Synchronisation runs.

void TSyncNetcita::SyncNetcita() {
  // A request made during a run only marks a restart. With no Lanzar set, the request is dropped.
  // Errors are cleared and the run is marked active before Lanzar is called.
  if (sync.swSyncing) {
    sync.swRestart = true;
    return;
  }
  if (!Lanzar) return;
  sync.slError.clear();
  sync.swSyncing = true;
  Lanzar(*this);
}

// Clears the running flag before reporting, so AlTerminar sees the finished state. Any number of
// requests made during the run collapse into one further run.
void TSyncNetcita::SyncTerminado() {
  sync.swSyncing = false;
  if (AlTerminar) AlTerminar(sync);
  if (sync.swRestart) {
    sync.swRestart = false;
    SyncNetcita();
  }
}

// The single process-wide instance, created on first use. Tdma's PideSincronizacion sends every
// request here.
TSyncNetcita& SyncPrincipal() {
  static TSyncNetcita host;
  return host;
}

// ----- Tdma.

Tdma::Tdma() : Tdma(Tdm->Ibdb) {}

// Three transactions share one database. IbtRo serves every read, IbtTmp every appointment write,
// and IbtNetcita the queue inserts, which run in their own unit separate from the appointment
// write.
Tdma::Tdma(db::Database& base)
    : IbtTmp(base, db::TxMode::ReadCommitted),
      IbtRo(base, db::TxMode::ReadOnly),
      IbtNetcita(base, db::TxMode::ReadCommitted),
      CdsImprimirDia(NuevaTablaImprimirDia()) {
  PideSincronizacion = [] { SyncPrincipal().SyncNetcita(); };
}

// Commits whatever is pending. Exceptions are swallowed because a destructor must not throw.
Tdma::~Tdma() {
  try {
    Commit();
    if (IbtNetcita.Active()) IbtNetcita.Commit();
  } catch (const std::exception&) {
  }
}

// A user fixed on this object takes precedence, then the configured user. With no configuration
// the result is 0.
int Tdma::Usuario() const {
  if (usuarioFijado_) return usuario_;
  return klConfig ? klConfig->Usuario.Id : 0;
}

// IbtTmp is committed only when no unit of work is open on it, so a call made during RunUnit does
// not cut that unit short. IbtRo is committed so its read transaction ends.
void Tdma::Commit() {
  if (IbtTmp.Active() && !db::UnitOfWork::Open(IbtTmp)) IbtTmp.Commit();
  if (IbtRo.Active()) IbtRo.Commit();
}

// Collects the ids of agendas that have both a user and a password set and SWNETCITA equal to "S".
// An empty or blank URL leaves the list empty.
void Tdma::CargaAgendasConNetcita(const QString& netcitaUrl) {
  slAgendasConNetcita.clear();
  if (netcitaUrl.trimmed().isEmpty()) return;
  db::Query q(IbtRo, QStringLiteral("select id, usunetcita, pwdnetcita, swnetcita from agendas"));
  for (q.Open(); !q.Eof(); q.Next())
    if (!q.FieldByName("USUNETCITA").AsString().isEmpty() && !q.FieldByName("PWDNETCITA").AsString().isEmpty() &&
        q.FieldByName("SWNETCITA").AsString() == QLatin1String("S"))
      slAgendasConNetcita << QString::number(q.FieldByName("ID").AsInt());
}

// Day n works when DIAn is 1, and only working days get their Dn hours read. TieneHorarioFijo
// becomes true if any day works. *fijo is always written, with a default schedule when no agenda
// row exists. The other out-pointers are written only when the row exists, and any of them may be
// null.
bool Tdma::CargaHorarioFijo(int agenda, THorarioFijo* fijo, QByteArray* obs, QString* usuNetcita, QString* pwdNetcita,
                            QString* swNetcita) {
  THorarioFijo h;
  db::Query q(IbtRo, QStringLiteral("select * from agendas where id = ?"));
  q.Bind(0, agenda);
  q.Open();
  const bool hay = !q.Eof();
  if (hay) {
    for (int n = 1; n <= 7; ++n) {
      THorarioDia& d = h.Dia[size_t(n)];
      const QString p = QStringLiteral("D%1").arg(n);
      d.Trabaja = q.FieldByName(QStringLiteral("DIA%1").arg(n)).AsInt() == 1;
      if (d.Trabaja) {
        LeeHoras(q, p, d);
        h.TieneHorarioFijo = true;
      }
    }
    if (obs) *obs = q.FieldByName("OBS").AsBytes();
    if (usuNetcita) *usuNetcita = q.FieldByName("USUNETCITA").AsString();
    if (pwdNetcita) *pwdNetcita = q.FieldByName("PWDNETCITA").AsString();
    if (swNetcita) *swNetcita = q.FieldByName("SWNETCITA").AsString();
  }
  if (fijo) *fijo = h;
  return hay;
}

std::set<QDate> Tdma::Festivos(const QDate& desde, const QDate& hasta) {
  std::set<QDate> r;
  // Rows of horariosa with agenda 0 are the holidays, and they are shared by every agenda.
  db::Query q(IbtRo, QStringLiteral("select fecha from horariosa where agenda = 0 and fecha between ? and ?"));
  q.Bind(0, desde);
  q.Bind(1, hasta);
  for (q.Open(); !q.Eof(); q.Next()) r.insert(q.Fields(0).AsDate());
  return r;
}

// Costs one query per call.
bool Tdma::EsFestivo(const QDate& fecha) { return !Festivos(fecha, fecha).empty(); }

// One entry per date. Rows are read in id order, so when a date has several rows the one with the
// highest id wins. VIENE is normalised: anything other than a trimmed "N", including null, becomes
// "S".
std::map<QDate, THorarioA> Tdma::HorariosA(int agenda, const QDate& desde, const QDate& hasta) {
  std::map<QDate, THorarioA> r;
  db::Query q(IbtRo, QStringLiteral("select * from horariosa where agenda = ? and fecha between ? and ? order by fecha, id"));
  q.Bind(0, agenda);
  q.Bind(1, desde);
  q.Bind(2, hasta);
  for (q.Open(); !q.Eof(); q.Next()) {
    THorarioA h;
    h.Id = q.FieldByName("ID").AsInt();
    h.Agenda = agenda;
    h.Fecha = q.FieldByName("FECHA").AsDate();
    LeeHoras(q, QStringLiteral("D1"), h);
    const QString viene = q.FieldByName("VIENE").AsString().trimmed();
    h.Viene = viene == QLatin1String("N") ? viene : QStringLiteral("S");
    r[h.Fecha] = h;
  }
  return r;
}

namespace {

// HistoriaNula keeps a null HISTORIA apart from a number so that Columnas can write it back as
// null. Null FECINS or FECMOD become invalid date-times for the same reason.
void LeeFilaApunte(const db::Query& q, TApunte& a) {
  a.Id = q.FieldByName("ID").AsInt();
  a.IdAgenda = q.FieldByName("IDAGENDA").AsInt();
  a.Fecha = q.FieldByName("FECHA").AsDate();
  a.HoraIni = q.FieldByName("HORAINI").AsString();
  a.MinIni = q.FieldByName("MININI").AsString();
  a.HistoriaNula = q.FieldByName("HISTORIA").IsNull();
  a.Historia = q.FieldByName("HISTORIA").AsInt();
  a.Nombre = q.FieldByName("NOMBRE").AsString();
  a.App1 = q.FieldByName("APP1").AsString();
  a.App2 = q.FieldByName("APP2").AsString();
  a.Movil = q.FieldByName("MOVIL").AsString();
  a.Telefono = q.FieldByName("TELEFONO").AsString();
  a.Obs = q.FieldByName("OBS").AsBytes();
  a.Primera = q.FieldByName("PRIMERA").AsString();
  a.Seguro = q.FieldByName("SEGURO").AsInt();
  a.Tiempo = q.FieldByName("TIEMPO").AsInt();
  a.SmsEnviado = q.FieldByName("SMSENVIADO").AsInt();
  a.UsrIns = q.FieldByName("USRINS").AsInt();
  a.FecIns = q.FieldByName("FECINS").IsNull() ? QDateTime() : q.FieldByName("FECINS").AsDateTime();
  a.UsrMod = q.FieldByName("USRMOD").AsInt();
  a.FecMod = q.FieldByName("FECMOD").IsNull() ? QDateTime() : q.FieldByName("FECMOD").AsDateTime();
  a.Email = q.FieldByName("EMAIL").AsString();
  a.EmailEnviado = q.FieldByName("EMAILENVIADO").AsInt();
  a.MotivoC = q.FieldByName("MOTIVOC").AsString();
  a.Situacion = q.FieldByName("SITUACION").AsInt();
  a.NomSeguro = q.FieldByName("NOMSEGURO").AsString();
  a.ColorSeguro = q.FieldByName("COLORSEGURO").AsInt();
}

// The left join keeps appointments that have no matching insurer, leaving nomseguro and
// colorseguro null. Callers append their own where clause.
const QString kSelectApuntes = QStringLiteral(
    "select a.*, s.nombre as nomseguro, s.agcolor as colorseguro from apuntes a "
    "left outer join seguros s on a.seguro = s.id ");

}  // namespace

std::vector<TApunte> Tdma::ApuntesDia(int agenda, const QDate& fecha) {
  std::vector<TApunte> r;
  db::Query q(IbtRo, kSelectApuntes + QStringLiteral("where a.idagenda = ? and a.fecha = ?"));
  q.Bind(0, agenda);
  q.Bind(1, Medianoche(fecha));
  for (q.Open(); !q.Eof(); q.Next()) {
    r.emplace_back();
    LeeFilaApunte(q, r.back());
  }
  return r;
}

std::vector<TApunte> Tdma::ApuntesEntre(int agenda, const QDate& desde, const QDate& hasta) {
  std::vector<TApunte> r;
  db::Query q(IbtRo, kSelectApuntes + QStringLiteral("where a.idagenda = ? and a.fecha between ? and ? "
                                                     "order by a.fecha, a.horaini, a.minini"));
  // The placeholders are bound in order: agenda, start date, end date.
  q.BindAll({agenda, Medianoche(desde), Medianoche(hasta)});
  for (q.Open(); !q.Eof(); q.Next()) {
    r.emplace_back();
    LeeFilaApunte(q, r.back());
  }
  return r;
}

// Pass a null a just to check that the appointment exists.
bool Tdma::LeeApunte(int id, TApunte* a) {
  db::Query q(IbtRo, kSelectApuntes + QStringLiteral("where a.id = ?"));
  q.Bind(0, id);
  q.Open();
  if (q.Eof()) return false;
  if (a) LeeFilaApunte(q, *a);
  return true;
}

// Counts appointments per date, leaving out text notes (historia -1) but counting rows whose
// historia is null.
std::map<QDate, int> Tdma::NumVisitas(int agenda, const QDate& desde, const QDate& hasta) {
  std::map<QDate, int> r;
  db::Query q(IbtRo, QStringLiteral("select fecha, count(1) from apuntes where idagenda = ? "
                                    "and (historia <> -1 or historia is null) and fecha between ? and ? group by fecha"));
  q.Bind(0, agenda);
  q.Bind(1, Medianoche(desde));
  q.Bind(2, Medianoche(hasta));
  for (q.Open(); !q.Eof(); q.Next()) r[q.Fields(0).AsDate()] += q.Fields(1).AsInt();
  return r;
}

// Zero when the day has no appointments.
int Tdma::NumVisitasDia(int agenda, const QDate& fecha) {
  const auto m = NumVisitas(agenda, fecha, fecha);
  return m.empty() ? 0 : m.begin()->second;
}

// Marks only dates inside the month. The last day is the first of the next month minus one, and
// neighbour-month cells are not marked.
void Tdma::MarcaFestivosMes(TMesCalendario& cal) {
  const QDate uno(cal.Ano, cal.Mes, 1);
  for (const QDate& d : Festivos(uno, uno.addMonths(1).addDays(-1))) cal.MarcaFestivo(d);
}

// Applies three layers in order: weekly hours by column, then dated overrides across the grid from
// PrimeraFecha to UltimaFecha, then visit counts for the month's own days only. Holidays must
// already be marked, because Trabaja is derived from each cell's Festivo flag.
void Tdma::CargaCalendarioMesMedico(int agenda, const THorarioFijo& fijo, TMesCalendario& cal) {
  if (fijo.TieneHorarioFijo)
    for (int j = 1; j <= 7; ++j) {
      const THorarioDia& semana = fijo.Dia[size_t(j)];
      if (!semana.Trabaja) continue;
      for (int i = 1; i <= 6; ++i) {
        TDiaCalendario& c = cal.Casilla[size_t(i)][size_t(j)];
        if (!c.Fecha.isValid()) continue;
        c.Trabaja = !c.Festivo;
        CopiaHoras(c, semana);
      }
    }
  for (const auto& [fecha, h] : HorariosA(agenda, cal.PrimeraFecha(), cal.UltimaFecha())) {
    TDiaCalendario* c = cal.Casillero(fecha);
    if (!c) continue;
    if (h.Viene == QLatin1String("N")) {
      c->Trabaja = false;
      c->Aleatorio = 2;
    } else {
      c->Trabaja = true;
      c->Festivo = false;
      c->Aleatorio = 1;
      CopiaHoras(*c, h);
    }
  }
  const QDate uno(cal.Ano, cal.Mes, 1);
  for (const auto& [fecha, n] : NumVisitas(agenda, uno, uno.addMonths(1).addDays(-1)))
    if (TDiaCalendario* c = cal.Casillero(fecha)) c->NumVisitas = n;
}

// Single-day version of the month load, built through DiaDe with three separate queries.
TDiaCalendario Tdma::DiaCalendario(int agenda, const THorarioFijo& fijo, const QDate& fecha) {
  const auto fechados = HorariosA(agenda, fecha, fecha);
  const auto it = fechados.find(fecha);
  TDiaCalendario d = DiaDe(fecha, fijo, it == fechados.end() ? nullptr : &it->second, EsFestivo(fecha));
  d.NumVisitas = NumVisitasDia(agenda, fecha);
  return d;
}

// Holidays are fetched only with a fixed schedule, because ProximaConsulta looks at them only
// then.
QDate Tdma::BuscaProximaConsulta(int agenda, const THorarioFijo& fijo, const QDate& desde) {
  const QDate hasta = desde.addDays(kDiasBusqueda);
  return ProximaConsulta(fijo, HorariosA(agenda, desde, hasta), fijo.TieneHorarioFijo ? Festivos(desde, hasta) : std::set<QDate>{},
                         desde);
}

// True when no appointment starts at exactly this hour and minute text. It takes no lock, unlike
// ReservaHueco.
bool Tdma::HuecoLibre(int agenda, const QString& hora, const QString& minuto, const QDate& fecha) {
  db::Query q(IbtRo, QStringLiteral("select first 1 id from apuntes where idagenda = ? and fecha = ? and horaini = ? "
                                    "and minini = ?"));
  q.BindAll({agenda, Medianoche(fecha), hora, minuto});
  q.Open();
  return q.Eof();
}

QString Tdma::NombreMedico(int id) {
  db::Query q(IbtRo, QStringLiteral("select nombre from medicos where id = ?"));
  q.Bind(0, id);
  q.Open();
  return q.Eof() ? QString() : q.Fields(0).AsString();
}

// Keyed by id, so the map's order is by id rather than by orden. A null colour becomes white
// (0xFFFFFF).
std::map<int, TSituacion> Tdma::Situaciones() {
  std::map<int, TSituacion> s;
  db::Query q(IbtRo, QStringLiteral("select id, descripcion, color from situacion order by orden"));
  for (q.Open(); !q.Eof(); q.Next())
    s[q.Fields(0).AsInt()] = {q.Fields(0).AsInt(), q.Fields(1).AsString(), q.Fields(2).IsNull() ? 0xFFFFFF : q.Fields(2).AsInt()};
  return s;
}

// Returns empty when historia is 0, the insurer is missing or its agdias is 0, or the patient has
// no earlier visit. The last visit is looked up by matching visitas.medico to the agenda id.
QString Tdma::SegundaVisita(int historia, int seguro, const QDate& fecha, int agenda) {
  if (historia == 0) return {};
  db::Query s(IbtRo, QStringLiteral("select agdias from seguros where id = ?"));
  s.Bind(0, seguro);
  s.Open();
  if (s.Eof()) return {};
  const int agdias = s.Fields(0).AsInt();
  if (agdias == 0) return {};
  db::Query v(IbtRo, QStringLiteral("select fecha from visitas where historia = ? and medico = ? order by fecha desc rows 1"));
  v.Bind(0, historia);
  v.Bind(1, agenda);
  v.Open();
  if (v.Eof()) return {};
  return TextoSegundaVisita(v.Fields(0).AsDateTime().date(), fecha, agdias);
}

// ----- Writes.

namespace {

// Every written column of APUNTES (SITUACION has its own operation) and its value in a.
std::vector<std::pair<const char*, QVariant>> Columnas(const TApunte& a) {
  auto texto = [](const QString& s) { return QVariant(s); };
  // An invalid date-time becomes null.
  auto fecha = [](const QDateTime& d) { return d.isValid() ? QVariant(d) : QVariant(); };
  // The order of the columns matters: GuardaApunte compares two of these lists by index.
  return {{"IDAGENDA", a.IdAgenda},
          {"FECHA", QVariant(Medianoche(a.Fecha))},
          {"HORAINI", texto(a.HoraIni)},
          {"MININI", texto(a.MinIni)},
          {"HISTORIA", a.HistoriaNula ? QVariant() : QVariant(a.Historia)},
          {"NOMBRE", texto(a.Nombre)},
          {"APP1", texto(a.App1)},
          {"APP2", texto(a.App2)},
          {"MOVIL", texto(a.Movil)},
          {"TELEFONO", texto(a.Telefono)},
          {"OBS", a.Obs.isEmpty() ? QVariant() : QVariant(a.Obs)},
          {"PRIMERA", texto(a.Primera)},
          {"SEGURO", a.Seguro},
          {"TIEMPO", a.Tiempo},
          {"SMSENVIADO", a.SmsEnviado},
          {"USRINS", a.UsrIns},
          {"FECINS", fecha(a.FecIns)},
          {"USRMOD", a.FecMod.isValid() ? QVariant(a.UsrMod) : QVariant()},
          {"FECMOD", fecha(a.FecMod)},
          {"EMAIL", texto(a.Email)},
          {"EMAILENVIADO", a.EmailEnviado},
          {"MOTIVOC", texto(a.MotivoC)}};
}

// Null, an empty string and an empty byte array all count as empty and match one another, so a
// field read as null and kept blank is not seen as changed. Anything else is compared with
// QVariant equality.
bool MismoValor(const QVariant& a, const QVariant& b) {
  const bool na = a.isNull() || (a.typeId() == QMetaType::QString && a.toString().isEmpty()) ||
                  (a.typeId() == QMetaType::QByteArray && a.toByteArray().isEmpty());
  const bool nb = b.isNull() || (b.typeId() == QMetaType::QString && b.toString().isEmpty()) ||
                  (b.typeId() == QMetaType::QByteArray && b.toByteArray().isEmpty());
  if (na || nb) return na == nb;
  return a == b;
}

// Only text notes are cut to kLongitudTexto; patient names are left untouched.
void Recorta(TApunte& a) {
  if (a.EsTexto()) a.Nombre = a.Nombre.left(kLongitudTexto);
}

}  // namespace

// The dummy update takes the agenda row's lock inside tr, so concurrent bookings on that agenda
// are serialised until tr ends. A lock conflict is rethrown as db::ConflictError. The function
// returns true when no other appointment, apart from id salvo, starts on that date, hour and
// minute. Inserts pass 0 as salvo.
bool ReservaHueco(db::Transaction& tr, const TApunte& a, int salvo) {
  db::Query lock(tr, QStringLiteral("update agendas set id = id where id = ?"));
  lock.Bind(0, a.IdAgenda);
  try {
    lock.Execute();
  } catch (const db::Error& e) {
    if (db::IsConflict(e)) throw db::ConflictError();
    throw;
  }
  db::Query q(tr, QStringLiteral("select first 1 id from apuntes where idagenda = ? and fecha = ? and horaini = ? "
                                 "and minini = ? and id <> ?"));
  q.BindAll({a.IdAgenda, Medianoche(a.Fecha), a.HoraIni, a.MinIni, salvo});
  q.Open();
  return q.Eof();
}

namespace {

const QString kOcupada = QStringLiteral("La hora elegida ya está ocupada por otra cita.");

}  // namespace

// Agendas that are not synchronised need nothing, and the result is true. Otherwise an "A" entry
// is queued. A false result means the appointment is already stored and only the queue entry
// failed, which the error text says.
bool Tdma::EncolaGuardado(const TApunte& a, QString* error) {
  if (!SincronizaAgenda(a.IdAgenda)) return true;
  QString e;
  if (CreaApunteNetcita(a.IdAgenda, a.Id, true, QStringLiteral("A"), &e)) return true;
  if (error) *error = QStringLiteral("La cita se ha guardado, pero no se ha podido anotar para la agenda web.\n\n") + e;
  return false;
}

// Trims the note, stamps the inserting user and time, and clears the modification stamps. Inside
// the unit it can reserve the slot, then draws a new id from IDAPUNTES and inserts ID plus every
// column from Columnas. On failure a is unchanged and *ocupado tells a taken slot apart from other
// errors. On success a receives the id and stamps before being queued.
bool Tdma::InsertaApunte(TApunte& a, QString* error, bool compruebaHueco, bool* ocupado) {
  if (ocupado) *ocupado = false;
  Recorta(a);
  TApunte nuevo = a;
  nuevo.UsrIns = Usuario();
  nuevo.FecIns = Ahora();
  nuevo.UsrMod = 0;
  nuevo.FecMod = {};
  bool tomado = false;
  const bool ok = db::RunUnit(
      IbtTmp,
      [&] {
        if (compruebaHueco) tomado = !ReservaHueco(IbtTmp, nuevo, 0);
        // The thrown message is kOcupada, and tomado stays true for the caller.
        if (tomado) throw db::Error(kOcupada, QStringLiteral("Agenda"));
        nuevo.Id = int(db::GenId(IbtTmp, QStringLiteral("IDAPUNTES")));
        const auto cols = Columnas(nuevo);
        QStringList nombres{QStringLiteral("ID")}, marcas{QStringLiteral("?")};
        std::vector<QVariant> valores{nuevo.Id};
        for (const auto& [c, v] : cols) {
          nombres << QString::fromLatin1(c);
          marcas << QStringLiteral("?");
          valores.push_back(v);
        }
        db::Query ins(IbtTmp, QStringLiteral("insert into apuntes (%1) values (%2)").arg(nombres.join(','), marcas.join(',')));
        ins.BindAll(valores);
        ins.Execute();
      },
      error);
  if (!ok) {
    if (ocupado) *ocupado = tomado;
    return false;
  }
  a = nuevo;
  return EncolaGuardado(a, error);
}

// Updates only the columns that differ from original. Each changed column also adds a where
// condition that the stored value is still the original one, so if another user has changed any of
// them in the meantime, the update matches no row.
bool Tdma::GuardaApunte(TApunte& a, const TApunte& original, QString* error, bool compruebaHueco, bool* ocupado) {
  if (ocupado) *ocupado = false;
  Recorta(a);
  // The slot check runs only when agenda, date, hour or minute changed. Passing a.Id as salvo
  // keeps the appointment from clashing with itself.
  const bool otroHueco = a.IdAgenda != original.IdAgenda || a.Fecha != original.Fecha || a.HoraIni != original.HoraIni ||
                         a.MinIni != original.MinIni;
  bool tomado = false;
  const auto nuevos = Columnas(a), antes = Columnas(original);
  std::vector<size_t> cambiados;
  for (size_t i = 0; i < nuevos.size(); ++i)
    if (!MismoValor(nuevos[i].second, antes[i].second)) cambiados.push_back(i);
  // With nothing changed it returns true without touching the database, the stamps or the queue.
  if (cambiados.empty()) return true;
  TApunte guardado = a;
  guardado.UsrMod = Usuario();
  guardado.FecMod = Ahora();
  const auto cols = Columnas(guardado);
  QStringList sets, conds;
  std::vector<QVariant> valores, condValores;
  auto pon = [&](size_t i) {
    sets << QStringLiteral("%1 = ?").arg(QString::fromLatin1(cols[i].first));
    valores.push_back(cols[i].second);
  };
  for (size_t i : cambiados) {
    pon(i);
    const QString c = QString::fromLatin1(antes[i].first);
    // The stored value must still be the one read; a blob is compared by its being set.
    if (QLatin1String(antes[i].first) == QLatin1String("OBS")) {
      conds << (antes[i].second.isNull() ? QStringLiteral("OBS is null") : QStringLiteral("OBS is not null"));
    } else if (antes[i].second.isNull()) {
      conds << QStringLiteral("%1 is null").arg(c);
    } else if (antes[i].second.typeId() == QMetaType::QString && antes[i].second.toString().isEmpty()) {
      conds << QStringLiteral("coalesce(%1, '') = ''").arg(c);
    } else {
      conds << QStringLiteral("%1 = ?").arg(c);
      condValores.push_back(antes[i].second);
    }
  }
  // USRMOD and FECMOD are always set. A stamp already among the changed columns is skipped so it
  // isn't set twice.
  for (const char* stamp : {"USRMOD", "FECMOD"})
    for (size_t i = 0; i < cols.size(); ++i)
      if (QLatin1String(cols[i].first) == QLatin1String(stamp) &&
          std::find(cambiados.begin(), cambiados.end(), i) == cambiados.end())
        pon(i);
  const bool ok = db::RunUnit(
      IbtTmp,
      [&] {
        if (compruebaHueco && otroHueco) tomado = !ReservaHueco(IbtTmp, a, a.Id);
        if (tomado) throw db::Error(kOcupada, QStringLiteral("Agenda"));
        db::Query q(IbtTmp, QStringLiteral("update apuntes set %1 where id = ?%2")
                                .arg(sets.join(QStringLiteral(", ")),
                                     conds.isEmpty() ? QString() : QStringLiteral(" and ") + conds.join(QStringLiteral(" and "))));
        // The bind order follows the statement: SET values first, then the id, then the condition
        // values.
        std::vector<QVariant> todos = valores;
        todos.push_back(a.Id);
        todos.insert(todos.end(), condValores.begin(), condValores.end());
        q.BindAll(todos);
        db::ExecuteOnRow(q);
      },
      error);
  if (!ok) {
    if (ocupado) *ocupado = tomado;
    return false;
  }
  // Only after success does a take on the new modification stamps.
  a = guardado;
  return EncolaGuardado(a, error);
}

// Adds one queue row with a generated id, status 0, empty texto and the current user, in its own
// unit ended with UnitEnd::Hard. A sync is requested only when the insert succeeded and run is
// set.
bool Tdma::CreaApunteNetcita(int agenda, int apunte, bool run, const QString& accion, QString* error) {
  const bool ok = db::RunUnit(
      IbtNetcita,
      [&] {
        db::Query q(IbtNetcita, QStringLiteral("insert into netcita (id, idagenda, idapu, fecha, accion, status, texto, "
                                               "usuario) values (?, ?, ?, ?, ?, 0, '', ?)"));
        q.BindAll({db::GenId(IbtNetcita, QStringLiteral("IDNETCITA")), agenda, apunte, Ahora(), accion, Usuario()});
        q.Execute();
      },
      error, db::UnitEnd::Hard);
  if (ok && run && PideSincronizacion) PideSincronizacion();
  return ok;
}

// Queues a "B" entry only when the buffer's agenda uses netcita. Otherwise it returns true and
// does nothing.
bool Tdma::CortarApunteNetcita(const TCopyPaste& buffer, bool run, QString* error) {
  if (!buffer.swMedicoNetcita) return true;
  return CreaApunteNetcita(buffer.IdAgenda, buffer.Id, run, QStringLiteral("B"), error);
}

// ----- Day sheet and reminder slip.

void Tdma::LlenaImprimirDia(const TDiaGrid& g, bool obsPaciente, bool porNombre) {
  // Writes one print row per grid row, including separators and free slots.
  CdsImprimirDia.Clear();
  std::unique_ptr<db::Query> obs;
  // One prepared query serves every row. It is rebound and closed for each row whose historia is
  // positive.
  if (obsPaciente) obs = std::make_unique<db::Query>(IbtRo, QStringLiteral("select obs from pacientes where historia = ?"));
  for (const TFilaDia& f : g.Filas) {
    const int r = CdsImprimirDia.Append();
    CdsImprimirDia.SetValue(r, QStringLiteral("ID"), f.Id);
    CdsImprimirDia.SetValue(r, QStringLiteral("HORA"), f.Hora);
    CdsImprimirDia.SetValue(r, QStringLiteral("TEXTO"), f.Texto);
    CdsImprimirDia.SetValue(r, QStringLiteral("TELEFONO"), f.Telefono);
    CdsImprimirDia.SetValue(r, QStringLiteral("MOVIL"), f.Movil);
    CdsImprimirDia.SetValue(r, QStringLiteral("OBS"), f.Obs);
    CdsImprimirDia.SetValue(r, QStringLiteral("PRIMERA"), f.Primera);
    CdsImprimirDia.SetValue(r, QStringLiteral("SEGURO"), f.Seguro);
    CdsImprimirDia.SetValue(r, QStringLiteral("CALCSEGURO"), f.CalcSeguro);
    CdsImprimirDia.SetValue(r, QStringLiteral("HISTORIA"), f.Historia);
    CdsImprimirDia.SetValue(r, QStringLiteral("MOTIVOC"), f.MotivoC);
    if (obs && f.Historia > 0) {
      obs->Bind(0, f.Historia);
      obs->Open();
      if (!obs->Eof()) CdsImprimirDia.SetValue(r, QStringLiteral("OBSPACIENTE"), obs->Fields(0).AsBytes());
      obs->Close();
    }
  }
  // Sorting by name happens only after every row is filled.
  if (porNombre) CdsImprimirDia.SortBy(QStringLiteral("TEXTO"));
}

// The agenda and day texts are padded with two spaces on each side; the flags pass through
// unchanged.
std::map<QString, QVariant> Tdma::VariablesDia(const QString& agenda, const QDate& fecha, bool swMotivoc, bool swObs,
                                             bool swObsPac) {
  return {{QStringLiteral("agenda"), QStringLiteral("  Agenda ") + agenda + QStringLiteral("  ")},
          {QStringLiteral("dia"), QStringLiteral("  ") + TextoFechaDia(fecha) + QStringLiteral("  ")},
          {QStringLiteral("swMotivoc"), swMotivoc},
          {QStringLiteral("swObs"), swObs},
          {QStringLiteral("swObsPac"), swObsPac}};
}

std::map<QString, QVariant> Tdma::VariablesCita(const QString& agenda, const QDate& fecha, const TFilaDia& fila) {
  return {{QStringLiteral("agenda"), agenda},
          {QStringLiteral("dia"), TextoFechaDia(fecha)},
          {QStringLiteral("hora"), fila.Hora},
          {QStringLiteral("paciente"), fila.Texto},
          {QStringLiteral("seguro"), fila.CalcSeguro}};
}

// Registers the embedded agendadatos resources so that the :/agenda path below resolves.
static void InitRecursosAgenda() { Q_INIT_RESOURCE(agendadatos); }

// Returns an empty array if the template can't be opened.
QByteArray Tdma::PlantillaDia() {
  InitRecursosAgenda();
  QFile f(QStringLiteral(":/agenda/fr3/DiaAgenda.fr3"));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Long Spanish date with the weekday and month written out in full.
QString TextoFechaDia(const QDate& d) {
  return QLocale(QLocale::Spanish, QLocale::Spain).toString(d, QStringLiteral("dddd d MMMM yyyy"));
}

// 1 is Monday and 7 is Sunday, matching QDate::dayOfWeek. Any other value gives an empty string.
QString DiaCorto(int dia) {
  static const char* const kDias[7] = {"Lu", "Ma", "Mi", "Ju", "Vi", "Sa", "Do"};
  return dia >= 1 && dia <= 7 ? QString::fromLatin1(kDias[dia - 1]) : QString();
}

