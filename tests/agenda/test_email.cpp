// E-mailing a day's appointments against a local SMTP server: addresses, markers, what the log keeps,
// three attempts, pauses and cancel, a template gone at send time; the wizard's pages; the log window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "agenda/tdmemail.h"
#include "agenda/tfagemailenviar.h"
#include "agenda/tfemailver.h"
#include "core/comms/transfer.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/widgets/tklchecklistbox.h"
#include "servers.h"
#include "testenv.h"

namespace {

// A shorthand so the fixture's checks read a single text value from the database.
QString Text(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::Text(sql, params); }

// Tomorrow, computed once, so the appointments are for a future day and the wizard does not ask
// about a past date.
const QDate kDia = QDate::currentDate().addDays(1);

// The administrator's practice with doctors 5 and 6, the mail settings pointing at a local server.
struct Correo : ::testing::Test {
  TestApp app;  // the administrator sees every agenda
  SmtpSink sink{SmtpSink::Mode::StartTls};
  MessageRecorder msgs;
  void SetUp() override {
    // These transfer hooks are global, so TearDown resets them for later tests; the CA file lets
    // the TLS handshake with the local sink succeed, and 3 seconds bounds each wait for an answer.
    comms::TransferHooks().CaFile = TestCertificates::Get().caFile;
    comms::TransferHooks().ResponseSeconds = 3;
    for (auto [id, nombre] : {std::pair{5, "DRA. LUNA"}, std::pair{6, "DR. SOL"}}) {
      app.Exec("insert into medicos (id,nombre,tipo,activo) values (?,?,'M','S')", {id, nombre});
      app.Exec(SqlInsertAgenda(id));
    }
    auto& e = klConfig->Email;
    e.Origen = "consulta@clinica.test", e.Smtp = "localhost", e.Usuario = "consulta", e.Pwd = "clave";
    // Both pause settings are zero, so no test pauses unless it sets them itself.
    e.Puerto = sink.Port(), e.SSL = true, e.TLS = 3, e.PauseSec = 0, e.PauseEmail = 0;
  }
  void TearDown() override { comms::TransferHooks() = {}; }
  int Cita(int agenda, const char* hora, const char* nombre, const QString& email) {
    // The id comes from the idapuntes generator, read through Count as a single number, so it
    // matches the database's own sequence.
    const int id = app.Count("select gen_id(idapuntes,1) from rdb$database");
    // app1 is stored with spaces around it, and the sent text later shows "ANA RUIZ", so the name
    // is trimmed; emailenviado 0 marks the row as not yet sent.
    app.Exec("insert into apuntes (id,idagenda,fecha,horaini,minini,nombre,app1,app2,email,emailenviado) "
             "values (?,?,?,?,'00',?,' RUIZ ','',?,0)",
             {id, agenda, QDateTime(kDia, QTime(0, 0)), hora, nombre, email});
    return id;
  }
  TEnvioEmails Envio(std::vector<int> agendas = {5, 6}) {
    TEnvioEmails e;
    e.Fecha = kDia;
    e.Asunto = "Su cita";
    // CitasEmail reads kDia's appointments only for the agendas listed.
    e.Filas = CitasEmail(kDia, agendas);
    return e;
  }
};

}  // namespace

TEST(Email, AddressesAreCleanedAndChecked) {
  const std::pair<const char*, const char*> casos[] = {
      {" ana@correo.es ", "ana@correo.es"}, {"ana@correo.es (casa)", "ana@correo.es"}, {"ana@correo", nullptr},
      {"correo.es", nullptr},               {"   ", nullptr},
  };
  // The address is cleaned in place only when valid; an invalid one is left as given. The cases
  // show trimming, dropping a trailing " (casa)", and refusing a domain without a dot.
  for (auto [entrada, limpia] : casos) {
    QString d = entrada;
    EXPECT_EQ(EmailValido(d), limpia != nullptr) << entrada;
    EXPECT_EQ(d, limpia ? QString(limpia) : QString(entrada));
  }
}

TEST(Email, MarkersAndWhatTheViewersShow) {
  const QDate lunes(2027, 3, 1);
  // Markers match in any case, and 2027-03-01 is a Monday. With the last argument false nothing is
  // escaped; with true the values are HTML-escaped, while the template's own tags stay.
  EXPECT_EQ(RellenaEmail("$$pax$$, $$DIA$$ $$Fecha$$ $$HORA$$ con $$medico$$", lunes, "DR. <SOL>", "09:30", "ANA & EVA", false),
            "ANA & EVA, lunes 01/03/2027 09:30 con DR. <SOL>");
  EXPECT_EQ(RellenaEmail("<p>$$PAX$$</p>", lunes, "", "", "<script>x()</script>", true), "<p>&lt;script&gt;x()&lt;/script&gt;</p>");
  // Plain text is escaped and $$SALTOLINEA$$ becomes <br>; text that is already HTML, as in the
  // next case, passes unchanged.
  EXPECT_EQ(HtmlDeEmail("Hola <b>ANA</b>$$SALTOLINEA$$Adiós$$SALTOLINEA$$"), "Hola &lt;b&gt;ANA&lt;/b&gt;<br>Adiós<br>");
  EXPECT_EQ(HtmlDeEmail("<p>Hola</p>"), "<p>Hola</p>");
}

TEST_F(Correo, ATypedMessageGoesToEachValidAddressAndIsLoggedAsSent) {
  const int a = Cita(5, "09", "ANA", "ana@correo.test (trabajo)");
  const int b = Cita(5, "10", "EVA", "eva@correo");  // no dot: never sent
  const int c = Cita(6, "11", "LUIS", "luis@correo.test");
  // b's address has no dot after the @, so its row gets Estado "N" and Enviar false and is
  // skipped.
  TEnvioEmails e = Envio();
  ASSERT_EQ(e.Filas.size(), 3u);
  // Rows go by doctor name, then by time: "DR. SOL" sorts before "DRA. LUNA", so LUIS comes first,
  // then ANA, then EVA.
  EXPECT_EQ(e.Filas[0].NomMed, "DR. SOL");  // by doctor, then time
  EXPECT_EQ(e.Filas[1].Email, "ana@correo.test");
  EXPECT_EQ(e.Filas[2].Estado, "N");
  EXPECT_FALSE(e.Filas[2].Enviar);
  e.Texto = "Hola $$pax$$,\nsu cita es el $$dia$$ $$FECHA$$ a las $$hora$$.";
  QStringList log;
  e.Log = [&](const QString& l) { log << l; };
  const TEnvioEmails::TResultado r = e.Envia();
  EXPECT_EQ(r.Enviados, 2);
  EXPECT_EQ(sink.messages.size(), 2);
  // Sending follows the row order, so the second message is ANA's, addressed without the "
  // (trabajo)" part.
  EXPECT_EQ(sink.messages[1].rcpt, QList<QByteArray>({"<ana@correo.test>"}));
  EXPECT_EQ(Text("select emailto from emaillog where idapunte=?", {a}), "ana@correo.test");
  // Index 0 is unused because dayOfWeek runs from 1 (Monday) to 7.
  static const char* dias[] = {"", "lunes", "martes", "miercoles", "jueves", "viernes", "sabado", "domingo"};
  // The log keeps the filled text with its line breaks stored as $$SALTOLINEA$$.
  EXPECT_EQ(QString::fromUtf8(TestApp::Text("select emailtxt from emaillog where idapunte=?", {a}).toUtf8()),
            "Hola ANA RUIZ,$$SALTOLINEA$$su cita es el " + QString(dias[kDia.dayOfWeek()]) + " " +
                kDia.toString("dd/MM/yyyy") + " a las 09:00.$$SALTOLINEA$$");
  EXPECT_EQ(Text("select list(id) from (select id from apuntes where emailenviado=1 order by id)"),
            QString::number(a) + "," + QString::number(c));
  EXPECT_EQ(app.Count("select count(*) from emaillog where idapunte=?", {b}), 0);
  EXPECT_EQ(app.Count("select count(*) from emaillog where tipo='A'"), 2);
  // The dialogue shown has no authentication in it, and none of the transfer library's own trace.
  ASSERT_FALSE(log.isEmpty());
  for (const QString& l : log) {
    EXPECT_FALSE(l.contains("AUTH") || l.contains("clave")) << l.toStdString();
    // A line starting with "* " followed by a letter is taken as the transfer library's own trace.
    EXPECT_FALSE(QRegularExpression("^\\* [A-Za-z]").match(l).hasMatch()) << l.toStdString();
  }
}

TEST_F(Correo, AFailedMessageIsTriedThreeTimesAndOnlyFailuresGoAgain) {
  Cita(5, "09", "ANA", "ana@correo.test");
  Cita(5, "10", "EVA", "eva@correo.test");
  TEnvioEmails e = Envio();
  e.Texto = "Recuerde su cita";
  // With the port closed every connection fails, so both rows exhaust their attempts.
  klConfig->Email.Puerto = ClosedPort();
  QStringList log;
  e.Log = [&](const QString& l) { log << l; };
  TEnvioEmails::TResultado r = e.Envia();
  EXPECT_EQ(r.Fallidos, 2);
  // Two failing rows give four attempt lines, which pins down how many of these lines a failure
  // writes.
  EXPECT_EQ(log.filter("*** Intento nº ").size(), 4);
  // "K" marks a failed row, and failures write nothing to emaillog.
  EXPECT_EQ(e.Filas[0].Estado, "K");
  EXPECT_EQ(app.Count("select count(*) from emaillog"), 0);
  // Back online: a second "Enviar" sends exactly those two.
  klConfig->Email.Puerto = sink.Port();
  // PorEnviar counts the rows that are ticked and not yet sent, so unticking one of the two failed
  // rows gives 1.
  e.Filas[1].Enviar = false;
  EXPECT_EQ(e.PorEnviar(), 1);
  e.Filas[1].Enviar = true;
  EXPECT_EQ(e.PorEnviar(), 2);
  r = e.Envia();
  EXPECT_EQ(r.Enviados, 2);
  EXPECT_EQ(e.PorEnviar(), 0);
  e.Envia();
  EXPECT_EQ(sink.messages.size(), 2);  // sent rows never go again
}

TEST_F(Correo, PausesEveryFewMessagesAndACancelEndsThePause) {
  for (int i = 0; i < 5; ++i) Cita(5, QString("1%1").arg(i).toLatin1().constData(), "ANA", "ana@correo.test");
  // Five messages with a pause after every two: pauses follow the 2nd and the 4th but not the last
  // one. Two pauses of 1 s give the 2000 ms that the stubbed Espera adds up without sleeping.
  klConfig->Email.PauseEmail = 2;
  klConfig->Email.PauseSec = 1;
  TEnvioEmails e = Envio();
  e.Texto = "Recuerde su cita";
  QStringList log;
  int esperas = 0;
  e.Log = [&](const QString& l) { log << l; };
  e.Espera = [&](int ms) { esperas += ms; };
  e.Envia();
  QStringList orden;
  for (const QString& l : log)
    if (l.startsWith("Pausa") || l.startsWith("-----")) orden << l.left(5);
  EXPECT_EQ(orden.join(' '), "----- ----- Pausa ----- ----- Pausa -----");
  EXPECT_TRUE(log.contains("Pausa de 1 segundos"));
  EXPECT_EQ(esperas, 2000);
  // A cancel during the first pause ends it at once, and nothing more is sent.
  app.Exec("delete from emaillog");
  TEnvioEmails f = Envio();
  f.Texto = "Otra vez";
  esperas = 0;
  // Setting Cancelado on the first wait stops the pause after its first 100 ms step, so only the
  // two messages sent before it go out.
  f.Espera = [&](int ms) {
    esperas += ms;
    f.Cancelado = true;
  };
  const int antes = sink.messages.size();
  f.Envia();
  EXPECT_EQ(esperas, 100);
  EXPECT_EQ(sink.messages.size(), antes + 2);
}

TEST_F(Correo, ATemplateGoneAtSendTimeStopsTheRunWithoutAnEmptyMessage) {
  QDir().mkpath(klIni.Fr3Folder());
  const QString plantilla = klIni.Fr3Folder() + "Recordatorio-kl.html";
  {
    QFile f(plantilla);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body><p>Hola $$PAX$$, le atiende $$MEDICO$$</p></body></html>\n");
  }
  // The name carries markup, to check that marker values are escaped when filled into an HTML
  // template.
  const int a = Cita(5, "09", "<b>ANA</b>", "ana@correo.test");
  Cita(5, "10", "EVA", "eva@correo.test");
  TEnvioEmails e = Envio();
  e.Plantilla = plantilla;
  e.Filas[1].Enviar = false;
  // Only the first row is ticked, so one message goes out, addressed on behalf of doctor 5, DRA.
  // LUNA.
  EXPECT_EQ(e.Envia().Enviados, 1);
  const QString html = TestApp::Text("select emailtxt from emaillog where idapunte=?", {a});
  EXPECT_TRUE(html.contains("Hola &lt;b&gt;ANA&lt;/b&gt; RUIZ, le atiende DRA. LUNA")) << html.toStdString();
  // With the template gone, the run must stop with an error naming the file and mark the row "K".
  // It must neither send a message nor add a log row.
  QFile::remove(plantilla);
  e.Filas[1].Enviar = true;
  const TEnvioEmails::TResultado r = e.Envia();
  EXPECT_EQ(r.Error, "No existe el fichero " + plantilla);
  EXPECT_EQ(e.Filas[1].Estado, "K");
  EXPECT_EQ(sink.messages.size(), 1);
  EXPECT_EQ(app.Count("select count(*) from emaillog"), 1);
}

TEST_F(Correo, OneConnectionCarriesTheRunAndAFailureOrAPauseStartsANewOne) {
  const char* direcciones[] = {"ana@correo.test", "eva@correo.test", "luis@correo.test", "rosa@correo.test"};
  for (int i = 0; i < 4; ++i) Cita(5, QString("1%1").arg(i).toLatin1().constData(), "ANA", direcciones[i]);
  // Each new connection issues STARTTLS once, so counting those commands counts connections.
  auto conexiones = [&] { return sink.commands.filter(QRegularExpression("^STARTTLS")).size(); };
  auto rcpts = [&] {
    QStringList r;
    for (const SmtpMessage& m : sink.messages) r << QString::fromUtf8(m.rcpt.join(' '));
    return r.join(' ');
  };
  TEnvioEmails e = Envio();
  e.Texto = "Recuerde su cita";
  EXPECT_EQ(e.Envia().Enviados, 4);
  EXPECT_EQ(conexiones(), 1);
  EXPECT_EQ(sink.commands.filter(QRegularExpression("^QUIT")).size(), 1);
  // Each message only to its own address, though they share the connection.
  EXPECT_EQ(rcpts(), "<ana@correo.test> <eva@correo.test> <luis@correo.test> <rosa@correo.test>");

  // A refused message: its three attempts each on a new connection, and the next message too.
  app.Exec("delete from emaillog");
  sink.messages.clear();
  sink.commands.clear();
  // Refusing eva gives 4 connections. The first carries ana and eva's first attempt, the next two
  // carry eva's retries, and a fourth carries luis and rosa.
  sink.refusedRcpt = {"<eva@correo.test>"};
  TEnvioEmails f = Envio();
  f.Texto = "Recuerde su cita";
  const TEnvioEmails::TResultado r = f.Envia();
  EXPECT_EQ(r.Enviados, 3);
  EXPECT_EQ(r.Fallidos, 1);
  EXPECT_EQ(conexiones(), 4);
  EXPECT_EQ(rcpts(), "<ana@correo.test> <luis@correo.test> <rosa@correo.test>");
  EXPECT_EQ(f.Filas[1].Estado, "K");
  EXPECT_EQ(Text("select list(emailto, ' ') from (select emailto from emaillog order by id)"),
            "ana@correo.test luis@correo.test rosa@correo.test");

  // A pause ends the connection.
  sink.refusedRcpt.clear();
  sink.commands.clear();
  klConfig->Email.PauseEmail = 2;
  klConfig->Email.PauseSec = 1;
  TEnvioEmails g = Envio();
  g.Texto = "Otra vez";
  // A no-op Espera makes the pause instant. Four messages with a pause every two pause once, after
  // the second, so there are two connections.
  g.Espera = [](int) {};
  EXPECT_EQ(g.Envia().Enviados, 4);
  EXPECT_EQ(conexiones(), 2);
}

TEST_F(Correo, TheWizardWalksItsPagesAndSends) {
  Cita(5, "09", "ANA", "ana@correo.test");
  Cita(6, "10", "LUIS", "luis@correo.test");
  TfAgEmailEnviar w;
  // The wizard opens on page 0 with Anterior disabled and no "incompleta" warning shown.
  EXPECT_FALSE(w.LbErrores->isVisible() && w.LbErrores->text().contains("incompleta"));
  EXPECT_FALSE(w.BbAnterior->isEnabled());
  // A past date asks; a day without appointments stays on the first page.
  w.DtpFecha->setDate(QDate::currentDate().addDays(-3));
  msgs.Answer(mbYes);
  w.BbSiguiente->click();
  EXPECT_EQ(msgs.Texts(), QStringList({"La fecha seleccionada es anterior al dia actual.\nNo es muy lógico pero usted decide.\n\n¿ Desea continuar ?",
                                       "No hay ninguna agenda a la que tenga acceso con citas en el dia seleccionado."}));
  EXPECT_EQ(w.Pagina(), 0);
  msgs.messages.clear();
  w.DtpFecha->setDate(kDia);
  w.BbSiguiente->click();
  ASSERT_EQ(w.Pagina(), 1);
  ASSERT_EQ(w.ClbMedicos->count(), 2);
  w.ClbMedicos->SetChecked(0, false);
  w.ClbMedicos->SetChecked(1, false);
  w.BbSiguiente->click();
  EXPECT_EQ(msgs.Texts(), QStringList({"Debe seleccionar por lo menos un médico."}));
  // The list order is not assumed: whichever item reads "DRA. LUNA" is ticked, leaving only her
  // appointment in the final grid.
  w.ClbMedicos->SetChecked(w.ClbMedicos->item(0)->text() == "DRA. LUNA" ? 0 : 1, true);
  w.BbSiguiente->click();
  ASSERT_EQ(w.Pagina(), 2);
  msgs.messages.clear();
  w.BbSiguiente->click();
  EXPECT_EQ(msgs.Texts(), QStringList({"Debe introducir el asunto del correo electrónico."}));
  w.EdAsunto->setText("Su cita");
  w.RbTexto->setChecked(true);
  w.BbSiguiente->click();
  ASSERT_EQ(w.Pagina(), 3);
  QTest::keyClicks(w.MeTexto, "Hola ");
  // InsertaMarcador puts the marker at the cursor, after the typed "Hola ".
  w.InsertaMarcador("$$PAX$$ ");
  EXPECT_EQ(w.MeTexto->toPlainText(), "Hola $$PAX$$ ");
  w.BbSiguiente->click();
  ASSERT_EQ(w.Pagina(), 4);
  EXPECT_TRUE(w.LbResumen->text().contains("Médicos :\nDRA. LUNA\n\nAsunto : \nSu cita\n\nContenido : \nTexto manual"))
      << w.LbResumen->text().toStdString();
  ASSERT_EQ(w.DBGrid1->rowCount(), 1);
  msgs.messages.clear();
  msgs.Answer(mbYes);
  w.show();
  bool abiertaDuranteElEnvio = false;
  // The timer fires while the send runs and processes events. Both close and reject are refused
  // then, so the window stays visible.
  QTimer::singleShot(0, &w, [&] {
    w.close();  // refused while the run uses the list
    w.reject();
    abiertaDuranteElEnvio = w.isVisible();
  });
  w.SbEnviar->click();
  EXPECT_TRUE(abiertaDuranteElEnvio);
  EXPECT_EQ(sink.messages.size(), 1);
  // Column 5 keeps the row's state in UserRole, and "O" is what a sent row shows.
  EXPECT_EQ(w.DBGrid1->item(0, 5)->data(Qt::UserRole).toString(), "O");
  EXPECT_TRUE(w.MeLog->toPlainText().contains("Envío terminado."));
  EXPECT_FALSE(w.MeLog->toPlainText().contains("AUTH"));
}

TEST_F(Correo, TheLogWindowShowsStoredMessagesWithoutLoadingAnything) {
  HttpsStub web;
  // The remote image points at a local HTTPS stub, so any attempt by the viewer to fetch it shows
  // up in web.requests.
  const QString remota = "https://127.0.0.1:" + QString::number(web.Port()) + "/espia.png";
  app.Exec("insert into emaillog (id,idapunte,fecha,tipo,emailto,emailtxt) values (1,1,?,'A','ana@correo.test',?)",
           {QDateTime(QDate(2027, 3, 1), QTime(9, 5)), QByteArray("Hola <ANA>$$SALTOLINEA$$Adiós$$SALTOLINEA$$")});
  app.Exec("insert into emaillog (id,idapunte,fecha,tipo,emailto,emailtxt) values (2,2,?,'A','luis@correo.test',?)",
           {QDateTime(QDate(2027, 3, 2), QTime(9, 5)),
            QString("<p>Hola</p><img src=\"" + remota + "\"><script>document.write('x')</script>").toUtf8()});
  TfEmailVer w;
  ASSERT_EQ(w.DBGrid1->rowCount(), 2);
  // Rows are newest first, so luis's message from 2027-03-02 is row 0; tipo 'A' reads "Desde
  // agenda".
  EXPECT_EQ(w.DBGrid1->item(0, 1)->text(), "luis@correo.test");
  EXPECT_EQ(w.DBGrid1->item(0, 2)->text(), "Desde agenda");
  w.DBGrid1->setCurrentCell(1, 0);
  EXPECT_EQ(w.LbFecha->text(), "Fecha : 01/03/2027 09:05");
  // A stored plain-text message shows its $$SALTOLINEA$$ as line breaks, and "<ANA>" appears
  // literally, not as a tag.
  EXPECT_EQ(w.WbVista->toPlainText(), "Hola <ANA>\nAdiós\n");
  w.DBGrid1->setCurrentCell(0, 0);
  // Events are processed for about 200 ms, giving the viewer time to fetch the image or run the
  // script if it were going to.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(web.requests.isEmpty());
  EXPECT_FALSE(w.WbVista->toPlainText().contains("x"));
  w.CbPara->setCurrentIndex(w.CbPara->findText("ana@correo.test"));
  // activated is emitted by hand because setCurrentIndex does not emit it, and it is that signal
  // that filters the grid by address.
  w.CbPara->activated(w.CbPara->currentIndex());
  EXPECT_EQ(w.DBGrid1->rowCount(), 1);
}
