/*
 * Exercises TdmAgendas, the agenda data layer, against a database that each test builds through
 * TestApp. It covers dated schedule rows in horariosa, holidays kept as horariosa rows with agenda
 * 0, the fixed weekly schedule, permission checks, creating, editing and deleting agendas, and
 * online-booking flags. A test inserts its medicos and agendas rows with the Agenda helper, calls
 * TdmAgendas, and then reads the tables back with Count, Text or Fechas. Error texts are compared
 * word for word, so they fix the messages the user sees.
 */
#include <gtest/gtest.h>

#include "agenda/tdmagendas.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "testenv.h"

namespace {

using Bloque = TdmAgendas::Bloque;

// Day d of the month is kLunes1.addDays(d - 1) throughout, so day 8 is addDays(7), the second
// Monday, and addDays(13) is the last day of a two-week range.
const QDate kLunes1(2026, 6, 1);  // Monday 1st; Sunday the 14th

// Builds a schedule block from start and end hour and minute plus the interval as text; e.g. B(9,
// 0, 13, 0, "15") is 09:00 to 13:00 every 15. A default Bloque is what the tests pass for a block
// without hours.
Bloque B(int h1, int m1, int h2, int m2, const char* intervalo) {
  Bloque b;
  b.ini = QTime(h1, m1);
  b.fin = QTime(h2, m2);
  b.intervalo = QString::fromLatin1(intervalo);
  return b;
}

// Reads every horariosa row of the agenda in date order and formats each as "dd viene start-end
// interval" from d1mi, d1mf and d1mint, so a whole range is compared in one expectation; e.g. the
// 1st, consulting 09:00 to 13:00 every 15, prints "01 S 09:00-13:00 15". A row with null times
// prints nothing around the dash, as in "01 N - ".
QStringList Fechas(TestApp& app, int agenda) {
  QStringList out;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, "select fecha,viene,d1mi,d1mf,d1mint from horariosa where agenda=? order by fecha", {agenda}); !q.Eof();
       q.Next())
    out << q.Fields(0).AsDate().toString("dd") + " " + q.Fields(1).AsString() + " " +
               q.Fields(2).AsDateTime().time().toString("hh:mm") + "-" + q.Fields(3).AsDateTime().time().toString("hh:mm") +
               " " + q.Fields(4).AsString();
  return out;
}

// Inserts an active medicos row with sinagenda 'N' and then its agendas row, the two rows the
// TdmAgendas calls look up; "G" is the type CreaAgenda gives an agenda without a doctor.
void Agenda(TestApp& app, int id, const QString& nombre, const QString& tipo = "G") {
  app.Exec("insert into medicos (id,nombre,activo,tipo,sinagenda) values (?,?,'S',?,'N')", {id, nombre, tipo});
  app.Exec(SqlInsertAgenda(id));
}

}  // namespace

// "Nuevo rango de fechas" from Monday 1st to Sunday 14th, Monday and Wednesday, 09:00-13:00 every 15.
TEST(TdmAgendas, ARangeWritesTheTickedWeekdaysSkipsHolidaysAndOverwrites) {
  // Every case relies on the 1st being a Monday, so that weekday index 0 lands on days 1 and 8.
  ASSERT_EQ(kLunes1.dayOfWeek(), 1);
  // Indexed Monday first, as dayOfWeek() - 1: ticking 0 and 2 selects Mondays and Wednesdays,
  // which from the 1st to the 14th are days 1, 3, 8 and 10.
  std::array<bool, 7> lunesMiercoles{true, false, true, false, false, false, false};
  const Bloque manana = B(9, 0, 13, 0, "15"), nada;
  const struct {
    const char* caso;
    QList<int> festivos;     // days of the month
    QList<int> existentes;   // days with a row of the agenda already ("N")
    QStringList esperado;
  } casos[] = {
      {"cuatro", {}, {}, {"01 S 09:00-13:00 15", "03 S 09:00-13:00 15", "08 S 09:00-13:00 15", "10 S 09:00-13:00 15"}},
      {"festivo el 8", {8}, {}, {"01 S 09:00-13:00 15", "03 S 09:00-13:00 15", "10 S 09:00-13:00 15"}},
      {"fila del 3", {}, {3}, {"01 S 09:00-13:00 15", "03 S 09:00-13:00 15", "08 S 09:00-13:00 15", "10 S 09:00-13:00 15"}},
  };
  for (const auto& c : casos) {
    TestApp app;
    Agenda(app, 50, "SALA 1");
    // A holiday is a horariosa row with agenda 0 and only a date.
    for (int d : c.festivos) app.Exec("insert into horariosa (id,agenda,fecha) values (gen_id(idhorariosa,1),0,?)", {kLunes1.addDays(d - 1)});
    // For "fila del 3" a single 03 row with 'S' and hours is expected, so the range replaces the
    // existing 'N' row instead of adding a second one.
    for (int d : c.existentes)
      app.Exec("insert into horariosa (id,agenda,fecha,viene) values (gen_id(idhorariosa,1),50,?,'N')", {kLunes1.addDays(d - 1)});
    // Starts at -1 so a count that is never written fails the size check below.
    int escritas = -1;
    QString error;
    // From the 1st to the 14th, consulting, morning block only; the number of rows written and any
    // error text come back through the two pointers.
    EXPECT_EQ(TdmAgendas::GuardaRango(50, kLunes1, kLunes1.addDays(13), lunesMiercoles, true, manana, nada, true,
                                      &escritas, &error),
              TdmAgendas::Rango::Hecho)
        << c.caso << error.toStdString();
    // The holiday case loses day 8 and keeps the other three ticked days.
    EXPECT_EQ(Fechas(app, 50), c.esperado) << c.caso;
    EXPECT_EQ(escritas, c.esperado.size()) << c.caso;
    // Holiday rows are neither removed nor turned into rows of agenda 50 by the range.
    EXPECT_EQ(app.Count("select count(*) from horariosa where agenda=0"), c.festivos.size()) << c.caso;
  }
}

TEST(TdmAgendas, ARangeIsRefusedWithoutHoursOrWithHoursThatCannotBeSlotted) {
  TestApp app;
  Agenda(app, 50, "SALA 1");
  // Every weekday is ticked so each case turns only on its dates and hours.
  std::array<bool, 7> todos{};
  todos.fill(true);
  const Bloque nada;
  const struct {
    const char* caso;
    QDate hasta;
    bool viene;
    Bloque manana, tarde;
    // The cases are an end date before the start, both blocks empty, a morning that ends before it
    // starts, and an afternoon with interval "00"; each message names the block that failed.
    TdmAgendas::Rango esperado;
    QString texto;
  } casos[] = {
      {"fechas al revés", kLunes1.addDays(-1), true, B(9, 0, 13, 0, "15"), nada, TdmAgendas::Rango::FechasAlReves,
       "La fecha final no puede ser anterior a la fecha inicial."},
      {"todo 00:00", kLunes1, true, nada, nada, TdmAgendas::Rango::SinHorario, "No ha introducido el horario de consulta."},
      {"fin antes que inicio", kLunes1, true, B(13, 0, 9, 0, "15"), nada, TdmAgendas::Rango::HorarioMal,
       "La hora de inicio de la mañana de la fecha debe ser anterior a la hora de fin."},
      {"intervalo 0", kLunes1, true, nada, B(16, 0, 20, 0, "00"), TdmAgendas::Rango::HorarioMal,
       "El intervalo de la tarde de la fecha debe ser mayor que 0."},
  };
  for (const auto& c : casos) {
    QString error;
    // A null pointer for the count is accepted.
    EXPECT_EQ(TdmAgendas::GuardaRango(50, kLunes1, c.hasta, todos, c.viene, c.manana, c.tarde, true, nullptr, &error),
              c.esperado)
        << c.caso;
    EXPECT_EQ(error, c.texto) << c.caso;
  }
  // Not one of the refused calls left a row.
  EXPECT_EQ(app.Count("select count(*) from horariosa"), 0);
  // "No pasa consulta" needs no hours.
  EXPECT_EQ(TdmAgendas::GuardaRango(50, kLunes1, kLunes1, todos, false, nada, nada, true, nullptr, nullptr),
            TdmAgendas::Rango::Hecho);
  // With viene false the row is stored as 'N' with 00:00 times and interval "30", the same
  // interval a new agenda reads back.
  EXPECT_EQ(Fechas(app, 50), QStringList{"01 N 00:00-00:00 30"});
}

TEST(TdmAgendas, TheFixedScheduleIsCheckedAndSavedWhole) {
  TestApp app;
  Agenda(app, 50, "SALA 1");
  // A freshly inserted agenda reads back with no working weekday and "30" as its interval.
  TdmAgendas::Agenda a = TdmAgendas::LeeAgenda(50);
  EXPECT_EQ(a.nombre, "SALA 1");
  EXPECT_FALSE(a.dias[0].trabaja);
  EXPECT_EQ(a.dias[0].manana.intervalo, "30");
  // dias[0] is Monday and dias[2] Wednesday, as the error text below names it.
  a.dias[0].trabaja = true;
  a.dias[0].manana = B(9, 0, 14, 0, "20");
  a.dias[2].trabaja = true;
  a.dias[2].tarde = B(20, 0, 16, 0, "20");
  QString error;
  // The whole week is checked before anything is written, so the valid Monday is not stored
  // either, as the reread shows.
  EXPECT_FALSE(TdmAgendas::GuardaHorarioFijo(a, &error));
  EXPECT_EQ(error, "La hora de inicio de la tarde de Miércoles debe ser anterior a la hora de fin.");
  EXPECT_EQ(TdmAgendas::LeeAgenda(50).dias[0].trabaja, false);  // nothing written
  a.dias[2].tarde = B(16, 0, 20, 0, "20");
  ASSERT_TRUE(TdmAgendas::GuardaHorarioFijo(a, &error)) << error.toStdString();
  // Trailing blank and whitespace-only lines are dropped: the observations read back as "Trae
  // volante".
  a.obs = "Trae volante\n\n  \n";
  ASSERT_TRUE(TdmAgendas::GuardaObs(50, a.obs, &error));
  const TdmAgendas::Agenda leida = TdmAgendas::LeeAgenda(50);
  EXPECT_TRUE(leida.dias[0].trabaja && leida.dias[2].trabaja && !leida.dias[1].trabaja);
  EXPECT_EQ(leida.dias[0].manana.ini, QTime(9, 0));
  EXPECT_EQ(leida.dias[2].tarde.fin, QTime(20, 0));
  EXPECT_EQ(leida.obs, "Trae volante");
  // A weekday that does not consult keeps what it holds, unchecked.
  a.dias[4].tarde = B(20, 0, 16, 0, "00");
  // Friday's trabaja is still false, so its inverted block with interval "00" passes.
  EXPECT_TRUE(TdmAgendas::GuardaHorarioFijo(a, &error)) << error.toStdString();
}

TEST(TdmAgendas, SchedulesAndHolidaysNeedTheSchedulesRight) {
  TestApp app(7);
  Agenda(app, 50, "SALA 1");
  // Without the schedules right each call below fails, and the row inserted afterwards survives
  // the delete attempt.
  klConfig->Agenda.PermisoHorarios = false;
  std::array<bool, 7> todos{};
  todos.fill(true);
  QString error;
  bool festivo = false;
  EXPECT_FALSE(TdmAgendas::CambiaFestivo(kLunes1, &festivo, &error));
  EXPECT_EQ(error, "No tiene permiso para modificar los horarios de las agendas.");
  // The refusal comes back as Fallo even though a non-consulting one-day range needs no hours.
  EXPECT_EQ(TdmAgendas::GuardaRango(50, kLunes1, kLunes1, todos, false, {}, {}, true, nullptr, &error),
            TdmAgendas::Rango::Fallo);
  EXPECT_FALSE(TdmAgendas::NoPasaConsulta(50, kLunes1, &error));
  app.Exec("insert into horariosa (id,agenda,fecha,viene) values (77,50,?,'N')", {kLunes1});
  EXPECT_FALSE(TdmAgendas::EliminaFechas(50, {77}, &error));
  EXPECT_EQ(app.Count("select count(*) from horariosa"), 1);

  // Each CambiaFestivo call flips the date: the first adds an agenda-0 row and reports true, the
  // second removes it and reports false.
  klConfig->Agenda.PermisoHorarios = true;
  // Two presses on a date leave no holiday.
  ASSERT_TRUE(TdmAgendas::CambiaFestivo(kLunes1, &festivo, &error));
  EXPECT_TRUE(festivo);
  EXPECT_EQ(app.Count("select count(*) from horariosa where agenda=0 and fecha=?", {kLunes1}), 1);
  ASSERT_TRUE(TdmAgendas::CambiaFestivo(kLunes1, &festivo, &error));
  EXPECT_FALSE(festivo);
  EXPECT_EQ(app.Count("select count(*) from horariosa where agenda=0"), 0);
  // "Eliminar" of a dated row is committed at once, and never reaches a holiday or another agenda.
  app.Exec("insert into horariosa (id,agenda,fecha) values (78,0,?)", {kLunes1});
  // Row 78 belongs to agenda 0, so only 77, of agenda 50, goes.
  ASSERT_TRUE(TdmAgendas::EliminaFechas(50, {77, 78}, &error));
  OtroPuesto otro;
  EXPECT_EQ(app.Count("select count(*) from horariosa where id=77"), 0);
  EXPECT_EQ(app.Count("select count(*) from horariosa where id=78"), 1);
  // Two calls for the same date still leave a single row, and it has no hours.
  ASSERT_TRUE(TdmAgendas::NoPasaConsulta(50, kLunes1, &error));
  ASSERT_TRUE(TdmAgendas::NoPasaConsulta(50, kLunes1, &error));
  EXPECT_EQ(Fechas(app, 50), QStringList{"01 N - "});  // a row without hours
}

TEST(TdmAgendas, AgendasWithoutADoctorAreTheAdministratorsToCreateAndDelete) {
  // Usuario.Id -1 holds the administrator's rights here; setting it to 7 further down makes the
  // same calls refused.
  TestApp app(-1);
  app.AddUser(7, "DR. SIETE", "clave7");
  app.Exec("update medicos set especialidad='CARDIOLOGIA' where id=7");
  QString error;
  int id = 0;
  // The name is trimmed before the empty check.
  EXPECT_FALSE(TdmAgendas::CreaAgenda("  ", "", &id, &error));
  EXPECT_EQ(error, "Debe introducir el nombre de la agenda");
  // Compared regardless of case with existing medicos names, so it clashes with "DR. SIETE".
  EXPECT_FALSE(TdmAgendas::CreaAgenda("dr. siete", "", &id, &error));
  EXPECT_EQ(error, "Ya existe un médico/agenda con ese nombre");
  // Name and specialty are trimmed and upper-cased, and the row gets tipo G, activo S and
  // sinagenda N.
  ASSERT_TRUE(TdmAgendas::CreaAgenda(" sala de curas ", " enfermeria", &id, &error)) << error.toStdString();
  EXPECT_EQ(TestApp::Text("select nombre||'/'||especialidad||'/'||tipo||activo||sinagenda from medicos where id=?", {id}),
            "SALA DE CURAS/ENFERMERIA/GSN");
  // Its agendas row starts with interval '30' and dia1 0.
  EXPECT_EQ(app.Count("select count(*) from agendas where id=? and d1mint='30' and dia1=0", {id}), 1);
  EXPECT_EQ(TdmAgendas::Especialidades(), QStringList({"CARDIOLOGIA", "ENFERMERIA"}));
  // Its own name is kept; another's is refused.
  EXPECT_TRUE(TdmAgendas::EditaAgenda(id, "sala de curas", "ENFERMERIA", &error)) << error.toStdString();
  EXPECT_FALSE(TdmAgendas::EditaAgenda(id, "DR. SIETE", "", &error));
  // Agendas of type "M" are refused for editing whoever the user is.
  EXPECT_FALSE(TdmAgendas::PuedeEditar(7, "M", &error));
  EXPECT_EQ(error, "Las agendas de médicos no se pueden editar.\nLos cambios se deben realizar desde la pantalla de usuarios.");

  // Somebody else.
  klConfig->Usuario.Id = 7;
  EXPECT_FALSE(TdmAgendas::CreaAgenda("OTRA", "", &id, &error));
  EXPECT_EQ(error, "Sólo el administrador puede crear agendas.\n\nInicie sesión como administrador.");
  EXPECT_FALSE(TdmAgendas::EliminaAgenda(id, &error));
  EXPECT_EQ(error, "Sólo el administrador puede eliminar agendas.\n\nInicie sesión como administrador.");
  EXPECT_FALSE(TdmAgendas::PuedeEditar(id, "G", &error));
  EXPECT_EQ(error, "Acceso restringido al administrador.");
  // User 7 may still edit agenda 7, the one with its own id.
  EXPECT_TRUE(TdmAgendas::PuedeEditar(7, "G", &error));
  klConfig->Usuario.Id = -1;

  // The delete takes the agenda's appointments, dated rows, accesses and queued web rows, in one unit.
  const int otra = id + 100;
  Agenda(app, otra, "OTRA SALA");
  // One row per table for each agenda, so the check below expects 0 for the deleted agenda and 1
  // for the other.
  for (int ag : {id, otra}) {
    app.Exec("insert into apuntes (id,idagenda,fecha,horaini,minini) values (gen_id(idapuntes,1),?,?,'09','00')", {ag, kLunes1});
    app.Exec("insert into horariosa (id,agenda,fecha,viene) values (gen_id(idhorariosa,1),?,?,'N')", {ag, kLunes1});
    app.Exec("insert into accesos (idagenda,idusuario) values (?,7)", {ag});
    app.Exec("insert into netcita (id,idagenda,idapu,accion,status) values (gen_id(idnetcita,1),?,1,'A',0)", {ag});
  }
  // A holiday row, which the delete leaves alone.
  app.Exec("insert into horariosa (id,agenda,fecha) values (gen_id(idhorariosa,1),0,?)", {kLunes1});
  ASSERT_TRUE(TdmAgendas::EliminaAgenda(id, &error)) << error.toStdString();
  for (const char* t : {"medicos where id=?", "agendas where id=?", "apuntes where idagenda=?", "horariosa where agenda=?",
                        "accesos where idagenda=?", "netcita where idagenda=?"}) {
    EXPECT_EQ(app.Count(QString("select count(*) from ") + t, {id}), 0) << t;
    EXPECT_EQ(app.Count(QString("select count(*) from ") + t, {otra}), 1) << t;
  }
  EXPECT_EQ(app.Count("select count(*) from horariosa where agenda=0"), 1);
  // The delete logs action 26 once, with the agenda's name and id in the comment.
  EXPECT_EQ(TestApp::LogCount("accion=26"), 1);
  EXPECT_EQ(TestApp::LogCount("accion=26 and comentario=?", {QString("AG=SALA DE CURAS ID=%1").arg(id)}), 1);

  // A doctor's agenda goes, the doctor stays a user.
  ASSERT_TRUE(TdmAgendas::EliminaAgenda(7, &error));
  EXPECT_EQ(app.Count("select count(*) from medicos where id=7"), 1);
  EXPECT_EQ(app.Count("select count(*) from agendas where id=7"), 0);
}

TEST(TdmAgendas, AFailedDeleteKeepsEverythingAndLogsNothing) {
  TestApp app(-1);
  Agenda(app, 60, "SALA 6");
  app.Exec("insert into apuntes (id,idagenda,fecha,horaini,minini) values (1,60,?,'09','00')", {kLunes1});
  // Once armed, fallo makes the delete fail at the MEDICOS table; the appointment, removed in the
  // same unit, is still there afterwards and no action 26 is logged.
  RefusedAfterWrite fallo(app, {"MEDICOS"});
  fallo.Arm();
  QString error;
  EXPECT_FALSE(TdmAgendas::EliminaAgenda(60, &error));
  EXPECT_FALSE(error.isEmpty());
  fallo.Release();
  EXPECT_EQ(app.Count("select count(*) from apuntes where idagenda=60"), 1);
  EXPECT_EQ(app.Count("select count(*) from medicos where id=60"), 1);
  EXPECT_EQ(TestApp::LogCount("accion=26"), 0);
}

TEST(TdmAgendas, OnlineBookingListsActiveDoctorsAndEveryAgendaWithoutADoctor) {
  TestApp app(-1);
  app.Exec("insert into medicos (id,nombre,activo,tipo,sinagenda) values (7,'DR. ACTIVO','S','M','N')");
  app.Exec("insert into medicos (id,nombre,activo,tipo,sinagenda) values (8,'DR. INACTIVO','N','M','N')");
  app.Exec("insert into medicos (id,nombre,activo,tipo,sinagenda) values (9,'SALA INACTIVA','N','G','N')");
  app.Exec("insert into medicos (id,nombre,activo,tipo,sinagenda) values (10,'ADMINISTRATIVO','S','A','N')");
  QStringList nombres;
  // Active doctors and every type G agenda, whatever its activo, are listed; inactive doctors and
  // type A rows are not.
  for (const auto& f : TdmAgendas::MedicosOnline()) nombres << f.nombre;
  EXPECT_EQ(nombres, QStringList({"DR. ACTIVO", "SALA INACTIVA"}));
  QString error;
  // With false the ids are medicos ids, and both rows get citaonline 1.
  ASSERT_TRUE(TdmAgendas::PonCitaOnline(false, {7, 9}, 1, &error));
  EXPECT_EQ(app.Count("select count(*) from medicos where citaonline=1"), 2);
  const int seguros = app.Count("select count(*) from seguros");
  QList<int> ids;
  for (const auto& f : TdmAgendas::SegurosOnline()) ids << f.id;
  EXPECT_EQ(ids.size(), seguros);
  // With true the ids are seguros ids, and every insurer SegurosOnline returned gets citaonline 1.
  ASSERT_TRUE(TdmAgendas::PonCitaOnline(true, ids, 1, &error));
  EXPECT_EQ(app.Count("select count(*) from seguros where citaonline=1"), seguros);
}
