/*
 * Tests the programmable-field screens against a scratch database. TfCamposp defines a table
 * kind's fields on one stacked page control: the field list, an edit page and a drop-down options
 * page. TklCamposp holds the field definitions in cpm1 and the options in cpm2, with cpm2.idrel
 * pointing at cpm1.id. TfIntrocp edits one owner's values in a cpdatos row through a grid whose
 * cell editor depends on the field's type. Each test starts its own TestApp and MessageRecorder,
 * then checks results by counting table rows and reading the recorded message texts.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <functional>

#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/widgets/tkldbgrid.h"
#include "patients/tfcamposp.h"
#include "patients/tfintrocp.h"
#include "patients/tklcamposp.h"
#include "testenv.h"

namespace {

// Reads through the model rather than grid items, so it also works on the data-bound TklDBGrid; an
// out-of-range row gives an invalid index, whose data converts to an empty string.
QString Cell(TklDBGrid* grid, int row, int col) {
  return grid->model()->index(row, col).data().toString();
}

// Moving the current index also moves the dataset cursor; the tests observe this through
// FieldByName and through BtDesplegable showing or hiding.
void SelectRow(TklDBGrid* grid, int row) {
  grid->setCurrentIndex(grid->model()->index(row, 0));
}

// Creates a field through page 2.
void NuevoCampo(TfCamposp& w, const QString& nombre, int tipo) {
  w.BtNuevo->click();
  // ASSERT inside a void helper only returns from the helper, so the calling test carries on after
  // a failure here.
  ASSERT_EQ(w.PageControl1->currentWidget(), w.TsEditar);
  w.EdNombre->setText(nombre);
  // tipo is used as a combo index, so the TklCamposp values must follow CbTipo's item order; the
  // rename check at currentIndex relies on the same rule.
  w.CbTipo->setCurrentIndex(tipo);
  w.BbGuardar->click();
}

// Linear scan of column 0; returns -1 when no row has that name. Every row must have an item in
// column 0.
int RowOf(QTableWidget* grid, const QString& nombre) {
  for (int i = 0; i < grid->rowCount(); ++i)
    if (grid->item(i, 0)->text() == nombre) return i;
  return -1;
}

// Opens the value cell's editor.
QWidget* EditValue(TfIntrocp& w, const QString& nombre) {
  const int row = RowOf(w.Grid, nombre);
  // EXPECT rather than ASSERT, with the name streamed into the failure message so the missing
  // field is identified.
  EXPECT_GE(row, 0) << nombre.toStdString();
  w.Grid->setCurrentCell(row, 1);
  w.Grid->edit(w.Grid->model()->index(row, 1));
  // Callers qobject_cast the returned widget to check which kind of editor the field's type
  // produced.
  return w.Grid->Editor();
}

}  // namespace

TEST(TfCamposp, FieldsAreCreatedRenamedAndGetTheirOptionsThroughThePages) {
  TestApp app;
  MessageRecorder rec;
  // A field of another kind, 'PAX', exists before the window opens. The empty HIST grid shows the
  // list is filtered by kind. The HIST fields created later still get numbers ending in 001
  // despite this TEXTO900.
  app.Exec("insert into cpm1 (id,tabla,nombre,tipo,campo) values (gen_id(idcpm1,1),'PAX','De visitas',0,'TEXTO900')");
  TfCamposp w("HIST");
  w.show();
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TsCampos);
  EXPECT_EQ(w.DBGrid1->model()->rowCount(), 0);  // only the kind's own fields
  EXPECT_EQ(w.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), "Nombre");
  EXPECT_EQ(w.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), "Tipo");
  // Nothing is selected yet, so the options button stays hidden.
  EXPECT_FALSE(w.BtDesplegable->isVisibleTo(&w));
  EXPECT_EQ(w.EdNombre->maxLength(), 50);
  EXPECT_EQ(w.EdOpcion->maxLength(), 50);
  EXPECT_TRUE(w.BbGuardar->isDefault());

  // An empty name stays on the page; Cancelar goes back without creating anything.
  w.BtNuevo->click();
  // A new field's type can be chosen and defaults to Texto; when editing, the combo is locked (see
  // below).
  EXPECT_TRUE(w.CbTipo->isEnabled());
  EXPECT_EQ(w.CbTipo->currentText(), "Texto");
  w.BbGuardar->click();
  // The empty name gives exactly one message, and the page does not change.
  EXPECT_EQ(rec.Texts(), QStringList{"Introduzca el nombre del campo."});
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TsEditar);
  // Typed text is then thrown away by Cancelar; the count below shows no row was stored.
  QTest::keyClicks(w.EdNombre, "Descartado");
  w.BbCancelar->click();
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TsCampos);
  EXPECT_EQ(app.Count("select count(*) from cpm1 where tabla='HIST'"), 0);

  NuevoCampo(w, "Peso", TklCamposp::Numero);
  NuevoCampo(w, "Alergias", TklCamposp::Texto);
  NuevoCampo(w, "Grupo sanguíneo", TklCamposp::Desplegable);
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TsCampos);
  // ASSERT because the loop below reads exactly three rows.
  ASSERT_EQ(w.DBGrid1->model()->rowCount(), 3);
  // The fields were created as Peso, Alergias, Grupo sanguíneo but are listed by name. The type
  // column shows words for the stored codes.
  const std::vector<std::pair<QString, QString>> filas{
      {"Alergias", "Texto"}, {"Grupo sanguíneo", "Desplegable"}, {"Peso", "Número"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Cell(w.DBGrid1, i, 0), filas[size_t(i)].first);
    EXPECT_EQ(Cell(w.DBGrid1, i, 1), filas[size_t(i)].second);
  }
  // The codes are 1 for Número, 0 for Texto and 2 for Desplegable. campo is a type prefix plus a
  // three-digit sequence, so the first field of each type ends in 001.
  EXPECT_EQ(app.Count("select count(*) from cpm1 where tabla='HIST' and "
                      "((nombre='Peso' and tipo=1 and campo='NUMERO001') or (nombre='Alergias' and tipo=0 and "
                      "campo='TEXTO001') or (nombre='Grupo sanguíneo' and tipo=2 and campo='DESPLE001'))"),
            3);
  // Positioned on the new field, a drop-down: its options button shows, and follows the grid.
  EXPECT_EQ(w.dm.IbdCpm1.FieldByName("NOMBRE").AsString(), "Grupo sanguíneo");
  // After saving, the dataset stays on the last saved row.
  EXPECT_TRUE(w.BtDesplegable->isVisibleTo(&w));
  // Row 2 is Peso, a number, so the button hides; row 1 is the drop-down.
  SelectRow(w.DBGrid1, 2);
  EXPECT_FALSE(w.BtDesplegable->isVisibleTo(&w));
  SelectRow(w.DBGrid1, 1);
  EXPECT_TRUE(w.BtDesplegable->isVisibleTo(&w));

  // Renaming keeps the type and the column.
  w.BtEditar->click();
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TsEditar);
  EXPECT_EQ(w.EdNombre->text(), "Grupo sanguíneo");
  EXPECT_EQ(w.CbTipo->currentIndex(), int(TklCamposp::Desplegable));
  // The type cannot change when editing an existing field.
  EXPECT_FALSE(w.CbTipo->isEnabled());
  w.EdNombre->setText("Grupo");
  // Return reaches BbGuardar only because it is the default button, as checked at the top.
  QTest::keyClick(w.EdNombre, Qt::Key_Return);  // the default button
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TsCampos);
  // campo stays DESPLE001 and the count stays 3, so the rename updated the same row.
  EXPECT_EQ(app.Count("select count(*) from cpm1 where nombre='Grupo' and tipo=2 and campo='DESPLE001'"), 1);
  EXPECT_EQ(app.Count("select count(*) from cpm1 where tabla='HIST'"), 3);
  EXPECT_EQ(Cell(w.DBGrid1, 1, 0), "Grupo");
  EXPECT_TRUE(w.BtDesplegable->isVisibleTo(&w));

  // Escape leaves page 2 without closing the window.
  w.BtNuevo->click();
  // Escape here only returns to the list page instead of closing the window.
  QTest::keyClick(w.EdNombre, Qt::Key_Escape);
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TsCampos);
  EXPECT_TRUE(w.isVisible());

  // Options: Enter and the button add, an empty text is refused, deleting asks first.
  rec.messages.clear();
  // The options page opens for the current row, the renamed drop-down.
  w.BtDesplegable->click();
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TsDesplegable);
  // The label shows the new name, so the page reads the field after the rename.
  EXPECT_EQ(w.LbDesplegable->text(), "Opciones del desplegable Grupo");
  QTest::keyClicks(w.EdOpcion, "A+");
  // Return in EdOpcion adds the option and clears the box.
  QTest::keyClick(w.EdOpcion, Qt::Key_Return);
  EXPECT_EQ(w.EdOpcion->text(), "");
  w.EdOpcion->setText("0-");
  w.BtAnadir->click();
  // The first click adds "0-" and empties the box, so the second click finds it empty and is
  // refused. That leaves two options, not three.
  w.BtAnadir->click();
  EXPECT_EQ(rec.Texts(), QStringList{"Debe introducir un texto."});
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TsDesplegable);
  // ASSERT because row 0 is selected and read below.
  ASSERT_EQ(w.DBGrid2->model()->rowCount(), 2);
  EXPECT_EQ(app.Count("select count(*) from cpm2 c join cpm1 m on m.id=c.idrel where m.nombre='Grupo'"), 2);

  // Row 0 is "A+", although "0-" would sort first by text, so options are not listed by their text
  // here.
  SelectRow(w.DBGrid2, 0);
  ASSERT_EQ(w.dm.IbdCpm2.FieldByName("TEXTO").AsString(), "A+");
  rec.messages.clear();
  // The preset answer is used by the next confirmation; No leaves both options stored.
  rec.Answer(mbNo);
  w.BtEliminar->click();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "¿ Seguro que quiere borrar la opción A+ ?");
  EXPECT_EQ(rec.messages[0].title, "Confirme");
  EXPECT_EQ(app.Count("select count(*) from cpm2"), 2);
  rec.Answer(mbYes);
  w.BtEliminar->click();
  // Yes removes only the selected option, and the grid shows the one that is left.
  EXPECT_EQ(app.Count("select count(*) from cpm2 where texto='0-'"), 1);
  EXPECT_EQ(app.Count("select count(*) from cpm2"), 1);
  EXPECT_EQ(Cell(w.DBGrid2, 0, 0), "0-");

  w.BtVolver->click();
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TsCampos);

  // Closing commits the main transaction.
  ExecMain("select count(*) from rdb$database");
  ASSERT_TRUE(Tdm->Ibt.Active());
  w.BbSalir->click();
  EXPECT_FALSE(w.isVisible());
  // The transaction is no longer active after BbSalir.
  EXPECT_FALSE(Tdm->Ibt.Active());
}

TEST(TfCamposp, DeletingAFieldAsksAndDropsItsColumn) {
  TestApp app;
  MessageRecorder rec;
  TfCamposp w("PAX");
  w.show();
  NuevoCampo(w, "Tensión", TklCamposp::Texto);
  NuevoCampo(w, "Escala", TklCamposp::Desplegable);
  // One option is added to Escala, so deleting the field must also remove its cpm2 rows.
  w.BtDesplegable->click();
  w.EdOpcion->setText("Leve");
  w.BtAnadir->click();
  w.BtVolver->click();
  // This cpdatos row holds a value in desple001, so the column being dropped has data in it.
  app.Exec("insert into cpdatos (id,tabla,id1,id2,id3,desple001) values (1,'PAX',5,0,0,'Leve')");

  // The last field saved stays current, and BtBorrar deletes the current field.
  ASSERT_EQ(w.dm.IbdCpm1.FieldByName("NOMBRE").AsString(), "Escala");
  rec.Answer(mbNo);
  // No: the warning is shown once and both fields remain.
  w.BtBorrar->click();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text,
            "¡ ATENCIÓN !\n\nSi elimina un campo programado se eliminan sus datos asociados.\nEste proceso es "
            "irreversible.\n\nAsegúrese que no hay nadie más utilizando los campos programables.\n\n¿ Seguro que "
            "quiere borrar el campo Escala y todos sus datos ?");
  EXPECT_EQ(rec.messages[0].title, "Confirme");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Warning);
  EXPECT_EQ(app.Count("select count(*) from cpm1"), 2);

  rec.Answer(mbYes);
  w.BtBorrar->click();
  // Only the two confirmations were recorded; any error box would make a third message.
  EXPECT_EQ(rec.messages.size(), 2u);  // no error box
  EXPECT_EQ(app.Count("select count(*) from cpm1 where tabla='PAX'"), 1);
  EXPECT_EQ(app.Count("select count(*) from cpm2"), 0);
  // The field's column is checked in Firebird's system table rdb$relation_fields, so deleting the
  // field drops the DESPLE001 column from CPDATOS.
  EXPECT_EQ(app.Count("select count(*) from rdb$relation_fields where rdb$relation_name='CPDATOS' and "
                      "rdb$field_name='DESPLE001'"),
            0);
  ASSERT_EQ(w.DBGrid1->model()->rowCount(), 1);
  EXPECT_EQ(Cell(w.DBGrid1, 0, 0), "Tensión");
  // The remaining field is text, so the options button hides.
  EXPECT_FALSE(w.BtDesplegable->isVisibleTo(&w));
}

namespace {

// Patient fields: a text, a number and a drop-down with two options; patients 7 and 42.
void DefineFields() {
  ExecMain("insert into pacientes (historia,nombre,app1) values (7,'ANA','RUIZ')");
  ExecMain("insert into pacientes (historia,nombre,app1) values (42,'LUIS','SANZ')");
  // The patients are committed on the main connection before any field is defined.
  CommitMain();
  TklCamposp cp("HIST");
  ASSERT_TRUE(cp.CreaCampo("Nota", TklCamposp::Texto));
  ASSERT_TRUE(cp.CreaCampo("Peso", TklCamposp::Numero));
  ASSERT_TRUE(cp.CreaCampo("Grupo", TklCamposp::Desplegable));
  // Loading the definitions positions the dataset on Grupo, so the options below are added to it.
  cp.CargaDefiniciones("Grupo");
  ASSERT_TRUE(cp.AnadeOpcion("B"));
  // B is added before A; the drop-down editor later lists A first.
  ASSERT_TRUE(cp.AnadeOpcion("A"));
}

QString Value(TfIntrocp& w, const QString& nombre) {
  const int row = RowOf(w.Grid, nombre);
  return row < 0 ? QStringLiteral("<none>") : w.Grid->item(row, 1)->text();
}

}  // namespace

// A rename, a new option or a deleted option whose commit the database refuses raises its error and
// leaves nothing for the closing commit to store; the rows in memory show what is stored.
TEST(TklCamposp, ChangesWhoseCommitIsRefusedAreNotStoredOnClosing) {
  TestApp app;
  // While Refuse(true) is set, commits fail; each change below runs only with commits refused.
  CommitsRefused commits(app);
  MessageRecorder rec;
  // Fixed ids let cpm2.idrel=1 link the option to this field.
  app.Exec("insert into cpm1 (id,tabla,nombre,tipo,campo) values (1,'HIST','Grupo',2,'DESPLE900')");
  app.Exec("insert into cpm2 (id,idrel,texto) values (1,1,'A+')");
  // Joins every field name and every option text into one string, so one comparison covers both
  // tables before and after.
  const QString todo = "select (select list(nombre) from cpm1) || '/' || (select list(texto) from cpm2) from rdb$database";
  const QString antes = TestApp::Text(todo);
  {
    // dm lives only in this block; its end is the closing that must store nothing.
    TklCamposp dm("HIST");
    dm.CargaDefiniciones();
    dm.CargaOpciones();
    const std::vector<std::pair<const char*, std::function<void()>>> cambios{
        {"rename", [&] { dm.GuardaCampo(false, "Grupo sanguíneo", 2); }},
        {"new option", [&] { dm.AnadeOpcion("B+"); }},
        {"delete option", [&] { dm.BorraOpcion(); }},
    };
    for (const auto& [nombre, cambio] : cambios) {
      SCOPED_TRACE(nombre);
      // Yes answers the confirmation the option delete asks, so that change gets as far as its
      // commit.
      rec.Answer(mbYes);
      commits.Refuse(true);
      EXPECT_THROW(cambio(), std::exception);
      commits.Refuse(false);
      // After each refused commit the rows in memory still hold the old name and the one option.
      // The delete attempt therefore still finds "A+".
      EXPECT_EQ(dm.IbdCpm1.FieldByName("NOMBRE").AsString(), "Grupo");
      EXPECT_EQ(dm.IbdCpm2.RecordCount(), 1);
    }
  }
  // After dm is gone, the stored names and options equal those read before any change.
  EXPECT_EQ(TestApp::Text(todo), antes);
}

TEST(TfIntrocp, EditorsFollowTheFieldTypeAndCancellingWritesNothing) {
  TestApp app;
  MessageRecorder rec;
  DefineFields();
  TfIntrocp w;
  EXPECT_EQ(w.windowTitle(), "Introducción de campos personalizados");
  // These are set before show(), which loads the grid for kind HIST and owner 42.
  w.FiltroTabla = "HIST";
  w.ParamId1 = 42;
  w.show();
  ASSERT_EQ(w.Grid->rowCount(), 3);
  EXPECT_EQ(w.Grid->horizontalHeaderItem(0)->text(), "Campo");
  EXPECT_EQ(w.Grid->horizontalHeaderItem(1)->text(), "Valor");
  // 0 means no cpdatos row exists yet for this owner.
  EXPECT_EQ(w.vId, 0);
  for (const char* n : {"Nota", "Peso", "Grupo"}) EXPECT_EQ(Value(w, n), "") << n;
  EXPECT_TRUE(w.BbGuardar->isDefault());

  auto* texto = qobject_cast<QLineEdit*>(EditValue(w, "Nota"));
  ASSERT_TRUE(texto);
  // Text values accept up to 255 characters.
  EXPECT_EQ(texto->maxLength(), 255);
  QTest::keyClicks(texto, "Algo");

  auto* numero = qobject_cast<QLineEdit*>(EditValue(w, "Peso"));
  ASSERT_TRUE(numero);
  // Only digits are accepted, up to nine. From "-12a3456789012" the '-' and 'a' are rejected, 1 to
  // 9 are kept and the final 0, 1, 2 do not fit.
  QTest::keyClicks(numero, "-12a3456789012");
  EXPECT_EQ(numero->text(), "123456789");

  auto* lista = qobject_cast<QComboBox*>(EditValue(w, "Grupo"));
  ASSERT_TRUE(lista);
  EXPECT_FALSE(lista->isEditable());
  // The options appear as A, B even though B was added first.
  ASSERT_EQ(lista->count(), 2);
  EXPECT_EQ(lista->itemText(0), "A");
  EXPECT_EQ(lista->itemText(1), "B");
  lista->setCurrentIndex(1);
  // The combo choice is written only on commit. Nota and Peso already hold their text because
  // opening the next editor committed the previous one.
  w.Grid->CommitEditor();
  EXPECT_EQ(Value(w, "Grupo"), "B");
  EXPECT_EQ(Value(w, "Nota"), "Algo");
  EXPECT_EQ(Value(w, "Peso"), "123456789");

  // Cancel rejects the dialog, writes no cpdatos row and shows no message.
  w.BbCancelar->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Rejected);
  EXPECT_EQ(app.Count("select count(*) from cpdatos"), 0);
  EXPECT_TRUE(rec.messages.empty());
  // The window's position is kept in the user's layout file.
  QFile ini(FormsIniPath());
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_TRUE(ini.readAll().contains("[TfIntrocp]"));
}

TEST(TfIntrocp, SavingCreatesTheOwnersRowAndValuesComeBack) {
  TestApp app;
  MessageRecorder rec;
  DefineFields();
  {
    TfIntrocp w;
    w.FiltroTabla = "HIST";
    w.ParamId1 = 42;
    w.show();
    // The open editor's text is taken by Guardar; an empty number is stored as 0.
    QTest::keyClicks(EditValue(w, "Nota"), "O'Brien");
    w.BbGuardar->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // vId becomes the id of the newly inserted row.
    EXPECT_NE(w.vId, 0);
    // id2 and id3 are stored as 0, the untouched number as 0 and the drop-down as an empty string.
    EXPECT_EQ(app.Count("select count(*) from cpdatos where id=? and tabla='HIST' and id1=42 and id2=0 and id3=0 "
                        "and texto001='O''Brien' and numero001=0 and desple001=''",
                        {w.vId}),
              1);
  }
  TfIntrocp w;
  w.FiltroTabla = "HIST";
  w.ParamId1 = 42;
  // Carga loads without showing the window, finding the row by kind and ParamId1.
  w.Carga();
  EXPECT_NE(w.vId, 0);
  EXPECT_EQ(Value(w, "Nota"), "O'Brien");
  EXPECT_EQ(Value(w, "Peso"), "0");
  EXPECT_EQ(Value(w, "Grupo"), "");
  // Another owner of the kind sees nothing of it.
  TfIntrocp otro;
  otro.FiltroTabla = "HIST";
  otro.ParamId1 = 43;
  // No row exists for owner 43, so vId stays 0 and the values are empty.
  otro.Carga();
  EXPECT_EQ(otro.vId, 0);
  EXPECT_EQ(Value(otro, "Nota"), "");
  EXPECT_TRUE(rec.messages.empty());
}

TEST(TfIntrocp, AFailedUpdateShowsTheErrorAndKeepsTheWindowOpen) {
  TestApp app;
  MessageRecorder rec;
  DefineFields();
  TfIntrocp w;
  w.FiltroTabla = "HIST";
  w.ParamId1 = 7;
  w.show();
  // Longer than the column: the server refuses the update.
  w.Grid->item(RowOf(w.Grid, "Nota"), 1)->setText(QString(300, QLatin1Char('x')));
  w.BbGuardar->click();
  // One error box is shown, the window stays open and nothing is stored.
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].title, "Error");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Error);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(app.Count("select count(*) from cpdatos"), 0);

  w.Grid->item(RowOf(w.Grid, "Nota"), 1)->setText("corta");
  // After correcting the text the save goes through and makes one row, so the failed attempt left
  // nothing behind.
  w.BbGuardar->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(app.Count("select count(*) from cpdatos where id1=7 and texto001='corta'"), 1);
}
