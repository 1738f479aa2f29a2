// The appointment book window and its day view, on a database made by the program's own creation code.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include "agenda/agendafeature.h"
#include "agenda/agendaprincipal.h"
#include "agenda/tdma.h"
#include "agenda/tfagenda.h"
#include "agenda/tfagendatabs.h"
#include "agenda/tstringgridcal.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/shellregistry.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/visitregistry.h"
#include "core/widgets/tklcombobox.h"
#include "librotest.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// With one agenda the book opens on it directly: the day tab takes the doctor's name and the grid
// shows today's four free slots.
TEST(TfAgendaTabs, TheMenuOpensTheBookOnTheOnlyAgendaAndClosingItsLastTabClosesIt) {
  Libro l;
  l.Agenda(5, kTodos);
  bool cerrado = false;
  ConLibro([&](TfAgendaTabs* w) {
    EXPECT_EQ(w->windowTitle(), "Agenda");
    EXPECT_EQ(w->PcPrincipal->tabText(0), "Vista diaria");
    EXPECT_EQ(w->PcPrincipal->tabText(1), "Vista semanal");
    EXPECT_TRUE(w->PcPrincipal->isTabEnabled(1));
    ASSERT_EQ(w->DiariasCount(), 1);
    TfAgenda* v = w->Diaria(0);
    EXPECT_EQ(w->PcDiaria->tabText(0), "DRA. LUNA");
    // The loaded day starts as today, and the date label shows it.
    EXPECT_EQ(v->dtFechaCargaApuntes, kHoy);
    EXPECT_EQ(v->LbFecha->text(), TextoFechaDia(kHoy));
    EXPECT_TRUE(v->imCalendario->isVisibleTo(v));
    EXPECT_EQ(Horas(v), QStringList({"09:00", "09:30", "10:00", "10:30"}));
    // A second tab closes alone; the last one closes the book.
    TfAgenda* otra = w->AddTabDiaria();
    EXPECT_EQ(w->DiariasCount(), 2);
    // The click closes only this tab; posted deferred deletes are run so the tab is gone before
    // counting.
    otra->SbCerrar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->DiariasCount(), 1);
    EXPECT_TRUE(w->isVisible());
    // Closing the last tab hides the whole window; visibility is read while the callback still has
    // the window.
    v->SbCerrar->click();
    QCoreApplication::processEvents();
    cerrado = !w->isVisible();
  });
  EXPECT_TRUE(cerrado);
  // No message box was raised along the way.
  EXPECT_TRUE(l.msgs.messages.empty()) << l.msgs.Texts().join("|").toStdString();
}

TEST(TfAgendaTabs, TheFolderServesTheMenuItemAndTheJournalButton) {
  Libro l;
  ShellRegistry r;
  RegisterAgendaFeature(r);
  // Registration adds the "miAgenda" menu handler and a visit handler under kBuscarCitaAgenda.
  EXPECT_TRUE(r.MenuHandlers().count("miAgenda"));
  EXPECT_NE(VisitRegistry::Instance().Handler(kBuscarCitaAgenda), nullptr);
}

TEST(TfAgendaTabs, WithAgendaIndepeTheMenuItemStartsCitariaInsteadOfTheWindow) {
  Libro l;
  l.Agenda(5, kTodos);
  // With Indepe the menu entry tries to start the external agenda; with no program found it shows
  // one message and opens no window.
  klConfig->Agenda.Indepe = true;
  AgendaDesdeMenu(nullptr);  // no citaria in the program folder: said, and no book in this program
  klConfig->Agenda.Indepe = false;
  ASSERT_EQ(l.msgs.messages.size(), 1u);
  EXPECT_TRUE(l.msgs.messages[0].text.startsWith("No se ha podido iniciar la agenda"));
  EXPECT_TRUE(l.msgs.messages[0].text.endsWith("No se encuentra el programa."));
  // Indepe is off again, so the same menu call opens the book on agenda 5.
  ConLibro([](TfAgendaTabs* w) { EXPECT_EQ(w->Diaria(0)->Agenda(), 5); }, [] { AgendaDesdeMenu(nullptr); });
}

TEST(TfAgenda, TheJournalHandsOverItsDoctorAndPatient) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Agenda(6, kTodos);
  ShellRegistry r;
  RegisterAgendaFeature(r);
  // The handler the visit window calls; its VisitaAbierta callbacks supply, among others, history
  // 77 and doctor 6.
  const VisitHandler* h = VisitRegistry::Instance().Handler(kBuscarCitaAgenda);
  ASSERT_NE(h, nullptr);
  // The first slot of the day is taken: the book moves to the next free one.
  l.Cita(6, kHoy, "09:00", "PAZ");
  ConLibro(
      [&](TfAgendaTabs* w) {
        TfAgenda* v = w->Diaria(0);
        EXPECT_EQ(w->paramIdAgenda, 6);
        EXPECT_EQ(w->paramNomMedico, "DR. SOL");
        EXPECT_EQ(v->Agenda(), 6);
        EXPECT_TRUE(v->ImDesdeVisitas->isVisibleTo(v));
        EXPECT_TRUE(v->ImDesdeVisitas->toolTip().contains("Historia : 77"));
        // 09:00 is taken by PAZ, so the current row is 1, the 09:30 slot.
        EXPECT_EQ(v->FilaActual(), 1);
      },
      [&] { (*h)(VisitaAbierta{nullptr, [] { return 0; }, [] { return 77; }, [] { return 6; }}); });
  // A doctor without an agenda.
  l.app.Exec("insert into medicos (id,nombre,tipo,activo) values (8,'DR. LUZ','M','S')");
  // Doctor 8 has no agendas row: the book opens with no agenda and a message says so.
  ConLibro([&](TfAgendaTabs* w) { EXPECT_EQ(w->Diaria(0)->Agenda(), 0); },
           [&] { (*h)(VisitaAbierta{nullptr, [] { return 0; }, [] { return 77; }, [] { return 8; }}); });
  EXPECT_TRUE(l.msgs.Contains("No tiene acceso a la agenda de DR. LUZ o este médico no tiene agenda."));
}

TEST(TfAgendaTabs, ClosingKeepsTheMainTransactionsContextOnlyWhenOpenedFromTheVisitWindow) {
  Libro l;
  l.Agenda(5, kTodos);
  // Runs a read on the main transaction and reports whether it is active afterwards.
  const auto abierta = [] {
    ExecMain("select count(*) from medicos");  // the visit window's reads on the main transaction
    return Tdm->Ibt.Active();
  };
  ASSERT_TRUE(abierta());
  // Opened from the visit window, closing commits retaining, so the transaction is still active.
  ConLibro([](TfAgendaTabs*) {}, [] { AbreAgendaDesdeVisitas(nullptr, 5, 0); });
  EXPECT_TRUE(Tdm->Ibt.Active());  // committed retaining
  ASSERT_TRUE(abierta());
  // Opened without a visit, closing leaves it inactive.
  ConLibro([](TfAgendaTabs*) {});
  EXPECT_FALSE(Tdm->Ibt.Active());
}

TEST(TfAgenda, AnAppointmentBookedElsewhereShowsAtTheNextRebuildAndInTheDayCount) {
  Libro l;
  l.Agenda(5, kTodos);
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    // Turns on the per-day visit counts in the calendar.
    v->CbNumVisitas->setChecked(true);
    // Another workstation books 10:00 through the data module.
    Tdma otro;
    TApunte a;
    a.IdAgenda = 5;
    a.Fecha = kHoy;
    a.HoraIni = "10";
    a.MinIni = "00";
    a.Historia = 100;
    a.Nombre = "ANA";
    a.App1 = "RUIZ";
    a.Tiempo = 30;
    QString error;
    ASSERT_TRUE(otro.InsertaApunte(a, &error)) << error.toStdString();
    EXPECT_EQ(Horas(v), QStringList({"09:00", "09:30", "10:00", "10:30"}));  // a snapshot until rebuilt
    // Pressing today rebuilds the grid from the database and picks up ANA RUIZ at 10:00.
    PulsaDia(v, kHoy);
    EXPECT_EQ(Horas(v), QStringList({"09:00", "09:30", "10:00 RUIZ, ANA", "10:30"}));
    int i = 0, j = 0;
    const TMesCalendario& cal = v->Calendario();
    // Finds today's calendar cell, whose count now includes the new appointment.
    ASSERT_TRUE(cal.BuscaCasillaDia(&i, &j, kHoy));
    EXPECT_EQ(cal.Casilla[size_t(i)][size_t(j)].NumVisitas, 1);
  });
}

TEST(TfAgenda, AMonthArrowMovesTheCalendarOnlyAndARebuildOutsideItsMonthStillHasTheSlots) {
  Libro l;
  l.Agenda(5, kTodos);
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    const QString mes = v->LbCalendario->text();
    // The next-month arrow changes the calendar label but not the loaded day.
    v->SbMesSig->click();
    EXPECT_NE(v->LbCalendario->text(), mes);
    EXPECT_EQ(v->dtFechaCargaApuntes, kHoy);
    // Another tab reloads this one for its day, which the calendar no longer shows.
    w->RefrescaAgenda(5, 5, nullptr, kHoy, kHoy);
    EXPECT_EQ(Horas(v), QStringList({"09:00", "09:30", "10:00", "10:30"}));
    // A day of the neighbouring month in the calendar does nothing.
    const TMesCalendario& cal = v->Calendario();
    // First-row cells with DiaDelMes 0 belong to the neighbouring month; Casilla columns count
    // from 1 and the grid's from 0, hence j - 1.
    for (int j = 1; j <= 7 && cal.Casilla[1][size_t(j)].DiaDelMes == 0; ++j) {
      Q_EMIT v->SgCal->cellPressed(1, j - 1);
      EXPECT_EQ(v->dtFechaCargaApuntes, kHoy);
    }
  });
  EXPECT_TRUE(l.msgs.messages.empty()) << l.msgs.Texts().join("|").toStdString();
}

TEST(TfAgenda, TheArrowKeysOnTheCalendarChangeTheDayAcrossMonths) {
  Libro l;
  l.Agenda(5, kTodos);
  // Last day of the current month; the appointment is booked on the 1st of the next one.
  const QDate fin = QDate(kHoy.year(), kHoy.month(), 1).addMonths(1).addDays(-1);
  l.Cita(5, fin.addDays(1), "09:30", "RUIZ");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    const QString mes = v->LbCalendario->text();
    // Right moves one day and Up one week back: kHoy + 1 - 7 gives kHoy - 6, and the selected
    // calendar date follows.
    QTest::keyClick(v->SgCal, Qt::Key_Right);
    EXPECT_EQ(v->dtFechaCargaApuntes, kHoy.addDays(1));
    QTest::keyClick(v->SgCal, Qt::Key_Up);
    EXPECT_EQ(v->dtFechaCargaApuntes, kHoy.addDays(-6));
    EXPECT_EQ(v->dtCalendarioFechaSeleccionada, kHoy.addDays(-6));
    // To the first day of the next month: the calendar follows.
    while (v->dtFechaCargaApuntes < fin) QTest::keyClick(v->SgCal, Qt::Key_Right);
    QTest::keyClick(v->SgCal, Qt::Key_Right);
    EXPECT_EQ(v->dtFechaCargaApuntes, fin.addDays(1));
    // The calendar turned to the new month and the grid shows its 09:30 appointment.
    EXPECT_EQ(v->Calendario().Mes, fin.addDays(1).month());
    EXPECT_NE(v->LbCalendario->text(), mes);
    EXPECT_EQ(Horas(v), QStringList({"09:00", "09:30 RUIZ, ANA", "10:00", "10:30"}));
  });
}

TEST(TfAgenda, ADoctorGetsTheOwnAgendaAmongThoseTheyMaySee) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Agenda(6, kTodos);
  // Doctor 6 may see agendas 5 and 6 through accesos.
  l.app.Exec("insert into accesos (idagenda, idusuario) values (5, 6)");
  l.app.Exec("insert into accesos (idagenda, idusuario) values (6, 6)");
  klConfig->Usuario.Id = 6;
  klConfig->Usuario.MedicoSw = true;
  ConLibro([](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    EXPECT_EQ(v->CbMed->count(), 2);
    // Of the two, the book picks the doctor's own agenda.
    EXPECT_EQ(v->Agenda(), 6);
    EXPECT_EQ(w->PcDiaria->tabText(0), "DR. SOL");
  });
  // Someone else sees only what ACCESOS lists for them.
  klConfig->Usuario.Id = 7;
  klConfig->Usuario.MedicoSw = false;
  // User 7 has no accesos rows, so the list is empty and a message says so.
  ConLibro([](TfAgendaTabs* w) { EXPECT_EQ(w->Diaria(0)->CbMed->count(), 0); });
  EXPECT_TRUE(l.msgs.Contains("No tiene acceso a ninguna agenda. Consulte con el administrador."));
}

TEST(TfAgenda, RowsOutOfPlaceShowTheirIconAndAreNumberedWhenThePracticeAsks) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Cita(5, kHoy, "10:00", "RUIZ");
  // A second appointment at 10:00 adds an extra row to the grid and shows the out-of-place icon.
  l.Cita(5, kHoy, "10:00", "SOL");
  ConLibro([](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    EXPECT_TRUE(v->imDescolocao->isVisibleTo(v));
    EXPECT_EQ(Horas(v), QStringList({"09:00", "09:30", "10:00 SOL, ANA", "10:00 RUIZ, ANA", "10:30"}));
    // Without the option the correlative number stays 0.
    EXPECT_EQ(v->Filas()[2].NumCorrelativo, 0);
  });
  // With the option the last column numbers the two appointment rows 1 and 2 and leaves the free
  // 10:30 slot blank; it is reset afterwards so later tests start without it.
  klConfig->Agenda.swNumerarCitasFDH = true;
  ConLibro([](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    const QAbstractItemModel* m = v->DBGrid1->model();
    EXPECT_EQ(m->data(m->index(2, m->columnCount() - 1)).toString(), "1");
    EXPECT_EQ(m->data(m->index(3, m->columnCount() - 1)).toString(), "2");
    EXPECT_EQ(m->data(m->index(4, m->columnCount() - 1)).toString(), "");
  });
  klConfig->Agenda.swNumerarCitasFDH = false;
}

TEST(TfAgenda, ConfigurationSaysWhenItsChangesReachTheOpenTabsAndHolidaysReloadTheAgenda) {
  Libro l;
  l.Agenda(5, kTodos);
  // The two dialogs are replaceable static callables; the originals are saved here and put back at
  // the end so other tests get them.
  const auto configuracion = TfAgenda::AbreConfiguracion;
  const auto festivos = TfAgenda::AbreFestivos;
  bool cambia = false;
  // The stub reports whether the configuration changed: false gives no message, true the info
  // about when changes apply.
  TfAgenda::AbreConfiguracion = [&](QWidget*) { return cambia; };
  // The holidays stub marks today as a holiday with an agenda-0 row.
  TfAgenda::AbreFestivos = [&](QWidget*) { l.app.Exec("insert into horariosa (id, agenda, fecha) values (1, 0, ?)", {QDateTime(kHoy, QTime(0, 0))}); };
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    ASSERT_TRUE(v->SbConfiguracion->isEnabled());
    v->SbConfiguracion->click();
    EXPECT_TRUE(l.msgs.messages.empty());
    cambia = true;
    v->SbConfiguracion->click();
    ASSERT_EQ(l.msgs.messages.size(), 1u);
    EXPECT_EQ(l.msgs.messages[0].title, "Info");
    EXPECT_EQ(l.msgs.messages[0].text,
              "Los cambios realizados en los accesos a agendas sólo se aplicarán en las nuevas pestañas que abra.\n\n"
              "Los cambios realizados en el horario fijo sólo se aplicarán en las nuevas pestañas.\n\n"
              "Los cambios realizados en el horario aleatorio se aplicarán al cambiar de fecha y en las nuevas pestañas.\n\n");
    // Today becomes a holiday: the agenda is loaded again at its next consultation day.
    v->SbFestivos->click();
    // After the holidays dialog the agenda reloads on its next consultation day, tomorrow.
    EXPECT_EQ(v->dtFechaCargaApuntes, kHoy.addDays(1));
  });
  TfAgenda::AbreConfiguracion = configuracion;
  TfAgenda::AbreFestivos = festivos;
}

TEST(TfAgenda, NextFreeSlotMovesToTheNextConsultationDay) {
  Libro l;
  l.Agenda(5, kTodos);
  for (const char* h : {"09:00", "09:30", "10:00", "10:30"}) l.Cita(5, kHoy, h, "RUIZ");
  l.Cita(5, kHoy.addDays(1), "09:00", "PAZ");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    // The next free slot is tomorrow at 09:30, row 1, since PAZ has 09:00, and the calendar moves
    // with it.
    v->acProximoHueco->trigger();
    EXPECT_EQ(v->dtFechaCargaApuntes, kHoy.addDays(1));
    EXPECT_EQ(v->dtCalendarioFechaSeleccionada, kHoy.addDays(1));
    EXPECT_EQ(v->FilaActual(), 1);
    EXPECT_EQ(v->Calendario().Mes, kHoy.addDays(1).month());
    v->acProximoHueco->trigger();  // within the day
    // Row 2, tomorrow's 10:00.
    EXPECT_EQ(v->FilaActual(), 2);
  });
  EXPECT_TRUE(l.msgs.messages.empty()) << l.msgs.Texts().join("|").toStdString();
}

TEST(TfAgenda, NextFreeSlotStopsWhenTheConsultationDaysHaveNoSlots) {
  Libro l;
  l.Agenda(5, kTodos, "00:00", "00:00");  // consults every day, without hours
  l.Cita(5, kHoy.addDays(3), "10:00", "RUIZ");  // a day with an appointment but no slot
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    EXPECT_TRUE(v->Filas().empty());
    // The search must stop instead of walking on day after day without a slot: under two seconds,
    // the day unchanged, and a message.
    QElapsedTimer t;
    t.start();
    v->acProximoHueco->trigger();
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(v->dtFechaCargaApuntes, kHoy);
  });
  EXPECT_TRUE(l.msgs.Contains("Este médico no tiene ninguna cita disponible."));
}

TEST(TfAgenda, TheNoConsultationDayWarningShowsOncePerAgenda) {
  Libro l;
  l.Agenda(5, kTodos);
  // Agenda 6 has no consultation days.
  l.Agenda(6, {});
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    EXPECT_EQ(v->Agenda(), 0);  // two agendas, the administrator is no doctor: none chosen
    // Picks agenda 6 in the combo and runs its selection handler.
    const auto elige = [](TfAgenda* t) {
      t->CbMed->SetKeyInt(6);
      t->CbMedSelect(true);
    };
    elige(v);
    EXPECT_EQ(v->BbHoy->text(), "Hoy");
    // A second tab on the same agenda must not repeat the warning.
    elige(w->AddTabDiaria());
    EXPECT_EQ(w->PcDiaria->tabText(1), "DR. SOL");
  });
  int avisos = 0;
  for (const auto& m : l.msgs.messages)
    if (m.text.startsWith("El médico DR. SOL no tiene definido ningún día de consulta.")) ++avisos;
  EXPECT_EQ(avisos, 1);
}

TEST(TfAgenda, TheDayCountsOptionIsStoredForTheUserOnlyWhenChanged) {
  Libro l;
  l.Agenda(5, kTodos);
  const auto valor = [] {
    // The stored option for user -1.
    return TestApp::Text("select valori from config2 where opcion='AgendaNumVisitas' and usu=-1");
  };
  ConLibro([&](TfAgendaTabs* w) { EXPECT_FALSE(w->Diaria(0)->CbNumVisitas->isChecked()); });
  // The first open writes "0" when the option is missing.
  EXPECT_EQ(valor(), "0");  // stored when missing
  ConLibro([&](TfAgendaTabs* w) { w->Diaria(0)->CbNumVisitas->setChecked(true); });
  // Changing the box stores "1", and the next open reads it back checked.
  EXPECT_EQ(valor(), "1");
  ConLibro([&](TfAgendaTabs* w) { EXPECT_TRUE(w->Diaria(0)->CbNumVisitas->isChecked()); });
  EXPECT_EQ(valor(), "1");
}

TEST(TfAgenda, TheGridsMenuFollowsTheAgendaAndTheRow) {
  Libro l;
  l.Agenda(5, {});
  l.Agenda(6, kTodos);
  l.Cita(6, kHoy, "09:30", "RUIZ");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    // No agenda chosen, an empty grid: only what needs neither.
    EXPECT_TRUE(v->Filas().empty());
    // Builds the popup menu's enabled state for the current agenda and row.
    v->PumAgendaPopup();
    for (QAction* a : {v->miIntroducirCita, v->miEliminarCita, v->miMarcarTodos, v->miDesmarcarTodos, v->miCortar,
                       v->miCopiar, v->miImprimirCita, v->miImprimirDia})
      EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // Paste and reserving from visits are hidden, not only disabled.
    EXPECT_FALSE(v->miPegar->isVisible());
    EXPECT_FALSE(v->miReservarcitadesdevisitas->isVisible());
    v->DobleClic();  // nothing on an empty grid
    // An agenda consulting today: a free slot, then an appointment.
    v->CbMed->SetKeyInt(6);
    v->CbMedSelect(true);
    v->SetFilaActual(0);
    v->PumAgendaPopup();
    EXPECT_TRUE(v->miIntroducirCita->isEnabled());
    EXPECT_TRUE(v->miMarcarTodos->isEnabled());
    // A free slot offers booking but not deleting.
    EXPECT_FALSE(v->miEliminarCita->isEnabled());
    v->SetFilaActual(1);
    v->PumAgendaPopup();
    EXPECT_TRUE(v->miEliminarCita->isEnabled());
    EXPECT_TRUE(v->miCopiar->isEnabled());
    EXPECT_TRUE(v->miImprimirCita->isEnabled());
    EXPECT_TRUE(v->miImprimirDia->isEnabled());
    EXPECT_NE(v->miImprimirCita->toolTip(), kProximaVersion);
    // Closes the popup that PumAgendaPopup left open.
    v->PumApuntes->hide();
    // The tool bar's printing offers the same two.
    ASSERT_TRUE(v->SbImprimir->isEnabled());
    QStringList imprimir;
    for (QAction* a : v->SbImprimir->menu()->actions()) imprimir << a->text();
    // The printing button's menu holds exactly the two printing entries.
    EXPECT_EQ(imprimir, QStringList({"Imprimir Cita", "Imprimir Dia"}));
    EXPECT_TRUE(v->SbBusquedaAvanzada->isEnabled());
  });
  EXPECT_TRUE(l.msgs.messages.empty()) << l.msgs.Texts().join("|").toStdString();
}

}  // namespace

namespace {

TEST(TfAgendaTabs, CitariasBookRefusesToCloseWhileASynchronisationRuns) {
  Libro l;
  l.Agenda(5, kTodos);
  klConfig->Agenda.Exe = true;
  // With Exe set, CreaAgendaPrincipal returns the book window; the QPointer becomes null once that
  // window is deleted.
  QPointer<QMainWindow> w = CreaAgendaPrincipal();
  auto* libro = qobject_cast<TfAgendaTabs*>(w.data());
  ASSERT_NE(libro, nullptr);
  libro->show();
  // Marks a synchronisation as running.
  libro->sincro.sync.swSyncing = true;
  libro->CierraPorMensaje();  // the "close" message: refused without a word
  EXPECT_TRUE(libro->isVisible());
  EXPECT_TRUE(l.msgs.messages.empty());
  // A normal close is refused too, this time with a message.
  libro->close();
  EXPECT_TRUE(libro->isVisible());
  // Closing the last tab is also refused, giving the second of the two identical warnings.
  libro->Diaria(0)->SbCerrar->click();  // the only day tab
  QCoreApplication::processEvents();
  EXPECT_TRUE(libro->isVisible());
  ASSERT_EQ(l.msgs.messages.size(), 2u) << l.msgs.Texts().join("|").toStdString();
  for (const auto& m : l.msgs.messages) {
    EXPECT_EQ(m.text, "El programa está sincronizando la agenda web.\n\nEspere a que finalice.");
    EXPECT_EQ(m.title, "Agenda web");
  }
  // Once the run ends the book closes, ends its session in the log, and goes away.
  const int antes = TestApp::LogCount("accion = 33 and usuario = -1");
  // SyncTerminado ends the run, so close now succeeds and the window is deleted once deferred
  // deletes run.
  libro->sincro.SyncTerminado();
  libro->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
  // One more log row with action 33 for user -1.
  EXPECT_EQ(TestApp::LogCount("accion = 33 and usuario = -1"), antes + 1);
  klConfig->Agenda.Exe = false;
}

}  // namespace
