#pragma once
// The appointment data module: the appointments (APUNTES), the agendas' fixed weekly schedules
// (AGENDAS), the dated schedules and holidays (HORARIOSA) and the web queue (NETCITA); the rules
// that turn them into a day's working hours, its slots and a month's counts; and the records the
// views and the appointment-book window share.
//
// Reads raise db::Error (the views call them from guarded slots); writes return their outcome
// with the reason in *error. Nothing here opens a message box.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "core/db/database.h"
#include "core/tklfecha.h"
#include "core/db/query.h"
#include "core/report/reportdata.h"
#include "core/situacion.h"
#include "core/tsync.h"

namespace db {
class DataSet;
}

// ----- Times of a schedule: minutes after midnight (0 = 00:00).

// "hh:mm" of a minute of the day.
QString HoraTexto(int minutos);
// The minute of the day of a time ("hh:mm", "h:mm"); -1 when it is not one.
int MinutosDeTexto(const QString& hhmm);

// The hours of one day: a morning block Mini-Mfin in steps of Mint minutes and an afternoon block
// Tini-Tfin in steps of Tint. A block is defined when its start or its end is not 00:00.
struct THorarioDia {
  bool Trabaja = false;
  int Mini = 0, Mfin = 0, Mint = 0;
  int Tini = 0, Tfin = 0, Tint = 0;
  bool MananaDefinida() const { return Mini != 0 || Mfin != 0; }
  bool TardeDefinida() const { return Tini != 0 || Tfin != 0; }
};

// Why a block may not be saved: empty when both defined blocks have a start before their end and an
// interval above 0. `dia` names the day in the text ("Lunes", "el día", ...).
QString ErrorHorario(const THorarioDia& h, const QString& dia);

// An agenda's fixed weekly schedule; Dia[1] Monday ... Dia[7] Sunday (Dia[0] unused).
struct THorarioFijo {
  bool TieneHorarioFijo = false;  // at least one weekday consults
  std::array<THorarioDia, 8> Dia{};
};

// The day record of one date of a month calendar.
struct TDiaCalendario : THorarioDia {
  QDate Fecha;            // invalid: the cell holds no date
  int DiaDelMes = 0;      // 0 for a date outside the displayed month
  int DiaDeLaSemana = 0;  // 1 Monday ... 7 Sunday
  bool Festivo = false;
  int NumVisitas = 0;
  int Aleatorio = 0;  // 0 no dated row, 1 a dated row with its own hours, 2 a dated row: no consultation
};

// The appointment book's one copy buffer.
struct TCopyPaste {
  QString Tipo;  // "P" copied, "R" cut
  int Id = 0;    // 0: empty
  int Tiempo = 0;
  QString Hint;
  bool swMedicoNetcita = false;
  int IdAgenda = 0;
  QDate Fecha;
};

// Criteria of the day view's advanced search.
struct TrecBusquedaAvanzada {
  int Duracion = 0;
  int Hora = 0;                  // minute of the day
  std::array<bool, 8> arDias{};  // 1 Monday ... 7 Sunday
  int CoincideHorarioFijo = 0;   // 0, or 4 when no chosen weekday of the fixed schedule can satisfy them
};

// Runs of the web synchronisation of one host window: one at a time; requests during a run make
// exactly one more run when it ends. The web issue fills Lanzar.
class TSyncNetcita {
 public:
  TSync sync;
  // Starts a run; the run calls SyncTerminado on the user-interface thread when it ends.
  std::function<void(TSyncNetcita&)> Lanzar;
  // Told when a run ended (the host shows the first error of sync.slError).
  std::function<void(const TSync&)> AlTerminar;
  void SyncNetcita();
  void SyncTerminado();
};
// The host of clinora's main window (citaria's book window keeps its own).
TSyncNetcita& SyncPrincipal();

// ----- Rows.

// One APUNTES row as the views read it (with the insurer's name and colour).
struct TApunte {
  int Id = 0;  // 0 until inserted
  int IdAgenda = 0;
  QDate Fecha;
  QString HoraIni, MinIni;  // two digits each
  int Historia = 0;         // 0 none (also NULL), -1 text block
  bool HistoriaNula = false;
  QString Nombre, App1, App2, Movil, Telefono;
  QByteArray Obs;
  QString Primera = QStringLiteral(".");
  int Seguro = 0;
  int Tiempo = 0;
  int SmsEnviado = 0;
  int UsrIns = 0, UsrMod = 0;
  QDateTime FecIns, FecMod;
  QString Email;
  int EmailEnviado = 0;
  QString MotivoC;
  int Situacion = 0;
  // Read only: the insurer's NOMBRE and AGCOLOR.
  QString NomSeguro;
  int ColorSeguro = 0;

  QString Hora() const { return HoraIni + QLatin1Char(':') + MinIni; }  // "hh:mm"
  bool EsTexto() const { return Historia == -1; }
  // The display text: FormatFullName of NOMBRE, APP1, APP2 (at most 93 characters); a text block's text.
  QString Texto() const;
};

// The longest text a text block's NOMBRE holds.
constexpr int kLongitudTexto = 30;
// The text of a continuation row.
inline const QString kContinuacion = QStringLiteral("* * * * *");

// One HORARIOSA row: a dated schedule of an agenda, or a holiday (Agenda 0).
struct THorarioA : THorarioDia {
  int Id = 0;
  int Agenda = 0;
  QDate Fecha;
  QString Viene = QStringLiteral("S");  // "S" consults with these hours, "N" does not; NULL reads "S"
};

// A row of a view's day grid. Kinds (what TipoFila tells):
//   free slot      Id 0, Texto empty, Mantar 'M'/'T', Intervalo the block's, Tiempo 0
//   separator      Id -1, Mantar 'X', Intervalo 0
//   head row       the appointment's Id and text in its slot, Tiempo its duration
//   continuation   the head's Id, Texto "* * * * *", the slot's Mantar and Intervalo
//   out of schedule (Tiempo 1) in a free slot's place: the slot's Mantar and Intervalo
//   out of place   Intervalo 0, Tiempo 1, Mantar of the neighbour, Descolocao
//   text block     Historia -1, its text, in its slot
struct TFilaDia {
  int Id = 0;
  QString Hora;  // "hh:mm"
  QString Texto;
  QString Telefono, Movil;
  QByteArray Obs;
  QString Primera;
  int Seguro = 0;
  int SwSmsEnviado = 0;
  QChar Mantar;
  int Intervalo = 0;
  int Tiempo = 0;
  bool Descolocao = false;  // shown "S"/"N"
  QString CalcSeguro;
  int ColorSeguro = 0;
  int Historia = 0;
  int SwEmailEnviado = 0;
  QString MotivoC;
  int Situacion = 0;
  int UsrIns = 0;
  int NumCorrelativo = 0;  // 0: not numbered

  bool Libre() const { return Texto.isEmpty() && Id != -1 && Mantar != QLatin1Char('X'); }
  bool EsContinuacion() const { return Texto == kContinuacion; }
};

enum class TipoFila { Libre, Separador, Principal, Continuacion, FueraHorario, Descolocada, Texto };
TipoFila Tipo(const TFilaDia& f);

// The rows of a day grid in time order and its current row (-1 when empty).
struct TDiaGrid {
  std::vector<TFilaDia> Filas;
  int Actual = -1;
  bool Vacio() const { return Filas.empty(); }
  TFilaDia* Fila() { return Actual >= 0 && Actual < int(Filas.size()) ? &Filas[size_t(Actual)] : nullptr; }
};

// ----- The schedule model (pure).

// The slot rows of a working day: the morning's "M" slots, a separator "X" at the first time at or
// after the morning's end when an afternoon follows, the afternoon's "T" slots. None when the day
// does not work; a block whose interval is not above 0, or whose start is not before its end, gives
// no slots.
std::vector<TFilaDia> FilasHorario(const THorarioDia& dia);

// The longest duration an appointment at the current row can have.
int CalcTiempoMaximo(const TDiaGrid& g);
// How the buffered appointment fits at the current row: 1 exactly, 2 not enough room (*corto the
// room), 3 the intervals do not add up to its duration (*corto and *largo the sums around it).
int CalcTiempoPegar(const TDiaGrid& g, const TCopyPaste& buffer, int* corto, int* largo);
// Moves the current row from a continuation row to its head row. False when no head row stands above
// it (the current row is then the first): the caller says "Ha ocurrido un error inesperado.".
bool PosicionaEnPrincipal(TDiaGrid& g);

// The consultation day of a fixed schedule, its dated rows and the holidays on or after `desde`;
// invalid when there is none within two years (kDiasBusqueda).
constexpr int kDiasBusqueda = 2 * 366;
QDate ProximaConsulta(const THorarioFijo& fijo, const std::map<QDate, THorarioA>& fechados,
                      const std::set<QDate>& festivos, const QDate& desde);

// The day record of a date: the fixed schedule's weekday, unless a holiday, unless a dated row.
TDiaCalendario DiaDe(const QDate& fecha, const THorarioFijo& fijo, const THorarioA* fechado, bool festivo);

// Second-visit warning: the text to show, or empty when the booking goes on without one.
// ultimaVisita invalid: no visit; agdias 0: the insurer does not warn.
QString TextoSegundaVisita(const QDate& ultimaVisita, const QDate& cita, int agdias);

// ----- A month of day records (what a month calendar holds): Casilla[i][j], row i 1..6, column
// j 1 Monday ... 7 Sunday; index 0 unused.
class TMesCalendario {
 public:
  int Mes = 0, Ano = 0;
  std::array<std::array<TDiaCalendario, 8>, 7> Casilla{};

  // Lays out the month: the month's days, and the neighbouring months' dates in the first and last
  // rows (Fecha only). Clears every cell.
  void InitMes(int mes, int ano);
  // Row and column of a date the calendar shows; false when it has no cell.
  bool BuscaCasillaDia(int* i, int* j, const QDate& fecha) const;
  TDiaCalendario* Casillero(const QDate& fecha);  // nullptr when the date has no cell
  bool MarcaFestivo(const QDate& fecha);          // false when the date has no cell
  // The last row that holds dates (4, 5 or 6), and the first and last dates shown.
  int UltimaFila() const;
  QDate PrimeraFecha() const { return Casilla[1][1].Fecha; }
  QDate UltimaFecha() const { return Casilla[size_t(UltimaFila())][7].Fecha; }
  int Desplazamiento() const { return desplazamiento_; }

 private:
  int desplazamiento_ = 0;  // weekday of day 1, less one
};

// The day sheet's rows (the report's "Cds").
report::MemTable NuevaTablaImprimirDia();

// ----- Booking.

// What an appointment takes of its patient's row.
struct TPacienteCita {
  QString Nombre, App1, App2, Movil, Telefono, Email, Poliza;
  int Seguro = 0;
  QByteArray Obs;
  bool Desactivado = false, LopdNo = false;
  QDate FNaci;
};

// One appointment a search found.
struct TCitaHallada {
  int Id = 0, IdAgenda = 0;
  QDate Fecha;
  QString Agenda, Paciente, Hora;
};
// The words of a search text: cut at blanks, each trimmed and in upper case; a text of blanks only
// gives one empty word (which finds every appointment with a name).
QStringList PalabrasBusqueda(const QString& texto);
// "APP1 APP2, NOMBRE" trimmed; the name alone when both surnames are empty.
QString PacienteBusqueda(const QString& nombre, const QString& app1, const QString& app2);

// One EMAILLOG row of an appointment.
enum class TBorrado { Borrado, NoExiste, Distinto, Error };

// The stored appointment is still the one a view shows at `fila` of agenda/fecha: agenda, date,
// time, history, duration (unless the row shows 1) and display text.
bool ComoEnPantalla(const TApunte& a, int agenda, const QDate& fecha, const TFilaDia& fila);

// Takes the agenda's row until the transaction ends (another workstation booking the agenda
// meanwhile is refused with the conflict error) and tells whether a's slot start is free of rows
// other than `salvo`.
bool ReservaHueco(db::Transaction& tr, const TApunte& a, int salvo);

// ----- The data module.

class Tdma {
 public:
  Tdma();  // on the main database of Tdm
  explicit Tdma(db::Database& base);
  ~Tdma();
  Tdma(const Tdma&) = delete;
  Tdma& operator=(const Tdma&) = delete;

  // "now" of the stamps and of the queue; tests fix it.
  std::function<QDateTime()> Reloj;
  QDateTime Ahora() const { return Reloj ? Reloj() : QDateTime::currentDateTime(); }
  QDate Hoy() const { return Ahora().date(); }
  // The user of the stamps and the queue rows (TklConfig's user unless set).
  int Usuario() const;
  void SetUsuario(int id) { usuario_ = id; usuarioFijado_ = true; }

  // Transactions on the main database: appointments, read-only lookups, the web queue.
  db::Transaction IbtTmp;
  db::Transaction IbtRo;
  db::Transaction IbtNetcita;
  void Commit();  // IbtTmp and IbtRo, when active

  // The ids of the agendas that synchronise with the web service (decimal texts).
  QStringList slAgendasConNetcita;
  // Fills it: with a web-service address, the agendas whose web user and password are set and whose
  // switch is "S".
  void CargaAgendasConNetcita(const QString& netcitaUrl);
  bool SincronizaAgenda(int agenda) const { return slAgendasConNetcita.contains(QString::number(agenda)); }
  // Asked after a queue write that starts a run; the host window fills it (nothing when empty).
  std::function<void()> PideSincronizacion;

  // ----- Reads.
  // The fixed schedule of "select * from agendas where id=agenda"; obs and the web flag when asked.
  // False when the agenda has no row.
  bool CargaHorarioFijo(int agenda, THorarioFijo* fijo, QByteArray* obs = nullptr, QString* usuNetcita = nullptr,
                        QString* pwdNetcita = nullptr, QString* swNetcita = nullptr);
  std::set<QDate> Festivos(const QDate& desde, const QDate& hasta);
  bool EsFestivo(const QDate& fecha);
  // The agenda's dated rows between two dates, by date (of two rows of a date, the later one wins).
  std::map<QDate, THorarioA> HorariosA(int agenda, const QDate& desde, const QDate& hasta);
  // Appointments of a day (text blocks included) in the order the database gives them.
  std::vector<TApunte> ApuntesDia(int agenda, const QDate& fecha);
  // Appointments of the days between two dates, by date, hour and minute (one statement).
  std::vector<TApunte> ApuntesEntre(int agenda, const QDate& desde, const QDate& hasta);
  // One appointment by id; false when it is gone.
  bool LeeApunte(int id, TApunte* a);
  // Appointments per day between two dates; text blocks not counted, rows without a history counted.
  std::map<QDate, int> NumVisitas(int agenda, const QDate& desde, const QDate& hasta);
  int NumVisitasDia(int agenda, const QDate& fecha);

  // The month's day records: holidays marked, the fixed schedule on every cell, the dated rows of the
  // cells shown, the counts of the month's days.
  void MarcaFestivosMes(TMesCalendario& cal);
  void CargaCalendarioMesMedico(int agenda, const THorarioFijo& fijo, TMesCalendario& cal);
  // The day record of one date, with its count, also for a date outside any calendar.
  TDiaCalendario DiaCalendario(int agenda, const THorarioFijo& fijo, const QDate& fecha);
  // The first consultation date on or after `desde`; invalid when none within two years.
  QDate BuscaProximaConsulta(int agenda, const THorarioFijo& fijo, const QDate& desde);

  // The slot starts at hh:mm of that day holds no appointment (one that starts earlier and lasts into
  // it does not count).
  bool HuecoLibre(int agenda, const QString& hora, const QString& minuto, const QDate& fecha);
  // The name of a doctor or agenda row; empty when there is none.
  QString NombreMedico(int id);
  // The patient situations by id, in their order.
  std::map<int, TSituacion> Situaciones();
  // The second-visit text for a booking (empty: no warning).
  QString SegundaVisita(int historia, int seguro, const QDate& fecha, int agenda);

  // ----- Writes. Each commits the appointment first; then, for an agenda that synchronises, queues its
  // web row and asks for a run. When the appointment was saved but its web row could not be queued,
  // the result is false with a.Id set and *error saying so.
  // A text block's text is cut to what NOMBRE holds.
  // Inserts a with its ID from IDAPUNTES and the creator stamp. With `compruebaHueco` a slot start
  // already taken refuses it with *ocupado set, and so does (with the conflict message) another
  // workstation booking the same agenda at that moment.
  bool InsertaApunte(TApunte& a, QString* error, bool compruebaHueco = true, bool* ocupado = nullptr);
  // Writes the columns in which a differs from `original` (the row as read) with the modifier stamp;
  // nothing when none differs. A row that another workstation changed in those columns, or deleted,
  // is refused with the conflict message. With `compruebaHueco`, a move to another slot start that
  // holds another appointment is refused as InsertaApunte refuses it.
  bool GuardaApunte(TApunte& a, const TApunte& original, QString* error, bool compruebaHueco = false,
                    bool* ocupado = nullptr);
  // Queue rows. action "A" (sent), "B" (deleted); `run` asks for a synchronisation after the commit.
  bool CreaApunteNetcita(int agenda, int apunte, bool run, const QString& accion, QString* error);
  // A cut appointment pasted elsewhere: a "B" row for its source agenda when that agenda synchronises.
  bool CortarApunteNetcita(const TCopyPaste& buffer, bool run, QString* error);

  // ----- Booking operations of the day and week views (tdma_reservas.cpp).
  // The patient's data an appointment takes; false when the history has no patient row.
  bool LeePacienteCita(int historia, TPacienteCita* p);
  // Deletes the appointment a view shows at `fila` of agenda/fecha. The stored row must still be the
  // one shown (agenda, date, time, history, duration unless the row shows 1, FormatFullName): the
  // delete compares them in its statement, so a change made meanwhile deletes nothing. Its e-mail
  // log rows go with it; then its "B" row and a run for an agenda that synchronises.
  TBorrado EliminaApunte(int agenda, const QDate& fecha, const TFilaDia& fila, QString* error);
  // A text block on each of the day's slot starts `horas` still free; slots taken meanwhile (by
  // another workstation too) are skipped. Each gets its "A" row, then one run. *puestos: how many.
  bool PonTexto(int agenda, const QDate& fecha, const QStringList& horas, const QString& texto, int* puestos,
                QString* error);
  // Deletes the day's text blocks whose text equals `texto` regardless of case; "B" rows, one run.
  bool QuitaTexto(int agenda, const QDate& fecha, const QString& texto, int* quitados, QString* error);
  // The patient situation of an appointment: no stamp, no web row.
  bool CambiaSituacion(int apunte, int situacion, QString* error);
  // "Administrador" (-1), "Cita Online" (-2, only when `online`), a user's name, or "usuario
  // desconocido (id)".
  QString NombreUsuario(int id, bool online);
  // The practice's CONFIG row, open, for the day sheet's header.
  db::DataSet& ConfigImpresion();
  // The insurers (id, name) by name.
  std::vector<std::pair<int, QString>> Seguros();
  // Appointments of the agendas whose patient's name or surnames hold every word (PalabrasBusqueda),
  // from `desde` on (any date when invalid), by date and time.
  std::vector<TCitaHallada> BuscaCitas(const std::vector<int>& agendas, const QStringList& palabras, const QDate& desde);

  // ----- Day sheet and reminder slip.
  report::MemTable CdsImprimirDia;
  // The day grid's rows into CdsImprimirDia (free slots, separator and continuation rows as shown);
  // with obsPaciente the patients' OBS; porNombre sorts by TEXTO.
  void LlenaImprimirDia(const TDiaGrid& g, bool obsPaciente, bool porNombre);
  // The report variables (texts and switches).
  static std::map<QString, QVariant> VariablesDia(const QString& agenda, const QDate& fecha, bool swMotivoc, bool swObs,
                                                bool swObsPac);
  static std::map<QString, QVariant> VariablesCita(const QString& agenda, const QDate& fecha, const TFilaDia& fila);
  // The day sheet's built-in template (XML of the report layer).
  static QByteArray PlantillaDia();

 private:
  // After a saved appointment: its "A" row and a run, for an agenda that synchronises.
  bool EncolaGuardado(const TApunte& a, QString* error);
  int usuario_ = 0;
  bool usuarioFijado_ = false;
};

// "dddd d mmmm yyyy" in Spanish ("lunes 1 marzo 2027").
QString TextoFechaDia(const QDate& d);
// "Lu" ... "Do" (1 Monday ... 7 Sunday).
QString DiaCorto(int dia);
