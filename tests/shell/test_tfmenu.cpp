/*
 * Tests the main window TfMenu through real logins. Building a TfMenu shows the login, and
 * swMedicoOk tells whether it was accepted. The tests cover menu rights read from menusu and items
 * enabled by the ShellRegistry's handlers. They also cover the notepad kept in Notas.rtf with its
 * colour in the ini file, automatic backups, the exit's log row, the patient list's background
 * copy, and the web-agenda sync blocking the close. Each test opens a TestApp and answers the
 * login with AnswerLogin or AdminLogin before building the window. MessageRecorder collects the
 * boxes shown while it lives.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include "admin/tfaccesomenu.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/menumap.h"
#include "core/msgbox.h"
#include "core/shellregistry.h"
#include "core/tflogin.h"
#include "core/tklconfig.h"
#include "core/tklinifile.h"
#include "core/tklpassword.h"
#include "core/widgets/tklchecklistbox.h"
#include "features.h"
#include "patients/tfpacientes.h"
#include "patients/tklindicepac.h"
#include "patients/tpacientesmodel.h"
#include "shell/tfmenu.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// The administrator, without a password.
struct AdminLogin {
  // With AdminSinContrasena set, the login accepts the administrator without a password; the
  // destructor clears it so later tests are not affected.
  AdminLogin() { TfLogin::AdminSinContrasena = [] { return true; }; }
  ~AdminLogin() { TfLogin::AdminSinContrasena = nullptr; }
  // Called before each TfMenu is built, since every window shows its own login.
  void Next() const { AnswerLoginAsAdministrator(); }
};

// Walks MainMenuMap and keeps the enabled leaf items, skipping entries without a parent, submenus
// and separators (caption "-"). The result is sorted so it compares against a fixed list.
QStringList EnabledItems(const TfMenu& menu) {
  QStringList out;
  for (const MenuEntry& e : MainMenuMap()) {
    if (!e.parent || e.submenu || QString::fromUtf8(e.caption) == QLatin1String("-")) continue;
    if (menu.Item(e.name)->isEnabled()) out << e.name;
  }
  out.sort();
  return out;
}

// Counts rows in the activity log for one action and user, with both values bound as parameters.
int LogRows(int accion, int user) { return TestApp::LogCount("accion=? and usuario=?", {accion, user}); }

}  // namespace

TEST(TfMenu, LogsInThroughTheRealWindowAndAppliesMenuRights) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "clave7");
  // Each menusu row takes an item away from user 7, so both of these items must be hidden.
  app.Exec("insert into menusu (idusu,opcion) values (7,'Facturacin1')");
  app.Exec("insert into menusu (idusu,opcion) values (7,'miAyuda')");
  AnswerLogin("DR. SIETE", "clave7");
  // FeaturesWithout leaves out one handler, so its item stays disabled while the others work.
  TfMenu menu(FeaturesWithout("miDiariodecobros"));
  ASSERT_TRUE(menu.swMedicoOk);
  menu.show();
  EXPECT_EQ(menu.windowTitle(), "DR. SIETE");
  EXPECT_FALSE(menu.Item("Facturacin1")->isVisible());
  EXPECT_FALSE(menu.Item("miAyuda")->isVisible());
  EXPECT_TRUE(menu.Item("miSalir")->isVisible());
  // The administrator's item is hidden from user 7, while changing one's own password is offered
  // to user 7 and, in the next test, hidden from the administrator.
  EXPECT_FALSE(menu.Item("miAdministrador")->isVisible());
  EXPECT_TRUE(menu.Item("miCambiarmicontrasea")->isVisible());
  EXPECT_TRUE(menu.Item("miPacientes")->isEnabled());
  EXPECT_TRUE(menu.Item("miVisitas")->isEnabled());
  EXPECT_TRUE(menu.Item("miListadoVisitas")->isEnabled());
  EXPECT_FALSE(menu.Item("miDiariodecobros")->isEnabled());  // this program is built without its window
  EXPECT_EQ(menu.Item("miVisitas")->objectName(), "miVisitas");
  menu.close();
  // Closing the window writes exactly one row with action 2 for user 7.
  EXPECT_EQ(LogRows(2, 7), 1);
}

TEST(TfMenu, TheAdministratorSeesEveryMenu) {
  TestApp app;
  // A menusu row for the administrator (-1) does not hide miAyuda; the administrator still sees
  // every menu.
  app.Exec("insert into menusu (idusu,opcion) values (-1,'miAyuda')");
  AdminLogin admin;
  admin.Next();
  TfMenu menu(Features());
  ASSERT_TRUE(menu.swMedicoOk);
  menu.show();
  EXPECT_TRUE(menu.Item("miAdministrador")->isVisible());
  EXPECT_TRUE(menu.Item("miAyuda")->isVisible());
  EXPECT_FALSE(menu.Item("miCambiarmicontrasea")->isVisible());
}

TEST(TfMenu, TheNotepadKeepsItsTextAcrossStarts) {
  TestApp app;
  AdminLogin admin;
  {
    admin.Next();
    TfMenu menu(Features());
    // Closing the window stores the notes and the window's size, which the second start reads
    // back.
    menu.MemoNotas->textCursor().insertHtml("<p><b>Llamar</b> al laboratorio</p>");  // as typed
    menu.resize(700, 500);
    menu.close();
  }
  {
    admin.Next();
    TfMenu menu(Features());
    EXPECT_TRUE(menu.MemoNotas->toPlainText().contains("Llamar al laboratorio"));
    QTextCursor c = menu.MemoNotas->document()->find("Llamar");
    EXPECT_TRUE(c.charFormat().font().bold());  // rich text survives the file
    EXPECT_EQ(menu.size(), QSize(700, 500));    // the window's layout comes back too
    menu.MemoNotas->selectAll();
    menu.MemoNotas->textCursor().insertText("Segunda nota");
    // GuardarNotas saves at once and reports success; the third start shows only this text.
    EXPECT_TRUE(menu.GuardarNotas());
  }
  {
    admin.Next();
    TfMenu menu(Features());
    EXPECT_EQ(menu.MemoNotas->toPlainText().trimmed(), "Segunda nota");  // the last save wins
  }
}

// A save that cannot be completed (a full disk) leaves the notes saved before as they were.
TEST(TfMenu, AFailedNotepadSaveKeepsTheNotesSavedBefore) {
  TestApp app;
  AdminLogin admin;
  admin.Next();
  TfMenu menu(Features());
  menu.MemoNotas->textCursor().insertText("Nota guardada");
  ASSERT_TRUE(menu.GuardarNotas());
  QFile notas(app.folder.File("Notas.rtf"));
  ASSERT_TRUE(notas.open(QIODevice::ReadOnly));
  const QByteArray saved = notas.readAll();
  notas.close();
  // 20000 characters make the new file far larger than the old size plus 100 bytes allowed below.
  menu.MemoNotas->textCursor().insertText(QString(20000, 'x'));
  MessageRecorder rec;
  {
    // The size limit holds only for this block, so only this save meets it.
    FileSizeLimit full(saved.size() + 100);
    EXPECT_FALSE(menu.GuardarNotas());
  }
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.messages[0].text.startsWith("Ha ocurrido un error al guardar el bloc de notas.\n\n"));
  // The document stays marked as modified and the file keeps its old bytes exactly.
  EXPECT_TRUE(menu.MemoNotas->document()->isModified());
  ASSERT_TRUE(notas.open(QIODevice::ReadOnly));
  EXPECT_EQ(notas.readAll(), saved);
}

// The notepad's colour is kept in the ini file: a file that cannot be written is named in an error,
// and the colour chosen stays on screen.
TEST(TfMenu, ANotepadColourTheIniFileCannotKeepIsReported) {
  TestApp app;
  AdminLogin admin;
  admin.Next();
  TfMenu menu(Features());
  const QString ini = IniFileName();
  // The stored value before the attempt, used to show that the refused write changed nothing.
  const QString before = TklIniFile(ini).ReadString("Config", "MemoColor");
  auto elige = [&](const QColor& c) {
    // WhenModal answers the colour dialog as soon as it opens, choosing c and accepting, so the
    // click below returns without waiting for a person.
    WhenModal<QColorDialog>([c](QColorDialog* d) {
      d->setCurrentColor(c);
      d->accept();
    });
    menu.findChild<QPushButton*>("acColorFondo")->click();
  };
  MessageRecorder rec;
  {
    // The ini file is read-only only inside this block.
    ReadOnlyFile locked(ini);
    elige(QColor(255, 255, 200));
  }
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Error);
  EXPECT_TRUE(rec.messages[0].text.contains(ini)) << rec.messages[0].text.toStdString();
  EXPECT_TRUE(rec.messages[0].text.startsWith("No se ha podido guardar el color de fondo del bloc de notas"))
      << rec.messages[0].text.toStdString();
  EXPECT_EQ(TklIniFile(ini).ReadString("Config", "MemoColor"), before);
  // The chosen colour is shown in the notepad even though it could not be stored.
  EXPECT_EQ(menu.MemoNotas->palette().color(QPalette::Base), QColor(255, 255, 200));

  // Writable again, the colour is stored without a word.
  rec.messages.clear();
  elige(QColor(200, 255, 255));
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
  // The stored integer matches klIni.MemoColor, the setting held in memory.
  EXPECT_EQ(TklIniFile(ini).ReadInteger("Config", "MemoColor", 0), klIni.MemoColor);
  EXPECT_NE(TklIniFile(ini).ReadString("Config", "MemoColor"), before);
}

TEST(TfMenu, ADeniedMenuIsGoneAtTheNextLogin) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "clave7");
  {
    MessageRecorder rec;
    // The rights editor: it selects Facturacin1, unchecks DR. SIETE there and saves, which takes
    // the item away from that user.
    TfAccesomenu w;
    w.FormShow();
    w.SelectNode(w.Tree().Find("Facturacin1"));
    const auto items = w.ClbUsuarios->findItems("DR. SIETE", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    items[0]->setCheckState(Qt::Unchecked);
    w.BbGuardarClick();
    w.reject();
  }
  AnswerLogin("DR. SIETE", "clave7");
  TfMenu menu(Features());
  ASSERT_TRUE(menu.swMedicoOk);
  menu.show();
  EXPECT_FALSE(menu.Item("Facturacin1")->isVisible());
  // miIVA is hidden as well, while ablas1 stays visible.
  EXPECT_FALSE(menu.Item("miIVA")->isVisible());
  EXPECT_TRUE(menu.Item("ablas1")->isVisible());
  // These items stay enabled for the user after the change.
  for (const char* item : {"miMedicos", "miTeclasdetexto", "miCambiarmicontrasea", "miAccesoamenu",
                           "miCambiocontraseaadministrador"})
    EXPECT_TRUE(menu.Item(item)->isEnabled()) << item;
  menu.close();
}

TEST(TfMenu, OnlyItemsWithAHandlerAreEnabled) {
  TestApp app;
  AdminLogin admin;
  {
    admin.Next();
    // An empty registry enables only the shell's own two items; every other item needs a handler.
    TfMenu menu(ShellRegistry{});
    EXPECT_EQ(EnabledItems(menu), QStringList({"miAyuda", "miSalir"}));  // the shell's own
  }
  admin.Next();
  TfMenu menu(Features());
  // With the full registry, exactly the items that have handlers are enabled, listed here in
  // sorted order.
  EXPECT_EQ(EnabledItems(menu),
            QStringList({"miAccesoamenu", "miAcercade", "miAgenda", "miAgendas", "miAlerEpicutaneas", "miAlerPrick",
                         "miAlerVacunas", "miAumentarBaremos", "miAyuda", "miBaremos", "miCambiarmicontrasea", "miCambiocontraseaadministrador",
                         "miCitaOnline", "miConfigPruebas", "miConfiguracion", "miCopiadeseguridad", "miCopiarBaremos", "miCpPacientes",
                         "miCpVisitas", "miDiagnsticoscodificados", "miDiariodecobros", "miDiariodefacturacion", "miDocumentos", "miEmailEnviados",
                         "miEmpresasAutonomos", "miEnviarSMS", "miEstDiag", "miEtiquetasDoc", "miExportarDatos2", "miExportardatos",
                         "miFacturacionmensual", "miFacturacionpormedico", "miFacturacionpormes", "miFacturacionporseguro", "miFacturarperiodo", "miFacturaspendientesdecobro",
                         "miFormasdePago", "miFormularios", "miHistoriaClinica", "miHonorarios", "miHonorariosListado", "miIVA",
                         "miImportarCIE10", "miImportarficheroXML", "miImpresos", "miImprimirFacturas", "miInformes", "miIntroducciondecobros",
                         "miLOPD", "miLimpieza", "miListPaxVisitados", "miListadoPacientes", "miListadoVisitas", "miListadoderecetas",
                         "miMedicamentos", "miMedicos", "miNetcita", "miNumeros", "miOrdenarplantillas", "miPacientes",
                         "miPacientespormedico", "miPacientespormes", "miPacientesporseguro", "miParrafos", "miPiedepagina", "miPlantillas",
                         "miRectificarHistorias", "miRelacindeservicios", "miRestaurarCopiadeseguridad", "miSMSEnviados", "miSalir", "miSeguros",
                         "miServicios", "miSituacionPax", "miTeclasdetexto", "miVerLog", "miVisitas", "miVisitaspendientesdefacturar"}));
}

TEST(TfMenu, AFeaturesItemRunsItsHandlerWithTheMenuAsOwner) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "clave7");  // "Visitas" needs an active doctor
  AdminLogin admin;
  ShellRegistry r;
  QWidget* owner = nullptr;
  // The handler records the widget it is given; triggering the item must pass the menu window
  // itself.
  r.AddMenuHandler("miVisitas", [&](QWidget* w) { owner = w; });
  admin.Next();
  TfMenu menu(r);
  ASSERT_TRUE(menu.Item("miVisitas")->isEnabled());
  menu.Item("miVisitas")->trigger();
  EXPECT_EQ(owner, &menu);
}

TEST(TfMenu, AHandlersDatabaseErrorShowsItsBoxAndTheProgramGoesOn) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "clave7");
  AdminLogin admin;
  ShellRegistry r = Features();
  int runs = 0;
  // Every run throws a db::Error of kind kServerError, standing for a lost connection.
  r.AddMenuHandler("miVisitas", [&](QWidget*) {
    ++runs;
    throw db::Error("Se ha perdido la conexión con la base de datos.", db::kServerError);
  });
  admin.Next();
  TfMenu menu(r);
  menu.show();
  MessageRecorder rec;
  menu.Item("miVisitas")->trigger();
  ASSERT_EQ(rec.messages.size(), 1u);
  // The box names the error type EDatabaseServerError for the kServerError kind, followed by the
  // error's own text.
  EXPECT_EQ(rec.messages[0].text, "Ha ocurrido un error :\n\nTipo : EDatabaseServerError\n"
                                  "Error : Se ha perdido la conexión con la base de datos.");
  EXPECT_EQ(rec.messages[0].title, "Error");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Error);
  // The window stays open, the event loop runs and the item works again.
  bool looped = false;
  QTimer::singleShot(0, [&] { looped = true; });
  // qWait runs the event loop for 20 ms; the single shot firing shows the loop is still running
  // after the exception.
  QTest::qWait(20);
  EXPECT_TRUE(looped);
  EXPECT_TRUE(menu.isVisible());
  menu.Item("miVisitas")->trigger();
  // Each trigger runs the handler once and shows one box, so there are two of each.
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(rec.messages.size(), 2u);
}

TEST(TfMenu, AutomaticBackupOnEntryFollowsTheItemsRightAndOnExitAlways) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "clave7");
  // This row takes miCopiadeseguridad away from user 7, so no backup is made at that user's login.
  app.Exec("insert into menusu (idusu,opcion) values (7,'miCopiadeseguridad')");
  const QString b = app.folder.File("copias");
  QDir().mkpath(b);
  TklIniFile ini(IniFileName());
  // Backups go to PathGbk, one subfolder each, which backups counts.
  ini.WriteString("Config", "PathGbk", b);
  ini.WriteBool("Config", "AutoBackupIn", true);
  auto backups = [&] { return QDir(b).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
  {
    AnswerLogin("DR. SIETE", "clave7");
    TfMenu menu(Features());
    menu.show();
    EXPECT_EQ(backups(), 0);  // the item is denied to this user
    menu.close();
  }
  {
    AdminLogin admin;
    admin.Next();
    TfMenu menu(Features());
    menu.show();
    ASSERT_EQ(backups(), 1);
    menu.close();
  }
  const QString first = QDir(b).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
  // A backup folder holds logs.gbk; the folder is then removed so the exit check starts from zero.
  EXPECT_TRUE(QFile::exists(b + "/" + first + "/logs.gbk"));
  QDir(b + "/" + first).removeRecursively();
  ini.WriteBool("Config", "AutoBackupIn", false);
  // The backup on exit is made even for user 7, who lacks the item: none after showing, one after
  // closing.
  ini.WriteBool("Config", "AutoBackupOut", true);
  AnswerLogin("DR. SIETE", "clave7");
  TfMenu menu(Features());
  menu.show();
  EXPECT_EQ(backups(), 0);
  menu.close();
  EXPECT_EQ(backups(), 1);
}

// The activity log refusing the exit's row: its box shows and the rest of the exit still happens.
TEST(TfMenu, AnExitTheActivityLogRefusesStillSavesTheNotes) {
  TestApp app;
  AdminLogin admin;
  admin.Next();
  TfMenu menu(Features());
  menu.show();
  menu.MemoNotas->textCursor().insertText("Nota de hoy");
  // Another workstation holds the log's table: the program's write, which does not wait, is refused.
  db::Database logs;
  // A write transaction holding an uncommitted insert keeps the log table locked while the window
  // closes.
  logs.Open(klIni.LogDbPath());
  db::Transaction tr(logs, db::TxMode::Write);
  db::Query(tr, "insert into tabla (accion) values (99)").Execute();
  MessageRecorder rec;
  bool closed = false;
  // close must neither throw nor be refused, even though writing the log row fails.
  EXPECT_NO_THROW(closed = menu.close());
  EXPECT_TRUE(closed);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.messages[0].text.contains("lock conflict")) << rec.messages[0].text.toStdString();
  QFile notas(app.folder.File("Notas.rtf"));
  ASSERT_TRUE(notas.open(QIODevice::ReadOnly));
  // The notes were still saved after the log refused its row.
  EXPECT_TRUE(notas.readAll().contains("Nota de hoy"));
}

// The patient list's copy in memory starts loading at the login, in the background: a list opened
// at once is answered by the server, and once the copy is there the list answers from it.
TEST(TfMenu, TheLoginStartsLoadingThePatientListsCopy) {
  TestApp app;
  // Three patients with histories 1 to 3; the list should show exactly these keys.
  for (int h = 1; h <= 3; ++h)
    app.Exec("insert into pacientes (historia,nombre,app1,apellidos,appnom) values (?,'ANA',?,?,?)",
             {h, QString("RUIZ%1").arg(h), QString("RUIZ%1").arg(h), QString("RUIZ%1, ANA").arg(h)});
  TklIndicePac* copia = TklIndicePac::Instancia();
  // Descarta drops any copy left from earlier, so the checks start with none.
  copia->Descarta();
  {
    // The rejected login leaves swMedicoOk false, and no load may start then.
    WhenModal<TfLogin>([](TfLogin* login) { login->reject(); });
    TfMenu menu(Features());
    ASSERT_FALSE(menu.swMedicoOk);
    EXPECT_FALSE(copia->Cargando() || copia->Indice()) << "loading without a login";
  }
  AdminLogin admin;
  admin.Next();
  TfMenu menu(Features());
  ASSERT_TRUE(menu.swMedicoOk);
  ASSERT_TRUE(copia->Cargando()) << "the copy did not start loading at the login";
  MessageRecorder rec;
  {
    // Opened while the copy is still loading, the list has no index and reads from the server, yet
    // shows the same keys.
    TfPacientes w;  // before the copy has been taken over
    EXPECT_EQ(copia->Indice(), nullptr);
    EXPECT_EQ(w.Modelo->Claves(), (std::vector<int>{1, 2, 3}));
  }
  // EsperaCarga waits for the load and returns true once it has finished; the copy then counts the
  // three patients.
  ASSERT_TRUE(copia->EsperaCarga());
  EXPECT_EQ(copia->Indice()->Cuenta(), 3);
  TfPacientes w;
  EXPECT_EQ(w.Modelo->Claves(), (std::vector<int>{1, 2, 3}));
  // Dropped at the end so later tests start without a copy.
  copia->Descarta();
}

// clinora's main window lends its status panel 1 to the web synchronisation and refuses to close
// while a run goes on.
TEST(TfMenu, RefusesToCloseWhileTheWebAgendaSynchronises) {
  TestApp app;
  AdminLogin admin;
  admin.Next();
  bool sincronizando = true;
  {
    TfMenu menu(Features());
    // SyncMenu is shared with the web synchronisation: while the menu lives, its Panel is the
    // menu's StatusPanel[1].
    EXPECT_EQ(SyncMenu().Panel, menu.StatusPanel[1]);
    // Sincronizando now reads the local flag, so the test decides when a run is in progress.
    SyncMenu().Sincronizando = [&] { return sincronizando; };
    menu.show();
    MessageRecorder rec;
    // The first close is refused with a single message and the window stays visible.
    menu.close();
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(rec.Texts(), QStringList({"El programa está sincronizando la agenda web.\n\nEspere a que finalice."}));
    sincronizando = false;
    menu.close();
    EXPECT_FALSE(menu.isVisible());
  }
  // Destroying the menu clears the panel; SyncMenu is then reset so the lambda capturing a local
  // does not outlive the test.
  EXPECT_EQ(SyncMenu().Panel, nullptr);
  SyncMenu() = {};
}
