/*
 * Tests login, password and upgrade rules. Most tests work through TklLoginCheck without a window:
 * Load reads the users, CheckChosen checks a user picked from the list, TryLogin checks a name and
 * password and returns LoggedIn, Retry or Terminate, and a successful login fills
 * klConfig->Usuario. TfLogin and TfPassword are the dialogs built on top of these checks.
 * MessageRecorder keeps each message shown. OtroPuesto makes committed changes from a second
 * connection, and the tests use it to check that the dialogs read the current rows at the moment
 * of acceptance.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "admin/tfpassword.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tflogin.h"
#include "core/tklconfig.h"
#include "core/tklencrypt.h"
#include "core/tklinifile.h"
#include "core/tkllogincheck.h"
#include "core/tklpassword.h"
#include "core/upgrade.h"
#include "testenv.h"

namespace {

// Counts the log rows with the given action code and user id.
int LogRows(int accion, int user) { return TestApp::LogCount("accion=? and usuario=?", {accion, user}); }

}  // namespace

TEST(Login, ThreeWrongPasswordsLockTheAccount) {
  TestApp app;
  app.Exec("update config set uacmaxtry=3 where id=1");
  app.AddUser(7, "DRA. GARCÍA", "buena1");
  MessageRecorder rec;
  TklLoginCheck check;
  check.Load();
  using O = TklLoginCheck::Outcome;
  EXPECT_EQ(check.TryLogin("DRA. GARCÍA", "mala"), O::Retry);
  EXPECT_EQ(check.TryLogin("DRA. GARCÍA", "mala"), O::Retry);
  EXPECT_EQ(check.TryLogin("DRA. GARCÍA", "mala"), O::Terminate);
  ASSERT_EQ(rec.messages.size(), 3u);
  // With a limit of 3 tries, the first failure reports 2 tries left, the second warns that the
  // next one locks the account, and the third locks it and ends with Terminate.
  EXPECT_EQ(rec.messages[0].text, "Contraseña incorrecta. Le quedan 2 intentos");
  EXPECT_EQ(rec.messages[1].text, "Contraseña incorrecta. Si vuelve a equivocarse se bloqueará su cuenta.");
  EXPECT_EQ(rec.messages[2].text,
            "\n\nSu cuenta ha sido bloqueada por sobrepasar el número de intentos de acceso permitidos.\n\nConsulte con "
            "el administrador para desbloquearla.\n\n");
  EXPECT_EQ(rec.messages[2].icon, MsgIcon::Error);
  EXPECT_EQ(app.Count("select count(*) from medicos where id=7 and bloqueado='S'"), 1);
  EXPECT_EQ(LogRows(3, 7), 3);

  // Refused afterwards, even with the right password.
  TklLoginCheck again;
  again.Load();
  EXPECT_FALSE(again.CheckChosen("DRA. GARCÍA"));
  // A locked account gets Retry even with the right password, and swMedicoOk stays false.
  EXPECT_EQ(again.TryLogin("DRA. GARCÍA", "buena1"), O::Retry);
  EXPECT_TRUE(rec.messages.back().text.contains("La cuenta de DRA. GARCÍA esta bloqueada"));
  EXPECT_FALSE(again.swMedicoOk);
}

// The login window stays open while another workstation changes a user or the administrator:
// "Aceptar" goes by the rows as they are then, not as they were when the window opened.
TEST(TfLogin, AcceptGoesByWhatAnotherWorkstationChangedMeanwhile) {
  TestApp app;
  for (const auto& [id, nombre, pwd] :
       {std::tuple{7, "DR. SIETE", "vieja1"}, {8, "DRA. OCHO", "ocho1"}, {9, "DR. NUEVE", "nueve1"}})
    app.AddUser(id, nombre, pwd);
  MessageRecorder rec;
  TfLogin login;
  login.show();
  // The list holds the three users and the administrator.
  ASSERT_EQ(login.Cb1->count(), 4);
  ASSERT_FALSE(login.PanelObs->isHidden());  // no administrator password yet

  OtroPuesto otro;
  otro.Exec(QStringLiteral("update medicos set contras='%1' where id=7").arg(HashPassword(PadPassword("nueva1"))));
  otro.Exec("update medicos set activo='.' where id=8");
  otro.Exec("update medicos set bloqueado='S' where id=9");
  otro.Exec(QStringLiteral("update config set pwdadm='%1' where id=1").arg(HashPassword("admin1")));

  auto tryLogin = [&](const char* name, const char* pwd) {
    login.Cb1->setCurrentIndex(login.Cb1->findText(name));
    login.Edit2->setText(pwd);
    rec.messages.clear();
    login.BbOkClick();
    // A closed window means the login got in; otherwise the joined messages show why it was
    // refused.
    return login.isVisible() ? rec.Texts().join(" | ").toStdString() : std::string("<dentro>");
  };
  // The administrator password set by the other workstation now applies, so an empty password is
  // refused.
  EXPECT_EQ(tryLogin("Administrador", ""), "\nContraseña incorrecta\n\n");
  EXPECT_EQ(tryLogin("DR. SIETE", "vieja1"), "\nContraseña incorrecta\n\n");
  const std::string bloqueada = tryLogin("DR. NUEVE", "nueve1");
  EXPECT_NE(bloqueada.find("La cuenta de DR. NUEVE esta bloqueada"), std::string::npos) << bloqueada;
  // An inactive user is refused and taken off the list, and the selection is cleared so Aceptar
  // cannot reuse it.
  EXPECT_EQ(tryLogin("DRA. OCHO", "ocho1"),
            "El usuario DRA. OCHO ya no está activo y no puede entrar al programa.\n\nConsulte con el administrador.");
  EXPECT_EQ(login.Cb1->findText("DRA. OCHO"), -1);  // no longer offered
  EXPECT_EQ(login.Cb1->currentIndex(), -1);
  EXPECT_FALSE(login.check.swMedicoOk);

  // The new password set by the other workstation logs in, and user 7 becomes the current user.
  EXPECT_EQ(tryLogin("DR. SIETE", "nueva1"), "<dentro>");
  EXPECT_TRUE(login.swMedicoOk);
  EXPECT_EQ(klConfig->Usuario.Id, 7);
}

TEST(Login, PasswordExpiryWarnsAndRefuses) {
  TestApp app;
  app.Exec("update config set uacpwdtimeout=90 where id=1");
  app.AddUser(7, "DR. PÉREZ", "clave80", 80);
  app.AddUser(8, "DR. LÓPEZ", "clave91", 91);
  MessageRecorder rec;
  TklLoginCheck check;
  check.Load();
  EXPECT_EQ(check.TryLogin("DR. PÉREZ", "clave80"), TklLoginCheck::Outcome::LoggedIn);
  ASSERT_EQ(rec.messages.size(), 1u);
  // With a 90-day limit, the 80 passed to AddUser gives a warning of 10 days left, and the login
  // still succeeds.
  EXPECT_TRUE(rec.messages[0].text.startsWith("Su contraseña caduca en 10 dias.\n\n"));
  EXPECT_EQ(klConfig->Usuario.Id, 7);
  EXPECT_EQ(klConfig->Usuario.Nombre, "DR. PÉREZ");
  EXPECT_TRUE(klConfig->Usuario.MedicoSw);
  EXPECT_EQ(LogRows(1, 7), 1);

  TklLoginCheck other;
  other.Load();
  // At 91 days the password has expired, so choosing the user is refused at once.
  EXPECT_FALSE(other.CheckChosen("DR. LÓPEZ"));
  EXPECT_TRUE(rec.messages.back().text.startsWith("Su contraseña ha caducado."));
  // A remembered user cannot skip the check: "Aceptar" checks again.
  EXPECT_EQ(other.TryLogin("DR. LÓPEZ", "clave91"), TklLoginCheck::Outcome::Retry);
  EXPECT_FALSE(other.swMedicoOk);
}

TEST(Login, PasswordsCompareAsTheRulesSay) {
  TestApp app;
  app.AddUser(7, "DR. UNO", "abc");
  app.Exec("update config set pwdadm=? where id=1", {HashPassword("root9")});
  MessageRecorder rec;
  TklLoginCheck check;
  check.Load();
  using O = TklLoginCheck::Outcome;
  // A user's password is padded before it is compared, so trailing blanks make no difference; the
  // administrator's is compared as typed, so a trailing blank is refused.
  EXPECT_EQ(check.TryLogin("DR. UNO", "abc  "), O::LoggedIn);  // users: trailing blanks make no difference
  EXPECT_EQ(check.TryLogin(TklLoginCheck::kAdministrador, "root9 "), O::Retry);
  EXPECT_EQ(check.TryLogin(TklLoginCheck::kAdministrador, "root9"), O::LoggedIn);
  // The administrator logs in with user id -1.
  EXPECT_EQ(klConfig->Usuario.Id, -1);
  EXPECT_EQ(klConfig->Usuario.Nombre, "Administrador");
}

TEST(Login, OlderHashesLogInAndAreStoredAgainWithTheCurrentCount) {
  static_assert(kPasswordIterations == 600000);
  TestApp app;
  // Written by an earlier version with 50,000 iterations (PBKDF2-SHA256, computed elsewhere).
  const QString user50 = "$pbkdf2-sha256$50000$MDEyMzQ1Njc4OWFiY2RlZg==$drfXmW9XbGp6jftwik/xhqR3LFJwhdIPGv/tYCad7xc=";
  const QString admin50 = "$pbkdf2-sha256$50000$ZmVkY2JhOTg3NjU0MzIxMA==$xubKI4JJ2v+MgUbypyuSDtnMKk84z9w2QY2g9Gg/d7w=";
  const QDateTime changed(QDate(2024, 1, 15), QTime(9, 0));
  app.Exec("insert into medicos (id,nombre,activo,tipo,contras,uacpwdfecha,permisos) values (7,'DR. SIETE','S','M',?,?,'SSSSSSSSSS')",
           {user50, changed});
  app.Exec("update config set pwdadm=? where id=1", {admin50});
  auto stored = [] {
    db::Query q(Tdm->Ibt);
    ExecSql(q, "select m.contras, c.pwdadm from medicos m, config c where m.id=7 and c.id=1");
    return std::pair(q.Fields(0).AsString().trimmed(), q.Fields(1).AsString().trimmed());
  };
  MessageRecorder rec;
  using O = TklLoginCheck::Outcome;
  {
    TklLoginCheck check;
    check.Load();
    EXPECT_EQ(check.TryLogin("DR. SIETE", "clave5"), O::Retry);
    EXPECT_EQ(check.TryLogin(TklLoginCheck::kAdministrador, "root5"), O::Retry);
    // A wrong password leaves both stored hashes as they were.
    EXPECT_EQ(stored(), std::pair(user50, admin50));  // a wrong password changes nothing
    EXPECT_EQ(check.TryLogin("DR. SIETE", "clave50"), O::LoggedIn);
    EXPECT_EQ(check.TryLogin(TklLoginCheck::kAdministrador, "root50"), O::LoggedIn);
  }
  const auto [user, admin] = stored();
  for (const QString& h : {user, admin}) {
    EXPECT_TRUE(h.startsWith("$pbkdf2-sha256$600000$")) << h.toStdString();
    // After a successful login, each old hash is replaced with one at the current iteration count,
    // which then no longer needs a rehash.
    EXPECT_FALSE(PasswordNeedsRehash(h));
  }
  // User hashes cover the padded password, while the administrator's covers the plain text.
  EXPECT_TRUE(VerifyPassword(PadPassword("clave50"), user));
  EXPECT_TRUE(VerifyPassword("root50", admin));
  // A rehash keeps the password-change date, so it does not restart the expiry count.
  EXPECT_EQ(app.Count("select count(*) from medicos where id=7 and uacpwdfecha=?", {changed}), 1);  // not a new password

  // The new hashes log in and are kept as they are.
  TklLoginCheck again;
  again.Load();
  EXPECT_EQ(again.TryLogin("DR. SIETE", "clave50"), O::LoggedIn);
  EXPECT_EQ(again.TryLogin(TklLoginCheck::kAdministrador, "root50"), O::LoggedIn);
  // Hashes that already use the current count are not written again.
  EXPECT_EQ(stored(), std::pair(user, admin));
}

TEST(Login, RememberedUserIsWrittenAndCleared) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "x1");
  TklIniFile ini(IniFileName());
  {
    TklLoginCheck check;
    check.Load();
    EXPECT_EQ(check.DefUserName(), "");
    check.TryLogin("DR. SIETE", "x1");
    // Saving with true stores the logged-in user's id under Config/DefUser in the ini file; saving
    // with false stores 0.
    check.SaveDefUser(true);
  }
  EXPECT_EQ(ini.ReadInteger("Config", "DefUser", 0), 7);
  {
    TklLoginCheck check;
    check.Load();
    EXPECT_EQ(check.DefUserName(), "DR. SIETE");
    check.TryLogin("DR. SIETE", "x1");
    check.SaveDefUser(false);
  }
  EXPECT_EQ(ini.ReadInteger("Config", "DefUser", 0), 0);
}

TEST(TfLogin, WithSeveralUsersNoneIsChosenAndEnterOffersTheList) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "x1");
  app.AddUser(8, "DRA. OCHO", "x2");
  MessageRecorder rec;
  TfLogin login;
  login.show();
  EXPECT_EQ(login.Cb1->count(), 3);
  // With more than one user, none is chosen when the window opens.
  EXPECT_EQ(login.Cb1->currentIndex(), -1);
  QTest::keyClick(login.Cb1, Qt::Key_Return);
  // Enter on the list opens the drop-down and does not try to log in, so no message is shown and
  // the window stays open.
  EXPECT_TRUE(login.Cb1->view()->isVisible());
  EXPECT_TRUE(login.isVisible());
  EXPECT_TRUE(rec.messages.empty());
  login.Cb1->hidePopup();
  login.reject();
}

TEST(TfLogin, EnterInThePasswordLogsIn) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "x1");
  MessageRecorder rec;
  TfLogin login;
  login.show();
  login.Cb1->setCurrentIndex(login.Cb1->findText("DR. SIETE"));
  QTest::keyClicks(login.Edit2, "x1");
  // Enter in the password box accepts the dialog as Aceptar would.
  QTest::keyClick(login.Edit2, Qt::Key_Return);
  EXPECT_EQ(login.result(), QDialog::Accepted);
  EXPECT_TRUE(login.swMedicoOk);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join(" | ").toStdString();
}

TEST(Login, CitariaRefusesAUserWithoutAgendaRights) {
  TestApp app;
  klConfig->Agenda.Exe = true;
  app.AddUser(7, "DR. SIETE", "x1");
  app.Exec("insert into menusu (idusu,opcion) values (7,'miAgenda')");
  MessageRecorder rec;
  TklLoginCheck check;
  check.Load();
  // With Agenda.Exe set, a menusu row for miAgenda makes the login return Retry with the
  // no-agenda-access message.
  EXPECT_EQ(check.TryLogin("DR. SIETE", "x1"), TklLoginCheck::Outcome::Retry);
  EXPECT_EQ(rec.Texts().back(), "Su usuario no tiene acceso a la agenda.\nSi cree que es incorrecto, contacte con el administrador.");
}

TEST(Upgrade, EncodedPasswordsBecomeHashes) {
  TestApp app;
  TklEncrypt enc;
  // An older database: narrow columns holding encoded values.
  app.Exec("insert into medicos (id,nombre,activo,tipo,contras,uacpwd2) values (7,'DR','S','M',?,?)",
           {enc.Encripta(PadPassword("vieja1")), enc.Encripta(PadPassword("antigua"))});
  app.Exec("update config set pwdadm=? where id=1", {enc.Encripta(PadPassword("admin1"))});
  // The upgrade turns the encoded user passwords and administrator password into hashes of the
  // same passwords.
  UpgradeMainDatabase(Tdm->Ibdb);
  // The commit ends the main transaction before the upgraded rows are read back.
  Tdm->Ibt.Commit();
  db::Query q(Tdm->Ibt);
  ExecSql(q, "select contras,uacpwd2 from medicos where id=7");
  EXPECT_TRUE(VerifyPassword(PadPassword("vieja1"), q.Fields(0).AsString()));
  EXPECT_TRUE(VerifyPassword(PadPassword("antigua"), q.Fields(1).AsString()));
  ExecSql(q, "select pwdadm from config where id=1");
  EXPECT_TRUE(VerifyPassword("admin1", q.Fields(0).AsString()));
  // The stored administrator value no longer holds the old encoded form.
  EXPECT_FALSE(q.Fields(0).AsString().contains(enc.Encripta(PadPassword("admin1"))));
}

TEST(TfPassword, PolicyFailuresInOneBoxAndReuseRefused) {
  TestApp app;
  app.Exec("update config set uacminlong=6,uacswnum='S',uacswsim='S',uacswpwdnorepeat='S' where id=1");
  MessageRecorder rec;
  TfPassword dlg;
  dlg.EdNueva->setText("abc");
  dlg.EdRepite->setText("abc");
  dlg.BbGuardarClick();
  ASSERT_EQ(rec.messages.size(), 1u);
  // Every rule the password breaks is listed in one message, one line per rule.
  EXPECT_EQ(rec.messages[0].text,
            "La contraseña debe tener por lo menos 6 caracteres.\nLa contraseña debe contener números.\nLa contraseña "
            "debe contener algún carácter que no sea ni letras ni numeros.\n");
  // swCancel stays true while the dialog refuses the new password.
  EXPECT_TRUE(dlg.swCancel);

  TklPasswordPolicy letters;
  letters.letras = true;
  EXPECT_EQ(letters.Check("ñ1"), "La contraseña debe contener letras.\n");
  EXPECT_EQ(letters.Check("Ñ1"), "");

  // Earlier passwords are kept as hashes of the padded text, so a new password is compared against
  // each of them.
  dlg.arOldPassword = {HashPassword(PadPassword("a1-b2-c3")), HashPassword(PadPassword("x9+y8+z7"))};
  dlg.EdNueva->setText("x9+y8+z7");
  dlg.EdRepite->setText("x9+y8+z7");
  dlg.BbGuardarClick();
  EXPECT_EQ(rec.messages.back().text, "Contraseña no válida por haberla usado anteriormente.\n");
  dlg.EdNueva->setText("n3w+pass");
  dlg.EdRepite->setText("n3w+pas");
  dlg.BbGuardarClick();
  EXPECT_EQ(rec.messages.back().text, "La nueva contraseña no coincide.");
  dlg.EdRepite->setText("n3w+pass");
  dlg.BbGuardarClick();
  // An accepted password clears swCancel and leaves its padded hash in pwdnew.
  EXPECT_FALSE(dlg.swCancel);
  EXPECT_TRUE(VerifyPassword(PadPassword("n3w+pass"), dlg.pwdnew));
}

// The administrator's password dialog is open while another workstation changes that password: the
// change typed here is refused instead of replacing the other one, and a later change goes through.
TEST(TfPassword, AdministratorPasswordChangedMeanwhileIsNotOverwritten) {
  TestApp app;
  app.Exec("update config set pwdadm=? where id=1", {HashPassword("admin1")});
  MessageRecorder rec;
  auto answer = [](const QString& actual, const QString& nueva, const std::function<void()>& before = {}) {
    // The timer fires once the dialog's modal loop is running inside
    // CambiarContrasenaAdministrador, fills in the fields and presses Guardar; a refused dialog is
    // rejected so the call returns.
    QTimer::singleShot(0, [=] {
      auto* dlg = qobject_cast<TfPassword*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dlg);
      if (before) before();
      dlg->EdActual->setText(actual);
      dlg->EdNueva->setText(nueva);
      dlg->EdRepite->setText(nueva);
      dlg->BbGuardarClick();
      if (dlg->isVisible()) dlg->reject();
    });
  };
  auto stored = [] { return TestApp::Text("select pwdadm from config where id=1"); };

  answer("admin1", "nueva33", [] {
    // The other workstation commits a new administrator password after the dialog has opened and
    // before Guardar is pressed.
    OtroPuesto().Exec(QStringLiteral("update config set pwdadm='%1' where id=1").arg(HashPassword("otra22")));
  });
  // The change typed here is refused, and the other workstation's password stays stored.
  EXPECT_FALSE(CambiarContrasenaAdministrador());
  EXPECT_EQ(rec.Texts().join(" | ").toStdString(), "El registro ha sido modificado o borrado por otro usuario.");
  EXPECT_TRUE(VerifyPassword("otra22", stored()));

  rec.messages.clear();
  answer("otra22", "nueva33");
  // Once the current password is the one typed, the change goes through.
  EXPECT_TRUE(CambiarContrasenaAdministrador());
  EXPECT_EQ(rec.Texts().join(" | ").toStdString(), "Su contraseña se ha cambiado correctamente.");
  EXPECT_TRUE(VerifyPassword("nueva33", stored()));
}

// Blanks the login does not compare (a user's trailing ones, any around the administrator's) make
// no password long enough nor give it its symbol; a blank inside is part of it.
TEST(TfPassword, BlanksTheLoginIgnoresDoNotMeetThePolicy) {
  TestApp app;
  app.Exec("update config set uacminlong=6,uacswsim='S' where id=1");
  const std::string kCorta = "La contraseña debe tener por lo menos 6 caracteres.\n";
  const std::string kSimbolo = "La contraseña debe contener algún carácter que no sea ni letras ni numeros.\n";
  const struct {
    bool padded;
    const char* nueva;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {true, "abc-1   ", kCorta},   {true, "abcdef1 ", kSimbolo}, {false, "  abc-1 ", kCorta},
      {false, "abcdef1 ", kSimbolo}, {true, "abcd 1", ""},         {false, "ab-cd1", ""},
  };
  for (const auto& c : cases) {
    MessageRecorder rec;
    TfPassword dlg;
    dlg.swPadded = c.padded;
    dlg.EdNueva->setText(c.nueva);
    dlg.EdRepite->setText(c.nueva);
    dlg.BbGuardarClick();
    if (c.refusal.empty()) {
      EXPECT_FALSE(dlg.swCancel) << c.nueva << " " << rec.Texts().join("|").toStdString();
      // The stored hash covers the same text the login compares: the padded form for a user and
      // the trimmed form for the administrator.
      EXPECT_TRUE(VerifyPassword(c.padded ? PadPassword(c.nueva) : QString(c.nueva).trimmed(), dlg.pwdnew)) << c.nueva;
    } else {
      EXPECT_TRUE(dlg.swCancel) << c.nueva;
      EXPECT_EQ(rec.Texts().join(" | ").toStdString(), c.refusal) << c.nueva << " padded " << c.padded;
    }
  }
}
