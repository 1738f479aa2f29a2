// The visit window driven through its widgets on a database made by the program's own creation code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStringListModel>
#include <QTabWidget>
#include <QTest>

#include "core/db/database.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbedfecha.h"
#include "core/widgets/tkldbeditnum.h"
#include "core/widgets/tkldbgrid.h"
#include "patients/tfpacientescheck.h"
#include "fbserver.h"
#include "testenv.h"
#include "widgettools.h"
#include "visit/tfrdiario.h"
#include "visit/tfrvisita.h"
#include "visit/buscadorhistoria.h"
#include "visit/tfvisitas.h"

namespace {

// Today at 10:00, not midnight, so every visit inserted with it carries a time of day; tests shift
// it with addDays to make older visits, and TheVisitsListShowsWholeDates relies on the time being
// there.
const QDateTime kHoy(QDate::currentDate(), QTime(10, 0));

// A seeded database with doctors 5 (the default user) and 6, insurer 1 "PRIVADO" and 2 "MUTUA".
class Ventana : public ::testing::Test {
 protected:
  // The default user 5 is one of the two doctors inserted here, and MedicoSw is set only for a
  // positive id, so VentanaAdmin's -1 gives a user who is not a doctor. Both doctors get a
  // ten-letter permission string of all S; TabsFollowTheUsersRights overwrites doctor 5's.
  explicit Ventana(int usuario = 5) : app_(usuario) {
    app_.Exec("insert into medicos (id,nombre,tipo,activo,permisos) values (5,'DRA. LUNA','M','S','SSSSSSSSSS')");
    app_.Exec("insert into medicos (id,nombre,tipo,activo,permisos) values (6,'DR. SOL','M','S','SSSSSSSSSS')");
    app_.Exec("insert into seguros (id,nombre) values (2,'MUTUA')");
    klConfig->Usuario.MedicoSw = usuario > 0;
    klConfig->Usuario.Nombre = "DRA. LUNA";
    // Off here so the reminder about unsigned consent never enters the recorded messages;
    // ASecondSaveWhileSavingDoesNotSaveTwice switches it back on to get that box.
    klConfig->Lopd.Avisar = false;
  }
  // Every patient is "RUIZ, ANA" with insurer 1, born 1980-01-01 and lopd 'S'; only the history
  // number, lopdno and email vary. Tests pass lopdno "S" for a patient who cancelled consent. An
  // empty email is stored as NULL rather than as an empty string.
  void Paciente(int historia, const QString& lopdno = "N", const QString& email = {}) {
    app_.Exec("insert into pacientes (historia,nombre,app1,appnom,lopdno,seguro,fnaci,email,lopd) "
              "values (?,'ANA','RUIZ','RUIZ, ANA',?,1,'1980-01-01',?,'S')",
              {historia, lopdno, email.isEmpty() ? QVariant() : QVariant(email)});
  }
  // The visit is stored unseen with tarifa 0; the default doctor 5 is the default user, so the
  // journal counts it among the user's own visits.
  void Visita(int id, int historia, const QDateTime& fecha, int medico = 5, int seguro = 1) {
    app_.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,tarifa) values (?,?,?,?,'N',?,0)",
              {id, historia, fecha, medico, seguro});
  }
  // Shows the window and drops the hints it gives once shown.
  void Abre() {
    // The window is built and shown in separate steps so that
    // AVisitGivenBeforeShowingOpensOnTheReportTab can set pubIdVisita in between; that test and
    // HintsAfterShowingWithoutVisits build the window themselves instead of calling this.
    w_ = std::make_unique<TfVisitas>();
    w_->show();
    QApplication::processEvents();
    // Messages raised while the window first shows are dropped here, so the counts asserted later
    // start from zero; HintsAfterShowingWithoutVisits skips this helper to keep them.
    rec_.messages.clear();
  }
  // Sets the tab directly, as a click on it would; the window can still refuse the change, as
  // NewVisitForANewPatientCreatesThePatientThenTheVisit shows with the index staying on 1.
  void Pagina(int p) { w_->Pc1->setCurrentIndex(p); }
  void Escribe(QLineEdit* e, const QString& text) {
    e->setFocus();
    // Selecting all first makes the typed keys replace the field's text instead of adding to it.
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  int Visitas() { return app_.Count("select count(*) from visitas"); }
  int Pacientes() { return app_.Count("select count(*) from pacientes"); }
  // Patient 50 with visits 1 (a week ago) and 2 (today); the window on the visit tab, on visit 2.
  void AbreDosVisitas() {
    Paciente(50);
    Visita(1, 50, kHoy.addDays(-7));
    Visita(2, 50, kHoy);
    Abre();
    Pagina(TfVisitas::pgVisita);
  }
  // Empties the history number of the visit shown and types a new patient; no birth date when fnaci is empty.
  void PacienteNuevo(const QString& fnaci = "02/03/1990") {
    // History 0 followed by the field's exit step is what starts a new patient on the visit shown;
    // the exit step is called directly rather than left to a change of focus.
    Escribe(w_->Visita->DbEdHistoria, "0");
    w_->Visita->DbEdHistoriaExit();
    Escribe(w_->Visita->DbEdNombre, "eva");
    Escribe(w_->Visita->DbEdApp1, "mora");
    if (!fnaci.isEmpty()) Escribe(w_->Visita->klDBEdFecNac, fnaci);
    // Key 2 is MUTUA; CbSegurosSelect(true) then runs the selection handler as a user's pick
    // would.
    w_->Visita->CbSeguros->SetKeyInt(2);
    w_->Visita->CbSegurosSelect(true);
  }

  // Members are destroyed in reverse order, so the window goes first, then the recorder, then the
  // test application and its database.
  TestApp app_;
  MessageRecorder rec_;
  std::unique_ptr<TfVisitas> w_;
};

class VentanaAdmin : public Ventana {
 protected:
  // A negative id makes MedicoSw false in the base constructor.
  VentanaAdmin() : Ventana(-1) {}
};

}  // namespace

// Hours alone are accepted ("7" gives 7:00), and one-digit parts are padded ("9:5" gives 9:05).
// Hour 24, minute 60 or text that is not a number give a null QTime. At 1366 wide the window is
// maximised at 768 high but not at 800, and not on 1920x1080.
TEST(TfVisitasReglas, TimeTextAndMaximisedScreen) {
  const struct {
    const char* text;
    QTime hora;
  } horas[] = {{"9:5", QTime(9, 5)}, {"09:05", QTime(9, 5)}, {"23:59", QTime(23, 59)}, {"7", QTime(7, 0)},
               {"24:00", QTime()},   {"9:60", QTime()},      {"x", QTime()}};
  for (const auto& c : horas) EXPECT_EQ(TfrVisita::TextoAHora(c.text), c.hora) << c.text;
  EXPECT_TRUE(TfVisitas::MaximizaPantalla({1366, 768}));
  EXPECT_FALSE(TfVisitas::MaximizaPantalla({1366, 800}));
  EXPECT_FALSE(TfVisitas::MaximizaPantalla({1920, 1080}));
}

// The window opens within the screen and shrinks again after being made wider, with its buttons in
// reach; pages wider than the window scroll.
TEST_F(Ventana, FitsTheScreenAndShrinksAgain) {
  Paciente(1);
  Visita(1, 1, kHoy);
  Abre();
  const QSize pantalla = w_->screen()->availableGeometry().size();
  EXPECT_LE(w_->width(), pantalla.width());
  EXPECT_LE(w_->height(), pantalla.height());
  for (int p : {TfVisitas::pgDiario, TfVisitas::pgInforme, TfVisitas::pgObs}) {
    SCOPED_TRACE(p);
    Pagina(p);
    w_->resize(1366, 740);
    QApplication::processEvents();
    w_->resize(780, 560);
    QApplication::processEvents();
    EXPECT_EQ(w_->size(), QSize(780, 560));
    // The exit button's bottom-right corner, mapped into the window's coordinates, must not lie
    // beyond the window's width, so the button is not cut off.
    EXPECT_LE(w_->BbSalir->mapTo(w_.get(), w_->BbSalir->rect().bottomRight()).x(), w_->width());
  }
}

// On a 1024-pixel screen no page needs sideways scrolling, and what sat at the right edge shows whole.
TEST_F(Ventana, EveryPageFitsA1024PixelScreen) {
  Paciente(1);
  Visita(1, 1, kHoy);
  Abre();
  w_->resize(1024, 740);
  // The first scroll area found below the window; a horizontal scroll bar maximum of 0 means the
  // page fits without sideways scrolling.
  auto* desplazable = w_->findChild<QScrollArea*>();
  ASSERT_NE(desplazable, nullptr);
  for (int p = 0; p < w_->Pc1->count(); ++p) {
    // Hidden or disabled tabs are skipped because they cannot be made current.
    if (!w_->Pc1->isTabVisible(p) || !w_->Pc1->isTabEnabled(p)) continue;
    SCOPED_TRACE(w_->Pc1->tabText(p).toStdString());
    Pagina(p);
    QApplication::processEvents();
    EXPECT_EQ(desplazable->horizontalScrollBar()->maximum(), 0);
  }
  // Passes when the widget is at least ancho wide and its rectangle, mapped into the scroll area's
  // viewport, lies wholly inside that viewport.
  const auto entero = [&](QWidget* c, int ancho) {
    SCOPED_TRACE(c->objectName().toStdString());
    EXPECT_GE(c->width(), ancho);
    const QRect r(c->mapTo(desplazable->viewport(), QPoint(0, 0)), c->size());
    EXPECT_TRUE(desplazable->viewport()->rect().contains(r)) << r.x() << "," << r.y() << " " << r.width();
  };
  Pagina(TfVisitas::pgDiario);
  QApplication::processEvents();
  entero(w_->Diario->CbOrdenarHora, w_->Diario->CbOrdenarHora->sizeHint().width());
  Pagina(TfVisitas::pgVisita);
  QApplication::processEvents();
  for (QPushButton* b : {w_->Visita->BbEtiquetasVisita, w_->Visita->BbEtiquetasPaciente})
    entero(b, b->fontMetrics().horizontalAdvance(b->text()));
}

TEST_F(Ventana, TheVisitsListShowsWholeDates) {
  Paciente(1);
  Visita(1, 1, kHoy);
  Abre();
  Pagina(TfVisitas::pgVisita);
  QApplication::processEvents();
  // The visit has its time; the cell shows the day, whole.
  const QModelIndex celda = w_->Visita->DbGridVisitas->model()->index(0, 0);
  // More than ten characters means the model's text holds a time as well as "dd/MM/yyyy"; the
  // delegate's size hint must still be no wider than ten date digits plus 12 pixels, so only the
  // day is drawn, and the column must be at least that wide.
  ASSERT_GT(celda.data().toString().size(), 10);
  QStyleOptionViewItem o;
  o.initFrom(w_->Visita->DbGridVisitas);
  o.font = w_->Visita->DbGridVisitas->font();
  const int necesita = w_->Visita->DbGridVisitas->itemDelegate()->sizeHint(o, celda).width();
  EXPECT_LE(necesita, QFontMetrics(o.font).horizontalAdvance("00/00/0000") + 12);
  EXPECT_GE(w_->Visita->DbGridVisitas->columnWidth(0), necesita);
}

// The time gone since each visit (years, months, days: "12a", "9m", "25d") reads whole at the
// desktop's font, and a column the user made wider keeps its width the next time.
TEST_F(Ventana, TheVisitsListShowsTheTimeGoneSinceEachVisitWhole) {
  Paciente(1);
  // A visit 12 years, 9 months and 25 days ago, so among the cells of columns 1 to 3 one reads
  // "12a" and one is two digits followed by d, such as "25d".
  Visita(1, 1, QDateTime(QDate::currentDate().addDays(-25).addMonths(-9).addYears(-12), QTime(9, 0)));
  Visita(2, 1, kHoy);
  // The body builds and closes its own window, so each run of it measures a window laid out
  // afresh.
  AtFontSizes([this] {
    Abre();
    Pagina(TfVisitas::pgVisita);
    QApplication::processEvents();
    QTableView* g = w_->Visita->DbGridVisitas;
    ASSERT_EQ(g->model()->rowCount(), 2);
    QStringList textos;
    for (int fila = 0; fila < 2; ++fila)
      for (int c = 1; c <= 3; ++c) {
        const QModelIndex celda = g->model()->index(fila, c);
        textos << celda.data().toString();
        QStyleOptionViewItem o;
        o.initFrom(g);
        o.font = g->font();
        // Each cell's column must be at least as wide as the delegate's size hint for that cell in
        // the grid's current font.
        EXPECT_GE(g->columnWidth(c), g->itemDelegate()->sizeHint(o, celda).width())
            << celda.data().toString().toStdString();
      }
    EXPECT_TRUE(textos.contains("12a")) << textos.join(" ").toStdString();
    EXPECT_FALSE(textos.filter(QRegularExpression("^\\d\\dd$")).isEmpty()) << textos.join(" ").toStdString();
    // The doctor's column takes the rest of the list.
    EXPECT_GE(g->columnWidth(4), 40);
    w_->reject();
    w_.reset();
  });

  Abre();
  Pagina(TfVisitas::pgVisita);
  QApplication::processEvents();
  // A width the user sets on column 2 must come back when the window is opened again; making the
  // reopened window 20 pixels narrower forces a new layout, and the column must still be 90 wide.
  w_->Visita->DbGridVisitas->setColumnWidth(2, 90);
  w_->reject();
  w_.reset();
  Abre();
  Pagina(TfVisitas::pgVisita);
  w_->resize(w_->width() - 20, w_->height());
  QApplication::processEvents();
  EXPECT_EQ(w_->Visita->DbGridVisitas->columnWidth(2), 90);
}

// Text longer than its column is not taken by the visit's fields: typing stops at the limit, a paste
// that does not fit says so, and saving stores what the fields show without a database error.
TEST_F(Ventana, OverLongTextIsRefusedWhereItIsTypedOrPasted) {
  // Limits: poliza 50, motivoc 90 and provincia 30 characters. The last field belongs to the
  // patient, so saving the visit stores the patient row as well.
  AbreDosVisitas();
  const struct {
    QLineEdit* e;
    int limite;
    const char* columna;
  } campos[] = {{w_->Visita->DbEdPoliza, 50, "select poliza from visitas where id=2"},
                {w_->Visita->DbEdMotivoc, 90, "select motivoc from visitas where id=2"},
                {w_->Visita->DbCbProvincia, 30, "select provincia from pacientes where historia=50"}};
  for (const auto& c : campos) {
    SCOPED_TRACE(c.e->objectName().toStdString());
    EXPECT_EQ(c.e->maxLength(), c.limite);
    QGuiApplication::clipboard()->setText(QString(10000, 'X'));
    c.e->setFocus();
    c.e->selectAll();
    // Pasting 10000 characters over the selected text brings up exactly one box naming the field's
    // limit.
    QTest::keyClick(c.e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(rec_.Texts(),
              QStringList{QString("El texto pegado no cabe en el campo (máximo %1 caracteres).").arg(c.limite)});
    rec_.messages.clear();
    // Typed past the limit: the field keeps what fits.
    QTest::keyClicks(c.e, QString(c.limite + 5, 'Y'));
    // Typing limit+5 characters leaves exactly limit Y's, for example 50 in the policy field: none
    // of the refused paste remains and the five extra keys are dropped.
    EXPECT_EQ(c.e->text(), QString(c.limite, 'Y'));
  }
  w_->BbGuardar->click();
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join(" | ").toStdString();
  // After a save with no message box, each column holds exactly the Y's its field showed.
  for (const auto& c : campos) EXPECT_EQ(TestApp::Text(c.columna), QString(c.limite, 'Y')) << c.columna;
}

// A visit date or birth date of year 1 or 9999 is refused where it is typed, and nothing of it is saved.
TEST_F(Ventana, ImplausibleDatesAreRefused) {
  AbreDosVisitas();
  const QString rango = "La fecha debe estar entre el 01/01/1900 y el 31/12/2100.";
  for (TklDBEdFecha* e : {w_->Visita->klDBEdFecha2, w_->Visita->klDBEdFecNac}) {
    SCOPED_TRACE(e->objectName().toStdString());
    // Eight digits typed with no separators, day, month then year: 01/01/0001 and 31/12/9999.
    for (const char* fecha : {"01010001", "31129999"}) {
      Escribe(e, fecha);
      // Moving focus to another field leaves the date field, and leaving it is what triggers the
      // range check; each date gives one box.
      w_->Visita->DbEdMotivoc->setFocus();
      QApplication::processEvents();
      EXPECT_EQ(rec_.Texts(), QStringList{rango});
      rec_.messages.clear();
    }
    // Both datasets are cancelled so that nothing typed is posted; the stored visit year is still
    // this year and the birth year is still 1980.
    w_->dm->IbdVisitas.Cancel();
    w_->dm->IbdPac.Cancel();
  }
  EXPECT_EQ(TestApp::Text("select extract(year from fecha) from visitas where id=2"),
            QString::number(kHoy.date().year()));
  EXPECT_EQ(TestApp::Text("select extract(year from fnaci) from pacientes where historia=50"), "1980");
}

// The province suggestions are the most frequent among the newest patients that have one, and
// opening the window reads those patients only, not all of them.
TEST_F(Ventana, ProvinceSuggestionsReadOnlyTheNewestPatients) {
  {
    db::Query q(Tdm->Ibt, "insert into pacientes (historia,nombre,app1,appnom,provincia) values (?,'A','B','B, A',?)");
    // Patients 1 to 4700 are in Madrid. From 4701 to 5000, multiples of 3 (100 of the 300) have no
    // province, which leaves exactly 200 newest patients with one, so Madrid cannot reach the
    // suggestions.
    for (int h = 1; h <= 5000; ++h) {
      q.Bind(0, h);
      // The 200 newest with a province: 120 in Toledo, 80 in Cuenca; older ones all in Madrid.
      q.Bind(1, h <= 4700    ? QVariant("MADRID")
                : h % 3 == 0 ? QVariant()
                : h % 5 < 3  ? QVariant("TOLEDO")
                             : QVariant("CUENCA"));
      q.Execute();
    }
    // Committed so that the window's own transaction can read the rows.
    Tdm->Ibt.Commit();
  }
  const qint64 antes = TestApp::TableReads("PACIENTES");
  Abre();
  // Fewer than 1500 reads of a 5000-row table shows the window did not read every patient to build
  // the suggestions.
  EXPECT_LT(TestApp::TableReads("PACIENTES") - antes, 1500);
  const auto* modelo = qobject_cast<QStringListModel*>(w_->Visita->DbCbProvincia->completer()->model());
  ASSERT_NE(modelo, nullptr);
  const int toledo = app_.Count(
      "select count(*) from (select provincia from pacientes where provincia is not null "
      "order by historia desc rows 200) where provincia='TOLEDO'");
  // Out of 200 rows, Toledo having 100 or more means it is at least as frequent as Cuenca, so it
  // is listed first; with the data above that is 120 against 80.
  const QStringList esperadas = toledo >= 100 ? QStringList{"TOLEDO", "CUENCA"} : QStringList{"CUENCA", "TOLEDO"};
  EXPECT_EQ(modelo->stringList(), esperadas);
}

TEST_F(Ventana, TabsFollowTheUsersRights) {
  const struct {
    const char* permisos;
    bool swCie;
    const char* visibles;  // pages 0-9
    // Per case: the permission string, the swCie switch, the expected visibility of tabs 0 to 9 as
    // S or N, and the expected ten-letter value of Permisos. The eight-letter string comes back
    // with its third letter repeated at position 3 and an N at the end; the nine-letter one with
    // its third letter repeated.
    const char* ampliado;
  } casos[] = {
      {"SSNSSSSS", true, "SSNNSSSSSN", "SSNNSSSSSN"},
      {"SSSSSSSSS", true, "SSSSSSSSSS", "SSSSSSSSSS"},
      {"SSSSSSSSSS", false, "SSSNSSSSSS", "SSSSSSSSSS"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.permisos);
    app_.Exec("update medicos set permisos=? where id=5", {c.permisos});
    // With swCie off, tab 3 is hidden even with every permission (third case).
    klConfig->Consulta.swCie = c.swCie;
    Abre();
    QString visibles;
    for (int i = 0; i < 10; ++i) visibles += w_->Pc1->isTabVisible(i) ? 'S' : 'N';
    EXPECT_EQ(visibles, c.visibles);
    EXPECT_EQ(w_->Permisos, c.ampliado);
    EXPECT_FALSE(w_->Pc1->isTabVisible(TfVisitas::pgNoVisible));
    // The window is closed but kept, so the checks after the loop read the last case's window,
    // which has every permission.
    w_->reject();
  }
  // The tab later work builds shows but cannot be entered; billing serves "Servicios".
  EXPECT_EQ(w_->Pc1->tabText(0), "Diario de visitas    ");
  EXPECT_EQ(w_->Pc1->widget(0)->objectName(), "TsDiario");
  EXPECT_EQ(w_->Pc1->widget(4)->objectName(), "TsServicios");
  EXPECT_EQ(w_->Pc1->tabText(4), "Servicios");
  // The tests tab is served by its folder.
  EXPECT_EQ(w_->Pc1->tabText(9), "Pruebas");
  EXPECT_TRUE(w_->Pc1->tabToolTip(9).isEmpty());
  // Every one of the ten tabs can be entered under full rights.
  for (int p : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) EXPECT_TRUE(w_->Pc1->isTabEnabled(p)) << p;
}

TEST_F(Ventana, ButtonsFollowTheTab) {
  Paciente(1);
  Visita(1, 1, kHoy);
  Abre();
  const struct {
    int page;
    bool guardar, borrar, mover;
  } casos[] = {{0, false, true, false}, {1, true, true, true}, {5, true, false, true}, {8, false, false, false}};
  for (const auto& c : casos) {
    Pagina(c.page);
    EXPECT_EQ(w_->BbGuardar->isEnabled(), c.guardar) << c.page;
    EXPECT_EQ(w_->BbBorrar->isEnabled(), c.borrar) << c.page;
    EXPECT_EQ(w_->BbSiguiente->isEnabled(), c.mover) << c.page;
    EXPECT_EQ(w_->BbPacUltima->isEnabled(), c.mover) << c.page;
  }
  // Ten buttons across the bar, "Salir" at its right edge.
  w_->resize(1044, 700);
  QApplication::processEvents();
  // Ten equal buttons with a 4-pixel margin at each end and nine 4-pixel gaps, which is where the
  // 44 comes from; button i starts at 4 + i*(ancho+4). For a 1044-pixel panel, ancho is 100,
  // BbGuardar (i=1) starts at 108, BbPacUltima (i=8) at 836, and BbSalir ends at 1040.
  const int ancho = (w_->PanelBotones->width() - 44) / 10;
  EXPECT_EQ(w_->BbGuardar->geometry().left(), ancho + 8);
  EXPECT_EQ(w_->BbPacUltima->geometry().left(), 8 * ancho + 36);
  EXPECT_EQ(w_->BbSalir->geometry().right() + 1, w_->PanelBotones->width() - 4);
  // Status panel 0 shows the visit id and its date, panel 2 the patient's combined surname and
  // name.
  EXPECT_EQ(w_->TextoPanel(0), "Visita : 1 - " + kHoy.toString("dd/MM/yyyy"));
  EXPECT_EQ(w_->TextoPanel(2), "RUIZ, ANA");
}

TEST_F(Ventana, ChangeLockByTheVisitsAge) {
  const struct {
    int usuario, limite, dias;  // dias: how long ago (negative: in the future)
    // Doctor 5 with a 30-day limit is locked at 30 days but not at 29, and a visit 40 days ahead
    // is locked too; user -1 is never locked, whatever the age.
    bool bloqueada;
  } casos[] = {
      {5, 30, 30, true}, {5, 30, 29, false}, {5, 40, -40, true}, {-1, 30, 30, false}, {-1, 40, -40, false},
  };
  Paciente(1);
  int id = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.usuario << " " << c.limite << " " << c.dias);
    // The user id is changed per case without rebuilding the fixture, which was built for doctor
    // 5.
    klConfig->Usuario.Id = c.usuario;
    klConfig->Seguridad.VisitasModificar = c.limite;
    Visita(++id, 1, QDateTime(QDate::currentDate().addDays(-c.dias), QTime(9, 0)));
    Abre();
    // Each case adds one visit with the next id, and earlier ones are deleted at the end of the
    // case, so the window opens on this one.
    ASSERT_EQ(w_->IdVisita(), id);
    Pagina(1);
    EXPECT_EQ(w_->Visita->LbNoModificar->isVisibleTo(w_.get()), c.bloqueada);
    EXPECT_EQ(w_->Visita->PanelSeguridad->isVisibleTo(w_.get()), c.bloqueada);
    EXPECT_EQ(w_->Visita->DbEdMotivoc->isEnabled(), !c.bloqueada);
    EXPECT_EQ(w_->Visita->DbEdHistoria->isEnabled(), !c.bloqueada);
    // A change that reaches the record anyway is not saved.
    w_->dm->IbdVisitas.Edit();
    w_->dm->IbdVisitas.FieldByName("MOTIVOC").SetString("CAMBIO");
    w_->BbGuardar->click();
    EXPECT_EQ(TestApp::Text("select motivoc from visitas where id=?", {id}), c.bloqueada ? "" : "CAMBIO");
    // A refused save leaves the edit pending; cancelling it lets the window close without asking.
    if (c.bloqueada) w_->dm->IbdVisitas.Cancel();
    w_->reject();
    w_.reset();
    app_.Exec("delete from visitas");
  }
}

TEST_F(Ventana, ObservationsLock) {
  Paciente(1);
  Visita(1, 1, QDateTime(QDate::currentDate().addDays(-10), QTime(9, 0)));
  // A visit 10 days old with a 10-day limit locks its own observations: read-only, with a pink
  // base colour and a title that says so. The patient's observations stay editable.
  klConfig->Seguridad.ObsModificar = 10;
  Abre();
  Pagina(1);
  EXPECT_TRUE(w_->DbMemoObsVisita->isReadOnly());
  EXPECT_EQ(w_->DbMemoObsVisita->palette().color(QPalette::Base), QColor(0xFF, 0xCC, 0xCC));
  EXPECT_EQ(w_->GbObsVisita->title(),
            "Observaciones exclusivas de esta visita (no editable debido a la configuración de seguridad)");
  EXPECT_TRUE(w_->Visita->LbObsNoModificar->isVisibleTo(w_.get()));
  EXPECT_FALSE(w_->DbMemoObsPaciente->isReadOnly());
  // The patient's observations are still saved from the observations tab.
  Pagina(5);
  w_->DbMemoObsPaciente->setFocus();
  QTest::keyClicks(w_->DbMemoObsPaciente, "ALERGIA");
  w_->BbGuardar->click();
  EXPECT_EQ(TestApp::Text("select obs from pacientes where historia=1"), "ALERGIA");
}

// A stored patient whose names were emptied is refused when the window moves on: deleting it would
// take its visits and their paragraphs along.
TEST_F(Ventana, StoredPatientWithoutNamesIsRefusedNotDeleted) {
  Paciente(1);
  Visita(1, 1, kHoy.addDays(-1));
  Visita(2, 1, kHoy);
  app_.Exec("insert into resultados (id,visita,medico,parrafo) values (1,1,5,1)");
  Abre();
  ASSERT_EQ(w_->IdVisita(), 2);
  Pagina(1);
  // BbModHist is pressed before the names are emptied. Moving to the previous visit must then keep
  // the patient, both visits and the result hanging on visit 1, and the window stays on visit 2.
  w_->Visita->BbModHist->click();
  for (QLineEdit* e : {w_->Visita->DbEdNombre, w_->Visita->DbEdApp1}) {
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
  }
  w_->BbAnterior->click();
  EXPECT_EQ(app_.Count("select count(*) from pacientes where historia=1"), 1);
  EXPECT_EQ(Visitas(), 2);
  EXPECT_EQ(app_.Count("select count(*) from resultados"), 1);
  EXPECT_EQ(w_->IdVisita(), 2);
  ASSERT_FALSE(rec_.messages.empty());
  EXPECT_TRUE(rec_.messages.back().text.contains(
      "Debe introducir el nombre y por lo menos el primer apellido del paciente."))
      << rec_.messages.back().text.toStdString();
  // Drops the pending patient edit so the window can be torn down without a question box.
  w_->dm->IbdPac.Cancel();
}

// Editing and saving the rest of the visit leaves its locked observations locked.
TEST_F(Ventana, ObservationsStayLockedWhileTheVisitIsEdited) {
  Paciente(1);
  Visita(1, 1, QDateTime(QDate::currentDate().addDays(-10), QTime(9, 0)));
  app_.Exec("update visitas set obs='ANTES' where id=1");
  klConfig->Seguridad.ObsModificar = 10;
  Abre();
  Pagina(1);
  Escribe(w_->Visita->DbEdMotivoc, "DOLOR");
  EXPECT_TRUE(w_->DbMemoObsVisita->isReadOnly());
  w_->BbGuardar->click();
  EXPECT_EQ(TestApp::Text("select motivoc from visitas where id=1"), "DOLOR");
  EXPECT_TRUE(w_->DbMemoObsVisita->isReadOnly());
  Pagina(5);
  w_->DbMemoObsVisita->setFocus();
  // Typing into the read-only memo on tab 5 changes nothing stored: the visit's observations are
  // still "ANTES" after saving.
  QTest::keyClicks(w_->DbMemoObsVisita, "OTRA");
  w_->BbGuardar->click();
  EXPECT_EQ(TestApp::Text("select obs from visitas where id=1"), "ANTES");
}

TEST_F(Ventana, DeleteRemovesWhatHangsFromTheVisitAndLogsIt) {
  Paciente(1);
  Visita(1, 1, kHoy);
  Visita(2, 1, kHoy);
  // Rows hang on visit 2 in five tables, and a document sits on the separate documents connection
  // with idtipo2 = 2. After deletion, cpdatos, recetas, resultados and the document are gone,
  // while ciepax and aler_resultados keep their rows.
  app_.Exec("insert into cpdatos (id,tabla,id1,id2,id3) values (1,'PAX',2,0,0)");
  app_.Exec("insert into recetas (id,idvisita,idmedico,codigo) values (1,2,5,'X')");
  app_.Exec("insert into resultados (id,visita,medico,parrafo) values (1,2,5,1)");
  app_.Exec("insert into ciepax (id,historia,idvis,usuario,coddiag) values (1,1,2,5,'A00')");
  app_.Exec("insert into aler_resultados (id,historia,idvisita,idusuario,idusuario_upd) values (1,1,2,5,0)");
  {
    db::Query d(Tdm->IbtDoc, "insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (1,'VIS',1,2,0)");
    d.Execute();
    Tdm->IbtDoc.Commit();
  }
  Abre();
  ASSERT_EQ(w_->IdVisita(), 2);
  Pagina(1);
  // The queued answer is given to the next box; the later test queues mbOk then mbYes and gets
  // them in that order. Answering No leaves both visits.
  rec_.Answer(mbNo);
  w_->BbBorrar->click();
  EXPECT_EQ(Visitas(), 2);
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "¿ Seguro que quiere eliminar esta visita ?\n\nSe borrarán sus informes y documentos");
  rec_.Answer(mbYes);
  w_->BbBorrar->click();
  const struct {
    const char* sql;
    int count;
  } casos[] = {
      {"select count(*) from visitas where id=2", 0},       {"select count(*) from resultados", 0},
      {"select count(*) from recetas", 0},                   {"select count(*) from cpdatos", 0},
      {"select count(*) from ciepax", 1},                    {"select count(*) from aler_resultados", 1},
      {"select count(*) from visitas where id=1", 1},
  };
  for (const auto& c : casos) EXPECT_EQ(app_.Count(c.sql), c.count) << c.sql;
  db::Query q(Tdm->IbtDoc);
  ExecSql(q, "select count(*) from documentos");
  EXPECT_EQ(q.Fields(0).AsInt(), 0);
  // One log entry with action 10 and the patient and visit ids in its comment.
  EXPECT_EQ(TestApp::LogCount("accion=10 and comentario=?", {"HIST=1 VISITA=2"}), 1);
  EXPECT_EQ(w_->IdVisita(), 1);  // on the latest visit left
}

TEST_F(Ventana, DeleteRefusals) {
  Paciente(1);
  Visita(1, 1, kHoy);
  // An invoice pointing at visit 1 blocks its deletion whatever the date.
  app_.Exec("insert into fracab (id,idempresa,idseguro,idvisita,rect) values (1,1,1,1,'S')");
  Abre();
  Pagina(1);
  w_->BbBorrar->click();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "Esta visita tiene facturas y por lo tanto no se puede eliminar.");
  EXPECT_EQ(Visitas(), 1);
  // The delete lock counts from the visit's date.
  app_.Exec("delete from fracab");
  // Visit 5 days old with a 5-day delete limit: locked, as 30 days against 30 is for changes.
  app_.Exec("update visitas set fecha=? where id=1", {kHoy.addDays(-5)});
  klConfig->Seguridad.VisitasBorrar = 5;
  // Going to the last visit reads it again, so its new date and the new limit show in LbNoBorrar.
  w_->BbUltima->click();
  EXPECT_TRUE(w_->Visita->LbNoBorrar->isVisibleTo(w_.get()));
  rec_.messages.clear();
  w_->BbBorrar->click();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text,
            "Debido a la configuración de seguridad esta visita está fuera del plazo permitido para poder borrarla.");
  EXPECT_EQ(Visitas(), 1);
}

TEST_F(Ventana, NextSkipsVisitsOfPatientsWhoCancelledTheirConsent) {
  Paciente(1);
  // Patient 2 cancelled consent and owns visits 2 to 4, between patient 1's visits 1 and 5.
  Paciente(2, "S");
  Visita(1, 1, kHoy);
  for (int id : {2, 3, 4}) Visita(id, 2, kHoy);
  Visita(5, 1, kHoy);
  Abre();
  ASSERT_EQ(w_->IdVisita(), 5);
  Pagina(1);
  // The window opened on visit 5, the highest id, so moving on is refused as being at the last
  // visit.
  w_->BbSiguiente->click();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "Está en la última visita");
  w_->BbPacAnterior->click();
  EXPECT_EQ(w_->IdVisita(), 1);
  rec_.messages.clear();
  // From visit 1 the next visit is 5, and the three skipped ones are counted in a box titled LOPD.
  w_->BbSiguiente->click();
  EXPECT_EQ(w_->IdVisita(), 5);
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "Se ha(n) ocultado 3 visita(s) debido a la LOPD");
  EXPECT_EQ(rec_.messages[0].title, "LOPD");
  rec_.messages.clear();
  w_->BbPacUltima->click();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "Está en la última visita de este paciente.");
}

TEST_F(Ventana, NewVisitForANewPatientCreatesThePatientThenTheVisit) {
  Abre();
  // gen_id with an increment of 0 reads the generator without moving it, so the next history
  // number is one more than its current value.
  const int siguiente = app_.Count("select gen_id(IDHISTORIA,0) from rdb$database") + 1;
  w_->BbNuevo->click();
  ASSERT_TRUE(w_->Insertando());
  // A new visit takes the current user, doctor 5.
  EXPECT_EQ(w_->Visita->DbLcbVisitaMedico->GetKeyInt(), 5);
  // No tab change while the visit is being entered.
  Pagina(0);
  EXPECT_EQ(w_->Pc1->currentIndex(), 1);
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "Antes debe guardar o eliminar la visita actual.");
  rec_.messages.clear();
  // Saving without data names every missing item in one box.
  w_->Visita->DbEdHistoriaExit();
  w_->BbGuardar->click();
  ASSERT_EQ(rec_.messages.size(), 1u);
  // Every missing item is listed in a single box, one per line, under a common heading.
  EXPECT_EQ(rec_.messages[0].text,
            "Los datos de la visita estan incompletos.\n\n"
            "Debe introducir el nombre y por lo menos el primer apellido del paciente.\n"
            "Debe introducir la fecha de nacimiento del paciente.\n"
            "Debe seleccionar el seguro del paciente.");
  rec_.messages.clear();
  Escribe(w_->Visita->DbEdNombre, "eva");
  Escribe(w_->Visita->DbEdApp1, "mora");
  Escribe(w_->Visita->klDBEdFecNac, "02/03/1990");
  Escribe(w_->Visita->DtpHora, "9:5");
  w_->Visita->LeeHora();
  // LeeHora reads "9:5" and writes it back as "09:05".
  EXPECT_EQ(w_->Visita->DtpHora->text(), "09:05");
  w_->Visita->CbSeguros->SetKeyInt(2);
  w_->Visita->CbSegurosSelect(true);
  Escribe(w_->Visita->DbEdMotivoc, "TOS");
  w_->BbGuardar->click();
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join(" | ").toStdString();
  EXPECT_FALSE(w_->Insertando());
  EXPECT_EQ(TestApp::Text("select appnom from pacientes where historia=?", {siguiente}), "MORA, EVA");
  EXPECT_EQ(TestApp::Text("select historia from visitas where motivoc='TOS'"), QString::number(siguiente));
  // extract returns numbers, so the stored time reads "9:5" without padding.
  EXPECT_EQ(TestApp::Text("select extract(hour from fecha)||':'||extract(minute from fecha) from visitas"), "9:5");
  EXPECT_EQ(TestApp::Text("select seguro from pacientes where historia=?", {siguiente}), "2");
  // Status panel 1 now shows the number given to the new patient.
  EXPECT_EQ(w_->TextoPanel(1), QString("Historia : %1").arg(siguiente));
}

// Emptying the history number of a stored visit starts a new patient; saving stores the patient and
// binds the visit to it.
TEST_F(Ventana, AStoredVisitGivenANewPatientStoresThePatient) {
  Paciente(50);
  Visita(1, 50, kHoy.addDays(-7));
  Visita(2, 50, kHoy);
  Abre();
  ASSERT_EQ(w_->IdVisita(), 2);
  // The visits list holds patient 50's two visits before the change.
  ASSERT_EQ(w_->dm->IbqVisitas.RecordCount(), 2);
  Pagina(TfVisitas::pgVisita);
  const int siguiente = app_.Count("select gen_id(IDHISTORIA,0) from rdb$database") + 1;
  Escribe(w_->Visita->DbEdHistoria, "0");
  w_->Visita->DbEdHistoriaExit();
  Escribe(w_->Visita->DbEdNombre, "eva");
  Escribe(w_->Visita->DbEdApp1, "mora");
  Escribe(w_->Visita->klDBEdFecNac, "02/03/1990");
  w_->Visita->CbSeguros->SetKeyInt(2);
  w_->Visita->CbSegurosSelect(true);
  w_->BbGuardar->click();
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join(" | ").toStdString();
  EXPECT_EQ(TestApp::Text("select appnom from pacientes where historia=?", {siguiente}), "MORA, EVA");
  EXPECT_EQ(TestApp::Text("select historia from visitas where id=2"), QString::number(siguiente));
  EXPECT_EQ(TestApp::Text("select appnom from pacientes where historia=50"), "RUIZ, ANA");
  // The list of the patient's visits is now the new patient's.
  ASSERT_EQ(w_->dm->IbqVisitas.RecordCount(), 1);
  EXPECT_EQ(w_->dm->IbqVisitas.FieldByName("ID").AsInt(), 2);
  EXPECT_EQ(w_->dm->IbqVisitas.FieldByName("HISTORIA").AsInt(), siguiente);
}

// Another workstation holds the visit, or deletes it, while it is given a new patient: the refused
// save stores no patient, and once the other workstation lets go the next save stores one with the visit.
class VentanaPuestos : public ConConexion<Ventana> {};
KL_CONEXIONES(VentanaPuestos);

// The test is value-parameterised (TEST_P), so it runs once for each parameter the suite is
// instantiated with.
TEST_P(VentanaPuestos, AVisitGivenANewPatientIsStoredWithItOrNotAtAll) {
  AbreDosVisitas();
  w_->AbreYCarga(1);
  PacienteNuevo();
  OtroPuesto otro;
  // The other workstation runs an update on visit 1 and keeps it, so the row is held while this
  // window saves.
  otro.Retiene("update visitas set motivoc='OTRO' where id=1");
  // Refused twice in a row: each time no patient is stored, visit 1 stays with history 50, the
  // patient insert is still pending and Historia() is 0, so the window is ready to try again.
  for (int intento = 0; intento < 2; ++intento) {
    SCOPED_TRACE(intento);
    rec_.messages.clear();
    w_->BbGuardar->click();
    ASSERT_EQ(rec_.messages.size(), 1u);
    EXPECT_EQ(rec_.messages[0].text.toStdString(), "El registro ha sido modificado o borrado por otro usuario.");
    EXPECT_EQ(Pacientes(), 1);
    EXPECT_EQ(TestApp::Text("select historia from visitas where id=1"), "50");
    EXPECT_EQ(w_->dm->IbdPac.State(), db::DsState::Insert);
    EXPECT_EQ(w_->Historia(), 0);
  }
  otro.Suelta();
  rec_.messages.clear();
  // Once the row is let go, the same pending insert saves: a second patient, visit 1 bound to it,
  // and the window on its number.
  w_->BbGuardar->click();
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join(" | ").toStdString();
  ASSERT_EQ(Pacientes(), 2);
  const QString nueva = TestApp::Text("select historia from pacientes where historia<>50");
  EXPECT_EQ(TestApp::Text("select appnom from pacientes where historia=?", {nueva}), "MORA, EVA");
  EXPECT_EQ(TestApp::Text("select historia from visitas where id=1"), nueva);
  EXPECT_EQ(w_->Historia(), nueva.toInt());

  w_->AbreYCarga(2);
  PacienteNuevo();
  // The other workstation deletes visit 2 while a new patient is being given to it; the save is
  // refused with the same message and the patient count stays at 2.
  otro.Exec("delete from visitas where id=2");
  rec_.messages.clear();
  w_->BbGuardar->click();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text.toStdString(), "El registro ha sido modificado o borrado por otro usuario.");
  EXPECT_EQ(Pacientes(), 2);
}

// Leaving a stored visit given a new patient checks it as "Guardar" does: incomplete, the window
// stays on it with its own message; complete, the patient is stored and the visit bound to it.
TEST_F(Ventana, LeavingAVisitGivenANewPatientChecksItAsSavingDoes) {
  AbreDosVisitas();
  ASSERT_EQ(w_->IdVisita(), 2);
  // New patient with no birth date, so every way of leaving below must stop on the same
  // incomplete-data box.
  PacienteNuevo("");
  const struct {
    const char* como;
    std::function<void()> sale;
  } casos[] = {
      {"Ultima", [&] { w_->BbUltima->click(); }},
      {"Anterior", [&] { w_->BbAnterior->click(); }},
      {"journal",
       [&] {
         Pagina(TfVisitas::pgDiario);
         // The journal asks for visit 1 by emitting its signal, as a row chosen there would.
         Q_EMIT w_->Diario->AbrirVisita(1, TfVisitas::pgVisita);
       }},
      {"close", [&] { w_->reject(); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    rec_.messages.clear();
    c.sale();
    // At least one box; only the first is checked.
    ASSERT_GE(rec_.messages.size(), 1u);
    EXPECT_EQ(rec_.messages[0].text.toStdString(),
              "Los datos de la visita estan incompletos.\n\nDebe introducir la fecha de nacimiento del paciente.");
    EXPECT_TRUE(w_->isVisible());
    EXPECT_EQ(w_->IdVisita(), 2);
    EXPECT_EQ(w_->dm->IbdPac.State(), db::DsState::Insert);
    EXPECT_EQ(Pacientes(), 1);
    EXPECT_EQ(TestApp::Text("select historia from visitas where id=2"), "50");
    // Back to the visit tab so that the next case starts from the same page.
    Pagina(TfVisitas::pgVisita);
  }
  Escribe(w_->Visita->klDBEdFecNac, "02/03/1990");
  rec_.messages.clear();
  // With the birth date filled in, moving back stores the patient, binds visit 2 to it and arrives
  // at visit 1.
  w_->BbAnterior->click();
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join(" | ").toStdString();
  EXPECT_EQ(w_->IdVisita(), 1);
  ASSERT_EQ(Pacientes(), 2);
  EXPECT_EQ(TestApp::Text("select p.appnom from visitas v join pacientes p on p.historia=v.historia where v.id=2"),
            "MORA, EVA");
}

TEST_F(Ventana, NewPatientWithTheEmailOfAnotherShowsTheCheckWindow) {
  Paciente(7, "N", "eva@correo.es");
  Abre();
  w_->BbNuevo->click();
  w_->Visita->DbEdHistoriaExit();
  Escribe(w_->Visita->DbEdNombre, "EVA");
  Escribe(w_->Visita->DbEdApp1, "MORA");
  Escribe(w_->Visita->klDBEdFecNac, "02/03/1990");
  Escribe(w_->Visita->DbEdEmail, "eva@correo.es");
  w_->Visita->CbSeguros->SetKeyInt(1);
  w_->Visita->CbSegurosSelect(true);
  bool visto = false;
  // Runs when the check window opens modally and picks the existing patient from it.
  WhenModal<TfPacientesCheck>([&](TfPacientesCheck* c) {
    visto = true;
    c->BbSeleccionar->click();
  });
  w_->BbGuardar->click();
  EXPECT_TRUE(visto);
  // Picking the existing patient 7 stores nothing: no visit and no new patient, and the form now
  // shows patient 7's name; only the second save stores the visit.
  EXPECT_EQ(Visitas(), 0);  // the user checks and saves again
  EXPECT_EQ(app_.Count("select count(*) from pacientes"), 1);
  EXPECT_TRUE(rec_.Contains("Se ha recuperado la historia seleccionada."));
  EXPECT_EQ(w_->Historia(), 7);
  EXPECT_EQ(w_->Visita->DbEdNombre->text(), "ANA");
  w_->BbGuardar->click();
  EXPECT_EQ(app_.Count("select count(*) from visitas where historia=7"), 1);
}

TEST_F(Ventana, InsurerFlowsBackOnlyFromThePatientsLatestVisit) {
  Paciente(1);
  Visita(1, 1, kHoy.addDays(-3));
  Visita(2, 1, kHoy);
  Abre();
  Pagina(1);
  const struct {
    int visita;
    const char* seguroPaciente;
  } casos[] = {{1, "1"}, {2, "2"}};
  for (const auto& c : casos) {
    w_->AbreYCarga(c.visita);
    w_->Visita->CbSeguros->SetKeyInt(2);
    w_->Visita->CbSegurosSelect(true);
    w_->BbGuardarClick();
    EXPECT_EQ(TestApp::Text("select seguro from visitas where id=?", {c.visita}), "2");
    EXPECT_EQ(TestApp::Text("select seguro from pacientes where historia=1"), c.seguroPaciente) << c.visita;
  }
}

TEST_F(Ventana, BindingThePatientRefusesInactiveAndCancelledOnes) {
  // Patient 3 is deactivated, patient 4 cancelled consent, and 99 does not exist; each gives one
  // box and leaves no patient bound.
  app_.Exec("insert into pacientes (historia,nombre,app1,appnom,desactivado) values (3,'A','B','B, A','S')");
  Paciente(4, "S");
  const struct {
    int historia;
    const char* texto;
  } casos[] = {
      {3, "Este paciente está inactivo y por lo tanto no se puede utilizar para introducir nuevas visitas."},
      {4, "Este paciente ha cancelado su autorización LOPD y no se puede utilizar para introducir nuevas visitas."},
      {99, "La historia nº 99 no existe"},
  };
  Abre();
  w_->BbNuevo->click();
  for (const auto& c : casos) {
    rec_.messages.clear();
    Escribe(w_->Visita->DbEdHistoria, QString::number(c.historia));
    w_->Visita->DbEdHistoriaExit();
    ASSERT_EQ(rec_.messages.size(), 1u) << c.historia;
    EXPECT_EQ(rec_.messages[0].text, c.texto);
    EXPECT_EQ(w_->Historia(), 0);
  }
}

TEST_F(Ventana, ASecondSaveWhileSavingDoesNotSaveTwice) {
  Paciente(1);
  app_.Exec("update pacientes set lopd='N' where historia=1");
  // Consent not signed and the reminder on, so saving shows the reminder box while the save is
  // still in progress.
  klConfig->Lopd.Avisar = true;
  Abre();
  w_->BbNuevo->click();
  Escribe(w_->Visita->DbEdHistoria, "1");
  w_->Visita->DbEdHistoriaExit();
  int recordatorios = 0;
  // While the reminder is open the save is pressed again; returning 0 answers the box. One
  // reminder, one visit and Ocupado() false afterwards show the second press did not start a
  // second save.
  rec_.onMessage = [&](const RecordedMessage& m) {
    if (m.text.startsWith("Este paciente no ha firmado")) {
      ++recordatorios;
      w_->BbGuardarClick();  // pressed again while the box is open
    }
    return 0;
  };
  w_->BbGuardar->click();
  EXPECT_EQ(recordatorios, 1);
  EXPECT_EQ(Visitas(), 1);
  EXPECT_FALSE(w_->Ocupado());
}

TEST_F(Ventana, PendingChangesThatCannotBePostedKeepTheWindowOpenUntilTheUserLeavesThem) {
  Paciente(1);
  Visita(1, 1, kHoy);
  Abre();
  Pagina(1);
  Escribe(w_->Visita->DbEdMotivoc, "MIO");
  w_->dm->IbdVisitas.Edit();
  w_->dm->IbdVisitas.FieldByName("MOTIVOC").SetString("MIO");
  {
    // Another transaction commits a different motivoc, so posting the local edit of the same row
    // fails.
    db::Transaction otra(Tdm->Ibdb, db::TxMode::ReadCommitted);
    db::Query q(otra, "update visitas set motivoc='OTRO' where id=1");
    q.Execute();
    otra.Commit();
  }
  // Closing says why and asks; No keeps the window and the typed text.
  w_->reject();
  EXPECT_TRUE(w_->isVisible());
  ASSERT_EQ(rec_.messages.size(), 2u);
  EXPECT_EQ(rec_.messages[0].title, "Error");
  EXPECT_TRUE(rec_.messages[0].text.contains("modificado o borrado por otro usuario")) << rec_.messages[0].text.toStdString();
  EXPECT_EQ(rec_.messages[1].text, "No se han podido guardar los cambios.\n\n¿ Desea cerrar la ventana sin guardarlos ?");
  // No answer was queued, and the recorded answer to the question is mbNo, which keeps the window
  // open and the field's "MIO".
  EXPECT_EQ(rec_.messages[1].answer, mbNo);
  EXPECT_EQ(w_->dm->IbdVisitas.FieldByName("MOTIVOC").AsString(), "MIO");
  // Moving fails the same way and stays on the visit.
  rec_.messages.clear();
  w_->BbUltima->click();
  EXPECT_EQ(rec_.messages.size(), 1u);
  // Yes closes, and the other workstation's value stays.
  rec_.messages.clear();
  // mbOk answers the error box and mbYes the question that follows it; the window closes and the
  // other transaction's value stays stored.
  rec_.Answer(mbOk);
  rec_.Answer(mbYes);
  w_->reject();
  EXPECT_FALSE(w_->isVisible());
  EXPECT_EQ(rec_.messages.size(), 2u);
  EXPECT_EQ(TestApp::Text("select motivoc from visitas where id=1"), "OTRO");
}

TEST_F(Ventana, RecentPatientsAndSwitchesSurviveTheWindow) {
  for (int h = 1; h <= 11; ++h) Paciente(h);
  app_.Exec("update pacientes set appnom='GIL, LUIS' where historia=11");
  Abre();
  // Adding 1 to 11 and then 5 again moves 5 to the front without a duplicate; only ten are kept,
  // so the oldest, 1, is dropped: 5, 11, 10 and so on down to 2.
  for (int h = 1; h <= 11; ++h) w_->Buscador->AnadeHistoriaReciente(h);
  w_->Buscador->AnadeHistoriaReciente(5);
  const QList<QAction*> acciones = w_->Buscador->PumBuscar->actions();
  // Four search entries, a separator, then the ten recent patients as "name (history)".
  ASSERT_EQ(acciones.size(), 4 + 1 + 10);
  EXPECT_EQ(acciones[0]->text(), "Buscar por apellidos  F1");
  EXPECT_TRUE(acciones[4]->isSeparator());
  EXPECT_EQ(acciones[5]->text(), "RUIZ, ANA (5)");
  EXPECT_EQ(acciones[6]->text(), "GIL, LUIS (11)");
  EXPECT_EQ(acciones.back()->data().toInt(), 2);  // 1 fell out
  w_->Visita->CbMisVisitas->setChecked(true);
  w_->reject();
  w_.reset();
  Abre();
  // A new window gets back the same recent list and the state of the "my visits" switch.
  EXPECT_EQ(w_->Buscador->Recientes, (std::vector<int>{5, 11, 10, 9, 8, 7, 6, 4, 3, 2}));
  EXPECT_TRUE(w_->Visita->CbMisVisitas->isChecked());
}

TEST_F(Ventana, SearchMenuOutsideANewVisit) {
  Paciente(1);
  Visita(1, 1, kHoy);
  Abre();
  w_->Visita->BuscarEnAgendaHoy();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "Esta opción sólo se puede utilizar cuando se introduce una nueva visita.");
  rec_.messages.clear();
  // On a stored visit, changing the patient through the search button is refused for a user who is
  // not the administrator under the default configuration.
  w_->SbBuscarClick();  // only the administrator changes a visit's patient by default
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_TRUE(rec_.messages[0].text.startsWith("Según la configuración del programa sólo el administrador"));
  // Column 2's hint spans two lines, split by "\r"; column 4 has no hint.
  EXPECT_EQ(w_->Visita->HintVisitas(2), "Años, meses y dias transcurridos\rdesde la visita");
  EXPECT_EQ(w_->Visita->HintVisitas(4), "");
}

TEST_F(Ventana, TheJournalIsLoadedWhenTheWindowIsShown) {
  Paciente(1);
  Visita(1, 1, kHoy);
  // Visit 2 belongs to doctor 6, so the journal of doctor 5 shows only visit 1 and has it current.
  Visita(2, 1, kHoy, 6);
  Abre();
  ASSERT_EQ(w_->Pc1->currentIndex(), 0);
  // A doctor sees their own visits at once.
  EXPECT_EQ(w_->Diario->DBGridDiario->model()->rowCount(), 1);
  EXPECT_EQ(w_->Diario->IdVisitaActual(), 1);
}

TEST_F(Ventana, AVisitGivenBeforeShowingOpensOnTheReportTab) {
  Paciente(1);
  Visita(1, 1, kHoy.addDays(-3));
  Visita(2, 1, kHoy);
  w_ = std::make_unique<TfVisitas>();
  // Set before the window shows, so it opens on visit 1 rather than on the latest visit 2, and on
  // the report tab.
  w_->pubIdVisita = 1;
  w_->show();
  QApplication::processEvents();
  EXPECT_EQ(w_->IdVisita(), 1);
  EXPECT_EQ(w_->Pc1->currentIndex(), int(TfVisitas::pgInforme));
}

TEST_F(Ventana, HintsAfterShowingWithoutVisits) {
  // Built without Abre so that the hint given on showing stays recorded.
  w_ = std::make_unique<TfVisitas>();
  w_->show();
  QApplication::processEvents();
  EXPECT_TRUE(rec_.Contains("Para crear una visita clique el botón \"Nueva visita\""));
  EXPECT_EQ(w_->IdVisita(), 0);
}

// "Cargar visita" of the paragraph search on a lost connection: the error shows its box and the
// window goes on.
TEST_F(Ventana, LoadingAVisitFromTheSearchOnALostConnectionShowsTheError) {
  Paciente(1);
  Visita(10, 1, kHoy);
  Abre();
  // Closing the main connection makes loading the visit fail; the call must not throw, and the
  // error appears in a message box.
  Tdm->Ibdb.Close();
  EXPECT_NO_THROW(w_->ClicDesdeBuscador(10, 0));
  EXPECT_TRUE(rec_.Contains("La base de datos no está conectada.")) << rec_.Texts().join("|").toStdString();
}
