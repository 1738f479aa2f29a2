/*
 * Drives the settings dialog TfConfig, the checks of TdmConfig and the test-kind window
 * TfConfigPruebas, then reads back every store a save touches: the single CONFIG row with id 1,
 * the per-key CONFIG2 rows (global when usu is 0), the ini file, and the in-memory klConfig and
 * klIni. Cfg and Cfg2 read the two tables, and Restart rebuilds the in-memory settings the way a
 * new start does, so a value that survives Restart was truly stored. BbGuardarClick returns
 * whether the save was accepted, and MessageRecorder captures and answers message boxes.
 * OtroPuesto writes as a second workstation, so that the concurrency tests can change rows behind
 * an open dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "core/builtintemplates.h"
#include "core/comms/sms.h"
#include "core/comms/transfer.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tklencrypt.h"
#include "core/tklinifile.h"
#include "core/tkllog.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tfwinmemo.h"
#include "core/widgets/tklchecklistbox.h"
#include "settings/tdmconfig.h"
#include "settings/tfconfig.h"
#include "settings/tfconfigpruebas.h"
#include "servers.h"
#include "reportfonts.h"
#include "testenv.h"

namespace {

// Reads one column of the CONFIG row as text; the column name is pasted into the SQL, so only
// literal column names are passed.
QString Cfg(const char* column) { return TestApp::Text(QString("select %1 from config where id=1").arg(column)); }

QString Cfg2(const char* opcion, const char* column = "valorc", int usu = 0) {
  return TestApp::Text(QString("select first 1 %1 from config2 where emp=0 and usu=? and opcion=? order by id").arg(column),
                       {usu, QString(opcion)});
}

// Collects the captions of the tree's top-level nodes in their order.
QStringList TopLevel(const TfConfig& w) {
  QStringList out;
  for (int i = 0; i < w.TvConfig->topLevelItemCount(); ++i) out << w.TvConfig->topLevelItem(i)->text(0);
  return out;
}

// What the start-up reads again from the stores, as a new start would.
void Restart() {
  *klConfig = TklConfig();
  LeerIni(*klConfig, klIni);
  klConfig->Usuario.Id = -1;
  delete klLog;
  klLog = nullptr;
  LoadDatabaseConfig();
}

}  // namespace

TEST(TfConfig, TheAdministratorSeesBothBranchesAndTheNotePage) {
  TestApp app;
  TfConfig w;
  w.show();
  // The administrator gets both branches and the dialog opens on the note page; the child counts
  // pin the number of pages under each branch.
  EXPECT_EQ(TopLevel(w), QStringList({"Global", "Local"}));
  EXPECT_EQ(w.PcConfig->currentWidget()->objectName(), "TsNota");
  EXPECT_EQ(w.TvConfig->topLevelItem(0)->childCount(), 10);
  EXPECT_EQ(w.TvConfig->topLevelItem(1)->childCount(), 8);
  // The caption names the path of the clicked node; a root keeps the page shown.
  w.TvConfigClick(w.Node("Global/Sms/Configuración"));
  EXPECT_EQ(w.windowTitle(), "Configuración - Global - Sms - Configuración");
  EXPECT_EQ(w.PcConfig->currentWidget(), w.Page("Global/Sms/Configuración"));
  // Clicking a root only changes the caption; the page stays the one shown before.
  w.TvConfigClick(w.Node("Local"));
  EXPECT_EQ(w.windowTitle(), "Configuración - Local");
  EXPECT_EQ(w.PcConfig->currentWidget(), w.Page("Global/Sms/Configuración"));
  // Only the administrator may change the program paths, so the tablet program field is editable
  // and its browse button enabled.
  EXPECT_FALSE(w.EdTabletExe->isReadOnly());
  EXPECT_TRUE(w.BbPathFbBin->isEnabled());
  for (const QLineEdit* e : {w.EdEmailPwd, w.EdSmsPwd}) EXPECT_EQ(e->echoMode(), QLineEdit::Password);
  w.reject();
}

// Tab goes from the tree through the page shown to the buttons; Enter in a field neither saves nor leaves.
TEST(TfConfig, TabWalksTheTreeThePageAndTheButtons) {
  TestApp app;
  MessageRecorder rec;
  TfConfig w;
  w.show();
  // The window must be active for key clicks to move focus, so the loop waits for activation
  // first.
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.TvConfig->setCurrentItem(w.Node("Global/Correo electrónico"));
  w.TvConfig->setFocus();
  QStringList orden;
  // Twenty Tab presses are enough to cross the e-mail page's fields and reach the buttons; the
  // name of each widget that gets focus is recorded.
  for (int i = 0; i < 20; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    orden << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(orden.mid(0, 4).join(" ").toStdString(), "EdEmailSmtp EdEmailOrigen EdEmailUsuario EdEmailPwd");
  // Guardar must come after the page's four first fields, followed by Salir and then back to the
  // tree, which closes the cycle.
  const qsizetype guardar = orden.indexOf("BbGuardar");
  ASSERT_GT(guardar, 4) << orden.join(" ").toStdString();
  EXPECT_EQ(orden.value(guardar + 1), "BbSalir");
  EXPECT_EQ(orden.value(guardar + 2), "TvConfig");
  QSignalSpy guardado(w.BbGuardar, &QPushButton::clicked);
  w.EdEmailSmtp->setFocus();
  // Return in a line edit must neither click Guardar, close the dialog nor raise any message.
  QTest::keyClick(w.EdEmailSmtp, Qt::Key_Return);
  EXPECT_EQ(guardado.count(), 0);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join(" | ").toStdString();
}

TEST(TfConfig, AnotherUserSeesOnlyLocalOpensOnBackupAndCannotChangeProgramPaths) {
  TestApp app(7);
  app.AddUser(7, "DRA. PRUEBA", "clave7");
  TfConfig w;
  w.show();
  // A user who is not the administrator sees only the Local branch, starts on the backup page and
  // cannot find global nodes at all, so Node returns null.
  EXPECT_EQ(TopLevel(w), QStringList({"Local"}));
  EXPECT_EQ(w.PcConfig->currentWidget(), w.Page("Local/Copias de seguridad"));
  EXPECT_EQ(w.Node("Global/Seguridad"), nullptr);
  // Program paths are read-only for this user and their browse buttons disabled.
  EXPECT_TRUE(w.EdTabletExe->isReadOnly());
  EXPECT_TRUE(w.EdPathFbBin->isReadOnly());
  EXPECT_FALSE(w.BbTabletExe->isEnabled());
  EXPECT_FALSE(w.BbPathFbBin->isEnabled());
  w.reject();
}

TEST(TfConfig, LeavingWithoutSavingKeepsTheProviderAndSavingLabsMobileUsesProvider5AtOnce) {
  TestApp app;
  // The database holds 2 while memory holds 5; the combo is filled from memory, where 5 is the
  // provider shown as the third entry.
  app.Exec("update config set smspro=2 where id=1");
  klConfig->Sms.Proveedor = 5;
  {
    TfConfig w;
    w.show();
    EXPECT_EQ(w.CoSmsProveedor->currentText(), "LabsMobile");
    w.CoSmsProveedor->setCurrentIndex(1);
    // Leaving with Salir after changing the combo writes nothing to memory or to the database.
    w.BbSalir->click();
  }
  EXPECT_EQ(klConfig->Sms.Proveedor, 5);
  EXPECT_EQ(Cfg("smspro"), "2");

  klConfig->Sms.Proveedor = 1;
  TfConfig w;
  w.show();
  EXPECT_EQ(w.CoSmsProveedor->currentText(), "Mensatek (V4)");
  // Choosing the third entry and saving sets provider 5 in memory at once and 2 in the smspro
  // column, the same pairing as above.
  w.CoSmsProveedor->setCurrentIndex(2);
  MessageRecorder rec;
  EXPECT_TRUE(w.BbGuardarClick());
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
  EXPECT_EQ(klConfig->Sms.Proveedor, 5);
  EXPECT_EQ(Cfg("smspro"), "2");
}

TEST(TfConfig, AProviderWithoutAnEntryLeavesTheListWithoutSelection) {
  TestApp app;
  ReportFonts fonts;
  app.Exec("update config set smspro=3 where id=1");
  klConfig->Sms.Proveedor = 3;
  TfConfig w;
  w.show();
  // Provider 3 has no entry in the list, so nothing is selected.
  EXPECT_EQ(w.CoSmsProveedor->currentIndex(), -1);
  MessageRecorder rec;
  // Saving with no selection keeps provider 3 in memory, in smspro and after a restart, rather
  // than clearing it.
  w.BbGuardarClick();
  EXPECT_EQ(klConfig->Sms.Proveedor, 3);
  // The database keeps it too, so that the next start sends through the same gateway.
  EXPECT_EQ(Cfg("smspro"), "3");
  Restart();
  EXPECT_EQ(klConfig->Sms.Proveedor, 3);
}

TEST(TfConfig, SavingWritesEveryStoreAndANewStartReadsItBack) {
  TestApp app;
  ReportFonts fonts;
  TfConfig w;
  w.show();
  // A limit with its switch off is stored as 0, whatever days it shows.
  w.SeSeg[0]->setValue(30);
  w.CbSeg[0]->setChecked(false);
  w.SeSeg[1]->setValue(12);
  w.CbSeg[1]->setChecked(true);
  w.EdPwdZip->setText("zip-clave");
  w.EdSmsUsu->setText("usu-sms");
  w.EdSmsPwd->setText("pwd-sms");
  w.EdSmsRemitente->setText("CONSULTA");
  w.EdEmailSmtp->setText("smtp.example.org");
  w.EdEmailPwd->setText("secreto-mail");
  w.SeEmailPuerto->setValue(587);
  w.CbEmailSSL->setChecked(true);
  w.CoEmailTLS->setCurrentIndex(3);
  // Each setting below lands in a different store: CONFIG columns, CONFIG2 keys, per-user CONFIG2
  // keys or the ini file, all written by the one save.
  w.CbLopd->setChecked(true);
  w.CbAgendaPermisoUsuarios->setChecked(true);
  w.SeUacMinLong->setValue(8);
  w.CbUacNum->setChecked(true);
  w.SeNumCopias->setValue(4);
  w.CoDobleClic->setCurrentIndex(4);
  w.CbModoRestringido->setChecked(true);
  w.SeCopiasInforme->setValue(3);
  w.CbRicheditAlt->setChecked(true);
  w.CbSombraActivo->setChecked(true);
  w.TbSombraAlpha->setValue(150);
  w.CbTabletNoInfo->setChecked(true);
  w.EdTabletExe->setText("/bin/sh");
  w.CbAgendaIndepe->setChecked(true);
  w.FuenteTitulo = QFont("DejaVu Serif", 14);
  w.FuenteTitulo.setBold(true);
  MessageRecorder rec;
  ASSERT_TRUE(w.BbGuardarClick());
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();

  EXPECT_EQ(Cfg("seg_visitas_borrar"), "0");
  EXPECT_EQ(Cfg("seg_visitas_modificar"), "12");
  // The consent switch checked is stored as S, and after the restart Lopd.Avisar reads false.
  EXPECT_EQ(Cfg("lopd"), "S");
  EXPECT_EQ(Cfg("uacminlong"), "8");
  EXPECT_EQ(Cfg("uacswnum"), "S");
  EXPECT_EQ(Cfg("tfontname"), "DejaVu Serif");
  EXPECT_EQ(Cfg("tfontbold"), "1");
  // Passwords and the SMS user are compared with what TklEncrypt produces, because they are stored
  // encoded and decoded on reading.
  const TklEncrypt enc;
  EXPECT_EQ(Cfg("pwdzip"), enc.Encripta("zip-clave"));
  EXPECT_EQ(Cfg("smsusu"), enc.Encripta("usu-sms"));
  // The e-mail password is kept encoded, never as typed.
  EXPECT_EQ(Cfg2("EmailPwd"), enc.Encripta("secreto-mail"));
  // Ticking the users permission stores N for AgendaPermisoUsuarios while AgendaPermisoHorarios
  // stays S.
  EXPECT_EQ(Cfg2("AgendaPermisoUsuarios"), "N");
  EXPECT_EQ(Cfg2("AgendaPermisoHorarios"), "S");
  EXPECT_EQ(Cfg2("NumCopiasSeguridad", "valori"), "4");
  // ModoRestringido and the double-click choice are kept under the current user, id -1, and no
  // global row is written for them.
  EXPECT_EQ(Cfg2("ModoRestringido", "valorc", -1), "S");
  EXPECT_EQ(Cfg2("DobleClicDiarioVisitas", "valori", -1), "4");
  EXPECT_EQ(Cfg2("ModoRestringido"), "<none>");  // per user, not global
  // The workstation's own settings go to the ini file, read back with an independent TklIniFile.
  TklIniFile ini(IniFileName());
  EXPECT_EQ(ini.ReadInteger("Config", "CopiasInforme", 0), 3);
  EXPECT_EQ(ini.ReadString("Config", "RicheditAlt"), "1");
  EXPECT_EQ(ini.ReadInteger("Sombra", "Alpha", 0), 150);
  EXPECT_EQ(ini.ReadString("Tablet", "Exe"), "/bin/sh");
  EXPECT_EQ(ini.ReadString("Config", "AgendaIndepe"), "1");
  // Memory takes the new values at once, so the program uses them without a restart.
  EXPECT_EQ(klConfig->Seguridad.VisitasBorrar, 0);
  EXPECT_EQ(klConfig->Seguridad.VisitasModificar, 12);
  EXPECT_EQ(TitleFont->family(), "DejaVu Serif");
  EXPECT_EQ(klIni.CopiasInforme, 3);
  EXPECT_EQ(klConfig->Usuario.DobleClicDiarioVisitas, 4);

  // After rebuilding everything from the stores, the encoded values come back decoded and every
  // setting matches what was typed.
  Restart();
  const TklConfig& c = *klConfig;
  EXPECT_EQ(c.Zip.Pwd, "zip-clave");
  EXPECT_EQ(c.Sms.Usu, "usu-sms");
  EXPECT_EQ(c.Sms.Pwd, "pwd-sms");
  EXPECT_EQ(c.Sms.Remitente, "CONSULTA");
  EXPECT_EQ(c.Email.Pwd, "secreto-mail");
  EXPECT_EQ(c.Email.Smtp, "smtp.example.org");
  EXPECT_EQ(c.Email.Puerto, 587);
  EXPECT_TRUE(c.Email.SSL);
  EXPECT_EQ(c.Email.TLS, 3);
  EXPECT_FALSE(c.Lopd.Avisar);
  EXPECT_FALSE(c.Agenda.PermisoUsuarios);
  EXPECT_TRUE(c.Agenda.PermisoHorarios);
  EXPECT_EQ(c.Seguridad.VisitasModificar, 12);
  EXPECT_EQ(c.Informes.RicheditAlt, "F");
  EXPECT_TRUE(c.Sombra.Activo);
  EXPECT_EQ(c.Sombra.Alpha, 150);
  EXPECT_TRUE(c.Tablet.NoInfo);
  EXPECT_TRUE(c.Agenda.Indepe);
  EXPECT_TRUE(TitleFont->bold());
}

// The reseller's accounts of providers 2, 3 and 4: masked, saved with the rest (passwords encoded),
// in use at once, read again by a new start and sent to the gateway.
TEST(TfConfig, ResellerSmsAccountsAreSavedAndReachTheGateway) {
  TestApp app;
  ReportFonts fonts;
  TfConfig w;
  w.show();
  struct Campo {
    QLineEdit* edit;
    int longitud;
    bool oculto;
  };
  // Each reseller field is checked for its length limit, its password masking (only the two
  // passwords) and its place on the SMS configuration page.
  for (const Campo& c : {Campo{w.EdSmsLogin2, 60, false}, Campo{w.EdSmsPwd2, 30, true}, Campo{w.EdSmsLogin3, 60, false},
                         Campo{w.EdSmsPwd3, 30, true}, Campo{w.EdSmsSufijo4, 20, false}}) {
    EXPECT_EQ(c.edit->maxLength(), c.longitud) << c.edit->objectName().toStdString();
    EXPECT_EQ(c.edit->echoMode() == QLineEdit::Password, c.oculto) << c.edit->objectName().toStdString();
    EXPECT_TRUE(w.Page("Global/Sms/Configuración")->isAncestorOf(c.edit));
  }
  w.EdSmsLogin2->setText("revendedor2");
  // A password with a space, an ampersand and an equals sign makes the form encoding at the
  // gateway visible.
  w.EdSmsPwd2->setText("clave 2&=");
  w.EdSmsLogin3->setText("revendedor3");
  w.EdSmsPwd3->setText("clave3");
  w.EdSmsSufijo4->setText("@rvn0001");
  MessageRecorder rec;
  ASSERT_TRUE(w.BbGuardarClick());
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();

  const TklEncrypt enc;
  EXPECT_EQ(Cfg2("SmsLogin2"), "revendedor2");
  EXPECT_EQ(Cfg2("SmsPwd2"), enc.Encripta("clave 2&="));
  EXPECT_EQ(Cfg2("SmsLogin3"), "revendedor3");
  EXPECT_EQ(Cfg2("SmsPwd3"), enc.Encripta("clave3"));
  EXPECT_EQ(Cfg2("SmsSufijo4"), "@rvn0001");
  // Neither typed password appears in plain text in any CONFIG2 row.
  EXPECT_EQ(app.Count("select count(*) from config2 where valorc in ('clave 2&=','clave3')"), 0);
  EXPECT_EQ(klConfig->Sms.Login2, "revendedor2");
  EXPECT_EQ(klConfig->Sms.Pwd2, "clave 2&=");
  EXPECT_EQ(klConfig->Sms.Sufijo4, "@rvn0001");

  Restart();
  const TklConfig::TSms& s = klConfig->Sms;
  EXPECT_EQ(std::vector<QString>({s.Login2, s.Pwd2, s.Login3, s.Pwd3, s.Sufijo4}),
            std::vector<QString>({"revendedor2", "clave 2&=", "revendedor3", "clave3", "@rvn0001"}));
  {
    // A second dialog after the restart shows the decoded values again.
    TfConfig otra;
    otra.show();
    EXPECT_EQ(otra.EdSmsPwd2->text(), "clave 2&=");
    EXPECT_EQ(otra.EdSmsSufijo4->text(), "@rvn0001");
    otra.reject();
  }

  HttpsStub stub;
  stub.answer = [](const HttpRequest&) { return std::pair<int, QByteArray>{200, "30;x"}; };
  // The gateway's host name is routed to the local stub's port and the test certificate authority
  // is trusted; the hooks are reset right after the call so no later code is redirected.
  comms::TransferHooks().ConnectTo = {"www.smstrend.net:443:127.0.0.1:" + QString::number(stub.Port())};
  comms::TransferHooks().CaFile = TestCertificates::Get().caFile;
  // Asks provider 2 for the balance; the stub answers 200 with "30;x", which the call accepts.
  const bool saldo = SaldoSMS(2);
  comms::TransferHooks() = {};
  EXPECT_TRUE(saldo) << rec.Texts().join("|").toStdString();
  ASSERT_EQ(stub.requests.size(), 1);
  EXPECT_EQ(stub.requests[0].target, "/esp/credits.oec");
  // The body carries the reseller login and the password form-encoded: space becomes %20, &
  // becomes %26 and = becomes %3D.
  EXPECT_EQ(stub.requests[0].body, "login=revendedor2&password=clave%202%26%3D");
}

// The account suffix is empty or starts with "@"; anything else keeps the dialog open and saves nothing.
TEST(TfConfig, ASmsAccountSuffixWithoutAtIsRefused) {
  // The suffix check alone: empty and "@rvn0001" pass, while a missing "@" or a leading space is
  // refused.
  const std::pair<const char*, bool> casos[] = {{"", true}, {"@rvn0001", true}, {"rvn0001", false}, {" @rvn", false}};
  for (const auto& [sufijo, aceptado] : casos) {
    TConfigValores v;
    v.cfg.Sms.Sufijo4 = sufijo;
    EXPECT_EQ(TdmConfig::CompruebaSms(v).isEmpty(), aceptado) << sufijo;
  }

  TestApp app;
  const QString antes = Cfg2("SmsSufijo4");
  TfConfig w;
  w.show();
  w.EdSmsSufijo4->setText("rvn0001");
  w.EdSmsLogin2->setText("revendedor2");
  w.SeCopiasInforme->setValue(4);
  MessageRecorder rec;
  // The refused save shows exactly one message, keeps the dialog open and writes nothing anywhere,
  // not even the other fields changed with it: the CONFIG2 rows, the in-memory suffix and the ini
  // value CopiasInforme, still 1, are all untouched.
  EXPECT_FALSE(w.BbGuardarClick());
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "El sufijo de la cuenta debe empezar por @.");
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(Cfg2("SmsSufijo4"), antes);
  EXPECT_NE(Cfg2("SmsLogin2"), "revendedor2");
  EXPECT_TRUE(klConfig->Sms.Sufijo4.isEmpty());
  EXPECT_EQ(klIni.CopiasInforme, 1);
  // Once the suffix is corrected the same dialog saves.
  w.EdSmsSufijo4->setText("@rvn0001");
  EXPECT_TRUE(w.BbGuardarClick());
  EXPECT_EQ(Cfg2("SmsSufijo4"), "@rvn0001");
}

// The ZIP password is typed in printable ASCII only, what every archive tool reads alike; the page
// says so beside the field and a save with other characters is refused, naming them. A password stored
// by an older release does not stop saving the rest (the ZIP writer refuses it).
TEST(TfConfig, AZipPasswordWithAccentsIsRefusedAndThePageSaysWhy) {
  const QString regla = QString::fromUtf8(
      "Use solo letras sin acentos ni ñ, números y signos como - _ . ! ? # $ %: así la aceptan todos los programas de "
      "compresión.");
  TestApp app;
  ReportFonts fonts;
  TfConfig w;
  w.show();
  // The rule is shown both as a label beside the field and as its tooltip, with the same text.
  auto* nota = w.findChild<QLabel*>("LbPwdZipRegla");
  ASSERT_NE(nota, nullptr);
  EXPECT_EQ(nota->text(), regla);
  EXPECT_EQ(w.EdPwdZip->toolTip(), regla);
  const TklEncrypt enc;
  const QString antes = Cfg("pwdzip");
  // The reason lists each offending character once, in the order first met, separated by spaces,
  // so "€€" gives a single €; tabs and non-breaking spaces are named by their code point as
  // U+XXXX.
  const struct {
    const char* clave;
    const char* motivo;  // "" when accepted
  } casos[] = {
      {"Señal7", "ñ"},
      {"Ñandú€€", "Ñ ú €"},
      {"con\ttab", "U+0009"},
      {"sin espacio\u00a0duro", "U+00A0"},
      {"Senal7 !#$%&'()*+,-./:;<=>?@", ""},
      {"[\\]^_`{|}~\"Zz09", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.clave);
    w.EdPwdZip->setText(QString::fromUtf8(c.clave));
    MessageRecorder rec;
    // An empty reason marks a password that must be accepted.
    const bool aceptado = !*c.motivo;
    EXPECT_EQ(w.BbGuardarClick(), aceptado);
    if (aceptado) {
      EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
      EXPECT_EQ(Cfg("pwdzip"), enc.Encripta(QString::fromUtf8(c.clave)));
      EXPECT_EQ(klConfig->Zip.Pwd, QString::fromUtf8(c.clave));
    } else {
      ASSERT_EQ(rec.messages.size(), 1u);
      EXPECT_EQ(rec.messages[0].text, QString::fromUtf8("La contraseña de los ficheros zip no admite estos caracteres: ") +
                                          QString::fromUtf8(c.motivo) + "\n\n" + regla);
      EXPECT_TRUE(w.isVisible());
      // A refused password leaves the stored one as it was and the dialog open.
      EXPECT_EQ(Cfg("pwdzip"), antes);
    }
  }

  // An older release stored one with an accent: other settings are still saved, the password stays.
  app.Exec("update config set pwdzip=? where id=1", {enc.Encripta(QString::fromUtf8("Señal7"))});
  // The restart loads the accented password stored directly in the database into the field, as a
  // workstation of an older release would have left it.
  Restart();
  TfConfig otra;
  otra.show();
  EXPECT_EQ(otra.EdPwdZip->text(), QString::fromUtf8("Señal7"));
  otra.SeCopiasInforme->setValue(5);
  MessageRecorder rec;
  // Saving other settings succeeds with no message while the unchanged accented password is kept
  // as stored.
  EXPECT_TRUE(otra.BbGuardarClick());
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
  EXPECT_EQ(klIni.CopiasInforme, 5);
  EXPECT_EQ(Cfg("pwdzip"), enc.Encripta(QString::fromUtf8("Señal7")));
}

TEST(TfConfig, AFailedDatabaseWriteLeavesEveryStoreAsItWas) {
  TestApp app;
  app.Exec("create exception e_prueba 'Escritura rechazada por la prueba'");
  // The trigger fails any insert or update of the EmailSmtp key, so the save fails in the middle,
  // after the CONFIG row and before the ini file.
  app.Exec("create trigger config2_falla for config2 before insert or update as begin "
           "if (new.opcion = 'EmailSmtp') then exception e_prueba; end");
  // Byte copy of the ini before the save, to prove afterwards it was not rewritten.
  const QByteArray iniAntes = [] {
    QFile f(IniFileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  klConfig->Seguridad.DocBorrar = 0;
  const QString segAntes = Cfg("seg_doc_borrar");
  TfConfig w;
  w.show();
  w.CbSeg[4]->setChecked(true);
  w.SeSeg[4]->setValue(9);
  w.EdEmailSmtp->setText("smtp.example.org");
  w.SeCopiasInforme->setValue(5);
  w.CbSombraActivo->setChecked(true);
  MessageRecorder rec;
  bool esperaAlMensaje = true;
  // Records whether the wait cursor was still on when the error box appeared.
  rec.onMessage = [&](const RecordedMessage&) {
    esperaAlMensaje = QApplication::overrideCursor() != nullptr;
    return 0;
  };
  w.BbGuardarClick();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.Contains("Escritura rechazada por la prueba")) << rec.Texts().join("|").toStdString();
  EXPECT_FALSE(esperaAlMensaje);  // the wait cursor is gone while the box shows
  // The dialog reports Accepted even though the save failed.
  EXPECT_EQ(w.result(), QDialog::Accepted);  // the dialog closes either way
  // The CONFIG row was posted before the failing key: it went back with it.
  EXPECT_EQ(Cfg("seg_doc_borrar"), segAntes);
  EXPECT_EQ(Tdm->IbdConfig.FieldByName("SEG_DOC_BORRAR").AsInt(), 0);
  // The EmailSmtp key keeps whatever value it held before, not the new server.
  EXPECT_EQ(Cfg2("EmailSmtp"), TestApp::Text("select first 1 valorc from config2 where opcion='EmailSmtp'"));
  EXPECT_NE(Cfg2("EmailSmtp"), "smtp.example.org");
  QFile f(IniFileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Neither the ini file nor the in-memory settings take any of the values of the failed save.
  EXPECT_EQ(f.readAll(), iniAntes);
  EXPECT_EQ(klConfig->Seguridad.DocBorrar, 0);
  EXPECT_EQ(klIni.CopiasInforme, 1);
  EXPECT_FALSE(klConfig->Sombra.Activo);
}

// Settings that cannot be read are told without the wait cursor on, and cannot be saved.
TEST(TfConfig, SettingsThatCannotBeReadAreToldWithoutTheWaitCursor) {
  TestApp app;
  // With the CONFIG row gone the dialog cannot load the settings.
  app.Exec("delete from config");
  MessageRecorder rec;
  bool esperaAlMensaje = true;
  rec.onMessage = [&](const RecordedMessage&) {
    esperaAlMensaje = QApplication::overrideCursor() != nullptr;
    return 0;
  };
  TfConfig w;
  w.show();
  // Exactly one message names the missing CONFIG row, shown with no wait cursor, and Guardar stays
  // disabled; the cursor is not left overridden after the dialog is built.
  EXPECT_EQ(rec.Texts(), QStringList{"No se encuentra la configuración de la consulta (CONFIG)."});
  EXPECT_FALSE(esperaAlMensaje);
  EXPECT_FALSE(w.BbGuardar->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// An ini file that cannot be written after the database took the settings: the error names the file
// and says the database kept them, and the program uses what the database now holds.
TEST(TfConfig, AnIniFileThatCannotBeWrittenIsNamedAndTheDatabaseSaveStays) {
  TestApp app;
  const QString ini = IniFileName();
  const QByteArray iniAntes = [&] {
    QFile f(ini);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  klConfig->Seguridad.DocBorrar = 0;
  TfConfig w;
  w.show();
  w.CbSeg[4]->setChecked(true);
  w.SeSeg[4]->setValue(9);
  w.SeCopiasInforme->setValue(5);
  MessageRecorder rec;
  {
    // The ini is made read-only only for the duration of the save; leaving the scope makes it
    // writable again.
    ReadOnlyFile locked(ini);
    w.BbGuardarClick();
  }
  ASSERT_EQ(rec.messages.size(), 1u);
  const QString text = rec.messages[0].text;
  // One error message, naming the ini file and saying the database kept the settings, without the
  // generic failure text.
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Error);
  EXPECT_TRUE(text.contains(ini)) << text.toStdString();
  EXPECT_TRUE(text.contains("Se ha guardado la configuración en la base de datos")) << text.toStdString();
  EXPECT_FALSE(text.contains("No se ha podido guardar la configuración")) << text.toStdString();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  // The database, the in-memory settings and klIni all hold the new values, while the ini file is
  // byte for byte what it was.
  EXPECT_EQ(Cfg("seg_doc_borrar"), "9");
  EXPECT_EQ(klConfig->Seguridad.DocBorrar, 9);
  EXPECT_EQ(klIni.CopiasInforme, 5);
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), iniAntes);
}

// Two workstations with the dialog open: a save writes only what this one changed, so the other's
// limit survives; a setting both changed is refused with the other's value kept.
TEST(TfConfig, TwoWorkstationsSavingKeepEachOthersChanges) {
  TestApp app;
  {
    TfConfig primera;  // the practice's first save fills the row's empty columns
    primera.show();
    // The first save fills the row's empty columns, so later saves start from a complete row.
    ASSERT_TRUE(primera.BbGuardarClick());
  }
  TfConfig w;
  w.show();
  OtroPuesto otro;
  // The other workstation changes a limit this dialog does not touch.
  otro.Exec("update config set seg_visitas_borrar=30 where id=1");
  w.SeCopiasInforme->setValue(3);
  w.CbSeg[4]->setChecked(true);
  w.SeSeg[4]->setValue(12);
  MessageRecorder rec;
  w.BbGuardarClick();
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
  // Both changes survive without any message: the other's limit and this one's new limit.
  EXPECT_EQ(Cfg("seg_visitas_borrar"), "30");
  EXPECT_EQ(Cfg("seg_doc_borrar"), "12");

  TfConfig w2;
  w2.show();
  // The other workstation changes the same limit this dialog changes next, after the dialog was
  // opened.
  otro.Exec("update config set seg_doc_borrar=40 where id=1");
  w2.SeSeg[4]->setValue(15);
  w2.BbGuardarClick();
  // The clash raises one message and the other workstation's 40 stays.
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(Cfg("seg_doc_borrar"), "40");
}

// The dialog shows the settings this workstation read at its start. A setting of the CONFIG row that
// another workstation changed since then is not put back by a save that did not touch it (a user
// saving his local settings, who does not even see the global pages).
TEST(TfConfig, ASaveDoesNotPutBackRowSettingsChangedElsewhereSinceTheStart) {
  TestApp app(7);
  app.AddUser(7, "DRA. PRUEBA", "clave7");
  ReportFonts fonts;
  {
    TfConfig primera;
    primera.show();
    ASSERT_TRUE(primera.BbGuardarClick());
  }
  const TklEncrypt enc;
  OtroPuesto otro;
  // Several CONFIG columns, including two stored encoded, are changed by the other workstation
  // after this one started.
  otro.Exec("update config set seg_visitas_borrar=30, tfontname='Otra Fuente', smspro=1, smsusu='" +
            enc.Encripta("usu-otro") + "', pwdzip='" + enc.Encripta("zip-otro") + "' where id=1");
  {
    TfConfig w;
    w.show();
    // User 7 changes only a per-user key, and the save writes that key under user 7.
    w.CoDobleClic->setCurrentIndex(3);
    MessageRecorder rec;
    ASSERT_TRUE(w.BbGuardarClick());
    EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
  }
  EXPECT_EQ(Cfg2("DobleClicDiarioVisitas", "valori", 7), "3");
  // None of the row's columns changed elsewhere are written back with the values this workstation
  // read at its start.
  EXPECT_EQ(Cfg("seg_visitas_borrar"), "30");
  EXPECT_EQ(Cfg("tfontname"), "Otra Fuente");
  EXPECT_EQ(Cfg("smspro"), "1");
  EXPECT_EQ(Cfg("smsusu"), enc.Encripta("usu-otro"));
  EXPECT_EQ(Cfg("pwdzip"), enc.Encripta("zip-otro"));

  // What the administrator changes here is written, the rest stays as the other left it.
  klConfig->Usuario.Id = -1;
  TfConfig w;
  w.show();
  w.CbSeg[4]->setChecked(true);
  w.SeSeg[4]->setValue(15);
  MessageRecorder rec;
  ASSERT_TRUE(w.BbGuardarClick());
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
  EXPECT_EQ(Cfg("seg_doc_borrar"), "15");
  EXPECT_EQ(Cfg("seg_visitas_borrar"), "30");
  EXPECT_EQ(Cfg("tfontname"), "Otra Fuente");
}

// The per-key settings as well: a save writes only the keys this workstation changed, so that a
// user saving his local settings does not put back the global ones the administrator just changed
// elsewhere; a key both changed is refused with the other's value kept.
TEST(TfConfig, TwoWorkstationsSavingKeepEachOthersKeys) {
  TestApp app;
  {
    TfConfig primera;
    primera.show();
    // The first save stores the two keys the other workstation will then change.
    primera.EdEmailSmtp->setText("smtp.antes.org");
    primera.EdSmsRemitente->setText("ANTES");
    ASSERT_TRUE(primera.BbGuardarClick());
  }
  TfConfig w;
  w.show();
  OtroPuesto otro;
  // The other workstation changes EmailSmtp, which this dialog leaves alone, and SmsRemitente,
  // which it also changes.
  otro.Exec("update config2 set valorc='smtp.otra.org' where usu=0 and opcion='EmailSmtp'");
  otro.Exec("update config2 set valorc='OTRA' where usu=0 and opcion='SmsRemitente'");
  w.SeCopiasInforme->setValue(3);
  w.EdSmsRemitente->setText("MIA");
  MessageRecorder rec;
  w.BbGuardarClick();
  // The untouched key keeps the other's value; the key both changed raises one message and keeps
  // the other's value too.
  EXPECT_EQ(Cfg2("EmailSmtp"), "smtp.otra.org");
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.Contains("modificado o borrado por otro usuario")) << rec.Texts().join("|").toStdString();
  EXPECT_EQ(Cfg2("SmsRemitente"), "OTRA");
}

TEST(TdmConfig, ProgramPathsMustBeAbsoluteAndExist) {
  QTemporaryDir dir;
  const QString texto = dir.filePath("nota.txt");
  QFile f(texto);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  struct Caso {
    QString exe, fbBin;
    bool aceptado;
  };
  // Both paths may be empty; otherwise the program must be an absolute path to an existing
  // executable file and the folder an absolute path to an existing folder. Each refused case
  // breaks one of those rules.
  const Caso casos[] = {
      {"", "", true},
      {"/bin/sh", dir.path(), true},
      {"bin/sh", "", false},             // relative
      {"sh", "", false},                 // a bare name
      {"/no/existe/firma", "", false},   // missing
      {texto, "", false},                // not executable
      {dir.path(), "", false},           // a folder
      {"", "bin", false},                // relative folder
      {"", dir.filePath("falta"), false},
      {"", texto, false},                // a file, not a folder
  };
  for (const Caso& c : casos) {
    // antes is empty, so every non-empty value counts as changed and is checked.
    TConfigValores v, antes;
    v.cfg.Tablet.Exe = c.exe;
    v.cfg.Rutas.FbBin = c.fbBin;
    EXPECT_EQ(TdmConfig::CompruebaRutas(v, antes).isEmpty(), c.aceptado)
        << c.exe.toStdString() << " | " << c.fbBin.toStdString();
  }
  // A value already stored is not refused again (the dialog shows it unchanged to other users).
  TConfigValores v;
  // A value equal to the previous one passes even though this path would be refused on this
  // system.
  v.cfg.Tablet.Exe = "C:\\Firma\\firma.exe";
  EXPECT_TRUE(TdmConfig::CompruebaRutas(v, v).isEmpty());
}

TEST(TfConfig, ARefusedProgramPathKeepsTheDialogOpenAndSavesNothing) {
  TestApp app;
  TfConfig w;
  w.show();
  w.EdTabletExe->setText("firma/firma");
  w.SeCopiasInforme->setValue(4);
  MessageRecorder rec;
  // A relative program path is refused with one message, the dialog stays open and neither the ini
  // path nor CopiasInforme, still 1, is written.
  EXPECT_FALSE(w.BbGuardarClick());
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.messages[0].text.startsWith("El programa de la tableta debe ser la ruta completa"));
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(TklIniFile(IniFileName()).ReadString("Tablet", "Exe"), "");
  EXPECT_EQ(klIni.CopiasInforme, 1);
  w.EdTabletExe->setText("");
  // A missing Firebird/bin folder is refused in the same way, with its own message.
  w.EdPathFbBin->setText("/no/existe/bin");
  EXPECT_FALSE(w.BbGuardarClick());
  EXPECT_TRUE(rec.messages.back().text.startsWith("El directorio Firebird/bin debe ser la ruta completa"));
  w.reject();
}

TEST(TfConfig, ABackupFolderThatDoesNotExistIsEmptied) {
  TestApp app;
  TfConfig w;
  w.show();
  MessageRecorder rec;
  w.EdPathGbk->setText("/no/existe/copias");
  // Leaving the field with a folder that does not exist warns once and empties the field.
  w.PathGbkExit();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "El directorio /no/existe/copias no existe.");
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
  EXPECT_EQ(w.EdPathGbk->text(), "");
  w.EdPathGbk->setText(app.folder.Path());
  // An existing folder is kept and raises no message.
  w.PathGbkExit();
  EXPECT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(w.EdPathGbk->text(), app.folder.Path());
  w.reject();
}

// Each design button warns where the template must be saved, then opens the designer on the file of
// the templates folder with one real row of its labels; Cancel opens nothing, a missing file says so.
TEST(TfConfig, DesignButtonsOpenTheDesignerOnTheTemplateWithARealRow) {
  TestApp app;
  // The patient and the visit carry different policies, so the visit label can be told apart from
  // the patient label.
  app.Exec("insert into pacientes (historia, nombre, app1, appnom, poliza) values (120, 'ANA', 'RUIZ', 'RUIZ, ANA', 'P-1')");
  app.Exec("insert into visitas (id, historia, fecha, medico, poliza) values (7, 120, '2026-03-02 10:00', 1, 'V-9')");
  const QString carpeta = klIni.Fr3Folder();
  QDir().mkpath(carpeta);
  // Writes the built-in patient and visit label templates to the templates folder and removes the
  // prescription template, to check the missing-file message.
  for (const char* f : {"EtiquetaPaciente.fr3", "EtiquetaVisita.fr3"}) {
    QFile out(carpeta + f);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(BuiltInTemplateContent(f));
  }
  QFile::remove(carpeta + "Recetasof.fr3");
  TfConfig w;
  w.show();
  struct Abierto {
    QString fichero, nombre, poliza;
  };
  std::vector<Abierto> abiertos;
  // Disenador returns a replaceable function; the previous one is kept and put back at the end so
  // the real designer is used again.
  const auto previo = TfConfig::Disenador();
  TfConfig::Disenador() = [&](QWidget*, const QString& fichero, TklReport* r, QString*) {
    report::ReportData* d = r->Bindings().dataSets.value("etiquetas");
    Abierto a{fichero, {}, {}};
    if (d && d->RowCount() == 1) {
      a.nombre = d->Value(0, "NOMBRE").toString();
      a.poliza = d->Value(0, "POLIZA").toString();
    }
    abiertos.push_back(a);
    return true;
  };
  MessageRecorder rec;
  // The first warning is answered Cancel, so no designer opens.
  rec.Answer(mbCancel);
  w.BbDisEtiPac->click();
  EXPECT_TRUE(abiertos.empty());
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "Si modifica esta plantilla debe guardarla en la\ncarpeta donde están las plantillas, en "
                                  "este caso:\n\n" + carpeta + "\n\ny reemplazar el archivo EtiquetaPaciente.fr3");
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
  // Without a queued Cancel the warnings go through and each button opens its template.
  w.BbDisEtiPac->click();
  w.BbDisEtiVis->click();
  ASSERT_EQ(abiertos.size(), 2u);
  EXPECT_EQ(abiertos[0].fichero, carpeta + "EtiquetaPaciente.fr3");
  EXPECT_EQ(abiertos[0].nombre, "ANA");
  EXPECT_EQ(abiertos[0].poliza, "P-1");
  EXPECT_EQ(abiertos[1].fichero, carpeta + "EtiquetaVisita.fr3");
  EXPECT_EQ(abiertos[1].poliza, "V-9");  // the visit's policy, not the patient's
  rec.messages.clear();
  w.BbDisRecetas->click();
  // A template that is missing gives a single message and opens no designer.
  EXPECT_EQ(rec.Texts(), QStringList({"No se ha encontrado la plantilla " + carpeta + "Recetasof.fr3"}));
  EXPECT_EQ(abiertos.size(), 2u);
  TfConfig::Disenador() = previo;
  w.reject();
}

// "Probar" sends the test message with the values on the page (not the saved ones) to the address
// asked for, and shows the dialogue with the outcome; a server that does not answer gives the error
// lines. The address typed is proposed the next time.
TEST(TfConfig, TheEmailTestSendsWithThePagesValuesAndShowsTheDialogue) {
  TestApp app;
  TfConfig w;
  w.show();
  // A local plain SMTP server collects the message sent.
  SmtpSink sink(SmtpSink::Mode::Plain);
  w.EdEmailSmtp->setText("127.0.0.1");
  w.SeEmailPuerto->setValue(sink.Port());
  w.EdEmailUsuario->setText("");
  w.EdEmailOrigen->setText("consulta@clinica.test");
  w.CbEmailSSL->setChecked(false);
  QStringList propuestas, registros;
  // Answers the address box, then reads and closes the log window.
  const auto responde = [&](const QString& destino) {
    // The single-shot timer runs once the address box has entered its modal loop.
    QTimer::singleShot(0, [&, destino] {
      auto* box = qobject_cast<TfInputbox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), "Test SMTP");
      EXPECT_EQ(box->Label1->text(), "Introduzca el email de destino");
      // Records the address proposed by the box before typing the new one.
      propuestas << box->Edit1->text();
      box->Edit1->setText(destino);
      // The log window turns modal once the message has gone.
      auto* espera = new QTimer(box->parent());
      QObject::connect(espera, &QTimer::timeout, [&, espera] {
        auto* log = qobject_cast<TfWinmemo*>(QApplication::activeModalWidget());
        if (!log) return;
        // Found: the poller removes itself, records the dialogue and closes the window.
        espera->deleteLater();
        EXPECT_EQ(log->windowTitle(), "Probando configuración SMTP");
        registros << log->Memo1->toPlainText();
        log->reject();
      });
      espera->start(20);
      box->BbGuardar->click();
    });
  };
  responde("ana@correo.test");
  w.ProbarEmail();
  ASSERT_EQ(sink.messages.size(), 1);
  EXPECT_EQ(sink.messages[0].rcpt, QList<QByteArray>({"<ana@correo.test>"}));
  const QByteArray data = sink.messages[0].data;
  EXPECT_TRUE(data.contains("Subject: Probando smtp desde Clinora")) << data.constData();
  EXPECT_TRUE(data.contains("Clinora")) << data.constData();
  ASSERT_EQ(registros.size(), 1);
  EXPECT_TRUE(registros[0].trimmed().endsWith("\n\nOk -> Email enviado correctamente.")) << registros[0].toStdString();
  // The dialogue shown: the protocol's lines, none of the transfer library's own trace.
  EXPECT_TRUE(registros[0].contains("smtp : > MAIL FROM:<consulta@clinica.test>")) << registros[0].toStdString();
  // Every non-empty line of the dialogue is either one of the four lines the dialog writes itself
  // or a protocol line prefixed "smtp : ".
  for (const QString& l : registros[0].split('\n', Qt::SkipEmptyParts)) {
    const bool propia = QStringList{"Conectando...", "Enviando a ana@correo.test", "Desconectando...",
                                    "Ok -> Email enviado correctamente."}
                            .contains(l);
    EXPECT_TRUE(propia || l.startsWith("smtp : ")) << l.toStdString();
  }
  // With the server closed the second attempt fails and the dialogue ends with the two error
  // lines.
  sink.close();
  responde("ana@correo.test");
  w.ProbarEmail();
  ASSERT_EQ(registros.size(), 2);
  EXPECT_TRUE(registros[1].trimmed().endsWith("ERROR -> No se ha podido enviar el email.\nERROR -> Compruebe que tiene conexión a "
                                    "Internet y revise su configuración SMTP"))
      << registros[1].toStdString();
  // The first box proposed nothing; the second proposed the address typed the first time.
  EXPECT_EQ(propuestas, QStringList({"", "ana@correo.test"}));
  w.reject();
}

TEST(TfConfig, TheShadowTestSaysWhenShadingIsOff) {
  TestApp app;
  TfConfig w;
  w.show();
  MessageRecorder rec;
  // With shading off the test button only says so.
  w.CbSombraActivo->setChecked(false);
  w.BbProbarSombra->click();
  EXPECT_EQ(rec.messages.back().text, "No tiene activado el sombreado.");
  w.reject();
}

TEST(TfConfig, AConsentSwitchThatIsNeitherYesNorNoBecomesNo) {
  TestApp app;
  // A null consent column is neither S nor N.
  app.Exec("update config set lopd=null where id=1");
  {
    TfConfig w;
    w.show();
    EXPECT_FALSE(w.CbLopd->isChecked());
    w.reject();
  }
  // Opening and rejecting the dialog already writes N to the column, without any save.
  EXPECT_EQ(Cfg("lopd"), "N");
}

TEST(TdmConfig, LogoFilesAreReadByTheirExtension) {
  QTemporaryDir dir;
  const QByteArray jpeg = ImageBytes(8, 6, "JPEG"), bmp = ImageBytes(8, 6, "BMP"), png = ImageBytes(8, 6, "PNG");
  struct Caso {
    const char* nombre;
    const QByteArray& contenido;
    bool aceptado;
  };
  // JPEG files are accepted by extension in any case, .jpg or .jpeg, as are bitmaps; PNG is
  // refused.
  const Caso casos[] = {{"logo.jpg", jpeg, true},  {"logo.JPEG", jpeg, true}, {"logo.jpeg", jpeg, true},
                        {"logo.Jpg", jpeg, true},  {"logo.bmp", bmp, true},   {"logo.png", png, false}};
  for (const Caso& c : casos) {
    QFile f(dir.filePath(c.nombre));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.contenido);
    f.close();
    QByteArray bytes;
    QString error;
    EXPECT_EQ(TdmConfig::LeeLogo(f.fileName(), &bytes, &error), c.aceptado) << c.nombre;
    if (!c.aceptado) continue;
    // Accepted images are returned as bitmaps of the same size, so their bytes begin with BM.
    EXPECT_TRUE(bytes.startsWith("BM")) << c.nombre;  // kept as a bitmap
    EXPECT_EQ(QImage::fromData(bytes).size(), QSize(8, 6)) << c.nombre;
  }
  QByteArray bytes;
  QFile::copy(dir.filePath("logo.bmp"), dir.filePath("copia.bmp"));
  ASSERT_TRUE(TdmConfig::LeeLogo(dir.filePath("copia.bmp"), &bytes, nullptr));
  // A bitmap comes back byte for byte unchanged.
  EXPECT_EQ(bytes, bmp);  // a bitmap is stored unchanged
}

TEST(TfConfigPruebas, StoresOneGlobalRowPerTickedKind) {
  TestApp app;
  // A row for user 5 and a global row both enable the effort test kind.
  app.Exec("insert into config2 (id,emp,usu,opcion,valorc) values (gen_id(idconfig,1),0,5,'configPruebas','miEsfuerzo')");
  app.Exec("insert into config2 (id,emp,usu,opcion,valorc) values (gen_id(idconfig,1),0,0,'configPruebas','miEsfuerzo')");
  TfConfigPruebas w;
  // The list has four kinds; the fourth is ticked from the stored row.
  ASSERT_EQ(w.ClbPruebas->count(), 4);
  EXPECT_EQ(w.ClbPruebas->item(3)->text(), "Prueba de esfuerzo");
  EXPECT_TRUE(w.ClbPruebas->Checked(3));
  EXPECT_FALSE(w.ClbPruebas->Checked(0));
  w.ClbPruebas->SetChecked(3, false);
  w.ClbPruebas->SetChecked(0, true);
  w.ClbPruebas->SetChecked(2, true);
  MessageRecorder rec;
  // The save removes both stored effort rows, user 5's included, and adds one global row for each
  // of the first and third kinds, which shows the first kind's key is miAlerPrick and the third's
  // miAlerVacunas.
  w.BbGuardarClick();
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(app.Count("select count(*) from config2 where opcion='configPruebas' and valorc='miEsfuerzo'"), 0);
  EXPECT_EQ(app.Count("select count(*) from config2 where opcion='configPruebas'"), 2);
  EXPECT_EQ(app.Count("select count(*) from config2 where opcion='configPruebas' and emp=0 and usu=0 and "
                      "valorc in ('miAlerPrick','miAlerVacunas')"),
            2);
  // A new window reads the two rows back as the first and third ticks.
  TfConfigPruebas otra;
  EXPECT_TRUE(otra.ClbPruebas->Checked(0));
  EXPECT_FALSE(otra.ClbPruebas->Checked(1));
  EXPECT_TRUE(otra.ClbPruebas->Checked(2));
}

// Two workstations with the window open: a save changes only the kinds this one ticked or unticked,
// so a kind the other enabled meanwhile stays enabled.
TEST(TfConfigPruebas, ASaveKeepsTheKindsAnotherWorkstationChangedMeanwhile) {
  TestApp app;
  app.Exec("insert into config2 (id,emp,usu,opcion,valorc) values (gen_id(idconfig,1),0,0,'configPruebas','miEsfuerzo')");
  TfConfigPruebas w;
  OtroPuesto otro;
  // After this window read the list, the other workstation enables the vaccine kind and disables
  // the effort kind.
  otro.Exec("insert into config2 (id,emp,usu,opcion,valorc) values (gen_id(idconfig,1),0,0,'configPruebas','miAlerVacunas')");
  otro.Exec("delete from config2 where opcion='configPruebas' and valorc='miEsfuerzo'");
  w.ClbPruebas->SetChecked(0, true);
  MessageRecorder rec;
  w.BbGuardarClick();
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
  // The save adds only the kind ticked here; the vaccine kind the other enabled stays, and the
  // effort kind, not unticked here, is not added back.
  EXPECT_EQ(TestApp::Text("select list(valorc, ',') from (select valorc from config2 where opcion='configPruebas' "
                          "order by valorc)"),
            "miAlerPrick,miAlerVacunas");
}
