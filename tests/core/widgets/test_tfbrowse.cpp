/*
 * Tests the patient browse dialogs TfBrowseb (search by text or by number over a grid) and
 * TFBrowsef (search by birth date) against a seeded database. For each test the fixture points the
 * global klConfig at its own configuration, connects a fresh Tdm, inserts eight patients and makes
 * user 5 the current user. The tests then send keystrokes to the grid and read back the listed
 * history numbers, the current row and the Browse4* or BrowseFec* result fields. TearDown fails
 * the test if any message was recorded, rolls back an open transaction and puts the saved
 * configuration back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include "core/db/dataset.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/buscapaciente.h"
#include "core/widgets/tbrowsemodel.h"
#include "core/widgets/tfbrowseb.h"
#include "core/widgets/tfbrowsef.h"
#include "core/widgets/tkledfecha.h"
#include "testenv.h"

namespace {

// User id that the patient filter treats as the administrator; the filter test shows it sees
// hidden patients.
constexpr int kAdmin = -1;

// One seeded patient row; a null pointer for desactivado or lopdno is inserted as SQL NULL.
struct Paciente {
  int historia;
  const char* appnom;
  QDate fnaci;
  const char* dni;
  const char* desactivado;
  const char* lopdno;
};

// Patients 10, 50, 130 and 140 share the birth date 15/01/1980. Patient 25 has a quote in the
// name, and 120 and 130 have DNIs that both begin 12345.
const Paciente kPacientes[] = {
    {10, "ALONSO PEREZ, ANA", {1980, 1, 15}, "11111111A", "N", "N"},
    {25, "D'ANGELO RUIZ, MARIO", {1975, 6, 2}, "22222222B", "N", nullptr},
    {50, "GARCIA LOPEZ, JUAN", {1980, 1, 15}, "33333333C", nullptr, "N"},
    {120, "GARCIA MARTIN, LUIS", {1990, 3, 3}, "12345678Z", "N", "N"},
    {121, "GARCIA NUÑEZ, PEPA", {1991, 4, 4}, "44444444D", "N", "N"},
    {130, "GARRIDO SANZ, EVA", {1980, 1, 15}, "12345000X", "S", "N"},  // deactivated
    {140, "GARCES OLMO, RAUL", {1980, 1, 15}, "55555555E", "N", "S"},  // cancelled the use of data
    {200, "ZAPATA GIL, ROSA", {1960, 12, 1}, "66666666F", "N", "N"},
};

class BrowseTest : public ::testing::Test {
 protected:
  // The configuration is swapped before Tdm connects; every test then starts as user 5, who is not
  // the administrator.
  void SetUp() override {
    savedCfg_ = klConfig;
    klConfig = &cfg_;
    Tdm = new TTdm;
    ASSERT_TRUE(Tdm->Connect());
    for (const Paciente& p : kPacientes)
      ExecMain("insert into pacientes (historia, appnom, fnaci, dni, desactivado, lopdno) values (?, ?, ?, ?, ?, ?)",
               {p.historia, QString::fromUtf8(p.appnom), p.fnaci, p.dni,
                p.desactivado ? QVariant(p.desactivado) : QVariant(), p.lopdno ? QVariant(p.lopdno) : QVariant()});
    Usuario(5);
  }
  void TearDown() override {
    // Any message box shown during the test fails it, and the recorded texts are listed in the
    // failure.
    EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join(" | ").toStdString();
    // An open transaction is rolled back before the data module is deleted.
    if (Tdm->Ibt.Active()) Tdm->Ibt.Rollback();
    delete Tdm;
    Tdm = nullptr;
    klConfig = savedCfg_;
  }
  void Usuario(int id) { cfg_.Usuario.Id = id; }

  template <class D>
  static void Muestra(D& f) {
    f.show();
    QApplication::setActiveWindow(&f);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
  }
  // History numbers the grid lists, top to bottom.
  static std::vector<int> Listados(QTableView* grid) {
    std::vector<int> h;
    for (int r = 0; r < grid->model()->rowCount(); ++r) h.push_back(grid->model()->index(r, 0).data().toInt());
    return h;
  }
  // With no current index the row is -1, the index is invalid and the result is 0.
  static int Actual(QTableView* grid) { return grid->model()->index(grid->currentIndex().row(), 0).data().toInt(); }

  TestProgramFolder folder{TestDb::Seeded};
  TklConfig cfg_;
  TklConfig* savedCfg_ = nullptr;
  MessageRecorder rec_;
};

// Characters outside ASCII go as key events with their text.
void TecleaTexto(QWidget* w, const QString& s) {
  // Only a KeyPress is sent for each character, with no release.
  for (QChar c : s) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

}  // namespace

TEST_F(BrowseTest, SurnamesBeginWithFollowsTheTypedTextAndTabSearchesByNumber) {
  TfBrowseb f;
  ConfiguraBusquedaPaciente(f, TBusquedaPaciente::Apellidos, PatientFilter());
  Muestra(f);
  QTableView* g = f.DBGrid1;
  EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Búsqueda de pacientes por apellidos"));
  // Listed by appnom, without 130 (deactivated) and 140 (cancelled the use of data).
  EXPECT_EQ(Listados(g), (std::vector<int>{10, 25, 50, 120, 121, 200}));  // by appnom, filter applied
  EXPECT_EQ(g->currentIndex().column(), 1);
  EXPECT_EQ(g->model()->headerData(1, Qt::Horizontal).toString(), "Apellidos y nombre");
  EXPECT_EQ(g->model()->headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
  EXPECT_FALSE(f.BbBuscar->isVisible());
  EXPECT_TRUE(f.RbComienza->isChecked());
  EXPECT_GE(f.width(), 470);

  // Typed letters are raised into Edit1. The cursor moves to the first name that begins with them:
  // "GARC" finds 50, since 140 (GARCES) is hidden.
  QTest::keyClicks(g, "garc");
  EXPECT_EQ(f.Edit1->text(), "GARC");
  EXPECT_EQ(Actual(g), 50);
  QTest::keyClicks(g, "ia m");
  // "GARCIA M" finds 120; a Backspace back to "GARCIA " returns to 50.
  EXPECT_EQ(Actual(g), 120);
  QTest::keyClick(g, Qt::Key_Backspace);
  EXPECT_EQ(Actual(g), 50);
  TecleaTexto(g, QString::fromUtf8("nuñ"));  // "ñ" is raised on its way in
  EXPECT_EQ(f.Edit1->text(), QString::fromUtf8("GARCIA NUÑ"));
  EXPECT_EQ(Actual(g), 121);
  QTest::keyClicks(g, "x");  // no match: the cursor stays
  EXPECT_EQ(Actual(g), 121);

  // Tab: by number, from the typed number up, in number order; letters are ignored.
  QTest::keyClick(g, Qt::Key_Tab);
  EXPECT_EQ(f.ColumnaBusqueda(), 1);
  EXPECT_EQ(f.Edit1->text(), "");
  EXPECT_EQ(g->currentIndex().column(), 0);
  EXPECT_EQ(g->model()->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
  EXPECT_NE(g->model()->headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
  EXPECT_EQ(Listados(g), (std::vector<int>{10, 25, 50, 120, 121, 200}));
  // Letters are dropped, so "1a2b0" becomes "120", and the list keeps only numbers from 120 up:
  // 120, 121 and 200.
  QTest::keyClicks(g, "1a2b0");
  EXPECT_EQ(f.Edit1->text(), "120");
  EXPECT_EQ(Listados(g), (std::vector<int>{120, 121, 200}));
  // Only three of the four zeros fit within six digits, giving "120000"; no number is that high,
  // so the list is empty.
  QTest::keyClicks(g, "0000");  // six digits at most
  EXPECT_EQ(f.Edit1->text(), "120000");
  EXPECT_TRUE(Listados(g).empty());
  // Four Backspaces leave "12", so every number from 12 up is listed: 25, 50, 120, 121 and 200.
  for (int i = 0; i < 4; ++i) QTest::keyClick(g, Qt::Key_Backspace);
  EXPECT_EQ(Listados(g), (std::vector<int>{25, 50, 120, 121, 200}));
  QTest::keyClick(g, Qt::Key_Down);
  EXPECT_EQ(Actual(g), 50);

  // Return accepts the current row; its fields come back in Browse4Array (number, name, birth
  // date), and the fourth entry is invalid.
  QTest::keyClick(g, Qt::Key_Return);
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(f.Browse4Return, 50);
  EXPECT_EQ(f.Browse4Array[0].toInt(), 50);
  EXPECT_EQ(f.Browse4Array[1].toString(), "GARCIA LOPEZ, JUAN");
  EXPECT_EQ(f.Browse4Array[2].toDate(), QDate(1980, 1, 15));
  EXPECT_FALSE(f.Browse4Array[3].isValid());
  // Closing leaves the dialog to be configured again.
  EXPECT_TRUE(f.Browse4Campo1.isEmpty() && f.Browse4Campo2.isEmpty() && f.Browse4Campo3.isEmpty());
  EXPECT_TRUE(f.Browse4Caption.isEmpty());
  EXPECT_EQ(f.Browse4Tab, "pacientes");
  EXPECT_EQ(f.Browse4Len2, 50);
}

TEST_F(BrowseTest, ContainsModeSearchesOnTheFirstEnterAndChoosesOnTheSecond) {
  TfBrowseb f;
  ConfiguraBusquedaPaciente(f, TBusquedaPaciente::Apellidos, PatientFilter());
  f.swBrowse4CS = true;
  Muestra(f);
  QTableView* g = f.DBGrid1;
  // In contains mode the grid starts empty, the Buscar button shows and the mode options are
  // hidden.
  EXPECT_TRUE(Listados(g).empty());
  EXPECT_TRUE(f.BbBuscar->isVisible());
  EXPECT_FALSE(f.RbComienza->isVisible());
  EXPECT_FALSE(f.RbContiene->isVisible());
  EXPECT_TRUE(f.RbContiene->isChecked());
  EXPECT_EQ(g->palette().color(QPalette::Base), QColor::fromRgb(kColorContiene));

  QTest::keyClicks(g, "lop");
  EXPECT_TRUE(Listados(g).empty());  // nothing runs while typing
  // Only Enter runs the contains search: "LOP" matches 50 alone.
  QTest::keyClick(g, Qt::Key_Return);
  EXPECT_EQ(Listados(g), std::vector<int>{50});
  // After the text has changed, Enter searches again instead of choosing, so the dialog stays
  // open.
  QTest::keyClicks(g, "e");  // "LOPE": the next Enter searches again
  QTest::keyClick(g, Qt::Key_Return);
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(Listados(g), std::vector<int>{50});

  // The quote is part of the bound value: the statement stays the same.
  for (int i = 0; i < 4; ++i) QTest::keyClick(g, Qt::Key_Backspace);
  QTest::keyClicks(g, "d'ang");
  EXPECT_EQ(f.Edit1->text(), "D'ANG");
  QTest::keyClick(g, Qt::Key_Return);
  EXPECT_EQ(Listados(g), std::vector<int>{25});
  // A second Enter with unchanged text chooses the current row.
  QTest::keyClick(g, Qt::Key_Return);
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.Browse4Return, 25);
}

TEST_F(BrowseTest, DAngeloIsFoundAsHeIsTyped) {
  TfBrowseb f;
  ConfiguraBusquedaPaciente(f, TBusquedaPaciente::Apellidos, PatientFilter());
  Muestra(f);
  QTest::keyClicks(f.DBGrid1, "d'a");
  EXPECT_EQ(Actual(f.DBGrid1), 25);
  // The same dialog in contains mode with the mode option, and by a name that holds the quote.
  QTest::keyClick(f.DBGrid1, Qt::Key_F1);
  EXPECT_TRUE(f.ModoContiene());
  EXPECT_EQ(f.RbComienza->text(), "Comienza por (F1)");
  EXPECT_EQ(f.RbContiene->text(), "Contiene");
  EXPECT_EQ(f.Edit1->text(), "");
  EXPECT_TRUE(Listados(f.DBGrid1).empty());
  QTest::keyClicks(f.DBGrid1, "d'angelo");
  f.BbBuscar->click();
  EXPECT_EQ(Listados(f.DBGrid1), std::vector<int>{25});
  QTest::keyClick(f.DBGrid1, Qt::Key_F1);
  EXPECT_FALSE(f.ModoContiene());
  EXPECT_EQ(f.RbComienza->text(), "Comienza por");
  // Back in begins-with mode, all six visible patients are listed again with the begins-with
  // colour.
  EXPECT_EQ(Listados(f.DBGrid1).size(), 6u);
  EXPECT_EQ(f.DBGrid1->palette().color(QPalette::Base), QColor::fromRgb(kColorComienza));
}

TEST_F(BrowseTest, DniSearchBothModes) {
  TfBrowseb f;
  ConfiguraBusquedaPaciente(f, TBusquedaPaciente::Dni, PatientFilter());
  Muestra(f);
  EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Búsqueda de pacientes por DNI"));
  QTest::keyClicks(f.DBGrid1, "1234");
  // 130's DNI also begins 1234 but is hidden, so the cursor lands on 120.
  EXPECT_EQ(Actual(f.DBGrid1), 120);
  // "1234" plus "5678Z1234" is thirteen characters, and only the first twelve are kept.
  QTest::keyClicks(f.DBGrid1, "5678z1234");  // twelve characters at most
  EXPECT_EQ(f.Edit1->text(), "12345678Z123");
  QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
  EXPECT_EQ(f.Browse4Return, 0);

  // The same dialog object is configured again and reused, this time in contains mode.
  ConfiguraBusquedaPaciente(f, TBusquedaPaciente::Dni, PatientFilter());
  f.swBrowse4CS = true;
  Muestra(f);
  QTest::keyClicks(f.DBGrid1, "5678z");
  QTest::keyClick(f.DBGrid1, Qt::Key_Return);
  EXPECT_EQ(Listados(f.DBGrid1), std::vector<int>{120});
  QTest::keyClick(f.DBGrid1, Qt::Key_Return);
  EXPECT_EQ(f.Browse4Return, 120);
  // In the DNI search the name is the third entry of Browse4Array, not the second.
  EXPECT_EQ(f.Browse4Array[2].toString(), "GARCIA MARTIN, LUIS");
}

// A deactivated patient (130) and one who cancelled the use of his data (140) are hidden
// from every user but the administrator, in each search and mode.
TEST_F(BrowseTest, ThePatientFilterHidesPatientsFromAllButTheAdministrator) {
  struct Caso {
    int usuario;
    std::vector<int> apellidos, contiene, dni, fecha;
  };
  // The admin lists are in name order, so GARCES (140) comes before GARCIA; the DNI contains
  // search "12345" lists 130 (12345000X) before 120 (12345678Z).
  const Caso casos[] = {
      {5, {10, 25, 50, 120, 121, 200}, {50, 120, 121}, {120}, {10, 50}},
      {kAdmin, {10, 25, 140, 50, 120, 121, 130, 200}, {140, 50, 120, 121, 130}, {130, 120}, {10, 140, 50, 130}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.usuario);
    Usuario(c.usuario);
    {
      TfBrowseb f;
      ConfiguraBusquedaPaciente(f, TBusquedaPaciente::Apellidos, PatientFilter());
      Muestra(f);
      EXPECT_EQ(Listados(f.DBGrid1), c.apellidos);
      QTest::keyClick(f.DBGrid1, Qt::Key_F1);
      QTest::keyClicks(f.DBGrid1, "GAR");
      QTest::keyClick(f.DBGrid1, Qt::Key_Return);
      EXPECT_EQ(Listados(f.DBGrid1), c.contiene);
      QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
    }
    {
      TfBrowseb f;
      ConfiguraBusquedaPaciente(f, TBusquedaPaciente::Dni, PatientFilter());
      f.swBrowse4CS = true;
      Muestra(f);
      QTest::keyClicks(f.DBGrid1, "12345");
      QTest::keyClick(f.DBGrid1, Qt::Key_Return);
      EXPECT_EQ(Listados(f.DBGrid1), c.dni);
      QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
    }
    {
      TFBrowsef f;
      ConfiguraBusquedaPaciente(f, PatientFilter());
      Muestra(f);
      // The date is typed as digits, day month year, and Tab runs the search.
      QTest::keyClicks(f.EdFecha, "15011980");
      QTest::keyClick(f.EdFecha, Qt::Key_Tab);
      EXPECT_EQ(Listados(f.DBGrid1), c.fecha);  // sorted by the name
      QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
    }
  }
}

TEST_F(BrowseTest, BirthDateSearchFindsTheDateAndChoosesWithEnter) {
  TFBrowsef f;
  ConfiguraBusquedaPaciente(f, PatientFilter());
  Muestra(f);
  EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Búsqueda de pacientes por fecha de nacimiento"));
  EXPECT_EQ(f.Label1->text(), "Introduzca una fecha y pulse Tab");
  EXPECT_TRUE(f.EdFecha->hasFocus());
  EXPECT_TRUE(Listados(f.DBGrid1).empty());
  EXPECT_EQ(f.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), "Fec.Nac.");

  // No date: the search is for 30/12/1899 and finds nobody; Enter chooses nothing.
  QTest::keyClick(f.EdFecha, Qt::Key_Tab);
  EXPECT_TRUE(Listados(f.DBGrid1).empty());
  QTest::keyClick(f.DBGrid1, Qt::Key_Return);
  EXPECT_TRUE(f.isVisible());

  // Focus returns to the date edit, since the earlier Tab had moved it to the grid.
  f.EdFecha->setFocus();
  QTest::keyClicks(f.EdFecha, "02061975");
  QTest::keyClick(f.EdFecha, Qt::Key_Tab);
  EXPECT_EQ(Listados(f.DBGrid1), std::vector<int>{25});
  QTest::keyClick(f.DBGrid1, Qt::Key_Return);
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.BrowseFecReturn, 25);
  EXPECT_EQ(f.BrowseFecArray[1].toDate(), QDate(1975, 6, 2));
  EXPECT_EQ(f.BrowseFecArray[2].toString(), "D'ANGELO RUIZ, MARIO");

  // Reused: Escape returns nothing, whatever was chosen before.
  Muestra(f);
  EXPECT_EQ(f.BrowseFecReturn, 0);
  QTest::keyClicks(f.EdFecha, "15011980");
  QTest::keyClick(f.EdFecha, Qt::Key_Tab);
  QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.BrowseFecReturn, 0);
}

TEST_F(BrowseTest, EscapeInAReusedDialogReturnsNothingAndTextKeysComeBackAsText) {
  TfBrowseb f;
  f.Browse4Tab = "smslog";
  f.Browse4Caption.clear();
  // The fields are set again in each round because closing the dialog clears its field and caption
  // settings.
  for (int i = 0; i < 2; ++i) {
    f.Browse4Campo1 = "tipo";
    f.Browse4Campo2 = "movil";
    f.Browse4Titulo1 = "Tipo";
    f.Browse4Titulo2 = "Móvil";
    f.Browse4Campo3 = "id";
    f.Browse4Len1 = 5;
    f.Browse4Len2 = 15;
    f.Browse4orden = 2;
    f.Browse4C1Tipo = "C";
    f.Browse4DS = &Tdm->IbqBuscar;
    if (i == 0) {
      ExecMain("insert into smslog (id, tipo, movil) values (?, ?, ?)", {1, "ABC", "600111222"});
      ExecMain("insert into smslog (id, tipo, movil) values (?, ?, ?)", {2, "XYZ", "600333444"});
    }
    Muestra(f);
    EXPECT_EQ(f.windowTitle(), "Ayuda SMSLOG");
    // No title is given for the third field, so its header shows the field name in capitals.
    EXPECT_EQ(f.DBGrid1->model()->headerData(2, Qt::Horizontal).toString(), "ID");  // the field's name
    EXPECT_EQ(Listados(f.DBGrid1).size(), 2u);
    EXPECT_EQ(f.DBGrid1->model()->index(0, 1).data().toString(), "600333444");  // descending
    if (i == 0) {
      // Tab switches to searching by the first field; since that field's type is "C", the choice
      // comes back as text in Browse4ReturnChar and Browse4Return stays 0.
      QTest::keyClick(f.DBGrid1, Qt::Key_Tab);
      QTest::keyClicks(f.DBGrid1, "ab");
      EXPECT_EQ(f.Edit1->text(), "AB");
      QTest::keyClick(f.DBGrid1, Qt::Key_Return);
      EXPECT_EQ(f.Browse4ReturnChar, "ABC");
      EXPECT_EQ(f.Browse4Return, 0);
      EXPECT_EQ(f.Browse4orden, 1);
    } else {
      // Escape in the reused dialog empties the text result chosen in the first round.
      QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
      EXPECT_EQ(f.Browse4ReturnChar, "");
      EXPECT_EQ(f.Browse4Return, 0);
    }
  }
}

TEST_F(BrowseTest, NamesThatAreNotPlainIdentifiersNeverReachTheDatabase) {
  struct Caso {
    const char* tab;
    const char* campo3;
    const char* indice2;
  };
  // Each case puts something that is not a plain name in one of the table, third-field or
  // second-index settings.
  const Caso casos[] = {
      {"pacientes; delete from pacientes", "", ""},
      {"pacientes", "appnom from pacientes --", ""},
      {"pacientes", "", "appnom; delete from pacientes"},
  };
  for (const Caso& c : casos) {
    MessageRecorder rec;
    TfBrowseb f;
    ConfiguraBusquedaPaciente(f, TBusquedaPaciente::Apellidos, PatientFilter());
    f.Browse4Tab = c.tab;
    f.Browse4Campo3 = c.campo3;
    f.Browse4Indice2 = c.indice2;
    f.Browse4DS = &Tdm->IbqBuscar;
    // The query is closed first, so its still being inactive after showing proves the statement
    // never ran.
    Tdm->IbqBuscar.Close();
    Muestra(f);
    // Each bad name yields exactly one message, titled "Error".
    ASSERT_EQ(rec.messages.size(), 1u) << c.tab;
    EXPECT_EQ(rec.messages[0].title, "Error");
    EXPECT_FALSE(Tdm->IbqBuscar.Active());
    f.reject();
  }
  MessageRecorder rec;
  TFBrowsef f;
  ConfiguraBusquedaPaciente(f, PatientFilter());
  // A bad second field in the date dialog is also refused with one message.
  f.BrowseFecCampo2 = "fnaci=fnaci or 1";
  Muestra(f);
  EXPECT_EQ(rec.messages.size(), 1u);
  db::Query q(Tdm->Ibt);
  ExecSql(q, "select count(*) from pacientes");
  // All eight seeded patients are still there, so nothing was deleted.
  EXPECT_EQ(q.Fields(0).AsInt(), 8);
}
