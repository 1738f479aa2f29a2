#pragma once
// The small button that puts its TklComboBox back on the first ("all") item.
#include <QPointer>
#include <QToolButton>

class TklComboBox;

class TklSpeedButtonComboBox : public QToolButton {
  Q_OBJECT
 public:
  explicit TklSpeedButtonComboBox(QWidget* parent = nullptr);
  void SetKlComboBoxSb(TklComboBox* c);
  TklComboBox* KlComboBoxSb() const;
  QSize sizeHint() const override { return {33, 25}; }

 protected:
  // Runs before anyone else hears clicked().
  virtual void Click();

 private:
  QPointer<QWidget> klComboBoxSb_;
};
