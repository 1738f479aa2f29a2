#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <signal.h>

#include "agenda/agendaprincipal.h"
#include "agenda/citariaenlace.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/startup.h"
#include "core/tflogin.h"
#include "core/tklconfig.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// The citaria built beside this test program.
QString CitariaConstruido() { return QCoreApplication::applicationDirPath() + "/../apps/citaria/citaria"; }

// The real program copied into the test's program folder (with a clinora of the same version beside
// it), sharing this test program's engine folder.
QString InstalaCitaria(const TestProgramFolder& folder, const QString& nombre = "citaria") {
  const QString destino = folder.File(nombre);
  QFile::remove(destino);
  if (!QFile::copy(CitariaConstruido(), destino)) return {};
  QFile(destino).setPermissions(QFile::permissions(destino) | QFileDevice::ExeOwner);
  QFile clinora(folder.File("clinora"));
  clinora.open(QIODevice::WriteOnly);
  qputenv("KL_FIREBIRD_ROOT", qgetenv("FIREBIRD"));
  return destino;
}

// The processes whose executable is that file.
QList<qint64> Procesos(const QString& programa) {
  QList<qint64> out;
  const QFileInfo buscado(programa);
  for (const QString& e : QDir("/proc").entryList(QDir::Dirs)) {
    bool ok = false;
    const qint64 pid = e.toLongLong(&ok);
    if (!ok) continue;
    const QString exe = QFileInfo("/proc/" + e + "/exe").symLinkTarget();
    if (!exe.isEmpty() && exe == buscado.absoluteFilePath()) out << pid;
  }
  return out;
}

void Termina(const QString& programa) {
  for (qint64 pid : Procesos(programa)) ::kill(pid_t(pid), SIGKILL);
  QTRY_VERIFY_WITH_TIMEOUT(Procesos(programa).isEmpty(), 10000);
}

// Ends what a test started from the program, also when the test stops half-way.
struct AlSalir {
  QString programa;
  ~AlSalir() { Termina(programa); }
};

// One request to the citaria of the program folder: its answer line, "" without one.
QString Pide(const QString& texto) {
  QLocalSocket s;
  s.connectToServer(EnlaceCitaria());
  if (!s.waitForConnected(1000)) return {};
  s.write(texto.toUtf8() + '\n');
  s.flush();
  QByteArray leido;
  QElapsedTimer t;
  t.start();
  while (!leido.contains('\n') && s.state() == QLocalSocket::ConnectedState && t.elapsed() < 3000) {
    QTest::qWait(10);
    leido += s.readAll();
  }
  leido += s.readAll();
  return QString::fromUtf8(leido).trimmed();
}

}  // namespace

TEST(Citaria, UserParameterIsTheFirstContainingUsuarioReadAfterSevenCharacters) {
  const struct {
    QStringList params;
    bool hay;
    int id;
  } casos[] = {
      {{}, false, 0},
      {{"usuario7"}, true, 7},
      {{"-platform", "usuario-1"}, true, -1},
      {{"usuarioabc"}, true, 0},
      {{"usuario"}, true, 0},
      {{"xusuario7", "usuario8"}, true, 0},  // the first one counts, and its first seven characters are cut
      {{"USUARIO7"}, false, 0},
  };
  for (const auto& c : casos) {
    bool hay = !c.hay;
    EXPECT_EQ(UsuarioDeParametros(c.params, &hay), c.id) << c.params.join(' ').toStdString();
    EXPECT_EQ(hay, c.hay) << c.params.join(' ').toStdString();
  }
}

// The user handed over on the command line is taken only when this account's clinora that handed
// out the key confirms it; everything else goes to the login.
TEST(Citaria, AUserIsTakenOnlyWithTheKeyOfTheClinoraThatStartedIt) {
  TestApp app(7);
  app.AddUser(7, "DR. SIETE", "clave7");
  app.Exec("update medicos set colegiado='2807' where id=7");
  const QString buena = EnlaceParaCitaria(7);
  ASSERT_FALSE(buena.isEmpty());
  const QString pid = buena.section(':', 0, 0);
  const struct {
    const char* caso;
    QString enlace;
    QStringList params;
    UsuarioCitaria esperado;
  } casos[] = {
      {"sin clave", {}, {"usuario7"}, UsuarioCitaria::SinConfirmar},
      {"clave inventada", pid + ":0123abcd", {"usuario7"}, UsuarioCitaria::SinConfirmar},
      {"clave de otro usuario", EnlaceParaCitaria(8), {"usuario7"}, UsuarioCitaria::SinConfirmar},
      {"otro programa", "1:" + EnlaceParaCitaria(7).section(':', 1), {"usuario7"}, UsuarioCitaria::SinConfirmar},
      {"usuario 0", EnlaceParaCitaria(7), {"usuario0"}, UsuarioCitaria::Fin},
      {"sin usuario", EnlaceParaCitaria(7), {}, UsuarioCitaria::SinConfirmar},
      {"buena", buena, {"usuario7"}, UsuarioCitaria::Confirmado},
      {"buena otra vez", buena, {"usuario7"}, UsuarioCitaria::SinConfirmar},  // a key is good once
  };
  for (const auto& c : casos) {
    klConfig->Usuario = TklConfig::TUsuario();
    klConfig->Usuario.Id = 7;  // who is logged in in clinora (this same process)
    if (c.enlace.isEmpty())
      qunsetenv(kVariableEnlace);
    else
      qputenv(kVariableEnlace, c.enlace.toLatin1());
    EXPECT_EQ(ConfirmaUsuarioCitaria(c.params), c.esperado) << c.caso;
    EXPECT_FALSE(qEnvironmentVariableIsSet(kVariableEnlace)) << c.caso;
    EXPECT_EQ(klConfig->Usuario.Nombre, c.esperado == UsuarioCitaria::Confirmado ? "DR. SIETE" : "") << c.caso;
  }
  EXPECT_EQ(TestApp::LogCount("accion=35"), 1);
  EXPECT_EQ(TestApp::LogCount("accion=35 and usuario=7"), 1);

  // A key handed out while another user logs in afterwards is not good any more.
  qputenv(kVariableEnlace, EnlaceParaCitaria(7).toLatin1());
  klConfig->Usuario.Id = 9;
  EXPECT_EQ(ConfirmaUsuarioCitaria({"usuario7"}), UsuarioCitaria::SinConfirmar);
}

TEST(Citaria, AConfirmedUserIsFilledFromItsRowAndTheAdministratorByName) {
  TestApp app(-1);
  app.Exec("insert into medicos (id,nombre,activo,tipo,colegiado,sinagenda) values (7,'DR. SIETE','S','M','2807','S')");
  qputenv(kVariableEnlace, EnlaceParaCitaria(-1).toLatin1());
  ASSERT_EQ(ConfirmaUsuarioCitaria({"usuario-1"}), UsuarioCitaria::Confirmado);
  EXPECT_EQ(klConfig->Usuario.Id, -1);
  EXPECT_EQ(klConfig->Usuario.Nombre, "Administrador");
  EXPECT_FALSE(klConfig->Usuario.MedicoSw);

  klConfig->Usuario.Id = 7;  // the user logged in in clinora
  qputenv(kVariableEnlace, EnlaceParaCitaria(7).toLatin1());
  ASSERT_EQ(ConfirmaUsuarioCitaria({"usuario7"}), UsuarioCitaria::Confirmado);
  EXPECT_EQ(klConfig->Usuario.Nombre, "DR. SIETE");
  EXPECT_EQ(klConfig->Usuario.NumColegiado, "2807");
  EXPECT_TRUE(klConfig->Usuario.MedicoSw);
  EXPECT_TRUE(klConfig->Usuario.SinagendaSw);
  EXPECT_EQ(TestApp::LogCount("accion=35 and usuario=7"), 1);
  EXPECT_EQ(TestApp::LogCount("accion=35 and usuario=-1"), 1);
}

TEST(Citaria, WithoutConfirmationTheLoginDecides) {
  TestApp app(0);
  app.AddUser(7, "DR. SIETE", "clave7");
  qunsetenv(kVariableEnlace);
  bool login = false;
  WhenModal<TfLogin>([&](TfLogin* w) {
    login = true;
    w->reject();
  });
  EXPECT_FALSE(AsientaUsuarioCitaria({"usuario7"}));
  EXPECT_TRUE(login);
  EXPECT_EQ(TestApp::LogCount("accion=35"), 0);

  AnswerLogin("DR. SIETE", "clave7");
  EXPECT_TRUE(AsientaUsuarioCitaria({"usuario7"}));
  EXPECT_EQ(klConfig->Usuario.Id, 7);
  EXPECT_EQ(TestApp::LogCount("accion=35"), 0);

  // "usuario0" ends the program without a login.
  EXPECT_FALSE(AsientaUsuarioCitaria({"usuario0"}));
}

TEST(Citaria, ItsSocketAnswersActivateAndCloseAndNothingElse) {
  TestProgramFolder folder(false);
  ServidorCitaria servidor;
  int activada = 0, cerrada = 0;
  servidor.alActivar = [&] { ++activada; };
  servidor.alCerrar = [&] { ++cerrada; };
  ASSERT_TRUE(servidor.Escucha());
  ServidorCitaria segundo;
  EXPECT_FALSE(segundo.Escucha());  // one citaria per program folder answers
  EXPECT_EQ(Pide("activate"), "100");
  QTRY_COMPARE(activada, 1);
  EXPECT_EQ(Pide("hola"), "");
  EXPECT_EQ(Pide("close"), "100");
  QTRY_COMPARE(cerrada, 1);
  EXPECT_EQ(activada, 1);
}

TEST(Citaria, VersionWarning) {
  EXPECT_EQ(AvisoVersiones("2024.1.0.0", "2024.1.0"), "");
  EXPECT_EQ(AvisoVersiones("2024.1.0.0", "2024.2.0.0"),
            "Versión de Clinora : 2024.1\nVersión de Agenda : 2024.2\n\nEstá usando dos versiones distintas del "
            "programa, cosa nada recomendable. Debe actualizar la versión más antigua para que ambas sean iguales.");
  EXPECT_TRUE(AvisoVersiones("", "2024.1.0.0").startsWith("Versión de Clinora : \nVersión de Agenda : 2024.1\n\n"));
}

// --- the real program ----------------------------------------------------------------------------

TEST(CitariaPrograma, ACopyWithAnotherNameSaysSoAndTouchesNothing) {
  for (const QString nombre : {"Citaria", "agenda"}) {
    TestProgramFolder folder(false);
    const QString programa = InstalaCitaria(folder, nombre);
    ASSERT_FALSE(programa.isEmpty());
    AlSalir fin{programa};
    qunsetenv("KL_FIREBIRD_ROOT");  // the engine's folder would be made beside the program
    QProcess p;
    p.start(programa, {"usuario7"});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray err;
    QElapsedTimer t;
    t.start();
    const QByteArray linea = (nombre + ": El nombre del ejecutable no es válido.\n").toUtf8();
    while (!err.contains(linea) && t.elapsed() < 20000 && p.state() == QProcess::Running) {
      p.waitForReadyRead(100);
      err += p.readAllStandardError();
    }
    EXPECT_TRUE(err.contains(linea)) << err.toStdString();
    p.kill();
    p.waitForFinished();
    QStringList dejado = QDir(folder.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    dejado.sort();
    EXPECT_EQ(dejado, QStringList({nombre, "clinora"})) << nombre.toStdString();
  }
}

TEST(CitariaPrograma, AgendaStartsOneCitariaWithTheUserASecondClickRaisesIt) {
  TestApp app(7);
  app.AddUser(7, "DR. SIETE", "clave7");
  app.Exec(SqlInsertAgenda(7));  // the doctor's own agenda, which the book opens, consulting every day
  for (int d = 1; d <= 7; ++d)
    app.Exec(QString("update agendas set dia%1=1,d%1mi=?,d%1mf=? where id=7").arg(d),
             {QDateTime(QDate(1899, 12, 30), QTime(9, 0)), QDateTime(QDate(1899, 12, 30), QTime(14, 0))});
  app.Exec("insert into accesos (idagenda,idusuario) values (7,7)");
  const QString programa = InstalaCitaria(app.folder);
  ASSERT_FALSE(programa.isEmpty());
  AlSalir fin{programa};
  klConfig->Agenda.Indepe = true;
  MessageRecorder rec;
  AgendaDesdeMenu(nullptr);  // the menu item "Agenda"
  ASSERT_EQ(Procesos(programa).size(), 1);
  // Clicked again while it starts: nothing more is started.
  AgendaDesdeMenu(nullptr);
  EXPECT_EQ(Procesos(programa).size(), 1);
  EXPECT_EQ(AbreCitaria(), CitariaAbierta::Arrancando);
  // The user handed over is confirmed by this program (the test is clinora), without a login.
  QTRY_COMPARE_WITH_TIMEOUT(TestApp::LogCount("accion=35 and usuario=7"), 1, 60000);
  QTRY_COMPARE_WITH_TIMEOUT(Pide("activate"), QString("100"), 30000);
  EXPECT_EQ(AbreCitaria(), CitariaAbierta::Activada);
  AgendaDesdeMenu(nullptr);
  EXPECT_EQ(Procesos(programa).size(), 1);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join('|').toStdString();

  // "close" ends it, with its log row.
  EXPECT_EQ(Pide("close"), "100");
  QTRY_VERIFY_WITH_TIMEOUT(Procesos(programa).isEmpty(), 30000);
  EXPECT_EQ(TestApp::LogCount("accion=33 and usuario=7"), 1);
}

TEST(CitariaPrograma, StartedByHandWithAUserItWaitsAtTheLogin) {
  TestApp app(7);
  app.AddUser(7, "DR. SIETE", "clave7");
  const QString programa = InstalaCitaria(app.folder);
  ASSERT_FALSE(programa.isEmpty());
  AlSalir fin{programa};
  // Even with a clinora of user 7 running here (this test), a citaria it did not start is not believed.
  ASSERT_FALSE(EnlaceParaCitaria(7).isEmpty());
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(kVariableEnlace);
  p.setProcessEnvironment(env);
  p.start(programa, {"usuario7"});
  ASSERT_TRUE(p.waitForStarted());
  // Its socket answers once the databases are open and the user is being settled.
  QTRY_COMPARE_WITH_TIMEOUT(Pide("activate"), QString("100"), 60000);
  QTest::qWait(1000);
  EXPECT_EQ(p.state(), QProcess::Running);
  EXPECT_EQ(TestApp::LogCount("accion=35"), 0);
  p.kill();
  p.waitForFinished();
}
