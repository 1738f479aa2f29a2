/*
 * Makes and checks PBKDF2-HMAC-SHA256 password hashes stored as text: the prefix, the iteration
 * count, the base64 salt and the base64 key, separated by '$'. HashPassword draws a fresh 16-byte
 * salt and uses kPasswordIterations. VerifyPassword reads the count back from the stored string,
 * so hashes of older counts still verify, and PasswordNeedsRehash tells the caller when to store a
 * new one. TklPasswordPolicy loads the rules of CONFIG row 1 and Check applies them, comparing
 * with earlier hashes only once every other rule passes.
 */
#include "core/tklpassword.h"

#include <QRandomGenerator>
#include <nettle/pbkdf2.h>

#include "core/dbhelpers.h"
#include "core/db/cp1252.h"
#include "core/tdm.h"

namespace {
const QString kPrefix = QStringLiteral("$pbkdf2-sha256$");

// Nettle's PBKDF2 runs the 600,000 rounds some twenty times faster than QPasswordDigestor.
QByteArray Derive(const QString& text, const QByteArray& salt, int iterations) {
  // The text is hashed as UTF-8; the 32 output bytes are one SHA-256 block of key.
  const QByteArray key = text.toUtf8();
  QByteArray out(32, Qt::Uninitialized);
  pbkdf2_hmac_sha256(size_t(key.size()), reinterpret_cast<const uint8_t*>(key.constData()), unsigned(iterations),
                     size_t(salt.size()), reinterpret_cast<const uint8_t*>(salt.constData()), size_t(out.size()),
                     reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

// The iteration count of a stored hash; 0 when it is none.
int Iterations(const QString& stored) {
  if (!IsPasswordHash(stored)) return 0;
  const QStringList parts = stored.trimmed().mid(kPrefix.size()).split(QLatin1Char('$'));
  bool ok = false;
  // A well-formed hash splits after the prefix into exactly count, salt and key; any other shape,
  // a non-number or a count of 0 or less gives 0.
  const int n = parts.size() == 3 ? parts[0].toInt(&ok) : 0;
  return ok && n > 0 ? n : 0;
}
}  // namespace

bool PasswordNeedsRehash(const QString& stored) {
  const int n = Iterations(stored);
  return n > 0 && n < kPasswordIterations;
}

QString PadPassword(const QString& text) { return text.leftJustified(15, QLatin1Char(' ')); }

bool IsPasswordHash(const QString& stored) { return stored.trimmed().startsWith(kPrefix); }

QString HashPassword(const QString& text) {
  QByteArray salt(16, Qt::Uninitialized);
  // Four 32-bit draws fill the 16 salt bytes.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
  return kPrefix + QString::number(kPasswordIterations) + "$" + QString::fromLatin1(salt.toBase64()) + "$" +
         QString::fromLatin1(Derive(text, salt, kPasswordIterations).toBase64());
}

bool VerifyPassword(const QString& text, const QString& stored) {
  const int iterations = Iterations(stored);
  if (!iterations) return false;
  const QStringList parts = stored.trimmed().mid(kPrefix.size()).split(QLatin1Char('$'));
  const QByteArray expected = QByteArray::fromBase64(parts[2].toLatin1());
  const QByteArray got = Derive(text, QByteArray::fromBase64(parts[1].toLatin1()), iterations);
  // A stored key that does not decode to the 32 bytes Derive gives fails here.
  if (got.size() != expected.size()) return false;
  int diff = 0;
  // Every byte is compared whatever the earlier ones gave, so the time taken does not depend on
  // where the keys first differ.
  for (int i = 0; i < got.size(); ++i) diff |= got[i] ^ expected[i];
  return diff == 0;
}

TklPasswordPolicy TklPasswordPolicy::Load() {
  TklPasswordPolicy p;
  db::Query q(Tdm->Ibt);
  // Without the config row every rule stays off and Check passes any password.
  if (ExecSql(q, "select UACMINLONG,UACSWLETRAS,UACSWNUM,UACSWSIM,UACSWPWDNOREPEAT from config where id=1")) {
    p.minLong = q.Fields(0).AsInt();
    p.letras = q.Fields(1).AsString() == QLatin1String("S");
    p.numeros = q.Fields(2).AsString() == QLatin1String("S");
    p.simbolos = q.Fields(3).AsString() == QLatin1String("S");
    p.noRepetir = q.Fields(4).AsString() == QLatin1String("S");
  }
  return p;
}

QString TklPasswordPolicy::Check(const QString& pwd, const QStringList& previous) const {
  static const QString kLetras = QStringLiteral("ABCDEFGHIJKLMNÑOPQRSTUVWXYZ");
  bool letra = false, digito = false, otro = false;
  for (QChar c : pwd) {
    // Only a to z are uppercased, so ñ stays lower and is not in kLetras: it counts toward symbols
    // while Ñ counts as a letter.
    const QChar up = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? c.toUpper() : c;
    const bool isLetra = kLetras.contains(up);
    const bool isDigito = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    letra = letra || isLetra;
    digito = digito || isDigito;
    otro = otro || (!isLetra && !isDigito);
  }
  QString out;
  // The length is that of pwd as typed, before any padding.
  if (minLong > 0 && pwd.size() < minLong)
    out += QStringLiteral("La contraseña debe tener por lo menos %1 caracteres.\n").arg(minLong);
  if (letras && !letra) out += QStringLiteral("La contraseña debe contener letras.\n");
  if (numeros && !digito) out += QStringLiteral("La contraseña debe contener números.\n");
  if (simbolos && !otro) out += QStringLiteral("La contraseña debe contener algún carácter que no sea ni letras ni numeros.\n");
  // The history is read only when every other rule passes, each entry costing a full PBKDF2 run;
  // those hashes were made padded, so pwd is padded too.
  if (out.isEmpty() && noRepetir)
    for (const QString& h : previous)
      if (VerifyPassword(PadPassword(pwd), h)) {
        out += QStringLiteral("Contraseña no válida por haberla usado anteriormente.\n");
        break;
      }
  return out;
}
