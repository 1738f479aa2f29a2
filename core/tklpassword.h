#pragma once
// Login passwords are kept as salted PBKDF2-SHA256 hashes; nothing compares clear or reversibly
// encoded passwords. User passwords are hashed padded with blanks to 15 characters.
#include <QString>
#include <QStringList>

// Hashes carry their iteration count; older hashes of fewer iterations still verify and are
// hashed again at the next successful login.
constexpr int kPasswordIterations = 600000;
QString HashPassword(const QString& text);
bool VerifyPassword(const QString& text, const QString& stored);  // false for an empty stored value
bool IsPasswordHash(const QString& stored);
bool PasswordNeedsRehash(const QString& stored);  // a hash of fewer iterations than new ones get
QString PadPassword(const QString& text);  // padded with blanks to 15 characters

// The practice's password policy (CONFIG row 1).
struct TklPasswordPolicy {
  int minLong = 0;
  bool letras = false, numeros = false, simbolos = false, noRepetir = false;
  static TklPasswordPolicy Load();  // through Tdm
  // The failures, each followed by a line break, in the order the users read them; empty when the
  // password is acceptable. previous: stored hashes of the current and earlier passwords.
  QString Check(const QString& pwd, const QStringList& previous = {}) const;
};
