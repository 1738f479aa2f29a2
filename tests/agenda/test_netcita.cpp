// The web synchronisation run against a local HTTPS server that records each request: the form body
// of each kind of row, the answers and what they leave in the queue, the agenda the service refuses,
// and two runs of one user at once.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QLabel>
#include <QTest>

#include "agenda/tdma.h"
#include "agenda/tthreadnetcita.h"
#include "core/comms/transfer.h"
#include "core/db/cp1252.h"
#include "core/dbhelpers.h"
#include "core/progfolder.h"
#include "core/pwdnetcita.h"
#include "core/tklconfig.h"
#include "servers.h"
#include "testenv.h"

namespace {

// Forwards to TestApp::Text, which reads the database of the running test as text.
QString Text(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::Text(sql, params); }

// User 5 with the agenda of doctor 5 on the web as "demo", the service on a local server.
struct Web : ::testing::Test {
  // The test application runs as user 5. Runs only send queue rows queued by that user.
  TestApp app{5};
  // The stub records each request in stub.requests and answers with whatever stub.answer returns.
  HttpsStub stub{true};
  // The run writes its progress into this label. Corre samples it into progreso, one entry per
  // change of text.
  QLabel panel;
  QStringList progreso;
  void SetUp() override {
    // The stub's certificate is trusted through the test authority file. The web timeout of 2
    // seconds keeps the no-answer case short.
    comms::TransferHooks().CaFile = TestCertificates::Get().caFile;
    comms::TransferHooks().WebSeconds = 2;
    app.Exec("insert into medicos (id,nombre,tipo,activo) values (5,'DRA. LUNA','M','S')");
    app.Exec(SqlInsertAgenda(5));
    // The password is stored encoded with CodificaPwdNetcita. The form tests expect the plain
    // "s3cr&t" in the body that is sent.
    app.Exec("update agendas set usunetcita='demo', pwdnetcita=?, swnetcita='S' where id=5", {CodificaPwdNetcita("s3cr&t")});
    app.Exec("update or insert into seguros (id,nombre) values (7,'PRIVADO') matching (id)");
    klConfig->Agenda.NetcitaUrl = "https://127.0.0.1:" + QString::number(stub.Port()) + "/formulario.php";
    // By default every request gets the success answer.
    Answer("ReturnCode=0");
  }
  // The transfer hooks are reset so that the next test starts with none of this test's authority
  // file or timeout.
  void TearDown() override { comms::TransferHooks() = {}; }
  void Answer(QByteArray body, int status = 200) {
    // The body and status are captured by value, so the answer outlives the arguments. A status of
    // 0 stands for no answer at all.
    stub.answer = [=](const HttpRequest&) { return std::pair<int, QByteArray>{status, body}; };
  }
  // Each call inserts an appointment on 2024-03-05 at 09:30 for history 12 with insurer 7, lasting
  // 15 minutes. The id is taken from the idapuntes generator.
  int Apunte(const char* tel = "", const char* movil = "600 000 000", const char* motivo = "REVISION",
             const char* primera = "N") {
    const int id = app.Count("select gen_id(idapuntes,1) from rdb$database");
    app.Exec("insert into apuntes (id,idagenda,fecha,horaini,minini,historia,nombre,app1,app2,seguro,motivoc,telefono,"
             "movil,primera,tiempo) values (?,5,?,'09','30',12,'ANA','GARCIA','LOPEZ',7,?,?,?,?,15)",
             {id, QDateTime(QDate(2024, 3, 5), QTime(0, 0)), motivo, tel, movil, primera});
    return id;
  }
  int Encola(int apunte, const char* accion, int usuario = 5, int status = 0) {
    // A queue row starts with status 0 and empty text. usuario records who queued it, and other
    // users' rows are left waiting.
    const int id = app.Count("select gen_id(idnetcita,1) from rdb$database");
    app.Exec("insert into netcita (id,idagenda,idapu,accion,fecha,status,texto,usuario) values (?,5,?,?,?,?,'',?)",
             {id, apunte, accion, QDateTime::currentDateTime(), status, usuario});
    return id;
  }
  // One run of the host until it ends; the errors it collected.
  QStringList Corre(TSyncNetcita& host) {
    QStringList errores;
    host.Lanzar = [this](TSyncNetcita& h) { LanzaNetcita(h, &panel); };
    host.AlTerminar = [&](const TSync& s) { errores = s.slError; };
    host.SyncNetcita();
    QElapsedTimer t;
    t.start();
    while (host.sync.swSyncing && t.elapsed() < 60000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (!panel.text().isEmpty() && (progreso.isEmpty() || progreso.last() != panel.text())) progreso << panel.text();
    }
    // A run still going after the time limit fails here instead of hanging the test.
    EXPECT_FALSE(host.sync.swSyncing);
    return errores;
  }
  QStringList Corre() {
    TSyncNetcita host;
    return Corre(host);
  }
  // The result reads as "status|texto|F". The last part is "-" while fecsinc is still unset.
  QString Fila(int id) {
    return Text("select status || '|' || coalesce(texto,'') || '|' || iif(fecsinc is null,'-','F') from netcita where id=?",
                {id});
  }
};

}  // namespace

// User and password go into the body without URL encoding, so "de mo" and "s3cr&t" appear as they
// are. An "A" row sends the whole appointment with ACCION twice. TEL2 and MOVIL2 keep only the
// digits and '+'. In MOC '?', '=' and '&' become '!', '-' and '#'. The name is sent in CP1252. "B"
// and "Z" rows send only ID and ACCION.
TEST_F(Web, TheFormOfEachKindOfRow) {
  const int ap = Apunte();
  const int raro = Apunte("+34 91-555 01 01", "", "control?=a&b", ".");
  Encola(ap, "A");
  Encola(ap, "B");
  Encola(0, "Z");
  Encola(raro, "A");
  // The name and the agenda user change after the rows are queued. The expected bodies show that
  // both are read when the run sends the rows.
  app.Exec("update apuntes set nombre='ÁNGEL' where id=?", {raro});
  app.Exec("update agendas set usunetcita='de mo' where id=5");
  EXPECT_TRUE(Corre().isEmpty());
  ASSERT_EQ(stub.requests.size(), 4);
  const QByteArray usr = "USR=de mo&PWD=s3cr&t";
  const QByteArray esperado[] = {
      usr + "&ID=" + QByteArray::number(ap) +
          "&ACCION=A&ACCION=A&FEC=2024-03-05&HORA=09&MIN=30&APP1=GARCIA&APP2=LOPEZ&NOM=ANA&SEG=PRIVADO&MOC=REVISION"
          "&TEL=&MOVIL=600 000 000&TEL2=&MOVIL2=600000000&PRI=N",
      usr + "&ID=" + QByteArray::number(ap) + "&ACCION=B",
      usr + "&ID=0&ACCION=Z",
      usr + "&ID=" + QByteArray::number(raro) + "&ACCION=A&ACCION=A&FEC=2024-03-05&HORA=09&MIN=30&APP1=GARCIA&APP2=LOPEZ&NOM=" +
          db::ToCp1252("ÁNGEL") +
          "&SEG=PRIVADO&MOC=control!-a#b&TEL=+34 91-555 01 01&MOVIL=&TEL2=+34915550101&MOVIL2=&PRI=N",
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stub.requests[i].method, "POST");
    EXPECT_EQ(stub.requests[i].target, "/formulario.php");
    EXPECT_EQ(stub.requests[i].headers.value("content-type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(stub.requests[i].body, esperado[i]);
  }
  // On success each row takes status 1, keeps the raw answer as texto, and gets fecsinc set.
  EXPECT_EQ(app.Count("select count(*) from netcita where status=1 and texto='ReturnCode=0' and fecsinc is not null"), 4);
  EXPECT_EQ(progreso.last(), "Sincronizando agenda 100 %");
}

TEST_F(Web, WhatEachAnswerLeavesInTheRow) {
  struct Caso {
    QByteArray cuerpo;
    int status;  // HTTP status; 0 answers nothing (the request times out)
    const char* fila;
    bool error;
  };
  // The answer is 600 bytes long, and the row keeps only its first 510.
  const QByteArray largo = QByteArray(300, 'x') + QByteArray(300, 'y');
  // Whitespace around "ReturnCode=0" is accepted, but the text must match in case: "returncode=0"
  // fails. A failed row takes status -1, and its texto holds the answer or the failure reason. The
  // first collected error equals that texto.
  const Caso casos[] = {
      {"ReturnCode=0\r\n", 200, "1|ReturnCode=0\r\n|F", false},
      {"  ReturnCode=0 ", 200, "1|  ReturnCode=0 |F", false},
      {"returncode=0", 200, "-1|returncode=0|F", true},
      {"", 200, "-1|El servidor de la agenda web ha devuelto una respuesta vacía.|F", true},
      {largo, 200, nullptr, true},
      {"Fallo", 500, "-1|El servidor ha respondido con el error HTTP 500.|F", true},
      {"", 0, "-1|Se ha agotado el tiempo de espera: el servidor no responde.|F", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.cuerpo.left(20).constData());
    const int ap = Apunte();
    const int id = Encola(ap, "A");
    Answer(c.cuerpo, c.status);
    const QStringList errores = Corre();
    if (c.fila) {
      EXPECT_EQ(Fila(id), c.fila);
    } else {
      EXPECT_EQ(Text("select texto from netcita where id=?", {id}), QString(largo.left(510)));
      EXPECT_EQ(Text("select status from netcita where id=?", {id}), "-1");
    }
    EXPECT_EQ(!errores.isEmpty(), c.error);
    if (c.error) {
      EXPECT_EQ(errores.value(0), Text("select texto from netcita where id=?", {id}));
    }
    // The queue is emptied between cases so that each run sends only its own row.
    app.Exec("delete from netcita");
  }
  // No connection at all: the row fails with the reason, and a later run sends it again.
  const int id = Encola(Apunte(), "B");
  // No server listens on a closed port, so the connection is refused and no request is made.
  klConfig->Agenda.NetcitaUrl = "https://127.0.0.1:" + QString::number(ClosedPort()) + "/formulario.php";
  const QStringList errores = Corre();
  ASSERT_EQ(errores.size(), 1);
  EXPECT_TRUE(errores.first().startsWith("No se ha podido conectar con el servidor")) << errores.first().toStdString();
  EXPECT_EQ(Fila(id).left(3), "-1|");
  klConfig->Agenda.NetcitaUrl = "https://127.0.0.1:" + QString::number(stub.Port()) + "/formulario.php";
  Answer("ReturnCode=0");
  // The row left at -1 is picked up and sent again by the next run.
  EXPECT_TRUE(Corre().isEmpty());
  EXPECT_EQ(Fila(id), "1|ReturnCode=0|F");
}

TEST_F(Web, OnlyTheFirstErrorComesFirstAndEveryRowKeepsItsOwn) {
  // Both rows are sent even though the first fails. Each keeps the answer it got.
  const int a = Encola(Apunte(), "B"), b = Encola(Apunte(), "B");
  int n = 0;
  stub.answer = [&](const HttpRequest&) { return std::pair<int, QByteArray>{200, "Error " + QByteArray::number(++n)}; };
  const QStringList errores = Corre();
  EXPECT_EQ(errores.value(0), "Error 1");
  EXPECT_EQ(Fila(a), "-1|Error 1|F");
  EXPECT_EQ(Fila(b), "-1|Error 2|F");
}

TEST_F(Web, ADeletedAppointmentIsNotSentAndOtherUsersRowsWait) {
  const int ap = Apunte();
  const int add = Encola(ap, "A");
  const int del = Encola(ap, "B");
  // This row belongs to user 6, so user 5's run leaves it at status 0 with no sync date.
  const int otro = Encola(ap, "A", 6);
  // With the appointment deleted, the "A" row is not sent and is closed as "Apunte eliminado". The
  // "B" row still goes out, since it needs only the id.
  app.Exec("delete from apuntes where id=?", {ap});
  EXPECT_TRUE(Corre().isEmpty());
  ASSERT_EQ(stub.requests.size(), 1);
  EXPECT_TRUE(stub.requests[0].body.endsWith("&ACCION=B"));
  EXPECT_EQ(Fila(add), "1|Apunte eliminado|F");
  EXPECT_EQ(Fila(del), "1|ReturnCode=0|F");
  EXPECT_EQ(Fila(otro), "0||-");
  // No pending rows: nothing is posted, no progress, no error.
  progreso.clear();
  panel.clear();
  EXPECT_TRUE(Corre().isEmpty());
  EXPECT_EQ(stub.requests.size(), 1);
  EXPECT_TRUE(progreso.isEmpty());
}

TEST_F(Web, TheServiceRefusingTheAgendaSwitchesItOffAndTheRowWaits) {
  // The first row already failed once, with status -1. The service's "ReturnCode=11" refuses the
  // agenda: swnetcita becomes 'N' and the run stops at that row. The second row stays untouched,
  // and no error is collected.
  const int primera = Encola(Apunte(), "B", 5, -1);
  const int segunda = Encola(Apunte(), "B");
  Answer("ReturnCode=11\r\n");
  EXPECT_TRUE(Corre().isEmpty());
  EXPECT_EQ(stub.requests.size(), 1);
  EXPECT_EQ(Text("select swnetcita from agendas where id=5"), "N");
  EXPECT_EQ(Text("select status from netcita where id=?", {primera}), "-1");
  EXPECT_EQ(Fila(segunda), "0||-");
  // It stays the first row of the next run, which ends at it again.
  Corre();
  EXPECT_EQ(stub.requests.size(), 2);
  EXPECT_EQ(stub.requests[1].body, stub.requests[0].body);
}

TEST_F(Web, AClaimLeftByARunThatDiedIsSentByTheNextRun) {
  const int id = Encola(Apunte(), "B");
  // Status 2 marks a row claimed by a run. A claim left behind is taken over and sent by the next
  // run.
  app.Exec("update netcita set status=2 where id=?", {id});
  EXPECT_TRUE(Corre().isEmpty());
  EXPECT_EQ(stub.requests.size(), 1);
  EXPECT_EQ(Fila(id), "1|ReturnCode=0|F");
}

// Two programs of one user (clinora and citaria, or two workstations) start a run at the same time:
// each with its own connection; every row reaches the service once and in the order of the queue.
TEST_F(Web, TwoRunsOfOneUserSendEachRowOnce) {
  // The first row is a "Z" with appointment id 0, followed by 299 "A" rows, which gives 300 rows
  // in queue order.
  std::vector<int> ids;
  ids.push_back(Encola(0, "Z"));
  for (int i = 0; i < 299; ++i) ids.push_back(Encola(Apunte(), "A"));
  TSyncNetcita clinora, citaria;
  int terminados = 0;
  // Both hosts share the label and the counter, and each must end without errors.
  for (TSyncNetcita* h : {&clinora, &citaria}) {
    h->Lanzar = [this](TSyncNetcita& x) { LanzaNetcita(x, &panel); };
    h->AlTerminar = [&](const TSync& s) {
      EXPECT_TRUE(s.slError.isEmpty()) << s.slError.join('\n').toStdString();
      ++terminados;
    };
  }
  clinora.SyncNetcita();
  citaria.SyncNetcita();
  QElapsedTimer t;
  t.start();
  while (terminados < 2 && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(terminados, 2);
  // Exactly 300 requests mean that no row was sent by both runs.
  ASSERT_EQ(stub.requests.size(), 300);
  EXPECT_TRUE(stub.requests[0].body.endsWith("&ID=0&ACCION=Z"));
  QStringList vistos;
  for (int i = 1; i < 300; ++i) {
    // The appointment id is read from between "&ID=" and the next '&' of each body. It is compared
    // in order with the queue.
    const QByteArray b = stub.requests[i].body;
    const int de = b.indexOf("&ID=") + 4;
    vistos << QString::fromLatin1(b.mid(de, b.indexOf('&', de) - de));
  }
  QStringList esperados;
  for (int i = 1; i < 300; ++i)
    esperados << Text("select idapu from netcita where id=?", {ids[size_t(i)]});
  EXPECT_EQ(vistos, esperados);
  // Every row ends with status 1.
  EXPECT_EQ(app.Count("select count(*) from netcita where status=1"), 300);
}

namespace {

// citaria of user 5 in the program folder argv[1]: one run against the address argv[2], trusting the
// authority file argv[3]; the exit code is the number of errors.
const TestChild kCitaria("netcita_run", [](int argc, char** argv) {
  // With fewer than three arguments the child exits with 90 without running.
  if (argc < 4) return 90;
  SetProgramFolder(QString::fromLocal8Bit(argv[1]));
  SetProgramFileName("citaria");
  // Settings are loaded from the given program folder. The user is then set to 5, so the child
  // claims the same queue rows as the parent.
  klIni = TklIniValues();
  klConfig = new TklConfig;
  LeerIni(*klConfig, klIni);
  klConfig->Usuario.Id = 5;
  klConfig->Agenda.NetcitaUrl = QString::fromLocal8Bit(argv[2]);
  comms::TransferHooks().CaFile = QString::fromLocal8Bit(argv[3]);
  TSyncNetcita host;
  // The child has no label, so no progress is shown.
  host.Lanzar = [](TSyncNetcita& h) { LanzaNetcita(h, nullptr); };
  host.SyncNetcita();
  while (host.sync.swSyncing) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // The exit code is the number of collected errors, so 0 means a clean run.
  return int(host.sync.slError.size());
});

}  // namespace

// The same in two processes, as clinora and citaria of one user are.
TEST_F(Web, ClinoraAndCitariaOfOneUserSendEachRowOnce) {
  std::vector<int> ids;
  ids.push_back(Encola(0, "Z"));
  for (int i = 0; i < 299; ++i) ids.push_back(Encola(Apunte(), "A"));
  // KL_TEST_CHILD names the child entry point. It receives the folder, the service address and the
  // authority file of this test.
  QProcess citaria;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KL_TEST_CHILD", "netcita_run");
  citaria.setProcessEnvironment(env);
  citaria.setProcessChannelMode(QProcess::MergedChannels);
  citaria.start(QCoreApplication::applicationFilePath(),
                {app.folder.Path(), klConfig->Agenda.NetcitaUrl, comms::TransferHooks().CaFile});
  ASSERT_TRUE(citaria.waitForStarted());
  TSyncNetcita clinora;
  QStringList errores;
  clinora.Lanzar = [this](TSyncNetcita& h) { LanzaNetcita(h, &panel); };
  clinora.AlTerminar = [&](const TSync& s) { errores = s.slError; };
  clinora.SyncNetcita();
  QElapsedTimer t;
  t.start();
  // The wait ends when both the parent run and the child process have finished, or after 120
  // seconds.
  while ((clinora.sync.swSyncing || citaria.state() != QProcess::NotRunning) && t.elapsed() < 120000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // The child's merged output is printed when it has not ended or has failed.
  ASSERT_EQ(citaria.state(), QProcess::NotRunning) << citaria.readAll().constData();
  EXPECT_EQ(citaria.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(citaria.exitCode(), 0) << citaria.readAll().constData();
  EXPECT_TRUE(errores.isEmpty()) << errores.join('\n').toStdString();
  ASSERT_EQ(stub.requests.size(), 300);
  QStringList vistos, esperados;
  // The "Z" row is included here, and its ID 0 matches the idapu that Encola stored for it.
  for (const HttpRequest& r : stub.requests) {
    const int de = int(r.body.indexOf("&ID=")) + 4;
    vistos << QString::fromLatin1(r.body.mid(de, r.body.indexOf('&', de) - de));
  }
  for (int id : ids) esperados << Text("select idapu from netcita where id=?", {id});
  EXPECT_EQ(vistos, esperados);
  EXPECT_EQ(app.Count("select count(*) from netcita where status=1"), 300);
}
