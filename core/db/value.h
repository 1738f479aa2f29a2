#pragma once
// How column values are held in memory and converted for the program.
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace db {

struct FieldInfo;

// A blob not read yet (the server's blob id).
struct BlobRef {
  quint32 high = 0, low = 0;
};

// A fixed-point number: value x 10^-scale. Bound as an exact NUMERIC.
struct Scaled {
  qint64 value = 0;
  int scale = 0;
};

// The stored form of a non-null value of the column: qint64 for integer columns (unscaled for
// NUMERIC), double, QString (CHAR without trailing blanks), QDate, QTime, QDateTime, bool,
// and QByteArray or BlobRef for blobs.
QVariant StoredValue(const FieldInfo& f, const unsigned char* row);
// A value given by the program turned into the stored form of the column (throws db::Error).
QVariant ToStored(const FieldInfo& f, const QVariant& v);
// The Windows-1252 bytes of a text to store; throws db::Error naming a character the code page
// cannot hold, so that nothing is stored in its place.
QByteArray StorableText(const QString& s);
// The stored form as a value to bind (NUMERIC columns become Scaled).
QVariant ToParam(const FieldInfo& f, const QVariant& stored);

// Conversions of a stored value (blobs already read). A null value gives 0, "" or an invalid date.
QString ValueAsString(const FieldInfo& f, const QVariant& v);
qint64 ValueAsInt64(const FieldInfo& f, const QVariant& v);
double ValueAsDouble(const FieldInfo& f, const QVariant& v);
qint64 ValueAsScaled(const FieldInfo& f, const QVariant& v, int scale);
QDateTime ValueAsDateTime(const FieldInfo& f, const QVariant& v);
QDate ValueAsDate(const FieldInfo& f, const QVariant& v);  // no detour through local time
QTime ValueAsTime(const FieldInfo& f, const QVariant& v);
QByteArray ValueAsBytes(const FieldInfo& f, const QVariant& v);
// The program's own view: numbers scaled to double, blobs as bytes.
QVariant ValueAsVariant(const FieldInfo& f, const QVariant& v);

// Formatting of values the way the program shows them.
QString FormatScaled(qint64 value, int scale);  // 12345, -2 -> "123,45"
QString FormatDouble(double v);                 // shortest, "," as decimal separator

}  // namespace db

Q_DECLARE_METATYPE(db::BlobRef)
Q_DECLARE_METATYPE(db::Scaled)
