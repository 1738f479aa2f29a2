#pragma once
// A check list: checked items get a light blue text area, and a left click on an item's text
// toggles it as a click on its box does (OnClickCheck follows either).
#include <QListWidget>

class TklCheckListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TklCheckListBox(QWidget* parent = nullptr);

  bool Checked(int i) const;
  void SetChecked(int i, bool v);
  // Every item; no OnClickCheck.
  void CheckAll();
  void CheckNone();
  void CheckInvert();

  static QColor CheckedColor() { return {166, 209, 255}; }
  static constexpr int kCheckArea = 20;  // presses left of this go to the box

 Q_SIGNALS:
  void OnClickCheck();

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  friend class TklCheckListDelegate;
  void SetAll(int mode);
};
