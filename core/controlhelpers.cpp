/*
 * Helpers that set up and drive Qt controls for several windows. They cover button states and
 * names, bulk check lists, screen-bounded sizing, and case forcing limited to Windows-1252. They
 * also map the SMS provider numbers to combo indexes and run list-window keys.
 */
#include "core/controlhelpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolButton>

#include "core/db/cp1252.h"

void EnableBitButtons(QWidget* window, bool enabled) {
  // Buttons whose top-level window differs from this window's are skipped, such as those of a
  // dialog parented to it.
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->window() == window->window()) b->setEnabled(enabled);
}

void CheckListSetAll(QListWidget* list, int mode) {
  // Any other mode leaves the list untouched.
  if (mode < 0 || mode > 2) return;
  // The blocker stops itemChanged from firing once per item, and disabling updates repaints the
  // list once at the end.
  const QSignalBlocker block(list);
  list->setUpdatesEnabled(false);
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* it = list->item(i);
    // Mode 2 turns Unchecked into Checked and both Checked and PartiallyChecked into Unchecked.
    const bool checked = mode == 1 || (mode == 2 && it->checkState() == Qt::Unchecked);
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
  list->setUpdatesEnabled(true);
}

void ResizeWithinScreen(QWidget* window, QSize size) {
  // The bound applies to each side on its own: 1600x1200 on a free area of 1920x1040 becomes
  // 1600x1040. Without a screen the size is kept.
  if (const QScreen* s = window->screen())
    size = size.boundedTo(s->availableGeometry().size());
  window->resize(size);
}

void SetButtonDown(QToolButton* button, bool down) {
  button->setCheckable(true);
  button->setChecked(down);
  button->setAutoRaise(!down);
}

QString LookupKeyText(const QComboBox* combo) {
  // A box with empty text gives "" even when its current item has data.
  if (combo->currentText().isEmpty()) return {};
  return combo->currentData().toString();
}

// Index 2 becomes provider 5; index 0 or 1 stays the same.
int SmsProviderFromIndex(int index) { return index == 2 ? 5 : index; }

int SmsProviderToIndex(int provider) { return provider == 5 ? 2 : provider; }

const QStringList& SmsProveedores() {
  static const QStringList l{QStringLiteral("Ficticio (pruebas)"), QStringLiteral("Mensatek (V4)"),
                             QStringLiteral("LabsMobile")};
  return l;
}

QString ChangeCaseCp1252(const QString& text, bool upper) {
  QString out = text;
  for (QChar& c : out) {
    const QString cased = upper ? QString(c).toUpper() : QString(c).toLower();
    // Each UTF-16 unit keeps its place, so the output has the text's length; a unit is replaced
    // only by a single cased unit the code page can hold.
    if (cased.size() == 1 && db::FirstNonCp1252(cased).isEmpty()) c = cased.at(0);
  }
  return out;
}

void ForceEditCase(QLineEdit* edit, bool upper) {
  // textEdited fires only for the user's edits, not for setText, so the handler does not call
  // itself.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, upper](const QString& t) {
    const QString cased = ChangeCaseCp1252(t, upper);
    if (cased == t) return;
    const int pos = edit->cursorPosition();
    edit->setText(cased);
    // setText puts the caret at the end. The old position stays valid because the cased text has
    // the same length.
    edit->setCursorPosition(pos);
  });
}

QPushButton* MakePushButton(QWidget* parent, const char* name, const QString& text) {
  return MakePushButton(parent, name, text, {});
}

QPushButton* MakePushButton(QWidget* parent, const char* name, const QString& text, const PushButtonOptions& options) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  // A default button is made auto-default too, so it also takes Enter while focused.
  b->setAutoDefault(options.autoDefault || options.isDefault);
  if (options.isDefault) b->setDefault(true);
  if (!options.takesFocus) b->setFocusPolicy(Qt::NoFocus);
  return b;
}

QToolButton* MakeToolButton(QWidget* parent, const char* name, const QString& text, bool checkable) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setAutoRaise(true);
  b->setCheckable(checkable);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

bool RunListKey(int key, const ListKeys& keys) {
  const std::function<void()>* f = key == Qt::Key_Insert                          ? &keys.nuevo
                                   : key == Qt::Key_Delete                        ? &keys.eliminar
                                   : key == Qt::Key_Return || key == Qt::Key_Enter ? &keys.editar
                                                                                   : nullptr;
  // A key with no action bound also gives false, so the caller can handle it another way.
  if (!f || !*f) return false;
  (*f)();
  return true;
}
