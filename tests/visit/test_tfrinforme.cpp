// The report tab of the visit window and the per-doctor paragraph choice, on a seeded database
// (paragraphs 1-9, ANTECEDENTES CLINICOS 2 and ALERGIAS 3 recovered, ALERGIAS an allergy one;
// report definition 1 with all nine; print layout 1 "IMPRESO BASICO").
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include "core/db/query.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/richtext/rtf.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfrbb.h"
#include "core/widgets/tklchecklistbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tkldbrichedit.h"
#include "testenv.h"
#include "patients/tfbuscador.h"
#include "visit/tfparrafospers.h"
#include "visit/tfrinforme.h"
#include "visit/tfvisitas.h"
#include "visit/tfwinplan.h"
#include "widgettools.h"

namespace {

// Today at 10:00, fixed once; Abre sets it as the window's clock, so the test dates and the Ctrl+H
// time (10:00) agree with the tab.
const QDateTime kAhora(QDate::currentDate(), QTime(10, 0));

QByteArray Rtf(const QString& plain) {
  QTextDocument d;
  d.setPlainText(plain);
  return WriteRtf(d);
}

// Doctors 5 (the user) and 6; patient 1 with visits added by the test; the window opens on the
// visit with the highest id.
class Informe : public ::testing::Test {
 protected:
  // Both doctors are active with full permission strings. ParrafoModificar 0 means no age lock, as
  // the lock cases show for a limit of 0. The generator starts at 1000 so ids the tab creates
  // never meet the explicit ids 1 to 6 the tests insert.
  Informe() : app_(5) {
    app_.Exec("insert into medicos (id,nombre,tipo,activo,permisos) values (5,'DRA. LUNA','M','S','SSSSSSSSSS')");
    app_.Exec("insert into medicos (id,nombre,tipo,activo,permisos) values (6,'DR. SOL','M','S','SSSSSSSSSS')");
    app_.Exec("insert into pacientes (historia,nombre,app1,appnom,lopdno,seguro,lopd) "
              "values (1,'ANA','RUIZ','RUIZ, ANA','N',1,'S')");
    klConfig->Usuario.MedicoSw = true;
    klConfig->Usuario.Nombre = "DRA. LUNA";
    klConfig->Lopd.Avisar = false;
    klConfig->Seguridad.ParrafoModificar = 0;
    klConfig->Informes.RicheditAlt = "C";
    app_.Exec("set generator IDRESULTADOS to 1000");  // above the rows the tests insert
  }
  // Visits belong to patient 1; the doctor defaults to 5, the user.
  void Visita(int id, const QDateTime& fecha, int medico = 5) {
    app_.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,tarifa) values (?,1,?,?,'N',1,0)",
              {id, fecha, medico});
  }
  void Parrafo(int id, int visita, int parrafo, const QString& texto = {}, const QDateTime& fecha = kAhora,
               int medico = 5) {
    // An empty text stores a null memo rather than RTF; rows are always active and dated now
    // unless a date is given.
    app_.Exec("insert into resultados (id,visita,medico,parrafo,fecha,activo,memo) values (?,?,?,?,?,'S',?)",
              {id, visita, medico, parrafo, fecha, texto.isEmpty() ? QVariant() : QVariant(Rtf(texto))});
  }
  // Opens the window on the report tab.
  void Abre() {
    // The clock is set right after construction. processEvents after show lets the visit load
    // before the report tab is chosen, and once more after, so the tab shows its rows. Boxes from
    // opening are dropped.
    w_ = std::make_unique<TfVisitas>();
    w_->dm->SetReloj([] { return kAhora; });
    w_->show();
    QApplication::processEvents();
    w_->Pc1->setCurrentIndex(TfVisitas::pgInforme);
    QApplication::processEvents();
    rec_.messages.clear();
    inf_ = w_->Informe;
  }
  // The paragraph rows of the shown visit, as the report tab lists them.
  db::DataSet& Res() { return w_->dm->IbdResul; }
  std::vector<int> Tipos(int visita) {
    // The visit's stored types in id order, such as {8, 5} when 5 is added after an existing 8.
    std::vector<int> v;
    db::Query q(Tdm->Ibt, "select parrafo from resultados where visita=? order by id");
    q.Bind(0, visita);
    for (q.Open(); !q.Eof(); q.Next()) v.push_back(q.Fields(0).AsInt());
    return v;
  }
  static QString Memo(int id) {
    db::Query q(Tdm->Ibt, "select memo from resultados where id=?");
    q.Bind(0, id);
    q.Open();
    return q.Eof() ? QString("<none>") : RtfPlainText(q.Fields(0).AsBytes()).trimmed();
  }

  TestApp app_;
  MessageRecorder rec_;
  std::unique_ptr<TfVisitas> w_;
  TfrInforme* inf_ = nullptr;
};

}  // namespace

// Types 4 and 5 (ANAMNESIS, EXPLORACION) with two prescriptions. The first row is shown and its
// type named, "Recetas (2)" counts the prescriptions, and opening logs action 6 once.
TEST_F(Informe, TabShowsTheVisitsParagraphsAndLogsIt) {
  Visita(7, kAhora);
  Parrafo(1, 7, 4, "UNO");
  Parrafo(2, 7, 5, "DOS");
  app_.Exec("insert into recetas (id,idvisita,idmedico,codigo) values (1,7,5,'X')");
  app_.Exec("insert into recetas (id,idvisita,idmedico,codigo) values (2,7,5,'Y')");
  Abre();
  EXPECT_TRUE(w_->Pc1->isTabEnabled(TfVisitas::pgInforme));
  EXPECT_EQ(w_->Pc1->widget(TfVisitas::pgInforme)->objectName(), "TsInforme");
  ASSERT_EQ(Res().RecordCount(), 2);
  EXPECT_EQ(Res().RecNo(), 0);
  EXPECT_EQ(inf_->DbReRes->toPlainText().trimmed(), "UNO");
  EXPECT_EQ(inf_->LbParrafo->text(), "ANAMNESIS");
  EXPECT_EQ(inf_->SbRecetas->text(), "Recetas (2)");
  EXPECT_EQ(TestApp::LogCount("accion=6 and comentario=?", {"HIST=1 VISITA=7"}), 1);
  // Save, delete and the journal are off; visit navigation on.
  EXPECT_FALSE(w_->BbGuardar->isEnabled());
  EXPECT_FALSE(w_->BbBorrar->isEnabled());
  EXPECT_TRUE(w_->BbAnterior->isEnabled());
  // The prescriptions feature serves "Recetas".
  EXPECT_TRUE(inf_->SbRecetas->isEnabled());
  EXPECT_NE(inf_->SbRecetas->toolTip(), "Disponible en una próxima versión");
  EXPECT_TRUE(inf_->SbBuscar->isEnabled());
  // The list offers every catalogue type by name; the default definition is 1.
  EXPECT_EQ(inf_->LvParrafos->count(), 9);
  EXPECT_EQ(inf_->LvParrafos->item(0)->text(), "ALERGIAS");
  // Doctor 5 has no idinforme here, so definition 1 is chosen.
  EXPECT_EQ(inf_->DbLcbInformes->GetKeyInt(), 1);
  // F7 / F8 / F5 move through the paragraphs.
  QTest::keyClick(w_.get(), Qt::Key_F8);
  EXPECT_EQ(Res().RecNo(), 1);
  QTest::keyClick(w_.get(), Qt::Key_F5);
  EXPECT_EQ(Res().RecNo(), 0);
  QTest::keyClick(w_.get(), Qt::Key_F7);
  EXPECT_EQ(Res().RecNo(), 1);
}

TEST_F(Informe, TheParagraphsDateShowsWhole) {
  Visita(7, kAhora);
  Parrafo(1, 7, 4, "UNO", QDateTime(QDate(2026, 12, 28), QTime(18, 48)));
  Abre();
  // Column 4 is the row date, formatted dd/MM/yyyy hh:mm.
  const QString texto = inf_->DbGridRes->model()->index(0, 4).data().toString();
  ASSERT_EQ(texto, "28/12/2026 18:48");
  // The cell's text is drawn 3 pixels in from each side.
  EXPECT_GE(inf_->DbGridRes->columnWidth(4), QFontMetrics(inf_->DbGridRes->font()).horizontalAdvance(texto) + 6);
}

// AnadeParrafo adds a row only for a type the visit lacks. The third call just moves to the
// existing type 4, leaving rows {4, 5}, both doctor 5's and active. A type outside the catalogue
// returns false with a warning.
TEST_F(Informe, AddingATypeThatIsThereOnlyMovesToIt) {
  Visita(7, kAhora);
  Abre();
  ASSERT_TRUE(w_->Informe->AnadeParrafo(4));
  ASSERT_TRUE(w_->Informe->AnadeParrafo(5));
  EXPECT_EQ(Res().FieldByName("PARRAFO").AsInt(), 5);
  ASSERT_TRUE(w_->Informe->AnadeParrafo(4));
  EXPECT_EQ(Res().FieldByName("PARRAFO").AsInt(), 4);
  EXPECT_EQ(Tipos(7), (std::vector<int>{4, 5}));
  EXPECT_EQ(app_.Count("select count(*) from resultados where visita=7 and medico=5 and activo='S'"), 2);
  // A type missing from the catalogue.
  EXPECT_FALSE(w_->Informe->AnadeParrafo(99));
  EXPECT_EQ(rec_.Texts(), QStringList{"Esta añadiendo un párrafo que no existe"});
  EXPECT_EQ(rec_.messages.at(0).icon, MsgIcon::Warning);
}

TEST_F(Informe, NewParagraphTakesTheLatestOtherVisitsTextOrTheDefault) {
  const struct {
    const char* recupera;
    bool ultimaLoTiene;  // the other visit with the latest date has the type
    const char* porDefecto;
    const char* esperado;
  } casos[] = {
      {"S", true, "POR DEFECTO", "ANTERIOR"},
      {"S", false, "POR DEFECTO", "POR DEFECTO"},  // an older visit that has it is not consulted
      {"S", false, "   ", ""},
      {"N", true, "POR DEFECTO", "POR DEFECTO"},
      {"N", true, "", ""},
  };
  // Visit 3 is the current one; 2 has the latest date of the others (later than 3's), 1 the oldest.
  Visita(1, kAhora.addDays(-300));
  Visita(2, kAhora.addDays(5));
  Visita(3, kAhora);
  Parrafo(1, 1, 2, "MUY ANTIGUO");
  Abre();
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.recupera << c.ultimaLoTiene << c.porDefecto);
    // Visit 1's row stays; every other row, including those the previous case added, goes.
    app_.Exec("delete from resultados where visita<>1");
    if (c.ultimaLoTiene) Parrafo(2, 2, 2, "ANTERIOR");
    app_.Exec("update parrafos set recupera=?, memo=? where id=2",
              {c.recupera, QString(c.porDefecto).isEmpty() ? QVariant() : QVariant(Rtf(c.porDefecto))});
    Guarded([&] { w_->Informe->CargaParrafos(); });
    ASSERT_TRUE(w_->Informe->AnadeParrafo(2));
    // The new row's id comes from the generator, above 1000.
    const int id = Res().FieldByName("ID").AsInt();
    EXPECT_EQ(Memo(id), c.esperado);
    EXPECT_EQ(inf_->DbReRes->toPlainText().trimmed(), c.esperado);
  }
}

// Definition 2 lists type 5 with ORDEN 0 and type 8 with ORDEN 1. Type 8 is already there, so
// creating adds only 5, giving {8, 5}, and the selection returns to row 0. Definition 3 has no
// lines, so it gives a message and the button stays usable.
TEST_F(Informe, ReportDefinitionAddsItsTypesOnce) {
  Visita(7, kAhora);
  app_.Exec("insert into informescab (id,nombre) values (2,'CORTO')");
  app_.Exec("insert into informeslin (id,idcab,parrafo,orden) values (20,2,8,1)");
  app_.Exec("insert into informeslin (id,idcab,parrafo,orden) values (21,2,5,0)");
  app_.Exec("insert into informescab (id,nombre) values (3,'VACIO')");
  app_.Exec("update medicos set idinforme=2 where id=5");
  Parrafo(1, 7, 8, "YA");
  Abre();
  EXPECT_EQ(inf_->DbLcbInformes->GetKeyInt(), 2);  // the doctor's own definition
  inf_->SbCrearInforme->click();
  EXPECT_EQ(Tipos(7), (std::vector<int>{8, 5})) << rec_.Texts().join("|").toStdString();
  EXPECT_EQ(Res().RecNo(), 0);
  ASSERT_TRUE(inf_->DbLcbInformes->SetKeyInt(3));
  inf_->SbCrearInforme->click();
  EXPECT_EQ(rec_.Texts(), QStringList{"El informe VACIO no tiene definido ningún párrafo"});
  EXPECT_TRUE(inf_->SbCrearInforme->isEnabled());
}

TEST_F(Informe, ParagraphLockByAgeAndUser) {
  const struct {
    int usuario, limite, dias;
    bool bloqueado;
  } casos[] = {{5, 30, 30, true}, {5, 30, 29, false}, {-1, 30, 30, false}, {5, 0, 400, false}};
  // Each row is dated dias days back plus one hour. At 30 days that is 29 days 23 hours ago, yet
  // it locks at a limit of 30, while 29 days back does not. User id -1 never locks, nor does a
  // limit of 0.
  Visita(7, kAhora);
  Abre();
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.usuario << " " << c.limite << " " << c.dias);
    klConfig->Usuario.Id = c.usuario;
    klConfig->Seguridad.ParrafoModificar = c.limite;
    app_.Exec("delete from resultados");
    Parrafo(1, 7, 4, "TEXTO", kAhora.addDays(-c.dias).addSecs(3600));
    Guarded([&] { inf_->CargaParrafos(); });
    // CALCBLOQUEADO is the dataset's lock flag; the editor's read-only state, pink base, tooltip
    // and the column-3 icon follow it.
    EXPECT_EQ(Res().FieldByName("CALCBLOQUEADO").AsVariant().toBool(), c.bloqueado);
    EXPECT_EQ(inf_->DbReRes->isReadOnly(), c.bloqueado);
    EXPECT_EQ(inf_->DbReRes->palette().color(QPalette::Base) == QColor(255, 204, 204), c.bloqueado);
    EXPECT_EQ(inf_->DbReRes->toolTip(), c.bloqueado ? TfrInforme::HintBloqueado() : TfrInforme::HintEditable());
    EXPECT_EQ(inf_->EstiloCelda(0, 3).icono.isEmpty(), !c.bloqueado);
    // A locked paragraph is neither deleted nor given a template.
    inf_->DbReRes->setFocus();
    rec_.messages.clear();
    // F9 asks for a template; on a locked row it only warns.
    QTest::keyClick(inf_->DbReRes, Qt::Key_F9);
    if (c.bloqueado) {
      EXPECT_EQ(rec_.Texts(), QStringList{"Debido a la configuración de seguridad este párrafo no se puede editar."});
    }
    rec_.messages.clear();
    // Every delete question is answered No, so the single row left at the end shows nothing was
    // deleted in any case.
    rec_.Answer(mbNo);
    inf_->SbEliminar->click();
    EXPECT_EQ(rec_.messages.at(0).text, c.bloqueado
                                            ? QString("Debido a la configuración de seguridad este párrafo no se puede eliminar.")
                                            : QString("¿ Seguro que quiere eliminar el párrafo ANAMNESIS ?"));
    // A locked row gets a warning instead of the question, so the queued No may go unused;
    // clearing it keeps it from answering a later box.
    rec_.script.clear();
  }
  EXPECT_EQ(app_.Count("select count(*) from resultados"), 1);
}

TEST_F(Informe, DeletingLogsOnlyWhatWasDeleted) {
  // With a limit of 30, rows 1 (40 days) and 3 (31 days) are locked; rows 2, 4 and 5 are not.
  klConfig->Seguridad.ParrafoModificar = 30;
  Visita(7, kAhora);
  Parrafo(1, 7, 1, {}, kAhora.addDays(-40));
  Parrafo(2, 7, 2);
  Parrafo(3, 7, 3, {}, kAhora.addDays(-31));
  Parrafo(4, 7, 4);
  Parrafo(5, 7, 5);
  Abre();
  // Deleting one: answered No, nothing; Yes, the row and its log row.
  Res().MoveTo(1);
  rec_.Answer(mbNo);
  inf_->SbEliminar->click();
  EXPECT_EQ(app_.Count("select count(*) from resultados"), 5);
  EXPECT_EQ(rec_.messages.at(0).title, "¡ Atención !");
  EXPECT_EQ(rec_.messages.at(0).answer, mbNo);
  Res().MoveTo(4);
  rec_.Answer(mbYes);
  QTest::keyClick(inf_->DbGridRes, Qt::Key_Delete);
  EXPECT_EQ(Tipos(7), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(TestApp::LogCount("accion=15 and comentario=?", {"HIST=1 VISITA=7 PAR=EXPLORACION"}), 1);
  // All: two locked and two free; the question on a locked row warns about them.
  Parrafo(6, 7, 6);
  Guarded([&] { inf_->CargaParrafos(); });
  rec_.messages.clear();
  rec_.Answer(mbYes);
  inf_->SbEliminarTodos->click();
  ASSERT_EQ(rec_.messages.size(), 2u);
  EXPECT_EQ(rec_.messages[0].text,
            "¿ Seguro que quiere eliminar todos los párrafos ?\nLos párrafos bloqueados NO se eliminarán.");
  EXPECT_EQ(rec_.messages[1].text,
            "Debido a la configuración de seguridad alguno de los párrafo no se ha eliminado.");
  EXPECT_EQ(Tipos(7), (std::vector<int>{1, 3}));
  // The dataset drops the deleted rows as well.
  EXPECT_EQ(Res().RecordCount(), 2);
  EXPECT_EQ(TestApp::LogCount("accion=15"), 4);
  for (const char* par : {"ANTECEDENTES CLINICOS", "ANAMNESIS", "PRUEBAS COMPLEMENTARIAS"})
    EXPECT_EQ(TestApp::LogCount("accion=15 and comentario=?", {QString("HIST=1 VISITA=7 PAR=") + par}), 1) << par;
}

TEST_F(Informe, FailedDeleteLeavesNoLogRow) {
  // The row is deleted behind the tab, so the confirmed delete hits nothing, shows the conflict
  // message and logs nothing.
  Visita(7, kAhora);
  Parrafo(1, 7, 4);
  Abre();
  // Another workstation deletes the visit's paragraph meanwhile: the delete finds nothing to delete.
  app_.Exec("delete from resultados where id=1");
  rec_.Answer(mbYes);
  inf_->SbEliminar->click();
  EXPECT_TRUE(rec_.Contains("El registro ha sido modificado o borrado por otro usuario.")) << rec_.Texts().join("|").toStdString();
  EXPECT_EQ(TestApp::LogCount("accion=15"), 0);
}

// Another workstation changed the paragraph while it was typed here: the save is refused, and what
// was typed stays in the editor through leaving the tab and coming back, and through a refused move
// to another visit; nothing overwrites the other workstation's text.
TEST_F(Informe, TextOfARefusedSaveSurvivesLeavingTheTabAndComingBack) {
  Visita(6, kAhora.addDays(-1));
  Visita(7, kAhora);
  Parrafo(1, 7, 4, "ORIGINAL");
  Abre();
  // " MIO" is typed at the end, then the stored text changes under it, so GuardaEdicion fails.
  ASSERT_EQ(w_->IdVisita(), 7);
  inf_->DbReRes->setFocus();
  inf_->DbReRes->moveCursor(QTextCursor::End);
  QTest::keyClicks(inf_->DbReRes, " MIO");
  app_.Exec("update resultados set memo=? where id=1", {Rtf("DEL OTRO PUESTO")});
  const QString conflicto = "El registro ha sido modificado o borrado por otro usuario.";
  EXPECT_FALSE(inf_->GuardaEdicion());
  w_->Pc1->setCurrentIndex(TfVisitas::pgVisita);
  w_->Pc1->setCurrentIndex(TfVisitas::pgInforme);
  EXPECT_TRUE(rec_.Contains(conflicto)) << rec_.Texts().join("|").toStdString();
  EXPECT_EQ(inf_->DbReRes->toPlainText().trimmed(), "ORIGINAL MIO");
  // The dataset stays in an edit state; leaving the tab did not discard the typed text.
  EXPECT_NE(Res().State(), db::DsState::Browse);
  rec_.messages.clear();
  w_->BbAnterior->click();
  EXPECT_EQ(w_->IdVisita(), 7);
  EXPECT_TRUE(rec_.Contains(conflicto)) << rec_.Texts().join("|").toStdString();
  EXPECT_EQ(inf_->DbReRes->toPlainText().trimmed(), "ORIGINAL MIO");
  // The typed text never reached the row.
  EXPECT_EQ(Memo(1), "DEL OTRO PUESTO");
  // Given up, the tab shows the stored text again and the other visit opens.
  Res().Cancel();
  w_->BbAnterior->click();
  EXPECT_EQ(w_->IdVisita(), 6);
}

// The visit shown is deleted while a paragraph edit refused earlier is pending: the paragraph went
// with the visit, so the edit goes too and the window moves on without the conflict message.
TEST_F(Informe, DeletingTheVisitDropsItsPendingParagraphEdit) {
  // "MIO " goes in at the caret's starting position. Deleting visit 7 from the visit page with Yes
  // moves to visit 6. Going to the last visit then raises no conflict, and visit 6's report tab
  // has no rows.
  Visita(6, kAhora.addDays(-1));
  Visita(7, kAhora);
  Parrafo(1, 7, 4, "ORIGINAL");
  Abre();
  inf_->DbReRes->setFocus();
  QTest::keyClicks(inf_->DbReRes, "MIO ");
  app_.Exec("update resultados set memo=? where id=1", {Rtf("DEL OTRO PUESTO")});
  EXPECT_FALSE(inf_->GuardaEdicion());
  w_->Pc1->setCurrentIndex(TfVisitas::pgVisita);
  rec_.messages.clear();
  rec_.Answer(mbYes);
  w_->BbBorrar->click();
  EXPECT_EQ(app_.Count("select count(*) from visitas where id=7"), 0);
  EXPECT_EQ(w_->IdVisita(), 6);
  w_->BbUltima->click();
  EXPECT_FALSE(rec_.Contains("El registro ha sido modificado o borrado por otro usuario."))
      << rec_.Texts().join("|").toStdString();
  w_->Pc1->setCurrentIndex(TfVisitas::pgInforme);
  EXPECT_EQ(Res().RecordCount(), 0);
}

TEST_F(Informe, ActivateSwitchesEvenALockedParagraph) {
  // A limit of 1 and a row 5 days old make it locked, yet activating flips ACTIVO to N and back to
  // S, and column 0's icon follows.
  klConfig->Seguridad.ParrafoModificar = 1;
  Visita(7, kAhora);
  Parrafo(1, 7, 4, {}, kAhora.addDays(-5));
  Abre();
  EXPECT_EQ(inf_->EstiloCelda(0, 0).icono, ":/visit/iconos/activo.svg");
  inf_->SbActivar->click();
  EXPECT_EQ(TestApp::Text("select activo from resultados where id=1"), "N");
  EXPECT_EQ(inf_->EstiloCelda(0, 0).icono, ":/visit/iconos/inactivo.svg");
  inf_->SbActivar->click();
  EXPECT_EQ(TestApp::Text("select activo from resultados where id=1"), "S");
}

TEST_F(Informe, GridColoursDoctorsAndGivesHints) {
  // Column 1 shows the row's doctor: the user's in dark green, another's in red with the name.
  // HintColumna gives a hint per column at a point: column 3 the lock, column 0 the active state,
  // column 2 none.
  Visita(7, kAhora);
  Parrafo(1, 7, 4, {}, kAhora, 5);
  Parrafo(2, 7, 5, {}, kAhora, 6);
  Abre();
  EXPECT_EQ(inf_->EstiloCelda(0, 1).tinta, QColor(Qt::darkGreen));
  EXPECT_EQ(inf_->EstiloCelda(1, 1).tinta, QColor(Qt::red));
  EXPECT_EQ(inf_->EstiloCelda(1, 1).texto, "DR. SOL");
  const auto hint = [&](int col) {
    const QRect r = inf_->DbGridRes->visualRect(inf_->DbGridRes->model()->index(0, col));
    return inf_->HintColumna(r.center());
  };
  EXPECT_EQ(hint(3), "Un icono indica que debido a la configuración de\nseguridad este párrafo no se puede editar ni "
                     "eliminar.");
  EXPECT_EQ(hint(0), "Los párrafos desactivados NO se imprimen.");
  EXPECT_EQ(hint(2), "");
}

TEST_F(Informe, RecoveringAddsEveryParagraphOfTheOtherVisit) {
  // Visits 1 and 2 are doctor 6's while the user is 5, and the recovered rows take the visit's
  // doctor. Both of visit 1's rows are copied after the existing one, giving {4, 4, 5}, and the
  // inactive one stays inactive. Dataset row 1 is the recovered ANAMNESIS.
  Visita(1, kAhora.addDays(-10), 6);
  Visita(2, kAhora, 6);
  Parrafo(1, 1, 4, "ANAMNESIS VIEJA");
  Parrafo(2, 1, 5, "EXPLORACION VIEJA");
  app_.Exec("update resultados set activo='N' where id=2");
  Parrafo(3, 2, 4, "NUEVA");
  Abre();
  rec_.Answer(mbYes);
  Guarded([&] { w_->Informe->RecuperaParrafos(1); });  // as its menu item does
  EXPECT_EQ(rec_.messages.at(0).text, "¿ Seguro que quiere recuperar los párrafos de la visita nº 1 del " +
                                          kAhora.addDays(-10).toString("dd/MM/yyyy") + " ?");
  EXPECT_EQ(rec_.messages.at(0).title, "Recuperar párrafos");
  EXPECT_EQ(Tipos(2), (std::vector<int>{4, 4, 5}));
  EXPECT_EQ(Res().RecordCount(), 3);
  EXPECT_EQ(app_.Count("select count(*) from resultados where visita=2 and medico=6"), 2);  // the visit's doctor
  EXPECT_EQ(app_.Count("select count(*) from resultados where visita=2 and parrafo=5 and activo='N'"), 1);
  EXPECT_EQ(Memo(Res().RowValue(1, Res().FieldIndex("ID")).toInt()), "ANAMNESIS VIEJA");
  // The menu lists the patient's visits, this one disabled.
  inf_->MenuRecuperar();
  const QList<QAction*> items = inf_->PumRecuperar->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), "Visita 2  " + kAhora.toString("dd/MM/yyyy hh:mm") + " (actual)");
  EXPECT_FALSE(items[0]->isEnabled());
  EXPECT_EQ(items[1]->text(), "Visita 1  " + kAhora.addDays(-10).toString("dd/MM/yyyy hh:mm") + " DR. SOL");
  inf_->PumRecuperar->hide();
}

// A paragraph the database refuses half-way adds none, so recovering again gives each one once.
TEST_F(Informe, ARecoveryRefusedHalfWayAddsNothing) {
  // A trigger rejects type 5 for visit 2. The second box carries the exception text. After
  // CommitMain visit 2 still has only its own row, so the type-4 copy was not kept either. With
  // the trigger dropped, recovering again adds each copy once.
  Visita(1, kAhora.addDays(-10), 6);
  Visita(2, kAhora, 6);
  Parrafo(1, 1, 4, "ANAMNESIS VIEJA");
  Parrafo(2, 1, 5, "EXPLORACION VIEJA");
  Parrafo(3, 2, 4, "NUEVA");
  app_.Exec("create exception e_parrafo 'Parrafo rechazado'");
  app_.Exec("create trigger rechaza for resultados before insert as begin "
            "if (new.visita = 2 and new.parrafo = 5) then exception e_parrafo; end");
  Abre();
  rec_.Answer(mbYes);
  Guarded([&] { w_->Informe->RecuperaParrafos(1); });  // as its menu item does
  ASSERT_EQ(rec_.messages.size(), 2u);
  EXPECT_TRUE(rec_.messages.at(1).text.contains("Parrafo rechazado")) << rec_.messages.at(1).text.toStdString();
  CommitMain();
  EXPECT_EQ(app_.Count("select count(*) from resultados where visita=2"), 1);
  EXPECT_EQ(Res().RecordCount(), 1);
  app_.Exec("drop trigger rechaza");
  rec_.Answer(mbYes);
  Guarded([&] { w_->Informe->RecuperaParrafos(1); });  // as its menu item does
  EXPECT_EQ(app_.Count("select count(*) from resultados where visita=2"), 3);
  EXPECT_EQ(Tipos(2), (std::vector<int>{4, 4, 5}));
  EXPECT_EQ(Res().RecordCount(), 3);
}

TEST_F(Informe, TemplatesAtTheCaretOrAppendedInModeF) {
  // Type 5 has no templates, so F9 gives an information box and writes nothing. Type 4 has one,
  // PLANTILLA. With the caret after "BASE", mode C inserts it there (BASEPLANTILLA ESCRITO) and
  // mode F appends it (BASE ESCRITOPLANTILLA).
  Visita(7, kAhora);
  Parrafo(1, 7, 4, "BASE");
  Parrafo(2, 7, 5);
  app_.Exec("insert into plantillas (id,idparrafo,nombre,orden,texto) values (1,4,'NORMAL',0,?)", {Rtf("PLANTILLA")});
  Abre();
  // A type without templates.
  Res().MoveTo(1);
  inf_->DbReRes->setFocus();
  QTest::keyClick(inf_->DbReRes, Qt::Key_F9);
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "No hay plantillas asociadas a este párrafo.");
  EXPECT_EQ(rec_.messages[0].title, "¡ Atención !");
  EXPECT_EQ(rec_.messages[0].icon, MsgIcon::Information);
  EXPECT_TRUE(inf_->DbReRes->toPlainText().trimmed().isEmpty());

  const struct {
    const char* modo;
    const char* esperado;
  } casos[] = {{"C", "BASEPLANTILLA ESCRITO"}, {"F", "BASE ESCRITOPLANTILLA"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modo);
    klConfig->Informes.RicheditAlt = c.modo;
    // Each case starts from a stored "BASE".
    app_.Exec("update resultados set memo=? where id=1", {Rtf("BASE")});
    Guarded([&] { inf_->CargaParrafos(); });
    inf_->DbReRes->setFocus();
    inf_->DbReRes->moveCursor(QTextCursor::End);
    QTest::keyClicks(inf_->DbReRes, " ESCRITO");
    QTextCursor cur = inf_->DbReRes->textCursor();
    cur.setPosition(4);  // after "BASE"
    inf_->DbReRes->setTextCursor(cur);
    // Once the template window is modal, Return on its grid picks its first template.
    WhenModal<TfWinplan>([](TfWinplan* p) { QTest::keyClick(p->DBGrid1, Qt::Key_Return); });
    QTest::keyClick(inf_->DbReRes, Qt::Key_F9);
    inf_->GuardaEdicion();
    // PosCursor is printed only to explain a failure.
    EXPECT_EQ(Memo(1), c.esperado) << inf_->PosCursor;
  }
}

TEST_F(Informe, EditorKeysInsertTextKeysDatesAndPassOthersOn) {
  // teclastxt2 holds Alt text keys per doctor; Alt+A gives doctor 5's "HOLA" followed by a space.
  // The event is sent directly, so isAccepted tells whether the tab took it.
  Visita(7, kAhora);
  Parrafo(1, 7, 4);
  app_.Exec("insert into teclastxt2 (id,idmedico,tecla,txt) values (1,5,'A','HOLA')");
  app_.Exec("insert into teclastxt2 (id,idmedico,tecla,txt) values (2,5,'E','')");
  app_.Exec("insert into teclastxt2 (id,idmedico,tecla,txt) values (3,6,'B','DE OTRO')");
  Abre();
  inf_->DbReRes->setFocus();
  const auto alt = [&](Qt::Key k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::AltModifier, QString());
    QApplication::sendEvent(inf_->DbReRes, &e);
    return e.isAccepted();
  };
  EXPECT_TRUE(alt(Qt::Key_A));
  EXPECT_EQ(inf_->DbReRes->toPlainText(), "HOLA ");
  // Without a text key (another user's, an empty one) the editor gets the key and ignores it.
  for (Qt::Key k : {Qt::Key_B, Qt::Key_E, Qt::Key_Z}) EXPECT_FALSE(alt(k)) << k;
  EXPECT_EQ(inf_->DbReRes->toPlainText(), "HOLA ");
  // Ctrl+H inserts the clock's time, 10:00, and a space; Memo trims the trailing space.
  QTest::keyClick(inf_->DbReRes, Qt::Key_H, Qt::ControlModifier);
  EXPECT_EQ(inf_->DbReRes->toPlainText(), "HOLA 10:00 ");
  inf_->GuardaEdicion();
  EXPECT_EQ(Memo(1), "HOLA 10:00");
}

TEST_F(Informe, AllergyViewCaptionAndArrows) {
  // Types 1 and 4 are marked as allergy types besides ALERGIAS (3). Visit 2 has three of them,
  // shown in name order as "NAME  i / n"; the arrows wrap from 3 to 1 and from 1 to 3. Visit 3,
  // which has none, borrows visit 2's, the latest other visit, rather than visit 1's PENICILINA.
  app_.Exec("update parrafos set aler='S' where id in (1,4)");
  Visita(1, kAhora.addDays(-3));
  Visita(2, kAhora);
  Parrafo(1, 1, 3, "PENICILINA");
  Parrafo(2, 2, 1, "MOTIVO");
  Parrafo(3, 2, 3, "POLEN");
  Parrafo(4, 2, 4, "ANAM");
  Abre();
  ASSERT_TRUE(inf_->SbAlergias->isEnabled());
  EXPECT_TRUE(inf_->SbAlergias->isChecked());
  EXPECT_TRUE(inf_->PanelAler->isVisibleTo(inf_));
  // Catalogue order (by name): ALERGIAS, ANAMNESIS, MOTIVO DE CONSULTA.
  EXPECT_EQ(inf_->GbAler->title(), "ALERGIAS  1 / 3");
  EXPECT_EQ(inf_->ReAler->toPlainText().trimmed(), "POLEN");
  EXPECT_TRUE(inf_->PanelFlechas->isVisibleTo(inf_));
  inf_->SbAlerSiguiente->click();
  inf_->SbAlerSiguiente->click();
  EXPECT_EQ(inf_->GbAler->title(), "MOTIVO DE CONSULTA  3 / 3");
  inf_->SbAlerSiguiente->click();
  EXPECT_EQ(inf_->GbAler->title(), "ALERGIAS  1 / 3");
  inf_->SbAlerAnterior->click();
  EXPECT_EQ(inf_->GbAler->title(), "MOTIVO DE CONSULTA  3 / 3");
  // A visit without allergy paragraphs shows those of the latest other visit.
  Visita(3, kAhora.addDays(-1));
  w_->AbreYCarga(3);
  EXPECT_EQ(inf_->GbAler->title(), "ALERGIAS  1 / 3");
  EXPECT_EQ(inf_->ReAler->toPlainText().trimmed(), "POLEN");
  // The button hides and shows the panel.
  inf_->SbAlergias->click();
  EXPECT_FALSE(inf_->PanelAler->isVisibleTo(inf_));
  inf_->SbAlergias->click();
  EXPECT_TRUE(inf_->PanelAler->isVisibleTo(inf_));
}

TEST_F(Informe, PrintButtonsWaitForPrinting) {
  // Print layout 2, ALTA, is doctor 5's, so it is checked in the menu, and layout 1 comes second.
  app_.Exec("insert into impresoscab (id,nombre) values (2,'ALTA')");
  app_.Exec("update medicos set idimpreso=2 where id=5");
  Visita(7, kAhora);
  Parrafo(1, 7, 4);
  Abre();
  const auto botones = std::initializer_list<QWidget*>{inf_->SbVerParrafo, inf_->SbImprimirParrafo, inf_->frBbVer,
                                                       inf_->frBbImp, inf_->frBbZip};
  // The window prints through them; without a printer behind them they wait.
  for (QWidget* b : botones) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  // Without both callbacks, ActualizaImpresion disables all five buttons.
  inf_->ImprimeImpreso = nullptr;
  inf_->ImprimeParrafo = nullptr;
  inf_->ActualizaImpresion();
  for (QWidget* b : botones) {
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(b->toolTip(), "Disponible en una próxima versión");
  }
  EXPECT_EQ(inf_->frBbZip->BbDesplegable->toolTip(), "Otros impresos");
  const QList<QAction*> items = inf_->frBbImp->Pum->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), "ALTA");
  EXPECT_TRUE(items[0]->isChecked());
  EXPECT_FALSE(items[1]->isChecked());
  std::vector<std::pair<QChar, int>> llamadas;
  // With the callbacks set, each button records (mode, id): the ZIP button gives ('P', 2), the
  // menu's second layout ('I', 1) and the paragraph print ('I', 0). Triggering that item leaves
  // the check on ALTA.
  inf_->ImprimeImpreso = [&](QChar m, int id) { llamadas.emplace_back(m, id); };
  inf_->ImprimeParrafo = [&](QChar m) { llamadas.emplace_back(m, 0); };
  inf_->ActualizaImpresion();
  EXPECT_TRUE(inf_->frBbZip->isEnabled());
  inf_->frBbZip->Bb->click();
  items[1]->trigger();
  inf_->SbImprimirParrafo->click();
  EXPECT_EQ(llamadas, (std::vector<std::pair<QChar, int>>{{'P', 2}, {'I', 1}, {'I', 0}}));
  EXPECT_FALSE(items[1]->isChecked());
  // The three share the panel: (width - 12) / 3 each, 6 apart.
  const int w = (inf_->PanelImpresos->width() - 12) / 3;
  EXPECT_EQ(inf_->frBbImp->geometry(), QRect(w + 6, 0, w, inf_->PanelImpresos->height()));
}

TEST_F(Informe, ZipButtonOfTheWindowWritesTheArchive) {
  // Layout 2 prints type 4. Its archive is named after visit 7 and written to the temporary
  // desktop with the password "clave"; a local recorder collects the messages.
  app_.Exec("insert into impresoscab (id,nombre) values (2,'ALTA')");
  app_.Exec("insert into impresoslin (id,idcab,parrafo,orden,npage) values (20,2,4,0,'N')");
  Visita(7, kAhora);
  Parrafo(1, 7, 4, "TEXTO DEL ALTA");
  Abre();
  QTemporaryDir escritorio;
  klConfig->Zip.Path = escritorio.path();
  klConfig->Zip.Pwd = "clave";
  MessageRecorder rec;
  inf_->frBbZip->Pum->actions()[0]->trigger();
  EXPECT_EQ(rec.Texts(), QStringList{"Se ha creado el fichero Visita-7.zip en su escritorio."});
  EXPECT_EQ(QDir(escritorio.path()).entryList(QDir::Files), QStringList{"Visita-7.zip"});
  klConfig->Zip.Pwd.clear();
}

TEST_F(Informe, ChosenParagraphTypesArePerUser) {
  // Types a user unticks are stored as personalizado PAR rows and hidden from the list. Unticking
  // ANAMNESIS and EXPLORACION saves two rows and leaves 7 of the 9 types. Inverting twice restores
  // the ticks.
  Visita(7, kAhora);
  Abre();
  const auto personaliza = [&](const std::function<void(TfParrafosPers*)>& act) {
    WhenModal<TfParrafosPers>([act](TfParrafosPers* p) { act(p); });
    inf_->miPersonalizar->trigger();
  };
  // Untick ANAMNESIS (4) and EXPLORACION (5) and save.
  personaliza([](TfParrafosPers* p) {
    EXPECT_EQ(p->windowTitle(), "Personalizar párrafos de DRA. LUNA");
    EXPECT_FALSE(p->BbGuardar->isEnabled());
    ASSERT_EQ(p->CklObjetos->item(1)->text(), "ANAMNESIS");
    ASSERT_EQ(p->CklObjetos->item(4)->text(), "EXPLORACION");
    p->CklObjetos->SetChecked(1, false);
    p->CklObjetos->SetChecked(4, false);
    p->BbInvertir->click();
    p->BbInvertir->click();
    p->BbGuardar->click();
  });
  EXPECT_EQ(app_.Count("select count(*) from personalizado where idmed=5 and tipo='PAR' and idobj in (4,5)"), 2);
  EXPECT_EQ(inf_->LvParrafos->count(), 7);
  // Another user's choice is separate.
  klConfig->Usuario.Id = 6;
  personaliza([](TfParrafosPers* p) {
    EXPECT_TRUE(p->CklObjetos->Checked(1));
    p->CklObjetos->SetChecked(0, false);
    p->BbGuardar->setEnabled(true);
    p->BbGuardar->click();
  });
  EXPECT_EQ(app_.Count("select count(*) from personalizado where idmed=6 and idobj=3"), 1);
  EXPECT_EQ(app_.Count("select count(*) from personalizado where idmed=5"), 2);
  // Leaving with changes asks; ticking everything and saving removes the user's rows.
  klConfig->Usuario.Id = 5;
  rec_.Answer(mbYes);
  personaliza([](TfParrafosPers* p) {
    EXPECT_FALSE(p->CklObjetos->Checked(1));
    p->BbMarcar->click();
    p->BbSalir->click();
  });
  EXPECT_EQ(rec_.messages.back().text, "¿ Desea guardar los cambios antes de salir ?");
  EXPECT_EQ(app_.Count("select count(*) from personalizado where idmed=5"), 0);
  EXPECT_EQ(app_.Count("select count(*) from personalizado where idmed=6"), 1);
  EXPECT_EQ(inf_->LvParrafos->count(), 9);
}

TEST(TdmvPersonalizado, NamesResolveToTheFirstMatchAndUnknownOnesAreReported) {
  // Names map to ids by the first match: IGUAL gives 10 though 11 has it too, and NADA matches
  // none and is reported. The user's HC rows are replaced, so the old 40 goes, while the PAR row
  // stays.
  TestApp app(5);
  app.Exec("insert into personalizado (id,tipo,idmed,idobj) values (1,'HC',5,40)");
  app.Exec("insert into personalizado (id,tipo,idmed,idobj) values (2,'PAR',5,40)");
  QStringList noEncontrados;
  QString error;
  ASSERT_TRUE(Tdmv::GuardaPersonalizado("HC", 5, {{10, "IGUAL"}, {11, "IGUAL"}, {12, "OTRA"}}, {"IGUAL", "NADA"},
                                        &noEncontrados, &error))
      << error.toStdString();
  EXPECT_EQ(noEncontrados, QStringList{"NADA"});
  EXPECT_EQ(app.Count("select count(*) from personalizado where tipo='HC' and idmed=5"), 1);
  EXPECT_EQ(app.Count("select count(*) from personalizado where tipo='HC' and idobj=10"), 1);
  EXPECT_EQ(app.Count("select count(*) from personalizado where tipo='PAR'"), 1);  // other type untouched
}

TEST_F(Informe, SearchWindowOpensOnceAndLoadsAVisitAtAParagraph) {
  // Buscar opens a non-modal search window parented to the visit window and keeps the button
  // checked; a second click reuses it. CargarVisita opens visit 7 on the report tab at row 2, and
  // an unknown row id, 99, falls back to the first row, id 4.
  Visita(7, kAhora.addDays(-3));
  Parrafo(1, 7, 4, "UNO");
  Parrafo(2, 7, 5, "DOS");
  Parrafo(3, 7, 6, "TRES");
  Visita(8, kAhora);
  Parrafo(4, 8, 4, "CUATRO");
  Abre();
  ASSERT_EQ(w_->IdVisita(), 8);
  w_->Pc1->setCurrentIndex(TfVisitas::pgDiario);
  inf_->SbBuscar->click();
  QPointer<TfBuscador> b = qobject_cast<TfBuscador*>(inf_->fBuscador.data());
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->isVisible());
  EXPECT_FALSE(b->isModal());
  EXPECT_EQ(b->parentWidget(), w_.get());
  EXPECT_TRUE(inf_->SbBuscar->isChecked());
  inf_->SbBuscar->click();  // the same window again
  EXPECT_EQ(inf_->fBuscador, b);
  // "Paciente actual" reads the visit window's patient.
  EXPECT_EQ(b->Historia(), 1);

  // Loading a visit at a paragraph opens it on the report tab there; an unknown paragraph: the first.
  b->CargarVisita(7, 2);
  EXPECT_EQ(w_->IdVisita(), 7);
  EXPECT_EQ(w_->Pc1->currentIndex(), TfVisitas::pgInforme);
  EXPECT_EQ(Res().FieldByName("ID").AsInt(), 2);
  EXPECT_EQ(inf_->DbReRes->toPlainText().trimmed(), "DOS");
  b->CargarVisita(8, 99);
  EXPECT_EQ(w_->IdVisita(), 8);
  EXPECT_EQ(Res().FieldByName("ID").AsInt(), 4);

  // Closed, it frees itself and releases the button; the next "Buscar" makes a new one.
  b->close();
  // Closing schedules deletion; once the deferred delete runs, the pointer is null and the button
  // unchecked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(b.isNull());
  EXPECT_FALSE(inf_->SbBuscar->isChecked());
  inf_->SbBuscar->click();
  EXPECT_TRUE(inf_->fBuscador);
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join('|').toStdString();
}
