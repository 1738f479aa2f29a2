/*
 * Tests user administration. TdmMedicos holds the users' dataset Ibds and its filters, and
 * TfMedicos is the list window over it. TfMedicos2 is the editor; it is built on the list's
 * TdmMedicos and shows and saves that dataset's current row, while TfPassword is the password
 * dialog. Modal windows are answered from QTimer::singleShot(0) callbacks, which run once the
 * window's own event loop has started, and MessageRecorder captures each message box and supplies
 * preset answers through Answer. Tests that stand for another workstation open a second
 * db::Database on the main path and change or hold rows in its own transaction.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "admin/tdmmedicos.h"
#include "admin/tfmedicos.h"
#include "admin/tfmedicos2.h"
#include "admin/tfpassword.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tklpassword.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tkldbrichedit.h"
#include "testenv.h"

namespace {

// Stores the password as HashPassword(PadPassword(pwd)), the form VerifyPassword checks later.
// activo 'S' marks an active user; these tests use '.' for an inactive one, the value the editor
// writes when deactivating.
void AddUser(TestApp& app, int id, const QString& nombre, const QString& tipo = "M", const QString& pwd = "clave1",
             const QString& permisos = "SSSSSSSSSS", const QString& activo = "S") {
  app.Exec("insert into medicos (id,nombre,activo,tipo,contras,permisos,sinagenda,lopdsw,swfirma) "
           "values (?,?,?,?,?,?,'N','N','N')",
           {id, nombre, activo, tipo, HashPassword(PadPassword(pwd)), permisos});
}

QString Value(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::Text(sql, params); }

// All visits belong to patient 500, which is inserted here, and their ids run from 1 to n, so this
// is called once per test.
void AddVisits(TestApp& app, int medico, int n) {
  app.Exec("insert into pacientes (historia) values (500)");
  for (int i = 1; i <= n; ++i) app.Exec("insert into visitas (id,historia,medico) values (?,500,?)", {i, medico});
}

// Doctor 7 with his agenda, his access to it, an appointment and a timetable row.
void AddDoctorWithAgenda(TestApp& app) {
  AddUser(app, 7, "DR. SIETE");
  app.Exec(SqlInsertAgenda(7));
  app.Exec("insert into accesos (idagenda,idusuario) values (7,7)");
  app.Exec("insert into apuntes (id,idagenda) values (1,7)");
  app.Exec("insert into horariosa (id,agenda) values (1,7)");
}
// One count for each table that user 7's agenda spreads over; tests expect every count to be 1
// while the agenda stays and 0 once it is removed.
const char* const kAgendaDe7[] = {"select count(*) from agendas where id=7", "select count(*) from apuntes where idagenda=7",
                                  "select count(*) from accesos where idagenda=7",
                                  "select count(*) from horariosa where agenda=7"};

// Answers the next modal TfPassword as a person would.
void AnswerPassword(const QString& actual, const QString& nueva, bool* askedForCurrent = nullptr) {
  // singleShot(0) fires inside the modal loop of the dialog about to open, so activeModalWidget is
  // that dialog; a failing ASSERT_TRUE here only leaves the lambda.
  QTimer::singleShot(0, [=] {
    auto* dlg = qobject_cast<TfPassword*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dlg);
    // Read before filling in, so it reports whether the dialog asked for the current password at
    // all.
    if (askedForCurrent) *askedForCurrent = dlg->EdActual->isVisible();
    dlg->EdActual->setText(actual);
    dlg->EdNueva->setText(nueva);
    dlg->EdRepite->setText(nueva);
    dlg->BbGuardarClick();
    if (dlg->isVisible()) dlg->reject();  // refused: give up
  });
}

// The list positioned on the user, with an editor prepared over that row.
struct Editor {
  // Cargar loads the list, Locate makes the user the current row, and FormShow fills the editor
  // from that row. ed is declared after list, so it is destroyed first, while the TdmMedicos it
  // was built on still exists.
  explicit Editor(int id) {
    list.dm.Cargar();
    EXPECT_TRUE(list.dm.Ibds.Locate("ID", id));
    ed = std::make_unique<TfMedicos2>(list.dm);
    ed->FormShow();
  }
  TfMedicos list;
  std::unique_ptr<TfMedicos2> ed;
};

}  // namespace

// WidenPermisos trims the stored letters and then widens them according to how many there are. For
// "SSNSSSSS", the third letter N is inserted after itself and also appended: "SSN"+"N"+"SSSSS"+"N"
// = "SSNNSSSSSN". Nine letters only get their third letter appended, and ten stay as they are.
TEST(Medicos, PermisosOfOlderRowsAreWidened) {
  const struct {
    const char* stored;
    const char* widened;
  } cases[] = {
      {"SSNSSSSS", "SSNNSSSSSN"},    // 8: the coded-diagnosis and test tabs get the report tab's right
      {"SSSSSSSSS", "SSSSSSSSSS"},   // a new user's nine
      {"SNSNSNSNS", "SNSNSNSNSS"},   // 9: only the test tab is added
      {"SNNSNSNSNS", "SNNSNSNSNS"},  // already ten
      {" SSNSSSSS ", "SSNNSSSSSN"},  // blanks around do not count
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TdmMedicos::WidenPermisos(c.stored), c.widened) << c.stored;
}

// filtro 'T' takes doctors and administrative users, 'M' only doctors, and 'A' only administrative
// users; soloActivos drops CARLOS, whose activo is '.'. The 'G' row SALA 2 appears under none of
// the filters used here.
TEST(Medicos, ListFilters) {
  TestApp app;
  AddUser(app, 1, "ANA", "M");
  AddUser(app, 2, "BEA", "A");
  AddUser(app, 3, "CARLOS", "M", "x", "SSSSSSSSSS", ".");
  app.Exec("insert into medicos (id,nombre,activo,tipo) values (4,'SALA 2','S','G')");
  TdmMedicos dm;
  auto names = [&](const char* filtro, bool activos) {
    dm.filtro = filtro;
    dm.soloActivos = activos;
    dm.Cargar();
    QStringList out;
    for (dm.Ibds.First(); !dm.Ibds.Eof(); dm.Ibds.Next()) out << dm.Ibds.FieldByName("NOMBRE").AsString();
    return out.join(',');
  };
  EXPECT_EQ(names("T", true), "ANA,BEA");
  EXPECT_EQ(names("T", false), "ANA,BEA,CARLOS");
  EXPECT_EQ(names("M", false), "ANA,CARLOS");
  EXPECT_EQ(names("A", true), "BEA");
}

TEST(Medicos, TheListKeepsItsFiltersAfterTheEditor) {
  TestApp app;
  AddUser(app, 1, "ANA");
  AddUser(app, 2, "BEA");
  AddUser(app, 3, "CARLOS");
  MessageRecorder rec;
  TfMedicos list;
  list.show();
  auto names = [&] {
    QStringList out;
    for (int r = 0; r < list.DBGrid1->model()->rowCount(); ++r) out << list.DBGrid1->model()->index(r, 0).data().toString();
    return out.join(',');
  };
  ASSERT_EQ(names(), "ANA,BEA,CARLOS");
  ASSERT_TRUE(list.dm.Ibds.Locate("ID", 2));
  // Answers the modal editor that SbEditarClick opens: it deactivates BEA and saves, and
  // SbEditarClick then returns to the list.
  QTimer::singleShot(0, [] {
    auto* ed = qobject_cast<TfMedicos2*>(QApplication::activeModalWidget());
    ASSERT_TRUE(ed);
    ed->CbActivo->click();  // inactive
    ed->BbGuardarClick();
  });
  list.SbEditarClick();
  // The list reloads after the editor with its active-only filter still on, so BEA is gone;
  // SbActivos turns that filter off and brings her back.
  EXPECT_EQ(names(), "ANA,CARLOS");
  list.SbActivos->click();
  EXPECT_EQ(names(), "ANA,BEA,CARLOS");

  // Still shown, the edited user stays the current row.
  ASSERT_TRUE(list.dm.Ibds.Locate("ID", 3));
  QTimer::singleShot(0, [] {
    auto* ed = qobject_cast<TfMedicos2*>(QApplication::activeModalWidget());
    ASSERT_TRUE(ed);
    ed->EdColegiado->setText("123");
    ed->BbGuardarClick();
  });
  list.SbEditarClick();
  // Both the dataset and the grid stay on CARLOS, the third row.
  EXPECT_EQ(list.dm.Ibds.FieldByName("ID").AsInt(), 3);
  EXPECT_EQ(list.DBGrid1->currentIndex().row(), 2);
  list.reject();
}

TEST(Medicos, SavingWritesTenPermisosAndTheDefaultDesktopOnce) {
  TestApp app;
  AddUser(app, 7, "DR. OCHO", "M", "clave1", "SSNSSSSS");
  MessageRecorder rec;
  {
    Editor e(7);
    // The editor already shows the widened permissions: box 3 holds the N copied from the third
    // letter.
    EXPECT_FALSE(e.ed->CbPermiso[3]->isChecked());
    EXPECT_TRUE(e.ed->BbGuardarClick());
  }
  EXPECT_EQ(Value("select permisos from medicos where id=7"), "SSNNSSSSSN");
  // The first save of a user with no desktop rows writes a default desktop of 7 ESCRITORIO rows in
  // config2, keyed by opcioni.
  EXPECT_EQ(app.Count("select count(*) from config2 where usu=7 and opcion='ESCRITORIO'"), 7);
  EXPECT_EQ(Value("select valorc from config2 where usu=7 and opcion='ESCRITORIO' and opcioni=27"), "miCopiadeseguridad");

  // A second save leaves the desktop alone, and so does one of a user who arranged his own.
  app.Exec("delete from config2 where usu=7 and opcioni<>1");
  {
    Editor e(7);
    // Unticks box 0, so the first letter turns from S to N: "NSNNSSSSSN".
    e.ed->CbPermiso[0]->click();
    EXPECT_EQ(e.list.dm.Ibds.State(), db::DsState::Edit);  // ticking a box edits the row
    EXPECT_TRUE(e.ed->BbGuardarClick());
  }
  EXPECT_EQ(app.Count("select count(*) from config2 where usu=7 and opcion='ESCRITORIO'"), 1);
  EXPECT_EQ(Value("select permisos from medicos where id=7"), "NSNNSSSSSN");
}

TEST(Medicos, NewUserNeedsANameAndAPasswordAndGetsAnAgenda) {
  TestApp app;
  MessageRecorder rec;
  TfMedicos list;
  list.dm.Cargar();
  // Nuevo appends an unsaved row to the list's dataset; nothing reaches medicos until a save
  // succeeds.
  ASSERT_TRUE(list.dm.Nuevo());
  TfMedicos2 ed(list.dm);
  ed.FormShow();
  EXPECT_TRUE(ed.PageControl1->isTabVisible(ed.PageControl1->indexOf(ed.TsFirma)));
  EXPECT_EQ(ed.CbInforme->currentText(), "INFORME BASICO");
  EXPECT_EQ(ed.CbEmpresa->currentText(), "NINGUNA");

  // Saving checks the name first and the password second, and each refusal returns false with its
  // own message.
  EXPECT_FALSE(ed.BbGuardarClick());
  EXPECT_EQ(rec.Texts().back(), "Introduzca el nombre del usuario.");
  // Typed in lower case with a trailing blank; the stored name checked below is upper case and
  // without the blank.
  ed.EdNombre->setText("dra. nueva ");
  Q_EMIT ed.EdNombre->textEdited(ed.EdNombre->text());  // as typed: upper case
  EXPECT_FALSE(ed.BbGuardarClick());
  EXPECT_TRUE(rec.Texts().back().startsWith("El usuario no tiene contraseña."));
  EXPECT_EQ(app.Count("select count(*) from medicos"), 0);

  // The administrator is not asked for a current password; the row is still not stored.
  bool asked = true;
  // asked starts true, so the check below proves the dialog hid the current-password field.
  AnswerPassword("", "nueva1", &asked);
  EXPECT_TRUE(ed.BbPassClick());
  EXPECT_FALSE(asked);
  EXPECT_EQ(rec.Texts().back(), "La contraseña se ha cambiado correctamente.");
  EXPECT_EQ(app.Count("select count(*) from medicos"), 0);

  // The first save of a new doctor creates his agenda and his access to it, and says so in exactly
  // one message.
  const size_t before = rec.messages.size();
  EXPECT_TRUE(ed.BbGuardarClick());
  ASSERT_EQ(rec.messages.size(), before + 1);
  EXPECT_EQ(rec.messages.back().text, "Se ha creado la agenda de este médico.");
  const int id = list.dm.Ibds.FieldByName("ID").AsInt();
  EXPECT_GT(id, 0);
  EXPECT_EQ(Value("select nombre from medicos where id=?", {id}), "DRA. NUEVA");
  EXPECT_EQ(Value("select permisos from medicos where id=?", {id}), "SSSSSSSSSS");
  EXPECT_TRUE(VerifyPassword(PadPassword("nueva1"), Value("select contras from medicos where id=?", {id})));
  EXPECT_EQ(app.Count("select count(*) from agendas where id=?", {id}), 1);
  EXPECT_EQ(app.Count("select count(*) from accesos where idagenda=? and idusuario=?", {id, id}), 1);

  // Saved again: nothing more to tell.
  TfMedicos2 again(list.dm);
  again.FormShow();
  EXPECT_TRUE(again.BbGuardarClick());
  // The agenda exists now, so the second save shows no message.
  EXPECT_EQ(rec.messages.size(), before + 1);
}

TEST(Medicos, ClosingTheEditor) {
  TestApp app;
  AddUser(app, 7, "DR. SIETE");
  MessageRecorder rec;
  TfMedicos list;
  list.dm.Cargar();
  {
    // A new row never saved goes without a question.
    ASSERT_TRUE(list.dm.Nuevo());
    TfMedicos2 ed(list.dm);
    ed.FormShow();
    ed.reject();
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(list.dm.Ibds.State(), db::DsState::Browse);
    // The discarded row is gone from the dataset, and only DR. SIETE is left.
    EXPECT_EQ(list.dm.Ibds.RecordCount(), 1);
  }
  ASSERT_TRUE(list.dm.Ibds.Locate("ID", 7));
  {
    TfMedicos2 ed(list.dm);
    ed.FormShow();
    ed.EdDni->setText("123X");
    // setText does not emit textEdited, so the signal is emitted here to make the editor see the
    // text as typed; closing then asks.
    Q_EMIT ed.EdDni->textEdited("123X");
    // Presets the reply to the next message box; No discards the change, so DNI stays empty.
    rec.Answer(mbNo);
    ed.reject();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "Tiene cambios sin guardar.\n\n¿ Desea guardar los cambios antes de salir ?");
    EXPECT_EQ(rec.messages[0].title, "¿ ?");
    EXPECT_EQ(list.dm.Ibds.FieldByName("DNI").AsString(), "");
  }
  {
    TfMedicos2 ed(list.dm);
    ed.FormShow();
    ed.EdDni->setText("456Y");
    Q_EMIT ed.EdDni->textEdited("456Y");
    rec.Answer(mbYes);
    ed.reject();
    EXPECT_EQ(Value("select dni from medicos where id=7"), "456Y");
  }
}

// The default company is a change like any other: closing asks, and Yes stores it.
TEST(Medicos, ClosingAfterChoosingAnotherCompanyAsks) {
  TestApp app;
  AddUser(app, 7, "DR. SIETE");
  app.Exec("insert into empresas (id,nombre) values (31,'CLINICA NORTE')");
  MessageRecorder rec;
  Editor e(7);
  // SetKeyInt selects company 31, and OnChange is emitted here so the editor handles the choice as
  // a user's.
  ASSERT_TRUE(e.ed->CbEmpresa->SetKeyInt(31));
  Q_EMIT e.ed->CbEmpresa->OnChange(e.ed->CbEmpresa);
  rec.Answer(mbYes);
  e.ed->reject();
  EXPECT_TRUE(rec.Contains("Tiene cambios sin guardar.")) << rec.Texts().join("\n").toStdString();
  EXPECT_EQ(Value("select idempresa from medicos where id=7"), "31");
}

TEST(Medicos, AgendaFailureIsReportedNotCelebrated) {
  TestApp app;
  AddUser(app, 7, "DR. SIETE");
  // The check can never hold for these ids, so the agenda insert fails while the user row itself
  // still saves.
  app.Exec("alter table agendas add constraint agendas_nunca check (id < 0)");
  MessageRecorder rec;
  Editor e(7);
  EXPECT_TRUE(e.ed->BbGuardarClick());
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.messages[0].text.startsWith("Ha ocurrido un error al crear la agenda de este médico."));
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Error);
  EXPECT_FALSE(rec.Contains("Se ha creado la agenda"));
  // No access is written for an agenda that was not created.
  EXPECT_EQ(app.Count("select count(*) from accesos"), 0);
}

TEST(Medicos, AUserWhoNoLongerNeedsHisAgendaMayLoseIt) {
  TestApp app;
  AddDoctorWithAgenda(app);
  MessageRecorder rec;
  Editor e(7);
  // An inactive user no longer needs an agenda, so saving asks whether to remove it; No keeps the
  // appointment.
  e.ed->CbActivo->click();  // inactive
  EXPECT_FALSE(e.ed->NeedsAgenda());
  rec.Answer(mbNo);
  EXPECT_TRUE(e.ed->BbGuardarClick());
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "Este usuario ya no debería tener agenda.\n\n¿ Desea eliminar su agenda y sus citas ?\n\n"
                                  "Atención : no quedará nada de la agenda de este médico.");
  EXPECT_EQ(Value("select activo from medicos where id=7"), ".");
  EXPECT_EQ(app.Count("select count(*) from apuntes where idagenda=7"), 1);

  // A new editor over the same row: the user is still inactive and still has an agenda, so saving
  // asks again, and Yes removes all four kinds of rows.
  TfMedicos2 ed2(e.list.dm);
  ed2.FormShow();
  rec.Answer(mbYes);
  EXPECT_TRUE(ed2.BbGuardarClick());
  for (const char* sql : kAgendaDe7) EXPECT_EQ(app.Count(sql), 0) << sql;
  // The removal is recorded in the log database's table under action 26, with a comment naming the
  // doctor and his id.
  db::Database logs;
  logs.Open(klIni.LogDbPath());
  db::Transaction tr(logs, db::TxMode::ReadOnly);
  db::Query q(tr, "select comentario from tabla where accion=26 and usuario=-1");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Fields(0).AsString(), "MED=DR. SIETE ID=7");
}

TEST(Medicos, DeletingAUserWithVisitsOffersToMakeHimInactive) {
  TestApp app;
  AddUser(app, 7, "DR. SIETE");
  AddVisits(app, 7, 3);
  MessageRecorder rec;
  TfMedicos list;
  list.dm.Cargar();
  ASSERT_TRUE(list.dm.Ibds.Locate("ID", 7));
  rec.Answer(mbYes);
  // A user with visits cannot be deleted; Yes to the offer stores activo '.' instead.
  list.SbBorrarClick();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "Hay 3 visitas hechas por este médico y por lo tanto no se puede eliminar.\n\n"
                                  "¿ Desea pasarlo a inactivo ?");
  EXPECT_EQ(rec.messages[0].buttons, mbYes | mbNo);
  EXPECT_EQ(Value("select activo from medicos where id=7"), ".");

  // Already inactive: told, not asked.
  list.SbBorrarClick();
  ASSERT_EQ(rec.messages.size(), 2u);
  EXPECT_EQ(rec.messages[1].text, "Hay 3 visitas hechas por este médico y por lo tanto no se puede eliminar.\n\n");
  // The second message has no question and only an Ok button.
  EXPECT_EQ(rec.messages[1].buttons, mbOk);
  EXPECT_EQ(app.Count("select count(*) from medicos where id=7"), 1);
}

TEST(Medicos, DeletingADoctorRemovesHisAgendaAndSettings) {
  TestApp app;
  AddUser(app, 7, "DR. SIETE");
  AddUser(app, 8, "DR. OCHO");
  app.Exec(SqlInsertAgenda(7));
  app.Exec("insert into accesos (idagenda,idusuario) values (7,7)");
  // Three accesses: two to agenda 7 and one of user 7 to agenda 8. All three go with the delete,
  // as do the appointment and the config2 row.
  app.Exec("insert into accesos (idagenda,idusuario) values (7,8)");
  app.Exec("insert into accesos (idagenda,idusuario) values (8,7)");
  app.Exec("insert into apuntes (id,idagenda) values (1,7)");
  app.Exec("insert into config2 (id,usu,opcion,opcioni,valorc) values (900,7,'ESCRITORIO',1,'miVisitas')");
  app.Exec("insert into menusu (idusu,opcion) values (7,'miAyuda')");
  MessageRecorder rec;
  TfMedicos list;
  list.dm.Cargar();
  ASSERT_TRUE(list.dm.Ibds.Locate("ID", 7));
  // No to the confirmation leaves the user in place.
  rec.Answer(mbNo);
  list.SbBorrarClick();
  EXPECT_EQ(rec.messages.back().text, "¿ Seguro que quiere eliminar el usuario DR. SIETE ?");
  EXPECT_EQ(app.Count("select count(*) from medicos where id=7"), 1);
  rec.Answer(mbYes);
  list.SbBorrarClick();
  EXPECT_EQ(app.Count("select count(*) from medicos where id=7"), 0);
  EXPECT_EQ(app.Count("select count(*) from agendas"), 0);
  EXPECT_EQ(app.Count("select count(*) from accesos"), 0);
  EXPECT_EQ(app.Count("select count(*) from apuntes"), 0);
  EXPECT_EQ(app.Count("select count(*) from config2 where usu=7"), 0);
  EXPECT_EQ(app.Count("select count(*) from menusu where idusu=7"), 1);  // menu rights are not touched
  // The list reloads without the deleted user, so only DR. OCHO remains.
  EXPECT_EQ(list.dm.Ibds.RecordCount(), 1);
}

// Another workstation renamed the doctor after the list was read: the delete is refused and the
// agenda, appointments, accesses and settings it would have taken stay, even after the list commits.
TEST(Medicos, ARefusedDeleteLeavesTheDoctorsAgendaAndSettings) {
  TestApp app;
  AddDoctorWithAgenda(app);
  app.Exec("insert into config2 (id,usu,opcion,opcioni,valorc) values (900,7,'ESCRITORIO',1,'miVisitas')");
  MessageRecorder rec;
  {
    TfMedicos list;
    list.dm.Cargar();
    ASSERT_TRUE(list.dm.Ibds.Locate("ID", 7));
    {
      db::Database other;
      other.Open(klIni.MainDbPath());
      db::Transaction tr(other, db::TxMode::ReadCommitted);
      // This is committed before the delete, so the list's copy of the row is stale when
      // SbBorrarClick runs.
      db::Query(tr, "update medicos set nombre='DR. 7' where id=7").Execute();
      tr.Commit();
    }
    rec.Answer(mbYes);
    list.SbBorrarClick();
    EXPECT_TRUE(rec.Contains("El registro ha sido modificado o borrado por otro usuario.")) << rec.Texts().join("\n").toStdString();
    list.reject();  // commits the main transaction
  }
  CommitMain();
  EXPECT_EQ(app.Count("select count(*) from medicos where id=7"), 1);
  for (const char* sql : kAgendaDe7) EXPECT_EQ(app.Count(sql), 1) << sql;
  EXPECT_EQ(app.Count("select count(*) from config2 where usu=7"), 1);
}

// The agenda row held by another workstation: its appointments, accesses and timetable stay too.
TEST(Medicos, AnAgendaThatCannotGoKeepsItsAppointments) {
  TestApp app;
  AddDoctorWithAgenda(app);
  MessageRecorder rec;
  Editor e(7);
  e.ed->CbActivo->click();  // inactive
  db::Database other;
  other.Open(klIni.MainDbPath());
  db::Transaction tr(other, db::TxMode::ReadCommitted);
  // Changes nothing but takes the agenda row's lock, held until Rollback, so removing the agenda
  // fails.
  db::Query(tr, "update agendas set id=id where id=7").Execute();
  rec.Answer(mbYes);
  EXPECT_NO_THROW(e.ed->BbGuardarClick());
  // Two boxes appear: the removal question, then the error; the save itself returns without
  // throwing.
  ASSERT_EQ(rec.messages.size(), 2u) << rec.Texts().join("\n").toStdString();
  EXPECT_EQ(rec.messages[1].title, "Error");
  tr.Rollback();
  CommitMain();
  // The user row is still saved as inactive, even though its agenda stayed.
  EXPECT_EQ(Value("select activo from medicos where id=7"), ".");
  for (const char* sql : kAgendaDe7)
    EXPECT_EQ(app.Count(sql), 1) << sql;
}

TEST(Medicos, OtherUsersSeeOnlyTheirOwnRowWithTheRightsLocked) {
  // TestApp(7) runs as user 7, not the administrator, so what may be done depends on whose row is
  // current.
  TestApp app(7);
  AddUser(app, 7, "DR. SIETE");
  AddUser(app, 8, "DR. OCHO");
  MessageRecorder rec;
  TfMedicos list;
  list.dm.Cargar();
  EXPECT_FALSE(list.dm.Nuevo());
  EXPECT_TRUE(rec.messages.empty());  // the list shows the refusal
  list.SbNuevoClick();
  EXPECT_EQ(rec.Texts().back(), "Sólo el administrador puede crear usuarios.\n\nInicie sesión como administrador.");
  ASSERT_TRUE(list.dm.Ibds.Locate("ID", 8));
  EXPECT_FALSE(list.dm.PuedeEditar());
  list.SbEditarClick();
  EXPECT_EQ(rec.messages.back().text, "Acceso restringido al administrador.");
  EXPECT_EQ(rec.messages.back().icon, MsgIcon::Warning);
  list.SbBorrarClick();
  EXPECT_EQ(rec.Texts().back(), "Sólo el administrador puede eliminar usuarios.\n\nInicie sesión como administrador.");
  EXPECT_EQ(app.Count("select count(*) from medicos"), 2);

  ASSERT_TRUE(list.dm.Ibds.Locate("ID", 7));
  ASSERT_TRUE(list.dm.PuedeEditar());
  TfMedicos2 ed(list.dm);
  ed.FormShow();
  // On his own row a non-administrator may change his name and password, but not his type,
  // activity, agenda, permissions, menu access or unlocking.
  for (QWidget* w : std::initializer_list<QWidget*>{ed.RgTipo, ed.CbActivo, ed.CbSinagenda, ed.GbPermisos, ed.BbAccesoMenu,
                                                    ed.BbDesbloquear})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(ed.EdNombre->isEnabled());
  EXPECT_TRUE(ed.BbPass->isEnabled());
  ed.BbAccesoMenuClick();
  EXPECT_EQ(rec.Texts().back(), "Sólo el administrador puede modificar el acceso al menú.\n\nInicie sesión como administrador.");
}

TEST(Medicos, PasswordHistoryAndReuse) {
  TestApp app(7);
  // uacswpwdnorepeat='S' turns on the reuse check against contras and uacpwd2 to uacpwd4.
  app.Exec("update config set uacswpwdnorepeat='S' where id=1");
  app.Exec("insert into medicos (id,nombre,activo,tipo,contras,uacpwd2,uacpwd3,uacpwd4) values (7,'DR. SIETE','S','M',?,?,?,?)",
           {HashPassword(PadPassword("aaaa11")), HashPassword(PadPassword("bbbb22")), HashPassword(PadPassword("cccc33")),
            HashPassword(PadPassword("dddd44"))});
  MessageRecorder rec;
  // Every earlier password is refused; the current one must be typed.
  for (const char* old : {"aaaa11", "bbbb22", "cccc33", "dddd44"}) {
    bool asked = false;
    // The current password is typed correctly each time, so only reuse causes the refusal; aaaa11
    // itself is refused too.
    AnswerPassword("aaaa11", old, &asked);
    EXPECT_FALSE(CambiarMiContrasena());
    EXPECT_TRUE(asked);
    EXPECT_EQ(rec.Texts().back(), "Contraseña no válida por haberla usado anteriormente.\n") << old;
  }
  AnswerPassword("mala", "eeee55");
  EXPECT_FALSE(CambiarMiContrasena());
  EXPECT_EQ(rec.Texts().back(), "La contraseña actual no es correcta.");

  AnswerPassword("aaaa11", "eeee55");
  EXPECT_TRUE(CambiarMiContrasena());
  EXPECT_EQ(rec.Texts().back(), "La contraseña se ha cambiado correctamente.");
  // After the change each earlier hash has moved one column down: contras holds the new one and
  // uacpwd5 receives the oldest, dddd44.
  const char* cols[] = {"contras", "uacpwd2", "uacpwd3", "uacpwd4", "uacpwd5"};
  const char* expected[] = {"eeee55", "aaaa11", "bbbb22", "cccc33", "dddd44"};
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(VerifyPassword(PadPassword(expected[i]), Value(QStringLiteral("select %1 from medicos where id=7").arg(cols[i]))))
        << cols[i];
  db::Query q(Tdm->Ibt);
  ExecSql(q, "select uacpwdfecha from medicos where id=7");
  // uacpwdfecha records the date of the change.
  EXPECT_EQ(q.Fields(0).AsDate(), QDate::currentDate());
}

TEST(Medicos, APasswordChangeKeepsTheTabAndTheFocus) {
  TestApp app;
  AddUser(app, 7, "DR. SIETE");
  MessageRecorder rec;
  Editor e(7);
  e.ed->show();
  e.ed->PageControl1->setCurrentWidget(e.ed->TsSeguridad);
  e.ed->BbPass->setFocus();
  // This TestApp runs as the administrator, who is not asked for the current password, hence the
  // empty first argument.
  AnswerPassword("", "nueva77");
  ASSERT_TRUE(e.ed->BbPassClick());
  EXPECT_EQ(e.ed->PageControl1->currentWidget(), e.ed->TsSeguridad);
  EXPECT_EQ(e.ed->focusWidget(), e.ed->BbPass);
  EXPECT_TRUE(VerifyPassword(PadPassword("nueva77"), Value("select contras from medicos where id=7")));

  // Changing the type still shows that type's tabs.
  e.ed->RbAdministrativo->click();
  EXPECT_EQ(e.ed->PageControl1->currentWidget(), e.ed->TsSeguridad);
  EXPECT_FALSE(e.ed->PageControl1->isTabVisible(e.ed->PageControl1->indexOf(e.ed->TsMedicos)));
  e.ed->RbMedico->click();
  EXPECT_EQ(e.ed->PageControl1->currentWidget(), e.ed->TsMedicos);
  // A No is preset in case closing asks about the unsaved type change.
  rec.Answer(mbNo);
  e.ed->reject();
}

TEST(TfPassword, EmptyPasswordsAreNoPasswords) {
  TestApp app;
  MessageRecorder rec;
  TfPassword dlg;
  dlg.pwdold = HashPassword(PadPassword(""));  // an old empty password: nothing to ask for
  EXPECT_FALSE(dlg.HasOld());
  dlg.pwdold = HashPassword(PadPassword("x1"));
  EXPECT_TRUE(dlg.HasOld());
  dlg.pwdold.clear();
  dlg.EdNueva->setText("  ");
  dlg.EdRepite->setText("  ");
  // Blank new passwords are refused as if empty, and swCancel stays true.
  dlg.BbGuardarClick();
  EXPECT_EQ(rec.Texts().back(), "Introduzca la nueva contraseña.");
  EXPECT_TRUE(dlg.swCancel);
}

TEST(Medicos, UnlockAndSignature) {
  TestApp app;
  AddUser(app, 7, "DR. SIETE");
  app.Exec("update medicos set bloqueado='S' where id=7");
  MessageRecorder rec;
  Editor e(7);
  // BbDesbloquear is enabled for a locked user and disabled once the user is unlocked.
  ASSERT_TRUE(e.ed->BbDesbloquear->isEnabled());
  rec.Answer(mbYes);
  e.ed->BbDesbloquearClick();
  EXPECT_EQ(rec.messages[0].text, "\nEste usuario está actualmente bloqueado.\n\n¿ Desea desbloquearlo ?\n");
  EXPECT_EQ(rec.messages[0].title, "Usuario bloqueado");
  EXPECT_EQ(rec.Texts().back(), "Usuario desbloqueado correctamente.");
  EXPECT_FALSE(e.ed->BbDesbloquear->isEnabled());
  EXPECT_EQ(Value("select bloqueado from medicos where id=7"), "N");

  // A PNG is stored as a bitmap, and only by "Guardar".
  QTemporaryDir dir;
  QImage img(360, 120, QImage::Format_RGB32);
  img.fill(Qt::blue);
  ASSERT_TRUE(img.save(dir.filePath("firma.PNG"), "PNG"));
  ASSERT_TRUE(e.ed->CargarFirma(dir.filePath("firma.PNG")));
  EXPECT_TRUE(Value("select count(*) from medicos where id=7 and imgfirma is null") == "1");
  e.ed->DbreLopd->setPlainText("Coletilla propia del doctor");  // his own data-protection text
  ASSERT_TRUE(e.ed->BbGuardarClick());
  db::Query q(Tdm->Ibt);
  ExecSql(q, "select lopdtxt from medicos where id=7");
  // lopdtxt is stored as RTF that contains the typed text.
  EXPECT_TRUE(q.Fields(0).AsBytes().startsWith("{\\rtf"));
  EXPECT_TRUE(q.Fields(0).AsBytes().contains("Coletilla propia del doctor"));
  ExecSql(q, "select imgfirma from medicos where id=7");
  const QByteArray stored = q.Fields(0).AsBytes();
  // Stored as a bitmap with a "BM" header and the same 360×120 size as the PNG.
  EXPECT_TRUE(stored.startsWith("BM"));
  EXPECT_EQ(QImage::fromData(stored).size(), QSize(360, 120));

  TfMedicos2 ed2(e.list.dm);
  ed2.FormShow();
  // A new editor loads the stored signature into ImgFirma.
  EXPECT_FALSE(ed2.ImgFirma->pixmap().isNull());
  rec.Answer(mbYes);
  // BorrarFirma asks first; the null imgfirma is written only by the save that follows.
  ed2.BorrarFirma();
  EXPECT_EQ(rec.Texts().back(), "¿ Seguro que quiere eliminar la firma ?");
  ASSERT_TRUE(ed2.BbGuardarClick());
  EXPECT_EQ(Value("select count(*) from medicos where id=7 and imgfirma is null"), "1");
}

TEST(Medicos, AnAdministrativeUserSeesOnlyTheSecurityTab) {
  TestApp app;
  AddUser(app, 7, "ANA", "A");
  klConfig->Consulta.swCie = false;
  MessageRecorder rec;
  Editor e(7);
  QTabWidget* tabs = e.ed->PageControl1;
  for (int i = 0; i < tabs->count(); ++i)
    EXPECT_EQ(tabs->isTabVisible(i), tabs->widget(i) == e.ed->TsSeguridad) << tabs->tabText(i).toStdString();
  EXPECT_EQ(tabs->currentWidget(), e.ed->TsSeguridad);
  EXPECT_TRUE(e.ed->CbPermiso[3]->isHidden());
  // Switching to doctor brings the tabs back and makes the row a doctor's.
  e.ed->RbMedico->click();
  EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(e.ed->TsRecetas)));
  EXPECT_EQ(tabs->currentWidget(), e.ed->TsMedicos);
  // The click changes TIPO in the row at once, before any save, and from then on the user needs an
  // agenda.
  EXPECT_EQ(e.list.dm.Ibds.FieldByName("TIPO").AsString(), "M");
  EXPECT_TRUE(e.ed->NeedsAgenda());
}
