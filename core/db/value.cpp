/*
 * Converts column values between the row buffer a Firebird statement fills, the QVariant stored
 * form held in memory, and the types and texts the program asks for. StoredValue decodes one field
 * from the buffer by its type, offset and null indicator. ToStored brings a value given by the
 * program into that same form, and ToParam turns a stored NUMERIC into a Scaled for binding. The
 * ValueAs functions read a stored value back; integer columns keep an unscaled qint64 that is
 * rescaled by the column's negative scale on the way out. Text shown to the user uses dd/MM/yyyy
 * dates and ',' as decimal separator.
 */
#include "core/db/value.h"

#include <firebird/Interface.h>

#include <cmath>
#include <cstring>

#include "core/db/cp1252.h"
#include "core/db/database.h"
#include "core/db/query.h"

namespace db {
namespace {

// Added to an ISC_DATE day count to give the Julian day number QDate::fromJulianDay expects.
constexpr qint64 kJulianOfIscEpoch = 2400001;  // 17/11/1858

qint64 Pow10(int n) {
  qint64 r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// Integer division rounded half away from zero, for a positive d. For 125/10, q is 12 and r is 5,
// and 2*5 >= 10 gives 13. For -125/10, r is -5 and the result is -13. 124/10 stays 12.
qint64 DivRound(qint64 v, qint64 d) {
  const qint64 q = v / d, r = v % d;
  if (2 * (r < 0 ? -r : r) >= d) return q + (v < 0 ? -1 : 1);
  return q;
}

// Only these three types have f.scale applied by the conversions below; float and double columns
// ignore it.
bool IsIntType(const FieldInfo& f) {
  return f.type == FieldType::SmallInt || f.type == FieldType::Integer || f.type == FieldType::BigInt;
}

QString Invalid(const QString& text, const char* what) {
  return QStringLiteral("'%1' no es %2 válido").arg(text, QLatin1String(what));
}

qint64 ParseInt(const QString& s) {
  bool ok = false;
  const qint64 v = s.trimmed().toLongLong(&ok);
  if (!ok) throw Error(Invalid(s, "un valor entero"), kClientError);
  return v;
}

// Accepts ',' as well as '.' as decimal separator, so "3,5" and "3.5" both give 3.5.
double ParseDouble(const QString& s) {
  bool ok = false;
  QString t = s.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  const double v = t.toDouble(&ok);
  if (!ok) throw Error(Invalid(s, "un valor numérico"), kClientError);
  return v;
}

QDateTime ParseDateTime(const QString& s) {
  const QString t = s.trimmed();
  // Formats are tried in order and the first valid parse wins, so a slash form is read day first.
  for (const char* f : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy H:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy",
                        "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
    const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
    if (dt.isValid()) return dt;
  }
  throw Error(Invalid(s, "una fecha"), kClientError);
}

Error TooLarge(const FieldInfo& f) {
  return Error(QStringLiteral("El valor es demasiado grande para el campo %1").arg(f.name), kClientError);
}

// Scaled integer of a double, half away from zero.
qint64 ScaleDouble(const FieldInfo& f, double d, int scale) {
  const double x = d * double(Pow10(scale));
  // The bound is 2^63. Anything at or beyond it throws instead of reaching llround, whose result
  // would not fit. So does NaN, since every comparison with NaN is false.
  if (!(std::fabs(x) < 9223372036854775808.0)) throw TooLarge(f);
  return std::llround(x);
}

}  // namespace

QString FormatScaled(qint64 value, int scale) {
  // A non-negative scale means whole units times 10^scale, shown with no decimal part.
  if (scale >= 0) return QString::number(value * Pow10(scale));
  const qint64 p = Pow10(-scale);
  const bool neg = value < 0;
  // The magnitude is taken as unsigned via -(value+1)+1 so that negating the most negative qint64
  // cannot overflow.
  const quint64 a = neg ? quint64(-(value + 1)) + 1 : quint64(value);
  // For -1005 at scale -3, p is 1000 and the remainder 5 is padded to "005"; with the whole part
  // "1" this gives "-1,005". For 1200 at scale -2, the padded "00" is emptied by the trailing-zero
  // loop, giving "12".
  QString frac = QString::number(a % quint64(p)).rightJustified(-scale, QLatin1Char('0'));
  while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
  QString s = QString::number(a / quint64(p));
  if (!frac.isEmpty()) s += QLatin1Char(',') + frac;
  return neg ? QLatin1Char('-') + s : s;
}

QString FormatDouble(double v) {
  // Up to 15 significant digits. When that needs an exponent, fixed notation with six decimals is
  // used instead, so 1e20 is written out in full.
  QString s = QString::number(v, 'g', 15);
  if (s.contains(QLatin1Char('e'))) s = QString::number(v, 'f', 6);
  if (s.contains(QLatin1Char('.'))) {
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  }
  s.replace(QLatin1Char('.'), QLatin1Char(','));
  // -0.0 and a tiny negative such as -1e-7 (fixed "-0.000000", then trimmed) both end as "-0" and
  // are shown as "0".
  return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QVariant StoredValue(const FieldInfo& f, const unsigned char* row) {
  // A nonzero null indicator at nullOffset means SQL NULL, returned as a null QVariant whatever
  // the type.
  if (*reinterpret_cast<const short*>(row + f.nullOffset)) return {};
  const unsigned char* p = row + f.offset;
  switch (f.type) {
    case FieldType::SmallInt: return qint64(*reinterpret_cast<const short*>(p));
    case FieldType::Integer: return qint64(*reinterpret_cast<const ISC_LONG*>(p));
    case FieldType::BigInt: return qint64(*reinterpret_cast<const ISC_INT64*>(p));
    case FieldType::Float: return double(*reinterpret_cast<const float*>(p));
    case FieldType::Double: return *reinterpret_cast<const double*>(p);
    case FieldType::Char: {
      // CHAR is fixed width and blank padded; the padding is dropped before decoding, so "ab   "
      // becomes "ab".
      int n = f.size;
      const char* s = reinterpret_cast<const char*>(p);
      while (n > 0 && s[n - 1] == ' ') --n;
      return f.IsUtf8() ? QString::fromUtf8(s, n) : FromCp1252(s, n);
    }
    case FieldType::VarChar: {
      // VARCHAR holds a 16-bit length followed by that many bytes.
      const char* s = reinterpret_cast<const char*>(p + 2);
      const int n = *reinterpret_cast<const unsigned short*>(p);
      return f.IsUtf8() ? QString::fromUtf8(s, n) : FromCp1252(s, n);
    }
    case FieldType::Date:
      return QDate::fromJulianDay(qint64(*reinterpret_cast<const ISC_DATE*>(p)) + kJulianOfIscEpoch);
    // ISC_TIME counts units of 1/10000 s; dividing by 10 gives milliseconds and drops the last
    // digit.
    case FieldType::Time: return QTime::fromMSecsSinceStartOfDay(int(*reinterpret_cast<const ISC_TIME*>(p) / 10));
    case FieldType::Timestamp: {
      const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(p);
      return QDateTime(QDate::fromJulianDay(qint64(ts->timestamp_date) + kJulianOfIscEpoch),
                       QTime::fromMSecsSinceStartOfDay(int(ts->timestamp_time / 10)));
    }
    case FieldType::Blob: {
      BlobRef b;
      // Only the blob id is taken here; the content is not read.
      std::memcpy(&b, p, sizeof b);
      return QVariant::fromValue(b);
    }
    case FieldType::Boolean: return bool(*p);
    default: return {};
  }
}

QString ValueAsString(const FieldInfo& f, const QVariant& v) {
  if (v.isNull()) return {};
  switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    // Integer columns get their scale applied in the text, so 12345 at scale -2 gives "123,45";
    // other qint64 values are printed plainly.
    case QMetaType::LongLong: return IsIntType(f) ? FormatScaled(v.toLongLong(), f.scale) : QString::number(v.toLongLong());
    case QMetaType::Double: return FormatDouble(v.toDouble());
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
      const QDateTime dt = v.toDateTime();
      // A timestamp at exactly midnight is shown as its date alone.
      if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
      return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QByteArray: return FromCp1252(v.toByteArray());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
  }
}

qint64 ValueAsInt64(const FieldInfo& f, const QVariant& v) {
  if (v.isNull()) return 0;
  switch (v.typeId()) {
    case QMetaType::LongLong: {
      const qint64 i = v.toLongLong();
      // A scaled value is brought to whole units with half-away rounding. 12345 at scale -2 gives
      // DivRound(12345, 100) = 123, and 12350 gives 124.
      return f.scale < 0 && IsIntType(f) ? DivRound(i, Pow10(-f.scale)) : i;
    }
    case QMetaType::Double: return ScaleDouble(f, v.toDouble(), 0);
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::QString:
    // Text goes through ValueAsString and must then be a whole number, so "12,5" throws.
    case QMetaType::QByteArray: return ParseInt(ValueAsString(f, v));
    default: throw Error(QStringLiteral("El campo %1 no es numérico").arg(f.name), kClientError);
  }
}

double ValueAsDouble(const FieldInfo& f, const QVariant& v) {
  if (v.isNull()) return 0;
  switch (v.typeId()) {
    case QMetaType::LongLong: {
      const qint64 i = v.toLongLong();
      return f.scale < 0 && IsIntType(f) ? double(i) / double(Pow10(-f.scale)) : double(i);
    }
    case QMetaType::Double: return v.toDouble();
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::QString:
    case QMetaType::QByteArray: return ParseDouble(ValueAsString(f, v));
    default: throw Error(QStringLiteral("El campo %1 no es numérico").arg(f.name), kClientError);
  }
}

qint64 ValueAsScaled(const FieldInfo& f, const QVariant& v, int scale) {
  if (v.isNull()) return 0;
  if (v.typeId() == QMetaType::LongLong) {
    // shift combines the column's scale with the wanted one. 12345 at column scale -2 asked at
    // scale 4 has shift 2 and gives 1234500. Asked at scale 1, it has shift -1 and gives
    // DivRound(12345, 10) = 1235.
    const int shift = (IsIntType(f) ? f.scale : 0) + scale;
    const qint64 i = v.toLongLong();
    return shift >= 0 ? i * Pow10(shift) : DivRound(i, Pow10(-shift));
  }
  // Any other type goes through a double and is only as exact as a double.
  return ScaleDouble(f, ValueAsDouble(f, v), scale);
}

QDateTime ValueAsDateTime(const FieldInfo& f, const QVariant& v) {
  if (v.isNull()) return {};
  switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime();
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
    // A bare time is placed on a fixed date, so ValueAsTime gets it back unchanged.
    case QMetaType::QTime: return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QString: return ParseDateTime(v.toString());
    default: throw Error(QStringLiteral("El campo %1 no es una fecha").arg(f.name), kClientError);
  }
}

QDate ValueAsDate(const FieldInfo& f, const QVariant& v) {
  // A QDate is returned as it is. Anything else goes through ValueAsDateTime and keeps only the
  // date part, which is invalid for null.
  if (v.typeId() == QMetaType::QDate) return v.toDate();
  return ValueAsDateTime(f, v).date();
}

QTime ValueAsTime(const FieldInfo& f, const QVariant& v) {
  if (v.typeId() == QMetaType::QTime) return v.toTime();
  return ValueAsDateTime(f, v).time();
}

QByteArray ValueAsBytes(const FieldInfo& f, const QVariant& v) {
  if (v.isNull()) return {};
  if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
  // Any other value is first turned into text by ValueAsString and then encoded as Windows-1252.
  return ToCp1252(ValueAsString(f, v));
}

QVariant ValueAsVariant(const FieldInfo& f, const QVariant& v) {
  // Scaled integers reach the program as double, so 12345 at scale -2 becomes 123.45. Everything
  // else, null included, passes through unchanged.
  if (v.typeId() == QMetaType::LongLong && IsIntType(f) && f.scale < 0) return ValueAsDouble(f, v);
  return v;
}

QByteArray StorableText(const QString& s) {
  bool lossless = true;
  QByteArray bytes = ToCp1252(s, &lossless);
  if (!lossless)
    throw Error(QStringLiteral("El carácter «%1» no se puede guardar en la base de datos.").arg(FirstNonCp1252(s)),
                kClientError);
  return bytes;
}

QVariant ToStored(const FieldInfo& f, const QVariant& given) {
  // Null and invalid inputs both become a null stored value before any type check.
  if (given.isNull() || !given.isValid()) return {};
  QVariant v = given;
  // All integer variants become qint64 and float becomes double, so the column switch below only
  // meets those two numeric forms.
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: v = QVariant(v.toLongLong()); break;
    case QMetaType::Float: v = QVariant(v.toDouble()); break;
    default: break;
  }
  FieldInfo src;  // a value given by the program is read without the column's scale
  switch (f.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
      if (v.canConvert<Scaled>() && v.userType() == qMetaTypeId<Scaled>()) {
        const Scaled s = v.value<Scaled>();
        // Scaled{12345, 3} (12.345) into a column of scale -2 has shift 1 and gives
        // DivRound(12345, 10) = 1235, that is 12.35. Scaled{5, 0} into the same column has shift
        // -2 and gives 500.
        const int shift = s.scale + f.scale;  // from 10^-s.scale to 10^f.scale
        if (shift > 0) return DivRound(s.value, Pow10(shift));
        qint64 out = 0;
        // Below -18, the power of ten itself no longer fits a qint64, since 10^19 exceeds it;
        // otherwise the product is checked for overflow.
        if (shift < -18 || __builtin_mul_overflow(s.value, Pow10(-shift), &out)) throw TooLarge(f);
        return out;
      }
      // Any other value for a scaled column goes through a double, so 12.5 at scale -2 gives 1250.
      if (f.scale < 0) return ScaleDouble(f, ValueAsDouble(src, v), -f.scale);
      return ValueAsInt64(src, v);
    case FieldType::Float:
    case FieldType::Double: return ValueAsDouble(src, v);
    case FieldType::Char:
    case FieldType::VarChar:
      return v.typeId() == QMetaType::QByteArray ? FromCp1252(v.toByteArray()) : v.toString();
    case FieldType::Date: {
      const QDate d = ValueAsDate(src, v);
      // A value that yields no valid date is stored as null rather than as an invalid QDate; time
      // and timestamp below do the same.
      return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::Time: {
      const QTime t = ValueAsTime(src, v);
      return t.isValid() ? QVariant(t) : QVariant();
    }
    case FieldType::Timestamp: {
      const QDateTime dt = ValueAsDateTime(src, v);
      return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case FieldType::Blob:
      // Bytes are kept as they are. Anything else is stored as Windows-1252 text and throws if a
      // character does not fit.
      return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : StorableText(v.toString());
    case FieldType::Boolean: return v.toBool();
    default: return v;
  }
}

QVariant ToParam(const FieldInfo& f, const QVariant& stored) {
  if (stored.typeId() == QMetaType::LongLong && IsIntType(f) && f.scale < 0)
    return QVariant::fromValue(Scaled{stored.toLongLong(), -f.scale});
  return stored;
}

}  // namespace db
