/*
 * Tests how report text is parsed and filled in, how dates and numbers are formatted with masks,
 * and how visibility conditions are evaluated. Values is a fixed ValueSource that both Expand and
 * Condition::Eval read from. Sample fills it with text, numbers, booleans, dates, and strings that
 * look like references or quotes. Each test runs a table of inputs against expected results and
 * names the failing input.
 */
#include <QHash>
#include <gtest/gtest.h>

#include "core/report/reportvalues.h"
#include "tests/core/qtprint.h"

using namespace report;

namespace {

class Values : public ValueSource {
 public:
  QHash<QString, QVariant> vars;
  QHash<QString, QVariant> fields;  // "DS.FIELD", upper case
  // Lower-cases the requested name, so lookups ignore case only because every key in vars is lower
  // case.
  bool Variable(const QString& name, QVariant& out) const override {
    auto it = vars.constFind(name.toLower());
    if (it == vars.constEnd()) return false;
    out = *it;
    return true;
  }
  // Only data set Cds is known, in any case. There every field answers true, and a missing field
  // yields an empty QVariant, which is why Cds."VACIO" expands to nothing.
  bool Field(const QString& ds, const QString& field, QVariant& out) const override {
    if (ds.compare(QLatin1String("Cds"), Qt::CaseInsensitive) != 0) return false;
    out = fields.value(field.toUpper());
    return true;
  }
};

Values Sample() {
  Values v;
  v.vars = {{"nombre", QStringLiteral("O'Brien [x] <b>")},
            {"page", 3},
            {"fecha", QDate(2024, 3, 5)},
            {"hoy", QDateTime(QDate(2024, 12, 1), QTime(9, 30))},
            {"importe", 1234.5},
            {"cero", 0},
            {"sw", true},
            {"swno", false},
            {"s", QStringLiteral("S")},
            {"n", QStringLiteral("N")},
            {"blanco", QStringLiteral("   ")},
            {"inyeccion", QStringLiteral("a' or 'b")},
            {"dos", 2}};
  // OBS holds raw bytes rather than a QString; the last expansion case expects them back as 'nota
  // é'.
  v.fields = {{"NOMBRE", QStringLiteral("Ana")}, {"HISTORIA", 1234}, {"OBS", QByteArray("nota \xe9")}};
  return v;
}

}  // namespace

// References are replaced once, so brackets inside a value, unknown names and malformed brackets
// stay as written. Dates default to dd/mm/yyyy, numbers use a decimal comma, and a boolean prints
// True.
TEST(ReportValues, ReferencesExpandToTextAndNothingElse) {
  const Values v = Sample();
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"Historia nº [Cds.\"HISTORIA\"]", "Historia nº 1234"},
      {"[Cds.NOMBRE] / [ cds.\"nombre\" ]", "Ana / Ana"},
      {"[nombre]", "O'Brien [x] <b>"},  // a value is never read again for references
      {"Pag. [<Page>]/[ Page ]", "Pag. 3/3"},
      {"[desconocida] y [a b] y [] y [x", "[desconocida] y [a b] y [] y [x"},
      {"[Otro.\"CAMPO\"]", "[Otro.\"CAMPO\"]"},  // unknown dataset or field: as written
      {"[Cds.\"VACIO\"]-", "-"},                  // an empty value
      {"[[nombre]]", "[O'Brien [x] <b>]"},
      {"[fecha]", "05/03/2024"},
      {"[importe] [cero] [sw]", "1234,5 0 True"},
      {"[Cds.\"OBS\"]", "nota é"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Expand(ParseText(QString::fromUtf8(c.text)), v), QString::fromUtf8(c.expected)) << c.text;

  // Uses matches a reference name regardless of case; a bracket with text before the name holds no
  // reference.
  EXPECT_TRUE(ParseText(QStringLiteral("x [TotalPages] y")).Uses(QStringLiteral("totalpages")));
  EXPECT_FALSE(ParseText(QStringLiteral("[x TotalPages]")).HasReferences());
}

// Day and month names come out in Spanish, m right after h means minutes, and quoted text is
// copied. Numbers round to the mask (12.6 with '0' gives 13), and -0.001 at two decimals prints
// 0,00 without a sign.
TEST(ReportValues, DateAndNumberFormats) {
  const QDateTime dt(QDate(2024, 3, 4), QTime(9, 5, 7));  // a Monday
  struct DateCase {
    const char* mask;
    const char* expected;
  };
  const DateCase dates[] = {
      {"dd/mm/yyyy", "04/03/2024"},
      {"d/m/yy", "4/3/24"},
      {"dddd d mmmm yyyy", "lunes 4 marzo 2024"},
      {"ddd dd mmm", "lun 04 mar"},
      {"hh:nn:ss", "09:05:07"},
      {"h:mm", "9:05"},  // m after h: minutes
      {"dd/mm/yyyy hh:nn", "04/03/2024 09:05"},
      {"'Día' d 'de' mmmm", "Día 4 de marzo"},
  };
  for (const DateCase& c : dates) EXPECT_EQ(FormatDateMask(dt, QString::fromUtf8(c.mask)), QString::fromUtf8(c.expected)) << c.mask;

  struct NumberCase {
    double value;
    const char* mask;
    const char* expected;
  };
  const NumberCase numbers[] = {
      {1234567.891, "#,##0.00", "1.234.567,89"},
      {1234.5, "0.00", "1234,50"},
      {-0.001, "#,##0.00", "0,00"},
      {-1234.5, "#,##0.0", "-1.234,5"},
      {12.6, "0", "13"},
      {1234.0, "", "1.234"},
      {0.5, "", "0,50"},
  };
  for (const NumberCase& c : numbers)
    EXPECT_EQ(FormatNumberMask(c.value, QString::fromLatin1(c.mask)), QString::fromLatin1(c.expected)) << c.value << c.mask;

  // ValueText converts text first: '1234,5' is read as a number, and text that is no date comes
  // back unchanged.
  EXPECT_EQ(ValueText(QDate(2024, 3, 4), FormatKind::Date, QStringLiteral("dddd")), QStringLiteral("lunes"));
  EXPECT_EQ(ValueText(QStringLiteral("1234,5"), FormatKind::Number, QStringLiteral("#,##0.00")), QStringLiteral("1.234,50"));
  EXPECT_EQ(ValueText(QStringLiteral("no es fecha"), FormatKind::Date, QStringLiteral("dd")), QStringLiteral("no es fecha"));
}

// A lone value is true unless it is false, N, zero, blank or missing. Doubled quotes stand for one
// quote, so the injection strings compare as whole text, and dates compare as dates. Unreadable
// conditions yield true.
TEST(ReportValues, ConditionsCompareValuesWithoutEvaluatingThem) {
  const Values v = Sample();
  struct Case {
    const char* condition;
    bool expected;
  };
  const Case cases[] = {
      {"", true},
      {"[sw]", true},
      {"[swno]", false},
      {"sw", true},
      {"not [sw]", false},
      {"[s]", true},
      {"[n]", false},
      {"[cero]", false},
      {"[dos]", true},
      {"[blanco]", false},
      {"[noexiste]", false},
      {"[s] = 'S'", true},
      {"[s] <> 'S'", false},
      {"[blanco] = ''", true},
      {"[Cds.\"NOMBRE\"] <> ''", true},
      {"[dos] > 1 and [dos] <= 2", true},
      {"[dos] >= 3 or [cero] < 1", true},
      {"not ([sw] and [swno])", true},
      {"[Cds.\"HISTORIA\"] = 1234", true},
      {"[nombre] = 'O''Brien [x] <b>'", true},
      {"[inyeccion] = 'a'", false},
      {"[inyeccion] = 'a'' or ''b'", true},
      {"true and false", false},
      // Dates compare by date, not by their dd/mm/yyyy text.
      {"[fecha] > '15/01/2024'", true},
      {"[fecha] < '04/04/2024'", true},
      {"[fecha] = '05/03/2024'", true},
      {"[fecha] >= '5/3/2024'", true},
      {"[fecha] < '06/03/2023'", false},
      {"[hoy] > [fecha]", true},
      {"[fecha] <> ''", true},
      {"[sw] and (", true},  // unreadable: shown
      {"Delete()", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Condition(QString::fromUtf8(c.condition)).Eval(v), c.expected) << c.condition;
}
