/*
 * Tests TfTeclastxt, the current user's list of text keys stored in teclastxt2 by idmedico and
 * tecla; TestApp(7) runs as user 7. Cargar fills the Ibds dataset and creates the keys on first
 * use. BtEditarClick asks for a text through an input box that AnswerInput answers, and
 * GuardarTexto writes a text to the current row and reports whether it succeeded. With
 * swModoMantenimiento false, the window acts as a picker that hands back TextoSeleccionado.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "admin/tfteclastxt.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tkldbgrid.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// Reads the stored text straight from the database, not through the window's dataset.
QString Texto(TestApp& app, int usuario, const char* tecla) {
  return TestApp::Text("select txt from teclastxt2 where idmedico=? and tecla=?", {usuario, QString::fromLatin1(tecla)});
}

// Answers the next input box: types the text and presses "Guardar", or "Cancelar" when cancel.
void AnswerInput(const QString& text, bool cancel = false, int* maxLength = nullptr) {
  // The callback sees the box before it is answered, so it can record the edit's maxLength.
  AnswerInputBox(text, cancel, [maxLength](TfInputbox* box) {
    if (maxLength) *maxLength = box->Edit1->maxLength();
  });
}

}  // namespace

TEST(TfTeclastxt, TheFirstOpeningMakesTwentyFiveKeys) {
  TestApp app(7);
  // A second opening must find the 25 keys rather than add more.
  for (int round = 0; round < 2; ++round) {
    TfTeclastxt w;
    w.Cargar();
    EXPECT_EQ(w.Ibds.RecordCount(), 25);
  }
  EXPECT_EQ(app.Count("select count(*) from teclastxt2 where idmedico=7"), 25);
  EXPECT_EQ(app.Count("select count(*) from teclastxt2 where tecla='X'"), 0);
  // Ids stay unique across every row created.
  EXPECT_EQ(app.Count("select count(distinct id) from teclastxt2"), 25);
  EXPECT_EQ(app.Count("select count(*) from teclastxt2 where idmedico=-1"), 0);  // only the current user's
}

TEST(TfTeclastxt, EditingKeepsTextsAndANewEmptyOneChangesNothing) {
  TestApp app(7);
  TfTeclastxt w;
  w.Cargar();
  ASSERT_TRUE(w.Ibds.Locate("TECLA", "B"));
  int maxLength = 0;
  AnswerInput("Exploración normal", false, &maxLength);
  w.BtEditarClick();
  EXPECT_EQ(maxLength, 255);
  EXPECT_EQ(Texto(app, 7, "B"), "Exploración normal");
  EXPECT_TRUE(w.swHanCambiadoAlgo);

  // An empty answer and a cancelled one both leave the stored text as it was.
  AnswerInput("");
  w.BtEditarClick();
  AnswerInput("otra cosa", true);
  w.BtEditarClick();
  EXPECT_EQ(Texto(app, 7, "B"), "Exploración normal");

  // 255 characters, the input box's limit checked above, are stored whole.
  const QString largo(255, QLatin1Char('z'));
  EXPECT_TRUE(w.GuardarTexto(largo));
  EXPECT_EQ(Texto(app, 7, "B"), largo);
}

TEST(TfTeclastxt, PickModeHandsBackTheLinesText) {
  TestApp app(7);
  klConfig->Usuario.Nombre = "DR. SIETE";
  {
    TfTeclastxt w;
    w.Cargar();
    w.Ibds.Locate("TECLA", "C");
    w.GuardarTexto("Control en un mes");
  }
  TfTeclastxt w;
  // Set before show, since the title and LbInfo checked below are the picker's.
  w.swModoMantenimiento = false;
  w.show();
  EXPECT_EQ(w.windowTitle(), "Teclas de texto de DR. SIETE");
  EXPECT_TRUE(w.LbInfo->text().startsWith("Para insertar un texto en el párrafo"));
  // Moving the grid's current index moves the dataset; row 2 holds key C.
  w.DBGrid1->setCurrentIndex(w.DBGrid1->model()->index(2, 1));
  EXPECT_EQ(w.Ibds.FieldByName("TECLA").AsString(), "C");
  QTest::keyClick(w.DBGrid1, Qt::Key_Return);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(w.TextoSeleccionado, "Control en un mes");

  TfTeclastxt esc;
  esc.swModoMantenimiento = false;
  esc.show();
  QTest::keyClick(esc.DBGrid1, Qt::Key_Escape);
  EXPECT_FALSE(esc.isVisible());
  EXPECT_EQ(esc.TextoSeleccionado, "");
}

TEST(TfTeclastxt, ARowHeldByAnotherWorkstationShowsTheErrorAndTheWindowGoesOn) {
  TestApp app(7);
  TfTeclastxt w;
  w.Cargar();
  ASSERT_TRUE(w.Ibds.Locate("TECLA", "D"));
  // The second connection updates row D and keeps its ReadCommitted transaction open, holding that
  // row until Rollback.
  db::Database other;
  other.Open(klIni.MainDbPath());
  db::Transaction tr(other, db::TxMode::ReadCommitted);
  db::Query(tr, "update teclastxt2 set txt='suyo' where idmedico=7 and tecla='D'").Execute();
  MessageRecorder rec;
  EXPECT_FALSE(w.GuardarTexto("mío"));
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].title, "Error");
  EXPECT_FALSE(w.swHanCambiadoAlgo);
  // After the failed save the dataset is back in Browse, so the same row can be saved again once
  // the lock is gone.
  EXPECT_EQ(w.Ibds.State(), db::DsState::Browse);
  tr.Rollback();
  EXPECT_TRUE(w.GuardarTexto("mío"));
  EXPECT_EQ(Texto(app, 7, "D"), "mío");
}
