#pragma once
// "Control de acceso": the login window of both programs.
#include <QDialog>
#include <functional>

#include "core/tkllogincheck.h"

class QComboBox;
class QLineEdit;
class QLabel;
class QCheckBox;
class QPushButton;
class QToolButton;
class QFrame;

class TfLogin : public QDialog {
  Q_OBJECT
 public:
  explicit TfLogin(QWidget* parent = nullptr);
  bool swMedicoOk = false;
  TklLoginCheck check;

  // Runs after the administrator logged in without a stored password: must set one (false = no login).
  static std::function<bool()> AdminSinContrasena;

  QFrame* PanelObs;
  QLabel* LbObs;
  QComboBox* Cb1;
  QLabel* LbPass;
  QLineEdit* Edit2;
  QToolButton* SbMostrar;
  QCheckBox* CbUsu;
  QPushButton* BbOk;
  QPushButton* BitBtn3;

  void FormShow();
  void Cb1Select();
  void BbOkClick();
  void SbMostrarClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void UpdateCapsLabel(bool caps);
  bool shown_ = false;
};
