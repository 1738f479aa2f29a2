#pragma once
// The agendas' administration: who may open an agenda, its fixed weekly schedule and notes, its
// dated schedules ("horario aleatorio"), the holidays, the agendas without a doctor and the online
// booking flags. Every write is one unit on the main transaction; a refusal returns false with the
// text the window shows.
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <array>

class TdmAgendas {
 public:
  // The ten intervals offered, in this order.
  static const QStringList& Intervalos();

  // One block of hours: start, end and the slot interval as stored (two digits).
  struct Bloque {
    QTime ini{0, 0}, fin{0, 0};
    QString intervalo = QStringLiteral("30");
    // Defined when its start or end is not midnight.
    bool Definido() const { return ini != QTime(0, 0) || fin != QTime(0, 0); }
  };
  struct Dia {
    bool trabaja = false;
    Bloque manana, tarde;
  };
  // The agenda row as the configuration window edits it: a copy, written only by the saves below.
  struct Agenda {
    int id = 0;
    QString nombre;
    std::array<Dia, 7> dias;  // [0] Monday ... [6] Sunday
    QString obs;
    bool operator==(const Agenda&) const = default;
  };

  // The schedules right: the administrator, or anybody while AgendaPermisoHorarios is on.
  static bool PermisoHorarios();
  static bool PermisoUsuarios();
  static bool EsAdministrador();

  // --- access and the fixed schedule -------------------------------------------------------
  struct Persona {
    int id = 0;
    QString nombre;
  };
  // The agendas the user may open, by name.
  static QList<Persona> AgendasUsuario(int usuario);
  // The active users other than agendas without a doctor, by name.
  static QList<Persona> UsuariosActivos();
  static Agenda LeeAgenda(int id);
  // The ids of the users with access to the agenda.
  static QList<int> Accesos(int agenda);
  // Rewrites the agenda's access list as a whole.
  static bool GuardaAccesos(int agenda, const QList<int>& usuarios, QString* error);
  // Checks the blocks of the consulting weekdays (start before end, an interval above 0 where a
  // block is defined), then writes weekday switches, times and intervals. *error names the day.
  static bool GuardaHorarioFijo(const Agenda& a, QString* error);
  // Notes without their trailing empty lines.
  static bool GuardaObs(int agenda, const QString& obs, QString* error);
  // The refusal for a day's blocks ("" when they are sound): each defined block starts before it
  // ends and has an interval above 0. `dia` names the day in the text.
  static QString CompruebaHoras(const Bloque& manana, const Bloque& tarde, const QString& dia);

  // --- dated schedules -------------------------------------------------------------------
  struct Fila {
    int id = 0;
    int agenda = 0;
    QDate fecha;
    QString viene;  // "S", "N"; "" for a holiday
    Bloque manana, tarde;
  };
  // The holidays (agenda 0) and the agenda's rows between the two dates, by date.
  static QList<Fila> FilasMes(int agenda, const QDate& desde, const QDate& hasta);
  static QList<Fila> Aleatorios(int agenda, const QDate& desde);

  enum class Rango { Hecho, FechasAlReves, SinHorario, HorarioMal, Fallo };
  // "Guardar" of a range or a single date: for each date from desde to hasta whose weekday is
  // ticked (dias[0] Monday) and which is not a holiday (when saltaFestivos), the agenda's row of
  // that date is written (overwritten when it exists). viene "S" needs hours. *escritas: rows
  // written.
  static Rango GuardaRango(int agenda, const QDate& desde, const QDate& hasta, const std::array<bool, 7>& dias,
                           bool viene, const Bloque& manana, const Bloque& tarde, bool saltaFestivos,
                           int* escritas, QString* error);
  // New hours of an existing "S" row.
  static Rango ModificaFecha(int id, const Bloque& manana, const Bloque& tarde, QString* error);
  // "No pasa consulta" on a date: the agenda's row of the date says "N".
  static bool NoPasaConsulta(int agenda, const QDate& fecha, QString* error);
  // Deletes dated rows of the agenda (never a holiday); committed at once.
  static bool EliminaFechas(int agenda, const QList<int>& ids, QString* error);

  // --- holidays -------------------------------------------------------------------------
  // Marks the date as a holiday of every agenda, or unmarks it when it is one (as the database
  // holds it now). *festivo: the date is a holiday afterwards.
  static bool CambiaFestivo(const QDate& fecha, bool* festivo, QString* error);

  // --- agendas without a doctor -----------------------------------------------------------
  struct FilaMedico {
    int id = 0;
    QString nombre, especialidad, tipo;
    int citaonline = 0;
  };
  static QString SqlLista(const QString& filtro);  // "T" all, "M" doctors', "G" others
  static QList<FilaMedico> Lista(const QString& filtro);
  static bool ExisteNombre(const QString& nombre, int excepto = 0);
  static QStringList Especialidades();
  // "Nuevo": the administrator only. *id: the new agenda.
  static bool CreaAgenda(const QString& nombre, const QString& especialidad, int* id, QString* error);
  // Who may edit the row: the administrator, or the user whose row it is; a doctor's agenda never.
  static bool PuedeEditar(int id, const QString& tipo, QString* error);
  static bool EditaAgenda(int id, const QString& nombre, const QString& especialidad, QString* error);
  // "Eliminar": the administrator only. Deletes the agenda, its appointments, dated rows, access
  // rows and queued web rows, and the MEDICOS row when it is an agenda without a doctor, in one
  // unit; then log 26.
  static bool PuedeEliminar(QString* error);
  static bool EliminaAgenda(int id, QString* error);

  // --- online booking ---------------------------------------------------------------------
  static QList<FilaMedico> MedicosOnline();
  static QList<FilaMedico> SegurosOnline();
  // Sets the flag of the rows (MEDICOS, or SEGUROS when seguros).
  static bool PonCitaOnline(bool seguros, const QList<int>& ids, int valor, QString* error);
};
