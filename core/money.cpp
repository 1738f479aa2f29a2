/*
 * Implements Money's conversions and rounding on whole ten-thousandths. It also holds the billing
 * helpers: binary rounding of long doubles, exact percentages in 128-bit integers, and the running
 * double base of an invoice. Parse and Texto make the text round trip with "," as the decimal
 * separator, and Texto rounds through the private RoundTo.
 */
#include "core/money.h"

#include <cmath>

#include "core/texthelpers.h"

Money Money::FromDouble(long double v) {
  const long double x = v * kUnits;
  // The half is added or taken away by sign before the cast truncates, so 12345.5 units becomes
  // 12346 and -12345.5 becomes -12346.
  return Money(qint64(x < 0 ? x - 0.5L : x + 0.5L));
}

std::optional<Money> Money::Parse(const QString& text) {
  QString t = TrimBlanks(text);
  // With a comma present every dot is a thousands mark: "1.234,56" becomes "1234.56"; without one
  // a dot is the decimal point.
  if (t.contains(QLatin1Char(','))) t = t.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
  bool neg = false;
  if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
    neg = t.startsWith(QLatin1Char('-'));
    t = t.mid(1);
  }
  const qsizetype dot = t.indexOf(QLatin1Char('.'));
  const QString whole = dot < 0 ? t : t.left(dot);
  const QString frac = dot < 0 ? QString() : t.mid(dot + 1);
  if ((whole.isEmpty() && frac.isEmpty()) || frac.size() > 4 || whole.size() > 14) return std::nullopt;
  for (const QString& part : {whole, frac})
    for (QChar c : part)
      if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
  const qint64 units = (whole.isEmpty() ? 0 : whole.toLongLong()) * kUnits +
                       (frac.isEmpty() ? 0 : QString(frac).leftJustified(4, QLatin1Char('0')).toLongLong());
  return Money(neg ? -units : units);
}

Money Money::RoundTo(qint64 step) const {
  const qint64 half = step / 2;
  const qint64 a = units_ < 0 ? -units_ : units_;
  // Rounds the magnitude so halves go away from zero: step 100 turns 12350 into (12350+50)/100*100
  // = 12400, and -12350 into -12400.
  const qint64 r = (a + half) / step * step;
  return Money(units_ < 0 ? -r : r);
}

QString Money::Texto(int decimals, bool grouped) const {
  qint64 step = 1;
  for (int i = decimals; i < 4; ++i) step *= 10;
  const Money r = RoundTo(step);
  qint64 a = r.units_ < 0 ? -r.units_ : r.units_;
  QString whole = QString::number(a / kUnits);
  if (grouped)
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char('.'));
  QString out = whole;
  if (decimals > 0) out += QLatin1Char(',') + QString::number(a % kUnits).rightJustified(4, QLatin1Char('0')).left(decimals);
  return r.units_ < 0 ? QLatin1Char('-') + out : out;
}

namespace {
Money RoundBinary(long double v, long double u) {
  long double x = v / u;
  x += v < 0 ? -0.5L : 0.5L;
  return Money::FromDouble(std::trunc(x) * u);
}
}  // namespace

Money Round2(long double v) { return RoundBinary(v, 0.01L); }
Money Round3(long double v) { return RoundBinary(v, 0.001L); }

namespace {
// base x pct / 100 in whole steps of `step` units, halves away from zero.
Money PorcentajeExacto(Money base, Money pct, qint64 step) {
  const __int128 num = __int128(base.Units()) * pct.Units();
  const __int128 den = __int128(100) * Money::kUnits * step;
  const __int128 a = num < 0 ? -num : num;
  // (2a + den) / (2den) rounds a/den half up: 15 % of 0,30 is 3000*150000 = 450e6 over den 1e8, so
  // (900e6+1e8)/2e8 = 5 steps of 100 units, 0,05.
  const __int128 q = (a * 2 + den) / (den * 2);
  return Money::FromUnits(qint64(num < 0 ? -q : q) * step);
}
}  // namespace

Money Porcentaje2(Money base, Money pct) { return PorcentajeExacto(base, pct, 100); }
Money Porcentaje3(Money base, Money pct) { return PorcentajeExacto(base, pct, 10); }

double SumaBase(double base, Money pvp, int cant) {
  return double((static_cast<long double>(base) * Money::kUnits + static_cast<long double>(pvp.Units()) * cant) /
                Money::kUnits);
}
