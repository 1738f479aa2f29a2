/*
 * Converts between UTF-16 text and Windows-1252 bytes. Bytes 0x80..0x9F go through a 32-entry
 * table, and every other byte is the code point of the same value. Encoding reverses that, and a
 * unit with no byte gives '?' and clears the lossless flag.
 */
#include "core/db/cp1252.h"

#include <array>

namespace db {
namespace {

// 0x80..0x9F; 0 marks the five undefined positions, which map to the C1 control of the same value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

inline char16_t Decode(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F) {
    const char16_t u = kHigh[c - 0x80];
    // An undefined position decodes to its C1 control, so every byte decodes to something and
    // encoding gives it back.
    return u ? u : char16_t(c);
  }
  return char16_t(c);
}

inline int Encode(char16_t u) {
  // ASCII and 0xA0..0xFF are the same in both, e.g. U+00E9 is byte 0xE9.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
  // A unit found at table index i is byte 0x80 + i.
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == u) return 0x80 + i;
  // A C1 control is kept only at the undefined positions, since the others are taken by table
  // characters.
  if (u >= 0x80 && u <= 0x9F && kHigh[u - 0x80] == 0) return u;
  return -1;
}

}  // namespace

QByteArray ToCp1252(const QString& s, bool* lossless) {
  QByteArray out;
  out.reserve(s.size());
  bool ok = true;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t u = s.at(i).unicode();
    // A valid surrogate pair is one character outside the code page and yields a single '?', not
    // two.
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s.at(i + 1).unicode())) {
      ++i;
      out.append('?');
      ok = false;
      continue;
    }
    const int c = Encode(u);
    if (c < 0) {
      out.append('?');
      ok = false;
    } else {
      out.append(char(c));
    }
  }
  if (lossless) *lossless = ok;
  return out;
}

QString FromCp1252(const char* data, int len) {
  QString out(len, Qt::Uninitialized);
  QChar* d = out.data();
  for (int i = 0; i < len; ++i) d[i] = QChar(Decode(static_cast<unsigned char>(data[i])));
  return out;
}

QString FromCp1252(const QByteArray& b) { return FromCp1252(b.constData(), int(b.size())); }

QString FirstNonCp1252(const QString& s) {
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t u = s.at(i).unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s.at(i + 1).unicode()))
      return s.mid(i, 2);
    if (Encode(u) < 0) return s.mid(i, 1);
  }
  return {};
}

int Cp1252Length(const QString& s) {
  int n = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    // A high surrogate that is not the last unit counts as one byte together with the unit after
    // it.
    if (QChar::isHighSurrogate(s.at(i).unicode()) && i + 1 < s.size()) ++i;
    ++n;
  }
  return n;
}

}  // namespace db
