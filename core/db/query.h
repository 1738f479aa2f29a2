#pragma once
// Statements with bound parameters, cursors and typed field access.
#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "core/db/database.h"
#include "core/db/value.h"

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
class IStatus;
}  // namespace Firebird

namespace db {

enum class FieldType { Unknown, SmallInt, Integer, BigInt, Float, Double, Char, VarChar, Date, Time, Timestamp, Blob, Boolean };

// What a result column is.
struct FieldInfo {
  QString name;      // alias, upper case as the server reports it
  QString relation;  // table the column comes from; empty for expressions
  QString origin;    // the table's own column name
  FieldType type = FieldType::Unknown;
  unsigned sqlType = 0;
  int scale = 0;     // negative for NUMERIC/DECIMAL
  int size = 0;      // bytes in the message; for text the declared length in bytes
  int subType = 0;
  int charSet = 0;   // of text columns: 0 NONE (Windows-1252 bytes), 3 UNICODE_FSS or 4 UTF8 (system tables)
  bool nullable = true;
  unsigned offset = 0, nullOffset = 0;
  bool IsNumeric() const { return scale < 0; }
  bool IsText() const { return type == FieldType::Char || type == FieldType::VarChar; }
  bool IsUtf8() const { return IsText() && (charSet == 3 || charSet == 4); }
};

class Query;

// A column of the current row of a Query. Cheap to copy; valid while the query stays open.
class Field {
 public:
  Field(const Query* q, int index) : q_(q), i_(index) {}
  const FieldInfo& Info() const;
  const QString& Name() const { return Info().name; }
  FieldType Type() const { return Info().type; }
  bool IsNull() const;
  // Text as the program shows it: CHAR without its trailing blanks, numbers with ",", dates dd/mm/yyyy.
  QString AsString() const;
  int AsInt() const;
  qint64 AsInt64() const;
  double AsDouble() const;
  // The value in units of 10^-scale, rounded half away from zero (AsScaled(2) of 12.345 is 1235).
  qint64 AsScaled(int scale) const;
  QDate AsDate() const;
  QDateTime AsDateTime() const;
  QTime AsTime() const;
  QByteArray AsBytes() const;  // a blob's contents or a text's Windows-1252 bytes
  BlobRef AsBlobRef() const;   // a blob column's id, not read (zero when null)
  QVariant AsVariant() const;  // null, qint64, double, QString, QDate, QTime, QDateTime or QByteArray (blobs)

 private:
  QVariant Stored() const;  // blobs read
  const Query* q_;
  int i_;
};

class Query : public TransactionUser {
 public:
  explicit Query(Transaction& tr, const QString& sql = {});
  ~Query() override;

  void SetSql(const QString& sql);
  const QString& Sql() const { return sql_; }
  void Prepare();
  bool Prepared() const { return stmt_ != nullptr; }
  bool IsSelect();
  // The server's plan for the statement, prepared when it is not yet.
  QString Plan();

  // Parameters are the statement's "?" marks, counted from 0. A null QVariant binds NULL;
  // a QByteArray or QString bound to a blob parameter is written as the blob's contents; a BlobRef
  // bound to one (a blob already written with WriteBlob) is stored as it is.
  void Bind(int index, const QVariant& value);
  void Bind(int index, const QString& v) { Bind(index, QVariant(v)); }
  void Bind(int index, const char* v) { Bind(index, QVariant(QString::fromUtf8(v))); }
  void Bind(int index, int v) { Bind(index, QVariant(qint64(v))); }
  void Bind(int index, qint64 v) { Bind(index, QVariant(v)); }
  void Bind(int index, double v) { Bind(index, QVariant(v)); }
  void Bind(int index, const QDate& v) { Bind(index, QVariant(v)); }
  void Bind(int index, const QDateTime& v) { Bind(index, QVariant(v)); }
  void Bind(int index, const QByteArray& v) { Bind(index, QVariant(v)); }
  void BindNull(int index) { Bind(index, QVariant()); }
  void BindAll(const std::vector<QVariant>& values);
  void ClearParams() { params_.clear(); }

  // Runs the statement, starting the transaction when it is not active. A select opens a
  // cursor on its first row; anything else is executed (Eof() is then true unless it returned a row).
  void Open();
  void Execute() { Open(); }
  bool Eof() const { return eof_; }
  void Next();
  void Close();
  bool IsOpen() const { return rs_ != nullptr; }
  qint64 RowsAffected() const { return affected_; }

  int FieldCount() const { return int(fields_.size()); }
  Field Fields(int index) const { return Field(this, index); }
  Field FieldByName(const char* name) const;
  Field FieldByName(const QString& name) const;
  int FieldIndex(const char* name) const;  // -1 when absent
  int FieldIndex(const QString& name) const;
  const std::vector<FieldInfo>& FieldInfos() const { return fields_; }
  // The current row as the client library wrote it (see StoredValue).
  const unsigned char* RowBuffer() const { return row_.data(); }
  // From here on, the rows after the current one are fetched by another thread while this one reads
  // them. For reading many rows when nothing else uses the transaction until the query is closed.
  void ReadAhead();


 protected:
  void TransactionEnding() override;
  void AttachmentClosing() override;

 private:
  friend class Field;
  class Ahead;
  void Unprepare();
  void Fetch();
  QString sql_;
  Firebird::IStatement* stmt_ = nullptr;
  Firebird::IResultSet* rs_ = nullptr;
  Firebird::IMessageMetadata* outMeta_ = nullptr;
  Firebird::IStatus* fetchStatus_ = nullptr;  // reused by every fetch: Next() is the hot path
  std::unique_ptr<Ahead> ahead_;
  std::vector<FieldInfo> fields_;
  std::vector<QByteArray> upperNames_;
  std::vector<unsigned char> row_;
  std::vector<QVariant> params_;
  bool eof_ = true, hasRow_ = false;
  unsigned type_ = 0;
  qint64 affected_ = 0;
};

// Reads a whole blob, starting the transaction when needed.
QByteArray ReadBlob(Transaction& tr, const BlobRef& id);

// Streaming, one segment at a time, so that a large blob is never held whole in memory.
// progress(done) is called after each segment; it may throw to stop.
using BlobProgress = std::function<void(qint64 done)>;
// A new blob with the rest of the device's contents; bind the result to the row's blob parameter
// in the same transaction. Throws db::Error when the device cannot be read.
BlobRef WriteBlob(Transaction& tr, QIODevice& from, const BlobProgress& progress = {});
// Writes the blob's contents to the device; returns the bytes written.
qint64 ReadBlob(Transaction& tr, const BlobRef& id, QIODevice& to, const BlobProgress& progress = {});
// The blob's length in bytes without reading it.
qint64 BlobLength(Transaction& tr, const BlobRef& id);
// The page size of the database (bytes).
int PageSize(Transaction& tr);
// The largest blob a database of that page size can hold.
qint64 MaxBlobSize(int pageSize);

// How many statements this process has run, for tests that count the trips a task makes.
qint64 StatementsRun();

// Generators: the name must be a plain identifier.
qint64 GenId(Transaction& tr, const QString& generator, qint64 step = 1);
void SetGenerator(Transaction& tr, const QString& generator, qint64 value);
bool IsPlainIdentifier(const QString& name);


}  // namespace db
