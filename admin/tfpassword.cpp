/*
 * Sets or changes one password. The caller fills pwdold, vCaption, swPadded and arOldPassword,
 * runs exec, then reads pwdnew and swCancel. showEvent asks HasOld whether a current password
 * exists, and shows or hides the current-password row to match. BbGuardarClick checks, in order,
 * the current password, the repeat, blankness and the policy, and only then hashes.
 * CambiarContrasenaAdministrador drives the dialog unpadded and stores the resulting hash.
 */
#include "admin/tfpassword.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/tdmmedicos.h"
#include "core/controlhelpers.h"
#include "core/msgbox.h"
#include "core/tklpassword.h"

TfPassword::TfPassword(QWidget* parent) : QDialog(parent) {
  setObjectName("TfPassword");
  setWindowTitle(QStringLiteral("Cambio de contraseña"));
  // The policy is read once, when the dialog is built. Changes made to it while the dialog is open
  // are not seen.
  policy = TklPasswordPolicy::Load();
  auto* root = new QVBoxLayout(this);
  LbNombre = new QLabel(this);
  LbNombre->setObjectName("LbNombre");
  QFont f = LbNombre->font();
  f.setBold(true);
  f.setPointSize(f.pointSize() + 2);
  LbNombre->setFont(f);
  root->addWidget(LbNombre);
  auto* form = new QFormLayout;
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    // Fifteen characters matches the padded length of users' passwords.
    e->setMaxLength(15);
    e->setEchoMode(QLineEdit::Password);
    return e;
  };
  EdActual = edit("EdActual");
  EdNueva = edit("EdNueva");
  EdRepite = edit("EdRepite");
  lbActual_ = new QLabel(QStringLiteral("Introduzca la contraseña actual"), this);
  form->addRow(lbActual_, EdActual);
  form->addRow(QStringLiteral("Introduzca la nueva contraseña"), EdNueva);
  form->addRow(QStringLiteral("Repita la nueva contraseña"), EdRepite);
  root->addLayout(form);
  auto* buttons = new QHBoxLayout;
  BbMostrar = MakePushButton(this, "BbMostrar", QStringLiteral("Mostrar contraseña"), {.autoDefault = true});
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"), {.isDefault = true});
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"), {.autoDefault = true});
  buttons->addWidget(BbMostrar);
  buttons->addStretch();
  buttons->addWidget(BbGuardar);
  buttons->addWidget(BbCancelar);
  root->addLayout(buttons);
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbCancelar, &QPushButton::clicked, this, &QDialog::reject);
  connect(BbMostrar, &QPushButton::clicked, this, [this] {
    // The new-password field's echo mode stands for all three fields, because they always switch
    // together.
    const bool show = EdNueva->echoMode() == QLineEdit::Password;
    for (QLineEdit* e : {EdActual, EdNueva, EdRepite}) e->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    BbMostrar->setText(show ? QStringLiteral("Ocultar contraseña") : QStringLiteral("Mostrar contraseña"));
  });
}

bool TfPassword::HasOld() const {
  if (pwdold.trimmed().isEmpty()) return false;
  // A stored hash that verifies against an empty password (fifteen padded blanks when swPadded)
  // counts as no password.
  return !VerifyPassword(swPadded ? PadPassword(QString()) : QString(), pwdold);
}

void TfPassword::showEvent(QShowEvent* e) {
  LbNombre->setText(vCaption);
  const bool hasOld = HasOld();
  setWindowTitle(hasOld ? QStringLiteral("Modificar contraseña") : QStringLiteral("Introducir contraseña"));
  lbActual_->setVisible(hasOld);
  EdActual->setVisible(hasOld);
  // Reset on every show, so a dialog shown again does not report an earlier acceptance.
  swCancel = true;
  QDialog::showEvent(e);
}

void TfPassword::BbGuardarClick() {
  const QString actual = EdActual->text();
  const bool hasOld = HasOld();
  // With no current password the field is hidden, so only empty text passes. HasOld is evaluated
  // again here rather than carried over from showEvent.
  const bool actualOk = hasOld ? VerifyPassword(swPadded ? PadPassword(actual) : actual, pwdold) : actual.isEmpty();
  if (!actualOk) {
    ShowMessage(QStringLiteral("La contraseña actual no es correcta."), QStringLiteral("!"), MsgIcon::Warning);
    EdActual->setFocus();
    return;
  }
  if (EdNueva->text() != EdRepite->text()) {
    ShowMessage(QStringLiteral("La nueva contraseña no coincide."), QStringLiteral("!"), MsgIcon::Warning);
    EdRepite->setFocus();
    return;
  }
  const QString nueva = EdNueva->text();
  // A new password of only blanks is refused. For example, three spaces trim to empty.
  if (nueva.trimmed().isEmpty()) {
    ShowMessage(QStringLiteral("Introduzca la nueva contraseña."), QStringLiteral("!"), MsgIcon::Warning);
    EdNueva->setFocus();
    return;
  }
  // The policy judges the password the login compares: a user's trailing blanks are only padding,
  // and the administrator's is stored trimmed.
  QString efectiva = swPadded ? nueva : nueva.trimmed();
  while (efectiva.endsWith(QLatin1Char(' '))) efectiva.chop(1);
  // An empty result means the policy accepts the password. arOldPassword feeds the reuse rule.
  const QString faults = policy.Check(efectiva, arOldPassword);
  if (!faults.isEmpty()) {
    ShowMessage(faults, QStringLiteral("Info"), MsgIcon::Information);
    return;
  }
  // The hash is taken of what the login compares: padded for users, trimmed at both ends for the
  // administrator, so " abc " is stored as "abc".
  pwdnew = HashPassword(swPadded ? PadPassword(nueva) : nueva.trimmed());
  // This is the only place swCancel becomes false.
  swCancel = false;
  accept();
}

bool CambiarContrasenaAdministrador(QWidget* parent) {
  // The stored value is read once. It serves both as pwdold for the check and as the old value
  // handed to GuardaContrasenaAdministrador.
  const QString stored = TdmMedicos::ContrasenaAdministrador();
  TfPassword dlg(parent);
  dlg.pwdold = stored;
  dlg.vCaption = QStringLiteral("Administrador");
  dlg.swPadded = false;
  // A rejected dialog and an unaccepted one both return false without storing anything.
  if (dlg.exec() != QDialog::Accepted || dlg.swCancel) return false;
  QString error;
  if (!TdmMedicos::GuardaContrasenaAdministrador(stored, dlg.pwdnew, &error)) {
    MsgError(error);
    return false;
  }
  ShowMessage(QStringLiteral("Su contraseña se ha cambiado correctamente."), QStringLiteral("Info"), MsgIcon::Information);
  return true;
}
