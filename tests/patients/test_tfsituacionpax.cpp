// Patient situations: the bars, reordering, new and deleted situations, the switch, on a seeded
// database with the situations the test stores.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

#include "core/msgbox.h"
#include "core/tdm.h"
#include "patients/tfsituacionpax.h"
#include "testenv.h"
#include "visit/tdmv.h"
#include "widgettools.h"

namespace {

// Fixture that stores three situations with ids 1 to 3, in that order and with one colour each,
// before every test. Each test opens its own window over them and checks the bars, the rows in
// SITUACION or the messages the window shows.
class Situaciones : public ::testing::Test {
 protected:
  Situaciones() {
    app_.Exec("insert into situacion (id,orden,descripcion,color) values (1,0,'EN ESPERA',255)");
    app_.Exec("insert into situacion (id,orden,descripcion,color) values (2,1,'EN CONSULTA',65280)");
    app_.Exec("insert into situacion (id,orden,descripcion,color) values (3,2,'ATENDIDO',16711680)");
    // The generator is set to the highest stored id so that a new situation gets id 4 and its bar
    // is named pn000004, even after row 3 is deleted as in
    // NewSituationsGetNewIdsAfterTheStoredOnes.
    app_.Exec("set generator IDSITUACION to 3");
  }
  std::unique_ptr<TfSituacionPax> Abre() {
    auto w = std::make_unique<TfSituacionPax>();
    w->show();
    // Showing and then handling pending events lets the window lay out its bars, so the geometry
    // checks see their final sizes.
    QApplication::processEvents();
    return w;
  }
  // "ID ORDEN DESCRIPCION COLOR" of the stored rows by ORDEN.
  static QString Guardadas() {
    // A null colour is listed as -1 so that it cannot be mistaken for a stored 0. The rows are
    // joined with '|' in the order given by ORDEN.
    return TestApp::Text("select list(r, '|') from (select id || ' ' || orden || ' ' || descripcion || ' ' || "
                         "coalesce(color, -1) as r from situacion order by orden)");
  }
  // Descriptions of the bars in the order the window holds them, which is the order a save stores.
  static QStringList Barras(const TfSituacionPax& w) {
    QStringList v;
    for (const auto& s : w.lstPaneles) v << s.Descripcion;
    return v;
  }
  // Drops bar `origen` on bar `destino` as a drag would.
  static void Suelta(TfSituacionPax& w, int origen, int destino) {
    // The drop goes to the frame of the target bar, while the MIME data carries the NomCom of the
    // dragged bar; that is how the window tells which bar moves.
    QFrame* pn = w.Panel(w.lstPaneles[size_t(destino)].NomCom);
    ASSERT_TRUE(pn);
    QMimeData mime;
    mime.setData("application/x-kalvendra-situacion", w.lstPaneles[size_t(origen)].NomCom.toUtf8());
    // The drop is only sent after the enter event has been accepted, since a widget that refuses
    // the enter would not get the drop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(pn, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(pn, &drop);
    QApplication::processEvents();
  }

  TestApp app_;
  // Records the message boxes the window shows and gives them the answers a test sets with Answer.
  MessageRecorder rec_;
};

TEST(SituacionPax, BarsFillTheAreaExactly) {
  // Each case gives bar i of n in a height h and the top and height expected. The figures show
  // that the step is h/n rounded down and the last bar takes what is left: for 4 bars in 10 the
  // step is 2, so bar 3 starts at 6 and is 4 high.
  struct Caso {
    int i, n, h, top, alto;
  } casos[] = {{0, 3, 100, 0, 33}, {1, 3, 100, 33, 33}, {2, 3, 100, 66, 34}, {0, 1, 100, 0, 100}, {3, 4, 10, 6, 4}};
  for (const Caso& c : casos)
    EXPECT_EQ(TfSituacionPax::Franja(c.i, c.n, c.h), std::make_pair(c.top, c.alto)) << c.i << "/" << c.n;
  // Windows colours keep red in the low byte.
  EXPECT_EQ(TfSituacionPax::ColorDesdeEntero(0x0080FF), QColor(255, 128, 0));
  EXPECT_EQ(TfSituacionPax::ColorAEntero(QColor(255, 128, 0)), 0x0080FF);
}

TEST_F(Situaciones, OpensOneBarPerStoredSituationInOrder) {
  auto w = Abre();
  EXPECT_EQ(Barras(*w), QStringList({"EN ESPERA", "EN CONSULTA", "ATENDIDO"}));
  // Bar names are pn followed by the id padded to six digits.
  EXPECT_EQ(w->lstPaneles[2].NomCom, "pn000003");
  EXPECT_EQ(w->lstPaneles[0].Color, QColor(255, 0, 0));
  EXPECT_FALSE(w->BbGuardar->isEnabled());
  EXPECT_FALSE(w->CbActivar->isChecked());
  // The loop checks that the bars are stacked with no gap between them, that each edit button sits
  // 36 pixels from the right edge, and that each label shows its description.
  const int alto = w->PanelBarras->height();
  for (int i = 0; i < 3; ++i) {
    QFrame* pn = w->Panel(w->lstPaneles[size_t(i)].NomCom);
    ASSERT_TRUE(pn);
    const auto [top, h] = TfSituacionPax::Franja(i, 3, alto);
    EXPECT_EQ(pn->geometry(), QRect(0, top, w->PanelBarras->width(), h));
    auto* editar = pn->findChild<QToolButton*>("SbEditar" + pn->objectName());
    ASSERT_TRUE(editar);
    EXPECT_EQ(editar->geometry(), QRect(w->PanelBarras->width() - 36, 5, 24, 24));
    EXPECT_EQ(pn->findChild<QLabel*>("Lb" + pn->objectName())->text(), w->lstPaneles[size_t(i)].Descripcion);
  }
  // The last bar ends exactly at the bottom of the area, because it takes the pixels the
  // rounded-down step leaves over.
  EXPECT_EQ(w->Panel("pn000003")->geometry().bottom() + 1, alto);
}

TEST_F(Situaciones, DraggingTheThirdOntoTheFirstStoresTheNewOrder) {
  auto w = Abre();
  // A bar dropped on itself changes nothing, so the save button stays disabled.
  Suelta(*w, 2, 2);  // onto itself: nothing
  EXPECT_FALSE(w->BbGuardar->isEnabled());
  Suelta(*w, 2, 0);
  EXPECT_EQ(Barras(*w), QStringList({"ATENDIDO", "EN ESPERA", "EN CONSULTA"}));
  EXPECT_TRUE(w->BbGuardar->isEnabled());
  EXPECT_EQ(w->Panel(w->lstPaneles[0].NomCom)->y(), 0);
  w->BbGuardar->click();
  // A successful save closes the window.
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(Guardadas(), "3 0 ATENDIDO 16711680|1 1 EN ESPERA 255|2 2 EN CONSULTA 65280");
  // The journal reads them in that order, with their colours.
  Tdmv dmv;
  // Tdmv loads the situations in ORDEN, so the bar dragged to the top comes first there too.
  ASSERT_TRUE(dmv.CargaSituaciones());
  ASSERT_EQ(dmv.Situaciones.size(), 3u);
  EXPECT_EQ(dmv.Situaciones.front().Id, 3);
  EXPECT_EQ(dmv.Situaciones.back().Desc, "EN CONSULTA");
  EXPECT_EQ(dmv.Situaciones.back().Color, 65280);
  EXPECT_TRUE(rec_.messages.empty());
}

TEST_F(Situaciones, NewSituationsGetNewIdsAfterTheStoredOnes) {
  app_.Exec("delete from situacion where id=3");
  auto w = Abre();
  w->BbNueva->click();
  w->BbNueva->click();
  ASSERT_EQ(w->lstPaneles.size(), 4u);
  // With id 3 deleted, the generator still gives 4 and 5; ids are never reused.
  EXPECT_EQ(w->lstPaneles[3].NomCom, "pn000004");
  EXPECT_EQ(w->lstPaneles[3].Descripcion, "Nueva situación");
  // A new bar is light grey, and that colour is stored as 12632256, which is 0xC0C0C0.
  EXPECT_EQ(w->Panel("pn000004")->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
  // A description and a colour of the new ones change before saving.
  AnswerInputBox("EN CAJA");
  w->EditarClick("pn000004");
  // EligeColor replaces the colour dialog. With red in the low byte, QColor(0,0,128) is stored as
  // 128 shifted left by 16, which is 8388608.
  w->EligeColor = [](const QColor&) { return QColor(0, 0, 128); };
  w->ColorClick("pn000004");
  w->BbGuardarClick();
  EXPECT_EQ(Guardadas(), "1 0 EN ESPERA 255|2 1 EN CONSULTA 65280|4 2 Nueva situación 12632256|5 3 EN CAJA 8388608");
}

TEST_F(Situaciones, DeletingASituationDeletesItsRowAndVisitsShowNone) {
  app_.Exec("insert into pacientes (historia,nombre,app1,appnom,lopdno) values (1,'ANA','RUIZ','RUIZ, ANA','N')");
  app_.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,tarifa,situacion) values (9,1,?,0,'N',0,0,2)",
            {QDateTime::currentDateTime()});
  app_.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,tarifa,situacion) values (10,1,?,0,'N',0,0,3)",
            {QDateTime::currentDateTime()});
  Tdm->SaveCfgInt("ActivarSituacionPax", 1, 0);
  auto w = Abre();
  // Answering No to the confirmation keeps all three bars.
  rec_.Answer(mbNo);
  w->EliminarClick("pn000002");
  EXPECT_EQ(w->lstPaneles.size(), 3u);
  EXPECT_EQ(rec_.messages.back().text, "¿ Seguro que quiere eliminar la situación EN CONSULTA ?");
  EXPECT_EQ(rec_.messages.back().title, "¿?");
  rec_.Answer(mbYes);
  w->EliminarClick("pn000002");
  EXPECT_EQ(Barras(*w), QStringList({"EN ESPERA", "ATENDIDO"}));
  // The deleted bar's frame is only destroyed once the deferred deletes are handled, so Panel
  // finds it until then.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w->Panel("pn000002"), nullptr);
  EXPECT_EQ(w->Panel("pn000003")->geometry().bottom() + 1, w->PanelBarras->height());
  w->BbGuardarClick();
  EXPECT_EQ(Guardadas(), "1 0 EN ESPERA 255|3 1 ATENDIDO 16711680");

  Tdmv dmv;
  ASSERT_TRUE(dmv.CargaSituaciones());
  ASSERT_TRUE(dmv.CargaDiario(0, 0, false, false));
  ASSERT_TRUE(dmv.IbqDiario.Locate("ID", 9));
  // Visit 9 pointed at the deleted situation 2, so its situation shows as empty; visit 10 still
  // shows ATENDIDO.
  EXPECT_EQ(dmv.IbqDiario.FieldByName("CALCSITUACION").AsString(), "");
  ASSERT_TRUE(dmv.IbqDiario.Locate("ID", 10));
  EXPECT_EQ(dmv.IbqDiario.FieldByName("CALCSITUACION").AsString(), "ATENDIDO");
}

TEST_F(Situaciones, ASituationDeletedMeanwhileIsReportedAndTheOthersSaved) {
  auto w = Abre();
  AnswerInputBox("ESPERANDO");
  w->EditarClick("pn000001");
  // The row is deleted behind the window's back, after the window loaded it.
  app_.Exec("delete from situacion where id=2");  // another workstation
  w->BbGuardarClick();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "Error grave : no se encuentra la situacion.");
  // The missing row is reported once, and the other rows are still saved. ATENDIDO keeps ORDEN 2,
  // so the saved orders are not renumbered.
  EXPECT_EQ(Guardadas(), "1 0 ESPERANDO 255|3 2 ATENDIDO 16711680");
}

// Another workstation's changes meanwhile: its new situation and the values this list leaves alone
// stay; a value both changed refuses the save, and nothing of this list is stored.
TEST_F(Situaciones, ChangesMadeMeanwhileElsewhereStayOrRefuseTheSave) {
  {
    auto w = Abre();
    AnswerInputBox("ESPERANDO");
    w->EditarClick("pn000001");
    // Rows are added and values changed elsewhere, none of which this window touched; the save
    // keeps each of them.
    app_.Exec("insert into situacion (id,orden,descripcion,color) values (4,3,'AVISADO',0)");
    app_.Exec("update situacion set color=12345 where id=1");
    app_.Exec("update situacion set descripcion='EN SALA' where id=2");
    w->BbGuardarClick();
    EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join("|").toStdString();
    EXPECT_EQ(Guardadas(), "1 0 ESPERANDO 12345|2 1 EN SALA 65280|3 2 ATENDIDO 16711680|4 3 AVISADO 0");
  }
  auto w = Abre();
  AnswerInputBox("LLAMADO");
  w->EditarClick("pn000002");
  // This pass renames id 2 and moves bar 3 to the top, then the other connection also renames id
  // 2. The conflict on id 2 refuses the whole save.
  Suelta(*w, 2, 0);
  app_.Exec("update situacion set descripcion='EN BOX' where id=2");
  w->BbGuardarClick();
  EXPECT_TRUE(rec_.Contains("El registro ha sido modificado o borrado por otro usuario.")) << rec_.Texts().join("|").toStdString();
  EXPECT_TRUE(w->BbGuardar->isEnabled());
  // The commit makes anything the refused save left pending visible to Guardadas. The rows show
  // that neither the new order nor LLAMADO was stored.
  Tdm->Ibt.CommitRetaining();
  EXPECT_EQ(Guardadas(), "1 0 ESPERANDO 12345|2 1 EN BOX 65280|3 2 ATENDIDO 16711680|4 3 AVISADO 0");
  // The window still has unsaved changes, so closing asks first; the answer No leaves without
  // saving.
  rec_.Answer(mbNo);
  w->reject();
}

// A save that fails half way deletes nothing: the window stays with its changes and the stored
// situations survive the next commit of the main transaction.
TEST_F(Situaciones, AFailedSaveLeavesTheStoredSituations) {
  app_.Exec("create exception e_prueba 'Escritura rechazada por la prueba'");
  // Every insert into SITUACION fails, so saving the new bar fails after the delete of id 2 has
  // been sent.
  app_.Exec("create trigger situacion_falla for situacion before insert as begin exception e_prueba; end");
  auto w = Abre();
  rec_.Answer(mbYes);
  w->EliminarClick("pn000002");
  w->BbNueva->click();
  w->BbGuardarClick();
  EXPECT_TRUE(rec_.Contains("Escritura rechazada por la prueba")) << rec_.Texts().join("|").toStdString();
  EXPECT_TRUE(w->BbGuardar->isEnabled());
  // A later commit of the main transaction must not store the delete that came before the failure.
  Tdm->Ibt.CommitRetaining();  // any later save
  EXPECT_EQ(Guardadas(), "1 0 EN ESPERA 255|2 1 EN CONSULTA 65280|3 2 ATENDIDO 16711680");
  rec_.Answer(mbNo);  // leave without saving
  w->reject();
}

TEST_F(Situaciones, TheSwitchIsStoredAtOnceAndClosingAsksForPendingChanges) {
  // The switch starts on, and is committed so that the window reads it as stored.
  Tdm->SaveCfgInt("ActivarSituacionPax", 1, 0);
  Tdm->Ibt.CommitRetaining();
  {
    auto w = Abre();
    EXPECT_TRUE(w->CbActivar->isChecked());
    // Clicking the switch stores its new value at once. The new bar remains a pending change, so
    // reject asks whether to save, and No drops that bar.
    w->CbActivar->click();
    w->BbNueva->click();
    rec_.Answer(mbNo);
    w->reject();
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(rec_.messages.size(), 1u);
    EXPECT_EQ(rec_.messages[0].text, "Tiene cambios sin guardar.\n\n¿ Desea guardar los cambios antes de salir ?");
  }
  // The switch is off in config2 even though the window was closed without saving.
  EXPECT_EQ(TestApp::Text("select valori from config2 where opcion='ActivarSituacionPax' and usu=0"), "0");
  EXPECT_EQ(TestApp::Text("select count(*) from situacion"), "3");  // the new bar was not saved
  {
    auto w = Abre();
    EXPECT_FALSE(w->CbActivar->isChecked());
    w->BbNueva->click();
    rec_.Answer(mbYes);  // save on closing
    w->reject();
  }
  EXPECT_EQ(TestApp::Text("select count(*) from situacion"), "4");
}

// A switch whose commit the database refuses says why, goes back to what is stored and leaves nothing
// for a later commit to store.
TEST_F(Situaciones, ASwitchWhoseCommitIsRefusedStaysAsStored) {
  // CommitsRefused lets the test make commits fail only while the click stores the switch.
  CommitsRefused commits(app_);
  auto w = Abre();
  ASSERT_FALSE(w->CbActivar->isChecked());
  commits.Refuse(true);
  w->CbActivar->click();
  commits.Refuse(false);
  EXPECT_TRUE(rec_.Contains("Confirmacion rechazada por la prueba")) << rec_.Texts().join("|").toStdString();
  // After the refused commit, the check box goes back to the stored value, which is off.
  EXPECT_FALSE(w->CbActivar->isChecked());
  CommitMain();
  // After CommitMain the value 1 is still absent from config2, so the refused change did not stay
  // pending for this later commit.
  EXPECT_EQ(TestApp::Text("select count(*) from config2 where opcion='ActivarSituacionPax' and valori=1"), "0");
  w->reject();
}

}  // namespace
