/*
 * Exercises the agenda maintenance window and the smaller agenda windows around it
 * (random-schedule list, holidays, agendas without a doctor, online booking), each test on its own
 * fresh TestApp database. The helpers in the anonymous namespace create an agenda, read horariosa
 * back as short strings, move the window's calendar to a month, and read a cell's colour or the
 * entries of its day menu. Rango drives the "new date range" entry from start to save.
 * MessageRecorder captures every message shown, and tests call Answer before the action that asks
 * the question.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>

#include "agenda/tfagaleatorios.h"
#include "agenda/tfagendasnomed.h"
#include "agenda/tfagmantagendas.h"
#include "agenda/tfcitaonline.h"
#include "agenda/tffestivos.h"
#include "agenda/tfrcalendario.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// A month a year ahead whose 1st is a Monday, so "Ver" lists it and the grid shows it.
QDate LunesUno() {
  // Starts at 1 January of next year and steps one month at a time until the 1st falls on a Monday
  // (dayOfWeek 1), so the date is always in the future.
  QDate d(QDate::currentDate().year() + 1, 1, 1);
  while (d.dayOfWeek() != 1) d = d.addMonths(1);
  return d;
}

void Agenda(TestApp& app, int id, const QString& nombre) {
  // Inserts an active ('S') doctor row of tipo 'G' with sinagenda 'N', then the agendas row for
  // the same id; the id is shared by both tables.
  app.Exec("insert into medicos (id,nombre,activo,tipo,sinagenda) values (?,?,'S','G','N')", {id, nombre});
  app.Exec(SqlInsertAgenda(id));
}

QStringList Filas(TestApp& app, int agenda) {
  QStringList out;
  db::Query q(Tdm->Ibt);
  // Each row becomes two-digit day, viene and trimmed interval: a consulting row on the 1st every
  // 15 reads "01S15", and a non-consulting row with no interval reads "01N".
  for (ExecSql(q, "select fecha,viene,d1mint from horariosa where agenda=? order by fecha", {agenda}); !q.Eof(); q.Next())
    out << q.Fields(0).AsDate().toString("dd") + q.Fields(1).AsString() + q.Fields(2).AsString().trimmed();
  return out;
}

// The month of the date in the grid.
void Mes(TfagMantagendas& w, const QDate& d) {
  // The frame is set to the month first, then CargaMes fills its cells with that month's schedule,
  // so Fondo and PulsaDia see the right days.
  w.frCal->InitMes(d.month(), d.year());
  w.CargaMes();
}

QColor Fondo(TfagMantagendas& w, const QDate& d) {
  // The grid has 6 rows and 7 columns indexed from 1; a date not shown in the month gives an
  // invalid QColor, which matches no expected colour.
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 7; ++j)
      if (w.frCal->FechaCelda(i, j) == d) return w.frCal->Calendario[size_t(i)][size_t(j)].Fondo;
  return {};
}

QStringList Entradas(TfagMantagendas& w, const QDate& d) {
  // A right press builds the day's popup; it is closed at once and the entries it offered are read
  // back from EntradasMenu.
  w.PulsaDia(d, Qt::RightButton);
  w.PumDia->close();
  QStringList out;
  for (QAction* a : w.EntradasMenu()) out << a->text();
  return out;
}

// "Nuevo rango de fechas" from Monday 1st to Sunday 14th, Monday and Wednesday, "Si pasa consulta"
// 09:00-13:00 every "15".
void Rango(TfagMantagendas& w, const QDate& lunes, const QTime& ini, const QTime& fin) {
  // The entry is opened on the random-schedule page. With a 14-day range starting on Monday the
  // 1st, ticking CbAl[0] and CbAl[2] gives Mondays 1 and 8 and Wednesdays 3 and 10, which is four
  // rows.
  w.PageControl1->setCurrentWidget(w.TsAleatorio);
  w.BbNuevo->click();
  w.DtpDesde->setDate(lunes);
  w.DtpHasta->setDate(lunes.addDays(13));
  w.CbAl[0]->setChecked(true);
  w.CbAl[2]->setChecked(true);
  w.RbSiPasa->setChecked(true);
  w.AlManana.ini->setTime(ini);
  w.AlManana.fin->setTime(fin);
  w.AlManana.intervalo->setCurrentText("15");
  w.BbGuardar->click();
}

}  // namespace

// Three cases run on separate databases: the plain range, a holiday on Monday the 8th that is
// skipped, and an existing non-consulting row on the 3rd that ends up as a single "03S15", so it
// is replaced and not duplicated.
TEST(TfagMantagendas, ANewRangeWritesTheTickedDaysSkipsHolidaysAndOverwrites) {
  const QDate lunes = LunesUno();
  const struct {
    const char* caso;
    int festivo, existente;
    QStringList filas;
  } casos[] = {
      {"cuatro", 0, 0, {"01S15", "03S15", "08S15", "10S15"}},
      {"festivo el 8", 8, 0, {"01S15", "03S15", "10S15"}},
      {"fila del 3", 0, 3, {"01S15", "03S15", "08S15", "10S15"}},
  };
  for (const auto& c : casos) {
    TestApp app;
    Agenda(app, 50, "SALA 1");
    // Holidays are horariosa rows with agenda 0; the offset is from the Monday, so festivo 8 is
    // Monday the 8th.
    if (c.festivo) app.Exec("insert into horariosa (id,agenda,fecha) values (900,0,?)", {lunes.addDays(c.festivo - 1)});
    if (c.existente)
      app.Exec("insert into horariosa (id,agenda,fecha,viene) values (901,50,?,'N')", {lunes.addDays(c.existente - 1)});
    MessageRecorder rec;
    TfagMantagendas w;
    Rango(w, lunes, QTime(9, 0), QTime(13, 0));
    EXPECT_TRUE(rec.messages.empty()) << c.caso << rec.Texts().join('|').toStdString();
    EXPECT_EQ(Filas(app, 50), c.filas) << c.caso;
    // After a good save the window flags that callers must reload, and the entry's save button is
    // hidden again.
    EXPECT_TRUE(w.swRecargar);
    EXPECT_FALSE(w.BbGuardar->isVisible());
    Mes(w, lunes);
    // Wednesday the 3rd now consults, shown green; a holiday cell stays red even though the range
    // covers that weekday.
    EXPECT_EQ(Fondo(w, lunes.addDays(2)), QColor(0x00, 0xFF, 0x00)) << c.caso;
    if (c.festivo) {
      EXPECT_EQ(Fondo(w, lunes.addDays(c.festivo - 1)), QColor(0xFF, 0x00, 0x00)) << c.caso;
    }
  }
  {  // all four times 00:00 with "Si"
    TestApp app;
    Agenda(app, 50, "SALA 1");
    MessageRecorder rec;
    TfagMantagendas w;
    // The window must be shown for isVisible to report the entry still open after the refusal.
    w.show();
    Rango(w, lunes, QTime(0, 0), QTime(0, 0));
    EXPECT_EQ(rec.Texts(), QStringList{"No ha introducido el horario de consulta."});
    EXPECT_EQ(rec.messages[0].title, "Atención");
    EXPECT_TRUE(w.BbGuardar->isVisible());  // the entry stays open
    EXPECT_EQ(app.Count("select count(*) from horariosa"), 0);
    // An interval that cannot make slots never reaches the database either.
    w.AlManana.fin->setTime(QTime(13, 0));
    w.AlManana.ini->setTime(QTime(14, 0));
    w.BbGuardar->click();
    EXPECT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(app.Count("select count(*) from horariosa"), 0);
    // Cancelling closes the entry and brings back the "Nuevo" button.
    w.BbCancelar->click();
    EXPECT_TRUE(w.BbNuevo->isVisible());
  }
}

// The fixed schedule makes Monday a working day from 09:00 to 14:00 every 20, and Tuesday the 2nd
// is a holiday. The menu offers different entries for a fixed day, a holiday, a day outside the
// fixed schedule and a day that already has its own row.
TEST(TfagMantagendas, TheDayMenuFollowsTheCellAndEachEntryChangesIt) {
  const QDate lunes = LunesUno();
  TestApp app;
  Agenda(app, 50, "SALA 1");
  // The times are stored as datetimes on 30/12/1899; only the time of day is set.
  app.Exec("update agendas set dia1=1,d1mi=?,d1mf=?,d1mint='20' where id=50",
           {QDateTime(QDate(1899, 12, 30), QTime(9, 0)), QDateTime(QDate(1899, 12, 30), QTime(14, 0))});
  app.Exec("insert into horariosa (id,agenda,fecha) values (900,0,?)", {lunes.addDays(1)});  // Tuesday 2nd: holiday
  MessageRecorder rec;
  TfagMantagendas w;
  w.PageControl1->setCurrentWidget(w.TsAleatorio);
  Mes(w, lunes);
  EXPECT_EQ(Entradas(w, lunes), QStringList({"No pasa consulta", "Pasa consulta con otro horario"}));
  EXPECT_EQ(Entradas(w, lunes.addDays(1)), QStringList{"Pasa consulta"});
  EXPECT_EQ(Entradas(w, lunes.addDays(2)), QStringList{"Pasa consulta"});
  // A fixed working day with no row of its own is yellow.
  EXPECT_EQ(Fondo(w, lunes), QColor(0xFF, 0xFF, 0x00));

  // "No pasa consulta" on a fixed working day: orange; "Eliminar": yellow again.
  Entradas(w, lunes);
  w.miNoPasa->trigger();
  EXPECT_EQ(Filas(app, 50), QStringList{"01N"});
  // A non-consulting row on a fixed day turns the cell orange, and its menu then offers only
  // "Eliminar".
  EXPECT_EQ(Fondo(w, lunes), QColor(0xFF, 0x74, 0x00));
  EXPECT_EQ(Entradas(w, lunes), QStringList{"Eliminar"});
  w.miEliminar->trigger();
  EXPECT_EQ(app.Count("select count(*) from horariosa where agenda=50"), 0);
  EXPECT_EQ(Fondo(w, lunes), QColor(0xFF, 0xFF, 0x00));

  // "Pasa consulta" on the holiday writes an "S" row, and the cell turns lime.
  Entradas(w, lunes.addDays(1));
  w.miPasa->trigger();
  // "Pasa consulta" swaps the date-range panel for the hours panel.
  EXPECT_TRUE(w.PnHorario->isVisibleTo(&w));
  EXPECT_FALSE(w.PnFechas->isVisibleTo(&w));
  w.AlTarde.ini->setTime(QTime(16, 0));
  w.AlTarde.fin->setTime(QTime(18, 0));
  w.BbGuardar->click();
  // Only the afternoon was set and the interval was left alone; the row stores "30", the same
  // default the fixed schedule shows before any change.
  EXPECT_EQ(Filas(app, 50), QStringList{"02S30"});
  EXPECT_EQ(Fondo(w, lunes.addDays(1)), QColor(0x00, 0xFF, 0x00));
  // Its hours changed: the same row.
  EXPECT_EQ(Entradas(w, lunes.addDays(1)), QStringList({"Pasa consulta con otro horario", "Eliminar"}));
  w.miPasaOtro->trigger();
  // "Pasa consulta con otro horario" reloads the row's stored hours into the form.
  EXPECT_EQ(w.AlTarde.ini->time(), QTime(16, 0));
  w.AlManana.intervalo->setCurrentText("10");
  w.BbGuardar->click();
  // Saving again rewrites the existing row, so there is still one row for the 2nd, now with
  // interval 10.
  EXPECT_EQ(Filas(app, 50), QStringList{"02S10"});
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join('|').toStdString();
}

TEST(TfagMantagendas, LeavingTheFixedScheduleWithNoDiscardsEverythingAndYesSavesEverything) {
  TestApp app;
  Agenda(app, 50, "SALA 1");
  MessageRecorder rec;
  {
    TfagMantagendas w;
    // The title is built from the name of the agenda's doctor row.
    EXPECT_EQ(w.windowTitle(), "Agenda de SALA 1");
    w.PageControl1->setCurrentWidget(w.TsHorarioFijo);
    w.CbDia[0]->setChecked(true);
    w.FijoManana[0].intervalo->setCurrentText("15");
    // Any change on the fixed-schedule page enables its save button.
    EXPECT_TRUE(w.BbGuardarHorario->isEnabled());
    rec.Answer(mbNo);
    w.PageControl1->setCurrentWidget(w.TsObs);
    // Leaving the page with unsaved changes asks; answering No leaves the database at its defaults
    // (dia1=0, interval '30') and unticks the day on return.
    EXPECT_EQ(rec.Texts(), QStringList{"Tiene cambios sin guardar\n\n¿ Desea guardar los cambios antes de salir ?"});
    EXPECT_EQ(app.Count("select count(*) from agendas where id=50 and dia1=0 and d1mint='30'"), 1);
    w.PageControl1->setCurrentWidget(w.TsHorarioFijo);
    EXPECT_FALSE(w.CbDia[0]->isChecked());

    w.CbDia[0]->setChecked(true);
    w.FijoManana[0].ini->setTime(QTime(9, 0));
    w.FijoManana[0].fin->setTime(QTime(14, 0));
    w.FijoManana[0].intervalo->setCurrentText("15");
    rec.Answer(mbYes);
    // With Yes, leaving the page saves Monday 09:00-14:00 every 15 and flags a reload. The checks
    // after the block show the save outlived the window.
    w.PageControl1->setCurrentWidget(w.TsAgendas);
    EXPECT_TRUE(w.swRecargar);
  }
  EXPECT_EQ(app.Count("select count(*) from agendas where id=50 and dia1=1 and d1mint='15'"), 1);
  // The end time comes back as a datetime on the same 30/12/1899 date part.
  EXPECT_EQ(TestApp::Text("select d1mf from agendas where id=50"), "30/12/1899 14:00:00");

  // A start after the end is refused at "Guardar cambios".
  rec.messages.clear();
  TfagMantagendas w;
  w.PageControl1->setCurrentWidget(w.TsHorarioFijo);
  // A morning start of 15:00 against the stored end of 14:00 is refused at save, and the stored
  // start stays at 09:00.
  w.FijoManana[0].ini->setTime(QTime(15, 0));
  w.BbGuardarHorario->click();
  EXPECT_EQ(rec.Texts(), QStringList{"La hora de inicio de la mañana de Lunes debe ser anterior a la hora de fin."});
  EXPECT_EQ(TestApp::Text("select d1mi from agendas where id=50"), "30/12/1899 09:00:00");

  // The notes are kept when the window closes, without their trailing empty lines.
  w.PageControl1->setCurrentWidget(w.TsObs);
  w.MemoObs->setPlainText("Trae volante\n\n");
  rec.Answer(mbNo);  // the fixed schedule's change is dropped
  // Closing with pending schedule changes asks again; No drops them, while the notes are saved
  // with their trailing blank lines removed.
  w.reject();
  EXPECT_EQ(TestApp::Text("select cast(obs as varchar(100)) from agendas where id=50"), "Trae volante");
  EXPECT_EQ(TestApp::Text("select d1mi from agendas where id=50"), "30/12/1899 09:00:00");
}

TEST(TfagMantagendas, AUserWithoutAccessSeesOnlyTheAgendasPageAndRightsHideTheSaves) {
  // TestApp gets the user id 7 so that the logged-in user is not the administrator and access rows
  // decide what is shown.
  TestApp app(7);
  app.AddUser(7, "DR. SIETE", "clave7");
  Agenda(app, 50, "SALA 1");
  klConfig->Usuario.Nombre = "DR. SIETE";
  {
    TfagMantagendas w;
    EXPECT_EQ(w.GbAgendas->title(),
              "No tiene acceso a ninguna agenda. El médico titular de la agenda correspondiente debe autorizarle.");
    // With no accesos row, every tab after the first one is hidden.
    for (int i = 1; i < w.PageControl1->count(); ++i) EXPECT_FALSE(w.PageControl1->isTabVisible(i)) << i;
  }
  app.Exec("insert into accesos (idagenda,idusuario) values (50,7)");
  // Access is now granted, but the rights to change schedules and users are both off.
  klConfig->Agenda.PermisoHorarios = false;
  klConfig->Agenda.PermisoUsuarios = false;
  TfagMantagendas w;
  w.show();
  EXPECT_EQ(w.GbAgendas->title(), "Agendas a las que tiene acceso DR. SIETE");
  EXPECT_TRUE(w.PageControl1->isTabVisible(3));
  w.PageControl1->setCurrentWidget(w.TsUsuarios);
  // Without the users right the list is read-only and its save is hidden; without the schedules
  // right the fixed days are disabled and "Nuevo" is hidden, while "Ver" stays available.
  EXPECT_FALSE(w.ClbUsuarios->isEnabled());
  EXPECT_FALSE(w.BbGuardaAccesos->isVisible());
  w.PageControl1->setCurrentWidget(w.TsHorarioFijo);
  EXPECT_FALSE(w.BbGuardarHorario->isVisible());
  EXPECT_FALSE(w.CbDia[0]->isEnabled());
  w.PageControl1->setCurrentWidget(w.TsAleatorio);
  EXPECT_FALSE(w.BbNuevo->isVisible());
  EXPECT_TRUE(w.BbVer->isVisible());
}

TEST(TfagMantagendas, TheAccessListIsRewrittenWhole) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "clave7");
  app.AddUser(8, "DR. OCHO", "clave8");
  Agenda(app, 50, "SALA 1");
  app.Exec("insert into accesos (idagenda,idusuario) values (50,8)");
  MessageRecorder rec;
  TfagMantagendas w;
  w.PageControl1->setCurrentWidget(w.TsUsuarios);
  // Two users were added and the list shows exactly those two.
  ASSERT_EQ(w.ClbUsuarios->count(), 2);  // not the agenda without a doctor
  EXPECT_EQ(w.LbUsuarios->text(), "Usuarios que tienen acceso a la agenda de SALA 1");
  EXPECT_FALSE(w.BbGuardaAccesos->isEnabled());
  EXPECT_EQ(w.ClbUsuarios->item(0)->text(), "DR. OCHO");
  // A user with an accesos row for the agenda starts ticked; the save button is enabled only once
  // a tick changes.
  EXPECT_EQ(w.ClbUsuarios->item(0)->checkState(), Qt::Checked);
  w.ClbUsuarios->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(w.BbGuardaAccesos->isEnabled());
  w.ClbUsuarios->item(1)->setCheckState(Qt::Checked);
  w.BbGuardaAccesos->click();
  // Saving leaves exactly the ticked users: user 8's row is gone and user 7's is added, so the
  // list replaces the stored rows.
  EXPECT_EQ(app.Count("select count(*) from accesos where idagenda=50"), 1);
  EXPECT_EQ(app.Count("select count(*) from accesos where idagenda=50 and idusuario=7"), 1);
  EXPECT_FALSE(w.BbGuardaAccesos->isEnabled());
}

TEST(TfAgAleatorios, FiltersChooseWhatTheBulkDeleteTakes) {
  const QDate lunes = LunesUno();
  TestApp app;
  Agenda(app, 50, "SALA 1");
  // Tuesdays 2nd and 9th do not consult, Tuesday 16th does, Wednesday 3rd does not.
  int id = 100;
  // These get ids 100 to 103 in that order. Row 200 is dated three days ago, so the window, which
  // lists from today on, leaves it out.
  for (const auto& [dia, viene] : std::vector<std::pair<int, const char*>>{{2, "N"}, {9, "N"}, {16, "S"}, {3, "N"}})
    app.Exec("insert into horariosa (id,agenda,fecha,viene,d1mi,d1mf,d1mint) values (?,50,?,?,?,?,'20')",
             {id++, lunes.addDays(dia - 1), viene, QDateTime(QDate(1899, 12, 30), QTime(9, 0)),
              QDateTime(QDate(1899, 12, 30), QTime(11, 0))});
  app.Exec("insert into horariosa (id,agenda,fecha,viene) values (200,50,?,'N')", {QDate::currentDate().addDays(-3)});
  MessageRecorder rec;
  TfAgAleatorios w;
  w.IdAgenda = 50;
  w.NomAgenda = "SALA 1";
  w.show();
  EXPECT_EQ(w.windowTitle(), "Horario aleatorio de hoy en adelante SALA 1");
  EXPECT_EQ(w.Filas().size(), 4);  // not the past one
  EXPECT_EQ(w.LbEstado->text(), "Total apuntes : 4");
  // Rows are shown by date (2nd, 3rd, 9th, 16th), so row 3 is the consulting 16th with its hours
  // and interval; row 0 is a non-consulting day and its hours cell stays empty.
  EXPECT_EQ(w.DBGrid1->item(3, 3)->text(), "09:00 - 11:00 (20)");
  EXPECT_EQ(w.DBGrid1->item(3, 2)->text(), "Si");
  EXPECT_EQ(w.DBGrid1->item(0, 3)->text(), "");
  w.CbDia->setCurrentText("Martes");
  w.CbConsulta->setCurrentText("No");
  // Tuesday plus "No" leaves the 2nd and 9th, ids 100 and 101.
  EXPECT_EQ(w.Filas().size(), 2);
  rec.Answer(mbYes);
  // After Yes, only the filtered rows are deleted: 100 and 101 go, and 102, 103 and the past row
  // 200 remain, which is 3.
  w.miTodos->trigger();
  EXPECT_EQ(rec.messages.back().text, "¿ Seguro que quiere eliminar todos los apuntes de horario aleatorio que tiene "
                                      "cargados en este momento en pantalla ?");
  EXPECT_TRUE(w.swModificado);
  EXPECT_EQ(app.Count("select count(*) from horariosa where agenda=50"), 3);
  EXPECT_EQ(app.Count("select count(*) from horariosa where id in (100,101)"), 0);
  rec.messages.clear();
  w.miTodos->trigger();
  // Nothing matches the filter any more, so a second bulk delete only reports that there is
  // nothing to delete.
  EXPECT_EQ(rec.Texts(), QStringList{"No hay ningún apunte para eliminar."});
  // One row by its button.
  w.CbDia->setCurrentText("Todos");
  w.CbConsulta->setCurrentText("Todos");
  // With the filters cleared the rows are the 3rd (id 103) and the 16th (id 102), so row 0 is id
  // 103. One listed row is left, since the past row is not counted.
  w.EliminaFila(0);
  EXPECT_EQ(app.Count("select count(*) from horariosa where id=103"), 0);
  EXPECT_EQ(w.LbEstado->text(), "Total apuntes : 1");
}

TEST(TfFestivos, APressMarksADayAndASecondPressUnmarksIt) {
  TestApp app;
  MessageRecorder rec;
  TfFestivos w;
  const QDate hoy = QDate::currentDate();
  // CalculaPosicion puts the grid cell of today's day-of-month in PosI and PosJ.
  w.frCalendario1->CalculaPosicion(hoy.day());
  const int i = w.frCalendario1->PosI, j = w.frCalendario1->PosJ;
  // The first press stores a holiday row (agenda 0) and paints the cell red; the second press
  // deletes the row and paints it white.
  w.Pulsa(i, j);
  EXPECT_EQ(app.Count("select count(*) from horariosa where agenda=0 and fecha=?", {hoy}), 1);
  EXPECT_EQ(w.frCalendario1->Calendario[size_t(i)][size_t(j)].Fondo, QColor(0xFF, 0x00, 0x00));
  w.Pulsa(i, j);
  EXPECT_EQ(app.Count("select count(*) from horariosa where agenda=0"), 0);
  EXPECT_EQ(w.frCalendario1->Calendario[size_t(i)][size_t(j)].Fondo, QColor(Qt::white));
  // Another month shows its holidays.
  app.Exec("insert into horariosa (id,agenda,fecha) values (900,0,?)", {hoy.addMonths(1)});
  // Moving to the next month reloads its holidays from the database.
  w.frCalendario1->SbMesSig->click();
  w.frCalendario1->CalculaPosicion(hoy.addMonths(1).day());
  EXPECT_TRUE(w.EsFestivo(w.frCalendario1->PosI, w.frCalendario1->PosJ));
  EXPECT_TRUE(rec.messages.empty());

  // A non-administrator without the schedules right is refused, and the holiday row stays.
  klConfig->Usuario.Id = 7;
  klConfig->Agenda.PermisoHorarios = false;
  w.Pulsa(w.frCalendario1->PosI, w.frCalendario1->PosJ);
  EXPECT_EQ(rec.Texts(), QStringList{"No tiene permiso para modificar los horarios de las agendas."});
  EXPECT_EQ(app.Count("select count(*) from horariosa where agenda=0"), 1);
}

TEST(TfAgendasNomed, TheListAndItsEditorFollowTheRules) {
  // TestApp gets the id -1 for the logged-in user; the final part of the test switches to user 7,
  // who may not create agendas.
  TestApp app(-1);
  app.AddUser(7, "DR. SIETE", "clave7");
  Agenda(app, 50, "SALA 1");
  MessageRecorder rec;
  TfAgendasNomed w;
  // The default filter "G" lists only the general agenda. "Todas" also lists the doctor that
  // AddUser created, which makes 2.
  EXPECT_EQ(w.Filtro(), "G");
  ASSERT_EQ(w.Filas().size(), 1);
  w.SbTodas->click();
  EXPECT_EQ(w.Filas().size(), 2);
  // The handler is registered before the click that opens the modal dialog. The name is compared
  // regardless of case and stored in upper case, as is the specialty.
  WhenModal<TfAgendasNomedIntro>([](TfAgendasNomedIntro* d) {
    EXPECT_EQ(d->windowTitle(), "Nueva agenda");
    d->EdNombre->setText("sala 1");
    d->BbGuardar->click();  // refused: the name exists
    d->EdNombre->setText("sala 2");
    d->CbEspecialidad->setCurrentText("curas");
    d->BbGuardar->click();
  });
  w.SbNuevo->click();
  EXPECT_EQ(rec.Texts(), QStringList{"Ya existe un médico/agenda con ese nombre"});
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
  EXPECT_EQ(TestApp::Text("select especialidad from medicos where nombre='SALA 2'"), "CURAS");
  EXPECT_EQ(w.Filas().size(), 3);
  // A doctor's agenda is not edited here.
  w.Selecciona(7);
  // User 7 is a doctor, so the editor refuses and points to the users screen instead.
  w.SbEditarClick();
  EXPECT_EQ(rec.messages.back().text,
            "Las agendas de médicos no se pueden editar.\nLos cambios se deben realizar desde la pantalla de usuarios.");
  // Deleting asks first; No keeps it.
  w.Selecciona(50);
  rec.Answer(mbNo);
  // Deleting warns that the agenda's appointments go with it; No keeps the row and Yes removes it,
  // leaving 2 listed.
  w.SbBorrarClick();
  EXPECT_EQ(rec.messages.back().text,
            "Si elimina esta agenda se borrarán también todas sus citas.\n\n¿ Seguro que quiere eliminar la agenda SALA 1 ?");
  EXPECT_EQ(app.Count("select count(*) from medicos where id=50"), 1);
  rec.Answer(mbYes);
  w.SbBorrarClick();
  EXPECT_EQ(app.Count("select count(*) from medicos where id=50"), 0);
  EXPECT_EQ(w.Filas().size(), 2);

  klConfig->Usuario.Id = 7;
  w.SbNuevoClick();
  EXPECT_EQ(rec.messages.back().text, "Sólo el administrador puede crear agendas.\n\nInicie sesión como administrador.");
  EXPECT_EQ(rec.messages.back().title, "Info");
}

TEST(TfCitaOnline, ADoubleClickTogglesAndMarkAllSetsThePage) {
  TestApp app(-1);
  // Doctor 7 starts with citaonline 5; doctor 9 is inactive.
  app.Exec("insert into medicos (id,nombre,activo,tipo,sinagenda,citaonline) values (7,'DR. SIETE','S','M','N',5)");
  app.Exec("insert into medicos (id,nombre,activo,tipo,sinagenda) values (9,'SALA INACTIVA','N','G','N')");
  MessageRecorder rec;
  TfCitaOnline w;
  ASSERT_EQ(w.Medicos().size(), 2);
  EXPECT_EQ(w.DBGridMedicos->item(0, 1)->text(), "DR. SIETE");
  // The flag becomes 1 unless it is already 1, in which case it becomes 0. So 5 becomes 1, and a
  // second call sets it to 0.
  w.Cambia(false, 0);  // 5 is not 1: it becomes 1
  EXPECT_EQ(app.Count("select citaonline from medicos where id=7"), 1);
  w.Cambia(false, 0);
  EXPECT_EQ(app.Count("select citaonline from medicos where id=7"), 0);
  w.PageControl1->setCurrentIndex(1);
  // On the second page, marking all sets citaonline on every insurer row and leaves the doctors
  // untouched; unmarking clears every insurer.
  w.BbMarcar->click();
  EXPECT_EQ(app.Count("select count(*) from seguros where citaonline=1"), app.Count("select count(*) from seguros"));
  EXPECT_EQ(app.Count("select count(*) from medicos where citaonline=1"), 0);
  w.BbDesmarcar->click();
  EXPECT_EQ(app.Count("select count(*) from seguros where citaonline=1"), 0);
  EXPECT_TRUE(rec.messages.empty());
}
