/*
 * Shared helpers for trimming, padding, number text with "." thousands and "," decimals, names,
 * ages, typed dates and e-mail checks. Most helpers trim with TrimBlanks. FormatDecimal builds on
 * RoundedDigits, which rounds the shortest decimal form of a double rather than its binary value.
 */
#include "core/texthelpers.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <utility>

#include "core/tklfecha.h"

QString TrimBlanks(const QString& text) {
  // Compares code units with the blank, so tabs, line breaks and other controls are trimmed too.
  qsizetype b = 0, e = text.size();
  while (b < e && text.at(b).unicode() <= ' ') ++b;
  while (e > b && text.at(e - 1).unicode() <= ' ') --e;
  return text.mid(b, e - b);
}

QString PadRight(const QString& text, int length, const QString& fill) {
  QString r = text;
  // A fill longer than one character can overshoot: PadRight("ab", 5, "xy") goes "abxy", then
  // "abxyxy".
  if (fill.isEmpty()) return r;
  while (r.size() < length) r += fill;
  return r;
}

QString PadLeft(const QString& text, int length, const QString& fill) {
  QString r = text;
  if (fill.isEmpty()) return r;
  while (r.size() < length) r.prepend(fill);
  return r;
}

QString IntToStrZero(int value, int digits) {
  QString r = QString::number(value);
  // IntToStrZero(7, 3) gives "007", and IntToStrZero(12345, 3) keeps "345".
  if (digits <= 0) return {};
  while (r.size() < digits) r.prepend(QLatin1Char('0'));
  return r.right(digits);
}

int StrToIntZero(const QString& text) {
  bool ok = false;
  // toInt fails on non-digits and on values beyond int's range, and both cases give 0.
  const int v = TrimBlanks(text).toInt(&ok, 10);
  return ok ? v : 0;
}

QString FormatNumber(double value) { return FormatDecimal(value, value == std::trunc(value) ? 0 : 2, true); }

namespace {

// The digits of |value| with `decimals` decimals ("1234.57"), rounding the decimal the value stands
// for (its shortest form) half away from zero, as amounts are rounded: 0,125 gives 0,13.
QString RoundedDigits(double value, int decimals) {
  // This is the shortest text that reads back as the same double, so 0.125 is "0.125". Exponent
  // forms, infinities and NaN fall back to Qt's own rounding.
  const QString exact = QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest);
  if (!std::isfinite(value) || exact.contains(QLatin1Char('e'))) return QString::number(std::fabs(value), 'f', decimals);
  const qsizetype dot = exact.indexOf(QLatin1Char('.'));
  QString whole = dot < 0 ? exact : exact.left(dot);
  QString frac = dot < 0 ? QString() : exact.mid(dot + 1);
  // Only the first dropped digit decides. With a carry, 9.995 to two decimals gives all "999": the
  // nines become zeros, a "1" is prepended, and the result is "10.00".
  const bool up = frac.size() > decimals && frac.at(decimals) >= u'5';
  frac = frac.left(decimals).leftJustified(decimals, QLatin1Char('0'));
  QString all = whole + frac;
  if (up) {
    qsizetype i = all.size() - 1;
    for (; i >= 0 && all.at(i) == u'9'; --i) all[i] = u'0';
    if (i < 0)
      all.prepend(QLatin1Char('1'));
    else
      all[i] = QChar(all.at(i).unicode() + 1);
  }
  if (decimals == 0) return all;
  return all.left(all.size() - decimals) + QLatin1Char('.') + all.right(decimals);
}

}  // namespace

QString FormatDecimal(double value, int decimals, bool grouped) {
  QString digits = RoundedDigits(value, decimals);
  QString frac;
  if (decimals > 0) {
    // "1234.57" gives frac ",57"; chopping the decimals and the point leaves digits "1234".
    frac = QLatin1Char(',') + digits.right(decimals);
    digits.chop(decimals + 1);
  }
  QString whole;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit that has a multiple of three digits to its right. In
    // "1234567" it goes before the 2 and the 5, giving "1.234.567".
    if (grouped && i && (digits.size() - i) % 3 == 0) whole += QLatin1Char('.');
    whole += digits.at(i);
  }
  bool negative = false;  // no "-0,00"
  // The sign is kept only if some shown digit is non-zero, so -0.001 with two decimals gives
  // "0,00".
  if (value < 0)
    for (QChar c : whole + frac) negative = negative || (c >= u'1' && c <= u'9');
  return (negative ? QStringLiteral("-") : QString()) + whole + frac;
}

QString RomanNumeral(int value) {
  static const char* const kRoman[] = {"I",   "II",   "III", "IV", "V",   "VI",   "VII",   "VIII", "IX", "X",  "XI",
                                       "XII", "XIII", "XIV", "XV", "XVI", "XVII", "XVIII", "XIX",  "XX", "XXI"};
  if (value >= 1 && value <= 21) return QString::fromLatin1(kRoman[value - 1]);
  return QString::number(value);
}

QString DayName(int weekday) {
  static const char* const kDays[] = {"Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado", "Domingo"};
  if (weekday >= 1 && weekday <= 7) return QString::fromUtf8(kDays[weekday - 1]);
  return QStringLiteral("Incorrecto");
}

QString FormatFullName(const QString& nombre, const QString& apellido1, const QString& apellido2) {
  // Joining before the outer trim drops the blank left by an empty surname, so ("N", "A1", "")
  // gives "A1, N".
  const QString apellidos = TrimBlanks(TrimBlanks(apellido1) + QLatin1Char(' ') + TrimBlanks(apellido2));
  if (apellidos.isEmpty()) return TrimBlanks(nombre);
  return apellidos + QStringLiteral(", ") + TrimBlanks(nombre);
}

QString FoldAccents(const QString& text) {
  static const std::pair<char16_t, char16_t> kFold[] = {
      {u'Á', u'a'}, {u'É', u'e'}, {u'Í', u'i'}, {u'Ó', u'o'}, {u'Ú', u'u'}, {u'á', u'a'},
      {u'é', u'e'}, {u'í', u'i'}, {u'ó', u'o'}, {u'ú', u'u'}, {u'ñ', u'n'},
  };
  QString r = text;
  for (QChar& c : r) {
    const char16_t u = c.unicode();
    // ASCII capitals are lowered by offset; every other character is checked against the table,
    // which has no "Ñ".
    if (u >= u'A' && u <= u'Z') {
      c = QChar(char16_t(u - u'A' + u'a'));
      continue;
    }
    for (const auto& [from, to] : kFold)
      if (u == from) c = QChar(to);
  }
  return r;
}

QString NormalizeSpaces(const QString& text) {
  QString r = TrimBlanks(text);
  // Only line feeds and carriage returns become blanks, and tabs inside stay. "a\r\nb" becomes "a
  // b" and then collapses to "a b".
  r.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  while (r.contains(QLatin1String("  "))) r.replace(QLatin1String("  "), QLatin1String(" "));
  return r;
}

void SplitToList(const QString& text, QStringList& list, const QString& separator) {
  list.clear();
  QString rest = TrimBlanks(text);
  // With an empty separator the whole trimmed text is one item, and an all-blank text leaves the
  // list empty. "a, b,,c" split on "," gives a, b and c.
  if (!separator.isEmpty()) {
    for (qsizetype p = rest.indexOf(separator); p >= 0; p = rest.indexOf(separator)) {
      const QString part = TrimBlanks(rest.left(p));
      if (!part.isEmpty()) list << part;
      // The rest starts one character after the separator's start: a longer separator leaves its tail.
      rest = TrimBlanks(rest.mid(p + 1, 32000));
    }
  }
  if (!rest.isEmpty()) list << rest;
}

QString TrimVersionZeros(const QString& version) {
  QString r = version;
  // Only a last group that is exactly "0" is dropped, so "1.00" stays, and a text without a dot is
  // returned as it is.
  for (qsizetype p = r.lastIndexOf(QLatin1Char('.')); p >= 0 && r.mid(p + 1) == QLatin1String("0");
       p = r.lastIndexOf(QLatin1Char('.')))
    r.truncate(p);
  return r;
}

QVariant IfThenVariant(bool flag, const QVariant& ifTrue, const QVariant& ifFalse) { return flag ? ifTrue : ifFalse; }

QString AgeText(const QDate& from, const QDate& to) {
  if (IsNoDate(from) || IsNoDate(to) || from > to) return {};
  // Works like column subtraction. From day 15 of month 3 to day 10 of month 4 four years later:
  // days are -5 + 30 = 25, months are 4 - 3 - 1 = 0, years are 4, so the result is "4 años".
  int days = to.day() - from.day(), borrow = 0;
  if (days < 0) {
    days += 30;
    borrow = 1;
  }
  int months = to.month() - from.month() - borrow;
  borrow = 0;
  if (months < 0) {
    months += 12;
    borrow = 1;
  }
  const int years = to.year() - from.year() - borrow;

  const auto meses = [](int m) {
    return m == 1 ? QStringLiteral("1 mes") : QString::number(m) + QStringLiteral(" meses");
  };
  // From seven years on, the months are left out.
  if (years >= 7) return QString::number(years) + QStringLiteral(" años");
  if (years >= 1) {
    QString r = years == 1 ? QStringLiteral("1 año") : QString::number(years) + QStringLiteral(" años");
    if (months > 0) r += QLatin1Char(' ') + meses(months);
    return r;
  }
  if (months > 0) return meses(months);
  return days == 1 ? QStringLiteral("1 dia") : QString::number(days) + QStringLiteral(" dias");
}

QDate StrToDateDmy(const QString& text) {
  const QDate zero = TklFecha::Zero().date();
  const QStringList parts = TrimBlanks(text).split(QLatin1Char('/'));
  if (parts.size() != 3) return zero;
  int n[3];
  for (int i = 0; i < 3; ++i) {
    const QString& p = parts[i];
    if (p.isEmpty() || p.size() > (i < 2 ? 2 : 4)) return zero;
    // isDigit also accepts other scripts' digits; the code-unit bound keeps only 0 to 9.
    for (QChar c : p)
      if (!c.isDigit() || c.unicode() > '9') return zero;
    n[i] = p.toInt();
  }
  int year = n[2];
  // With a base of 1975, "30" first gives 1930, which is below the base, so it becomes 2030; "80"
  // gives 1980.
  if (parts[2].size() <= 2) {
    // Two-digit years fall in the 100 years starting 50 years ago.
    const int base = QDate::currentDate().year() - 50;
    year += base / 100 * 100;
    if (year < base) year += 100;
  }
  // QDate rejects impossible days such as 31/02, which then yield the zero date.
  const QDate d(year, n[1], n[0]);
  return d.isValid() ? d : zero;
}

bool EsEmailValido(const QString& address) {
  static const QRegularExpression re(
      QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}$"));
  return address.size() <= 254 && re.match(address).hasMatch();
}
