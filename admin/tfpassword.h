#pragma once
// "Cambio de contraseña": the one dialog through which passwords are set.
#include <QDialog>
#include <QStringList>

#include "core/tklpassword.h"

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
  // Read from CONFIG row 1 when the dialog is created.
  TklPasswordPolicy policy;

  QLabel* LbNombre;
  QLineEdit* EdActual;
  QLineEdit* EdNueva;
  QLineEdit* EdRepite;
  QPushButton* BbGuardar;
  QPushButton* BbCancelar;
  QPushButton* BbMostrar;

  void BbGuardarClick();
  // There is a current password to ask for (a stored empty password counts as none).
  bool HasOld() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLabel* lbActual_;
};

// The administrator's password change; mandatory when the administrator has none yet.
bool CambiarContrasenaAdministrador(QWidget* parent = nullptr);
