/*
 * Table-driven tests of the text helpers: age text, zero padding, integer parsing, Spanish number
 * formatting, Roman numerals, day names, full names, accent folding, space normalising, splitting,
 * version trimming, padding and day/month/year parsing. Each test runs its function over a table
 * of input and expected output, and SCOPED_TRACE or streamed values tell which row failed. Invalid
 * dates are compared with the zero date the tests define, and the number tests force an English
 * default locale to prove the output does not depend on it.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "core/texthelpers.h"
#include "core/tklfecha.h"
#include "tests/core/qtprint.h"

namespace {

struct AgeCase {
  QDate from, to;
  const char* expected;
};

// The days under the target day borrow a 30-day month. For 10th to 9th the days are 9-10+30 = 29,
// the months drop by one and the years by one more if needed. Days are shown only when there are
// no years or months, and months are shown only below seven years.
TEST(AgeText, CountsYearsMonthsAndDaysWithThirtyDayMonths) {
  const QDate zero(1899, 12, 30);
  // An end before the start, an invalid date or the zero date at either end gives empty text.
  const AgeCase cases[] = {
      {{2000, 3, 15}, {2024, 3, 14}, "23 años"},
      {{2020, 1, 10}, {2024, 3, 9}, "4 años 1 mes"},  // 29 days borrowed: 1 month
      {{2024, 3, 1}, {2024, 3, 2}, "1 dia"},
      {{2024, 3, 1}, {2024, 3, 1}, "0 dias"},
      {{2024, 3, 2}, {2024, 3, 1}, ""},
      {zero, {2024, 3, 1}, ""},
      {{2024, 3, 1}, zero, ""},
      {QDate(), {2024, 3, 1}, ""},
      // From seven years on, months are not shown.
      {{2010, 1, 1}, {2017, 6, 1}, "7 años"},
      {{2018, 1, 1}, {2024, 6, 15}, "6 años 5 meses"},
      {{2023, 5, 5}, {2024, 5, 5}, "1 año"},
      {{2023, 5, 5}, {2024, 7, 20}, "1 año 2 meses"},
      {{2019, 5, 5}, {2024, 5, 4}, "4 años 11 meses"},
      {{2024, 1, 10}, {2024, 2, 10}, "1 mes"},
      {{2024, 1, 10}, {2025, 1, 9}, "11 meses"},
      {{2023, 11, 20}, {2024, 1, 5}, "1 mes"},
      // The borrowed month is always 30 days, whatever its real length.
      {{2023, 2, 28}, {2023, 3, 27}, "29 dias"},
      {{2024, 1, 31}, {2024, 2, 29}, "28 dias"},
      {{2024, 1, 31}, {2024, 3, 1}, "1 mes"},
      {{2020, 2, 29}, {2024, 2, 28}, "3 años 11 meses"},
  };
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(DateToDmy(c.from).toStdString() + " -> " + DateToDmy(c.to).toStdString());
    EXPECT_EQ(AgeText(c.from, c.to), QString::fromUtf8(c.expected));
  }
}

TEST(TextHelpers, IntToStrZeroPadsAndKeepsTheLastDigits) {
  const struct {
    int value, digits;
    const char* expected;
  } cases[] = {{7, 3, "007"}, {12345, 3, "345"}, {1234, 3, "234"}, {123, 3, "123"}, {0, 2, "00"}, {5, 0, ""}};
  // Values are zero padded and keep only their last digits, so 12345 in 3 digits is "345", and 0
  // digits give empty text.
  for (const auto& c : cases) EXPECT_EQ(IntToStrZero(c.value, c.digits), c.expected) << c.value << "/" << c.digits;
}

TEST(TextHelpers, StrToIntZeroGivesZeroForAnythingButAnInteger) {
  // Surrounding blanks are allowed. Trailing text, a decimal comma, an empty string or a value
  // outside int range all give 0.
  const std::pair<const char*, int> cases[] = {{"42", 42}, {" 42 ", 42}, {"-7", -7},        {"4x", 0},
                                               {"", 0},    {"4,5", 0},   {"99999999999", 0}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(StrToIntZero(text), expected) << text;
}

TEST(TextHelpers, FormatNumberUsesSpanishSeparatorsWhateverTheLocale) {
  const QLocale saved;
  // The default locale is set to English to show that the separators are fixed and not taken from
  // it.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // Whole values print without decimals and any other value prints with two, so 999.999 becomes
  // "1.000,00". A negative value that rounds to zero loses its sign.
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {100, "100"},
      {1000, "1.000"},
      {1234567, "1.234.567"},
      {-1234567, "-1.234.567"},
      {1234.5, "1.234,50"},
      {-1234.5, "-1.234,50"},
      {0.126, "0,13"},
      {999.999, "1.000,00"},
      {-0.001, "0,00"},
      {123456.78, "123.456,78"},
      // Amounts round half away from zero on the decimal they stand for.
      {0.125, "0,13"},
      {-0.125, "-0,13"},
      {2.675, "2,68"},
      {1.005, "1,01"},
      {0.994, "0,99"},
      {9999.995, "10.000,00"},
      {0.1 + 0.2, "0,30"},
      {1e-7, "0,00"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(FormatNumber(value), expected) << value;
  const std::tuple<double, int, const char*> decimales[] = {
      {0.5, 0, "1"}, {2.5, 0, "3"}, {-2.5, 0, "-3"}, {0.0625, 3, "0,063"}, {1234.5, 0, "1.235"}, {12.3, 3, "12,300"}};
  // FormatDecimal takes its number of decimals from the argument and rounds halves away from zero
  // there as well, so 2.5 gives 3 and -2.5 gives -3.
  for (const auto& [value, n, expected] : decimales) EXPECT_EQ(FormatDecimal(value, n, true), expected) << value << n;
  QLocale::setDefault(saved);
}

TEST(TextHelpers, RomanNumeralsUpToTwentyOne) {
  const std::pair<int, const char*> cases[] = {{1, "I"},    {4, "IV"},     {8, "VIII"}, {9, "IX"},
                                               {14, "XIV"}, {18, "XVIII"}, {19, "XIX"}, {21, "XXI"},
                                               {0, "0"},    {22, "22"},    {-3, "-3"}};
  // Only 1 to 21 become numerals, and anything else prints as a decimal number.
  for (const auto& [value, expected] : cases) EXPECT_EQ(RomanNumeral(value), expected) << value;
}

TEST(TextHelpers, DayNamesFromMonday) {
  EXPECT_EQ(DayName(1), "Lunes");
  EXPECT_EQ(DayName(3), "Miércoles");
  EXPECT_EQ(DayName(6), "Sábado");
  EXPECT_EQ(DayName(7), "Domingo");
  // Days count from Monday as 1, and values outside 1 to 7 give the word for incorrect.
  EXPECT_EQ(DayName(0), "Incorrecto");
  EXPECT_EQ(DayName(8), "Incorrecto");
}

TEST(TextHelpers, FormatFullNamePutsTheSurnamesFirst) {
  const struct {
    const char *nombre, *ape1, *ape2, *expected;
  } cases[] = {
      {"Ana", "", "", "Ana"},
      {" Ana ", "Pérez", "", "Pérez, Ana"},
      {"Ana", "", "García", "García, Ana"},
      {"Ana María", " Pérez ", "García ", "Pérez García, Ana María"},
      {"", "Pérez", "", "Pérez, "},
      {" ", " ", " ", ""},
  };
  // Parts are trimmed and the surnames joined by a blank come before a comma. An empty first name
  // still leaves the comma, and all-blank parts give empty text.
  for (const auto& c : cases)
    EXPECT_EQ(FormatFullName(QString::fromUtf8(c.nombre), QString::fromUtf8(c.ape1), QString::fromUtf8(c.ape2)),
              QString::fromUtf8(c.expected))
        << c.nombre << "|" << c.ape1 << "|" << c.ape2;
}

TEST(TextHelpers, FoldAccentsMakesSearchKeys) {
  const std::pair<const char*, const char*> cases[] = {
      {"ÁÉÍÓÚáéíóú", "aeiouaeiou"},
      {"Muñoz", "munoz"},
      {"ÑANDÚ", "Ñandu"},  // Ñ is kept as it is
      {"Cardiopatía ISQUÉMICA", "cardiopatia isquemica"},
      {"ÜÀçÇ", "ÜÀçÇ"},  // other letters keep their case
      {"A-Z 09", "a-z 09"},
  };
  // Only the plain letters A to Z and the accented vowels are lowercased, with the accent dropped.
  // ñ folds to n, while Ñ and other accented letters stay as they are.
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(FoldAccents(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST(TextHelpers, NormalizeSpacesJoinsLinesAndBlanks) {
  const std::pair<const char*, const char*> cases[] = {
      {"  a  b  ", "a b"},
      {"a\r\nb", "a b"},
      {"a      b", "a b"},
      {"\ta\t", "a"},
      {"a\tb", "a\tb"},
      {"línea 1\n\n\nlínea 2", "línea 1 línea 2"},
      {"", ""},
      {"\r\n", ""},
  };
  // Line breaks and runs of blanks become one blank, and the ends are trimmed of blanks and tabs,
  // while a tab inside the text is kept.
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(NormalizeSpaces(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST(TextHelpers, SplitToListKeepsTrimmedNonEmptyPieces) {
  const struct {
    const char *text, *sep;
    QStringList expected;
  } cases[] = {
      {"a;b;c", ";", {"a", "b", "c"}},
      {" /tmp/a b.pdf ; ;/tmp/c.pdf ;", ";", {"/tmp/a b.pdf", "/tmp/c.pdf"}},
      {"", ";", {}},
      {";;", ";", {}},
      {"abc", ";", {"abc"}},
      {"a;b", "", {"a;b"}},
      // The rest starts one character after the separator's start.
      {"a<>b", "<>", {"a", ">b"}},
  };
  // The list starts with a stale item to show that SplitToList replaces the contents instead of
  // appending.
  for (const auto& c : cases) {
    QStringList list{"stale"};
    SplitToList(QString::fromUtf8(c.text), list, QString::fromUtf8(c.sep));
    EXPECT_EQ(list, c.expected) << c.text;
  }

  QStringList list;
  // A piece is cut to 32000 characters, here the second piece of 40000.
  SplitToList("a;" + QString(40000, u'x'), list, ";");
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[1].size(), 32000);
}

TEST(TextHelpers, TrimVersionZerosDropsTrailingZeroGroups) {
  const std::pair<const char*, const char*> cases[] = {{"2.4.0.0", "2.4"}, {"1.0.0.0", "1"}, {"3.0.1", "3.0.1"},
                                                       {"10.0", "10"},     {"10", "10"},     {"1.00", "1.00"},
                                                       {"2.10", "2.10"},   {"0.0", "0"},     {"", ""}};
  // Only trailing groups that are exactly "0" are dropped, and one group always remains, so "0.0"
  // gives "0" while "1.00" is kept.
  for (const auto& [text, expected] : cases) EXPECT_EQ(TrimVersionZeros(text), expected) << text;
}

TEST(TextHelpers, PadFillsUpToTheLength) {
  EXPECT_EQ(PadRight("abc", 5), "abc  ");
  EXPECT_EQ(PadRight("abc", 2), "abc");
  EXPECT_EQ(PadRight("ab", 5, "xy"), "abxyxy");  // whole fills, so it may overshoot
  EXPECT_EQ(PadRight("x", 3, ""), "x");
  EXPECT_EQ(PadRight("clave", 15).size(), 15);
  // PadLeft follows the same whole-fill rule on the left, so "ab" to 5 with "xy" overshoots to 6.
  EXPECT_EQ(PadLeft("7", 3, "0"), "007");
  EXPECT_EQ(PadLeft("ab", 5, "xy"), "xyxyab");
}

TEST(TextHelpers, StrToDateDmyReadsDayMonthYear) {
  const QDate zero(1899, 12, 30);
  const std::pair<const char*, QDate> cases[] = {
      {"15/03/2024", {2024, 3, 15}},
      {"1/2/2024", {2024, 2, 1}},
      {" 29/02/2024 ", {2024, 2, 29}},
      {"15/03/24", {2024, 3, 15}},
      {"15/03/90", {1990, 3, 15}},
      {"31/04/2024", zero},
      {"29/02/2023", zero},
      {"2024-03-15", zero},
      {"03/15/2024", zero},
      {"15/03", zero},
      {"", zero},
      {"aa/bb/cccc", zero},
      {"15/03/2024 10:00", zero},
      {"-1/03/2024", zero},
  };
  // Two-digit years below a cut-off go to the 2000s and the rest to the 1900s (24 gives 2024, 90
  // gives 1990). Any invalid day, wrong order, missing part or extra text gives the zero date.
  for (const auto& [text, expected] : cases) EXPECT_EQ(StrToDateDmy(text), expected) << text;
}

}  // namespace
