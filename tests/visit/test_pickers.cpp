// The template and appointment pickers of the visit window, driven through their widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/db/dataset.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklinifile.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "testenv.h"
#include "visit/tfagbrowse.h"
#include "visit/tfwinplan.h"

namespace {

// Shows the dialog without blocking and waits until it is the active window, so keys sent by QTest
// reach it and the focus checks hold; the expectation fails the test if activation times out.
void Muestra(QDialog& d) {
  d.show();
  QApplication::setActiveWindow(&d);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
}

// Clicks once and then double-clicks at the centre of the row's cell in column 0; the single click
// makes that row current first, as a real mouse does, before the double click acts on it.
void DobleClic(TklDBGrid* grid, int row) {
  const QRect r = grid->visualRect(grid->model()->index(row, 0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

// Seeds three templates of paragraph 1 and one of paragraph 2, and opens plan_ on paragraph 1, so
// every picker here lists NORMAL, SOPLO and TAQUICARDIA in that order.
class WinplanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paragraphs 1 and 2 are among those a new database holds.
    const std::pair<int, const char*> plantillas[] = {{31, "NORMAL"}, {12, "SOPLO"}, {57, "TAQUICARDIA"}};
    // Pre-incremented per template, so NORMAL gets orden 1, SOPLO 2 and TAQUICARDIA 3, and "order
    // by orden" returns them in the array's order.
    int orden = 0;
    for (const auto& [id, nombre] : plantillas)
      app_.Exec("insert into plantillas (id,idparrafo,nombre,orden) values (?,1,?,?)", {id, nombre, ++orden});
    // Template 99 belongs to paragraph 2, so its absence from the three rows shows that the
    // idparrafo filter of plan_ is applied.
    app_.Exec("insert into plantillas (id,idparrafo,nombre,orden) values (99,2,'OTRO PARRAFO',1)");
    plan_.Open("select id,nombre from plantillas where idparrafo=? order by orden", {1});
  }
  // Any message box recorded during a test fails it here, with all their texts joined by " | " in
  // the failure output.
  void TearDown() override { EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join(" | ").toStdString(); }

  TestApp app_{7};
  MessageRecorder rec_;
  // Declared after app_, so it is built once app_ exists; members are constructed in declaration
  // order, and moving it up would evaluate Tdm->Ibt first.
  db::DataSet plan_{Tdm->Ibt};
};

TEST_F(WinplanTest, ShowsTheTemplatesOfTheParagraphUnderItsCaptions) {
  TfWinplan f(plan_);
  Muestra(f);
  EXPECT_EQ(f.windowTitle(), "Seleccione una plantilla");
  EXPECT_EQ(f.StatusBar1->text(), "ENTER o doble clic para seleccionar. ESC para salir.");
  // The id column is not shown: the grid exposes only the name, under the caption "Plantillas".
  ASSERT_EQ(f.DBGrid1->model()->columnCount(), 1);
  EXPECT_EQ(f.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), "Plantillas");
  ASSERT_EQ(f.DBGrid1->model()->rowCount(), 3);
  EXPECT_EQ(f.DBGrid1->model()->index(2, 0).data().toString(), "TAQUICARDIA");
  // Showing the picker gives the grid keyboard focus, which the Enter and arrow cases below rely
  // on.
  EXPECT_EQ(QApplication::focusWidget(), f.DBGrid1);
  // The single column fills the grid but for a scroll bar's width.
  EXPECT_EQ(f.DBGrid1->columnWidth(0),
            f.DBGrid1->width() - f.DBGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  // Widening the form by 80 pixels and processing events checks that the column keeps following
  // the grid's width after a resize, not only when first shown.
  f.resize(f.width() + 80, f.height());
  QApplication::processEvents();
  EXPECT_EQ(f.DBGrid1->columnWidth(0),
            f.DBGrid1->width() - f.DBGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

// One picker shown again and again, as its owner does: each showing starts on the first template
// with nothing chosen.
TEST_F(WinplanTest, EnterOrDoubleClickReturnsTheTemplateAndEscapeReturnsNone) {
  // que names the case in the trace, hace acts on the shown picker, id is the expected
  // idSeleccionado and resultado the expected dialog result.
  struct Caso {
    const char* que;
    std::function<void(TfWinplan&)> hace;
    int id;
    int resultado;
  };
  const Caso casos[] = {
      {"Enter on the first", [](TfWinplan& f) { QTest::keyClick(f.DBGrid1, Qt::Key_Return); }, 31, QDialog::Accepted},
      {"Escape after a choice",
       [](TfWinplan& f) {
         // Down moves to SOPLO, yet Escape must still give 0: moving the cursor does not choose.
         QTest::keyClick(f.DBGrid1, Qt::Key_Down);
         QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
       },
       0, QDialog::Rejected},
      {"Down then Enter of the keypad",
       [](TfWinplan& f) {
         QTest::keyClick(f.DBGrid1, Qt::Key_Down);
         // Keypad Enter arrives as Key_Enter with KeypadModifier; it must act like Return on the
         // second row, giving SOPLO's 12.
         QTest::keyClick(f.DBGrid1, Qt::Key_Enter, Qt::KeypadModifier);
       },
       12, QDialog::Accepted},
      {"double click on the third", [](TfWinplan& f) { DobleClic(f.DBGrid1, 2); }, 57, QDialog::Accepted},
  };
  // The same dialog serves every case, so the Escape case, run right after a choice of 31, also
  // shows that idSeleccionado is cleared when shown again.
  TfWinplan f(plan_);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    // Moving plan_ to its last row before showing checks that the picker puts itself back on the
    // first row rather than keeping where the previous case left it.
    plan_.Last();  // left elsewhere by the last use
    Muestra(f);
    ASSERT_EQ(plan_.RecNo(), 0);
    c.hace(f);
    // Accepting and rejecting both close the dialog; only result() and idSeleccionado tell them
    // apart.
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), c.resultado);
    EXPECT_EQ(f.idSeleccionado, c.id);
  }
}

TEST_F(WinplanTest, EnterOnAParagraphWithoutTemplatesReturnsNone) {
  // Paragraph 2000 has no templates, so the grid opens empty.
  plan_.Open("select id,nombre from plantillas where idparrafo=? order by orden", {2000});
  TfWinplan f(plan_);
  Muestra(f);
  // Return on an empty grid still closes the picker, with 0 as the chosen id.
  QTest::keyClick(f.DBGrid1, Qt::Key_Return);
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.idSeleccionado, 0);
}

// Doctors 7 and 8 with agendas; user 20 (reception) may see both, doctor 7 only his own.
class AgBrowseTest : public ::testing::Test {
 protected:
  // User 20 is stored with tipo 'A' rather than the doctors' 'M', and has access to both agendas.
  static constexpr int kRecepcion = 20;

  // Defaults to doctor 7; AgBrowseRecepcionTest passes kRecepcion to run as reception.
  explicit AgBrowseTest(int usuario = 7) : app_(usuario) {}
  void SetUp() override {
    for (const auto& [id, nombre, tipo] : {std::tuple{7, "DR. ALBA", "M"}, std::tuple{8, "DRA. BENITO", "M"},
                                           std::tuple{kRecepcion, "RECEPCION", "A"}})
      app_.Exec("insert into medicos (id,nombre,activo,tipo) values (?,?,'S',?)", {id, nombre, tipo});
    app_.Exec(SqlInsertAgenda(7));
    app_.Exec(SqlInsertAgenda(8));
    // Agenda 7 is open to doctor 7 and reception, agenda 8 to reception alone, so doctor 7 sees
    // one agenda and reception sees two.
    for (const auto& [agenda, usuario] : {std::pair{7, 7}, std::pair{7, kRecepcion}, std::pair{8, kRecepcion}})
      app_.Exec("insert into accesos (idagenda,idusuario) values (?,?)", {agenda, usuario});
    // Every appointment carries insurer 3, whose name comes back as NOMSEGURO on the chosen row.
    app_.Exec("insert into seguros (id,nombre) values (3,'SANITAS')");
    struct Cita {
      int id, agenda;
      QDate fecha;
      const char *hora, *min, *nombre, *app1, *app2;
      int historia;
    };
    // Appointments 1 and 2 are inserted out of time order to test sorting; 3 is the next day and 4
    // is on agenda 8, so a day of agenda 7 shows two rows.
    const Cita citas[] = {
        {1, 7, kDia, "10", "30", "LUIS", "GIL", "", 0},
        {2, 7, kDia, "09", "05", "ANA", "PEREZ", "GIL", 15},
        {3, 7, kDia.addDays(1), "09", "00", "OTRO", "DIA", "", 0},
        {4, 8, kDia, "11", "00", "EVA", "SANZ", "", 16},
    };
    for (const Cita& c : citas)
      app_.Exec("insert into apuntes (id,idagenda,fecha,horaini,minini,nombre,app1,app2,historia,seguro) "
                "values (?,?,?,?,?,?,?,?,?,3)",
                {c.id, c.agenda, c.fecha, c.hora, c.min, c.nombre, c.app1, c.app2, c.historia});
  }
  void TearDown() override { EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join(" | ").toStdString(); }

  static int Filas(TfagBrowse& f) { return f.DBGrid1->model()->rowCount(); }
  // Joins columns 0 and 1 with a space per row, for example "09:05 PEREZ GIL, ANA".
  static QStringList Citas(TfagBrowse& f) {
    QStringList s;
    for (int r = 0; r < Filas(f); ++r) s << f.TextoCelda(r, 0) + ' ' + f.TextoCelda(r, 1);
    return s;
  }
  // The current agenda row of the picker's own list.
  static int AgendaActual(TfagBrowse& f) {
    // A negative RecNo means the agenda list has no current row, reported as 0.
    return f.IbqGenericas.RecNo() < 0 ? 0 : f.IbqGenericas.FieldByName("ID").AsInt();
  }

  // A fixed day keeps the appointments and their expected rows independent of today's date.
  static inline const QDate kDia{2024, 3, 12};
  TestApp app_;
  MessageRecorder rec_;
};

class AgBrowseRecepcionTest : public AgBrowseTest {
 protected:
  AgBrowseRecepcionTest() : AgBrowseTest(kRecepcion) {}
};

TEST_F(AgBrowseTest, ShowsItsCaptionsAndTheDaysAppointmentsInTimeOrder) {
  TfagBrowse f;
  f.fechaAgenda = kDia;
  Muestra(f);
  EXPECT_EQ(f.windowTitle(), "Seleccionar cita");
  EXPECT_EQ(f.GbAgenda->title(), " Seleccione agenda");
  EXPECT_EQ(f.GbCitas->title(), " Citas ");
  EXPECT_EQ(f.BbSeleccionar->text(), "Seleccionar");
  // Being the default button, Seleccionar is what Enter triggers when focus is on a widget that
  // does not take Enter itself.
  EXPECT_TRUE(f.BbSeleccionar->isDefault());
  EXPECT_EQ(f.BbSalir->text(), "Salir");
  const QAbstractItemModel* m = f.DBGrid1->model();
  EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Hora");
  EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Paciente");
  // Only kDia's rows of agenda 7 appear, in time order; the second surname follows the first when
  // present, and appointment 3, on the next day, is left out.
  EXPECT_EQ(Citas(f), (QStringList{"09:05 PEREZ GIL, ANA", "10:30 GIL, LUIS"}));
}

// Doctor 7 sees only his own agenda, so it is chosen and loaded whatever the caller asked for.
TEST_F(AgBrowseTest, ASingleAgendaIsLoadedAtOnceWhateverTheCallerSet) {
  // 0 asks for none, 7 is doctor 7's own agenda, 8 is one he cannot see and 99 does not exist;
  // every request must end on agenda 7.
  for (int pedida : {0, 7, 8, 99}) {
    SCOPED_TRACE(pedida);
    TfagBrowse f;
    f.idAgenda = pedida;
    f.fechaAgenda = kDia;
    Muestra(f);
    // The caller's idAgenda is overwritten with the only agenda available.
    EXPECT_EQ(f.idAgenda, 7);
    EXPECT_EQ(f.DblcAgenda->count(), 1);
    EXPECT_EQ(f.DblcAgenda->GetKeyInt(), 7);
    EXPECT_EQ(AgendaActual(f), 7);
    EXPECT_EQ(Filas(f), 2);
    EXPECT_EQ(QApplication::focusWidget(), f.DBGrid1);
  }
}

// Reception sees both agendas, so a request for either one must select it and list that agenda's
// appointments for the day.
TEST_F(AgBrowseRecepcionTest, WithSeveralAgendasTheCallersAgendaIsLoadedWhenItIsAmongThem) {
  const struct {
    int pedida, agenda;
    QStringList citas;
  } casos[] = {
      {8, 8, {"11:00 SANZ, EVA"}},
      {7, 7, {"09:05 PEREZ GIL, ANA", "10:30 GIL, LUIS"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.pedida);
    TfagBrowse f;
    f.idAgenda = c.pedida;
    f.fechaAgenda = kDia;
    Muestra(f);
    EXPECT_EQ(f.DblcAgenda->count(), 2);
    EXPECT_EQ(f.DblcAgenda->GetKeyInt(), c.agenda);
    EXPECT_EQ(AgendaActual(f), c.agenda);
    EXPECT_EQ(Citas(f), c.citas);
    EXPECT_EQ(QApplication::focusWidget(), f.DBGrid1);
  }
}

// A user who is not a doctor: nothing is listed, not even what the shared query held before, and
// "Seleccionar" does nothing, until an agenda is picked.
TEST_F(AgBrowseRecepcionTest, WithoutAnAgendaTheGridStaysEmptyUntilOneIsPicked) {
  // Neither 0 nor 99 is among reception's agendas, so no agenda may be preselected.
  for (int pedida : {0, 99}) {
    SCOPED_TRACE(pedida);
    // Fills Tdm's shared appointment query with every row before the picker opens, so an empty
    // grid proves the picker cleared it rather than only not loading.
    OpenDataSet(Tdm->IbqApuntes, "select a.*,null as nomseguro,null as colorseguro from apuntes a");
    TfagBrowse f;
    f.idAgenda = pedida;
    f.fechaAgenda = kDia;
    Muestra(f);
    EXPECT_EQ(f.DblcAgenda->count(), 2);
    EXPECT_FALSE(f.DblcAgenda->Selected());
    EXPECT_EQ(Filas(f), 0);
    // With no rows, Seleccionar must leave the picker open and swSeleccionado false.
    f.BbSeleccionar->click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.swSeleccionado);

    const int i = f.DblcAgenda->findText("DRA. BENITO");
    f.DblcAgenda->setCurrentIndex(i);
    // QComboBox emits activated only on user interaction, not on setCurrentIndex, so the test
    // emits it itself to stand for a user's pick.
    Q_EMIT f.DblcAgenda->activated(i);
    EXPECT_EQ(f.idAgenda, 8);
    EXPECT_EQ(AgendaActual(f), 8);
    EXPECT_EQ(Citas(f), QStringList{"11:00 SANZ, EVA"});
    f.BbSeleccionar->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.swSeleccionado);
    // Historia 16 belongs to EVA SANZ, showing that the chosen row is left current in
    // Tdm->IbqApuntes.
    EXPECT_EQ(Tdm->IbqApuntes.FieldByName("HISTORIA").AsInt(), 16);
  }
}

TEST_F(AgBrowseTest, OnAnEmptyDaySeleccionarAndEnterKeepThePickerOpen) {
  TfagBrowse f;
  // The day before kDia has no appointments.
  f.fechaAgenda = kDia.addDays(-1);
  Muestra(f);
  EXPECT_EQ(Filas(f), 0);
  f.BbSeleccionar->click();
  EXPECT_TRUE(f.isVisible());
  // Return on the empty grid must not accept either.
  QTest::keyClick(f.DBGrid1, Qt::Key_Return);
  EXPECT_TRUE(f.isVisible());
  EXPECT_FALSE(f.swSeleccionado);
  f.BbSalir->click();
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.result(), QDialog::Rejected);
}

// The chosen appointment is the current row of Tdm's query, with every column the visit needs.
TEST_F(AgBrowseTest, ChoosingLeavesTheAppointmentCurrentAndLeavingChoosesNothing) {
  struct Caso {
    const char* que;
    std::function<void(TfagBrowse&)> hace;
    bool elegida;
    int historia;
  };
  // The first row is ANA PEREZ (historia 15) and the second LUIS GIL (historia 0), following the
  // time order.
  const Caso casos[] = {
      {"Seleccionar on the first", [](TfagBrowse& f) { f.BbSeleccionar->click(); }, true, 15},
      {"Down and Enter",
       [](TfagBrowse& f) {
         QTest::keyClick(f.DBGrid1, Qt::Key_Down);
         QTest::keyClick(f.DBGrid1, Qt::Key_Return);
       },
       true, 0},
      {"double click on the second", [](TfagBrowse& f) { DobleClic(f.DBGrid1, 1); }, true, 0},
      {"Escape", [](TfagBrowse& f) { QTest::keyClick(f.DBGrid1, Qt::Key_Escape); }, false, -1},
      {"Salir", [](TfagBrowse& f) { f.BbSalir->click(); }, false, -1},
  };
  // One picker is shown again for each case; "Down and Enter" expects historia 0, so each showing
  // starts on the first row again.
  TfagBrowse f;
  f.fechaAgenda = kDia;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    Muestra(f);
    c.hace(f);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.swSeleccionado, c.elegida);
    // Leaving without a choice makes no claim on the shared query, so its contents are not
    // checked.
    if (!c.elegida) continue;
    db::DataSet& ap = Tdm->IbqApuntes;
    EXPECT_EQ(ap.FieldByName("HISTORIA").AsInt(), c.historia);
    EXPECT_EQ(ap.FieldByName("NOMSEGURO").AsString(), "SANITAS");
    // The chosen appointment's agenda must match the picker's current agenda row.
    EXPECT_EQ(ap.FieldByName("IDAGENDA").AsInt(), AgendaActual(f));
  }
}

// Position and size come back from the user's layout file, and the appointment grid's columns too.
TEST_F(AgBrowseTest, BothPickersKeepTheirPlaceInTheUsersLayoutFile) {
  {
    // Built and destroyed inside its own scope without being shown; its size must still reach the
    // layout file.
    TfWinplan w(Tdm->IbqBuscar);
    w.resize(333, 244);
  }
  {
    TfagBrowse f;
    f.fechaAgenda = kDia;
    Muestra(f);
    f.resize(455, 366);
    // Column 1 of the appointment grid is widened to 222 so its restored width can be checked.
    f.DBGrid1->setColumnWidth(1, 222);
    f.BbSalir->click();
  }
  TklIniFile ini(FormsIniPath());
  // ReadInteger returns 0 when the key is absent, so 0 would mean nothing was written.
  EXPECT_EQ(ini.ReadInteger("fWinplan", "width", 0), 333);
  EXPECT_EQ(ini.ReadInteger("fagBrowse", "width", 0), 455);
  // A positive DBGrid1_Num shows that the grid's column layout was saved along with the form.
  EXPECT_GT(ini.ReadInteger("fagBrowse", "DBGrid1_Num", 0), 0);

  // Fresh pickers must take their saved size and column width at construction, before being shown.
  TfWinplan w(Tdm->IbqBuscar);
  EXPECT_EQ(w.size(), QSize(333, 244));
  TfagBrowse f;
  EXPECT_EQ(f.size(), QSize(455, 366));
  EXPECT_EQ(f.DBGrid1->columnWidth(1), 222);
  f.fechaAgenda = kDia;
  Muestra(f);
  // Once shown with the restored widths, column 0 still holds the time.
  EXPECT_EQ(f.TextoCelda(0, 0), "09:05");
}

}  // namespace
