#pragma once
// Small helpers for controls shared by several windows.
#include <QSize>
#include <QString>
#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;

// Gives the control (or action, layout) its name and returns it: `Named(new QLineEdit(this), "EdNombre")`.
template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromUtf8(name));
  return w;
}
template <class W>
W* Named(W* w, const QString& name) {
  w->setObjectName(name);
  return w;
}

// Enables or disables every push button of the window (not those of other windows inside it).
void EnableBitButtons(QWidget* window, bool enabled);
// Resizes the window to `size`, made smaller where the screen's free area is smaller.
void ResizeWithinScreen(QWidget* window, QSize size);
// 0 unchecks every item, 1 checks every item, 2 inverts every item; no itemChanged signals.
void CheckListSetAll(QListWidget* list, int mode);
// Down: pressed and raised; up: released and flat.
void SetButtonDown(QToolButton* button, bool down);
// A push button with an object name that is not the default on Enter.
QPushButton* MakePushButton(QWidget* parent, const char* name, const QString& text);
// What some push buttons need beyond that.
struct PushButtonOptions {
  bool isDefault = false;    // the dialog's default: Enter presses it (and it takes Enter while focused)
  bool autoDefault = false;  // takes Enter while it has the focus, as Qt's buttons in a dialog do
  bool takesFocus = true;    // false: out of the focus chain
};
QPushButton* MakePushButton(QWidget* parent, const char* name, const QString& text, const PushButtonOptions& options);
// A flat, text-only tool button with an object name, out of the focus chain.
QToolButton* MakeToolButton(QWidget* parent, const char* name, const QString& text, bool checkable = false);

// The keys of the list windows: Insert adds, Delete removes, Enter edits. True when the key was one
// of them and its action ran.
struct ListKeys {
  std::function<void()> nuevo, eliminar, editar;
};
bool RunListKey(int key, const ListKeys& keys);

// Upper case (lower case when !upper) as Windows-1252 has it: a letter whose other case the code
// page lacks, or that would turn into two letters (µ, ß, ƒ), stays as it is.
QString ChangeCaseCp1252(const QString& text, bool upper);
// What the user types into the edit turns into upper case (lower case when !upper), the caret
// staying where it was.
void ForceEditCase(QLineEdit* edit, bool upper);
// The key (item data) of the selected item as text; "" when the box shows no text.
QString LookupKeyText(const QComboBox* combo);

// The settings dialog lists the SMS providers in another order than their numbers: index 2 is
// provider 5 (and provider 5 is index 2); every other value is the same in both.
int SmsProviderFromIndex(int index);
int SmsProviderToIndex(int provider);
