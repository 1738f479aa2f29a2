#pragma once
// A one-line input box. The caller sets the caption, Label1, the text, letter case and maximum
// length of Edit1, runs it and reads Edit1: empty means cancelled or nothing entered.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

enum class TEditCharCase { Normal, UpperCase, LowerCase };

class TfInputbox : public QDialog {
  Q_OBJECT
 public:
  explicit TfInputbox(QWidget* parent = nullptr);

  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* BbGuardar;
  QPushButton* BbCancelar;
  QLabel* LbInvisible;  // hidden; measures the width of the longest text

  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase c);

  void setVisible(bool visible) override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void ApplyCase();
  void FitWidth();
  TEditCharCase charCase_ = TEditCharCase::UpperCase;
};

// "Impresión de Etiquetas": asks how many labels to print, proposing `propuestas`. 0 when the box
// is cancelled or the answer is not a whole number above 0.
int PideNumeroEtiquetas(QWidget* parent, int propuestas);
