/*
 * Builds the login dialog and drives it through its TklLoginCheck member. FormShow loads the users
 * on the first show, Cb1Select validates a picked user, and BbOkClick asks the check to log in,
 * then retries, closes or accepts depending on the outcome. done saves the remember choice on
 * every close and combines both swMedicoOk flags; the dialog's own flag is set only by an accepted
 * login. An event filter guesses the Caps Lock state and shows it by upper-casing the password
 * label.
 */
#include "core/tflogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/coreresources.h"
#include "core/hourglass.h"
#include "core/tklconfig.h"

// When this is not set, an administrator without a password gets in.
std::function<bool()> TfLogin::AdminSinContrasena;

namespace {

QPixmap KeyPicture() { return QPixmap(QStringLiteral(":/icons/key.svg")); }

QIcon EyeIcon() { return QIcon(QStringLiteral(":/icons/eye.svg")); }

}  // namespace

TfLogin::TfLogin(QWidget* parent) : QDialog(parent) {
  setObjectName("TfLogin");
  setWindowTitle(QStringLiteral("Control de acceso"));
  InitCoreResources();
  // The dialog has a title bar but no close button, so it is left only through Aceptar or Salir.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  QFont f(QStringLiteral("Segoe UI"), 9);
  setFont(f);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  PanelObs = new QFrame(this);
  PanelObs->setObjectName("PanelObs");
  PanelObs->setFixedHeight(65);
  PanelObs->setAutoFillBackground(true);
  PanelObs->setStyleSheet("#PanelObs { background: #FFFFB9; }");
  auto* obs = new QHBoxLayout(PanelObs);
  LbObs = new QLabel(PanelObs);
  LbObs->setObjectName("LbObs");
  LbObs->setWordWrap(true);
  LbObs->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont bold = LbObs->font();
  bold.setBold(true);
  LbObs->setFont(bold);
  auto* warn = new QLabel(PanelObs);
  warn->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  obs->addWidget(warn);
  obs->addWidget(LbObs, 1);
  root->addWidget(PanelObs);

  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(16, 16, 16, 16);
  auto* pic = new QLabel(panel);
  pic->setPixmap(KeyPicture());
  grid->addWidget(pic, 0, 0, 3, 1, Qt::AlignTop);
  grid->addWidget(new QLabel(QStringLiteral("Usuario"), panel), 0, 1);
  Cb1 = new QComboBox(panel);
  Cb1->setObjectName("Cb1");
  Cb1->setMaxVisibleItems(20);
  grid->addWidget(Cb1, 0, 2, 1, 2);
  LbPass = new QLabel(QStringLiteral("Contraseña"), panel);
  LbPass->setObjectName("LbPass");
  grid->addWidget(LbPass, 1, 1);
  Edit2 = new QLineEdit(panel);
  Edit2->setObjectName("Edit2");
  Edit2->setMaxLength(15);
  Edit2->setEchoMode(QLineEdit::Password);
  grid->addWidget(Edit2, 1, 2);
  SbMostrar = new QToolButton(panel);
  SbMostrar->setObjectName("SbMostrar");
  SbMostrar->setCheckable(true);
  SbMostrar->setIcon(EyeIcon());
  SbMostrar->setToolTip(QStringLiteral("Mostrar contraseña"));
  grid->addWidget(SbMostrar, 1, 3);
  CbUsu = new QCheckBox(QStringLiteral("Recordar este usuario"), panel);
  CbUsu->setObjectName("CbUsu");
  grid->addWidget(CbUsu, 2, 2, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BbOk = MakePushButton(panel, "BbOk", QStringLiteral("Aceptar"), {.isDefault = true});
  BitBtn3 = MakePushButton(panel, "BitBtn3", QStringLiteral("Salir"), {.autoDefault = true});
  buttons->addWidget(BbOk);
  buttons->addWidget(BitBtn3);
  grid->addLayout(buttons, 3, 0, 1, 4);
  grid->setColumnStretch(2, 1);
  root->addWidget(panel);
  setFixedWidth(560);

  connect(Cb1, QOverload<int>::of(&QComboBox::activated), this, [this] { Cb1Select(); });
  connect(BbOk, &QPushButton::clicked, this, [this] { BbOkClick(); });
  connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
  connect(SbMostrar, &QToolButton::clicked, this, [this] { SbMostrarClick(); });
  // Both boxes are filtered so Caps Lock is caught whichever box has focus.
  Edit2->installEventFilter(this);
  Cb1->installEventFilter(this);
}

void TfLogin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // FormShow runs only once, so showing the dialog again does not reload the users or reset the
  // fields.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfLogin::FormShow() {
  LbObs->setText(QStringLiteral("El usuario Administrador no tiene contraseña.\nPara introducir la contraseña del "
                                "Administrador vaya al menú\nAdministrador -> Cambio contraseña Administrador"));
  check.Load();
  swMedicoOk = false;
  Cb1->clear();
  Cb1->addItems(check.Names());
  Cb1->setCurrentIndex(-1);
  Cb1->setFocus();
  const QString def = check.DefUserName();
  if (!def.isEmpty()) {
    // The remembered user is preselected, and focus moves to the password when DefUser is not 0.
    Cb1->setCurrentIndex(Cb1->findText(def, Qt::MatchExactly));
    if (check.DefUser() != 0) Edit2->setFocus();
  }
  CbUsu->setChecked(check.DefUser() != 0);
  UpdateCapsLabel(false);
  // The warning panel shows only while the administrator has no stored password, and adjustSize
  // refits the dialog to it.
  PanelObs->setVisible(!check.AdminHasPassword());
  adjustSize();
  raise();
  activateWindow();
}

void TfLogin::UpdateCapsLabel(bool caps) { LbPass->setText(caps ? QStringLiteral("CONTRASEÑA") : QStringLiteral("Contraseña")); }

bool TfLogin::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    // The platform gives no Caps Lock state: a letter typed in the wrong case for Shift tells it.
    auto* k = static_cast<QKeyEvent*>(e);
    const QString t = k->text();
    // Only letters with two cases tell the state: an upper-case letter without Shift, or a
    // lower-case one with Shift, means Caps Lock is on.
    if (t.size() == 1 && t[0].isLetter() && t[0].toUpper() != t[0].toLower()) {
      const bool shift = k->modifiers() & Qt::ShiftModifier;
      UpdateCapsLabel(t[0].isUpper() != shift);
    } else if (k->key() == Qt::Key_CapsLock) {
      // The Caps Lock key flips the guessed state, which is read back from the label's text.
      UpdateCapsLabel(LbPass->text() == QStringLiteral("Contraseña"));
    }
  }
  return QDialog::eventFilter(o, e);
}

void TfLogin::SbMostrarClick() {
  const bool masked = Edit2->echoMode() == QLineEdit::Password;
  Edit2->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
  SbMostrar->setToolTip(masked ? QStringLiteral("Ocultar contraseña") : QStringLiteral("Mostrar contraseña"));
  SbMostrar->setChecked(masked);
  Edit2->setCursorPosition(Edit2->text().size());
}

void TfLogin::Cb1Select() {
  const QString name = Cb1->currentText();
  if (const TklLoginCheck::User* u = check.Find(name)) {
    // Picking anyone but the remembered user unticks the remember box, and a user that CheckChosen
    // refuses is cleared.
    if (u->id != check.DefUser()) CbUsu->setChecked(false);
    if (!check.CheckChosen(name)) {
      Cb1->setCurrentIndex(-1);
      Cb1->setFocus();
      return;
    }
  } else if (check.DefUser() != -1) {
    CbUsu->setChecked(false);
  }
  Edit2->setFocus();
}

void TfLogin::BbOkClick() {
  if (Cb1->currentIndex() < 0) {  // no user yet: offer the list
    Cb1->setFocus();
    Cb1->showPopup();
    return;
  }
  const auto outcome = check.TryLogin(Cb1->currentText(), Edit2->text());
  if (outcome == TklLoginCheck::Outcome::Terminate) {
    reject();
    return;
  }
  if (outcome == TklLoginCheck::Outcome::Retry) {
    // After a failed try, a user that Find no longer returns is removed from the list, except the
    // administrator.
    if (Cb1->currentText() != TklLoginCheck::kAdministrador && !check.Find(Cb1->currentText())) {
      Cb1->removeItem(Cb1->currentIndex());  // no longer active
      Cb1->setCurrentIndex(-1);
    }
    Edit2->clear();
    Edit2->setFocus();
    return;
  }
  // The hook runs only when loggedId is -1, no administrator password is stored and the hook is
  // set. If it returns false, the login is refused and the check's flag is cleared.
  if (check.loggedId == -1 && !check.AdminHasPassword() && AdminSinContrasena && !AdminSinContrasena()) {
    check.swMedicoOk = false;
    reject();
    return;
  }
  swMedicoOk = true;
  accept();
}

void TfLogin::done(int r) {
  {
    // The remember choice is saved on every close, accepted or not.
    HourGlass wait;
    check.SaveDefUser(CbUsu->isChecked());
  }
  // The result is true only when both the dialog and the check approved.
  swMedicoOk = check.swMedicoOk && swMedicoOk;
  QDialog::done(r);
}
