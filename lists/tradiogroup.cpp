/*
 * A titled group box of radio buttons whose ids are their item indices; buttons are read and set
 * by index, and Changed is sent when a button turns on.
 */
#include "lists/tradiogroup.h"

#include <QBoxLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(QWidget* parent, const char* name, const QString& caption, const QStringList& items,
                         bool horizontal)
    : QGroupBox(caption, parent) {
  setObjectName(name);
  QBoxLayout* lay = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
  lay->setContentsMargins(6, 2, 6, 2);
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    group_.addButton(b, i);
    lay->addWidget(b);
  }
  if (horizontal) lay->addStretch();
  // The first button is checked before the signal is connected, so construction emits no Changed;
  // with no items nothing is checked and ItemIndex gives -1.
  SetItemIndex(0);
  connect(&group_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    // idToggled fires both for the button turned off and for the one turned on; only the one
    // turned on is reported.
    if (on) Q_EMIT Changed(id);
  });
}

void TRadioGroup::SetItemIndex(int i) {
  if (QAbstractButton* b = group_.button(i)) b->setChecked(true);
}
