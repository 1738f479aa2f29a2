#include "core/controlhelpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

void EnableBitButtons(QWidget* window, bool enabled) {
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->window() == window->window()) b->setEnabled(enabled);
}

void CheckListSetAll(QListWidget* list, int mode) {
  if (mode < 0 || mode > 2) return;
  const QSignalBlocker block(list);
  list->setUpdatesEnabled(false);
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* it = list->item(i);
    const bool checked = mode == 1 || (mode == 2 && it->checkState() == Qt::Unchecked);
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
  list->setUpdatesEnabled(true);
}

void SetButtonDown(QToolButton* button, bool down) {
  button->setCheckable(true);
  button->setChecked(down);
  button->setAutoRaise(!down);
}

QString LookupKeyText(const QComboBox* combo) {
  if (combo->currentText().isEmpty()) return {};
  return combo->currentData().toString();
}

int SmsProviderFromIndex(int index) { return index == 2 ? 5 : index; }

int SmsProviderToIndex(int provider) { return provider == 5 ? 2 : provider; }

void ForceEditCase(QLineEdit* edit, bool upper) {
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, upper](const QString& t) {
    const QString cased = upper ? t.toUpper() : t.toLower();
    if (cased == t) return;
    const int pos = edit->cursorPosition();
    edit->setText(cased);
    edit->setCursorPosition(pos);
  });
}
