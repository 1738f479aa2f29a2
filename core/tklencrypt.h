#pragma once
#include <QByteArray>
#include <QString>

// Reversible, printable form of stored secrets: the Windows-1252 bytes (at most 255) combined
// with a repeating key, written as upper-case hexadecimal. An obfuscation, not a cipher.
class TklEncrypt {
 public:
  QString Encripta(const QString& text) const;
  QString DesEncripta(const QString& encoded) const;  // invalid input gives ""
  bool Test(const QString& text) const;               // true when the text survives the round trip

  // The key is a setting; an empty key restores the built-in one.
  static void SetKey(const QByteArray& key);
  static QByteArray Key();
  static QByteArray DefaultKey();
};
