/*
 * Turns text into Windows-1252 bytes and XORs each byte with the key byte at the same position,
 * wrapping around the key, then writes the result as upper-case hex. Decoding reads the hex pairs
 * back and applies the same XOR, which undoes itself. The key is one value for the whole process,
 * so SetKey changes how every TklEncrypt object encodes and decodes.
 */
#include "core/tklencrypt.h"

#include "core/db/cp1252.h"

namespace {

constexpr char kDefaultKey[] = "Kalvendra guarda 24 claves bajo 7 llaves";
static_assert(sizeof(kDefaultKey) - 1 == 40);

constexpr int kMaxBytes = 255;

QByteArray& CurrentKey() {
  static QByteArray key(kDefaultKey);
  return key;
}

QByteArray Combine(QByteArray bytes) {
  const QByteArray& key = CurrentKey();
  // Bytes past 255 are dropped, so Test is false for any text that is longer in Windows-1252.
  bytes.truncate(kMaxBytes);
  for (qsizetype j = 0; j < bytes.size(); ++j) bytes[j] = char(bytes[j] ^ key[j % key.size()]);
  return bytes;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

QString TklEncrypt::Encripta(const QString& text) const {
  return QString::fromLatin1(Combine(db::ToCp1252(text)).toHex().toUpper());
}

QString TklEncrypt::DesEncripta(const QString& encoded) const {
  const QByteArray in = db::ToCp1252(encoded);
  QByteArray bytes;
  bytes.reserve(in.size() / 2);
  // A trailing odd character is ignored. A lower-case hex digit counts as invalid and empties the
  // whole result.
  for (qsizetype i = 0; i + 1 < in.size(); i += 2) {
    const int hi = HexValue(in[i]), lo = HexValue(in[i + 1]);
    if (hi < 0 || lo < 0) return {};
    bytes.append(char(hi * 16 + lo));
  }
  return db::FromCp1252(Combine(bytes));
}

bool TklEncrypt::Test(const QString& text) const { return DesEncripta(Encripta(text)) == text; }

void TklEncrypt::SetKey(const QByteArray& key) { CurrentKey() = key.isEmpty() ? DefaultKey() : key; }

QByteArray TklEncrypt::Key() { return CurrentKey(); }

QByteArray TklEncrypt::DefaultKey() { return QByteArray(kDefaultKey); }
