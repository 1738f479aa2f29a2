#pragma once
// "Atención": a message with a list of options. Option 0 is, by convention, the one that does
// nothing, so "Cancelar" and choosing option 0 give the same answer.
#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;

class TfklMessageDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TfklMessageDlg(QWidget* parent = nullptr);

  QLabel* Image1;
  QLabel* LbMsg;
  QGroupBox* RadioGroup1;
  QPushButton* BbOk;
  QPushButton* BbCancelar;

  // The options of RadioGroup1.
  void AddOption(const QString& text);
  void AddOptions(const QStringList& texts);
  int OptionCount() const;
  QString OptionText(int index) const;
  int ItemIndex() const;  // -1 when none is checked
  void SetItemIndex(int index);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QButtonGroup* options_;
};
