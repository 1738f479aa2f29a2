/*
 * Tests the patient data module against a database that each TestApp sets up, checking stored
 * values with SQL through Text and Count. The tests cover five areas: name columns trimmed with
 * combined columns derived on save, masking for users other than the administrator (user -1), the
 * per-patient document flag, the history number versus the IDHISTORIA generator, and saves that
 * are refused or fail. AltaPaciente and GuardaPaciente take a callback that fills the dataset
 * before they save it. A refused or failed save must leave no row or change waiting for a later
 * commit.
 */
#include <gtest/gtest.h>

#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tkllog.h"
#include "patients/tdmpax.h"
#include "testenv.h"

namespace {

// Reads one value from the main database as a string, so each assertion compares a single cell.
QString Text(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::Text(sql, params); }

// The document is filed under historia in idtipo1 with the other two ids zero. IbtDoc is committed
// so that queries the data module opens later see the row.
void AddDocument(int id, const QString& tipo, int historia) {
  ExecDocs("insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (?,?,?,0,0)",
           {id, tipo, historia});
  Tdm->IbtDoc.Commit();
}

// Passed as the fill callback, it sets only the three raw name fields; the combined columns are
// left for the module to derive.
void Fill(db::DataSet& ds, const QString& nombre, const QString& app1, const QString& app2) {
  ds.FieldByName("NOMBRE").SetString(nombre);
  ds.FieldByName("APP1").SetString(app1);
  ds.FieldByName("APP2").SetString(app2);
}

}  // namespace

TEST(Tdmpax, NameColumnsTrimmedAndDerivedOnInsertAndEdit) {
  TestApp app;
  Tdmpax dm;
  struct Case {
    int historia;
    // apellidos joins the trimmed APP1 and APP2 with one blank, with none added when APP2 is
    // blank, and appnom is apellidos + ", " + nombre. For case 103 that gives "GIL DE LA FUENTE,
    // JOSE LUIS".
    QString nombre, app1, app2, apellidos, appnom;
  } cases[] = {
      {101, "ANA", "RUIZ", "", "RUIZ", "RUIZ, ANA"},
      {102, "  ANA  ", " RUIZ ", "  ", "RUIZ", "RUIZ, ANA"},
      {103, "JOSE LUIS", "GIL", " DE LA FUENTE ", "GIL DE LA FUENTE", "GIL DE LA FUENTE, JOSE LUIS"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(dm.AltaPaciente(c.historia, [&](db::DataSet& ds) { Fill(ds, c.nombre, c.app1, c.app2); }));
    SCOPED_TRACE(c.historia);
    // The brackets make leading or trailing blanks visible, so this proves each column is stored
    // trimmed and not just compared loosely.
    EXPECT_EQ(Text("select '[' || nombre || '][' || app1 || '][' || app2 || ']' from pacientes where historia=?",
                   {c.historia}),
              "[" + c.nombre.trimmed() + "][" + c.app1.trimmed() + "][" + c.app2.trimmed() + "]");
    // Bracketed too, so the blank APP2 of cases 101 and 102 is shown to leave no trailing blank.
    EXPECT_EQ(Text("select '[' || apellidos || ']' from pacientes where historia=?", {c.historia}), "[" + c.apellidos + "]");
    EXPECT_EQ(Text("select appnom from pacientes where historia=?", {c.historia}), c.appnom);
  }
  // An edit derives them again from the new values.
  ASSERT_TRUE(dm.IbdPac.Locate("HISTORIA", 101));
  // " SANZ " is trimmed and both combined columns are rebuilt: "RUIZ" and "SANZ" give "RUIZ SANZ,
  // ANA".
  dm.GuardaPaciente([](db::DataSet& ds) { ds.FieldByName("APP2").SetString(" SANZ "); });
  EXPECT_EQ(Text("select appnom from pacientes where historia=101"), "RUIZ SANZ, ANA");
  EXPECT_EQ(Text("select apellidos from pacientes where historia=101"), "RUIZ SANZ");
}

// Patient 1 has LOPDNO 'S', so user 5 sees a fixed text for the name and empty DNI and birth date.
// A null LOPDNO is treated like 'N'. The 1899-12-30 birth date shows empty for every user. User -1
// sees everything.
TEST(Tdmpax, DataProtectionMaskingForEveryoneButTheAdministrator) {
  struct Case {
    int usuario;
    int historia;
    QString appnom, dni, fnaci;
  } cases[] = {
      {5, 1, "Cancelación LOPD", "", ""},           // cancelled
      {5, 2, "RUIZ, ANA", "123X", "02/03/1970"},    // LOPDNO NULL counts as no
      {5, 3, "RUIZ, ANA", "123X", ""},              // zero date
      {-1, 1, "RUIZ, ANA", "123X", "02/03/1970"},
      {-1, 3, "RUIZ, ANA", "123X", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("user %1 patient %2").arg(c.usuario).arg(c.historia).toStdString());
    // The user is given to the TestApp, so each case builds its own and inserts the three rows
    // again.
    TestApp app(c.usuario);
    app.Exec("insert into pacientes (historia,nombre,app1,apellidos,appnom,dni,fnaci,lopdno) values "
             "(1,'ANA','RUIZ','RUIZ','RUIZ, ANA','123X','1970-03-02','S')");
    app.Exec("insert into pacientes (historia,nombre,app1,apellidos,appnom,dni,fnaci,lopdno) values "
             "(2,'ANA','RUIZ','RUIZ','RUIZ, ANA','123X','1970-03-02',null)");
    app.Exec("insert into pacientes (historia,nombre,app1,apellidos,appnom,dni,fnaci,lopdno) values "
             "(3,'ANA','RUIZ','RUIZ','RUIZ, ANA','123X','1899-12-30','N')");
    Tdmpax dm;
    dm.IbdPac.Open();
    ASSERT_TRUE(dm.IbdPac.Locate("HISTORIA", c.historia));
    // The field text handlers and DisplayText by row number must agree, because both the editor
    // and the grid show the masked values.
    EXPECT_EQ(dm.IbdPacAPPNOMGetText(), c.appnom);
    EXPECT_EQ(dm.IbdPacDNIGetText(), c.dni);
    EXPECT_EQ(dm.IbdPacFNACIGetText(), c.fnaci);
    const int row = dm.IbdPac.RecNo();
    EXPECT_EQ(dm.DisplayText(row, "APPNOM"), c.appnom);
    EXPECT_EQ(dm.DisplayText(row, "DNI"), c.dni);
    EXPECT_EQ(dm.DisplayText(row, "FNACI"), c.fnaci);
    // Only the display changes.
    EXPECT_EQ(dm.IbdPac.FieldByName("APPNOM").AsString(), "RUIZ, ANA");
    EXPECT_EQ(dm.IbdPac.FieldByName("DNI").AsString(), "123X");
  }
}

// Patient 1 has a PAX and a VIS document, patient 2 only a VIS. Only PAX documents count, so only
// patient 1 is flagged and the count for 1 is one.
TEST(Tdmpax, DocumentFlagCountsOnlyThePatientsOwnDocuments) {
  TestApp app;
  for (int h : {1, 2, 3}) app.Exec("insert into pacientes (historia,nombre,app1) values (?,'A','B')", {h});
  AddDocument(1, "PAX", 1);
  AddDocument(2, "VIS", 1);
  AddDocument(3, "VIS", 2);  // filed under a visit only
  Tdmpax dm;
  dm.IbdPac.Open();
  std::map<int, bool> flags;
  // CALCDOC is read while walking every row, so it is worked out per record.
  for (dm.IbdPac.First(); !dm.IbdPac.Eof(); dm.IbdPac.Next())
    flags[dm.IbdPac.FieldByName("HISTORIA").AsInt()] = dm.IbdPac.FieldByName("CALCDOC").AsVariant().toBool();
  EXPECT_EQ(flags, (std::map<int, bool>{{1, true}, {2, false}, {3, false}}));
  EXPECT_EQ(Tdmpax::CuentaDocumentos(1), 1);
}

// With the generator at 1200, a number of 5000 raises it to 5000, while 30 or 1200 leave it at
// 1200. The generator only moves up.
TEST(Tdmpax, NewPatientNumberingAndGenerator) {
  struct Case {
    int generador, historia, esperado;
  } cases[] = {{1200, 5000, 5000}, {1200, 30, 1200}, {1200, 1200, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.historia);
    TestApp app;
    app.Exec(QString("set generator IDHISTORIA to %1").arg(c.generador));
    ASSERT_EQ(app.Count("select count(*) from pacientes"), 0);
    // With no patients the proposal is 1 although the generator stands at 1200, so it comes from
    // the rows; after the insert it is historia + 1.
    EXPECT_EQ(Tdmpax::SiguienteHistoria(), 1);
    // Counted beforehand to prove that each new patient writes exactly one log record.
    const int logs = klLog->RecordCount();
    Tdmpax dm;
    ASSERT_TRUE(dm.AltaPaciente(c.historia, [](db::DataSet& ds) { Fill(ds, "ANA", "RUIZ", ""); }));
    EXPECT_EQ(Text("select gen_id(IDHISTORIA,0) from rdb$database"), QString::number(c.esperado));
    EXPECT_EQ(Tdmpax::SiguienteHistoria(), c.historia + 1);
    EXPECT_TRUE(Tdmpax::ExisteHistoria(c.historia));
    EXPECT_EQ(klLog->RecordCount(), logs + 1);
  }
}

TEST(Tdmpax, NewPatientRefusedOrFailedLeavesNothingBehind) {
  TestApp app;
  app.Exec("insert into pacientes (historia,nombre,app1) values (7,'A','B')");
  Tdmpax dm;
  // Records any message box; the module must only return the error text and show nothing.
  MessageRecorder rec;  // the editor shows the outcome, not the data module
  bool ocupada = false;
  QString error;
  // Number 7 is already taken, so the insert is refused with ocupada set to tell a taken number
  // apart from a failed save.
  EXPECT_FALSE(dm.AltaPaciente(7, [](db::DataSet& ds) { Fill(ds, "ANA", "RUIZ", ""); }, &ocupada, &error));
  EXPECT_TRUE(ocupada);
  EXPECT_EQ(error, "Este nº de historia ya existe. Seleccione otro.");
  // A name too long for its column makes the post fail.
  EXPECT_FALSE(dm.AltaPaciente(8, [](db::DataSet& ds) { Fill(ds, QString(40, 'X'), "RUIZ", ""); }, &ocupada, &error));
  // A 40-character name fails the post: ocupada stays false, and the dataset leaves Insert state
  // so that the next AltaPaciente can start.
  EXPECT_FALSE(ocupada);
  EXPECT_EQ(error, "Error al guardar la historia.");
  EXPECT_NE(dm.IbdPac.State(), db::DsState::Insert);
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_EQ(app.Count("select count(*) from pacientes"), 1);
  EXPECT_TRUE(dm.AltaPaciente(8, [](db::DataSet& ds) { Fill(ds, "ANA", "RUIZ", ""); }));

  // A commit the database refuses leaves no row waiting for the next commit: trying again with the
  // same number stores one patient.
  CommitsRefused commits(app);
  // While commits are refused, the new patient 9 must be rolled back rather than left pending.
  commits.Refuse(true);
  EXPECT_FALSE(dm.AltaPaciente(9, [](db::DataSet& ds) { Fill(ds, "LUIS", "GIL", ""); }, &ocupada, &error));
  EXPECT_FALSE(ocupada);
  EXPECT_EQ(error, "Error al guardar la historia.");
  commits.Refuse(false);
  // A later commit stores nothing for 9, which shows the failed row was discarded; the retry with
  // the same number then succeeds once.
  CommitMain();  // any later save
  EXPECT_EQ(app.Count("select count(*) from pacientes where historia=9"), 0);
  EXPECT_TRUE(dm.AltaPaciente(9, [](db::DataSet& ds) { Fill(ds, "LUIS", "GIL", ""); }, &ocupada, &error))
      << error.toStdString();
  EXPECT_EQ(app.Count("select count(*) from pacientes where historia=9"), 1);

  // The same for a save of an existing patient: nothing waits for a later commit, and saving the same
  // change again stores it.
  ASSERT_TRUE(dm.IbdPac.Locate("HISTORIA", 9));
  const auto app2 = [](db::DataSet& ds) { ds.FieldByName("APP2").SetString("SANZ"); };
  commits.Refuse(true);
  EXPECT_FALSE(dm.GuardaPaciente(app2, &error));
  EXPECT_FALSE(error.isEmpty());
  commits.Refuse(false);
  CommitMain();
  // The coalesce would show '-' for null. The row still holds the empty APP2 from AltaPaciente,
  // and the cached field was put back as well.
  EXPECT_EQ(Text("select coalesce(app2,'-') from pacientes where historia=9"), "");
  EXPECT_EQ(dm.IbdPac.FieldByName("APP2").AsString(), "");
  ASSERT_TRUE(dm.IbdPac.Locate("HISTORIA", 9));
  EXPECT_TRUE(dm.GuardaPaciente(app2, &error)) << error.toStdString();
  EXPECT_EQ(Text("select app2 from pacientes where historia=9"), "SANZ");
}

// Rows 1 to 4 hold (desactivado, lopdno) as (N,N), (null,null), (S,N) and (N,S). User 5 sees only
// the first two, so null counts as 'N'; user -1 sees all four.
TEST(Tdmpax, PatientFilterHidesCancelledAndInactivePatientsFromOthers) {
  for (int usuario : {5, -1}) {
    TestApp app(usuario);
    const char* rows[][2] = {{"N", "N"}, {nullptr, nullptr}, {"S", "N"}, {"N", "S"}};
    int h = 0;
    for (auto& r : rows)
      app.Exec("insert into pacientes (historia,desactivado,lopdno) values (?,?,?)",
               {++h, r[0] ? QVariant(QString(r[0])) : QVariant(), r[1] ? QVariant(QString(r[1])) : QVariant()});
    EXPECT_EQ(app.Count("select count(*) from pacientes where " + PatientFilter()), usuario == -1 ? 4 : 2) << usuario;
  }
}

// Both values are trimmed before the check, and the error text is left empty when it passes.
TEST(Tdmpax, PatientNeedsNameAndFirstSurname) {
  struct Case {
    QString nombre, app1;
    bool ok;
  } cases[] = {{"ANA", "RUIZ", true}, {"", "RUIZ", false}, {"ANA", "  ", false}, {" ", "", false}};
  for (const Case& c : cases) {
    QString error;
    EXPECT_EQ(Tdmpax::CompruebaNombre(c.nombre, c.app1, &error), c.ok)
        << c.nombre.toStdString() << "/" << c.app1.toStdString();
    EXPECT_EQ(error, c.ok ? "" : "Debe introducir el nombre y por lo menos el primer apellido del paciente.");
  }
}
