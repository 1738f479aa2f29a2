#pragma once
// "Cambio de contraseña": the one dialog through which passwords are set.
#include <QDialog>
#include <QStringList>

class QLineEdit;
class QLabel;
class QPushButton;

class TfPassword : public QDialog {
  Q_OBJECT
 public:
  explicit TfPassword(QWidget* parent = nullptr);

  // Set by the caller: the stored current password (a hash, or empty), the name shown, and the
  // stored current and earlier passwords for the reuse rule. swPadded: a user's password (padded to
  // 15 characters); the administrator's is kept as typed, without trailing blanks.
  QString pwdold, vCaption;
  QStringList arOldPassword;
  bool swPadded = true;
  // Read by the caller: the new password's hash, and whether nothing was accepted.
  QString pwdnew;
  bool swCancel = true;

  QLabel* LbNombre;
  QLineEdit* EdActual;
  QLineEdit* EdNueva;
  QLineEdit* EdRepite;
  QPushButton* BbGuardar;
  QPushButton* BbCancelar;
  QPushButton* BbMostrar;

  void BbGuardarClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLabel* lbActual_;
};

// The current user's password change ("Cambiar mi contraseña"): stores the new password and rotates
// the history of four earlier ones. True when a new password was stored.
bool CambiarContrasenaUsuario(int idUsuario, QWidget* parent = nullptr);
// The administrator's password change; mandatory when the administrator has none yet.
bool CambiarContrasenaAdministrador(QWidget* parent = nullptr);
