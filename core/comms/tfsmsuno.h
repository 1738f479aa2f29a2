#pragma once
// "Enviar SMS": one SMS to one number, logged in SMSLOG when the gateway accepts it. The opener sets
// the public fields, runs it modally and reads ParamswResultado afterwards.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfSmsUno : public QDialog {
  Q_OBJECT
 public:
  explicit TfSmsUno(QWidget* parent = nullptr);

  QString ParamTel;
  QString ParamTIPO;
  int ParamIDTIPO1 = 0, ParamIDTIPO2 = 0, ParamIDTIPO3 = 0;
  bool swCierraTransaction = false;  // the log row is committed hard (main menu)
  bool ParamswResultado = false;     // the last send was accepted

  QLineEdit* EdMovil;
  QLineEdit* EdRemitente;
  QLineEdit* MemoTexto;
  QLabel* LbQuedan;
  QPushButton* BbEnviar;
  QPushButton* BbSaldo;
  QPushButton* BbCancelar;
  QPushButton* BbSalir;

  void BbEnviarClick();
  void BbSaldoClick();

 public Q_SLOTS:
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool mostrado_ = false;
  bool ocupado_ = false;
  void Cuenta();
  void Ocupado(bool si);
};

// The menu's "Enviar SMS": without an SMS account it says so; else the window, as sent from the menu.
void AbreSmsMenu(QWidget* owner);
// The patient editor's and the visit window's "Enviar SMS": checks the account and the number (with
// its messages), then opens the window with that number and origin. False when nothing opened.
bool AbreSmsPaciente(QWidget* owner, const QString& movil, const QString& tipo, int historia, int idVisita);
