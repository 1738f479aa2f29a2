#pragma once
// A button with a drop-down menu: Bb fills the frame, "..." at its right pops Pum up.
#include <QFrame>
#include <QPointer>

class QMenu;
class QPushButton;

class TfrBb : public QFrame {
  Q_OBJECT
 public:
  explicit TfrBb(QWidget* parent = nullptr);

  QPushButton* Bb;
  QPushButton* BbDesplegable;
  QPointer<QMenu> Pum;  // the window fills it; without it "..." does nothing

 private:
  void BbDesplegableClick();
};
