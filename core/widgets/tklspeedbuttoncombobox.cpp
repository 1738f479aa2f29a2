/*
 * Puts a TklComboBox back on its first item. A click sets the combo to index 0, hides the button,
 * then emits the combo's OnChange, OnSelect and OnCloseUp in that order, with the button as
 * sender.
 */
#include "core/widgets/tklspeedbuttoncombobox.h"

#include <QStyle>

#include "core/widgets/tklcombobox.h"

TklSpeedButtonComboBox::TklSpeedButtonComboBox(QWidget* parent) : QToolButton(parent) {
  resize(33, 25);
  setToolTip(QStringLiteral("Seleccionar Todos"));
  setAutoRaise(true);
  setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
  hide();
  connect(this, &QAbstractButton::clicked, this, &TklSpeedButtonComboBox::Click);
}

void TklSpeedButtonComboBox::SetKlComboBoxSb(TklComboBox* c) { klComboBoxSb_ = c; }

// The QPointer gives null once the combo is destroyed, and Click then does nothing.
TklComboBox* TklSpeedButtonComboBox::KlComboBoxSb() const { return static_cast<TklComboBox*>(klComboBoxSb_.data()); }

void TklSpeedButtonComboBox::Click() {
  TklComboBox* c = KlComboBoxSb();
  if (!c) return;
  c->setCurrentIndex(0);
  hide();
  Q_EMIT c->OnChange(this);
  Q_EMIT c->OnSelect(this);
  Q_EMIT c->OnCloseUp(this);
}
