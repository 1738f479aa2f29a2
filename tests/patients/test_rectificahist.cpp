/*
 * Tests the history-merge dialog TfRectificaHist and Tdmpax::UnificaHistorias with Google Test
 * against a seeded TestApp database. The helpers seed patients, per-history rows in main-database
 * tables and documents in the documents database. Owners snapshots each table's historia column so
 * tests can compare before and after, and LogComments reads the separate log database. Tests drive
 * the dialog through BbGuardarClick, the number edits and the search menus, with MessageRecorder
 * capturing every message box. They then check which rows moved, which boxes appeared, the log
 * line and what the edits hold afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/db/database.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfbrowseb.h"
#include "core/widgets/tfbrowsef.h"
#include "core/widgets/tkledfecha.h"
#include "core/widgets/tkleditnum.h"
#include "patients/tdmpax.h"
#include "patients/tfrectificahist.h"
#include "testenv.h"

namespace {

// Expected confirmation text: the removed history 9 comes first, then the kept history 5, each
// followed by the appnom value that AddPatient builds.
const char* const kPregunta =
    "¿ Seguro que quiere eliminar la historia \n\n9 RUIZ GIL, ANA\n\n y asignar sus visitas a la historia\n\n5 RUIZ, "
    "ANA\n\n";
// Expected when another connection holds the patient row; used by the lock test's table of cases.
const char* const kFalloHistorias =
    "No se ha podido unificar las historias.\n\nAsegúrese que no hay nadie en el programa utilizando esas historias.";

// app1, apellidos and appnom all carry the surname, and appnom is "apellidos, nombre", e.g. "SANZ,
// LUIS" for 7, which is the text the name labels show.
void AddPatient(TestApp& app, int historia, const QString& nombre, const QString& apellidos) {
  app.Exec("insert into pacientes (historia,nombre,app1,apellidos,appnom) values (?,?,?,?,?)",
           {historia, nombre, apellidos, apellidos, apellidos + ", " + nombre});
}

// One row of each main-database table that hangs on a history, ids from `id`.
void AddHistoryRows(TestApp& app, int historia, int id) {
  // All four rows share the same id, so the aler_resultados idvisita and ciepax idvis values point
  // at this visit.
  app.Exec("insert into visitas (id,historia,medico) values (?,?,1)", {id, historia});
  app.Exec("insert into apuntes (id,idagenda,historia) values (?,1,?)", {id, historia});
  app.Exec("insert into aler_resultados (id,historia,idvisita,idusuario,idusuario_upd) values (?,?,?,1,1)",
           {id, historia, id});
  app.Exec("insert into ciepax (id,historia,idvis,usuario,coddiag) values (?,?,?,1,'A00')", {id, historia, id});
}

// Writes through ExecDocs to the documents database and commits Tdm->IbtDoc, so the row is
// committed before any dialog work or second connection touches it.
void AddDocument(int id, const QString& tipo, int idtipo1) {
  ExecDocs("insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (?,?,?,0,0)",
           {id, tipo, idtipo1});
  Tdm->IbtDoc.Commit();
}

// Reads idtipo1 of one document, the history number it hangs on for the types seeded here. The
// document is expected to exist, since the first row's field is read without checking Eof.
int DocOwner(int id) {
  db::Query q(Tdm->IbtDoc);
  ExecSql(q, "select idtipo1 from documentos where id=?", {id});
  const int n = q.Fields(0).AsInt();
  return n;
}

// Histories of the rows per table, for comparing before and after.
std::map<QString, std::vector<int>> Owners(TestApp& app) {
  std::map<QString, std::vector<int>> m;
  db::Query q(Tdm->Ibt);
  for (const char* t : {"visitas", "apuntes", "aler_resultados", "ciepax"}) {
    ExecSql(q, QString("select historia from %1 order by id").arg(t));
    for (; !q.Eof(); q.Next()) m[t].push_back(q.Fields(0).AsInt());
  }
  ExecSql(q, "select historia from pacientes order by historia");
  for (; !q.Eof(); q.Next()) m["pacientes"].push_back(q.Fields(0).AsInt());
  (void)app;
  return m;
}

// Opens the log database at klIni.LogDbPath() on its own read-only connection and returns
// "comentario by usuario" per row of the given accion; the merge tests look for accion 17.
QStringList LogComments(int accion) {
  db::Database d;
  d.Open(klIni.LogDbPath());
  db::Transaction tr(d, db::TxMode::ReadOnly);
  db::Query q(tr, "select comentario, usuario from tabla where accion=?");
  q.Bind(0, accion);
  QStringList l;
  for (q.Open(); !q.Eof(); q.Next())
    l << q.Fields(0).AsString() + QStringLiteral(" by ") + QString::number(q.Fields(1).AsInt());
  return l;
}

// Patients 5 (kept) and 9 (removed) with a few rows each; patient 7 stands by.
struct Histories {
  explicit Histories(TestApp& app) {
    AddPatient(app, 5, "ANA", "RUIZ");
    AddPatient(app, 9, "ANA", "RUIZ GIL");
    AddPatient(app, 7, "LUIS", "SANZ");
    AddHistoryRows(app, 5, 50);
    AddHistoryRows(app, 9, 90);
    AddHistoryRows(app, 9, 91);
    AddHistoryRows(app, 7, 70);
    app.Exec("insert into apuntes (id,idagenda,historia) values (99,1,-1)");  // a text block
    // Documents 1–4 all hang on 9 but differ in tipo, so the merge tests can tell which types
    // follow the patient; 5 and 6 belong to the other patients.
    AddDocument(1, "PAX", 9);
    AddDocument(2, "VIS", 9);
    AddDocument(3, "EMP", 9);
    AddDocument(4, "SEG", 9);
    AddDocument(5, "PAX", 7);
    AddDocument(6, "PAX", 5);
  }
};

// k goes to EdHist1, the history kept, and r to EdHist2, the one removed, matching the order in
// kPregunta.
void Choose(TfRectificaHist& w, const QString& k, const QString& r) {
  w.EdHist1->setText(k);
  w.EdHist2->setText(r);
}

}  // namespace

TEST(TfRectificaHist, MergeMovesEverythingOfTheRemovedHistoryAndLogsIt) {
  // User 3, which reappears as "by 3" in the log line.
  TestApp app(3);
  Histories h(app);
  // The HIST row of 9 should move to 5, while the PAX row should keep id1 9.
  app.Exec("insert into cpdatos (id,tabla,id1,id2,id3) values (1,'HIST',9,0,0)");
  app.Exec("insert into cpdatos (id,tabla,id1,id2,id3) values (2,'PAX',9,0,0)");  // a visit's values
  // HIS and VIS rows of 9 should move, while the AGM row stays on 9.
  app.Exec("insert into smslog (id,tipo,idtipo1,idtipo2,idtipo3) values (1,'HIS',9,0,0)");
  app.Exec("insert into smslog (id,tipo,idtipo1,idtipo2,idtipo3) values (2,'VIS',9,90,0)");
  app.Exec("insert into smslog (id,tipo,idtipo1,idtipo2,idtipo3) values (3,'AGM',9,0,0)");

  TfRectificaHist w;
  EXPECT_EQ(w.windowTitle(), "Rectificar Historias");
  EXPECT_EQ(w.LbNombre1->text(), "Seleccione una historia");
  Choose(w, "5", "9");
  MessageRecorder rec;  // the question's default is Yes
  w.BbGuardarClick();

  // Exactly the question and then the completion box; on failure the streamed texts show what
  // appeared instead.
  ASSERT_EQ(rec.messages.size(), 2u) << rec.Texts().join("|").toStdString();
  EXPECT_EQ(rec.messages[0].text, kPregunta);
  EXPECT_EQ(rec.messages[0].title, "Atención");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Question);
  EXPECT_EQ(rec.messages[0].buttons, mbYes | mbNo);
  EXPECT_EQ(rec.messages[1].text, "Proceso terminado.");
  EXPECT_EQ(rec.messages[1].title, "Info");

  // Ordered by id, rows 90 and 91 now say 5 and row 70 of patient 7 is untouched.
  const std::vector<int> moved{5, 7, 5, 5};  // rows 50, 70, 90, 91
  // Patient 9 is gone, and the apuntes text block with historia -1 is left alone.
  EXPECT_EQ(Owners(app), (std::map<QString, std::vector<int>>{{"visitas", moved},
                                                              {"apuntes", {5, 7, 5, 5, -1}},
                                                              {"aler_resultados", moved},
                                                              {"ciepax", moved},
                                                              {"pacientes", {5, 7}}}));
  // Documents of the patient and its visits follow; those of a company or insurer 9 stay.
  EXPECT_EQ(DocOwner(1), 5);
  EXPECT_EQ(DocOwner(2), 5);
  EXPECT_EQ(DocOwner(3), 9);
  EXPECT_EQ(DocOwner(4), 9);
  EXPECT_EQ(DocOwner(5), 7);
  // The custom-field row moves (the kept patient had none); SMS of the patient and its visits too.
  EXPECT_EQ(app.Count("select count(*) from cpdatos where tabla='HIST' and id1=5 and id=1"), 1);
  // Count is also used to read a single value from a plain select.
  EXPECT_EQ(app.Count("select id1 from cpdatos where id=2"), 9);
  EXPECT_EQ(app.Count("select count(*) from smslog where idtipo1=5 and id in (1,2)"), 2);
  EXPECT_EQ(app.Count("select idtipo1 from smslog where id=3"), 9);

  // The log line names new and old history and the TestApp user.
  EXPECT_EQ(LogComments(17), QStringList{"HISTNEW=5 HISTOLD=9 by 3"});
  // Ready for the next pair.
  EXPECT_EQ(w.EdHist1->text(), "");
  EXPECT_EQ(w.EdHist2->text(), "");
  EXPECT_EQ(w.LbNombre1->text(), "Seleccione una historia");
  EXPECT_EQ(w.LbNombre2->text(), "Seleccione una historia");
}

TEST(TfRectificaHist, TheKeptPatientsOwnCustomFieldRowWins) {
  // Unifica is called directly, with no question box; the kept patient's HIST row survives and the
  // removed one's row is deleted rather than moved.
  TestApp app;
  AddPatient(app, 5, "ANA", "RUIZ");
  AddPatient(app, 9, "ANA", "RUIZ GIL");
  app.Exec("insert into cpdatos (id,tabla,id1,id2,id3) values (1,'HIST',5,0,0)");
  app.Exec("insert into cpdatos (id,tabla,id1,id2,id3) values (2,'HIST',9,0,0)");
  TfRectificaHist w;
  MessageRecorder rec;
  ASSERT_TRUE(w.Unifica(5, 9));
  EXPECT_EQ(app.Count("select count(*) from cpdatos where tabla='HIST' and id1=5 and id=1"), 1);
  EXPECT_EQ(app.Count("select count(*) from cpdatos where id=2"), 0);
  EXPECT_TRUE(rec.messages.empty());
}

// Each case gets a fresh database. "0" and "-" are refused like empty input, titled "Info", and
// leave the edits as typed. A missing history (44) is titled "¡ Atención !" and resets its edit to
// "0".
TEST(TfRectificaHist, RefusalsChangeNothing) {
  struct Case {
    const char *k, *r;
    QStringList boxes;
    const char *k2, *r2;  // the edits afterwards
  } cases[] = {
      {"5", "5", {"Los nº de historia no pueden ser idénticos."}, "5", "5"},
      {"5", "", {"Debe seleccionar ambos nº de historia"}, "5", ""},
      {"", "9", {"Debe seleccionar ambos nº de historia"}, "", "9"},
      {"0", "9", {"Debe seleccionar ambos nº de historia"}, "0", "9"},
      {"5", "44", {"La historia nº 44 no existe"}, "5", "0"},
      {"-", "9", {"Debe seleccionar ambos nº de historia"}, "-", "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.k) + "/" + c.r);
    TestApp app;
    Histories h(app);
    const auto before = Owners(app);
    TfRectificaHist w;
    Choose(w, c.k, c.r);
    MessageRecorder rec;
    w.BbGuardarClick();
    EXPECT_EQ(rec.Texts(), c.boxes);
    if (!rec.messages.empty()) {
      // The title depends on the case: the missing-history warning has its own.
      EXPECT_EQ(rec.messages[0].title, c.boxes[0].contains("no existe") ? "¡ Atención !" : "Info");
    }
    EXPECT_EQ(Owners(app), before);
    // Document 1 still on 9 shows the documents database was not touched either.
    EXPECT_EQ(DocOwner(1), 9);
    EXPECT_EQ(w.EdHist1->text(), c.k2);
    EXPECT_EQ(w.EdHist2->text(), c.r2);
  }
  // Answering No to the question.
  TestApp app;
  Histories h(app);
  const auto before = Owners(app);
  TfRectificaHist w;
  Choose(w, "5", "9");
  MessageRecorder rec;
  rec.Answer(mbNo);
  w.BbGuardarClick();
  EXPECT_EQ(rec.Texts(), QStringList{kPregunta});
  EXPECT_EQ(Owners(app), before);
  EXPECT_TRUE(LogComments(17).isEmpty());
  EXPECT_EQ(w.EdHist2->text(), "9");
}

// Leaving an edit runs its lookup. Tab out of EdHist1 with 7 shows the name. Leaving EdHist2 with
// 123 warns, resets it to "0", restores the prompt and, once events run, returns the focus to it.
TEST(TfRectificaHist, LeavingANumberEditShowsTheNameOrRefusesTheNumber) {
  TestApp app;
  Histories h(app);
  TfRectificaHist w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  MessageRecorder rec;
  w.EdHist1->setFocus();
  QTest::keyClicks(w.EdHist1, "7");
  QTest::keyClick(w.EdHist1, Qt::Key_Tab);
  EXPECT_EQ(w.LbNombre1->text(), "SANZ, LUIS");
  w.EdHist2->setFocus();
  QTest::keyClicks(w.EdHist2, "123");
  w.SbBuscar2->setFocus();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "La historia nº 123 no existe");
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Warning);
  EXPECT_EQ(w.EdHist2->text(), "0");
  EXPECT_EQ(w.LbNombre2->text(), "Seleccione una historia");
  QTest::qWait(20);
  EXPECT_TRUE(w.EdHist2->hasFocus());  // keeps the focus
  // 0 puts the prompt back.
  w.EdHist1->setFocus();
  w.EdHist1->setText("0");
  w.BbSalir->setFocus();
  EXPECT_EQ(w.LbNombre1->text(), "Seleccione una historia");
  EXPECT_EQ(rec.messages.size(), 1u);
}

// Another user holding a row the merge must change (the patient being saved, or a document) stops it
// before anything changes, and says which part failed; the numbers stay, so Ok again merges the same
// pair once the other user is done.
TEST(TfRectificaHist, ARowAnotherUserHoldsStopsTheMergeBeforeAnythingChanges) {
  // fila labels the case, documentos picks which database the second connection opens, update
  // locks one row, and the rest is the expected failure box.
  struct Caso {
    const char* fila;
    bool documentos;
    const char* update;
    QString texto, titulo;
    MsgIcon icono;
  };
  const Caso casos[] = {
      {"paciente", false, "update pacientes set movil='600000000' where historia=9", kFalloHistorias, "Aviso",
       MsgIcon::Warning},
      {"documento", true, "update documentos set descripcion='abierto' where id=2",
       "No se ha podido unificar los documentos.", "Error", MsgIcon::Error},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.fila);
    TestApp app(3);
    Histories h(app);
    const auto before = Owners(app);
    // A second connection with an uncommitted update holds the row until the Rollback further
    // down.
    db::Database otro;
    otro.Open(c.documentos ? Tdm->IbdbDoc.Path() : Tdm->Ibdb.Path());
    db::Transaction tr(otro);
    db::Query q(tr, c.update);
    q.Execute();

    TfRectificaHist w;
    Choose(w, "5", "9");
    MessageRecorder rec;
    w.BbGuardarClick();
    // The question still comes first; the failure box is second.
    ASSERT_EQ(rec.messages.size(), 2u) << rec.Texts().join("|").toStdString();
    EXPECT_EQ(rec.messages[1].text, c.texto);
    EXPECT_EQ(rec.messages[1].title, c.titulo);
    EXPECT_EQ(rec.messages[1].icon, c.icono);
    EXPECT_EQ(Owners(app), before);
    EXPECT_EQ(app.Count("select count(*) from pacientes where historia=9"), 1);
    EXPECT_EQ(DocOwner(1), 9);
    EXPECT_EQ(DocOwner(2), 9);
    EXPECT_TRUE(LogComments(17).isEmpty());
    EXPECT_EQ(w.EdHist1->text(), "5");
    EXPECT_EQ(w.EdHist2->text(), "9");

    // Releasing the lock and clicking again with the unchanged edits completes the same merge.
    tr.Rollback();
    rec.messages.clear();
    w.BbGuardarClick();
    EXPECT_EQ(rec.Texts(), (QStringList{kPregunta, "Proceso terminado."}));
    EXPECT_EQ(app.Count("select count(*) from pacientes where historia=9"), 0);
    EXPECT_EQ(app.Count("select count(*) from visitas where historia=9"), 0);
    EXPECT_EQ(DocOwner(1), 5);
    EXPECT_EQ(DocOwner(2), 5);
    EXPECT_EQ(DocOwner(3), 9);
    EXPECT_EQ(LogComments(17), QStringList{"HISTNEW=5 HISTOLD=9 by 3"});
  }
}

TEST(Tdmpax, AMergeIntoAMissingHistoryChangesNothingAndLogsNothing) {
  TestApp app;
  Histories h(app);
  const auto before = Owners(app);
  QString error;
  MessageRecorder rec;
  // History 6 does not exist, so the call returns FalloHistorias with an error text, shows no box
  // and leaves both transactions inactive.
  EXPECT_EQ(Tdmpax::UnificaHistorias(6, 9, &error), Tdmpax::Unificacion::FalloHistorias);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_FALSE(Tdm->Ibt.Active());
  EXPECT_FALSE(Tdm->IbtDoc.Active());
  EXPECT_EQ(Owners(app), before);
  EXPECT_EQ(DocOwner(1), 9);
  EXPECT_EQ(DocOwner(2), 9);
  EXPECT_TRUE(LogComments(17).isEmpty());

  EXPECT_EQ(Tdmpax::UnificaHistorias(5, 9, &error), Tdmpax::Unificacion::Hecha);
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_EQ(DocOwner(1), 5);
  EXPECT_EQ(app.Count("select count(*) from pacientes where historia=9"), 0);
  // With the default TestApp the log line records user -1.
  EXPECT_EQ(LogComments(17), QStringList{"HISTNEW=5 HISTOLD=9 by -1"});
}

TEST(TfRectificaHist, SearchesListEveryPatientAndFillTheGroupOfTheLastButton) {
  // Patient 30 has lopdno and desactivado set to 'S'.
  TestApp app(4);  // not the administrator: the usual lookups would hide this patient
  app.Exec("insert into pacientes (historia,nombre,app1,apellidos,appnom,dni,fnaci,lopdno,desactivado) values "
           "(30,'EVA','MORA','MORA','MORA, EVA','11222333X','1980-01-15','S','S')");
  struct Case {
    int grupo;
    QAction* TfRectificaHist::*accion;
    const char* caption;
  } cases[] = {
      {2, &TfRectificaHist::MiApellidos, "Búsqueda de pacientes por apellidos"},
      {1, &TfRectificaHist::MiDni, "Busqueda de pacientes por DNI"},
      {2, &TfRectificaHist::MiFechaNacimiento, "Busqueda de pacientes por fecha de nacimiento"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TfRectificaHist w;
    w.show();
    // Clicking the group's search button opens PmBuscar right under it; the action then fills that
    // group.
    QToolButton* sb = c.grupo == 1 ? w.SbBuscar1 : w.SbBuscar2;
    sb->click();
    EXPECT_TRUE(w.PmBuscar->isVisible());
    // The menu's top matches the button's bottom edge in global coordinates.
    EXPECT_EQ(w.PmBuscar->pos().y(), sb->mapToGlobal(QPoint(0, sb->height())).y());
    w.PmBuscar->hide();
    QString caption, filtro = "?";
    // Zero-delay timer runs inside the modal search dialog's event loop that trigger starts. It
    // records the caption and filter and picks the first row.
    QTimer::singleShot(0, [&] {
      auto* m = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(m);
      QApplication::setActiveWindow(m);
      EXPECT_TRUE(QTest::qWaitForWindowActive(m));
      caption = m->windowTitle();
      if (auto* b = qobject_cast<TfBrowseb*>(m)) {
        filtro = b->Browse4Filtro;
        EXPECT_FALSE(b->swBrowse4CS);
        QTest::keyClick(b->DBGrid1, Qt::Key_Return);
      } else if (auto* f = qobject_cast<TFBrowsef*>(m)) {
        filtro = f->BrowseFecFiltro;
        f->EdFecha->setFocus();
        // Typed as ddmmyyyy, matching fnaci 1980-01-15 of patient 30.
        QTest::keyClicks(f->EdFecha, "15011980");
        QTest::keyClick(f->EdFecha, Qt::Key_Tab);
        QTest::keyClick(f->DBGrid1, Qt::Key_Return);
      }
      // A still-visible dialog means no row was taken; rejecting it lets trigger return.
      if (m->isVisible()) {
        ADD_FAILURE() << "nothing was chosen";
        m->reject();
      }
    });
    (w.*c.accion)->trigger();
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(filtro, "");
    EXPECT_EQ((c.grupo == 1 ? w.EdHist1 : w.EdHist2)->text(), "30");
    EXPECT_EQ((c.grupo == 1 ? w.LbNombre1 : w.LbNombre2)->text(), "MORA, EVA");
    // The other group's edit stays empty.
    EXPECT_EQ((c.grupo == 1 ? w.EdHist2 : w.EdHist1)->text(), "");
  }
}

TEST(TfRectificaHist, ClosingCommitsTheMainTransaction) {
  TestApp app;
  TfRectificaHist w;
  // Starts a main transaction so the test can see reject end it.
  Tdm->Ibt.StartIfNeeded();
  w.reject();
  EXPECT_FALSE(Tdm->Ibt.Active());
}

TEST(TfRectificaHist, AMergeWhoseLogLineIsRefusedIsReportedDone) {
  TestApp app;
  Histories h(app);
  // LogRefused makes the log write fail, yet the merge still completes and reports success.
  LogRefused logs;
  TfRectificaHist w;
  Choose(w, "5", "9");
  MessageRecorder rec;
  w.BbGuardarClick();
  EXPECT_EQ(rec.Texts(), (QStringList{kPregunta, "Proceso terminado."}));
  EXPECT_EQ(app.Count("select count(*) from pacientes where historia=9"), 0);
  EXPECT_EQ(DocOwner(1), 5);
  // The edits are cleared as after a logged merge.
  EXPECT_EQ(w.EdHist2->text(), "");
}
