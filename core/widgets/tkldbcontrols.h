#pragma once
// Small data-aware controls: a line edit, a list of fixed values, an "S"/"N" check box, a plain-text
// memo and a list of keyed names, each bound to one field of a DataSet.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldatalink.h"

// Text of the field; empty text writes null. forceCase > 0 upper case, < 0 lower case.
class TklDBEdit : public QLineEdit, public TklDBControl {
  Q_OBJECT
 public:
  TklDBEdit(QWidget* parent, db::DataSet* ds, const QString& field, int forceCase = 0);
};

// One of fixed values ("H", "M" ...); the stored value may carry trailing blanks.
class TklDBComboBox : public QComboBox, public TklDBControl {
  Q_OBJECT
 public:
  TklDBComboBox(QWidget* parent, db::DataSet* ds, const QString& field, const QStringList& valores);
};

// "S" checked, "N" unchecked.
class TklDBCheckBox : public QCheckBox, public TklDBControl {
  Q_OBJECT
 public:
  TklDBCheckBox(const QString& text, QWidget* parent, db::DataSet* ds, const QString& field);
};

// Plain text over a memo blob; a rich text shows its plain text. Empty text writes null.
class TklDBMemo : public QPlainTextEdit, public TklDBControl {
  Q_OBJECT
 public:
  TklDBMemo(QWidget* parent, db::DataSet* ds, const QString& field);
};

// The names loaded with LoadInt; the field holds the chosen key, 0 with none.
class TklDBLookupCombo : public TklComboBox, public TklDBControl {
  Q_OBJECT
 public:
  TklDBLookupCombo(QWidget* parent, db::DataSet* ds, const QString& field);
};
