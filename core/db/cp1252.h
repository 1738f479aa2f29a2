#pragma once
#include <QByteArray>
#include <QString>

namespace db {

// Windows-1252 ("ANSI") conversion. Characters outside the code page become '?'.
QByteArray ToCp1252(const QString& s, bool* lossless = nullptr);
QString FromCp1252(const QByteArray& b);
QString FromCp1252(const char* data, int len);
// Number of Windows-1252 bytes the text takes (one per UTF-16 unit outside surrogates).
int Cp1252Length(const QString& s);
// The first character of the text that Windows-1252 cannot hold (a surrogate pair whole); "" when none.
QString FirstNonCp1252(const QString& s);

}  // namespace db
