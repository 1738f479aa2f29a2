/*
 * Shares character and picture helpers between the RTF reader and writer. Windows-1252 conversion
 * in both directions rests on one 256-entry table, built on first use from the database layer's
 * converter, so both directions agree with it. Symbol and Wingdings codes map to Unicode through
 * fixed tables and switches, giving 0 where nothing matches. Pictures go into documents as data:
 * URLs and come back out by reading the URL's header and payload.
 */
#include "core/richtext/rtfcommon.h"

#include <array>

#include "core/db/cp1252.h"

namespace rtf {

namespace {

// Built once, on first call, by converting all 256 bytes in one string; if the converter returns
// fewer characters than bytes, the entries past its end keep the byte's own value.
const std::array<char16_t, 256>& DecodeTable() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i) all[i] = char(i);
    const QString s = db::FromCp1252(all);
    for (int i = 0; i < 256; ++i) t[i] = i < s.size() ? s[i].unicode() : char16_t(i);
    return t;
  }();
  return table;
}

}  // namespace

char16_t Cp1252Char(unsigned char b) { return DecodeTable()[b]; }

unsigned char Cp1252Byte(char16_t c) {
  // ASCII and 0xA0–0xFF are the same in UTF-16 and Windows-1252, so only 0x80–0x9F needs the
  // table.
  if (c < 0x80) return (unsigned char)c;
  if (c >= 0xA0 && c <= 0xFF) return (unsigned char)c;
  const auto& t = DecodeTable();
  // The search only accepts characters from U+0100 up, so U+0080–U+009F fall through to 0 and
  // never map back to their own byte.
  for (int b = 0x80; b < 0xA0; ++b)
    if (t[b] == c && c >= 0x100) return (unsigned char)b;
  return 0;
}

char16_t SymbolFontChar(unsigned char code, bool wingdings) {
  if (wingdings) {
    switch (code) {
      case 0x6C: return 0x25CF;  // black circle
      case 0x6E: return 0x25A0;  // black square
      case 0x71: return 0x2751;
      case 0x75: return 0x25C6;
      case 0x76: return 0x2756;
      case 0xA7: return 0x25AA;  // small square
      case 0xA8: return 0x25FB;
      case 0xD8: return 0x27A2;
      case 0xE0: return 0x2192;
      case 0xFB: return 0x2717;
      case 0xFC: return 0x2713;  // check mark
      case 0xFD: return 0x2612;
      case 0xFE: return 0x2611;
      default: return 0;
    }
  }
  // Symbol: Greek letters on the Latin keys, and the usual signs.
  static const char16_t upper[26] = {0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399,
                                     0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1,
                                     0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396};
  static const char16_t lower[26] = {0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9,
                                     0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1,
                                     0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6};
  if (code >= 'A' && code <= 'Z') return upper[code - 'A'];
  if (code >= 'a' && code <= 'z') return lower[code - 'a'];
  switch (code) {
    case 0xA3: return 0x2264;
    case 0xA5: return 0x221E;
    case 0xA7: return 0x2663;
    case 0xA8: return 0x2666;
    case 0xA9: return 0x2665;
    case 0xAA: return 0x2660;
    case 0xAB: return 0x2194;
    case 0xAC: return 0x2190;
    case 0xAD: return 0x2191;
    case 0xAE: return 0x2192;
    case 0xAF: return 0x2193;
    case 0xB0: return 0x00B0;
    case 0xB1: return 0x00B1;
    case 0xB3: return 0x2265;
    case 0xB4: return 0x00D7;
    case 0xB5: return 0x221D;
    case 0xB7: return 0x2022;  // bullet
    case 0xB8: return 0x00F7;
    case 0xB9: return 0x2260;
    case 0xBA: return 0x2261;
    case 0xBB: return 0x2248;
    case 0xD6: return 0x221A;
    case 0xD7: return 0x22C5;
    case 0xE5: return 0x2211;
    default: return 0;
  }
}

QString PictureUrl(const QByteArray& bytes, const char* mime) {
  return QLatin1String("data:") + QLatin1String(mime) + QLatin1String(";base64,") +
         QString::fromLatin1(bytes.toBase64());
}

// Example: "data:image/png;base64,QUJD" has head "image/png;base64" and decodes "QUJD" from
// base64; a head without ";base64" is percent-decoded instead.
QByteArray PictureBytes(const QString& url) {
  if (!url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return {};
  const qsizetype comma = url.indexOf(u',');
  if (comma < 0) return {};
  // Offset 5 skips "data:"; the head runs up to the first comma.
  const QStringView head = QStringView(url).mid(5, comma - 5);
  const QByteArray payload = QStringView(url).mid(comma + 1).toLatin1();
  if (head.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) return QByteArray::fromBase64(payload);
  return QByteArray::fromPercentEncoding(payload);
}

}  // namespace rtf
