#pragma once
// A read-only text window, shown modeless; the caller sets caption, geometry and text.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TfWinmemo : public QDialog {
  Q_OBJECT
 public:
  explicit TfWinmemo(QWidget* parent = nullptr);

  QPlainTextEdit* Memo1;
  QPushButton* BbSalir;

 protected:
  void showEvent(QShowEvent* e) override;
};
