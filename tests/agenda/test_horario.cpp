// The schedule model: slots of a working day, the walks over a day grid, the consultation-day
// search, the second-visit rule, the month layout and the synchronisation runs.
#include <gtest/gtest.h>

#include "agenda/tdma.h"

namespace {

// Builds a working day from "hh:mm" texts read by MinutosDeTexto. The cases here pass "00:00" to
// "00:00" for a block that should lay out no slots. That block's interval is then never used.
THorarioDia Dia(const char* mi, const char* mf, int mint, const char* ti, const char* tf, int tint) {
  THorarioDia d;
  d.Trabaja = true;
  d.Mini = MinutosDeTexto(QString::fromLatin1(mi)), d.Mfin = MinutosDeTexto(QString::fromLatin1(mf)), d.Mint = mint;
  d.Tini = MinutosDeTexto(QString::fromLatin1(ti)), d.Tfin = MinutosDeTexto(QString::fromLatin1(tf)), d.Tint = tint;
  return d;
}

// "M09:00 M09:30 X10:00 ..." of the rows.
QString Horas(const std::vector<TFilaDia>& filas) {
  QStringList r;
  // Each row prints as its block letter followed by its time, so a failing size check shows the
  // whole layout at once.
  for (const TFilaDia& f : filas) r << QString(f.Mantar) + f.Hora;
  return r.join(' ');
}

// A grid from a compact description: per row "hh:mm", mantar, id, texto, intervalo, tiempo.
struct F {
  const char* hora;
  char mantar;
  int id;
  const char* texto;
  int intervalo;
  int tiempo;
};
// Actual is the row index that the walks start from. The cases use -1 only with an empty grid.
TDiaGrid Grid(std::initializer_list<F> filas, int actual) {
  TDiaGrid g;
  for (const F& f : filas) {
    TFilaDia r;
    r.Hora = QString::fromLatin1(f.hora);
    r.Mantar = QChar(f.mantar);
    r.Id = f.id;
    r.Texto = QString::fromLatin1(f.texto);
    r.Intervalo = f.intervalo;
    r.Tiempo = f.tiempo;
    g.Filas.push_back(r);
  }
  g.Actual = actual;
  return g;
}

// Slots 1 and 3 are the Monday and Wednesday of QDate::dayOfWeek, which the date tests below rely
// on. Each is a morning of 09:00 to 13:00 in 15-minute slots, with no afternoon.
THorarioFijo LunesYMiercoles() {
  THorarioFijo h;
  h.TieneHorarioFijo = true;
  h.Dia[1] = Dia("09:00", "13:00", 15, "00:00", "00:00", 30);
  h.Dia[3] = h.Dia[1];
  return h;
}

// The cast assigns only the THorarioDia base of the dated row, leaving Fecha and Viene to be set
// after it. By default the dated morning is 10:00 to 12:00 in 20-minute slots, which tells it
// apart from the fixed 09:00 start.
THorarioA Fechado(const QDate& d, const char* viene, const char* mi = "10:00", const char* mf = "12:00") {
  THorarioA h;
  static_cast<THorarioDia&>(h) = Dia(mi, mf, 20, "00:00", "00:00", 30);
  h.Fecha = d;
  h.Viene = QString::fromLatin1(viene);
  return h;
}

}  // namespace

// The first case gives 23 rows. The morning from 09:00 to 14:00 in 30-minute steps gives 10 slots,
// then one 'X' separator at 14:00. The afternoon from 16:00 to 20:00 in 20-minute steps gives 12
// slots, the last at 19:40. The afternoon-only case gives 16:00, 16:20 and 16:40.
TEST(Horario, SlotsOfAWorkingDay) {
  struct Case {
    const char* name;
    THorarioDia dia;
    int filas;
    const char *primera, *ultima, *separador;  // separador "" when none
  } cases[] = {
      {"morning and afternoon", Dia("09:00", "14:00", 30, "16:00", "20:00", 20), 23, "M09:00", "T19:40", "14:00"},
      {"afternoon only", Dia("00:00", "00:00", 30, "16:00", "17:00", 20), 3, "T16:00", "T16:40", ""},
      {"morning only", Dia("09:00", "10:00", 15, "00:00", "00:00", 30), 4, "M09:00", "M09:45", ""},
      // The morning's end is not met by whole intervals: slots to 10:40, the separator at 11:00.
      {"uneven morning", Dia("09:00", "10:50", 20, "16:00", "17:00", 30), 6 + 1 + 2, "M09:00", "T16:30", "11:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto filas = FilasHorario(c.dia);
    // The size is asserted before front() and back() are read, so an empty result stops this case
    // instead of reading past the vector.
    ASSERT_EQ(int(filas.size()), c.filas) << Horas(filas).toStdString();
    EXPECT_EQ(QString(filas.front().Mantar) + filas.front().Hora, c.primera);
    EXPECT_EQ(QString(filas.back().Mantar) + filas.back().Hora, c.ultima);
    QString sep;
    for (const TFilaDia& f : filas) {
      EXPECT_TRUE(f.Texto.isEmpty());
      // Separator rows carry Id -1 and interval 0. Slot rows carry Id 0 and the interval of their
      // own block, which the 'M' or 'T' letter selects.
      if (f.Mantar == 'X') {
        EXPECT_EQ(f.Id, -1);
        EXPECT_EQ(f.Intervalo, 0);
        sep = f.Hora;
      } else {
        EXPECT_EQ(f.Id, 0);
        EXPECT_EQ(f.Intervalo, f.Mantar == 'M' ? c.dia.Mint : c.dia.Tint);
      }
    }
    EXPECT_EQ(sep, c.separador);
  }
  // With no afternoon there is no separator. The uneven morning from 09:00 to 10:50 in 20-minute
  // steps ends with the 10:40 slot, because 11:00 would pass the end.
  const auto uneven = FilasHorario(Dia("09:00", "10:50", 20, "00:00", "00:00", 30));
  EXPECT_EQ(uneven.back().Hora, "10:40");
}

TEST(Horario, DayWithoutScheduleOrWithABadBlockHasNoSlots) {
  THorarioDia libre = Dia("09:00", "14:00", 30, "16:00", "20:00", 20);
  // A day that is not worked gives no rows, even though both of its blocks are valid.
  libre.Trabaja = false;
  EXPECT_TRUE(FilasHorario(libre).empty());
  // An interval of 0 or less, or a start not before the end, lays out nothing (and ends).
  EXPECT_TRUE(FilasHorario(Dia("09:00", "14:00", 0, "00:00", "00:00", 0)).empty());
  // A negative interval behaves like zero: no slots, and no endless loop.
  EXPECT_TRUE(FilasHorario(Dia("09:00", "14:00", -15, "00:00", "00:00", 0)).empty());
  EXPECT_TRUE(FilasHorario(Dia("14:00", "09:00", 30, "00:00", "00:00", 0)).empty());
  // The good afternoon of a day with a bad morning stays, without a separator.
  EXPECT_EQ(Horas(FilasHorario(Dia("09:00", "14:00", 0, "16:00", "17:00", 30))), "T16:00 T16:30");
  // A block that runs to midnight stops at the day's end.
  EXPECT_EQ(FilasHorario(Dia("23:00", "23:59", 30, "00:00", "00:00", 0)).size(), 2u);
}

// A day with every field zero counts as undefined, not as wrong. Messages name the weekday they
// are given.
TEST(Horario, ScheduleErrors) {
  EXPECT_EQ(ErrorHorario(Dia("09:00", "14:00", 30, "16:00", "20:00", 20), "Lunes"), "");
  EXPECT_EQ(ErrorHorario(Dia("00:00", "00:00", 0, "00:00", "00:00", 0), "Lunes"), "");  // nothing defined
  EXPECT_EQ(ErrorHorario(Dia("09:00", "14:00", 0, "00:00", "00:00", 0), "Lunes"),
            "El intervalo de la mañana de Lunes debe ser mayor que 0.");
  EXPECT_EQ(ErrorHorario(Dia("09:00", "14:00", 30, "17:00", "16:00", 30), "Martes"),
            "La hora de inicio de la tarde de Martes debe ser anterior a la hora de fin.");
  // 09:05 gives 9 * 60 + 5 = 545. The text "24:00" and a text without minutes are both rejected
  // with -1.
  EXPECT_EQ(MinutosDeTexto("09:05"), 545);
  EXPECT_EQ(MinutosDeTexto("24:00"), -1);
  EXPECT_EQ(MinutosDeTexto("9"), -1);
  EXPECT_EQ(HoraTexto(545), "09:05");
}

// CalcTiempoMaximo adds up row intervals from Actual while the rows stay free. In the third case
// the appointment's own main row and its continuation add 15 + 15. The row with interval 0 adds
// nothing. The free 09:30 slot adds 15, for 45 in all. Starting at row 1 of three 20-minute rows
// gives 20 + 20 = 40.
TEST(Horario, LongestDurationAtARow) {
  struct Case {
    const char* name;
    TDiaGrid g;
    int minutos;
  } cases[] = {
      {"free slots to the block's end",
       Grid({{"09:00", 'M', 0, "", 15, 0}, {"09:15", 'M', 0, "", 15, 0}, {"09:30", 'M', 0, "", 15, 0},
             {"09:45", 'X', -1, "", 0, 0}, {"16:00", 'T', 0, "", 15, 0}},
            0),
       45},
      {"an appointment ends it",
       Grid({{"09:00", 'M', 0, "", 15, 0}, {"09:15", 'M', 7, "RUIZ, ANA", 15, 15}, {"09:30", 'M', 0, "", 15, 0}}, 0),
       15},
      {"own continuation rows count, rows out of place are stepped over",
       Grid({{"09:00", 'M', 7, "RUIZ, ANA", 15, 30}, {"09:15", 'M', 7, "* * * * *", 15, 0},
             {"09:20", 'M', 8, "SOL, EVA", 0, 1}, {"09:30", 'M', 0, "", 15, 0}},
            0),
       45},
      {"from the middle", Grid({{"09:00", 'M', 0, "", 20, 0}, {"09:20", 'M', 0, "", 20, 0}, {"09:40", 'M', 0, "", 20, 0}}, 1),
       40},
      {"empty grid", Grid({}, -1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CalcTiempoMaximo(c.g), c.minutos);
  }
}

// The free time from row 0 is 45 minutes. The result is 1 when the time ends on a slot boundary
// inside it, as 15 and 45 do. It is 2 when the time runs past it: 60 gives corto 45. It is 3 when
// the time falls between boundaries, with corto and largo the nearest boundaries below and above.
// So 40 gives 30 and 45, and 10 gives 0 and 15.
TEST(Horario, FitOfTheBufferedAppointment) {
  // A free 15-minute slot followed by two free ones; the fourth is taken.
  const TDiaGrid g = Grid({{"09:00", 'M', 0, "", 15, 0}, {"09:15", 'M', 0, "", 15, 0}, {"09:30", 'M', 0, "", 15, 0},
                           {"09:45", 'M', 9, "SOL, EVA", 15, 15}},
                          0);
  struct Case {
    int tiempo, resultado, corto, largo;
  } cases[] = {{45, 1, 0, 0}, {40, 3, 30, 45}, {60, 2, 45, 0}, {15, 1, 0, 0}, {10, 3, 0, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tiempo);
    TCopyPaste b;
    b.Id = 5, b.Tiempo = c.tiempo;
    // Starting both at -1 shows that the call writes 0 when no boundary applies, rather than
    // leaving them untouched.
    int corto = -1, largo = -1;
    EXPECT_EQ(CalcTiempoPegar(g, b, &corto, &largo), c.resultado);
    EXPECT_EQ(corto, c.corto);
    EXPECT_EQ(largo, c.largo);
  }
  // The buffered appointment's own rows count as free; the block's end stops the walk.
  TCopyPaste propio;
  propio.Id = 9, propio.Tiempo = 60;
  // With Id 9 the taken 09:45 row counts as free, so four 15-minute rows give exactly 60. Null
  // output pointers are accepted.
  EXPECT_EQ(CalcTiempoPegar(g, propio, nullptr, nullptr), 1);
  const TDiaGrid corte = Grid({{"13:30", 'M', 0, "", 30, 0}, {"14:00", 'X', -1, "", 0, 0}, {"16:00", 'T', 0, "", 30, 0}}, 0);
  propio.Tiempo = 60;
  int c = 0, l = 0;
  // Only the 30-minute 13:30 slot lies before the separator, so 60 minutes does not fit and the
  // shorter choice is 30.
  EXPECT_EQ(CalcTiempoPegar(corte, propio, &c, &l), 2);
  EXPECT_EQ(c, 30);
  // An empty grid has no free time, so any length is too long.
  EXPECT_EQ(CalcTiempoPegar(Grid({}, -1), propio, &c, &l), 2);
}

TEST(Horario, HeadRowOfAContinuation) {
  TDiaGrid g = Grid({{"09:00", 'M', 7, "RUIZ, ANA", 15, 45}, {"09:10", 'M', 8, "SOL, EVA", 0, 1},
                     {"09:15", 'M', 7, "* * * * *", 15, 0}, {"09:30", 'M', 7, "* * * * *", 15, 0}},
                    3);
  // From the continuation at row 3 the walk goes back to the main row of appointment 7 at row 0.
  // It passes row 1, which belongs to another appointment.
  EXPECT_TRUE(PosicionaEnPrincipal(g));
  EXPECT_EQ(g.Actual, 0);  // the out-of-place row in between is stepped over
  g.Actual = 1;
  EXPECT_TRUE(PosicionaEnPrincipal(g));  // not a continuation: nothing moves
  EXPECT_EQ(g.Actual, 1);
  // Continuation rows with no main row above make the call fail. Actual is left at the first row.
  TDiaGrid huerfana = Grid({{"09:15", 'M', 7, "* * * * *", 15, 0}, {"09:30", 'M', 7, "* * * * *", 15, 0}}, 1);
  EXPECT_FALSE(PosicionaEnPrincipal(huerfana));
  EXPECT_EQ(huerfana.Actual, 0);
  TDiaGrid vacia;
  EXPECT_TRUE(PosicionaEnPrincipal(vacia));
}

TEST(Horario, RowKinds) {
  const TDiaGrid g = Grid({{"09:00", 'M', 0, "", 15, 0},
                           {"09:15", 'X', -1, "", 0, 0},
                           {"09:30", 'M', 7, "RUIZ, ANA", 15, 30},
                           {"09:45", 'M', 7, "* * * * *", 15, 0},
                           {"10:00", 'M', 8, "SOL, EVA", 15, 1},
                           {"10:05", 'M', 9, "LUZ, PEPA", 0, 1}},
                          0);
  const TipoFila esperado[] = {TipoFila::Libre,        TipoFila::Separador,    TipoFila::Principal,
                               TipoFila::Continuacion, TipoFila::FueraHorario, TipoFila::Descolocada};
  // The expected kinds are listed row by row. The index is streamed so that a failure names the
  // row.
  for (size_t i = 0; i < g.Filas.size(); ++i) EXPECT_EQ(Tipo(g.Filas[i]), esperado[i]) << i;
  TFilaDia texto = g.Filas[2];
  // A main row whose Historia is -1 is a text entry, not a patient appointment.
  texto.Historia = -1;
  EXPECT_EQ(Tipo(texto), TipoFila::Texto);
}

TEST(Horario, DayRecordPrecedence) {
  const THorarioFijo fijo = LunesYMiercoles();
  const QDate lunes(2027, 3, 1), martes(2027, 3, 2);
  const THorarioA viene = Fechado(lunes, "S"), noViene = Fechado(lunes, "N");
  struct Case {
    const char* name;
    QDate fecha;
    const THorarioA* fechado;
    bool festivo;
    bool trabaja;
    int aleatorio;
    int mini;
  } cases[] = {
      {"consulting weekday", lunes, nullptr, false, true, 0, 9 * 60},
      {"other weekday", martes, nullptr, false, false, 0, 0},
      {"holiday on a consulting weekday", lunes, nullptr, true, false, 0, 9 * 60},
      {"dated row on the holiday", lunes, &viene, true, true, 1, 10 * 60},
      {"dated row says no", lunes, &noViene, false, false, 2, 9 * 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixed weekday gives the base day. A holiday stops work but keeps the fixed Mini. A dated
    // row with "S" works with its own 10:00 start, and Aleatorio is 1. A dated row with "N" stops
    // work, and Aleatorio is 2, but the fixed start stays.
    const TDiaCalendario d = DiaDe(c.fecha, fijo, c.fechado, c.festivo);
    EXPECT_EQ(d.Trabaja, c.trabaja);
    EXPECT_EQ(d.Aleatorio, c.aleatorio);
    EXPECT_EQ(d.Mini, c.mini);
    // A holiday is reported only when no dated "S" row overrides it.
    EXPECT_EQ(d.Festivo, c.festivo && c.aleatorio != 1);
  }
}

TEST(Horario, ConsultationDaySearch) {
  const THorarioFijo fijo = LunesYMiercoles();
  const QDate lunes(2027, 3, 1);
  // The Monday of 2027-03-01 starts the week. Its Tuesday and Thursday are not consulting days in
  // the fixed schedule.
  const QDate martes = lunes.addDays(1), miercoles = lunes.addDays(2), jueves = lunes.addDays(3);
  struct Case {
    const char* name;
    bool conFijo;
    std::map<QDate, THorarioA> fechados;
    std::set<QDate> festivos;
    QDate desde, esperado;
  } cases[] = {
      {"the date itself", true, {}, {}, lunes, lunes},
      {"next consulting weekday", true, {}, {}, martes, miercoles},
      {"holiday skipped", true, {}, {miercoles}, martes, lunes.addDays(7)},
      {"dated row on a holiday", true, {{miercoles, Fechado(miercoles, "S")}}, {miercoles}, martes, miercoles},
      {"dated row on another weekday", true, {{martes, Fechado(martes, "S")}}, {}, martes, martes},
      {"dated row says no", true, {{miercoles, Fechado(miercoles, "N")}}, {}, martes, lunes.addDays(7)},
      {"without a fixed schedule only dated rows", false,
       {{martes, Fechado(martes, "N")}, {jueves, Fechado(jueves, "S")}}, {jueves}, lunes, jueves},
      {"without a fixed schedule nor rows", false, {}, {}, lunes, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a fixed schedule only dated "S" rows count, and a holiday on that date does not stop
    // them. With neither a schedule nor dated rows the result is an invalid QDate.
    EXPECT_EQ(ProximaConsulta(c.conFijo ? fijo : THorarioFijo{}, c.fechados, c.festivos, c.desde), c.esperado);
  }
  // Every consulting day a holiday: the search gives up after two years.
  std::set<QDate> todos;
  // Every day up to kDiasBusqueda + 10 days ahead is a holiday, so no consulting day lies inside
  // the search bound.
  for (QDate d = lunes; d <= lunes.addDays(kDiasBusqueda + 10); d = d.addDays(1)) todos.insert(d);
  EXPECT_FALSE(ProximaConsulta(fijo, {}, todos, lunes).isValid());
  // A dated row past the bound is not reached.
  std::map<QDate, THorarioA> lejos{{lunes.addYears(3), Fechado(lunes.addYears(3), "S")}};
  // A dated "S" row three years ahead lies beyond the bound, so the search returns an invalid
  // date.
  EXPECT_FALSE(ProximaConsulta(THorarioFijo{}, lejos, {}, lunes).isValid());
}

TEST(Horario, SecondVisitWarning) {
  const QDate ultima(2027, 3, 1);
  // 1 March to 31 March is 30 days. That is within the 30-day window, so the warning text is
  // built.
  EXPECT_EQ(TextoSegundaVisita(ultima, QDate(2027, 3, 31), 30),
            "Fecha de la última visita de este paciente : 01/03/2027\nFecha de la cita : 31/03/2027\n"
            "Hay 30 dias entre las dos fechas.\n\nPara este seguro el programa debe avisarle si reserva una cita que "
            "esté dentro de los 30 dias posteriores a la fecha de la última visita.");
  EXPECT_EQ(TextoSegundaVisita(ultima, QDate(2027, 4, 1), 30), "");  // 31 days
  EXPECT_EQ(TextoSegundaVisita(ultima, QDate(2027, 2, 28), 30), "");  // before the last visit
  EXPECT_EQ(TextoSegundaVisita(ultima, ultima, 0), "");               // the insurer does not warn
  EXPECT_EQ(TextoSegundaVisita({}, ultima, 30), "");                  // no visit
  // A visit on the same day is 0 days apart, which is inside the window.
  EXPECT_NE(TextoSegundaVisita(ultima, ultima, 30), "");
}

// Columns are indexed by QDate::dayOfWeek, from 1 for Monday to 7 for Sunday. The grid starts on
// the Monday of the first week. Desplazamiento is how many days of the previous month lead the
// first week. A Sunday first day needs 6 of them, and a sixth row. UltimaFila is the number of
// rows in use.
TEST(Horario, MonthLayout) {
  struct Case {
    int mes, ano;
    int desplazamiento, ultimaFila;
    QDate primera, ultima;
  } cases[] = {
      {3, 2027, 0, 5, {2027, 3, 1}, {2027, 4, 4}},     // starts on Monday
      {2, 2027, 0, 4, {2027, 2, 1}, {2027, 2, 28}},    // four whole weeks
      {12, 2026, 1, 5, {2026, 11, 30}, {2027, 1, 3}},  // starts on Tuesday
      {8, 2027, 6, 6, {2027, 7, 26}, {2027, 9, 5}},    // starts on Sunday: six rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mes);
    TMesCalendario cal;
    cal.InitMes(c.mes, c.ano);
    EXPECT_EQ(cal.Desplazamiento(), c.desplazamiento);
    EXPECT_EQ(cal.UltimaFila(), c.ultimaFila);
    EXPECT_EQ(cal.PrimeraFecha(), c.primera);
    EXPECT_EQ(cal.UltimaFecha(), c.ultima);
    // Every date shown has its cell, and only those.
    int dias = 0;
    for (QDate d = c.primera; d <= c.ultima; d = d.addDays(1)) {
      int i = 0, j = 0;
      ASSERT_TRUE(cal.BuscaCasillaDia(&i, &j, d)) << d.toString().toStdString();
      EXPECT_EQ(cal.Casilla[i][j].Fecha, d);
      EXPECT_EQ(j, d.dayOfWeek());
      const bool delMes = d.month() == c.mes;
      // Cells of the neighbouring months keep their date but show 0 as day of the month.
      EXPECT_EQ(cal.Casilla[i][j].DiaDelMes, delMes ? d.day() : 0);
      dias += delMes;
    }
    EXPECT_EQ(dias, QDate(c.ano, c.mes, 1).daysInMonth());
    // Dates outside the grid are not found, cannot be marked as holidays, and have no cell. The
    // null out-pointers show that a miss writes nothing.
    EXPECT_FALSE(cal.BuscaCasillaDia(nullptr, nullptr, c.primera.addDays(-1)));
    EXPECT_FALSE(cal.BuscaCasillaDia(nullptr, nullptr, c.ultima.addDays(1)));
    EXPECT_FALSE(cal.MarcaFestivo(c.ultima.addDays(1)));
    EXPECT_EQ(cal.Casillero(c.ultima.addDays(1)), nullptr);
  }
}

TEST(Horario, ARequestDuringARunMakesExactlyOneMore) {
  TSyncNetcita host;
  int runs = 0, terminados = 0;
  host.Lanzar = [&](TSyncNetcita&) { ++runs; };
  host.AlTerminar = [&](const TSync&) { ++terminados; };
  // The first request starts a run through Lanzar and marks the host as syncing.
  host.SyncNetcita();
  EXPECT_TRUE(host.sync.swSyncing);
  host.sync.slError << "anterior";
  // Requests made while a run is active do not start runs. Three of them leave a single pending
  // run.
  host.SyncNetcita();
  host.SyncNetcita();
  host.SyncNetcita();
  EXPECT_EQ(runs, 1);
  // SyncTerminado calls AlTerminar for the run that ended, then starts the pending run. The error
  // left by the earlier run is cleared first.
  host.SyncTerminado();  // the one more run starts with a clean error list
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(host.sync.swSyncing);
  EXPECT_TRUE(host.sync.slError.isEmpty());
  // With nothing pending, this end clears swSyncing. AlTerminar has now run once for each of the
  // two runs.
  host.SyncTerminado();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(terminados, 2);
  EXPECT_FALSE(host.sync.swSyncing);
  // Without a runner (before the web synchronisation is there) nothing is marked running.
  TSyncNetcita vacio;
  vacio.SyncNetcita();
  EXPECT_FALSE(vacio.sync.swSyncing);
}

TEST(Horario, DisplayTexts) {
  TApunte a;
  // Surnames are trimmed, and an empty second surname is left out, so the result is "RUIZ, ANA".
  a.Nombre = "ANA", a.App1 = " RUIZ ", a.App2 = "";
  EXPECT_EQ(a.Texto(), "RUIZ, ANA");
  a.Historia = -1, a.Nombre = "REUNIÓN";
  EXPECT_EQ(a.Texto(), "REUNIÓN");
  EXPECT_EQ(TextoFechaDia(QDate(2027, 3, 1)), "lunes 1 marzo 2027");
  EXPECT_EQ(NombreMes(9), "Septiembre");
}
