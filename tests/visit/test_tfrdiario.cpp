// The visit journal tab, driven through its widgets on a seeded database.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "core/db/database.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tkleditnum.h"
#include "core/widgets/tklformutils.h"
#include "testenv.h"
#include "visit/tdmv.h"
#include "visit/tfrdiario.h"
#include "widgettools.h"

namespace {

// Fixed clock time for the tab, installed by SetReloj in the constructor. Visit 1 at 9:00 today
// therefore shows a wait of 1:05 in CellsAndHints.
const QDateTime kAhora(QDate(2025, 1, 10), QTime(10, 5));
const QDate kHoy = kAhora.date();

// Doctors 5 "DRA. LUNA" and 6 "DR. SOL" (7 inactive); patient 1 and patient 2 who cancelled the
// use of their data; visits 1-4 (1, 2 and 4 today). The user is doctor 5 unless told.
struct Diario {
  // usuario goes to TestApp as the logged-in user, and medico sets MedicoSw. The tests build a
  // non-doctor with usuario -1 and medico false.
  explicit Diario(int usuario = 5, bool medico = true) : app(usuario) {
    klConfig->Usuario.MedicoSw = medico;
    app.Exec("insert into medicos (id,nombre,tipo,activo) values (5,'DRA. LUNA','M','S')");
    app.Exec("insert into medicos (id,nombre,tipo,activo) values (6,'DR. SOL','M','S')");
    app.Exec("insert into medicos (id,nombre,tipo,activo) values (7,'DR. VIEJO','M','N')");
    // Patient 2 is inserted with lopdno 'S'. Wherever its name is shown, the tests expect
    // "CANCELACION LOPD SOLICITADA" instead of appnom.
    Paciente(1, "N", "RUIZ, ANA");
    Paciente(2, "S", "GIL, EVA");
    // Today there are visit 4 at 10:00, visit 1 at 9:00 and visit 2 at 8:00; visit 3 is yesterday.
    // Sorted by time, newest first, that gives 4, 1, 2, 3; sorted by number, descending, 4, 3, 2,
    // 1.
    Visita(1, 1, QDateTime(kHoy, QTime(9, 0)), 5, "N");
    Visita(2, 2, QDateTime(kHoy, QTime(8, 0)), 6, "S");
    Visita(3, 1, QDateTime(kHoy.addDays(-1), QTime(9, 0)), 5, "S");
    Visita(4, 1, QDateTime(kHoy, QTime(10, 0)), 6, "N");
    // Installed after the inserts. Every "today" decision in the tab then uses kAhora, not the
    // machine clock.
    dm.SetReloj([] { return kAhora; });
  }
  // Every patient gets the same filler name parts and seguro 1. Only historia, appnom and the LOPD
  // flag vary between tests.
  void Paciente(int historia, const QString& lopdno, const QString& appnom) {
    app.Exec("insert into pacientes (historia,nombre,app1,appnom,lopdno,seguro) values (?,'X','Y',?,?,1)",
             {historia, appnom, lopdno});
  }
  void Visita(int id, int historia, const QDateTime& fecha, int medico, const QString& visto) {
    app.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro) values (?,?,?,?,?,1)",
             {id, historia, fecha, medico, visto});
  }
  // Shows the tab as the window does: prepared, then loaded.
  TfrDiario& Abre() {
    // A fresh frame is built on this fixture's dm. A frame from an earlier call is released when
    // the unique_ptr is reassigned.
    w = std::make_unique<TfrDiario>(dm);
    w->resize(1200, 500);
    w->show();
    // The window must be active before the focus checks in HistoryFilter, such as hasFocus and
    // leaving the edit, can pass.
    QApplication::setActiveWindow(w.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Prepara runs before the first CargaDiario, matching the window's order. The first test
    // checks the columns and the combo contents after this pair.
    w->Prepara();
    w->CargaDiario();
    return *w;
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    // The column is found by field name, not position, so Ids still works after columns are
    // reordered.
    const int col = GridColumnOfField(w->DBGridDiario, "ID");
    // Only rows the model has already fetched are counted. With more than kPaquete visits, this is
    // the first packet until the grid scrolls.
    for (int r = 0; r < w->DBGridDiario->model()->rowCount(); ++r)
      ids.push_back(w->DBGridDiario->model()->index(r, col).data().toInt());
    return ids;
  }
  // Makes the row of the visit current by a click on it.
  int Selecciona(int id) {
    const std::vector<int> ids = Ids();
    // row is the visit's position in grid order. If the visit is not listed, row equals the size
    // and the EXPECT below reports it.
    const int row = int(std::find(ids.begin(), ids.end(), id) - ids.begin());
    EXPECT_LT(row, int(ids.size())) << "visit " << id << " not listed";
    // A real click in the ID column's centre, so the grid's own selection handling sets the
    // current visit.
    QTest::mouseClick(w->DBGridDiario->viewport(), Qt::LeftButton, {}, Centro(row, "ID"));
    EXPECT_EQ(w->IdVisitaActual(), id);
    // The row is returned so callers can click or double-click another column of the same visit
    // with Centro.
    return row;
  }
  QPoint Centro(int row, const QString& campo) const {
    auto* g = w->DBGridDiario;
    // Centre of the cell in viewport coordinates, the space that QTest mouse events on the
    // viewport expect.
    return g->visualRect(g->model()->index(row, GridColumnOfField(g, campo))).center();
  }
  // Member order matters: app sets up the database and config first, and rec captures message
  // boxes. Members are destroyed in reverse, so w goes before the dm it was built on.
  TestApp app;
  MessageRecorder rec;
  Tdmv dm;
  std::unique_ptr<TfrDiario> w;
};

// Clearing first replaces any earlier filter text. The final Return applies the filter;
// HistoryFilter also applies it by moving focus away.
void Teclea(QLineEdit* e, const QString& texto) {
  e->setFocus();
  e->clear();
  QTest::keyClicks(e, texto);
  QTest::keyClick(e, Qt::Key_Return);
}

}  // namespace

TEST(TfrDiario, ColumnsAndDoctorFilterWhenShown) {
  // The same checks run for doctor 5 and for a non-doctor user (-1), which changes the starting
  // doctor filter.
  for (const bool medico : {true, false}) {
    SCOPED_TRACE(medico);
    Diario d(medico ? 5 : -1, medico);
    TfrDiario& w = d.Abre();
    QStringList titulos;
    for (int c = 0; c < w.DBGridDiario->model()->columnCount(); ++c) titulos << GridColumnTitle(w.DBGridDiario, c);
    EXPECT_EQ(titulos, QStringList({"Situación", "Visita", "Fecha", "Médico", "Seguro", "Apellidos y nombre", "Historia",
                                    "Fac", "OP", "OV", "Doc", "Espera"}));
    EXPECT_EQ(w.DBGridDiario->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(w.DBGridDiario->selectionBehavior(), QAbstractItemView::SelectRows);
    QStringList medicos;
    for (int i = 0; i < w.CbDiarioMed->count(); ++i) medicos << w.CbDiarioMed->itemText(i);
    EXPECT_EQ(medicos, QStringList({"TODOS", "DR. SOL", "DRA. LUNA"}));
    // A doctor starts on their own visits; anyone else on every doctor's.
    EXPECT_EQ(w.CbDiarioMed->GetKeyInt(), medico ? 5 : 0);
    // Doctor 5 owns visits 1 and 3, listed highest number first. Without a doctor filter, all four
    // visits appear.
    EXPECT_EQ(d.Ids(), medico ? std::vector<int>({3, 1}) : std::vector<int>({4, 3, 2, 1}));
    // SbTodos appears only while a doctor filter is on. SbYo stays hidden at start because the
    // doctor is already the user's own, or there is none.
    EXPECT_EQ(w.SbTodos->isVisible(), medico);
    EXPECT_FALSE(w.SbYo->isVisible());
    EXPECT_EQ(w.LbFiltroHist->text(), "Todas las historias");
    EXPECT_FALSE(w.SbTodasFiltroHist->isVisible());
    // The today-count panel belongs to the only-today mode, which is off at start.
    EXPECT_FALSE(w.PnTotalVisitas->isVisible());
    // The appointment book serves "Buscar cita en agenda".
    EXPECT_TRUE(w.SbBuscarCitaEnAgenda->isEnabled());
    EXPECT_NE(w.SbBuscarCitaEnAgenda->toolTip(), "Disponible en una próxima versión");
    EXPECT_TRUE(d.rec.messages.empty()) << d.rec.Texts().join(" | ").toStdString();
  }
}

// Each step acts on a control and leaves the listed visits and buttons.
TEST(TfrDiario, FiltersReloadTheJournal) {
  Diario d;
  TfrDiario& w = d.Abre();
  // setCurrentIndex does not emit activated in Qt, so the helper emits it to imitate a user's
  // choice.
  const auto combo = [&](int medico) {
    const int i = w.CbDiarioMed->findText(w.CbDiarioMed->GetTextFromKey(medico));
    w.CbDiarioMed->setCurrentIndex(i);
    Q_EMIT w.CbDiarioMed->activated(i);
  };
  struct Paso {
    const char* que;
    std::function<void()> accion;
    std::vector<int> ids;
    bool todos, yo, todas;
  } pasos[] = {
      {"Todos", [&] { w.SbTodos->click(); }, {4, 3, 2, 1}, false, true, false},
      {"Yo", [&] { w.SbYo->click(); }, {3, 1}, true, false, false},
      {"combo: DR. SOL", [&] { combo(6); }, {4, 2}, true, true, false},
      {"combo: TODOS", [&] { combo(0); }, {4, 3, 2, 1}, false, true, false},
      {"order by time", [&] { w.CbOrdenarHora->click(); }, {4, 1, 2, 3}, false, true, false},
      {"history 1", [&] { Teclea(w.EdFiltroHist, "1"); }, {4, 1, 3}, false, true, true},
      {"only today by its label", [&] { QTest::mouseClick(w.LbDiarioHoy, Qt::LeftButton); }, {4, 1}, false, true, true},
      {"Todas", [&] { w.SbTodasFiltroHist->click(); }, {4, 1, 2}, false, true, false},
      {"order by number", [&] { w.CbOrdenarHora->click(); }, {4, 2, 1}, false, true, false},
  };
  // Steps build on each other. For example, "history 1" keeps the time order and the all-doctors
  // filter from earlier steps, giving visits 4, 1, 3.
  for (const Paso& p : pasos) {
    SCOPED_TRACE(p.que);
    p.accion();
    EXPECT_EQ(d.Ids(), p.ids);
    EXPECT_EQ(w.SbTodos->isVisible(), p.todos);
    EXPECT_EQ(w.SbYo->isVisible(), p.yo);
    EXPECT_EQ(w.SbTodasFiltroHist->isVisible(), p.todas);
  }
  // Afterwards, only-today stays on from the label click, the history filter is cleared, and
  // ordering is back to number.
  EXPECT_EQ(w.LbFiltroHist->text(), "Todas las historias");
  EXPECT_TRUE(w.SoloHoy());
  EXPECT_FALSE(w.OrdenarHora());
  EXPECT_TRUE(d.rec.messages.empty()) << d.rec.Texts().join(" | ").toStdString();
}

TEST(TfrDiario, HistoryFilter) {
  Diario d;
  TfrDiario& w = d.Abre();
  w.SbTodos->click();
  // HistoriaReciente carries the patient number and name. BuscarHistoria carries the requested
  // search kind in its second argument.
  QSignalSpy recientes(&w, &TfrDiario::HistoriaReciente);
  QSignalSpy busca(&w, &TfrDiario::BuscarHistoria);

  // Unknown number: a box, the filter emptied and focused, nothing reloaded.
  QSignalSpy recargas(w.DBGridDiario->model(), &QAbstractItemModel::modelReset);
  Teclea(w.EdFiltroHist, "99");
  ASSERT_EQ(d.rec.messages.size(), 1u);
  EXPECT_EQ(d.rec.messages[0].text, "La historia nº 99 no existe");
  EXPECT_EQ(d.rec.messages[0].title, "Info");
  EXPECT_EQ(d.rec.messages[0].icon, MsgIcon::Information);
  EXPECT_EQ(w.EdFiltroHist->text(), "");
  EXPECT_TRUE(w.EdFiltroHist->hasFocus());
  EXPECT_EQ(recargas.count(), 0);
  // The earlier all-doctors filter is still in force, so all four visits remain.
  EXPECT_EQ(d.Ids(), std::vector<int>({4, 3, 2, 1}));

  // A patient who cancelled their data: filtered under the replaced name, not a recent patient.
  Teclea(w.EdFiltroHist, "2");
  // The filter label takes the replaced name for a cancelled patient, and no HistoriaReciente is
  // emitted for them.
  EXPECT_EQ(w.LbFiltroHist->text(), "CANCELACION LOPD SOLICITADA");
  EXPECT_EQ(d.Ids(), std::vector<int>({2}));
  EXPECT_EQ(recientes.count(), 0);

  // An unknown number now: the rows stay until the next load, which has no history filter.
  Teclea(w.EdFiltroHist, "98");
  // The second box is for 98. The grid still holds visit 2 only, because an unknown number does
  // not reload.
  EXPECT_EQ(d.rec.messages.size(), 2u);
  EXPECT_EQ(d.Ids(), std::vector<int>({2}));
  // A manual refresh reloads without the history filter, bringing back all four visits.
  w.SbActualizarDiario->click();
  EXPECT_EQ(d.Ids(), std::vector<int>({4, 3, 2, 1}));

  // Leaving the edit applies it too; the patient goes to the recent ones.
  w.EdFiltroHist->setFocus();
  w.EdFiltroHist->setText("1");
  // Moving focus to the grid applies the typed number without Return. Patient 1 has visits 4, 3
  // and 1.
  w.DBGridDiario->setFocus();
  EXPECT_EQ(w.LbFiltroHist->text(), "RUIZ, ANA");
  EXPECT_EQ(d.Ids(), std::vector<int>({4, 3, 1}));
  ASSERT_EQ(recientes.count(), 1);
  EXPECT_EQ(recientes[0][0].toInt(), 1);
  EXPECT_EQ(recientes[0][1].toString(), "RUIZ, ANA");

  // The search menu: opened by the button and by F1-F3; its choice comes back applied.
  w.SbBuscarFiltroHist->click();
  w.EdFiltroHist->setFocus();
  QTest::keyClick(w.EdFiltroHist, Qt::Key_F2);
  ASSERT_EQ(busca.count(), 2);
  EXPECT_EQ(busca[0][1].toInt(), 0);
  EXPECT_EQ(busca[1][1].toInt(), 2);
  // Applying the chosen number fills the edit and filters like typing. The message count stays at
  // 2, so no new box appears.
  w.SetFiltroHistoria(2);
  EXPECT_EQ(w.EdFiltroHist->text(), "2");
  EXPECT_EQ(d.Ids(), std::vector<int>({2}));
  EXPECT_EQ(d.rec.messages.size(), 2u);
}

TEST(TfrDiario, OnlyTodayShowsTheCount) {
  Diario d;
  // With no visits at all, only-today shows a zero count and turns the label red.
  d.app.Exec("delete from visitas");
  TfrDiario& w = d.Abre();
  w.CbDiarioHoy->click();
  EXPECT_TRUE(d.Ids().empty());
  EXPECT_TRUE(w.PnTotalVisitas->isVisible());
  EXPECT_EQ(w.LbTotalVisitas->text(), "Total visitas hoy : 0");
  EXPECT_EQ(w.LbDiarioHoy->palette().color(QPalette::WindowText), QColor(Qt::red));

  // More visits today than the grid reads at a time: all of them are counted.
  for (int id = 1; id <= TfrDiario::kPaquete + 5; ++id) d.Visita(id, 1, QDateTime(kHoy, QTime(8, 0).addSecs(id * 60)), 5, "N");
  // A visit from yesterday for the same doctor must stay out of today's count.
  d.Visita(500, 1, QDateTime(kHoy.addDays(-1), QTime(9, 0)), 5, "N");
  w.SbActualizarDiario->click();
  EXPECT_EQ(w.LbTotalVisitas->text(), QStringLiteral("Total visitas hoy : %1").arg(TfrDiario::kPaquete + 5));
  // The highest id is first in number order, so it becomes the current visit after the reload.
  EXPECT_EQ(w.IdVisitaActual(), TfrDiario::kPaquete + 5);

  // Turning only-today off hides the count panel and restores the label's black text.
  w.CbDiarioHoy->click();
  EXPECT_FALSE(w.PnTotalVisitas->isVisible());
  EXPECT_EQ(w.LbDiarioHoy->palette().color(QPalette::WindowText), QColor(Qt::black));
  EXPECT_TRUE(d.rec.messages.empty()) << d.rec.Texts().join(" | ").toStdString();
}

// A long journal is read as the grid scrolls, not all at once.
TEST(TfrDiario, LongJournalReadsRowsAsTheGridScrolls) {
  Diario d;
  {
    // One prepared statement is bound per row and committed once. Visit id is dated id days back,
    // so every visit is older than the seeded ones.
    db::Query q(Tdm->Ibt, "insert into visitas (id,historia,fecha,medico,visto,seguro) values (?,1,?,5,'S',1)");
    for (int id = 10; id < 10 + 4 * TfrDiario::kPaquete; ++id) {
      q.Bind(0, id);
      q.Bind(1, QDateTime(kHoy.addDays(-id), QTime(9, 0)));
      q.Execute();
    }
    Tdm->Ibt.Commit();
  }
  TfrDiario& w = d.Abre();
  // The first load fetches exactly one packet, even though 4 × kPaquete visits of doctor 5 match.
  EXPECT_EQ(w.DBGridDiario->model()->rowCount(), TfrDiario::kPaquete);
  QScrollBar* sb = w.DBGridDiario->verticalScrollBar();
  // Reaching the bottom and running the event loop makes the grid fetch more rows.
  sb->setValue(sb->maximum());
  QApplication::processEvents();
  EXPECT_GT(w.DBGridDiario->model()->rowCount(), TfrDiario::kPaquete);
}

TEST(TfrDiario, SeenAndPending) {
  Diario d;
  TfrDiario& w = d.Abre();
  w.SbTodos->click();
  d.Selecciona(2);
  // Another workstation holds the row: any statement on it would fail.
  db::Database otra;
  otra.Open(klIni.MainDbPath());
  db::Transaction tr(otra, db::TxMode::ReadCommitted);
  db::Query bloqueo(tr, "update visitas set motivoc='x' where id=2");
  // The update stays uncommitted inside tr, so the row remains held until the rollback below.
  bloqueo.Execute();
  QSignalSpy recargas(w.DBGridDiario->model(), &QAbstractItemModel::modelReset);
  // While the row is held, Visto shows no message and leaves the journal unreloaded.
  w.SbVisto->click();
  EXPECT_TRUE(d.rec.messages.empty()) << d.rec.Texts().join(" | ").toStdString();
  EXPECT_EQ(recargas.count(), 0);
  // Rolling back frees the row before the next click.
  tr.Rollback();

  // A change is written, the journal reloaded and the same visit current again.
  w.SbPendiente->click();
  EXPECT_EQ(TestApp::Text("select visto from visitas where id=2"), "N");
  EXPECT_GT(recargas.count(), 0);
  EXPECT_EQ(w.IdVisitaActual(), 2);
  EXPECT_EQ(w.EstiloCelda(2, GridColumnOfField(w.DBGridDiario, "CALCSITUACION"), false, false).icono,
            ":/visit/iconos/pendiente.png");
  EXPECT_TRUE(d.rec.messages.empty()) << d.rec.Texts().join(" | ").toStdString();
}

TEST(TfrDiario, FindAVisit) {
  Diario d;
  TfrDiario& w = d.Abre();  // doctor 5: visits 3 and 1
  struct Caso {
    const char* texto;
    bool cancelar;
    int actual;
    const char* mensaje;
  } casos[] = {
      {"", false, 3, nullptr},
      {"7", true, 3, nullptr},
      {"abc", false, 3, "abc no es un nº de visita válido."},
      {"4", false, 3, "No se ha encontrado la visita nº 4\n\nCompruebe que no sea debido a los filtros."},
      {"1", false, 1, nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    // Each case starts from visit 3 with an empty message log, so the current visit and message
    // count reflect only that case.
    d.Selecciona(3);
    d.rec.messages.clear();
    bool visto = false;
    // Supplies the answer to the next input box. The callback checks the box's title and label and
    // records that the box appeared.
    AnswerInputBox(c.texto, c.cancelar, [&](TfInputbox* box) {
      visto = true;
      EXPECT_EQ(box->windowTitle(), "Buscar visita");
      EXPECT_EQ(box->Label1->text(), "Introduzca el nº de la visita");
    });
    w.SbBuscarVisita->click();
    EXPECT_TRUE(visto);
    EXPECT_EQ(w.IdVisitaActual(), c.actual);
    ASSERT_EQ(d.rec.messages.size(), c.mensaje ? 1u : 0u);
    if (c.mensaje) {
      EXPECT_EQ(d.rec.messages[0].text, c.mensaje);
      EXPECT_EQ(d.rec.messages[0].title, "Info");
    }
  }
}

TEST(TfrDiario, DoubleClickOpensTheChosenTab) {
  const QString sinAcceso = QStringLiteral(
      "No tiene acceso a la pestaña %1\n\nPuede cambiar la pestaña predeterminada a la que se accede cuando se\n"
      "hace un doble clic en una visita del diario en el menú\n\nConfiguración -> Configuración -> Local -> "
      "Diario de Visitas\n\nSi no tiene acceso a esa opción del menú consulte con el Administrador");
  struct Caso {
    int defecto;
    const char* columna;
    std::vector<int> ocultas;
    int pagina;  // -1: nothing opens
    // Double-clicking a column chooses the page. APPNOM follows the configured default (default 0
    // opens page 1), while CALCNUMFRA opens 4 and CALCDOC opens 6 whatever the default.
    QString mensaje;
  } casos[] = {
      {0, "APPNOM", {}, 1, {}},
      {0, "CALCNUMFRA", {}, 4, {}},
      {1, "VACIOP", {}, 5, {}},
      {1, "VACIO", {}, 5, {}},
      {1, "CALCDOC", {}, 6, {}},
      {6, "CALCFECHA", {}, 8, {}},
      {0, "CALCNUMFRA", {4}, 1, {}},                       // Servicios hidden: the default
      {0, "CALCNUMFRA", {4, 1}, -1, sinAcceso.arg("Visita")},  // neither: names the default
      {2, "APPNOM", {4}, -1, sinAcceso.arg("Servicios")},
      {9, "CALCNUMFRA", {4}, 0, {}},                       // a default outside the list stays on the journal
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << c.defecto << " " << c.columna);
    Diario d;
    // Set before Abre, so the frame reads this default for the case.
    klConfig->Usuario.DobleClicDiarioVisitas = c.defecto;
    TfrDiario& w = d.Abre();
    const std::vector<int> ocultas = c.ocultas;
    // Replaces the frame's visibility check: a page is visible unless listed in ocultas. The list
    // is captured by copy.
    w.PestanaVisible = [ocultas](int p) { return std::find(ocultas.begin(), ocultas.end(), p) == ocultas.end(); };
    QSignalSpy abrir(&w, &TfrDiario::AbrirVisita);
    const int row = d.Selecciona(1);
    QTest::mouseDClick(w.DBGridDiario->viewport(), Qt::LeftButton, {}, d.Centro(row, c.columna));
    if (c.pagina < 0) {
      EXPECT_EQ(abrir.count(), 0);
      ASSERT_EQ(d.rec.messages.size(), 1u);
      EXPECT_EQ(d.rec.messages[0].text, c.mensaje);
      EXPECT_EQ(d.rec.messages[0].title, "Info");
    } else {
      EXPECT_TRUE(d.rec.messages.empty()) << d.rec.Texts().join(" | ").toStdString();
      ASSERT_EQ(abrir.count(), 1);
      EXPECT_EQ(abrir[0][0].toInt(), 1);
      EXPECT_EQ(abrir[0][1].toInt(), c.pagina);
    }
  }
}

TEST(TfrDiario, DoubleClickOnACancelledPatientAndInRestrictedMode) {
  for (const int usuario : {5, -1}) {
    SCOPED_TRACE(usuario);
    Diario d(usuario, usuario == 5);
    // Restricted mode is set before the frame opens.
    klConfig->Usuario.swModoRestringido = true;
    TfrDiario& w = d.Abre();
    w.SbTodos->click();
    QSignalSpy abrir(&w, &TfrDiario::AbrirVisita);
    QSignalSpy restaurar(&w, &TfrDiario::RestaurarPestanas);
    const int row = d.Selecciona(2);
    QTest::mouseDClick(w.DBGridDiario->viewport(), Qt::LeftButton, {}, d.Centro(row, "APPNOM"));
    // Doctor 5 is refused on the cancelled patient with the LOPD box and no signals. User -1 gets
    // RestaurarPestanas and then AbrirVisita for visit 2.
    if (usuario == 5) {
      ASSERT_EQ(d.rec.messages.size(), 1u);
      EXPECT_EQ(d.rec.messages[0].text, "Opción no disponible para pacientes que han cancelado sus datos.");
      EXPECT_EQ(d.rec.messages[0].title, "LOPD");
      EXPECT_EQ(abrir.count(), 0);
      EXPECT_EQ(restaurar.count(), 0);
    } else {
      EXPECT_TRUE(d.rec.messages.empty());
      EXPECT_EQ(restaurar.count(), 1);
      ASSERT_EQ(abrir.count(), 1);
      EXPECT_EQ(abrir[0][0].toInt(), 2);
    }
  }
}

TEST(TfrDiario, CellsAndHints) {
  Diario d;
  // Visit 1: two invoices, visit observations, a document; patient 2 has observations.
  for (int i = 1; i <= 2; ++i) d.app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,rect) values (?,1,1,1,'N')", {i});
  // RTF observations on visit 1 give the visit-observations icon. Plain observations on patient 2
  // give the patient-observations icon.
  d.app.Exec("update visitas set obs=? where id=1", {QByteArray("{\\rtf1\\ansi Dolor\\par}")});
  d.app.Exec("update pacientes set obs=? where historia=2", {QByteArray("alergia")});
  // The document row is written through the documents connection and committed there, so the
  // journal's document column sees it.
  ExecDocs("insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (1,'VIS',1,1,0)");
  Tdm->IbtDoc.Commit();
  TfrDiario& w = d.Abre();
  w.SbTodos->click();  // rows: 4, 3, 2, 1
  const QPalette& pal = w.DBGridDiario->palette();
  const QColor amarillo(255, 255, 185), base = pal.color(QPalette::Base), boton = pal.color(QPalette::Button);
  struct Caso {
    int row;
    const char* campo;
    bool focused;
    QColor fondo, tinta;
    QString texto, icono, hint;
  } casos[] = {
      {0, "APPNOM", false, amarillo, pal.color(QPalette::Text), "RUIZ, ANA", "", ""},
      {1, "APPNOM", false, base, pal.color(QPalette::Text), "RUIZ, ANA", "", ""},
      {2, "APPNOM", false, amarillo, Qt::red, "CANCELACION LOPD SOLICITADA", "", ""},
      {3, "CALCNUMFRA", false, QColor(0, 255, 0), Qt::black, "2", "", "Facturas emitidas"},
      {3, "CALCNUMFRA", true, base, pal.color(QPalette::Text), "2", "", "Facturas emitidas"},
      {2, "CALCNUMFRA", false, boton, Qt::red, "", "", "Facturas emitidas"},
      {2, "VACIOP", false, Qt::white, Qt::red, "", ":/visit/iconos/obspaciente.png", "Observaciones de paciente"},
      {3, "VACIOP", false, Qt::white, pal.color(QPalette::Text), "", "", "Observaciones de paciente"},
      {3, "VACIO", false, Qt::white, pal.color(QPalette::Text), "", ":/visit/iconos/obsvisita.png",
       "Observaciones de visita"},
      {3, "CALCDOC", false, boton, pal.color(QPalette::Text), "", ":/visit/iconos/documento.png",
       "Documentos adjuntos en esta visita"},
      {2, "CALCDOC", false, boton, Qt::red, "", "", "Documentos adjuntos en esta visita"},
      {2, "CALCSITUACION", false, amarillo, Qt::red, "", ":/visit/iconos/visto.png", ""},
      {3, "CALCSITUACION", false, base, pal.color(QPalette::Text), "", ":/visit/iconos/pendiente.png", ""},
      {3, "CALCTIEMPO", false, base, pal.color(QPalette::Text), "1:05", "", "Tiempo de espera"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << c.row << " " << c.campo << " " << c.focused);
    const int col = GridColumnOfField(w.DBGridDiario, c.campo);
    // The third argument is false for every case here; SituationsColourTheCellAndTickTheMenu
    // passes true.
    const TfrDiario::Celda cel = w.EstiloCelda(c.row, col, false, c.focused);
    EXPECT_EQ(cel.fondo, c.fondo);
    EXPECT_EQ(cel.tinta, c.tinta);
    EXPECT_EQ(cel.texto, c.texto);
    EXPECT_EQ(cel.icono, c.icono);
    if (!c.icono.isEmpty()) {
      // Each expected icon must load from the resources, not just match a string.
      EXPECT_FALSE(QPixmap(c.icono).isNull());
    }
    EXPECT_EQ(w.HintColumna(d.Centro(c.row, c.campo)), c.hint);
  }
  // Over the title row, no hint.
  EXPECT_EQ(w.HintColumna(QPoint(5, -5)), "");
}

// The date column shows the whole date and time, whatever the desktop's font size.
TEST(TfrDiario, DateColumnHoldsTheDateAndTime) {
  // The body runs once for each desktop font size that AtFontSizes sets.
  AtFontSizes([] {
    Diario d;
    TfrDiario& w = d.Abre();
    const int col = GridColumnOfField(w.DBGridDiario, "CALCFECHA");
    const QString texto = w.EstiloCelda(0, col, false, false).texto;
    // The date-and-time text is 16 characters long at every font size.
    EXPECT_EQ(texto.size(), 16) << texto.toStdString();
    // The cell's text keeps 3 pixels each side.
    EXPECT_GE(w.DBGridDiario->columnWidth(col), QFontMetrics(w.DBGridDiario->font()).horizontalAdvance(texto) + 6);
  });
}

TEST(TfrDiario, SituationsColourTheCellAndTickTheMenu) {
  Diario d;
  // Situations are enabled in the config before the frame opens.
  Tdm->SaveCfgInt("ActivarSituacionPax", 1, 0);
  // Color 255 is shown as QColor(255, 0, 0), so red sits in the low byte of the stored value.
  d.app.Exec("insert into situacion (id,orden,descripcion,color) values (7,1,'EN SALA',255)");
  d.app.Exec("insert into situacion (id,orden,descripcion,color) values (8,2,'ATENDIDO',65280)");
  d.app.Exec("update visitas set situacion=7 where id=1");
  // Situation 99 has no row, so visit 3 gets a white cell, no text and no ticked menu entry.
  d.app.Exec("update visitas set situacion=99 where id=3");
  TfrDiario& w = d.Abre();  // doctor 5: visits 3, 1
  // With situations on, Visto and Pendiente are hidden and the search button moves up beside
  // Actualizar.
  EXPECT_FALSE(w.SbVisto->isVisible());
  EXPECT_FALSE(w.SbPendiente->isVisible());
  EXPECT_TRUE(w.SbBuscarVisita->isVisible());
  QApplication::processEvents();
  EXPECT_LT(w.SbBuscarVisita->x(), w.SbActualizarDiario->geometry().right() + 20);  // no gap left
  QStringList items;
  for (QAction* a : w.PumDiario->actions())
    if (a->isVisible()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items, QStringList({"Buscar cita en agenda", "Buscar una visita", "-", "EN SALA", "ATENDIDO"}));

  // Ticks are read while the menu is open, then the menu is closed so the next step starts clean.
  const auto marcadas = [&] {
    QStringList m;
    w.PumDiario->popup(w.mapToGlobal(QPoint(10, 10)));
    for (QAction* a : w.PumDiario->actions())
      if (a->isChecked()) m << a->text();
    w.PumDiario->close();
    return m;
  };
  const int col = GridColumnOfField(w.DBGridDiario, "CALCSITUACION");
  struct Caso {
    int id;
    QColor fondo;
    const char* texto;
    QStringList marcadas;
  } casos[] = {{1, QColor(255, 0, 0), "EN SALA", {"EN SALA"}}, {3, Qt::white, "", {}}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.id);
    const int row = d.Selecciona(c.id);
    // The third argument is true here, yet the same colour is expected as in the painted check
    // below.
    const TfrDiario::Celda cel = w.EstiloCelda(row, col, true, false);
    EXPECT_EQ(cel.fondo, c.fondo);
    EXPECT_EQ(cel.texto, c.texto);
    EXPECT_EQ(cel.tinta, QColor(Qt::black));
    EXPECT_EQ(marcadas(), c.marcadas);
    // Painted so, selected or not.
    const QImage img = w.DBGridDiario->viewport()->grab().toImage();
    const QRect r = w.DBGridDiario->visualRect(w.DBGridDiario->model()->index(row, col));
    // The pixel is sampled two device pixels inside the cell's left edge at mid-height, scaled for
    // high-DPI grabs.
    EXPECT_EQ(img.pixelColor(r.left() + 2 * img.devicePixelRatio(), r.center().y()), c.fondo);
  }

  // A situation chosen in the menu is written and the visit stays current.
  d.Selecciona(1);
  // Triggering the action is enough; the menu need not be open.
  for (QAction* a : w.PumDiario->actions())
    if (a->text() == "ATENDIDO") a->trigger();
  // ATENDIDO has id 8, so that id is written. The reload keeps visit 1 current and moves the tick
  // to ATENDIDO.
  EXPECT_EQ(TestApp::Text("select situacion from visitas where id=1"), "8");
  EXPECT_EQ(w.IdVisitaActual(), 1);
  EXPECT_EQ(marcadas(), QStringList{"ATENDIDO"});
  EXPECT_TRUE(d.rec.messages.empty()) << d.rec.Texts().join(" | ").toStdString();
}

TEST(TfrDiario, ColumnLayoutKeptInTheLayoutFile) {
  Diario d;
  TfrDiario& w = d.Abre();
  const int col = GridColumnOfField(w.DBGridDiario, "APPNOM");
  w.DBGridDiario->setColumnWidth(col, 333);
  // The name column is widened to 333 and moved to the first visual position before saving.
  w.DBGridDiario->horizontalHeader()->moveSection(col, 0);
  {
    // fu is scoped so that it is destroyed before the second frame restores from the same file.
    TklFormUtils fu(FormsIniPath());
    w.GuardaLayout(&fu);
  }
  // The second frame is built on the same dm and not shown. Its width differs from 333 until the
  // layout is restored.
  TfrDiario otro(d.dm);
  EXPECT_NE(otro.DBGridDiario->columnWidth(GridColumnOfField(otro.DBGridDiario, "APPNOM")), 333);
  otro.RestauraLayout();
  const int c2 = GridColumnOfField(otro.DBGridDiario, "APPNOM");
  EXPECT_EQ(otro.DBGridDiario->columnWidth(c2), 333);
  EXPECT_EQ(otro.DBGridDiario->horizontalHeader()->visualIndex(c2), 0);
}

// One doctor's journal among many visits: its first screen is read by walking the visits newest
// first, not by reading and sorting every visit.
TEST(TfrDiario, OpeningAJournalReadsOnlyItsFirstRows) {
  Diario d;
  {
    db::Query q(Tdm->Ibt, "insert into visitas (id,historia,fecha,medico,visto,seguro) values (?,1,?,?,'S',1)");
    // 4000 visits, 20 per day going back from today, alternating doctors 5 and 6, so doctor 5 has
    // 2000 of them.
    for (int id = 10; id < 4010; ++id) {
      q.Bind(0, id);
      q.Bind(1, QDateTime(kHoy.addDays(-id / 20), QTime(9, 0)));
      q.Bind(2, id % 2 == 0 ? 5 : 6);
      q.Execute();
    }
    Tdm->Ibt.Commit();
  }
  const qint64 antes = TestApp::TableReads("VISITAS");
  TfrDiario& w = d.Abre();
  EXPECT_EQ(w.DBGridDiario->model()->rowCount(), TfrDiario::kPaquete);
  // Fewer than 1000 reads of VISITAS while loading one packet shows the journal did not read all
  // 4000 visits to sort them.
  EXPECT_LT(TestApp::TableReads("VISITAS") - antes, 1000);
}
