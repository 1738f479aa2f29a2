/*
 * Drives the single-SMS window TfSmsUno through its widgets and checks two things: what reaches
 * the user as message boxes, and what lands in the smslog table. Before each test the fixture sets
 * an account user and a sender name in klConfig. MessageRecorder captures every box shown, and
 * Send fills the number and text and clicks the send button, which returns only when the send has
 * ended or been refused. The default provider answers without a network. Provider 5 is redirected
 * by TransferHooks().ConnectTo to a local port, either closed or silent, to make a send fail or
 * hang. The opener functions are checked for the account and number checks they run before any
 * window shows.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTcpServer>
#include <QTimer>

#include "core/comms/tfsmsuno.h"
#include "core/comms/transfer.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "servers.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

struct SmsUno : ::testing::Test {
  TestApp app;
  MessageRecorder rec;
  void SetUp() override {
    // With no account user the openers refuse to open the window, as the last test shows, so every
    // test starts with one set.
    klConfig->Sms.Usu = "cuenta";
    klConfig->Sms.Remitente = "Clinica";
  }
  // Only accepted sends may write a row, so most tests end by checking this count.
  int Rows() { return app.Count("select count(*) from smslog"); }
  // Clicking the button rather than calling a method puts the send through the same validation,
  // logging and button-state path a user's click takes.
  static void Send(TfSmsUno& f, const QString& movil, const QString& texto) {
    f.EdMovil->setText(movil);
    f.MemoTexto->setText(texto);
    f.BbEnviar->click();
  }
};

}  // namespace

TEST_F(SmsUno, ProviderZeroLogsEachAcceptedSendAndRefusesABadNumber) {
  TfSmsUno f;
  // ParamTel prefills the number field when the window shows. ParamTIPO and ParamIDTIPO1 go into
  // the tipo and idtipo1 columns, and the untouched ParamIDTIPO2 and ParamIDTIPO3 are logged as 0.
  f.ParamTel = "600000000";
  f.ParamTIPO = "HIS";
  f.ParamIDTIPO1 = 42;
  f.show();
  EXPECT_EQ(f.EdMovil->text(), "600000000");
  EXPECT_EQ(f.EdRemitente->text(), "Clinica");

  // The number is typed with blanks but logged as 654321987, so blanks are stripped first; the
  // accented text is stored as the same Unicode string.
  Send(f, "654 32 19 87", QString::fromUtf8("¡Hola, Íñigo!"));
  EXPECT_TRUE(f.ParamswResultado);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "Su sms ficticio se ha enviado correctamente.\n\r\n\rFicticio Ok");
  EXPECT_EQ(TestApp::Text("select movil || '|' || resultado || '|' || tipo || '|' || idtipo1 || '|' || idtipo2 || "
                          "'|' || idtipo3 || '|' || remitente from smslog"),
            "654321987|Ficticio Ok|HIS|42|0|0|Clinica");
  EXPECT_EQ(TestApp::Text("select texto from smslog"), QString::fromUtf8("¡Hola, Íñigo!"));
  // fecha is written at send time, so the row is less than a minute old.
  EXPECT_EQ(app.Count("select count(*) from smslog where fecha > dateadd(-1 minute to current_timestamp)"), 1);

  // The window stays open for another send.
  Send(f, "+34 654 321 987", "Segundo");
  // The plus sign and blanks go but the country code stays: +34 654 321 987 is logged as
  // 34654321987.
  EXPECT_EQ(app.Count("select count(*) from smslog where movil = '34654321987'"), 1);

  rec.messages.clear();
  f.ParamswResultado = true;
  // A number starting with 9 is refused with an Atención warning and writes no row, so the count
  // stays at the two accepted sends.
  Send(f, "912345678", "Tercero");
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, QString::fromUtf8("El nº de móvil introducido no es válido.\n"));
  EXPECT_EQ(rec.messages[0].title, QString::fromUtf8("¡ Atención !"));
  EXPECT_EQ(Rows(), 2);
}

TEST_F(SmsUno, MissingItemsAreListedInOneBox) {
  TfSmsUno f;
  f.show();
  f.EdRemitente->clear();
  // Blank-only number and text count as missing, as does the cleared sender. All three reasons
  // land in one box, in sender, number, text order, and nothing is logged.
  Send(f, "  ", " ");
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, QString::fromUtf8("Introduzca el remitente del SMS\nIntroduzca el nº de móvil.\n"
                                                    "Introduzca el texto del SMS\n"));
  EXPECT_EQ(Rows(), 0);
}

// A message costs money: only the button sends it.
TEST_F(SmsUno, EnterInTheTextSendsNothing) {
  TfSmsUno f;
  f.show();
  // The sender is cleared so that any send attempt triggered by Return would raise a validation
  // box; an empty recorder shows no send was tried.
  f.EdRemitente->clear();
  QTest::keyClick(f.MemoTexto, Qt::Key_Return);
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_EQ(Rows(), 0);
}

TEST_F(SmsUno, AFailedSendWritesNoRow) {
  klConfig->Sms.Proveedor = 5;
  // ConnectTo takes host:port:address:port entries, so the provider's host on port 443 is sent to
  // a closed local port and the connection fails at once.
  comms::TransferHooks().ConnectTo = QStringList{"api.labsmobile.com:443:127.0.0.1:" + QString::number(ClosedPort())};
  TfSmsUno f;
  f.show();
  Send(f, "654321987", "Hola");
  // The hooks are reset right after the send and before any ASSERT, which would return early and
  // leave the redirect in place for later tests.
  comms::TransferHooks() = {};
  EXPECT_FALSE(f.ParamswResultado);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.messages[0].text.startsWith("El sms NO se ha entregado correctamente.")) << rec.messages[0].text.toStdString();
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Error);
  EXPECT_EQ(Rows(), 0);
  // After a failure the buttons return to idle: send enabled, cancel disabled.
  EXPECT_TRUE(f.BbEnviar->isEnabled());
  EXPECT_FALSE(f.BbCancelar->isEnabled());
}

// A gateway that takes the connection and never answers: "Cancelar" ends the send long before the
// transfer's own time limit, and nothing is logged.
TEST_F(SmsUno, CancelStopsASendTheGatewayNeverAnswers) {
  QTcpServer silent;
  // Port 0 lets the system pick a free port. The server accepts the connection but never writes,
  // so the send waits for an answer.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  klConfig->Sms.Proveedor = 5;
  comms::TransferHooks().ConnectTo = QStringList{"api.labsmobile.com:443:127.0.0.1:" + QString::number(silent.serverPort())};
  TfSmsUno f;
  f.show();
  bool whileSending[2] = {};
  // The timer fires while Send is still running, because the window keeps handling events during
  // the transfer. It records both buttons' state mid-send and then clicks Cancelar.
  QTimer::singleShot(500, &f, [&] {
    whileSending[0] = f.BbEnviar->isEnabled();
    whileSending[1] = f.BbCancelar->isEnabled();
    f.BbCancelar->click();
  });
  QElapsedTimer t;
  t.start();
  Send(f, "654321987", "Hola");
  const qint64 ms = t.elapsed();
  comms::TransferHooks() = {};
  EXPECT_FALSE(whileSending[0]);
  EXPECT_TRUE(whileSending[1]);
  // Half a second until the cancel, plus unwinding, must stay under 5000 ms.
  EXPECT_LT(ms, 5000);
  EXPECT_FALSE(f.ParamswResultado);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.messages[0].text.startsWith("El sms NO se ha entregado correctamente.")) << rec.messages[0].text.toStdString();
  EXPECT_TRUE(rec.messages[0].text.contains("Cancelado por el usuario")) << rec.messages[0].text.toStdString();
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(f.BbEnviar->isEnabled());
  EXPECT_FALSE(f.BbCancelar->isEnabled());
}

TEST_F(SmsUno, TheCounterTurnsRedPast160AndStillSends) {
  TfSmsUno f;
  f.show();
  // At exactly 160 characters the counter reads 0 and keeps its normal colour.
  f.MemoTexto->setText(QString(160, 'a'));
  EXPECT_EQ(f.LbQuedan->text(), "Quedan 0 caracteres");
  EXPECT_NE(f.LbQuedan->palette().color(QPalette::WindowText), QColor(Qt::red));
  // At 161 characters the counter shows -1 and both the label text and the memo background turn
  // red, yet the send goes ahead and logs a row.
  Send(f, "654321987", QString(161, 'a'));
  EXPECT_EQ(f.LbQuedan->text(), "Quedan -1 caracteres");
  EXPECT_EQ(f.LbQuedan->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(f.MemoTexto->palette().color(QPalette::Base), QColor(Qt::red));
  EXPECT_EQ(Rows(), 1);
}

TEST_F(SmsUno, OpenersCheckTheAccountAndTheNumberFirst) {
  // The number check runs before any window: 912345678 does not start with 6 or 7, so the opener
  // shows one box and returns false.
  EXPECT_FALSE(AbreSmsPaciente(nullptr, "912345678", "HIS", 7, 0));
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, QString::fromUtf8("El nº de teléfono \"912345678\" no empieza con un 6 o 7."));

  bool opened = false;
  // WhenModal runs the callback once a TfSmsUno is shown modally. It checks that the opener passed
  // the number without blanks, the TIPO and both ids, then closes with Salir so the opener can
  // return true.
  WhenModal<TfSmsUno>([&](TfSmsUno* f) {
    opened = true;
    EXPECT_EQ(f->EdMovil->text(), "654321987");
    EXPECT_EQ(f->ParamTIPO, "VIS");
    EXPECT_EQ(f->ParamIDTIPO1, 7);
    EXPECT_EQ(f->ParamIDTIPO2, 99);
    f->BbSalir->click();
  });
  EXPECT_TRUE(AbreSmsPaciente(nullptr, "654 32 19 87", "VIS", 7, 99));
  EXPECT_TRUE(opened);

  // With the account user cleared, both openers refuse, each with its own box: the menu one first,
  // with the accented envío, then the patient one.
  klConfig->Sms.Usu.clear();
  rec.messages.clear();
  AbreSmsMenu(nullptr);
  EXPECT_FALSE(AbreSmsPaciente(nullptr, "654321987", "HIS", 7, 0));
  ASSERT_EQ(rec.messages.size(), 2u);
  EXPECT_TRUE(rec.messages[0].text.startsWith(QString::fromUtf8("No tiene configurado el envío de sms.")));
  EXPECT_TRUE(rec.messages[1].text.startsWith("No tiene configurado el envio de sms."));
}
