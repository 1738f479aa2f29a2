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

void TklSpeedButtonComboBox::Click() {
  if (!klComboBoxSb_) return;
  klComboBoxSb_->setCurrentIndex(0);
  hide();
  Q_EMIT klComboBoxSb_->OnChange(this);
  Q_EMIT klComboBoxSb_->OnSelect(this);
  Q_EMIT klComboBoxSb_->OnCloseUp(this);
}
