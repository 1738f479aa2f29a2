/*
 * The link shows the field through ShowField. Because WriteOnExit is set, it writes through
 * WriteField on every exit while the record is being edited, and Return flushes the same way.
 * WriteField parses the text with TextToDate, and its EFechaInvalid reaches Flush, which shows the
 * message and puts the focus back.
 */
#include "core/widgets/tkldbedfecha.h"

#include <QFocusEvent>

#include "core/tklfecha.h"
#include "core/widgets/tkledfecha.h"

namespace {

const QString kIncorrecta = QStringLiteral("La fecha introducida es incorrecta");

}  // namespace

TklDBEdFecha::TklDBEdFecha(QWidget* parent) : QLineEdit(parent), TklDBControl(this) {
  setInputMask(QStringLiteral("99/99/9999;_"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  resize(81, sizeHint().height());
  link_.WriteOnExit = true;
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] { WriteField(); };
  connect(this, &QLineEdit::textEdited, this, &TklDBEdFecha::Edited);
  connect(this, &QLineEdit::returnPressed, this, [this] { link_.Flush(); });
}

QSize TklDBEdFecha::sizeHint() const { return {81, QLineEdit::sizeHint().height()}; }

void TklDBEdFecha::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason || e->reason() == Qt::ShortcutFocusReason)
    selectAll();
}

void TklDBEdFecha::mousePressEvent(QMouseEvent* e) {
  QLineEdit::mousePressEvent(e);
  TklEdFecha::CaretAlInicioSiVacia(this);
}

void TklDBEdFecha::ShowField() {
  QDate d;
  if (link_.HasField() && !link_.Field().IsNull()) d = link_.Field().AsDate();
  setText(IsNoDate(d) ? QString() : d.toString(QStringLiteral("dd/MM/yyyy")));
}

QDate TklDBEdFecha::TextToDate(const QString& text) {
  // The mask's '_' blanks become spaces, so "1_/0_/2024" splits into parts that trim to "1", "0"
  // and "2024".
  const QStringList parts = QString(text).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char('/'));
  if (parts.size() != 3) throw EFechaInvalid(kIncorrecta);
  int n[3];
  for (int i = 0; i < 3; ++i) {
    const QString p = parts[i].trimmed();
    bool ok = !p.isEmpty() && p.size() <= 4;
    for (QChar c : p) ok = ok && c.isDigit() && c.unicode() < 128;
    if (!ok) throw EFechaInvalid(kIncorrecta);
    n[i] = p.toInt();
    // A one- or two-digit year lands on or after the threshold of the current year minus 50. With
    // a threshold of 1980, 24 gives 1924, which is below it, so it becomes 2024; 85 gives 1985 and
    // stays.
    if (i == 2 && p.size() <= 2) {
      const int threshold = QDate::currentDate().year() - 50;
      n[2] += threshold / 100 * 100;
      if (n[2] < threshold) n[2] += 100;
    }
  }
  const QDate d(n[2], n[1], n[0]);
  if (n[2] < 1 || !d.isValid()) throw EFechaInvalid(kIncorrecta);
  if (!FechaEnRango(d)) throw EFechaInvalid(FechaFueraDeRango());
  return d;
}

void TklDBEdFecha::WriteField() {
  bool empty = true;
  // Text with no digits, only mask blanks and slashes, counts as empty and stores the zero date.
  for (QChar c : displayText()) empty = empty && !c.isDigit();
  try {
    link_.Field().SetDate(empty ? TklFecha::Zero().date() : TextToDate(displayText()));
  } catch (const EFechaInvalid&) {
    throw;
  } catch (const std::exception&) {
    throw EFechaInvalid(kIncorrecta);
  }
}

void TklDBEdFecha::Edited() {
  const bool wasEditing = link_.Editing();
  // OnChange fires only for the change that put the record into Edit, not for later keystrokes.
  if (link_.Modified() && !wasEditing) Q_EMIT OnChange();
}
