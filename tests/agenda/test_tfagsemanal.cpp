// The week view and its operations, on a database made by the program's own creation code.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QPushButton>
#include <QTableView>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <map>

#include "agenda/reservas.h"
#include "agenda/tfagapunte.h"
#include "agenda/tfagbusqueda.h"
#include "agenda/tfagemailenviar.h"
#include "agenda/tfagendaimprimirdia.h"
#include "agenda/tfagsemanal.h"
#include "core/builtintemplates.h"
#include "core/filedialogs.h"
#include "core/report/tfklpreview.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"
#include "core/visitregistry.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tklcombobox.h"
#include "herramientas.h"
#include "librotest.h"

namespace {

// dayOfWeek runs from 1 (Monday) to 7, so on a Thursday (4) this adds -3 and lands on Monday of
// the current week.
const QDate kLunes = kHoy.addDays(1 - kHoy.dayOfWeek());

QStringList Columna(const TfAgSemanal* s, int n) {
  QStringList r;
  // A free slot reads as just its time, for example "09:00"; a booked one reads "09:15 RUIZ, ANA".
  for (const TFilaDia& f : s->Filas(n)) r << f.Hora + (f.Texto.isEmpty() ? QString() : " " + f.Texto);
  return r;
}

int FilaDe(const TfAgSemanal* s, int n, const QString& hora) {
  // Takes the first row with that time. If there is none, it records a failure and returns -1, so
  // the test goes on and fails there.
  for (int k = 0; k < int(s->Filas(n).size()); ++k)
    if (s->Filas(n)[size_t(k)].Hora == hora) return k;
  ADD_FAILURE() << "no row at " << hora.toStdString();
  return -1;
}

// The week page of the book, its first tab.
TfAgSemanal* Semanal(TfAgendaTabs* w) {
  // Index 1 of the main tabs is the week page, and exactly one week tab is expected to be open.
  w->PcPrincipal->setCurrentIndex(1);
  EXPECT_EQ(w->SemanalesCount(), 1);
  return w->Semanal(0);
}

void Elige(TfAgSemanal* s, int n, const QString& hora) {
  // idx is set before the row, because the menu actions and DiaDblClick act on the column that idx
  // holds.
  s->idx = n;
  s->SetFilaActual(n, FilaDe(s, n, hora));
}

TEST(TfAgSemanal, TheWeekShowsTheDaysWithRowsAndMergesTheAppointments) {
  Libro l;
  // Monday to Wednesday run from 09:00 to 10:00 every 15, and Tuesday also from 12:00 to 12:30.
  l.Agenda(5, {1, 2, 3}, "09:00", "10:00", 15);
  l.app.Exec("update agendas set d2ti='1899-12-30 12:00', d2tf='1899-12-30 12:30', d2tint='15' where id=5");
  l.Cita(5, kLunes, "09:15", "RUIZ", 100, 45);        // runs to the end of the morning
  l.Cita(5, kLunes.addDays(1), "09:30", "SOL", 100, 45);  // stops at the separator
  l.Cita(5, kLunes.addDays(1), "12:07", "PAZ");           // between two slots
  l.Cita(5, kLunes.addDays(2), "09:00", "LUZ", 100, 15);
  l.Cita(5, kLunes.addDays(2), "09:00", "MAR", 100, 15);  // the same time: above it
  l.Cita(5, kLunes.addDays(5), "11:00", "GIL");           // a Saturday without hours
  ConLibro([&](TfAgendaTabs* w) {
    EXPECT_TRUE(w->PcPrincipal->isTabEnabled(1));
    TfAgSemanal* s = Semanal(w);
    ASSERT_EQ(s->Agenda(), 5);
    EXPECT_EQ(w->PcSemanal->tabText(0), "DRA. LUNA");
    EXPECT_EQ(s->Semana().Lunes, kLunes);
    // RUIZ runs 45 minutes from 09:15, so the 09:30 and 09:45 slots show the continuation mark.
    EXPECT_EQ(Columna(s, 1), QStringList({"09:00", "09:15 RUIZ, ANA", "09:30 * * * * *", "09:45 * * * * *"}));
    EXPECT_EQ(Columna(s, 2),
              QStringList({"09:00", "09:15", "09:30 SOL, ANA", "09:45 * * * * *", "10:00", "12:00", "12:07 PAZ, ANA", "12:15"}));
    EXPECT_EQ(Columna(s, 3), QStringList({"09:00 MAR, ANA", "09:00 LUZ, ANA", "09:15", "09:30", "09:45"}));
    const TFilaDia& encajada = s->Filas(2)[6];
    // The inserted row has no interval of its own and a time of 1.
    EXPECT_EQ(encajada.Intervalo, 0);
    EXPECT_EQ(encajada.Tiempo, 1);
    EXPECT_EQ(Columna(s, 6), QStringList({"11:00 GIL, ANA"}));
    // Days without rows do not show.
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(s->Grid[size_t(n)]->isVisibleTo(s), n <= 3 || n == 6) << n;
    EXPECT_EQ(s->LbDia[1]->text(), "Lunes " + DateToDmy(kLunes));
    // Next week and back: the columns follow the date.
    s->SbSiguiente->click();
    EXPECT_EQ(s->Semana().Lunes, kLunes.addDays(7));
    EXPECT_EQ(Columna(s, 1), QStringList({"09:00", "09:15", "09:30", "09:45"}));
    // Away from the current week, "Actual" is enabled and the current-week label is hidden;
    // pressing it returns to kLunes and disables itself.
    EXPECT_TRUE(s->BbActual->isEnabled());
    EXPECT_FALSE(s->LbSemanaActual->isVisibleTo(s));
    s->BbActual->click();
    EXPECT_EQ(s->Semana().Lunes, kLunes);
    EXPECT_FALSE(s->BbActual->isEnabled());
  });
  EXPECT_TRUE(l.msgs.messages.empty()) << l.msgs.Texts().join("|").toStdString();
}

// A change of week repaints the columns and their titles, not the tab pages around them: a title
// that laid the page out again had them repaint the whole window.
TEST(TfAgSemanal, AChangeOfWeekRepaintsTheColumnsNotThePageAroundThem) {
  Libro l;
  l.Agenda(5, {1, 2, 3, 4, 5}, "09:00", "10:00", 15);
  ConLibro([&](TfAgendaTabs* w) {
    TfAgSemanal* s = Semanal(w);
    ASSERT_EQ(s->Agenda(), 5);
    // Two weeks of one month, neither the current one: no mark of the current week or month to change.
    const QDate miercoles(2030, 4, 3);
    s->Muestra(5, miercoles);
    struct Pintadas : QObject {
      std::map<QObject*, int> n;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++n[o];
        return false;
      }
    } pintadas;
    // Five rounds of event processing with short waits let pending layout and paint work finish,
    // so the counting window holds only the click's repaints.
    const auto termina = [] {
      for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
      }
    };
    termina();
    qApp->installEventFilter(&pintadas);
    s->SbSiguiente->click();
    termina();
    qApp->removeEventFilter(&pintadas);
    // A Wednesday plus 5 days is the Monday of the following week.
    EXPECT_EQ(s->LbDia[1]->text(), "Lunes " + DateToDmy(miercoles.addDays(5)));
    EXPECT_GT(pintadas.n[s->LbDia[1]], 0);
    EXPECT_GT(pintadas.n[s->Grid[1]->viewport()], 0);
    // The tab bars above: the tab widgets repainted whole would paint them too.
    EXPECT_EQ(pintadas.n[w->PcPrincipal->tabBar()], 0);
    EXPECT_EQ(pintadas.n[w->PcSemanal->tabBar()], 0);
  });
}

// Days with no hours at all leave every column hidden.
TEST(TfAgSemanal, AWeekWithoutDayColumnsShowsNothingAndItsMenuRefusesABadColumn) {
  Libro l;
  l.Agenda(5, {});
  ConLibro([&](TfAgendaTabs* w) {
    TfAgSemanal* s = Semanal(w);
    ASSERT_EQ(s->Agenda(), 5);
    for (int n = 1; n <= 7; ++n) EXPECT_FALSE(s->Grid[size_t(n)]->isVisibleTo(s));
    s->idx = 0;
    // Column 0 is outside 1..7 and is reported. Column 3 is valid but empty, so a double click
    // does nothing, and the menu has no appointment to delete.
    s->DiaDblClick();
    EXPECT_TRUE(l.msgs.Contains("Valor incorrecto en idx"));
    s->idx = 3;
    s->DiaDblClick();  // an empty column: nothing
    s->PumSemanaPopup();
    EXPECT_FALSE(s->miEliminarCita->isEnabled());
  });
}

TEST(TfAgSemanal, BookingOnASlotTakenMeanwhileIsRefusedAndTheDayReloaded) {
  Libro l;
  l.Agenda(5, kTodos);
  ConLibro([&](TfAgendaTabs* w) {
    TfAgSemanal* s = Semanal(w);
    // The appointment is inserted through another connection after the view loaded, so the week
    // page still shows Tuesday 10:00 as free.
    OtroPuesto().Exec(QStringLiteral("insert into apuntes (id,idagenda,fecha,horaini,minini,nombre,app1,tiempo) values "
                                     "(9000,5,'%1','10','00','ANA','RUIZ',30)")
                          .arg(kLunes.addDays(1).toString("yyyy-MM-dd")));
    Elige(s, 2, "10:00");
    s->DiaDblClick();
    // The booking is refused, the day is reloaded with RUIZ at 10:00, and the cursor stays on that
    // row.
    EXPECT_TRUE(l.msgs.Contains(kHuecoOcupado));
    EXPECT_EQ(Columna(s, 2)[2], "10:00 RUIZ, ANA");
    EXPECT_EQ(s->FilaActual(2), 2);
    // A free one books through the appointment window, with the durations that fit.
    Elige(s, 2, "09:00");
    QStringList lista;
    WhenModal<Tfagapunte>([&](Tfagapunte* a) {
      for (int i = 0; i < a->CbTiempo->count(); ++i) lista << a->CbTiempo->itemText(i);
      a->DbEdNombre->setText("EVA");
      a->BbGuardar->click();
    });
    s->DiaDblClick();
    // The appointment window offers only the durations that fit from 09:00.
    EXPECT_EQ(lista, QStringList({"30", "60"}));
    EXPECT_EQ(Columna(s, 2)[0], "09:00 EVA");
    // The day view of the same agenda and day followed.
    w->CargaAgendaDiaria(5, kLunes.addDays(1));
    // A day view opened on the same agenda and day shows the booking made from the week page.
    EXPECT_EQ(Horas(w->Diaria(w->DiariasCount() - 1)).first(), "09:00 EVA");
  });
}

TEST(TfAgSemanal, ACopyFromTheDayViewPastedInTheWeekLeavesTheOriginalAndACutMoves) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Cita(5, kLunes, "09:00", "RUIZ");
  l.Cita(5, kLunes, "10:00", "SOL");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    v->CargaApuntes(5, true, kLunes);
    v->SetFilaActual(0);
    // Copia(false) copies and does not cut; the copy indicator is shared by every tab, including
    // those opened later.
    v->Copia(false);
    // Tabs opened afterwards show the buffer too.
    TfAgenda* otra = w->AddTabDiaria();
    EXPECT_TRUE(otra->ImCopyPaste->isVisibleTo(otra));
    TfAgSemanal* s = Semanal(w);
    EXPECT_TRUE(s->ImCopyPaste->isVisibleTo(s));
    // Onto another appointment: refused.
    Elige(s, 1, "10:00");
    s->PumSemanaPopup();
    EXPECT_TRUE(s->miPegar->isVisible());
    // Pasting onto SOL's 10:00 is refused; pasting on free Wednesday 09:30 adds a second RUIZ and
    // empties the buffer, which hides the indicator.
    s->miPegar->trigger();
    EXPECT_TRUE(l.msgs.Contains("Sólo se puede pegar en una cita libre."));
    Elige(s, 3, "09:30");
    s->miPegar->trigger();
    EXPECT_EQ(Columna(s, 3)[1], "09:30 RUIZ, ANA");
    EXPECT_EQ(Columna(s, 1)[0], "09:00 RUIZ, ANA");  // the copy left the original
    EXPECT_FALSE(s->ImCopyPaste->isVisibleTo(s));
    // A cut moves, onto its own row too.
    Elige(s, 1, "10:00");
    s->miCortar->trigger();
    Elige(s, 1, "10:00");
    // A cut pasted back onto its own row keeps the appointment there; a second cut pasted on
    // Thursday 10:30 moves it and frees Monday 10:00.
    s->miPegar->trigger();
    EXPECT_EQ(Columna(s, 1)[2], "10:00 SOL, ANA");
    s->miCortar->trigger();
    Elige(s, 4, "10:30");
    s->miPegar->trigger();
    EXPECT_EQ(Columna(s, 1)[2], "10:00");
    EXPECT_EQ(Columna(s, 4)[3], "10:30 SOL, ANA");
  });
  // Totals are two RUIZ (the original and the copy) and one SOL (moved, not duplicated).
  EXPECT_EQ(l.app.Count("select count(*) from apuntes where app1='RUIZ'"), 2);
  EXPECT_EQ(l.app.Count("select count(*) from apuntes where app1='SOL'"), 1);
}

TEST(TfAgSemanal, TextBlocksTheVisitPatientAndDeletesWorkOnTheColumnsDay) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Cita(5, kLunes.addDays(2), "09:30", "RUIZ");
  l.app.Exec("insert into pacientes (historia, nombre, app1) values (77, 'LUIS', 'GIL')");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgSemanal* s = Semanal(w);
    Elige(s, 3, "09:00");
    AnswerInputBox("CONGRESO");
    // The input text fills every free row of the day's column and skips RUIZ's 09:30.
    s->miMarcarTodos->trigger();
    EXPECT_EQ(Columna(s, 3), QStringList({"09:00 CONGRESO", "09:30 RUIZ, ANA", "10:00 CONGRESO", "10:30 CONGRESO"}));
    AnswerInputBox("OTRO TEXTO");
    // Unmarking removes only blocks whose text matches the answer, so "OTRO TEXTO" removes
    // nothing.
    s->miDesmarcarTodos->trigger();  // no block holds it: nothing goes
    EXPECT_EQ(Columna(s, 3)[0], "09:00 CONGRESO");
    // The visit window's patient: only on a free row.
    w->paramIdAgenda = 5;
    w->paramHistoria = 77;
    Elige(s, 3, "09:30");
    // With paramIdAgenda and paramHistoria set, the action books patient 77 on a free row and is
    // refused on a taken one. paramHistoria goes back to 0 once it has been used.
    s->miReservarcitadesdevisitas->trigger();
    EXPECT_TRUE(l.msgs.Contains("Sólo se puede reservar en una cita libre."));
    Elige(s, 4, "10:00");
    s->miReservarcitadesdevisitas->trigger();
    EXPECT_EQ(Columna(s, 4)[2], "10:00 GIL, LUIS");
    EXPECT_EQ(w->paramHistoria, 0);
    // Delete, after the question.
    Elige(s, 3, "09:30");
    l.msgs.Answer(mbYes);
    s->miEliminarCita->trigger();
    EXPECT_EQ(Columna(s, 3)[1], "09:30");
  });
  // The three CONGRESO blocks are stored with historia -1; the only other row is GIL's booking,
  // since RUIZ was deleted.
  EXPECT_EQ(l.app.Count("select count(*) from apuntes where historia=-1"), 3);
  EXPECT_EQ(l.app.Count("select count(*) from apuntes where historia<>-1"), 1);
}

// "Enviar" drops down the one item that opens the e-mail wizard, as in the day view.
TEST(TfAgSemanal, SendOpensTheEmailWizard) {
  Libro l;
  l.Agenda(5, kTodos);
  ConLibro([&](TfAgendaTabs* w) {
    TfAgSemanal* s = Semanal(w);
    ASSERT_TRUE(s->SbEnviar->isEnabled());
    // The button is enabled, and its tooltip is not the "next version" placeholder.
    EXPECT_NE(s->SbEnviar->toolTip(), kProximaVersion);
    ASSERT_TRUE(s->SbEnviar->menu());
    const QList<QAction*> items = s->SbEnviar->menu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), "Enviar correo electrónico");
    bool abierto = false;
    // The handler is registered before the trigger; it confirms the wizard opened and closes it.
    WhenModal<TfAgEmailEnviar>([&](TfAgEmailEnviar* e) {
      abierto = true;
      EXPECT_EQ(e->windowTitle(), "Envío de correo electrónico");
      e->reject();
    });
    items[0]->trigger();
    EXPECT_TRUE(abierto);
  });
}

TEST(TfAgSemanal, TheDayViewsWeekIconAndTheWeeksDayItemSwitchBetweenThePages) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Agenda(6, kTodos);
  ConLibro([&](TfAgendaTabs* w) {
    TfAgenda* v = w->Diaria(0);
    EXPECT_FALSE(v->imVistaSemanal->isVisibleTo(v));
    // The week icon shows only after an agenda is chosen in the day view.
    v->CbMed->SetKeyInt(6);
    v->CbMedSelect(true);
    ASSERT_TRUE(v->imVistaSemanal->isVisibleTo(v));
    PulsaDia(v, kHoy.addDays(1));
    QTest::mouseClick(v->imVistaSemanal, Qt::LeftButton);
    EXPECT_EQ(w->PcPrincipal->currentWidget(), w->TsSemanal);
    TfAgSemanal* s = w->Semanal(w->PcSemanal->currentIndex());
    EXPECT_EQ(s->Agenda(), 6);
    EXPECT_TRUE(s->MostrandoAgenda(6, kHoy.addDays(1)));
    EXPECT_EQ(w->PcSemanal->tabText(w->PcSemanal->currentIndex()), "DR. SOL");
    // FechaToIdx gives the column of the date, and "Vista diaria" opens the day page on that date.
    s->idx = s->FechaToIdx(kHoy.addDays(1));
    s->miVistaDiaria->trigger();
    EXPECT_EQ(w->PcPrincipal->currentWidget(), w->TsDiario);
    EXPECT_EQ(v->dtFechaCargaApuntes, kHoy.addDays(1));
  });
  EXPECT_TRUE(l.msgs.messages.empty()) << l.msgs.Texts().join("|").toStdString();
}

TEST(TfAgSemanal, TheSlipAndTheDaySheetOfAColumn) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Cita(5, kLunes, "09:30", "RUIZ");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgSemanal* s = Semanal(w);
    Elige(s, 1, "09:30");
    s->PumSemanaPopup();
    EXPECT_TRUE(s->miImprimirCita->isEnabled());
    EXPECT_TRUE(s->miImprimirDia->isEnabled());
    // With the template file missing, the slip reports it by its full path; the built-in content
    // is then written to that path.
    QFile::remove(klIni.Fr3Folder() + "Cita.fr3");
    s->miImprimirCita->trigger();
    EXPECT_TRUE(l.msgs.Contains("No se ha encontrado la plantilla " + klIni.Fr3Folder() + "Cita.fr3"));
    QDir().mkpath(klIni.Fr3Folder());
    QFile f(klIni.Fr3Folder() + "Cita.fr3");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(BuiltInTemplateContent("Cita.fr3"));
    f.close();
    int paginas = 0;
    // Each call registers a handler for the next preview and adds up its pages; one preview per
    // print adds up to 2.
    const auto mira = [&] {
      WhenModal<TfklPreview>([&](TfklPreview* p) {
        paginas += p->PageCount();
        p->reject();
      });
    };
    mira();
    s->miImprimirCita->trigger();
    mira();
    s->miImprimirDia->trigger();
    EXPECT_EQ(paginas, 2);
    Elige(s, 1, "09:00");
    l.msgs.messages.clear();
    // A free slot has no appointment to print.
    s->miImprimirCita->trigger();  // a free slot
    EXPECT_TRUE(l.msgs.Contains("Seleccione una cita"));
  });
}

// The slip and the day sheet print alike from both views: the slip with the insurer as stored, the
// PDF export proposing the document's name, and no slip of an appointment deleted meanwhile.
TEST(TfAgSemanal, BothViewsPrintTheSlipAndTheDaySheetAlike) {
  // The same steps run against the day view and then the week view, each on a fresh book.
  for (const bool semanal : {false, true}) {
    SCOPED_TRACE(semanal ? "week" : "day");
    Libro l;
    l.Agenda(5, kTodos);
    l.Cita(5, kHoy, "09:30", "RUIZ");
    l.Cita(5, kHoy, "10:30", "SOLA");
    l.app.Exec("insert into seguros (id,nombre) values (60,'MUTUA')");
    l.app.Exec("update apuntes set seguro=60");
    QDir().mkpath(klIni.Fr3Folder());
    QFile f(klIni.Fr3Folder() + "Cita.fr3");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(BuiltInTemplateContent("Cita.fr3"));
    f.close();
    QTemporaryDir dir;
    QStringList nombres;
    FileDialogRecorder dialogos;
    // Each save dialog records the proposed name and answers with 1.pdf, then 2.pdf, so the slip
    // is 1.pdf and the day sheet is 2.pdf.
    dialogos.onDialog = [&](const FileDialogRequest& r) {
      nombres << r.fileName;
      return FileDialogAnswer{{dir.filePath(QString::number(nombres.size()) + ".pdf")}, {}};
    };
    const auto exporta = [] {
      WhenModal<TfklPreview>([](TfklPreview* p) {
        p->ExportPdf();
        p->reject();
      });
    };
    int vistas = 0;  // previews opened where none should
    ConLibro([&](TfAgendaTabs* w) {
      std::function<void(const QString&)> elige;
      std::function<void()> cita, dia;
      if (semanal) {
        TfAgSemanal* s = Semanal(w);
        // In the week view, today's column is its dayOfWeek.
        const int n = kHoy.dayOfWeek();
        elige = [s, n](const QString& h) { Elige(s, n, h); };
        cita = [s] { s->miImprimirCita->trigger(); };
        dia = [s] { s->miImprimirDia->trigger(); };
      } else {
        TfAgenda* v = w->Diaria(0);
        ASSERT_EQ(v->Agenda(), 5);
        elige = [v](const QString& h) {
          for (int k = 0; k < int(v->Filas().size()); ++k)
            if (v->Filas()[size_t(k)].Hora == h) v->SetFilaActual(k);
        };
        cita = [v] { v->miImprimirCita->trigger(); };
        dia = [v] {
          // The day view's day sheet goes through an options dialog, whose print button is
          // pressed.
          WhenModal<TfAgendaImprimirDia>([](TfAgendaImprimirDia* o) { o->BbImprimir->click(); });
          v->miImprimirDia->trigger();
        };
      }
      elige("09:30");
      exporta();
      cita();
      exporta();
      dia();
      // Deleted by another workstation after the view loaded.
      OtroPuesto().Exec("delete from apuntes where app1='SOLA'");
      elige("10:30");
      QTimer cierra;
      // Every 20 ms, any open preview is counted and closed. None should open for the slip of an
      // appointment deleted by another workstation.
      QObject::connect(&cierra, &QTimer::timeout, [&] {
        if (auto* p = qobject_cast<TfklPreview*>(QApplication::activeModalWidget())) ++vistas, p->reject();
      });
      cierra.start(20);
      cita();
      cierra.stop();
      const auto& filas = semanal ? Semanal(w)->Filas(kHoy.dayOfWeek()) : w->Diaria(0)->Filas();
      EXPECT_TRUE(std::none_of(filas.begin(), filas.end(), [](const TFilaDia& x) { return x.Texto == "SOLA, ANA"; }));
    });
    EXPECT_EQ(vistas, 0);
    // The only message is the one saying the appointment no longer exists.
    EXPECT_EQ(l.msgs.Texts(), QStringList({kApunteNoExiste}));
    ASSERT_EQ(nombres.size(), 2);
    EXPECT_EQ(nombres[0], "Cita de agenda.pdf");
    EXPECT_EQ(nombres[1], "Agenda " + TextoFechaDia(kHoy) + " DRA. LUNA.pdf");
    // The slip shows the insurer name stored on the appointment (id 60), and the day sheet,
    // printed before the deletion, still lists SOLA.
    const QString slip = Ejecuta("pdftotext", {dir.filePath("1.pdf"), "-"});
    EXPECT_TRUE(slip.contains("MUTUA")) << slip.toStdString();
    EXPECT_TRUE(slip.contains("RUIZ, ANA")) << slip.toStdString();
    const QString hoja = Ejecuta("pdftotext", {dir.filePath("2.pdf"), "-"});
    EXPECT_TRUE(hoja.contains("SOLA, ANA")) << hoja.toStdString();
  }
}

TEST(TfAgSemanal, TheSearchShowsItsChoiceInTheWeekPageWhenItIsShowing) {
  Libro l;
  l.Agenda(5, kTodos);
  l.Agenda(6, kTodos);
  l.Cita(6, kLunes.addDays(9), "10:30", "RUIZ");
  ConLibro([&](TfAgendaTabs* w) {
    TfAgSemanal* s = Semanal(w);
    // With two agendas no agenda is preselected; choosing the search result switches the page to
    // agenda 6.
    EXPECT_EQ(s->Agenda(), 0);  // two agendas: none chosen
    s->SbBuscar->click();
    TfAgbusqueda& b = w->Busqueda();
    b.RbTodo->setChecked(true);
    b.EdTexto->setText("RUIZ");
    ASSERT_TRUE(b.Buscar());
    b.Elige(0);
    EXPECT_EQ(s->Agenda(), 6);
    // kLunes plus 9 is Wednesday of next week, so the page shows that week with column 3 and
    // RUIZ's row selected.
    EXPECT_EQ(s->Semana().Lunes, kLunes.addDays(7));
    EXPECT_EQ(s->idx, 3);
    EXPECT_EQ(s->Filas(3)[size_t(s->FilaActual(3))].Texto, "RUIZ, ANA");
  });
}

TEST(TfAgSemanal, TheDurationListTakesUpToFourMultiplesThatFit) {
  const struct {
    int intervalo, maximo;
    std::vector<int> lista;
  } casos[] = {{20, 50, {20, 40}}, {20, 90, {20, 40, 60, 80}}, {15, 45, {15, 30, 45}}, {0, 60, {}}, {30, 1, {}}};
  for (const auto& c : casos) EXPECT_EQ(Duraciones(c.intervalo, c.maximo), c.lista) << c.intervalo << "/" << c.maximo;
}

}  // namespace
