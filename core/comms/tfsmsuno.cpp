/*
 * Builds and runs the one-SMS dialog: the constructor lays out the number, sender and text fields,
 * and the two opener functions at the end check the account and fill the public Param fields
 * before running it modally. showEvent copies ParamTel and the configured sender into the fields
 * once. Cuenta keeps the remaining-characters label in step with the text. BbEnviarClick checks
 * the three inputs, sends through EnvioSMS, judges the answer with ValidarEnvio and writes the
 * SMSLOG row with GrabaSmsLog only when the answer is an acceptance. While a send or a balance
 * request runs, Ocupado leaves only the cancel button usable and reject refuses to close the
 * window.
 */
#include "core/comms/tfsmsuno.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/comms/sms.h"
#include "core/controlhelpers.h"
#include "core/comms/transfer.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"

namespace {

// Every edit of the dialog is made here so that its object name and its length limit are set
// together; the limit also cuts pasted and preset text, e.g. 11 characters for the sender.
QLineEdit* Edit(QWidget* parent, const char* name, int maxLength) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setMaxLength(maxLength);
  return e;
}

}  // namespace

TfSmsUno::TfSmsUno(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fSmsUno"));
  setWindowTitle(QStringLiteral("Enviar SMS"));
  EdMovil = Edit(this, "EdMovil", 30);
  EdRemitente = Edit(this, "EdRemitente", 11);
  // The 300-character cap lets the text pass 160, so Cuenta's red warning, not the edit itself, is
  // what flags an over-long message.
  MemoTexto = Edit(this, "MemoTexto", 300);  // one line: Enter adds no line break
  MemoTexto->setMinimumWidth(420);
  LbQuedan = new QLabel(this);
  LbQuedan->setObjectName(QStringLiteral("LbQuedan"));
  BbEnviar = MakePushButton(this, "BbEnviar", QStringLiteral("Enviar SMS"));
  BbSaldo = MakePushButton(this, "BbSaldo", QStringLiteral("Saldo"));
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));
  // Cancel becomes usable only through Ocupado(true), that is, while a request is running.
  BbCancelar->setEnabled(false);
  BbCancelar->setToolTip(QStringLiteral("Detener el envío en curso"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));

  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel(QStringLiteral("Móvil"), this), 0, 0);
  g->addWidget(EdMovil, 0, 1);
  g->addWidget(new QLabel(QStringLiteral("Remitente (11 máximo y sin espacios)"), this), 1, 0);
  g->addWidget(EdRemitente, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Texto del SMS"), this), 2, 0);
  g->addWidget(MemoTexto, 2, 1);
  g->addWidget(LbQuedan, 3, 1);
  auto* botones = new QHBoxLayout;
  botones->addWidget(BbEnviar);
  botones->addWidget(BbSaldo);
  botones->addStretch();
  botones->addWidget(BbCancelar);
  botones->addWidget(BbSalir);
  g->addLayout(botones, 4, 0, 1, 2);

  // Cuenta runs on every change, and once more at the end of the constructor so the label is
  // filled before the first keystroke.
  connect(MemoTexto, &QLineEdit::textChanged, this, [this] { Cuenta(); });
  connect(BbEnviar, &QPushButton::clicked, this, [this] { Guarded([this] { BbEnviarClick(); }); });
  connect(BbSaldo, &QPushButton::clicked, this, [this] { BbSaldoClick(); });
  // CancelarTransferencia only raises the shared flag that a running transfer's progress callback
  // reads; the click handler that started the request re-enables the controls when it returns.
  connect(BbCancelar, &QPushButton::clicked, this, [] { comms::CancelarTransferencia(); });
  // Salir goes through the overridden reject, the same path as Escape and the close button.
  connect(BbSalir, &QPushButton::clicked, this, &TfSmsUno::reject);
  Cuenta();
}

// The fields are filled on the first show only, after the opener has set ParamTel, so a later show
// keeps what the user typed; without a configuration the sender starts empty.
void TfSmsUno::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (mostrado_) return;
  mostrado_ = true;
  EdMovil->setText(ParamTel);
  EdRemitente->setText(klConfig ? klConfig->Sms.Remitente : QString());
}

// Escape and the close button are ignored while ocupado_ is set, so the window cannot close in the
// middle of a request.
void TfSmsUno::reject() {
  if (!ocupado_) QDialog::reject();
}

// Counts the edit's UTF-16 units against 160: with 170 characters the label reads "Quedan -10
// caracteres", label and edit turn red and the computer beeps on each further change. Under the
// limit both palettes return to the application's defaults, which clears an earlier red.
void TfSmsUno::Cuenta() {
  const int largo = static_cast<int>(MemoTexto->text().size());
  LbQuedan->setText(QString::asprintf("Quedan %d caracteres", 160 - largo));
  const bool excede = largo > 160;
  QPalette lb = QApplication::palette(LbQuedan);
  QPalette ed = QApplication::palette(MemoTexto);
  if (excede) {
    lb.setColor(QPalette::WindowText, Qt::red);
    ed.setColor(QPalette::Base, Qt::red);
    QApplication::beep();
  }
  LbQuedan->setPalette(lb);
  MemoTexto->setPalette(ed);
}

// Every control but Cancelar is switched against si; ocupado_ is the flag reject reads.
void TfSmsUno::Ocupado(bool si) {
  ocupado_ = si;
  for (QWidget* w : std::initializer_list<QWidget*>{EdMovil, EdRemitente, MemoTexto, BbEnviar, BbSaldo, BbSalir})
    w->setEnabled(!si);
  BbCancelar->setEnabled(si);
}

// Gathers every missing or wrong input into one message before anything is sent. The number is
// checked silently (avisar false) so its reason does not pop up on its own, and an empty number is
// told apart from an invalid one.
void TfSmsUno::BbEnviarClick() {
  const QString remitente = EdRemitente->text();
  const QString texto = MemoTexto->text();
  const QString movil = CompruebaMovil(EdMovil->text(), false);
  QString faltan;
  if (remitente.trimmed().isEmpty()) faltan += QStringLiteral("Introduzca el remitente del SMS\n");
  if (EdMovil->text().trimmed().isEmpty())
    faltan += QStringLiteral("Introduzca el nº de móvil.\n");
  else if (movil.isEmpty())
    faltan += QStringLiteral("El nº de móvil introducido no es válido.\n");
  if (texto.trimmed().isEmpty()) faltan += QStringLiteral("Introduzca el texto del SMS\n");
  if (!faltan.isEmpty()) {
    MsgAtencion(faltan);
    return;
  }
  // The provider is read at click time, so a configuration change applies to the next send;
  // Ocupado brackets only the request, and the answer is judged with the controls enabled again.
  const int proveedor = klConfig->Sms.Proveedor;
  Ocupado(true);
  const QString respuesta = EnvioSMS(proveedor, remitente, movil, texto);
  Ocupado(false);
  // ParamswResultado keeps the verdict for the opener; a rejected send returns before logging, so
  // only accepted messages reach SMSLOG.
  ParamswResultado = ValidarEnvio(proveedor, respuesta, true);
  if (!ParamswResultado) return;
  QString error;
  // The row stores the number as CompruebaMovil returned it, not as typed, and the gateway's raw
  // answer as Resultado; swCierraTransaction chooses between the hard commit and the one that
  // keeps the context.
  TSmsLogRow row{ParamTIPO, ParamIDTIPO1, ParamIDTIPO2, ParamIDTIPO3, movil, texto, respuesta, remitente};
  // A failed log write is reported but ParamswResultado stays true, since the message did leave.
  if (!GrabaSmsLog(row, swCierraTransaction, &error)) MsgError(error);
}

void TfSmsUno::BbSaldoClick() {
  Ocupado(true);
  SaldoSMS(klConfig->Sms.Proveedor);
  Ocupado(false);
}

// The menu's window has no patient: ParamTIPO "SMS", ids 0, no preset number and a hard commit. An
// empty account user is taken as SMS not being configured.
void AbreSmsMenu(QWidget* owner) {
  if (klConfig->Sms.Usu.isEmpty()) {
    ShowMessage(QStringLiteral("No tiene configurado el envío de sms.\r\n\r\nPara configurar los sms vaya a "
                               "Configuración, SMS"),
                QStringLiteral("Info SMS"), MsgIcon::Information);
    return;
  }
  TfSmsUno f(owner);
  f.ParamTIPO = QStringLiteral("SMS");
  f.swCierraTransaction = true;
  f.exec();
}

// The number is checked with avisar true, so an unacceptable one shows its reason and the window
// never opens. The result is true once the window was shown, whatever happened to the send;
// historia and idVisita become IdTipo1 and IdTipo2 of the log row, and the commit keeps the
// context.
bool AbreSmsPaciente(QWidget* owner, const QString& movil, const QString& tipo, int historia, int idVisita) {
  if (klConfig->Sms.Usu.isEmpty()) {
    // The patient editor's box ends with a blank line, the visit window's does not.
    ShowMessage(QStringLiteral("No tiene configurado el envio de sms.") +
                    (tipo == QLatin1String("HIS") ? QStringLiteral("\r\n\r\n") : QString()),
                QStringLiteral("Info SMS"), MsgIcon::Information);
    return false;
  }
  const QString numero = CompruebaMovil(movil, true);
  if (numero.isEmpty()) return false;
  TfSmsUno f(owner);
  f.ParamTel = numero;
  f.ParamTIPO = tipo;
  f.ParamIDTIPO1 = historia;
  f.ParamIDTIPO2 = idVisita;
  f.exec();
  return true;
}
