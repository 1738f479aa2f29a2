// The "Agenda web" window on a database made by the program's own creation code: the history and its
// clean-up, each agenda's web settings, the service address, the resynchronisation of one agenda;
// and clinora's end of a run.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "agenda/agendafeature.h"
#include "agenda/tdma.h"
#include "agenda/tfnetcita.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/pwdnetcita.h"
#include "core/shellregistry.h"
#include "core/tklconfig.h"
#include "core/tsync.h"
#include "testenv.h"

namespace {

// Shorthand for TestApp::Text, so each comparison below reads one text value from the test
// database.
QString Text(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::Text(sql, params); }

// Doctors 5 (on the web) and 6, an administrative user 7 and an inactive doctor 8; rows of every
// status in the queue. Runs are counted, not started.
struct Ventana : ::testing::Test {
  TestApp app{5};
  // Captures every message box the window shows, with its text and title, and answers it with
  // whatever Answer last set.
  MessageRecorder msgs;
  // Counts calls to the sync host's Lanzar, which SetUp replaces so a resynchronisation is
  // recorded instead of started.
  int runs = 0;
  void SetUp() override {
    // Each tuple is id, name, type and active flag; type 'A' and flag 'N' are why the agendas grid
    // later lists only doctors 6 and 5.
    for (auto [id, nombre, tipo, activo] : {std::tuple{5, "DRA. LUNA", "M", "S"}, std::tuple{6, "DR. SOL", "M", "S"},
                                           std::tuple{7, "RECEPCION", "A", "S"}, std::tuple{8, "DR. BAJA", "M", "N"}}) {
      app.Exec("insert into medicos (id,nombre,tipo,activo) values (?,?,?,?)", {id, nombre, tipo, activo});
      // Each doctor gets an agenda through the program's own insert, and the update and queries
      // below address that agenda by the doctor's id.
      app.Exec(SqlInsertAgenda(id));
    }
    // Only agenda 5 gets a web user, an encoded password and the switch on; agenda 6 stays without
    // them, which the resync test uses for its refusal.
    app.Exec("update agendas set usunetcita='demo', pwdnetcita=?, swnetcita='S' where id=5", {CodificaPwdNetcita("clave")});
    // Two rows with status 1 give the "Sincronizados" count of 2, and -1 and 0 give one row each
    // for the error and pending filters, four in all.
    for (int status : {1, 1, -1, 0})
      app.Exec("insert into netcita (id,idagenda,idapu,accion,fecha,status,texto,usuario) "
               "values (gen_id(idnetcita,1),5,1,'A',current_timestamp,?,'',5)",
               {status});
    SyncPrincipal().sync = {};
    // From here a resynchronisation only bumps runs, so tests see that a run was asked for without
    // one starting.
    SyncPrincipal().Lanzar = [this](TSyncNetcita&) { ++runs; };
  }
  // A fresh host drops the counting lambda, which captures this fixture and must not outlive it.
  void TearDown() override { SyncPrincipal() = TSyncNetcita(); }
};

}  // namespace

TEST_F(Ventana, TheHistoryItsFilterAndItsDeletes) {
  TfNetcita w;
  // No filter picked yet, so all four queued rows show.
  EXPECT_EQ(w.DBGridHistorial->rowCount(), 4);
  // Every queued row belongs to agenda 5, so the agenda column reads DRA. LUNA.
  EXPECT_EQ(w.DBGridHistorial->item(0, 1)->text(), "DRA. LUNA");
  EXPECT_EQ(w.DBGridHistorial->item(0, 2)->text(), "DRA. LUNA");  // the user who queued it
  const std::pair<const char*, int> filtros[] = {{"Ver Errores", 1}, {"Ver Pendientes de sincronizar", 1},
                                                 {"Ver Sincronizados", 2}, {"Ver Todos", 4}};
  // Each filter re-queries the grid, and the counts follow the statuses SetUp queued.
  for (auto [filtro, filas] : filtros) {
    w.CbFiltro->setCurrentText(filtro);
    EXPECT_EQ(w.DBGridHistorial->rowCount(), filas) << filtro;
  }
  struct Caso {
    QAction* accion;
    const char* pregunta;
    int quedan;
  } casos[] = {{w.acEliminarSincronizados, "¿ Seguro que quiere eliminar los apuntes sincronizados ?", 2},
               {w.acEliminarErrores, "¿ Seguro que quiere eliminar los apuntes con error ?", 1},
               {w.acEliminarPendientes, "¿ Seguro que quiere eliminar los apuntes pendientes de sincronizar ?", 0}};
  // The cases run in order on the same table, so each count includes the earlier deletions: 4
  // minus 2 synchronised leaves 2, minus the error leaves 1, minus the pending row leaves 0.
  for (const Caso& c : casos) {
    msgs.messages.clear();
    const int antes = app.Count("select count(*) from netcita");
    // A No answer must leave the table untouched.
    msgs.Answer(mbNo);
    c.accion->trigger();
    EXPECT_EQ(app.Count("select count(*) from netcita"), antes);
    msgs.Answer(mbYes);
    c.accion->trigger();
    // Both triggers asked, the refused one and the accepted one, so exactly two messages were
    // recorded.
    ASSERT_EQ(msgs.messages.size(), 2u);
    EXPECT_EQ(msgs.messages[0].text, c.pregunta);
    EXPECT_EQ(msgs.messages[0].title, "Agenda web");
    EXPECT_EQ(app.Count("select count(*) from netcita"), c.quedan);
    // The grid is refreshed after the deletion and matches the table.
    EXPECT_EQ(w.DBGridHistorial->rowCount(), c.quedan);
  }
}

TEST_F(Ventana, AgendaSettingsAreMaskedCheckedAndStoredEncoded) {
  TfNetcita w;
  // Only active doctors who are not administrative staff, by name.
  ASSERT_EQ(w.DBGridAgendas->rowCount(), 2);
  // Sorted by name, DR. SOL comes before DRA. LUNA.
  EXPECT_EQ(w.DBGridAgendas->item(0, 0)->text(), "DR. SOL");
  EXPECT_EQ(w.DBGridAgendas->item(1, 0)->text(), "DRA. LUNA");
  // The password column never shows the typed text.
  EXPECT_NE(w.DBGridAgendas->item(1, 2)->text(), "clave");
  EXPECT_TRUE(w.DBGridAgendas->item(0, 2)->text().isEmpty());
  // Selecting her row loads her settings into the editors, which stay read-only until Editar.
  w.DBGridAgendas->setCurrentCell(1, 0);
  EXPECT_EQ(w.EdPwd->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w.EdUsuario->text(), "demo");
  EXPECT_TRUE(w.CbActivar->isChecked());
  EXPECT_FALSE(w.EdUsuario->isEnabled());
  EXPECT_FALSE(w.BbGuardar->isEnabled());
  w.BbEditar->click();
  EXPECT_TRUE(w.EdPwd->isEnabled());

  struct Caso {
    const char *usuario, *pwd;
    bool activar;
    const char* fila;  // usunetcita|pwdnetcita as typed|swnetcita; nullptr: refused
  } casos[] = {
      {"demo", "otra clave", true, "demo|otra clave|S"},
      {"demo", "", true, "demo||N"},  // switched on only with both
      {"demo", "otra", false, "demo|otra|N"},
      {"de&mo", "otra", true, nullptr},
      {"demo", "a=b", true, nullptr},
  };
  // The accepted cases build on each other on agenda 5, and a refused one is compared with the row
  // as it was read before editing.
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.usuario) + "/" + c.pwd);
    // Saving puts the editors back to read-only, so each case selects the row and presses Editar
    // again.
    w.DBGridAgendas->setCurrentCell(1, 0);
    w.BbEditar->click();
    // Snapshot in the same user|password|switch form, for the comparison after a refusal.
    const QString antes = Text("select usunetcita || '|' || coalesce(pwdnetcita,'') || '|' || swnetcita from agendas where id=5");
    for (auto [campo, texto] : {std::pair{w.EdUsuario, c.usuario}, std::pair{w.EdPwd, c.pwd}}) {
      campo->selectAll();
      QTest::keyClick(campo, Qt::Key_Backspace);  // typed: "Guardar" follows the change
      QTest::keyClicks(campo, texto);
    }
    w.CbActivar->setChecked(c.activar);
    // Typing into the fields is what enabled Guardar.
    ASSERT_TRUE(w.BbGuardar->isEnabled());
    msgs.messages.clear();
    w.BbGuardar->click();
    // A user with "&" or a password with "=" gets one message and leaves the stored row as it was.
    if (!c.fila) {
      ASSERT_EQ(msgs.messages.size(), 1u);
      EXPECT_EQ(msgs.messages[0].text, "El usuario y la contraseña de la agenda web no pueden contener los caracteres \"&\" ni \"=\".");
      EXPECT_EQ(Text("select usunetcita || '|' || coalesce(pwdnetcita,'') || '|' || swnetcita from agendas where id=5"), antes);
      continue;
    }
    EXPECT_TRUE(msgs.messages.empty());
    const QStringList f = QString(c.fila).split('|');
    EXPECT_EQ(Text("select usunetcita from agendas where id=5"), f[0]);
    // Compared through CodificaPwdNetcita of the typed text, so the check needs no knowledge of
    // the encoding.
    EXPECT_EQ(Text("select coalesce(pwdnetcita,'') from agendas where id=5"), CodificaPwdNetcita(f[1]));
    // "S" is stored only when the box is ticked with both fields filled; the empty password and
    // the unticked case both store "N".
    EXPECT_EQ(Text("select swnetcita from agendas where id=5"), f[2]);
    EXPECT_FALSE(w.EdUsuario->isEnabled());
  }
}

TEST_F(Ventana, TheAddressIsSavedOrItsErrorShown) {
  // Set before the window opens, so the address field starts from it.
  klConfig->Agenda.NetcitaUrl = "https://antes.example/f.php";
  TfNetcita w;
  EXPECT_EQ(w.EdUrl->text(), "https://antes.example/f.php");
  EXPECT_EQ(w.EdUrl->maxLength(), 100);
  w.EdUrl->setText("https://citas.example/formulario.php");
  // Saving writes both the config table and the in-memory klConfig.
  w.BbGuardarUrl->click();
  EXPECT_TRUE(msgs.messages.empty());
  EXPECT_EQ(Text("select netcitaurl from config where id=1"), "https://citas.example/formulario.php");
  EXPECT_EQ(klConfig->Agenda.NetcitaUrl, "https://citas.example/formulario.php");
  CommitsRefused refused(app);
  // With commits refused, the save must fail with one message, and neither the table nor klConfig
  // may take the new address.
  refused.Refuse(true);
  w.EdUrl->setText("https://otra.example/x.php");
  w.BbGuardarUrl->click();
  ASSERT_EQ(msgs.messages.size(), 1u);
  EXPECT_TRUE(msgs.messages[0].text.startsWith("No se ha podido guardar la URL.")) << msgs.messages[0].text.toStdString();
  refused.Refuse(false);
  EXPECT_EQ(Text("select netcitaurl from config where id=1"), "https://citas.example/formulario.php");
  EXPECT_EQ(klConfig->Agenda.NetcitaUrl, "https://citas.example/formulario.php");
}

TEST_F(Ventana, ResynchronisingAnAgendaQueuesZThenItsAppointmentsFromToday) {
  const QDate hoy = QDate::currentDate();
  // Appointments at -1, 0 and +30 days on agenda 5 and +3 days on agenda 6; only agenda 5's days 0
  // and 30 are from today on.
  for (auto [dias, agenda] : {std::pair{-1, 5}, std::pair{0, 5}, std::pair{30, 5}, std::pair{3, 6}})
    app.Exec("insert into apuntes (id,idagenda,fecha,horaini,minini,nombre) values (gen_id(idapuntes,1),?,?,'10','00','X')",
             {agenda, QDateTime(hoy.addDays(dias), QTime(0, 0))});
  // A pending row on agenda 6 that resynchronising agenda 5 must leave alone.
  app.Exec("insert into netcita (id,idagenda,idapu,accion,status,usuario) values (gen_id(idnetcita,1),6,1,'A',0,5)");
  TfNetcita w;
  w.DBGridAgendas->setCurrentCell(0, 0);  // DR. SOL: no web user
  w.BbSincronizar->click();
  ASSERT_EQ(msgs.messages.size(), 1u);
  EXPECT_EQ(msgs.messages[0].text, "No ha introducido el usuario y contraseña de esta agenda.");
  EXPECT_EQ(msgs.messages[0].title, "Sincronizar agenda");
  msgs.messages.clear();
  // Row 1 is DRA. LUNA, the agenda with a web user, so the confirmation is asked.
  w.DBGridAgendas->setCurrentCell(1, 0);
  msgs.Answer(mbNo);
  w.BbSincronizar->click();
  EXPECT_EQ(msgs.messages.back().text,
            "Este proceso borrará los apuntes que pueda tener en su agenda web y enviará todos los que tiene aqui de hoy en "
            "adelante.\n\nPara entendernos : borrón y cuenta nueva.\n\n¿ Seguro que quiere sincronizar la agenda de DRA. LUNA ?");
  // Answering No keeps agenda 5's four queued rows and starts no run.
  EXPECT_EQ(app.Count("select count(*) from netcita where idagenda=5"), 4);
  EXPECT_EQ(runs, 0);
  msgs.messages.clear();
  msgs.Answer(mbYes);
  w.BbSincronizar->click();
  EXPECT_EQ(msgs.messages.back().text, "La sincronización ha comenzado. Puede seguir trabajando.");
  EXPECT_EQ(runs, 1);
  // After Yes, agenda 5's queue is replaced by a Z row and one A row per appointment from today,
  // all status 0 by user 5; the expected list is built in SQL, and with appointment ids 2 and 3 it
  // would read "Z:0:0:5 A:2:0:5 A:3:0:5".
  EXPECT_EQ(Text("select list(accion || ':' || idapu || ':' || status || ':' || usuario, ' ') from "
                 "(select * from netcita where idagenda=5 order by id)"),
            Text("select 'Z:0:0:5 A:' || list(id, ':0:5 A:') || ':0:5' from (select id from apuntes where idagenda=5 "
                 "and fecha>=? order by id)",
                 {QDateTime(hoy, QTime(0, 0))}));
  EXPECT_EQ(app.Count("select count(*) from netcita where idagenda=6"), 1);  // other agendas keep theirs
  // The refreshed history shows agenda 5's three new rows plus agenda 6's one.
  EXPECT_EQ(w.DBGridHistorial->rowCount(), 4);

  // An agenda without appointments from today on: the "Z" row alone erases the web agenda.
  app.Exec("delete from apuntes where idagenda=5");
  msgs.Answer(mbYes);
  w.BbSincronizar->click();
  EXPECT_EQ(Text("select list(accion || idapu) from netcita where idagenda=5"), "Z0");
}

// clinora: the main window's panel shows the run; its end clears it and shows the first error.
TEST_F(Ventana, ClinorasEndOfARun) {
  ShellRegistry r;
  RegisterAgendaFeature(r);
  // Registering the agenda feature adds the "miNetcita" menu handler.
  EXPECT_TRUE(r.MenuHandlers().count("miNetcita"));
  QLabel panel;
  // The sync menu writes its progress into this local label; the menu is reset at the end so it
  // keeps no pointer to it.
  SyncMenu().Panel = &panel;
  TSyncNetcita& host = SyncPrincipal();
  host.Lanzar = [&](TSyncNetcita&) { ++runs; };
  {
    TfNetcita w;
    // Starting a run marks the menu as syncing, while Lanzar only counts.
    host.SyncNetcita();
    EXPECT_TRUE(SyncMenu().Sincronizando());
    // Stands in for progress text that the end of the run must clear.
    panel.setText("Sincronizando agenda 50 %");
    host.sync.slError << "Error 1" << "Error 2";
    // The end of the run clears the panel and the syncing flag, sets the open window's status
    // label and shows only the first error, with a pointer to the settings.
    host.SyncTerminado();
    EXPECT_FALSE(SyncMenu().Sincronizando());
    EXPECT_TRUE(panel.text().isEmpty());
    EXPECT_EQ(w.LbEstado->text(), "Sincronizacion terminada");
    ASSERT_EQ(msgs.messages.size(), 1u);
    EXPECT_EQ(msgs.messages[0].text, "Error 1\n\nMás información en Configuración -> Agenda web");
    EXPECT_EQ(msgs.messages[0].title, "Error al sincronizar la agenda");
  }
  // Resets the menu state before the label it points to is destroyed.
  SyncMenu() = {};
}
