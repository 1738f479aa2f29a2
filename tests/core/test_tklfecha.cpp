/*
 * Tests TklFecha, a date-time value object, one behaviour per TEST. The behaviours are month and
 * year arithmetic, the zero date a new object holds, the accessors and day bounds, fixed-format
 * text in and out whatever the locale, Spanish month names, and the text of a time difference. The
 * helpers At and Fecha build a QDateTime and then a TklFecha from it, so each case states its
 * input in one call. Table-driven tests loop over their rows and tag each failure with
 * SCOPED_TRACE or a streamed message, so a failure names its row.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <stdexcept>

#include "core/tklfecha.h"
#include "tests/core/qtprint.h"

namespace {

// Omitted time parts default to zero, so At(2025, 3, 5) is midnight; ms is milliseconds.
QDateTime At(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, mi, s, ms));
}

// Builds the object only through SetAsDateTime, so each test depends on that setter plus the
// accessor it checks.
TklFecha Fecha(const QDateTime& v) {
  TklFecha f;
  f.SetAsDateTime(v);
  return f;
}

// A row of the SumaAnos/SumaMeses table: the loop calls SumaAnos when years is non-zero and
// SumaMeses(months) otherwise, so a row with both zero runs SumaMeses(0) and must leave the date
// as it was.
struct SumaCase {
  QDate from;
  int years, months;  // one of them is used
  QDate expected;
};

TEST(TklFecha, SumaAnosAndSumaMesesFallBackToTheEndOfTheMonth) {
  // Traced rows: 2025-01-31 plus one month has no 31st, so it falls back to 2025-02-28. 2025-02-28
  // is the last day of its month, so plus one month gives 2025-03-31. Month steps keep the last
  // day, so 2023-02-28 plus 12 months is 2024-02-29, while plus one year is 2024-02-28.
  const SumaCase cases[] = {
      {{2024, 2, 29}, 1, 0, {2025, 2, 28}},
      {{2024, 2, 29}, -4, 0, {2020, 2, 29}},
      {{2024, 2, 29}, -1, 0, {2023, 2, 28}},
      {{2023, 2, 28}, 1, 0, {2024, 2, 28}},  // years do not keep "last day"
      {{2025, 6, 15}, 0, 0, {2025, 6, 15}},
      {{2025, 1, 31}, 0, 1, {2025, 2, 28}},
      {{2025, 2, 28}, 0, 1, {2025, 3, 31}},  // last day stays last day
      {{2025, 1, 15}, 0, -13, {2023, 12, 15}},
      {{2025, 1, 30}, 0, 1, {2025, 2, 28}},
      {{2024, 1, 30}, 0, 1, {2024, 2, 29}},
      {{2024, 3, 31}, 0, -1, {2024, 2, 29}},
      {{2025, 4, 30}, 0, 1, {2025, 5, 31}},
      {{2025, 12, 15}, 0, 1, {2026, 1, 15}},
      {{2025, 1, 15}, 0, -1, {2024, 12, 15}},
      {{2025, 1, 15}, 0, -12, {2024, 1, 15}},
      {{2025, 5, 15}, 0, 24, {2027, 5, 15}},
      {{2025, 12, 31}, 0, 2, {2026, 2, 28}},
      {{2023, 2, 28}, 0, 12, {2024, 2, 29}},
      {{2024, 2, 28}, 0, 12, {2025, 2, 28}},
  };
  for (const SumaCase& c : cases) {
    SCOPED_TRACE(DateToDmy(c.from).toStdString() + " years " + std::to_string(c.years) + " months " +
                 std::to_string(c.months));
    // A non-midnight time, so the second check proves the stored result has its time of day
    // cleared to 00:00.
    TklFecha f = Fecha(QDateTime(c.from, QTime(10, 20, 30, 400)));
    // The call both returns the new date and stores it in f.
    const QDate got = c.years ? f.SumaAnos(c.years) : f.SumaMeses(c.months);
    EXPECT_EQ(got, c.expected);
    // Stored as well, with the time of day dropped.
    EXPECT_EQ(f.AsDateTime(), QDateTime(c.expected, QTime(0, 0)));
  }
}

TEST(TklFecha, StartsAtTheZeroDate) {
  TklFecha f;
  EXPECT_EQ(f.AsDateTime(), TklFecha::Zero());
  // The zero date is 1899-12-30 at midnight. IsNoDate treats it and a null QDate as no date, but
  // not the day after.
  EXPECT_EQ(TklFecha::Zero(), At(1899, 12, 30));
  EXPECT_EQ(f.Asdd_mm_aaaa(), "30/12/1899");
  EXPECT_TRUE(IsNoDate(f.AsDate()));
  EXPECT_TRUE(IsNoDate(QDate()));
  EXPECT_FALSE(IsNoDate(QDate(1899, 12, 31)));
}

TEST(TklFecha, ValueAccessors) {
  TklFecha f = Fecha(At(2025, 3, 5, 10, 20, 30, 500));
  EXPECT_EQ(f.AsDateTime(), At(2025, 3, 5, 10, 20, 30, 500));
  EXPECT_EQ(f.AsDate(), QDate(2025, 3, 5));
  EXPECT_EQ(f.Dia(), 5);
  EXPECT_EQ(f.Mes(), 3);
  EXPECT_EQ(f.Ano(), 2025);
  EXPECT_EQ(f.Horas(), 10);
  EXPECT_EQ(f.Minutos(), 20);
  EXPECT_EQ(f.Segundos(), 30);

  // InicioDia and FinDia return the bounds of the stored day without touching the object. FinDia
  // is the last millisecond, exactly 1 ms before the next midnight.
  EXPECT_EQ(f.InicioDia(), At(2025, 3, 5));
  EXPECT_EQ(f.FinDia(), At(2025, 3, 5, 23, 59, 59, 999));
  EXPECT_EQ(f.FinDia().msecsTo(At(2025, 3, 6)), 1);
  EXPECT_EQ(f.AsDateTime(), At(2025, 3, 5, 10, 20, 30, 500));  // unchanged by the above

  // SetAsDate drops the time part of a QDateTime argument. A null QDateTime stored through
  // SetAsDateTime reads back as the zero date, not as a null value.
  f.SetAsDate(At(2025, 3, 6, 8, 0));
  EXPECT_EQ(f.AsDateTime(), At(2025, 3, 6));
  f.SetAsDateTime(QDateTime());
  EXPECT_EQ(f.AsDateTime(), TklFecha::Zero());
}

TEST(TklFecha, FixedTextsIgnoreTheLocale) {
  // The default locale is saved and restored at the end. EXPECT failures do not abort the test, so
  // the restore still runs after a mismatch.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));  // other digits and separators
  const TklFecha f = Fecha(At(2025, 3, 5, 10, 20, 30, 500));
  EXPECT_EQ(f.AsDdMmAaaa(), "05032025");
  EXPECT_EQ(f.AsAaaaMmDd(), "20250305");
  EXPECT_EQ(f.YYYYMMDD(), "20250305");
  EXPECT_EQ(f.Asdd_mm_aaaa(), "05/03/2025");
  EXPECT_EQ(f.yyyymmddhhmmss(), "2025/03/05 10:20:30");
  EXPECT_EQ(f.FechaUSA(), "03/05/2025 10:20:30");
  EXPECT_EQ(f.FechaUSADate(), "03/05/2025");
  EXPECT_EQ(DateToDmy(QDate(2025, 3, 5)), "05/03/2025");
  EXPECT_EQ(DateToMdy(QDate(2025, 3, 5)), "03/05/2025");
  EXPECT_EQ(DateTimeToMdy(At(2025, 3, 5, 7, 8, 9)), "03/05/2025 07:08:09");
  QLocale::setDefault(saved);
}

// Years are padded or cut to four digits: year 5 gives 0005 and year 12345 gives 2345. A null
// QDate prints as the zero date.
TEST(TklFecha, YearsAreWrittenWithExactlyFourDigits) {
  EXPECT_EQ(Fecha(At(5, 1, 2)).AsDdMmAaaa(), "02010005");
  EXPECT_EQ(Fecha(At(12345, 1, 2)).YYYYMMDD(), "23450102");
  EXPECT_EQ(DateToMdy(QDate()), "12/30/1899");
}

// FechaUSA appends HH:mm:ss only when the hour, minute or second is non-zero. A time of
// 00:00:00.500 has only milliseconds set, so it prints the date alone. FechaUSADate never shows
// the time.
TEST(TklFecha, FechaUSAShowsTheTimeOnlyWhenHourMinuteOrSecondIsSet) {
  const struct {
    QTime time;
    const char* expected;
  } cases[] = {
      {QTime(0, 0), "03/05/2025"},
      {QTime(0, 0, 0, 500), "03/05/2025"},
      {QTime(0, 0, 1), "03/05/2025 00:00:01"},
      {QTime(0, 1, 0), "03/05/2025 00:01:00"},
      {QTime(1, 0, 0), "03/05/2025 01:00:00"},
      {QTime(23, 59, 59, 999), "03/05/2025 23:59:59"},
  };
  for (const auto& c : cases) {
    const TklFecha f = Fecha(QDateTime(QDate(2025, 3, 5), c.time));
    EXPECT_EQ(f.FechaUSA(), c.expected) << c.time.toString("HH:mm:ss.zzz").toStdString();
    EXPECT_EQ(f.FechaUSADate(), "03/05/2025");
  }
}

// Well-formed digits naming an impossible date set the zero date instead of throwing: 31/02/2025,
// 29/02/2023 and month 13 all do so. Valid text also clears the time that was set earlier.
TEST(TklFecha, DigitTextParsers) {
  TklFecha f = Fecha(At(2020, 1, 1, 12, 0));
  f.SetAsDdMmAaaa("05032025");
  EXPECT_EQ(f.AsDateTime(), At(2025, 3, 5));
  f.SetAsDdMmAaaa("29022024");
  EXPECT_EQ(f.AsDate(), QDate(2024, 2, 29));
  f.SetAsDdMmAaaa("31022025");
  EXPECT_EQ(f.AsDateTime(), TklFecha::Zero());

  f.SetAsAaaaMmDd("20250305");
  EXPECT_EQ(f.AsDateTime(), At(2025, 3, 5));
  f.SetAsAaaaMmDd("20230229");
  EXPECT_EQ(f.AsDateTime(), TklFecha::Zero());
  f.SetAsAaaaMmDd("20251300");
  EXPECT_EQ(f.AsDateTime(), TklFecha::Zero());

  f.SetAsDate(QDate(2025, 3, 5));
  // Non-digit or too-short text throws std::invalid_argument and leaves the previous value
  // untouched; both the four-digit "0503" and the empty string are too short.
  for (const char* bad : {"ab032025", "05xx2025", "0503", ""}) {
    EXPECT_THROW(f.SetAsDdMmAaaa(bad), std::invalid_argument) << bad;
    EXPECT_EQ(f.AsDate(), QDate(2025, 3, 5)) << "value kept after " << bad;
  }
  EXPECT_THROW(f.SetAsAaaaMmDd("2025x305"), std::invalid_argument);
}

TEST(TklFecha, MonthNames) {
  const char* const names[] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                               "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
  const TklFecha enero = Fecha(At(2025, 1, 10));
  // NomMes(-1) on a January object gives "diciembre", so out-of-range indices wrap rather than
  // fail.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(enero.NomMes(i), names[i]);

  const struct {
    QDate date;
    int indice;
    const char* expected;
  } cases[] = {
      {{2025, 1, 10}, 0, "enero de 2025"},      {{2025, 1, 10}, -1, "diciembre de 2024"},
      {{2025, 1, 10}, 12, "enero de 2026"},     {{2025, 1, 10}, -13, "diciembre de 2023"},
      {{2025, 12, 1}, 1, "enero de 2026"},      {{2025, 12, 1}, 25, "enero de 2028"},
      {{2025, 6, 30}, -6, "diciembre de 2024"}, {{2025, 6, 30}, -5, "enero de 2025"},
  };
  // NomMesAno counts its index in months from the stored month. For example, December 2025 plus 25
  // is December 2027 plus one, giving "enero de 2028". June 2025 minus 6 gives December 2024, and
  // minus 5 gives January 2025.
  for (const auto& c : cases) {
    TklFecha f;
    f.SetAsDate(c.date);
    EXPECT_EQ(f.NomMesAno(c.indice), c.expected) << DateToDmy(c.date).toStdString() << " " << c.indice;
  }
  EXPECT_EQ(Fecha(At(2025, 1, 10)).NomMes(-1), "diciembre");
}

// TiempoDelta prints only the non-zero hours, minutes and seconds of the time-of-day part. Less
// than a second gives "". 25 hours leaves "1 h", and minus 90 minutes prints as "1 h 30 m",
// without a sign.
TEST(TklFecha, TiempoDelta) {
  const struct {
    qint64 msecs;
    const char* expected;
  } cases[] = {
      {(3600 + 5 * 60 + 3) * 1000LL, "1 h 5 m 3 s"},
      {2 * 3600 * 1000LL, "2 h"},
      {0, ""},
      {999, ""},
      {5 * 60 * 1000LL, "5 m"},
      {7 * 1000LL, "7 s"},
      {(3600 + 3) * 1000LL, "1 h 3 s"},
      {25 * 3600 * 1000LL, "1 h"},  // time-of-day part only
      {-(90 * 60 * 1000LL), "1 h 30 m"},
  };
  const QDateTime start = At(2025, 3, 5, 9, 0);
  for (const auto& c : cases) {
    TklFecha f;
    // SetAsDiferencia stores the span between the two moments, which TiempoDelta then formats.
    f.SetAsDiferencia(start, start.addMSecs(c.msecs));
    EXPECT_EQ(f.TiempoDelta(), c.expected) << c.msecs;
  }
  // A plain time of day works the same way.
  EXPECT_EQ(Fecha(At(2025, 3, 5, 13, 0, 45)).TiempoDelta(), "13 h 45 s");
}

}  // namespace
