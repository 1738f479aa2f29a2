// The paragraph search on a seeded database: doctor 5 and a user 7 who is not a doctor, patients 1
// and 2, report paragraphs in rich text created on chosen days.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTextDocument>
#include <set>

#include "core/msgbox.h"
#include "core/richtext/rtf.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "patients/tfbuscador.h"
#include "testenv.h"

namespace {

// Every window created by Abre searches the whole of March 2024.
const QDate kDesde(2024, 3, 1), kHasta(2024, 3, 31);

// Stores each paragraph as RTF, so the search must match the plain text extracted from it.
QByteArray Rtf(const QString& plain) {
  QTextDocument d;
  d.setPlainText(plain);
  return WriteRtf(d);
}

class Buscador : public ::testing::Test {
 protected:
  // Doctor 5 is type 'M' and user 7 type 'U'. Visit 10 belongs to patient 1 on kDesde and visit 20
  // to patient 2 on kHasta. Paragraphs 105 and 106 sit one second outside the range, so the range
  // runs from 00:00 of the first day to the end of the last.
  Buscador() {
    app_.Exec("insert into medicos (id,nombre,tipo,activo) values (5,'DRA. LUNA','M','S')");
    app_.Exec("insert into medicos (id,nombre,tipo,activo) values (7,'RECEPCION','U','S')");
    for (int h : {1, 2})
      app_.Exec("insert into pacientes (historia,nombre,app1,appnom,lopdno) values (?,'ANA','RUIZ','RUIZ, ANA','N')", {h});
    app_.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,tarifa) values (10,1,?,5,'N',0,0)",
              {QDateTime(kDesde, QTime(9, 0))});
    app_.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,tarifa) values (20,2,?,5,'N',0,0)",
              {QDateTime(kHasta, QTime(9, 0))});
    // Taken from the parrafos row the test database already holds, to compare with the nompar
    // lookup.
    nomParrafo1_ = TestApp::Text("select nombre from parrafos where id=1");
    Parrafo(101, 10, 5, 1, "Refiere dolor torácico opresivo.", QDateTime(kDesde, QTime(0, 0)));
    Parrafo(102, 10, 5, 2, "Torácico: sin hallazgos.\nDolor abdominal leve.", QDateTime(kDesde, QTime(12, 0)));
    Parrafo(103, 20, 7, 1, "DOLOR TORÁCICO al esfuerzo", QDateTime(kHasta, QTime(23, 59, 59)));
    Parrafo(104, 20, 5, 1, "Nada relevante", QDateTime(kHasta, QTime(8, 0)));
    Parrafo(105, 20, 5, 1, "dolor torácico", QDateTime(kHasta.addDays(1), QTime(0, 0)));  // after the range
    Parrafo(106, 10, 5, 1, "dolor torácico", QDateTime(kDesde.addDays(-1), QTime(23, 59, 59)));  // before it
  }
  // w_ is a QPointer, so it is null if the window has already deleted itself, and the delete then
  // does nothing.
  ~Buscador() override { delete w_; }
  void Parrafo(int id, int visita, int medico, int parrafo, const QString& texto, const QDateTime& fecha) {
    app_.Exec("insert into resultados (id,visita,medico,parrafo,fecha,activo,memo) values (?,?,?,?,?,'S',?)",
              {id, visita, medico, parrafo, fecha, Rtf(texto)});
  }
  TfBuscador* Abre() {
    w_ = new TfBuscador;
    w_->show();
    w_->frFechas->Dtp1->setDate(kDesde);
    w_->frFechas->Dtp2->setDate(kHasta);
    return w_;
  }
  // Runs a search to its end; the IDRES of the rows found, in list order.
  std::vector<int> Busca(const QString& texto, QRadioButton* modo) {
    w_->EdTexto->setText(texto);
    modo->setChecked(true);
    QSignalSpy fin(w_, &TfBuscador::BusquedaTerminada);
    w_->BbBuscar->click();
    if (w_->swProcesando()) {
      EXPECT_TRUE(fin.wait(20000));
    }
    std::vector<int> ids;
    for (const auto& f : w_->Resultados()) ids.push_back(f.idres);
    return ids;
  }
  QString Estado() const { return w_->StatusBar1->currentMessage(); }

  TestApp app_;
  MessageRecorder rec_;
  QPointer<TfBuscador> w_;
  QString nomParrafo1_;
};

TEST_F(Buscador, WordModesMatchThePlainTextIgnoringCaseWithinTheWholeDays) {
  Abre();
  struct Caso {
    const char* texto;
    // Index into the radio buttons of the modes array.
    int modo;  // 0 all words, 1 any word, 2 exact phrase
    std::vector<int> ids;
  } casos[] = {
      {"dolor torácico", 2, {101, 103}},                   // together, in that order, any case
      {"dolor torácico", 0, {101, 102, 103}},              // also apart, in any order
      {"  torácico   dolor  ", 0, {101, 102, 103}},        // blanks in a row make no empty word
      {"torácico dolor", 2, {}},                           // the phrase keeps its order
      {"abdominal esfuerzo", 1, {102, 103}},
      {"abdominal esfuerzo", 0, {}},
      {"sin hallazgos. dolor", 2, {}},                     // a paragraph break is no blank
      {"RELEVANTE", 1, {104}},
  };
  QRadioButton* modos[] = {w_->RbTodas, w_->RbAlguna, w_->RbFrase};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.texto) + " modo " + std::to_string(c.modo));
    EXPECT_EQ(Busca(QString::fromUtf8(c.texto), modos[c.modo]), c.ids);
    // After every case the new-search action must return to the criteria page and clear the
    // results.
    w_->BbNuevaClick();
    EXPECT_EQ(w_->Pc1->currentWidget(), w_->TsCriterios);
    EXPECT_TRUE(w_->Resultados().empty());
  }
  EXPECT_TRUE(rec_.messages.empty());
}

TEST_F(Buscador, ListsTheFoundRowsWithTheirLookupsAndCounts) {
  Abre();
  EXPECT_EQ(Busca("dolor torácico", w_->RbFrase), (std::vector<int>{101, 103}));
  // The status text has singular, plural and none forms, checked across this test.
  EXPECT_EQ(Estado(), "2 párrafos encontrados");
  const auto& r = w_->Resultados();
  EXPECT_EQ(r[0].visita, 10);
  EXPECT_EQ(r[0].fecha, kDesde);
  EXPECT_EQ(r[0].nommed, "DRA. LUNA");
  EXPECT_EQ(r[0].nompar, nomParrafo1_);
  EXPECT_EQ(r[0].memo, "Refiere dolor torácico opresivo.");
  // User 7 is not type 'M', so the doctor lookup for paragraph 103 is empty.
  EXPECT_EQ(r[1].nommed, "");  // written by a user who is not a doctor
  EXPECT_EQ(w_->DbGrid->model()->rowCount(), 2);
  // Row 1 is paragraph 103, whose date shows as dd/MM/yyyy.
  EXPECT_EQ(w_->DbGrid->model()->data(w_->DbGrid->model()->index(1, 0)).toString(), "31/03/2024");
  EXPECT_TRUE(w_->BbCargar->isEnabled());
  EXPECT_FALSE(w_->BbCancelar->isVisible());
  EXPECT_FALSE(w_->swProcesando());

  w_->BbNuevaClick();
  EXPECT_EQ(Busca("relevante", w_->RbTodas).size(), 1u);
  EXPECT_EQ(Estado(), "1 párrafo encontrado");
  w_->BbNuevaClick();
  EXPECT_TRUE(Busca("inexistente", w_->RbTodas).empty());
  EXPECT_EQ(Estado(), "Ningún párrafo encontrado");
  EXPECT_FALSE(w_->BbCargar->isEnabled());
}

// Blanks alone give no word. With RbActual, a Historia callback returning 0 is refused before any
// search starts.
TEST_F(Buscador, RefusesAnEmptyTextAndTheCurrentPatientWithoutOne) {
  Abre();
  w_->EdTexto->setText("   ");
  w_->BbBuscar->click();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "Debe introducir por lo menos una palabra de búsqueda.");
  EXPECT_EQ(rec_.messages[0].title, "Info");

  int historia = 0;
  // Supplies the current patient; 0 means none is shown.
  w_->Historia = [&] { return historia; };
  w_->RbActual->setChecked(true);
  w_->EdTexto->setText("dolor");
  w_->BbBuscar->click();
  ASSERT_EQ(rec_.messages.size(), 2u);
  EXPECT_EQ(rec_.messages[1].text, "La ventana de visitas no muestra ningún paciente.");
  EXPECT_FALSE(w_->swProcesando());
  EXPECT_EQ(w_->Pc1->currentWidget(), w_->TsCriterios);

  historia = 2;
  // With patient 2, only visit 20 is searched, so 101 drops out although it matches the phrase.
  EXPECT_EQ(Busca("dolor torácico", w_->RbFrase), std::vector<int>{103});
  EXPECT_EQ(rec_.messages.size(), 2u);
}

// The criteria page is as large as its controls need, also when it comes back after a search.
TEST_F(Buscador, TheCriteriaPageShowsEveryControlWhole) {
  // processEvents lets the layout settle before measuring. No control may be shorter than its
  // minimum hint, and the three mode buttons may not overlap.
  auto whole = [this] {
    QApplication::processEvents();
    QWidget* const controles[] = {w_->CbMedico, w_->CbParrafo, w_->EdTexto, w_->RbTodas, w_->RbAlguna,
                                  w_->RbFrase,    w_->RbTodos,   w_->RbActual, w_->BbBuscar};
    for (QWidget* c : controles)
      EXPECT_GE(c->height(), c->minimumSizeHint().height()) << c->objectName().toStdString();
    EXPECT_LE(w_->RbTodas->geometry().bottom(), w_->RbAlguna->geometry().top());
    EXPECT_LE(w_->RbAlguna->geometry().bottom(), w_->RbFrase->geometry().top());
  };
  Abre();
  whole();
  Busca("dolor", w_->RbTodas);
  // Clicks the button itself, so the page is rebuilt through the same path the user takes.
  w_->BbNueva->click();
  whole();
}

TEST_F(Buscador, CargarVisitaCallsBackWithTheSelectedRow) {
  Abre();
  std::vector<std::pair<int, int>> llamadas;
  w_->CargarVisita = [&](int visita, int idres) { llamadas.emplace_back(visita, idres); };
  // With no rows the callback is never called.
  w_->BbCargarClick();  // an empty list does nothing
  EXPECT_TRUE(llamadas.empty());
  Busca("dolor torácico", w_->RbFrase);
  w_->DbGrid->selectRow(1);
  w_->BbCargar->click();
  const QModelIndex celda = w_->DbGrid->model()->index(0, 2);
  // The double-click falls on row 0 while row 1 stays selected, and the call again gives (20,103).
  // So the callback takes the selected row, not the clicked cell.
  Q_EMIT w_->DbGrid->doubleClicked(celda);
  w_->DbGrid->selectRow(0);
  w_->BbCargar->click();
  EXPECT_EQ(llamadas, (std::vector<std::pair<int, int>>{{20, 103}, {20, 103}, {10, 101}}));
}

// Many matching paragraphs, so that the search is still running when the test acts.
class BuscadorLargo : public Buscador {
 protected:
  // Inserts 30000 rows (ids 1000 to 30999) for visit 10, spread over the 1000 seconds after 08:00
  // on 10 March. The word "dolor" is bold, so a match of "dolor lumbar" must cross a formatting
  // change.
  BuscadorLargo() {
    app_.Exec(QStringLiteral(R"(execute block as
      declare i integer = 1000;
    begin
      while (i < 31000) do begin
        insert into resultados (id,visita,medico,parrafo,fecha,activo,memo)
        values (:i, 10, 5, 2, dateadd(mod(:i, 1000) second to timestamp '2024-03-10 08:00:00'), 'S',
                '{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}}\f0\fs20 Revisi\''f3n ' || :i || ': {\b dolor} lumbar.\par}');
        i = i + 1;
      end
    end)"));
  }
};

TEST_F(BuscadorLargo, CancelKeepsTheMatchesFoundSoFar) {
  Abre();
  w_->EdTexto->setText("DOLOR LUMBAR");
  QSignalSpy fin(w_, &TfBuscador::BusquedaTerminada);
  // Cancels as soon as the first rows reach the grid, so the search stops partway through.
  QObject::connect(w_->DbGrid->model(), &QAbstractItemModel::rowsInserted, w_, [this] {
    if (w_->BbCancelar->isVisible()) w_->BbCancelar->click();
  });
  w_->BbBuscar->click();
  // The click returns while the search still runs, showing the results page with cancel in place
  // of the new-search button.
  EXPECT_TRUE(w_->swProcesando());
  EXPECT_EQ(w_->Pc1->currentWidget(), w_->TsResultados);
  EXPECT_TRUE(w_->BbCancelar->isVisibleTo(w_));
  EXPECT_FALSE(w_->BbNueva->isVisibleTo(w_));
  ASSERT_TRUE(fin.wait(20000));
  EXPECT_EQ(Estado(), "Búsqueda cancelada por el usuario.");
  const size_t n = w_->Resultados().size();
  // Some rows but not all are kept, and the grid holds exactly those.
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, 30000u);
  EXPECT_EQ(w_->DbGrid->model()->rowCount(), int(n));
  EXPECT_TRUE(w_->BbCargar->isEnabled());
  EXPECT_TRUE(w_->BbNueva->isVisibleTo(w_));
  EXPECT_FALSE(w_->BbCancelar->isVisibleTo(w_));
  EXPECT_FALSE(w_->swProcesando());
}

TEST_F(BuscadorLargo, ClosingDuringASearchStopsItAndKeepsTheWindow) {
  Abre();
  w_->EdTexto->setText("lumbar");
  QSignalSpy fin(w_, &TfBuscador::BusquedaTerminada);
  w_->BbBuscar->click();
  // A close during a search is refused but cancels it; the window stays open.
  EXPECT_FALSE(w_->close());
  ASSERT_TRUE(fin.wait(20000));
  ASSERT_FALSE(w_.isNull());
  EXPECT_TRUE(w_->isVisible());
  EXPECT_EQ(Estado(), "Búsqueda cancelada por el usuario.");
  // Closed when idle, it frees itself.
  EXPECT_TRUE(w_->close());
  // Runs the pending deleteLater, after which the QPointer must be null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w_.isNull());
}

TEST_F(BuscadorLargo, TheListFillsWhileTheWindowGoesOn) {
  Abre();
  w_->EdTexto->setText("lumbar");
  QSignalSpy fin(w_, &TfBuscador::BusquedaTerminada);
  int primeras = 0;  // rows in the list when the first ones arrive
  QObject::connect(w_->DbGrid->model(), &QAbstractItemModel::rowsInserted, w_, [&] {
    // Records the list size when rows first arrive, which lies strictly between 0 and the total if
    // rows are added in batches while the search runs.
    if (!primeras) primeras = w_->DbGrid->model()->rowCount();
  });
  w_->BbBuscar->click();
  ASSERT_TRUE(fin.wait(30000));
  EXPECT_EQ(w_->Resultados().size(), 30000u);
  EXPECT_GT(primeras, 0);
  EXPECT_LT(primeras, 30000);
  EXPECT_EQ(Estado(), "30000 párrafos encontrados");
  // Oldest first.
  const auto& r = w_->Resultados();
  // Rows must arrive ordered by date, oldest first; equal dates are allowed.
  EXPECT_TRUE(std::is_sorted(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.fecha < b.fecha; }));
}

}  // namespace
