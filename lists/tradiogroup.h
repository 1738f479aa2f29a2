#pragma once
// A framed group of radio buttons chosen by index, as the filter windows use them. Its buttons have
// no names of their own: the group is saved and restored as one control.
#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class TRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  TRadioGroup(QWidget* parent, const char* name, const QString& caption, const QStringList& items,
              bool horizontal = true);
  int ItemIndex() const { return group_.checkedId(); }
  void SetItemIndex(int i);
  int Count() const { return int(group_.buttons().size()); }

 Q_SIGNALS:
  void Changed(int index);

 private:
  QButtonGroup group_;
};
