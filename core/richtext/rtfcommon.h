#pragma once
// Pieces the RTF reader and writer share.
#include <QByteArray>
#include <QString>

namespace rtf {

// Windows-1252 byte to UTF-16 (as the database layer converts it).
char16_t Cp1252Char(unsigned char b);
// UTF-16 to a Windows-1252 byte; 0 when the character has none.
unsigned char Cp1252Byte(char16_t c);

// Characters of the Symbol and Wingdings fonts (8-bit codes or U+F0xx) as Unicode; 0 when
// there is no good match.
char16_t SymbolFontChar(unsigned char code, bool wingdings);

// Twips per pixel: documents lay out at 96 dpi, RTF measures in 1/1440 inch.
inline constexpr double kTwipsPerPx = 15.0;

// Pictures live in documents as data: URLs.
QString PictureUrl(const QByteArray& bytes, const char* mime);
// The bytes of a data: URL (empty when it is none).
QByteArray PictureBytes(const QString& url);

}  // namespace rtf
