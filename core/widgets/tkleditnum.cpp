/*
 * Holds numeric text as ten-thousandths in a 64-bit integer (X4), so four decimals are exact.
 * Value, AsCurrency and SetValue convert through TextToX4, RoundX4, DoubleToX4 and X4ToText. Key
 * presses pass through FilterKeyEvent, which refuses characters that would break the number and
 * turns "." into ",".
 */
#include "core/widgets/tkleditnum.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

[[noreturn]] void NotANumber(const QString& text, const char* what) {
  throw std::invalid_argument(QStringLiteral("'%1' no es un valor %2 válido").arg(text, QLatin1String(what)).toStdString());
}

}  // namespace

TklEditNum::TklEditNum(QWidget* parent) : QLineEdit(parent) {}

bool TklEditNum::FilterKey(const QLineEdit& e, int decimales, QChar& c) {
  // Backspace always goes in.
  if (c == QLatin1Char('\b')) return true;
  const QString text = e.text();
  const bool allSelected = e.selectedText().size() == text.size();
  const int caret = e.hasSelectedText() ? e.selectionStart() : e.cursorPosition();
  bool ok = c.isDigit() && c.unicode() < 128;
  // A minus only at the start: the caret at 0 or the whole text selected, which also holds for an
  // empty field.
  if (c == QLatin1Char('-')) {
    ok = allSelected || caret == 0;
  } else if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
    // With no decimals, ',' and '.' stay refused, since ok is false for them.
    if (decimales > 0) {
      c = QLatin1Char(',');
      ok = !text.contains(QLatin1Char(','));
    }
  } else if (ok && decimales > 0) {
    const int comma = text.indexOf(QLatin1Char(','));
    // A digit fits when there is no comma, when it goes before the comma, or when fewer than
    // decimales digits follow the comma; with 2 decimals "12,3" takes one more digit and "12,34"
    // none.
    ok = comma < 0 || comma >= caret || text.size() - comma - 1 < decimales;
  }
  if (!ok) QApplication::beep();
  return ok;
}

QKeyEvent* TklEditNum::FilterKeyEvent(const QLineEdit& e, int decimales, QKeyEvent* ev,
                                      std::optional<QKeyEvent>& replaced) {
  const QString t = ev->text();
  // Keys without a single printable character, such as arrows and shortcuts, pass unchanged.
  if (t.size() != 1 || (!t[0].isPrint() && t[0] != QLatin1Char('\b'))) return ev;  // not a character
  QChar c = t[0];
  if (!FilterKey(e, decimales, c)) return nullptr;
  if (c == t[0]) return ev;
  // A "." turned into "," is sent as a new comma event held in the caller's optional, which must
  // outlive its use.
  replaced.emplace(ev->type(), Qt::Key_Comma, ev->modifiers(), QString(c), ev->isAutoRepeat(), ev->count());
  return &*replaced;
}

void TklEditNum::keyPressEvent(QKeyEvent* e) {
  std::optional<QKeyEvent> replaced;
  // A refused key is accepted so it reaches no parent widget; `replaced` lives until QLineEdit has
  // handled the replacement.
  if (QKeyEvent* k = FilterKeyEvent(*this, decimales_, e, replaced))
    QLineEdit::keyPressEvent(k);
  else
    e->accept();
}

qint64 TklEditNum::TextToX4(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return 0;
  int i = 0;
  bool neg = false;
  if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
    neg = t[0] == QLatin1Char('-');
    ++i;
  }
  qint64 whole = 0, frac = 0;
  int fracDigits = 0, digits = 0;
  bool comma = false, roundUp = false, exactHalf = true, firstDropped = true;
  for (; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c == QLatin1Char(',') && !comma) {
      comma = true;
      continue;
    }
    if (!c.isDigit() || c.unicode() >= 128) NotANumber(t, "numérico");
    const int d = c.digitValue();
    ++digits;
    if (!comma) {
      // Refuses a whole part that could not take another digit and still fit once scaled by 10000.
      if (whole > (std::numeric_limits<qint64>::max() / 10 - 9) / 10000) NotANumber(t, "numérico");
      whole = whole * 10 + d;
    } else if (fracDigits < 4) {
      frac = frac * 10 + d;
      ++fracDigits;
    } else if (firstDropped) {  // the fifth decimal decides the rounding
      firstDropped = false;
      // Only the fifth decimal and whether any later digit is non-zero count. For example,
      // "1,23456" gives 12346, "0,00005" stays 0 (even), and "0,00015" becomes 2.
      roundUp = d > 5 || d == 5;
      exactHalf = d == 5;
    } else if (d != 0) {
      exactHalf = false;
    }
  }
  // A sign or comma with no digits is not a number.
  if (digits == 0) NotANumber(t, "numérico");
  for (; fracDigits < 4; ++fracDigits) frac *= 10;
  qint64 x4 = whole * 10000 + frac;
  if (roundUp && !(exactHalf && x4 % 2 == 0)) ++x4;  // money rounds halves to even
  return neg ? -x4 : x4;
}

QString TklEditNum::X4ToText(qint64 x4) {
  const bool neg = x4 < 0;
  // Negating x4+1 before adding 1 gives the magnitude even for the lowest qint64.
  const quint64 a = neg ? quint64(-(x4 + 1)) + 1 : quint64(x4);
  QString s = QString::number(a / 10000);
  QString frac = QString::number(a % 10000).rightJustified(4, QLatin1Char('0'));
  while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
  if (!frac.isEmpty()) s += QLatin1Char(',') + frac;
  return neg ? QLatin1Char('-') + s : s;
}

// llround rounds halves away from zero.
qint64 TklEditNum::DoubleToX4(double v) { return qint64(std::llround(v * 10000.0)); }

qint64 TklEditNum::RoundX4(qint64 x4, int decimales) {
  if (decimales >= 4) return x4;
  qint64 unit = 1;
  for (int i = std::max(decimales, 0); i < 4; ++i) unit *= 10;
  // E.g. x4 12350 with 2 decimals: unit 100, q 123, r 50; twice equals unit and q is odd, so the
  // result is 12400 (1,24), while 12250 stays 12200.
  qint64 q = x4 / unit, r = x4 % unit;  // r has the sign of x4
  const qint64 twice = 2 * (r < 0 ? -r : r);
  if (twice > unit || (twice == unit && q % 2 != 0)) q += x4 < 0 ? -1 : 1;
  return q * unit;
}

int TklEditNum::TextToInt(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return 0;
  bool ok = false;
  const int v = t.toInt(&ok, 10);
  if (!ok) NotANumber(t, "entero");
  return v;
}

// Four decimals, not rounded to Decimales.
double TklEditNum::Value() const { return double(TextToX4(text())) / 10000.0; }

void TklEditNum::SetValue(double v) { setText(X4ToText(DoubleToX4(v))); }

double TklEditNum::AsCurrency() const { return double(RoundX4(TextToX4(text()), decimales_)) / 10000.0; }

int TklEditNum::AsInteger() const { return TextToInt(text()); }

void TklEditNum::SetAsInteger(int v) { setText(QString::number(v)); }
