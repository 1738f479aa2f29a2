/*
 * Keys pass through TklEditNum's filter, and typed text marks the value pending, which Return
 * flushes. WriteField converts the text according to the field's type.
 */
#include "core/widgets/tkldbeditnum.h"

#include "core/widgets/tkleditnum.h"

TklDBEditNum::TklDBEditNum(QWidget* parent) : QLineEdit(parent), TklDBControl(this) {
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] { WriteField(); };
  connect(this, &QLineEdit::textEdited, this, [this] { link_.Modified(); });
  connect(this, &QLineEdit::returnPressed, this, [this] { link_.Flush(); });
}

void TklDBEditNum::keyPressEvent(QKeyEvent* e) {
  std::optional<QKeyEvent> replaced;
  // When the filter returns no event, the key is swallowed; otherwise the event it returns goes to
  // the line edit.
  if (QKeyEvent* k = TklEditNum::FilterKeyEvent(*this, decimales_, e, replaced))
    QLineEdit::keyPressEvent(k);
  else
    e->accept();
}

void TklDBEditNum::ShowField() {
  setText(link_.HasField() ? link_.Field().AsString() : QString());
}

void TklDBEditNum::WriteField() {
  db::DsField f = link_.Field();
  const QString t = text().trimmed();
  if (t.isEmpty()) {
    f.Clear();
    return;
  }
  switch (f.Info().type) {
    case db::FieldType::Char:
    case db::FieldType::VarChar: f.SetString(t); break;
    case db::FieldType::Float:
    // TextToX4 yields the value times 10000, so 12.5 comes back as 125000 and is divided back to
    // 12.5.
    case db::FieldType::Double: f.SetDouble(double(TklEditNum::TextToX4(t)) / 10000.0); break;
    default:
      // A negative scale stores a scaled value with four decimals; any other column gets the
      // integer value.
      if (f.Info().scale < 0)
        f.SetScaled(TklEditNum::TextToX4(t), 4);
      else
        f.SetInt(TklEditNum::TextToInt(t));
  }
}

void TklDBEditNum::SetTextByCode(const QString& t) {
  setText(t);
  if (link_.Editing()) link_.Modified();  // written with the record, as typed text is
}

double TklDBEditNum::Value() const { return double(TklEditNum::TextToX4(text())) / 10000.0; }

void TklDBEditNum::SetValue(double v) { SetTextByCode(TklEditNum::X4ToText(TklEditNum::DoubleToX4(v))); }

int TklDBEditNum::AsInteger() const { return TklEditNum::TextToInt(text()); }

void TklDBEditNum::SetAsInteger(int v) { SetTextByCode(QString::number(v)); }
