#include <gtest/gtest.h>

#include "core/money.h"

namespace {

Money M(const char* text) { return *Money::Parse(QString::fromLatin1(text)); }

// VAT and withholding of normal invoices: the base is the double the invoice sums, the amount goes
// through the binary rounding, so some decimal halves round down.
TEST(Money, NormalInvoiceVatAndWithholdingRoundOnTheBinaryBase) {
  const struct {
    const char* base;
    int pct;
    const char* amount;
  } cases[] = {
      {"10.00", 21, "2,10"}, {"20.00", 10, "2,00"}, {"30.00", 15, "4,50"},  // the invoice of 10 + 20 with IRPF 15
      {"0.05", 10, "0,01"},                                                  // half away from zero
      {"12.50", 21, "2,63"},
      {"0.15", 10, "0,01"},  // 0.15 is held just below: not 0,02
      {"0.35", 10, "0,03"},  // not 0,04
      {"0.30", 15, "0,04"},  // withholding: not 0,05
      {"-12.50", 21, "-2,63"},
      {"0.00", 21, "0,00"},
  };
  for (const auto& c : cases) {
    double base = 0;
    base = SumaBase(base, M(c.base), 1);
    EXPECT_EQ(Round2(static_cast<long double>(c.pct) * base / 100).Texto(), c.amount) << c.base << " at " << c.pct;
  }
}

TEST(Money, NormalInvoiceBasesSumLineByLine) {
  double base = 0;
  base = SumaBase(base, M("0.10"), 3);
  base = SumaBase(base, M("33.33"), 2);
  base = SumaBase(base, M("-1.00"), 1);
  EXPECT_EQ(Money::FromDouble(base), M("65.96"));
}

// Co-payment invoices keep their sums exact: halves always round away from zero.
TEST(Money, CoPaymentSharesAndSumsAreExact) {
  const struct {
    const char* pvp;
    int pct;
    const char* share;  // round3
  } shares[] = {
      {"33.33", 70, "23,331"}, {"33.33", 30, "9,999"}, {"33.33", 100, "33,330"}, {"0.01", 50, "0,005"},
      {"0.01", 5, "0,001"},  // 0.0005 goes up
      {"10.00", 0, "0,000"},  {"-33.33", 30, "-9,999"},
  };
  for (const auto& s : shares)
    EXPECT_EQ(Porcentaje3(M(s.pvp), Money::FromUnits(s.pct * Money::kUnits)).Texto(3), s.share) << s.pvp << " " << s.pct;
  EXPECT_EQ(M("23.331").RoundCents().Texto(), "23,33");
  EXPECT_EQ(M("9.999").RoundCents().Texto(), "10,00");  // the patient's share of 33,33 at 70 %
  EXPECT_EQ(M("0.005").RoundCents().Texto(), "0,01");
  EXPECT_EQ(M("-0.005").RoundCents().Texto(), "-0,01");
  EXPECT_EQ(M("0.0049").RoundCents().Texto(), "0,00");
  // The withholding of 15 % on 0,30 that a normal invoice rounds down.
  EXPECT_EQ(Porcentaje2(M("0.30"), M("15")).Texto(), "0,05");
  EXPECT_EQ(Porcentaje2(M("30.00"), M("15.00")).Texto(), "4,50");
  EXPECT_EQ(Porcentaje2(M("100.00"), M("12.5")).Texto(), "12,50");
  // A fee schedule raised by 10 %: 12,34 -> 13,57, once.
  EXPECT_EQ(Porcentaje2(M("12.34"), M("110")).Texto(), "13,57");
  EXPECT_EQ(Porcentaje2(M("12.35"), M("90")).Texto(), "11,12");  // 11,115 up
}

TEST(Money, ReadsAndWritesTheProgramsNumbers) {
  const struct {
    const char* text;
    qint64 units;
  } ok[] = {{"12,34", 123400}, {"12.34", 123400}, {"1.234,5", 12345000}, {"-0,5", -5000},
            {" 7 ", 70000},    {",25", 2500},      {"0,0001", 1},          {"+3", 30000}};
  for (const auto& c : ok) {
    const auto m = Money::Parse(QString::fromUtf8(c.text));
    ASSERT_TRUE(m.has_value()) << c.text;
    EXPECT_EQ(m->Units(), c.units) << c.text;
  }
  for (const char* bad : {"", "abc", "1,23456", "1-2", "12,3a", ",", "--1", "1e5"})
    EXPECT_FALSE(Money::Parse(QString::fromUtf8(bad)).has_value()) << bad;
  EXPECT_EQ(M("1234567.891").Texto(), "1.234.567,89");
  EXPECT_EQ(M("-0.004").Texto(), "0,00");  // never "-0,00"
  EXPECT_EQ(M("-1234.5").Texto(2, false), "-1234,50");
  EXPECT_EQ(M("2.5").Texto(0), "3");
  EXPECT_EQ(Money::FromDouble(0.1 + 0.2).Texto(4), "0,3000");
  EXPECT_EQ((M("10.00") * 3 - M("0.01")).Texto(), "29,99");
}

}  // namespace
