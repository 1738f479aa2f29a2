/*
 * Each control gets show and write functions for its link through Vincula, and one widget signal
 * is wired to the link. Typed text in the edit and the memo only marks the value pending, to be
 * written on exit. A choice in the combo box, the check box or the lookup goes into the record at
 * once through Elegido.
 */
#include "core/widgets/tkldbcontrols.h"

#include "core/controlhelpers.h"
#include "core/db/cp1252.h"
#include "core/richtext/rtf.h"

namespace {

// Binds the link: show writes the field into the control, write the control into the field. Lists
// and boxes have no read-only state of their own.
void Vincula(TklDataLink& l, db::DataSet* ds, const QString& field, std::function<void()> show,
             std::function<void()> write, bool sinSoloLectura = true) {
  l.OnDataChange = std::move(show);
  l.OnUpdateData = std::move(write);
  // The empty handler keeps the link from setting a readOnly property; the edit and the memo pass
  // false so theirs is set.
  if (sinSoloLectura) l.OnReadOnlyChange = [](bool) {};
  // The handlers are assigned before the dataset and field because SetDataSet already calls
  // OnDataChange.
  l.SetDataSet(ds);
  l.SetDataField(field);
}

// A choice made in the control goes into the record at once.
void Elegido(TklDataLink& l) {
  if (l.Modified()) l.UpdateRecord();
}

void EscribeTexto(TklDataLink& l, const QString& t) {
  if (t.isEmpty())
    l.Field().Clear();
  else
    l.Field().SetString(t);
}

}  // namespace

TklDBEdit::TklDBEdit(QWidget* parent, db::DataSet* ds, const QString& field, int forceCase)
    : QLineEdit(parent), TklDBControl(this) {
  Vincula(
      link_, ds, field, [this] { setText(link_.HasField() ? link_.Field().AsString() : QString()); },
      [this] { EscribeTexto(link_, text()); }, false);
  connect(this, &QLineEdit::textEdited, this, [this] { link_.Modified(); });
  if (forceCase != 0) ForceEditCase(this, forceCase > 0);
}

TklDBComboBox::TklDBComboBox(QWidget* parent, db::DataSet* ds, const QString& field, const QStringList& valores)
    : QComboBox(parent), TklDBControl(this) {
  // The shown text is trimmed, while the untrimmed value is kept as item data, and that is what
  // gets written.
  for (const QString& v : valores) addItem(v.trimmed(), v);
  Vincula(
      link_, ds, field,
      [this] {
        const QString v = link_.HasField() ? link_.Field().AsString().trimmed() : QString();
        int i = -1;
        // Both sides are trimmed, so a stored "H  " matches item "H". An empty value leaves the
        // index at -1, and with duplicate values the last match wins.
        for (int k = 0; k < count() && !v.isEmpty(); ++k)
          if (itemData(k).toString().trimmed() == v) i = k;
        setCurrentIndex(i);
      },
      [this] { EscribeTexto(link_, currentIndex() < 0 ? QString() : currentData().toString()); });
  connect(this, &QComboBox::activated, this, [this] { Elegido(link_); });
}

TklDBCheckBox::TklDBCheckBox(const QString& text, QWidget* parent, db::DataSet* ds, const QString& field)
    : QCheckBox(text, parent), TklDBControl(this) {
  Vincula(
      link_, ds, field, [this] { setChecked(link_.HasField() && link_.Field().AsString() == QLatin1String("S")); },
      [this] { link_.Field().SetString(isChecked() ? QStringLiteral("S") : QStringLiteral("N")); });
  connect(this, &QCheckBox::clicked, this, [this] { Elegido(link_); });
}

TklDBMemo::TklDBMemo(QWidget* parent, db::DataSet* ds, const QString& field)
    : QPlainTextEdit(parent), TklDBControl(this) {
  Vincula(
      link_, ds, field,
      [this] {
        const QByteArray b = link_.HasField() ? link_.Field().AsBytes() : QByteArray();
        // A blob that starts with an RTF header shows its plain text; anything else is read as
        // Windows-1252.
        setPlainText(b.startsWith("{\\rtf") ? RtfPlainText(b) : db::FromCp1252(b));
      },
      [this] { EscribeTexto(link_, toPlainText()); }, false);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    // textChanged also fires on setPlainText, so only changes made while the memo has focus and is
    // not being filled count as the user's.
    if (!link_.Filling() && hasFocus()) link_.Modified();
  });
}

TklDBLookupCombo::TklDBLookupCombo(QWidget* parent, db::DataSet* ds, const QString& field)
    : TklComboBox(parent), TklDBControl(this) {
  Vincula(
      link_, ds, field,
      [this] {
        // A null field or a key not in the list clears the selection.
        if (!link_.HasField() || !SetKeyInt(link_.Field().AsInt())) setCurrentIndex(-1);
      },
      [this] { link_.Field().SetInt(Selected() ? GetKeyInt() : 0); });
  connect(this, &TklComboBox::OnSelect, this, [this] { Elegido(link_); });
}
