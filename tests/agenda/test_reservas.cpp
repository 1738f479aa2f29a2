// Booking in the day view: the appointment window and the operations of the grid, with a second
// workstation writing the same agenda meanwhile.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>

#include "agenda/reservas.h"
#include "agenda/tfagapunte.h"
#include "agenda/tfagbusqueda.h"
#include "agenda/tfagemailver.h"
#include "agenda/tfsmsver.h"
#include "core/comms/tfsmsuno.h"
#include "core/comms/transfer.h"
#include "core/widgets/tfbrowseb.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tfklmessagedlg.h"
#include "core/widgets/tkleditnum.h"
#include "core/tklconfig.h"
#include "core/widgets/tklcombobox.h"
#include "librotest.h"
#include "servers.h"

namespace {

// Like the fixture's row lookup, but it also records a test failure when no row has that time. It
// still returns -1.
int FilaDe(const TfAgenda* v, const QString& hora) {
  for (int k = 0; k < int(v->Filas().size()); ++k)
    if (v->Filas()[size_t(k)].Hora == hora) return k;
  ADD_FAILURE() << "no row at " << hora.toStdString();
  return -1;
}

// Another workstation books the agenda's slot through its own connection.
void ReservaOtro(int agenda, const QDate& fecha, const QString& hora, const QString& app1, int tiempo = 30) {
  // Shared by every call in the process, so each booking from the other workstation gets a new id,
  // starting at 5001.
  static int id = 5000;
  // Writes through the other workstation's own connection, so the view under test does not see the
  // row until it reads the database again. "10:30" is split into '10' and '30'. The patient is
  // always ANA with history 200, which is why the grid shows "<surname>, ANA".
  OtroPuesto().Exec(QStringLiteral("insert into apuntes (id,idagenda,fecha,horaini,minini,historia,nombre,app1,tiempo) "
                                   "values (%1,%2,'%3','%4','%5',200,'ANA','%6',%7)")
                        .arg(++id)
                        .arg(agenda)
                        .arg(fecha.toString("yyyy-MM-dd"), hora.left(2), hora.mid(3, 2), app1)
                        .arg(tiempo));
}

// Counts the appointments at one agenda, day and start time. The day is passed as midnight and the
// time is split the same way as in ReservaOtro.
int Citas(int agenda, const QDate& fecha, const QString& hora) {
  return TestApp::Text("select count(*) from apuntes where idagenda=? and fecha=? and horaini=? and minini=?",
                       {agenda, QDateTime(fecha, QTime(0, 0)), hora.left(2), hora.mid(3, 2)})
      .toInt();
}

// Counts through the test's own database connection.
int Cuenta(Libro& l, const QString& sql, const std::vector<QVariant>& p = {}) { return l.app.Count(sql, p); }

// While it lives, the agendas `donde` selects synchronise with the web appointments, at an address
// where nothing answers.
struct CitaWeb {
  // An empty donde updates every agenda. " where id=5" limits synchronisation to agenda 5.
  CitaWeb(Libro& l, const QString& donde = {}) {
    l.app.Exec("update agendas set usunetcita='u', pwdnetcita='p', swnetcita='S'" + donde);
    klConfig->Agenda.NetcitaUrl = "http://127.0.0.1:9/";
  }
  // Clears only the URL. The agenda columns set above stay as they were written.
  ~CitaWeb() { klConfig->Agenda.NetcitaUrl.clear(); }
};

// The tab shows the agenda `id`.
void MuestraAgenda(TfAgenda* v, int id) {
  // Sets the combo's key and then runs the selection handler, as if the user had picked the
  // agenda.
  v->CbMed->SetKeyInt(id);
  v->CbMedSelect(true);
}

// The appointment window of the next double click (or other opener), answered by `act`.
void ConApunte(const std::function<void(Tfagapunte*)>& act) {
  // act is copied into the handler because ConApunte returns before the window opens, and a
  // caller's temporary function would already be gone by then.
  WhenModal<Tfagapunte>([act](Tfagapunte* w) {
    act(w);
    // Leaves through Salir when act did not close the window, so the double click or other opener
    // can return.
    if (w->isVisible()) w->BbSalir->click();
  });
}

TEST(Reservas, ASlotBookedElsewhereAfterTheDayLoadedIsRefusedAndTheGridShowsIt) {
  Libro l;
  l.Agenda(5, kTodos);
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    ASSERT_EQ(Horas(v), QStringList({"09:00", "09:30", "10:00", "10:30"}));
    // Booked after the day was loaded, so the grid still shows 10:00 as free.
    ReservaOtro(5, kHoy, "10:00", "RUIZ");
    v->SetFilaActual(FilaDe(v, "10:00"));
    v->DobleClic();  // no window opens: the slot is gone
    EXPECT_TRUE(l.msgs.Contains(kHuecoOcupado));
    // The refusal reloads the day: the other booking shows up, and the current row stays on 10:00.
    EXPECT_EQ(Horas(v), QStringList({"09:00", "09:30", "10:00 RUIZ, ANA", "10:30"}));
    EXPECT_EQ(v->Filas()[size_t(v->FilaActual())].Hora, "10:00");
  });
  // Only the other workstation's row exists. Nothing was booked from this view.
  EXPECT_EQ(Cuenta(l, "select count(*) from apuntes"), 1);
}

TEST(Reservas, ASlotTakenWhileTheWindowIsOpenIsRefusedAtGuardar) {
  Libro l;
  l.Agenda(5, kTodos);
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    v->SetFilaActual(FilaDe(v, "10:00"));
    bool visto = false;
    ConApunte([&](Tfagapunte* a) {
      visto = true;
      EXPECT_EQ(a->windowTitle(), "Nueva cita");
      // A new appointment hides the group with its creation details.
      EXPECT_FALSE(a->GbCreada->isVisible());
      a->DbEdNombre->setText("EVA");
      // The slot is taken between opening the window and saving, so the check must happen again at
      // Guardar.
      ReservaOtro(5, kHoy, "10:00", "RUIZ");
      a->BbGuardar->click();
      // The refused save still closes the window.
      EXPECT_FALSE(a->isVisible());
    });
    v->DobleClic();
    EXPECT_TRUE(visto);
    EXPECT_TRUE(l.msgs.Contains(kHuecoOcupado));
    EXPECT_EQ(Horas(v), QStringList({"09:00", "09:30", "10:00 RUIZ, ANA", "10:30"}));
  });
  // The slot keeps exactly one appointment, the other workstation's.
  EXPECT_EQ(Citas(5, kHoy, "10:00"), 1);
}

TEST(Reservas, TextBlocksPastesAndTheVisitPatientNeverTakeASlotTakenMeanwhile) {
  Libro l;
  l.Agenda(5, kTodos);
  // Tomorrow's appointment is the source of the copy further down.
  l.Cita(5, kHoy.addDays(1), "09:00", "PAZ");
  // Patient 77 is the one the visit window hands to the book below.
  l.app.Exec("insert into pacientes (historia, nombre, app1) values (77, 'LUIS', 'GIL')");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    // A text block skips the slot booked after the day loaded.
    ReservaOtro(5, kHoy, "09:30", "RUIZ");
    AnswerInputBox("VACACIONES", false, [](TfInputbox* b) {
      EXPECT_EQ(b->windowTitle(), "Poner Texto a  Todos");
      EXPECT_EQ(b->Label1->text(), "Texto (vacaciones, baja ...)");
    });
    v->PonTexto();
    // The block fills only the rows still free in the database. The 09:30 booking made after the
    // day loaded is kept.
    EXPECT_EQ(Horas(v), QStringList({"09:00 VACACIONES", "09:30 RUIZ, ANA", "10:00 VACACIONES", "10:30 VACACIONES"}));
    // The text to remove is matched without regard to case.
    AnswerInputBox("vacaciones");  // whatever the case
    v->QuitaTexto();
    EXPECT_EQ(Horas(v), QStringList({"09:00", "09:30 RUIZ, ANA", "10:00", "10:30"}));

    // A paste on a slot booked meanwhile is refused and the buffer kept.
    v->CargaApuntes(5, true, kHoy.addDays(1));
    v->SetFilaActual(0);
    v->Copia(false);
    v->CargaApuntes(5, true, kHoy);
    v->SetFilaActual(FilaDe(v, "10:00"));
    ReservaOtro(5, kHoy, "10:00", "SOL");
    l.msgs.messages.clear();
    v->Pega();
    EXPECT_TRUE(l.msgs.Contains(kHuecoOcupado)) << l.msgs.Texts().join("|").toStdString();
    // A refused paste keeps the buffer, so the paste can be tried on another slot.
    EXPECT_NE(w->CopyPaste->Id, 0);
    EXPECT_EQ(Horas(v), QStringList({"09:00", "09:30 RUIZ, ANA", "10:00 SOL, ANA", "10:30"}));

    // The visit window's patient on a slot booked meanwhile: refused, the patient kept.
    w->paramIdAgenda = 5;
    w->paramHistoria = 77;
    v->SetFilaActual(FilaDe(v, "10:30"));
    ReservaOtro(5, kHoy, "10:30", "LUZ");
    l.msgs.messages.clear();
    v->ReservaDesdeVisitas();
    EXPECT_TRUE(l.msgs.Contains(kHuecoOcupado));
    // The patient is kept after the refusal, so the booking can be retried elsewhere.
    EXPECT_EQ(w->paramHistoria, 77);
    // On a free slot it books the patient's data at once.
    v->SetFilaActual(FilaDe(v, "09:00"));
    v->ReservaDesdeVisitas();
    EXPECT_EQ(Horas(v).first(), "09:00 GIL, LUIS");
    // A successful booking clears the patient, so it cannot be booked twice.
    EXPECT_EQ(w->paramHistoria, 0);
  });
  // Every slot ends with exactly one appointment, so none of the three operations double-booked a
  // slot.
  for (const char* h : {"09:00", "09:30", "10:00", "10:30"}) EXPECT_EQ(Citas(5, kHoy, h), 1) << h;
}

TEST(Reservas, ACutAppointmentPastedWhereItDoesNotFitAsksHowLong) {
  Libro l;
  // Slots of 15 minutes, so a 20-minute appointment spans 09:00 and a continuation row at 09:15.
  l.Agenda(5, kTodos, "09:00", "11:00", 15);
  l.Cita(5, kHoy, "09:00", "RUIZ", 100, 20);
  const int id = Cuenta(l, "select max(id) from apuntes");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    ASSERT_EQ(Horas(v).mid(0, 3), QStringList({"09:00 RUIZ, ANA", "09:15 * * * * *", "09:30"}));
    v->SetFilaActual(1);  // the continuation row cuts its appointment
    // true cuts the appointment. The buffer keeps its id and its duration.
    v->Copia(true);
    EXPECT_EQ(w->CopyPaste->Id, id);
    EXPECT_EQ(w->CopyPaste->Tiempo, 20);
    EXPECT_TRUE(v->ImCopyPaste->isVisibleTo(v));
    EXPECT_TRUE(v->ImCopyPaste->toolTip().startsWith("Tiene una cita disponible para pegar. (cortar)\nPaciente : RUIZ, ANA"));
    // Answers the duration question. 20 minutes is not a whole number of 15-minute slots, so it
    // offers one slot (15) or two slots (30), with cancel as the default.
    const auto elige = [](int opcion) {
      WhenModal<TfklMessageDlg>([opcion](TfklMessageDlg* d) {
        EXPECT_EQ(d->windowTitle(), "Atención");
        ASSERT_EQ(d->OptionCount(), 3);
        EXPECT_EQ(d->OptionText(0), "Nada, cancelar la operación");
        EXPECT_EQ(d->OptionText(1), "Pegamos y reducimos la duración de la cita a 15 minutos");
        EXPECT_EQ(d->OptionText(2), "Pegamos y ampliamos la duración de la cita a 30 minutos");
        EXPECT_EQ(d->ItemIndex(), 0);
        d->SetItemIndex(opcion);
        d->BbOk->click();
      });
    };
    v->SetFilaActual(FilaDe(v, "10:00"));
    // Cancelling leaves the buffer full and the appointment where it was.
    elige(0);
    v->Pega();
    EXPECT_EQ(w->CopyPaste->Id, id);  // cancelled: nothing moved
    EXPECT_EQ(TestApp::Text("select horaini from apuntes where id=?", {id}), "09");
    v->SetFilaActual(FilaDe(v, "10:00"));
    // Option 2 extends the appointment to two slots.
    elige(2);
    v->Pega();
    EXPECT_EQ(w->CopyPaste->Id, 0);
    EXPECT_FALSE(v->ImCopyPaste->isVisibleTo(v));
    // The current row follows the moved appointment.
    EXPECT_EQ(v->Filas()[size_t(v->FilaActual())].Id, id);
    // The old slots are free again, and the new place shows the appointment with its continuation
    // row.
    EXPECT_EQ(Horas(v).mid(0, 2), QStringList({"09:00", "09:15"}));
    EXPECT_EQ(Horas(v).mid(4, 3), QStringList({"10:00 RUIZ, ANA", "10:15 * * * * *", "10:30"}));
  });
  // Hour '10', minute '00' and the chosen 30 minutes give "10:00 30".
  EXPECT_EQ(TestApp::Text("select horaini || ':' || minini || ' ' || tiempo from apuntes where id=?", {id}), "10:00 30");
  // A cut moves the row. It never leaves a second copy behind.
  EXPECT_EQ(Cuenta(l, "select count(*) from apuntes"), 1);
}

TEST(Reservas, PastingOntoAnOccupiedRowPutsItOutOfScheduleAtThatTimeAndACopyLeavesTheOriginal) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Cita(5, kHoy, "09:00", "RUIZ");
  l.Cita(5, kHoy, "10:00", "SOL");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    v->SetFilaActual(0);
    v->Copia(false);
    v->SetFilaActual(FilaDe(v, "10:00"));
    v->Pega();
    // Pasted on an occupied row, the copy becomes an extra out-of-schedule appointment at that
    // row's time, listed before SOL.
    EXPECT_EQ(Horas(v), QStringList({"09:00 RUIZ, ANA", "09:30", "10:00 RUIZ, ANA", "10:00 SOL, ANA", "10:30"}));
    v->PumAgendaPopup();
    // The paste empties the buffer of a copy, so the menu no longer offers to paste again.
    EXPECT_FALSE(v->miPegar->isVisible());  // one copy, one paste
  });
  // The out-of-schedule copy has a duration of 1 minute.
  EXPECT_EQ(TestApp::Text("select tiempo from apuntes where app1='RUIZ' and horaini='10'"), "1");
  // A copy keeps the original at 09:00, so there are two RUIZ rows.
  EXPECT_EQ(Cuenta(l, "select count(*) from apuntes where app1='RUIZ'"), 2);
}

TEST(Reservas, HourAndMinuteAreCheckedAtGuardar) {
  Libro l;
  l.Agenda(5, kTodos);
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    v->SetFilaActual(FilaDe(v, "09:30"));
    ConApunte([&](Tfagapunte* a) {
      // Opened through CitaFueraHorario, the window lets the user type the hour and fills it in
      // from the current row, 09:30.
      EXPECT_EQ(a->windowTitle(), "Nueva cita fuera de horario");
      EXPECT_TRUE(a->EdHora->isEnabled());
      EXPECT_EQ(a->EdHora->text(), "09");
      EXPECT_FALSE(a->PnDuracion->isVisible());
      a->DbEdNombre->setText("EVA");
      const struct {
        const char *hora, *minuto, *mensaje;
      } casos[] = {
          {"24", "00", "La hora o los minutos son incorrectos."},
          {"10", "60", "La hora o los minutos son incorrectos."},
          {"-1", "00", "La hora o los minutos son incorrectos."},
          {"", "15", "No se puede guardar una cita sin hora o minutos."},
      };
      for (const auto& c : casos) {
        l.msgs.messages.clear();
        a->EdHora->setText(c.hora);
        a->EdMin->setText(c.minuto);
        a->BbGuardar->click();
        ASSERT_EQ(l.msgs.messages.size(), 1u) << c.hora << ":" << c.minuto;
        EXPECT_EQ(l.msgs.messages[0].text,
                  QString(c.mensaje) + "\n\nIntroduzca una hora o clique el botón \"Salir\".");
        // Each refused save keeps the window open, and nothing is stored.
        EXPECT_TRUE(a->isVisible());
      }
      EXPECT_EQ(Cuenta(l, "select count(*) from apuntes"), 0);
      // Single digits are accepted and stored padded: "7" and "5" become 07:05.
      a->EdHora->setText("7");
      a->EdMin->setText("5");
      a->BbGuardar->click();
      EXPECT_FALSE(a->isVisible());
    });
    v->CitaFueraHorario();
    EXPECT_EQ(Horas(v).first(), "07:05 EVA");
  });
  // An appointment made out of schedule gets a duration of 1 minute, as with the pasted copy
  // above.
  EXPECT_EQ(TestApp::Text("select horaini || minini || ' ' || tiempo from apuntes"), "0705 1");
}

TEST(Reservas, ANameIsNeededAndAnUnchangedSaveStoresNothing) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Cita(5, kHoy, "09:00", "RUIZ");
  // Notes that do not come back byte for byte, an insurer the list lacks: still nothing changed.
  l.app.Exec("update apuntes set usrins=-2, fecins='2026-05-04 08:07', seguro=99, "
             "obs='ayunas' || ascii_char(13) || ascii_char(10) || 'traer informe'");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    v->SetFilaActual(FilaDe(v, "09:30"));
    ConApunte([&](Tfagapunte* a) {
      // A new appointment with no name is refused and the window stays open. ConApunte then leaves
      // through Salir.
      a->BbGuardar->click();
      EXPECT_TRUE(l.msgs.Contains("No se puede guardar una cita sin nombre de paciente.\n\nIntroduzca el nombre o "
                                  "clique el botón \"Salir\"."));
      EXPECT_TRUE(a->isVisible());
    });
    v->DobleClic();
    v->SetFilaActual(0);
    ConApunte([&](Tfagapunte* a) {
      EXPECT_EQ(a->windowTitle(), "Modificando cita");
      // The creator id -2 is shown as an online appointment, and a row with no modifier reads "Sin
      // modificación".
      EXPECT_EQ(a->LbModificada->text(), "Sin modificación");
      EXPECT_EQ(a->LbCreada->text(), "04/05/2026 08:07 Cita Online");
      a->BbGuardar->click();
      // Saving an untouched appointment records no change, even with the CR LF notes and the
      // insurer missing from the list.
      EXPECT_EQ(a->Modificado, 0);
    });
    v->DobleClic();
  });
  // No modifier is written, so usrmod stays null and reads as 0.
  EXPECT_EQ(TestApp::Text("select coalesce(usrmod, 0) from apuntes"), "0");
  EXPECT_EQ(Cuenta(l, "select count(*) from apuntes"), 1);
}

TEST(Reservas, AnEditOfARowChangedElsewhereIsRefusedAndKeepsTheOtherChange) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Cita(5, kHoy, "09:00", "RUIZ");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    v->SetFilaActual(0);
    ConApunte([&](Tfagapunte* a) {
      EXPECT_EQ(a->DbEdApp1->text(), "RUIZ");
      // The other workstation changes the row after the window read it, so the save compares
      // against data that is no longer current.
      OtroPuesto().Exec("update apuntes set app1='PEREZ'");
      a->DbEdApp1->setText("GOMEZ");
      a->BbGuardar->click();
      // The refused edit still closes the window.
      EXPECT_FALSE(a->isVisible());
    });
    v->DobleClic();
    EXPECT_TRUE(l.msgs.Contains("El registro ha sido modificado o borrado por otro usuario."))
        << l.msgs.Texts().join("|").toStdString();
    // The day is reloaded and shows the other workstation's change, which the refused edit did not
    // overwrite.
    EXPECT_EQ(Horas(v).first(), "09:00 PEREZ, ANA");
  });
  EXPECT_EQ(TestApp::Text("select app1 from apuntes"), "PEREZ");
}

TEST(Reservas, TheHistoryFieldChecksThePatient) {
  Libro l;
  l.Agenda(5, kTodos);
  l.app.Exec("insert into pacientes (historia, nombre, app1, movil, seguro, fnaci) values "
             "(100, 'LUIS', 'GIL', '600111222', 1, '1980-01-01')");
  l.app.Exec("insert into pacientes (historia, nombre, desactivado) values (101, 'A', 'S')");
  l.app.Exec("insert into pacientes (historia, nombre, lopdno) values (102, 'B', 'S')");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    v->SetFilaActual(0);
    ConApunte([&](Tfagapunte* a) {
      // Each rejected history clears the field and shows exactly one message.
      const struct {
        const char* historia;
        const char* mensaje;
      } rechazos[] = {
          {"999", "Esta historia no existe."},
          {"101", "Este paciente está desactivado y no se puede utilizar."},
          {"102", "Este paciente ha cancelado su autorización LOPD y no se puede utilizar."},
      };
      for (const auto& r : rechazos) {
        l.msgs.messages.clear();
        a->DbEdHist->setText(r.historia);
        a->SalirHistoria();
        ASSERT_EQ(l.msgs.messages.size(), 1u) << r.historia;
        EXPECT_EQ(l.msgs.messages[0].text, r.mensaje);
        EXPECT_EQ(a->DbEdHist->text(), "");
      }
      // Leaving the field empty on a new appointment marks a first visit.
      a->SalirHistoria();  // empty on a new appointment: a first visit
      EXPECT_TRUE(a->CbPrimera->isChecked());
      a->DbEdEmail->setText("yo@casa.es");
      a->DbEdHist->setText("100");
      // A valid history fills in the name, the surname and the mobile, but an e-mail the user
      // already typed is kept.
      a->SalirHistoria();
      EXPECT_EQ(a->DbEdNombre->text(), "LUIS");
      EXPECT_EQ(a->DbEdApp1->text(), "GIL");
      EXPECT_EQ(a->DbEdMovil->text(), "600111222");
      EXPECT_EQ(a->DbEdEmail->text(), "yo@casa.es");  // kept
      EXPECT_TRUE(a->LbEdad->text().startsWith("Edad : "));
      // A patient chosen in a look-up takes the phones and the insurer of the record.
      a->DbEdMovil->setText("699000000");
      // Picking from a look-up overwrites the typed mobile and also sets the record's insurer.
      a->EligePaciente(100);
      EXPECT_EQ(a->DbEdMovil->text(), "600111222");
      EXPECT_EQ(a->CbSeguro->GetKeyInt(), 1);
      a->BbGuardar->click();
    });
    v->DobleClic();
    EXPECT_EQ(Horas(v).first(), "09:00 GIL, LUIS");
  });
  // The stored row holds history 100, first visit 'S' and insurer 1.
  EXPECT_EQ(TestApp::Text("select historia || primera || seguro from apuntes"), "100S1");
}

TEST(Reservas, F1InTheHistoryFieldLooksUpThePatientBySurnames) {
  Libro l;
  l.Agenda(5, kTodos);
  l.app.Exec("insert into pacientes (historia, nombre, app1, telefono) values (100, 'LUIS', 'GIL', '911222333')");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    v->SetFilaActual(0);
    ConApunte([&](Tfagapunte* a) {
      QString titulo;
      WhenModal<TfBrowseb>([&](TfBrowseb* b) {
        titulo = b->windowTitle();
        // Return in the result grid chooses the highlighted patient and closes the look-up.
        QTest::keyClick(b->DBGrid1, Qt::Key_Return);
      });
      a->DbEdTelefono->setText("600");
      QTest::keyClick(a->DbEdHist, Qt::Key_F1);
      EXPECT_EQ(titulo, "Búsqueda de pacientes por apellidos");
      EXPECT_EQ(a->DbEdHist->text(), "100");
      EXPECT_EQ(a->DbEdApp1->text(), "GIL");
      // The typed "600" is replaced by the patient's phone.
      EXPECT_EQ(a->DbEdTelefono->text(), "911222333");  // cleared by the look-up, then the patient's
    });
    v->DobleClic();
  });
}

TEST(Reservas, TheDurationListOffersTheMultiplesThatFitAndAMissingDurationIsCompleted) {
  Libro l;
  l.Agenda(5, kTodos, "09:00", "11:00", 15);
  l.Cita(5, kHoy, "10:30", "RUIZ", 100, 15);
  // Duration 0 stands for the old appointment without one. The last check shows it stored as 15
  // afterwards.
  l.Cita(5, kHoy, "09:30", "SOL", 100, 0);  // an old appointment without a duration
  const struct {
    const char* hora;
    QStringList lista;
  } casos[] = {
      {"09:00", {"15", "30"}},
      {"09:45", {"15", "30", "45"}},
      {"09:30", {"15", "30", "45", "60"}},
  };
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    for (const auto& c : casos) {
      v->SetFilaActual(FilaDe(v, c.hora));
      QStringList lista;
      ConApunte([&](Tfagapunte* a) {
        for (int i = 0; i < a->CbTiempo->count(); ++i) lista << a->CbTiempo->itemText(i);
        EXPECT_EQ(a->CbTiempo->currentText(), "15");
      });
      v->DobleClic();
      EXPECT_EQ(lista, c.lista) << c.hora;
    }
  });
  EXPECT_EQ(TestApp::Text("select tiempo from apuntes where app1='SOL'"), "15");
}

TEST(Reservas, DeleteComparesTheStoredRowWithTheScreenUpToTheStatement) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Cita(5, kHoy, "09:00", "RUIZ");
  l.Cita(5, kHoy, "10:00", "SOL");
  const QString noCoincide = "Los datos que hay actualmente en la base de datos no coinciden";
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    // Moved by another workstation before the delete.
    OtroPuesto().Exec("update apuntes set minini='30' where app1='RUIZ'");
    v->SetFilaActual(0);
    v->EliminaCita();
    EXPECT_TRUE(l.msgs.Contains(noCoincide));
    // The refusal reloads the day, and RUIZ shows up at its new time.
    EXPECT_EQ(Horas(v), QStringList({"09:00", "09:30 RUIZ, ANA", "10:00 SOL, ANA", "10:30"}));
    // Changed while the question was on the screen: nothing is deleted.
    l.msgs.messages.clear();
    // Changes the row while the confirmation is on screen and answers yes. The stored row is then
    // compared again, after the question.
    l.msgs.onMessage = [](const RecordedMessage& m) {
      if (m.text.startsWith("¿ Seguro que quiere eliminar la cita de")) {
        OtroPuesto().Exec("update apuntes set app1='SOLA' where app1='SOL'");
        return int(mbYes);
      }
      return 0;
    };
    v->SetFilaActual(FilaDe(v, "10:00"));
    v->EliminaCita();
    l.msgs.onMessage = nullptr;
    // Two messages: the question and the mismatch.
    EXPECT_EQ(l.msgs.messages.size(), 2u);
    EXPECT_TRUE(l.msgs.Contains(noCoincide));
    EXPECT_EQ(Horas(v), QStringList({"09:00", "09:30 RUIZ, ANA", "10:00 SOLA, ANA", "10:30"}));
    // As shown: deleted with its e-mail log, and the buffer that held it emptied.
    l.app.Exec("update apuntes set emailenviado=1 where app1='SOLA'");
    l.app.Exec("insert into emaillog (id, idapunte) select 1, id from apuntes where app1='SOLA'");
    // Reloads the day so the screen matches the stored SOLA row again.
    v->CargaApuntes(5, true, kHoy);
    v->SetFilaActual(FilaDe(v, "10:00"));
    // Cuts the row first, so the delete must also empty the buffer and hide its icon.
    v->Copia(true);
    l.msgs.Answer(mbYes);
    v->EliminaCita();
    EXPECT_EQ(w->CopyPaste->Id, 0);
    EXPECT_FALSE(v->ImCopyPaste->isVisibleTo(v));
    EXPECT_EQ(Horas(v), QStringList({"09:00", "09:30 RUIZ, ANA", "10:00", "10:30"}));
  });
  EXPECT_EQ(Cuenta(l, "select count(*) from apuntes"), 1);
  EXPECT_EQ(Cuenta(l, "select count(*) from emaillog"), 0);
}

TEST(Reservas, ATextBlockIsNotEditableAndItsTextCannotBeTheContinuationMark) {
  Libro l;
  l.Agenda(5, kTodos);
  // History -1 makes this row a text block.
  l.app.Exec("insert into apuntes (id,idagenda,fecha,horaini,minini,historia,nombre) values (1,5,?,'09','00',-1,'BAJA')",
             {QDateTime(kHoy, QTime(0, 0))});
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    v->SetFilaActual(0);
    v->DobleClic();
    EXPECT_TRUE(l.msgs.Contains("Esta cita no es editable. Sólo puede eliminarla o utilizar la opción \"Quitar texto a "
                                "todos\" del menú emergente con el botón derecho del ratón."));
    // "* * * * *" is the mark of continuation rows, so it is refused as a text.
    AnswerInputBox("* * * * *");
    v->PonTexto();
    EXPECT_TRUE(l.msgs.Contains("Este texto no se puede utilizar. Elija otro."));
    // The prefilled text of the current block removes it.
    AnswerInputBox("BAJA", false, [](TfInputbox* b) { EXPECT_EQ(b->Edit1->text(), "BAJA"); });
    v->QuitaTexto();
    EXPECT_EQ(Horas(v).first(), "09:00");
  });
  EXPECT_EQ(Cuenta(l, "select count(*) from apuntes"), 0);
}

TEST(Reservas, ACutIntoAnAgendaThatDoesNotSynchroniseQueuesTheRemovalAfterTheMove) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Agenda(6, kTodos);
  // Only agenda 5 synchronises. Agenda 6 does not.
  const CitaWeb web(l, " where id=5");
  l.Cita(5, kHoy, "09:00", "RUIZ");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* a = w->Diaria(0);
    MuestraAgenda(a, 5);
    a->SetFilaActual(0);
    a->Copia(true);
    // A second tab shows agenda 6, so the move happens between two views.
    TfAgenda* b = w->AddTabDiaria();
    MuestraAgenda(b, 6);
    b->SetFilaActual(FilaDe(b, "10:00"));
    // Confirms the change of doctor that a move to another agenda asks about.
    l.msgs.Answer(mbYes);  // "Está cambiando la cita de médico."
    b->Pega();
    EXPECT_TRUE(l.msgs.Contains("        Está cambiando la cita de médico.\n\n        ¿ Desea continuar ?"));
    EXPECT_EQ(Horas(b)[2], "10:00 RUIZ, ANA");
    // The source tab is reloaded too, and its 09:00 row shows as free.
    EXPECT_EQ(Horas(a).first(), "09:00");  // the other tab followed
  });
  // Only the synchronising source agenda gets a queued web row, and none is queued for agenda 6.
  EXPECT_EQ(TestApp::Text("select idagenda || accion from netcita"), "5B");
  // The appointment is now in agenda 6 at hour 10.
  EXPECT_EQ(TestApp::Text("select idagenda || horaini from apuntes"), "610");
}

TEST(Reservas, TheAppointmentsEmailsAndSmsNeedItSavedFirst) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Cita(5, kHoy, "09:00", "RUIZ");
  // The first mail has a line marker and a picture element. The check at the end shows how each is
  // displayed.
  l.app.Exec("insert into emaillog (id, idapunte, fecha, emailto, emailtxt) select 1, id, '2026-01-02 10:00', "
             "'ana@correo.es', 'Hola$$saltolinea$$Ana<img src=\"http://127.0.0.1:9/x.png\">' from apuntes");
  l.app.Exec("insert into emaillog (id, idapunte, fecha, emailto, emailtxt) select 2, id, '2026-03-04 10:00', "
             "'otra@correo.es', 'Segundo' from apuntes");
  // There is only one appointment, so this returns its id.
  const int id = l.app.Count("select id from apuntes");
  const auto sms = [&](const char* tipo, int id2, int id3, const char* movil) {
    l.app.Exec("insert into smslog (id,tipo,idtipo1,idtipo2,idtipo3,fecha,movil,texto,resultado) "
               "values (gen_id(idsmslog,1),?,100,?,?,current_timestamp,?,'t','ok')",
               {tipo, id2, id3, movil});
  };
  // Two SMS of this appointment, then one for another appointment and one of type VIS, which the
  // list must leave out.
  sms("AG1", 0, id, "600000001");
  sms("AGM", 0, id, "600000002");
  sms("AG1", 0, id + 1, "600000003");
  sms("VIS", id, 0, "600000004");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    // The window is opened on a free row, so all three buttons below act on an appointment that is
    // not saved yet.
    v->SetFilaActual(FilaDe(v, "09:30"));
    ConApunte([&](Tfagapunte* a) {
      a->BbEnviarSms->click();
      a->BbVerSms->click();
      a->BbVerEmail->click();
    });
    v->DobleClic();
    EXPECT_TRUE(l.msgs.Contains("Debe guardar la cita antes de poder enviar un sms"));
    EXPECT_TRUE(l.msgs.Contains("Debe guardar la cita antes de poder ver los sms enviados"));
    EXPECT_TRUE(l.msgs.Contains("Debe guardar la cita antes de poder ver los correos electrónicos enviados"));
    v->SetFilaActual(0);
    QStringList textos;
    ConApunte([&](Tfagapunte* a) {
      // The SMS list: the appointment's single and bulk SMS, none of another origin.
      ASSERT_TRUE(a->BbVerSms->isEnabled());
      EXPECT_EQ(a->BbVerSms->toolTip(), "Ver SMS enviados");
      WhenModal<Tfsmsver>([&](Tfsmsver* s) {
        EXPECT_EQ(s->windowTitle(), "SMS enviados a la cita de ANA RUIZ ");
        QStringList filas;
        for (int i = 0; i < s->DBGrid1->rowCount(); ++i) filas << s->DBGrid1->item(i, 1)->text();
        // Only this appointment's two SMS appear, 600000002 above 600000001.
        EXPECT_EQ(filas, QStringList({"600000002", "600000001"}));
        s->close();
      });
      a->BbVerSms->click();
      // On a saved appointment, sending goes on to the missing SMS setup, checked after the window
      // closes.
      a->BbEnviarSms->click();
      WhenModal<TfAgEmailVer>([&](TfAgEmailVer* e) {
        EXPECT_EQ(e->windowTitle(), "Correos electrónicos enviados a la cita nº " + QString::number(id));
        ASSERT_EQ(e->DBGrid1->rowCount(), 2);
        // The later mail is listed first. Row 1 is the first mail, with the marker and the
        // picture.
        EXPECT_EQ(e->DBGrid1->item(0, 1)->text(), "otra@correo.es");
        e->DBGrid1->selectRow(1);
        textos << e->WebBrowser1->toPlainText();
        e->close();
      });
      a->BbVerEmail->click();
    });
    v->DobleClic();
    EXPECT_TRUE(l.msgs.Contains("No tiene configurado el envio de sms.\n\n"));
    ASSERT_EQ(textos.size(), 1);
    // A typed message: its lines, its text escaped (no picture element, nothing fetched).
    EXPECT_EQ(textos[0], "Hola\nAna<img src=\"http://127.0.0.1:9/x.png\">");
  });
}

// "Enviar" of the appointment window: each SMS goes through the gateway (the local server) and is
// logged, and the appointment is marked sent by the first only.
TEST(Reservas, TheAppointmentsSmsMarksItSentOnce) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Cita(5, kHoy, "09:00", "RUIZ");
  // The spaces in the mobile are removed in the send window, giving 654321987.
  l.app.Exec("update apuntes set movil='654 32 19 87', smsenviado=0");
  const int id = l.app.Count("select id from apuntes");
  HttpsStub pasarela;
  // Every request gets an HTTP 200 with a success code, so all three sends succeed.
  pasarela.answer = [](const HttpRequest&) {
    return std::pair<int, QByteArray>{200, "<response><code>0</code><message>Message has been successfully sent</message></response>"};
  };
  // Redirects the gateway's host on port 443 to the local stub, and trusts the test CA so that TLS
  // to it succeeds.
  comms::TransferHooks().ConnectTo = QStringList{"api.labsmobile.com:443:127.0.0.1:" + QString::number(pasarela.Port())};
  comms::TransferHooks().CaFile = TestCertificates::Get().caFile;
  klConfig->Sms.Usu = "cuenta";
  klConfig->Sms.Remitente = "CLINICA";
  // Provider 5 selects the gateway whose host is redirected above.
  klConfig->Sms.Proveedor = 5;
  const auto envia = [](Tfagapunte* a, const QString& texto) {
    WhenModal<TfSmsUno>([texto](TfSmsUno* s) {
      EXPECT_EQ(s->EdMovil->text(), "654321987");
      s->MemoTexto->setText(texto);
      s->BbEnviar->click();
      s->BbSalir->click();
    });
    a->BbEnviarSms->click();
  };
  QString sello;  // USRMOD and FECMOD after the first SMS
  std::vector<int> marcadas;
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    v->SetFilaActual(0);
    ConApunte([&](Tfagapunte* a) {
      envia(a, "Primero");
      // The first SMS marks the appointment as modified in the window.
      EXPECT_EQ(a->Modificado, id);
      // Records the stamp left by the first SMS, so the later sends can be shown not to change it.
      sello = TestApp::Text("select usrmod || '/' || fecmod from apuntes");
      envia(a, "Segundo");  // the same window again
    });
    v->DobleClic();
    // After the window closes, the grid row shows the sent mark.
    marcadas.push_back(v->Filas()[0].SwSmsEnviado);
    ConApunte([&](Tfagapunte* a) { envia(a, "Tercero"); });  // opened again
    v->DobleClic();
  });
  // Resets the transport hooks, so later tests connect normally.
  comms::TransferHooks() = {};
  ASSERT_EQ(pasarela.requests.size(), 3);
  EXPECT_TRUE(pasarela.requests[0].target.contains("&message=Primero"));
  // All three sends are logged as single-appointment SMS with idtipo3 holding the appointment's
  // id, in the order they were sent.
  EXPECT_EQ(TestApp::Text("select list(texto, ',') from (select texto from smslog where tipo='AG1' and idtipo1=100 "
                          "and idtipo2=0 and idtipo3=? order by id)",
                          {id}),
            "Primero,Segundo,Tercero");
  EXPECT_EQ(TestApp::Text("select smsenviado from apuntes"), "1");
  EXPECT_FALSE(sello.isEmpty());
  // The second and third sends leave the modifier and its time unchanged.
  EXPECT_EQ(TestApp::Text("select usrmod || '/' || fecmod from apuntes"), sello);
  EXPECT_EQ(marcadas, std::vector<int>({1}));  // the grid shows it
}

TEST(Reservas, ThePatientSituationIsStoredWithoutStampOrWebRow) {
  Libro l;
  l.Agenda(5, kTodos);
  const CitaWeb web(l, " where id=5");
  l.Cita(5, kHoy, "09:00", "RUIZ", 100, 60);
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    // The continuation row acts on the appointment it continues.
    v->SetFilaActual(1);  // its continuation row
    v->CambiaSituacion(3);
    EXPECT_EQ(v->Filas()[size_t(v->FilaActual())].Situacion, 3);
    // On a free slot the change does nothing.
    v->SetFilaActual(2);  // a free slot: nothing
    v->CambiaSituacion(4);
  });
  // The situation is stored without setting a modifier.
  EXPECT_EQ(TestApp::Text("select situacion || '/' || coalesce(usrmod, 0) from apuntes"), "3/0");
  // The agenda synchronises, yet no web row is queued for a change of situation.
  EXPECT_EQ(l.app.Count("select count(*) from netcita"), 0);
}

TEST(Reservas, ACutBetweenSynchronisingAgendasLeavesNoWebRowBehindARunThatStartedMeanwhile) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Agenda(6, kTodos);
  const CitaWeb web(l);
  l.Cita(5, kHoy, "09:00", "RUIZ");
  TSyncNetcita& host = SyncPrincipal();
  int runs = 0;
  // Counts the runs but never ends them, so the web rows queued by the move arrive while a run is
  // still going.
  host.Lanzar = [&](TSyncNetcita&) { ++runs; };  // a run that has not ended yet
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* a = w->Diaria(0);
    MuestraAgenda(a, 5);
    a->SetFilaActual(0);
    a->Copia(true);
    MuestraAgenda(a, 6);
    a->SetFilaActual(FilaDe(a, "10:00"));
    l.msgs.Answer(mbYes);
    a->Pega();
  });
  // The paste starts exactly one run.
  EXPECT_EQ(runs, 1);
  // Ending the run starts one more, for the rows queued while it was running. The second end
  // starts none.
  host.SyncTerminado();  // the run ends: one more for the rows queued during it
  EXPECT_EQ(runs, 2);
  host.SyncTerminado();
  host.Lanzar = nullptr;
  // The target's row comes first, then the source's, both from a single move.
  EXPECT_EQ(TestApp::Text("select list(idagenda || accion, ' ') from (select idagenda, accion from netcita order by id)"),
            "6A 5B");
}

TEST(Reservas, TheSearchFindsEveryWordOverTheAgendasAndHandsTheChoiceToTheBook) {
  // The text is split on any number of spaces and upper-cased. A blank text gives a single empty
  // word.
  EXPECT_EQ(PalabrasBusqueda("  ana   ruiz "), QStringList({"ANA", "RUIZ"}));
  EXPECT_EQ(PalabrasBusqueda("   "), QStringList({""}));
  // Surnames come before the name, joined by ", ", and blanks are trimmed. With no surnames only
  // the name is left.
  EXPECT_EQ(PacienteBusqueda(" ANA ", " RUIZ", ""), "RUIZ, ANA");
  EXPECT_EQ(PacienteBusqueda("ANA", "", " "), "ANA");
  Libro l;
  l.Agenda(5, kTodos);
  l.Agenda(6, kTodos);
  l.Cita(5, kHoy.addDays(-3), "09:00", "RUIZ");
  l.Cita(5, kHoy.addDays(2), "10:00", "RUIZ");
  l.Cita(6, kHoy.addDays(1), "09:30", "RUIZ");
  l.Cita(5, kHoy.addDays(1), "09:00", "SOL");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    v->SbBuscar->click();
    TfAgbusqueda& s = w->Busqueda();
    ASSERT_TRUE(s.isVisible());
    EXPECT_TRUE(v->SbBuscar->isChecked());
    // A search with no text is refused with a message.
    EXPECT_FALSE(s.Buscar());
    EXPECT_TRUE(l.msgs.Contains("Debe introducir un texto de búsqueda."));
    s.EdTexto->setText("ana ruiz");
    ASSERT_TRUE(s.Buscar());
    // By default the search covers both agendas and leaves out the past, so the appointment from
    // three days ago is not found.
    ASSERT_EQ(s.Resultado().size(), 2u);  // from today on, both agendas
    EXPECT_EQ(s.GrResultado->item(0, 1)->text(), "DR. SOL");
    EXPECT_EQ(s.GrResultado->item(0, 2)->text(), "RUIZ, ANA");
    EXPECT_EQ(s.GrResultado->item(1, 3)->text(), "10:00");
    s.CbAgenda->SetKeyInt(5);
    s.RbTodo->setChecked(true);
    // One agenda, all dates, and an empty word that matches every appointment with a name.
    s.EdTexto->setText("   ");  // one empty word: everything with a name
    ASSERT_TRUE(s.Buscar());
    EXPECT_EQ(s.Resultado().size(), 3u);
    // The results are ordered by date, so the past appointment comes first.
    EXPECT_EQ(s.Resultado()[0].Fecha, kHoy.addDays(-3));
    // Choosing a result loads its day in the book and moves the current row onto that appointment.
    s.Elige(1);
    EXPECT_EQ(s.BusquedaApunte, s.Resultado()[1].Id);
    EXPECT_EQ(v->dtFechaCargaApuntes, kHoy.addDays(1));
    EXPECT_EQ(v->Filas()[size_t(v->FilaActual())].Texto, "SOL, ANA");
    // An index past the results is ignored.
    s.Elige(7);  // no such row: nothing
    s.BbCerrar->click();
    // Closing the search unchecks the button that opened it.
    EXPECT_FALSE(v->SbBuscar->isChecked());
  });
}

}  // namespace
