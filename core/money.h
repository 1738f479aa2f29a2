#pragma once
// Amounts of money: whole ten-thousandths in 64 bits, so sums of prices are exact. Stored amounts
// have two decimals; co-payment prices have three.
#include <QString>
#include <QtGlobal>
#include <compare>
#include <optional>

class Money {
 public:
  static constexpr qint64 kUnits = 10000;  // units per euro

  constexpr Money() = default;
  static constexpr Money FromUnits(qint64 units) { return Money(units); }
  static constexpr Money FromCents(qint64 cents) { return Money(cents * 100); }
  // The nearest ten-thousandth, halves away from zero.
  static Money FromDouble(long double v);
  // "12,34", "-0.5", "1.234,56" (with "," as decimal separator "." groups thousands); nullopt when
  // the text is not an amount or has more than four decimals.
  static std::optional<Money> Parse(const QString& text);

  constexpr qint64 Units() const { return units_; }
  double ToDouble() const { return double(units_) / kUnits; }
  long double ToLongDouble() const { return static_cast<long double>(units_) / kUnits; }
  // Exactly, halves away from zero, to two (three) decimals.
  Money RoundCents() const { return RoundTo(100); }
  Money RoundMils() const { return RoundTo(10); }
  // Whole cents; the amount must already be rounded to them (RoundCents).
  qint64 Cents() const { return units_ / 100; }
  // With "," and the given decimals (2 by default), thousands grouped by ".", never "-0,00".
  QString Texto(int decimals = 2, bool grouped = true) const;

  constexpr Money operator-() const { return Money(-units_); }
  constexpr Money operator+(Money o) const { return Money(units_ + o.units_); }
  constexpr Money operator-(Money o) const { return Money(units_ - o.units_); }
  constexpr Money operator*(qint64 n) const { return Money(units_ * n); }
  Money& operator+=(Money o) { units_ += o.units_; return *this; }
  Money& operator-=(Money o) { units_ -= o.units_; return *this; }
  constexpr auto operator<=>(const Money&) const = default;

 private:
  constexpr explicit Money(qint64 units) : units_(units) {}
  Money RoundTo(qint64 step) const;
  qint64 units_ = 0;
};

// The billing rounding: half away from zero to two (three) decimals worked on binary values in
// extended precision (v / u, plus or minus 0.5, truncated, times u), then the nearest ten-thousandth.
// A decimal half whose binary value lies just below it rounds towards zero: 0.015 -> 0.01.
Money Round2(long double v);
Money Round3(long double v);

// pct percent (itself an amount: 15,00 or 70) of an exact amount, worked exactly and rounded half
// away from zero to two (three) decimals: 15 % of 0,30 is 0,05; 30 % of 33,33 is 9,999.
Money Porcentaje2(Money base, Money pct);
Money Porcentaje3(Money base, Money pct);

// The running base of a normal invoice, a double as such invoices keep it: the line's quantity times
// its price (two decimals) added in extended precision.
double SumaBase(double base, Money pvp, int cant);
