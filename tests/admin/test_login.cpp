#include <gtest/gtest.h>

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

// A user with a password, last changed `daysAgo` days ago.
void AddUser(TestApp& app, int id, const QString& nombre, const QString& pwd, int daysAgo = 0) {
  app.Exec("insert into medicos (id,nombre,activo,tipo,contras,uacpwdfecha,permisos) values (?,?,'S','M',?,?,'SSSSSSSSSS')",
           {id, nombre, HashPassword(PadPassword(pwd)), QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(9, 0))});
}

int LogRows(int accion, int user) { return TestApp::LogCount("accion=? and usuario=?", {accion, user}); }

}  // namespace

TEST(Login, ThreeWrongPasswordsLockTheAccount) {
  TestApp app;
  app.Exec("update config set uacmaxtry=3 where id=1");
  AddUser(app, 7, "DRA. GARCÍA", "buena1");
  MessageRecorder rec;
  TklLoginCheck check;
  check.Load();
  using O = TklLoginCheck::Outcome;
  EXPECT_EQ(check.TryLogin("DRA. GARCÍA", "mala"), O::Retry);
  EXPECT_EQ(check.TryLogin("DRA. GARCÍA", "mala"), O::Retry);
  EXPECT_EQ(check.TryLogin("DRA. GARCÍA", "mala"), O::Terminate);
  ASSERT_EQ(rec.messages.size(), 3u);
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
  EXPECT_EQ(again.TryLogin("DRA. GARCÍA", "buena1"), O::Retry);
  EXPECT_TRUE(rec.messages.back().text.contains("La cuenta de DRA. GARCÍA esta bloqueada"));
  EXPECT_FALSE(again.swMedicoOk);
}

TEST(Login, PasswordExpiryWarnsAndRefuses) {
  TestApp app;
  app.Exec("update config set uacpwdtimeout=90 where id=1");
  AddUser(app, 7, "DR. PÉREZ", "clave80", 80);
  AddUser(app, 8, "DR. LÓPEZ", "clave91", 91);
  MessageRecorder rec;
  TklLoginCheck check;
  check.Load();
  EXPECT_EQ(check.TryLogin("DR. PÉREZ", "clave80"), TklLoginCheck::Outcome::LoggedIn);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.messages[0].text.startsWith("Su contraseña caduca en 10 dias.\n\n"));
  EXPECT_EQ(klConfig->UsuarioId, 7);
  EXPECT_EQ(klConfig->UsuarioNombre, "DR. PÉREZ");
  EXPECT_TRUE(klConfig->UsuarioMedicoSw);
  EXPECT_EQ(LogRows(1, 7), 1);

  TklLoginCheck other;
  other.Load();
  EXPECT_FALSE(other.CheckChosen("DR. LÓPEZ"));
  EXPECT_TRUE(rec.messages.back().text.startsWith("Su contraseña ha caducado."));
  // A remembered user cannot skip the check: "Aceptar" checks again.
  EXPECT_EQ(other.TryLogin("DR. LÓPEZ", "clave91"), TklLoginCheck::Outcome::Retry);
  EXPECT_FALSE(other.swMedicoOk);
}

TEST(Login, PasswordsCompareAsTheRulesSay) {
  TestApp app;
  AddUser(app, 7, "DR. UNO", "abc");
  app.Exec("update config set pwdadm=? where id=1", {HashPassword("root9")});
  MessageRecorder rec;
  TklLoginCheck check;
  check.Load();
  using O = TklLoginCheck::Outcome;
  EXPECT_EQ(check.TryLogin("DR. UNO", "abc  "), O::LoggedIn);  // users: trailing blanks make no difference
  EXPECT_EQ(check.TryLogin(TklLoginCheck::kAdministrador, "root9 "), O::Retry);
  EXPECT_EQ(check.TryLogin(TklLoginCheck::kAdministrador, "root9"), O::LoggedIn);
  EXPECT_EQ(klConfig->UsuarioId, -1);
  EXPECT_EQ(klConfig->UsuarioNombre, "Administrador");
}

TEST(Login, RememberedUserIsWrittenAndCleared) {
  TestApp app;
  AddUser(app, 7, "DR. SIETE", "x1");
  TklIniFile ini(IniFileName());
  {
    TklLoginCheck check;
    check.Load();
    EXPECT_EQ(check.DefUserName(), "");
    check.TryLogin("DR. SIETE", "x1");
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

TEST(Login, CitariaRefusesAUserWithoutAgendaRights) {
  TestApp app;
  klConfig->AgendaExe = true;
  AddUser(app, 7, "DR. SIETE", "x1");
  app.Exec("insert into menusu (idusu,opcion) values (7,'miAgenda')");
  MessageRecorder rec;
  TklLoginCheck check;
  check.Load();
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
  UpgradeMainDatabase(Tdm->Ibdb);
  Tdm->Ibt.Commit();
  ExecSql(Tdm->IbSql1, "select contras,uacpwd2 from medicos where id=7");
  EXPECT_TRUE(VerifyPassword(PadPassword("vieja1"), Tdm->IbSql1.Fields(0).AsString()));
  EXPECT_TRUE(VerifyPassword(PadPassword("antigua"), Tdm->IbSql1.Fields(1).AsString()));
  ExecSql(Tdm->IbSql1, "select pwdadm from config where id=1");
  EXPECT_TRUE(VerifyPassword("admin1", Tdm->IbSql1.Fields(0).AsString()));
  EXPECT_FALSE(Tdm->IbSql1.Fields(0).AsString().contains(enc.Encripta(PadPassword("admin1"))));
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
  EXPECT_EQ(rec.messages[0].text,
            "La contraseña debe tener por lo menos 6 caracteres.\nLa contraseña debe contener números.\nLa contraseña "
            "debe contener algún carácter que no sea ni letras ni numeros.\n");
  EXPECT_TRUE(dlg.swCancel);

  TklPasswordPolicy letters;
  letters.letras = true;
  EXPECT_EQ(letters.Check("ñ1"), "La contraseña debe contener letras.\n");
  EXPECT_EQ(letters.Check("Ñ1"), "");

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
  EXPECT_FALSE(dlg.swCancel);
  EXPECT_TRUE(VerifyPassword(PadPassword("n3w+pass"), dlg.pwdnew));
}
