#pragma once
// Text and number helpers shared by the windows. Numbers are written with "." for thousands and
// "," for decimals whatever the desktop's locale.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

// Appends (prepends) the fill text until the text is at least `length` long; an empty fill
// leaves the text as it is.
QString PadRight(const QString& text, int length, const QString& fill = QStringLiteral(" "));
QString PadLeft(const QString& text, int length, const QString& fill = QStringLiteral(" "));

// The integer left-padded with "0" to `digits`; a longer one keeps its last `digits` characters.
QString IntToStrZero(int value, int digits);
// The integer value of the text (blanks around it allowed); 0 when it is not one.
int StrToIntZero(const QString& text);

// Thousands separated, no decimals for a whole number, else two: 1234567 -> "1.234.567",
// 1234.5 -> "1.234,50".
QString FormatNumber(double value);
// The value with that many decimals after ",", thousands separated by "." when grouped; never "-0".
QString FormatDecimal(double value, int decimals, bool grouped);
// "I" to "XXI" for 1 to 21; any other value in decimal digits.
QString RomanNumeral(int value);
// "Lunes" to "Domingo" for 1 to 7, else "Incorrecto".
QString DayName(int weekday);
// "Apellido1 Apellido2, Nombre", or the name alone when both surnames are empty.
QString FormatFullName(const QString& nombre, const QString& apellido1, const QString& apellido2);
// Search keys: A-Z lowered, Spanish accented vowels and "ñ" folded to plain lower-case letters;
// "Ñ" and every other character are kept.
QString FoldAccents(const QString& text);
// Trimmed, line breaks turned into blanks, runs of blanks made single.
QString NormalizeSpaces(const QString& text);
// Clears the list and fills it with the trimmed, non-empty pieces of the text between separators.
void SplitToList(const QString& text, QStringList& list, const QString& separator);
// Drops trailing ".0" groups: "2.4.0.0" -> "2.4", "10.0" -> "10", "3.0.1" stays.
QString TrimVersionZeros(const QString& version);
QVariant IfThenVariant(bool flag, const QVariant& ifTrue, const QVariant& ifFalse);

// The age or elapsed time shown for patients and visits ("23 años", "4 años 1 mes", "3 meses",
// "1 dia"); empty when a date is the zero date or `from` is after `to`. Months count 30 days.
QString AgeText(const QDate& from, const QDate& to);
// A date typed as day/month/year; the zero date (30/12/1899) when the text is not one.
QDate StrToDateDmy(const QString& text);

// A plain e-mail address: local part, "@", a domain with a dot; no blanks, quotes or separators.
bool EsEmailValido(const QString& address);

// Removes every character up to the blank (controls included) from both ends; other white
// space, such as a non-breaking space, stays. The trim every helper here uses.
QString TrimBlanks(const QString& text);
