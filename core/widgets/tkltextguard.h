#pragma once
// Text fields take only what the databases can hold (Windows-1252): a character outside it is
// refused where it is typed, pasted or dropped, and the user is told which one. Rich edits keep
// any character, since their RTF holds it as \uN. A line edit with a length limit (data-aware
// edits take their column's) refuses a paste or drop that does not fit, saying so, and tells a
// user typing into a full field its limit.
//
// The guard watches every QLineEdit, editable QComboBox, QPlainTextEdit and plain QTextEdit of the
// application. It starts with the QApplication of any program that links the widgets.
#include <QObject>
#include <QString>

class QWidget;

class TklTextGuard : public QObject {
 public:
  // Once per application; later calls do nothing.
  static void Install();
  // "El carácter «Ł» no está permitido." for the first character of the text the code page
  // cannot hold; "" when it holds them all.
  static QString Refusal(const QString& text);
  // The refusal of a text pasted or dropped into a field whose length limit it would pass, naming
  // the limit; "" when it fits, or the field has no limit.
  static QString LengthRefusal(QWidget* field, const QString& text, bool replacesSelection);
  // The last refusal shown under a field (typed characters); tests read it.
  static QString LastRefusal();
  // The plain text field the object belongs to (the edit of a viewport), or null for anything
  // else: rich edits, read-only fields, other widgets.
  static QWidget* PlainField(QObject* o);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};
