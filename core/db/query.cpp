/*
 * Runs SQL through the Firebird client interface and decodes the rows it returns. Prepare
 * describes the output columns once and lays them out in the row buffer row_. Field reads typed
 * values straight from that buffer by the offsets recorded at Prepare. Open builds an input
 * message whose types follow the bound QVariants rather than the declared parameters, then either
 * opens a cursor and fetches the first row, or executes the statement and counts the affected
 * rows. Next fetches one row at a time, or, after ReadAhead, copies rows out of batches that a
 * thread of their own fetches. Free functions read and write blobs in segments and run small
 * statements on generators and system tables.
 */
#include "core/db/query.h"

#include <atomic>

#include <QRegularExpression>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "core/db/cp1252.h"
#include "core/db/fbapi.h"

using namespace Firebird;

namespace db {
namespace {

constexpr qint64 kJulianOfIscEpoch = 2400001;  // 17/11/1858
// Dates are day counts from kJulianOfIscEpoch: the QDate whose Julian day is 2400001 encodes as 0,
// and the next day as 1.
ISC_DATE EncodeDate(const QDate& d) { return ISC_DATE(d.toJulianDay() - kJulianOfIscEpoch); }
// Times are counted in ten-thousandths of a second, so 00:00:01.500 (1500 ms) encodes as 15000.
ISC_TIME EncodeTime(const QTime& t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }

FieldType MapType(unsigned t) {
  switch (t) {
    case SQL_SHORT: return FieldType::SmallInt;
    case SQL_LONG: return FieldType::Integer;
    case SQL_INT64: return FieldType::BigInt;
    case SQL_FLOAT: return FieldType::Float;
    case SQL_DOUBLE:
    // Both double kinds map to Double; any type not listed here maps to Unknown.
    case SQL_D_FLOAT: return FieldType::Double;
    case SQL_TEXT: return FieldType::Char;
    case SQL_VARYING: return FieldType::VarChar;
    case SQL_TYPE_DATE: return FieldType::Date;
    case SQL_TYPE_TIME: return FieldType::Time;
    case SQL_TIMESTAMP: return FieldType::Timestamp;
    case SQL_BLOB: return FieldType::Blob;
    case SQL_BOOLEAN: return FieldType::Boolean;
    default: return FieldType::Unknown;
  }
}

// An invalid date or time (a blank date edit) binds NULL.
QVariant ParamValue(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().isValid() ? v : QVariant();
    case QMetaType::QTime: return v.toTime().isValid() ? v : QVariant();
    case QMetaType::QDateTime: return v.toDateTime().isValid() ? v : QVariant();
    default: return v;
  }
}

}  // namespace

bool IsPlainIdentifier(const QString& name) {
  // A letter followed by at most 30 letters, digits, '_' or '$', so 1 to 31 characters: "GEN_ID1"
  // passes and "1X" fails.
  static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
  return re.match(name).hasMatch();
}

// ---------------------------------------------------------------------------------------------
// Field

const FieldInfo& Field::Info() const {
  if (i_ < 0 || i_ >= int(q_->fields_.size()))
    throw Error(QStringLiteral("Campo %1 fuera de rango").arg(i_), kClientError);
  return q_->fields_[size_t(i_)];
}

bool Field::IsNull() const {
  const FieldInfo& f = Info();
  // Without a current row every field reads as null. Otherwise the engine's null indicator for the
  // column decides, and any non-zero value means null.
  return !q_->hasRow_ || *reinterpret_cast<const short*>(q_->row_.data() + f.nullOffset) != 0;
}

QVariant Field::Stored() const {
  const FieldInfo& f = Info();
  if (!q_->hasRow_) return {};
  QVariant v = StoredValue(f, q_->row_.data());
  // A blob column holds only a reference; its whole content is read here, so callers of Stored get
  // the bytes.
  if (v.userType() == qMetaTypeId<BlobRef>()) return ReadBlob(q_->Tr(), v.value<BlobRef>());
  return v;
}

QString Field::AsString() const {
  // Text columns are the hot path of grids and reports: no detour through QVariant.
  const FieldInfo& f = Info();
  if (f.type == FieldType::VarChar && !f.IsUtf8() && !IsNull()) {
    const unsigned char* p = q_->row_.data() + f.offset;
    // The first two bytes at the offset hold the text's length, and the characters follow them.
    return FromCp1252(reinterpret_cast<const char*>(p + 2), *reinterpret_cast<const unsigned short*>(p));
  }
  return ValueAsString(f, Stored());
}
int Field::AsInt() const { return int(AsInt64()); }
qint64 Field::AsInt64() const {
  const FieldInfo& f = Info();
  // Only an unscaled Integer is read straight from the buffer; scaled and other types go through
  // the generic conversion.
  if (f.type == FieldType::Integer && f.scale == 0 && !IsNull())
    return *reinterpret_cast<const ISC_LONG*>(q_->row_.data() + f.offset);
  return ValueAsInt64(f, Stored());
}
double Field::AsDouble() const { return ValueAsDouble(Info(), Stored()); }
qint64 Field::AsScaled(int scale) const { return ValueAsScaled(Info(), Stored(), scale); }
QDate Field::AsDate() const {
  const FieldInfo& f = Info();
  if (f.type == FieldType::Date) {
    if (IsNull()) return {};
    return QDate::fromJulianDay(qint64(*reinterpret_cast<const ISC_DATE*>(q_->row_.data() + f.offset)) +
                                kJulianOfIscEpoch);
  }
  return ValueAsDate(f, Stored());
}
QDateTime Field::AsDateTime() const { return ValueAsDateTime(Info(), Stored()); }
QTime Field::AsTime() const { return ValueAsTime(Info(), Stored()); }
QByteArray Field::AsBytes() const { return ValueAsBytes(Info(), Stored()); }
QVariant Field::AsVariant() const { return ValueAsVariant(Info(), Stored()); }
BlobRef Field::AsBlobRef() const {
  const FieldInfo& f = Info();
  // Gives the reference without reading the blob, for callers that stream it with ReadBlob or
  // WriteBlob.
  if (f.type != FieldType::Blob || IsNull()) return {};
  return StoredValue(f, q_->row_.data()).value<BlobRef>();
}

// ---------------------------------------------------------------------------------------------
// Query

Query::Query(Transaction& tr, const QString& sql) : TransactionUser(tr), sql_(sql) {}

Query::~Query() {
  Unprepare();
  if (fetchStatus_) fetchStatus_->dispose();
}

void Query::SetSql(const QString& sql) {
  // Same text and still prepared: the statement and its bound parameters are kept, and only the
  // open cursor is closed.
  if (sql == sql_ && stmt_) {
    Close();
    return;
  }
  Unprepare();
  sql_ = sql;
  params_.clear();
}

void Query::Unprepare() {
  Close();
  if (outMeta_) outMeta_->release();
  outMeta_ = nullptr;
  if (stmt_) {
    fb::Status st(fb::Master()->getStatus());
    try {
      // If free throws, release still drops this side's reference to the statement.
      stmt_->free(&st);
    } catch (const FbException&) {
      stmt_->release();
    }
    st.dispose();
  }
  stmt_ = nullptr;
  fields_.clear();
  upperNames_.clear();
  hasRow_ = false;
}

// The end of a transaction closes only the cursor; the prepared statement stays usable.
void Query::TransactionEnding() { Close(); }

void Query::AttachmentClosing() { Unprepare(); }

void Query::Prepare() {
  // Prepare runs at most once per text: SetSql and Unprepare clear stmt_ and make the next call
  // prepare again.
  if (stmt_) return;
  Transaction& tr = Tr();
  if (!tr.Db().Connected()) throw Error("La base de datos no está conectada.", kClientError);
  tr.StartIfNeeded();
  const QByteArray text = ToCp1252(sql_);
  fb::Call([&](fb::Status* st) {
    stmt_ = tr.Db().Handle()->prepare(st, tr.Handle(), 0, text.constData(), SQL_DIALECT_V6,
                                      IStatement::PREPARE_PREFETCH_METADATA);
    type_ = stmt_->getType(st);
    outMeta_ = stmt_->getOutputMetadata(st);
    const unsigned n = outMeta_->getCount(st);
    fields_.resize(n);
    upperNames_.resize(n);
    for (unsigned i = 0; i < n; ++i) {
      FieldInfo& f = fields_[i];
      f.name = FromCp1252(QByteArray(outMeta_->getAlias(st, i)));
      f.relation = FromCp1252(QByteArray(outMeta_->getRelation(st, i)));
      f.origin = FromCp1252(QByteArray(outMeta_->getField(st, i)));
      f.sqlType = outMeta_->getType(st, i);
      f.type = MapType(f.sqlType);
      f.scale = outMeta_->getScale(st, i);
      f.size = int(outMeta_->getLength(st, i));
      f.subType = outMeta_->getSubType(st, i);
      f.charSet = int(outMeta_->getCharSet(st, i));
      f.nullable = outMeta_->isNullable(st, i);
      f.offset = outMeta_->getOffset(st, i);
      f.nullOffset = outMeta_->getNullOffset(st, i);
      // FieldIndex compares against these upper-case Latin-1 copies instead of converting the name
      // on each lookup.
      upperNames_[i] = f.name.toUpper().toLatin1();
    }
    // Holds one whole output row; fields read it at the offset and null offset recorded above.
    row_.assign(outMeta_->getMessageLength(st), 0);
    return 0;
  });
}

QString Query::Plan() {
  Prepare();
  QString plan;
  fb::Call([&](fb::Status* st) { plan = FromCp1252(QByteArray(stmt_->getPlan(st, false))); });
  return plan.trimmed();
}

bool Query::IsSelect() {
  Prepare();
  return type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
}

void Query::Bind(int index, const QVariant& value) {
  if (index < 0) throw Error("Índice de parámetro no válido", kClientError);
  // Missing lower indexes become null QVariants, so Bind(2, x) on an empty list leaves parameters
  // 0 and 1 bound to NULL.
  if (size_t(index) >= params_.size()) params_.resize(size_t(index) + 1);
  params_[size_t(index)] = ParamValue(value);
}

void Query::BindAll(const std::vector<QVariant>& values) {
  // Replaces every earlier binding; Open then checks the count against the statement's parameters.
  params_.clear();
  params_.reserve(values.size());
  for (const QVariant& v : values) params_.push_back(ParamValue(v));
}

void Query::Close() {
  ahead_.reset();  // its thread stops before the cursor closes
  if (rs_) {
    fb::Status st(fb::Master()->getStatus());
    try {
      rs_->close(&st);
    } catch (const FbException&) {
      rs_->release();
    }
    st.dispose();
  }
  rs_ = nullptr;
  // With no cursor, Next and Eof treat the query as finished.
  eof_ = true;
}

QByteArray ReadBlob(Transaction& tr, const BlobRef& ref) {
  tr.StartIfNeeded();
  ISC_QUAD id;
  std::memcpy(&id, &ref, sizeof id);
  return fb::Call([&](fb::Status* st) {
    IBlob* blob = tr.Db().Handle()->openBlob(st, tr.Handle(), &id, 0, nullptr);
    QByteArray out;
    char buf[32768];
    for (;;) {
      unsigned len = 0;
      // Segments arrive until the result is neither OK nor SEGMENT, which is the end of the blob.
      const int r = blob->getSegment(st, sizeof buf, buf, &len);
      if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
        out.append(buf, len);
      else
        break;
    }
    blob->close(st);
    return out;
  });
}

namespace {
constexpr qint64 kSegment = 65535;  // the largest segment the interface takes

// Closes or cancels a blob handle that is still open when a call throws.
struct BlobGuard {
  IBlob* b = nullptr;
  ~BlobGuard() {
    if (!b) return;
    fb::Status st(fb::Master()->getStatus());
    try {
      b->cancel(&st);
    } catch (const FbException&) {
      b->release();
    }
    st.dispose();
  }
};
}  // namespace

BlobRef WriteBlob(Transaction& tr, QIODevice& from, const BlobProgress& progress) {
  tr.StartIfNeeded();
  ISC_QUAD id{};
  std::vector<char> buf(static_cast<size_t>(kSegment));
  BlobGuard g;
  // If any later call throws, the guard cancels the unfinished blob.
  fb::Call([&](fb::Status* st) {
    g.b = tr.Db().Handle()->createBlob(st, tr.Handle(), &id, 0, nullptr);
    return 0;
  });
  qint64 done = 0;
  for (;;) {
    // The device is read in kSegment pieces. A 150000-byte file goes as 65535, 65535 and 18930
    // bytes, and progress is called with 65535, 131070 and 150000.
    const qint64 n = from.read(buf.data(), kSegment);
    if (n < 0) throw Error(QStringLiteral("No se puede leer el fichero: %1").arg(from.errorString()), kClientError);
    if (n == 0) break;
    fb::Call([&](fb::Status* st) {
      g.b->putSegment(st, unsigned(n), buf.data());
      return 0;
    });
    done += n;
    if (progress) progress(done);
  }
  fb::Call([&](fb::Status* st) {
    g.b->close(st);
    // Cleared so that the guard does not cancel a blob that has been closed properly.
    g.b = nullptr;
    return 0;
  });
  BlobRef ref;
  std::memcpy(static_cast<void*>(&ref), &id, sizeof id);
  return ref;
}

qint64 ReadBlob(Transaction& tr, const BlobRef& ref, QIODevice& to, const BlobProgress& progress) {
  tr.StartIfNeeded();
  ISC_QUAD id;
  std::memcpy(&id, &ref, sizeof id);
  std::vector<char> buf(static_cast<size_t>(kSegment));
  BlobGuard g;
  fb::Call([&](fb::Status* st) {
    g.b = tr.Db().Handle()->openBlob(st, tr.Handle(), &id, 0, nullptr);
    return 0;
  });
  qint64 done = 0;
  for (;;) {
    unsigned len = 0;
    const int r = fb::Call([&](fb::Status* st) { return g.b->getSegment(st, unsigned(buf.size()), buf.data(), &len); });
    if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
    // A short write is an error, so the count returned is always the count written.
    if (to.write(buf.data(), len) != qint64(len))
      throw Error(QStringLiteral("No se puede escribir el fichero: %1").arg(to.errorString()), kClientError);
    done += len;
    if (progress) progress(done);
  }
  fb::Call([&](fb::Status* st) {
    g.b->close(st);
    g.b = nullptr;
    return 0;
  });
  return done;
}

qint64 BlobLength(Transaction& tr, const BlobRef& ref) {
  tr.StartIfNeeded();
  ISC_QUAD id;
  std::memcpy(&id, &ref, sizeof id);
  return fb::Call([&](fb::Status* st) {
    IBlob* blob = tr.Db().Handle()->openBlob(st, tr.Handle(), &id, 0, nullptr);
    const unsigned char items[] = {isc_info_blob_total_length};
    unsigned char out[32] = {};
    blob->getInfo(st, sizeof items, items, sizeof out, out);
    blob->close(st);
    qint64 len = 0;
    // The reply holds the item code, a two-byte length and then an integer of that length. If the
    // reply does not begin with the requested item, the length is reported as 0.
    if (out[0] == isc_info_blob_total_length) {
      const int n = isc_portable_integer(out + 1, 2);
      len = isc_portable_integer(out + 3, short(n));
    }
    return len;
  });
}

int PageSize(Transaction& tr) {
  Query q(tr, QStringLiteral("select mon$page_size from mon$database"));
  q.Open();
  return q.Fields(0).AsInt();
}

qint64 MaxBlobSize(int pageSize) {
  // A level-2 blob: a page of pointers to pages of pointers to data pages, each with its header;
  // the blob's total length is a 32-bit count whatever the page size.
  const qint64 pointers = (pageSize - 40) / 4;
  const qint64 data = pageSize - 32;
  // With 4096-byte pages: pointers = 1014 and data = 4064, so 1014 × 1014 × 4064 = 4178588544.
  // With 8192-byte pages the product exceeds the cap, and the result is 4294967295.
  return std::min<qint64>(pointers * pointers * data, 0xFFFFFFFFLL);
}

namespace {
std::atomic<qint64> statementsRun{0};
}  // namespace

qint64 StatementsRun() { return statementsRun.load(); }

void Query::Open() {
  Close();
  Prepare();
  // Counts each Open, selects and other statements alike; it is read through StatementsRun.
  ++statementsRun;
  Transaction& tr = Tr();
  tr.StartIfNeeded();
  // Texts are converted before anything is asked of the server: one that cannot be stored stops here.
  std::vector<QByteArray> bytes(params_.size());
  for (size_t i = 0; i < params_.size(); ++i)
    if (params_[i].typeId() == QMetaType::QString) bytes[i] = StorableText(params_[i].toString());
  fb::Call([&](fb::Status* st) {
    IMessageMetadata* declared = stmt_->getInputMetadata(st);
    const unsigned n = declared->getCount(st);
    // A missing or extra binding fails here, before anything is run. The declared metadata is
    // released first, because no guard holds it yet.
    if (params_.size() != n) {
      declared->release();
      throw Error(QStringLiteral("La instrucción espera %1 parámetros y se han dado %2")
                      .arg(n)
                      .arg(params_.size()),
                  kClientError);
    }
    IMessageMetadata* in = declared;
    std::vector<unsigned char> inBuf;
    if (n > 0) {
      IMetadataBuilder* b = declared->getBuilder(st);
      for (unsigned i = 0; i < n; ++i) {
        const QVariant& v = params_[i];
        // The low bit is the nullable flag; masking it off leaves the declared type.
        const unsigned decl = declared->getType(st, i) & ~1u;
        if (v.isNull()) {
          // A null keeps the declared type, with the nullable bit set so the null indicator is
          // honoured.
          b->setType(st, i, decl | 1);
          continue;
        }
        if (v.userType() == qMetaTypeId<Scaled>()) {
          b->setType(st, i, SQL_INT64 | 1);
          b->setLength(st, i, 8);
          // Sent as a scaled 64-bit integer: Scaled{12345, 2} goes as 12345 with scale -2, which
          // is 123.45.
          b->setScale(st, i, -v.value<Scaled>().scale);
          continue;
        }
        switch (v.typeId()) {
          case QMetaType::Bool:
          case QMetaType::Int:
          case QMetaType::UInt:
          case QMetaType::Long:
          case QMetaType::LongLong:
          case QMetaType::ULongLong:
          case QMetaType::Short:
            // Every integer kind, bool included, goes as an unscaled 64-bit integer; the server
            // converts it to the column's type.
            b->setType(st, i, SQL_INT64 | 1);
            b->setLength(st, i, 8);
            b->setScale(st, i, 0);
            break;
          case QMetaType::Double:
          case QMetaType::Float:
            b->setType(st, i, SQL_DOUBLE | 1);
            b->setLength(st, i, 8);
            b->setScale(st, i, 0);
            break;
          case QMetaType::QDate:
            b->setType(st, i, SQL_TYPE_DATE | 1);
            b->setLength(st, i, 4);
            break;
          case QMetaType::QTime:
            b->setType(st, i, SQL_TYPE_TIME | 1);
            b->setLength(st, i, 4);
            break;
          case QMetaType::QDateTime:
            b->setType(st, i, SQL_TIMESTAMP | 1);
            b->setLength(st, i, 8);
            break;
          default: {
            // An existing blob reference is passed only to a blob parameter. Otherwise it falls
            // through and is sent as text.
            if (v.userType() == qMetaTypeId<BlobRef>() && decl == SQL_BLOB) {
              b->setType(st, i, SQL_BLOB | 1);
              break;
            }
            if (v.typeId() != QMetaType::QString)
              bytes[i] = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : StorableText(v.toString());
            // Compared with or stored in a column of the system tables, whose text is UTF-8.
            const unsigned charSet = declared->getCharSet(st, i);
            const bool utf8 = (decl == SQL_TEXT || decl == SQL_VARYING) && (charSet == 3 || charSet == 4);
            // For UTF-8 parameters this replaces the StorableText conversion done before the call.
            if (utf8 && v.typeId() == QMetaType::QString) bytes[i] = v.toString().toUtf8();
            if (decl == SQL_BLOB) {
              // Text for a blob parameter is written into a new blob when the message is filled in
              // below.
              b->setType(st, i, SQL_BLOB | 1);
            } else {
              if (bytes[i].size() > 32765)
                throw Error("Texto demasiado largo para un parámetro", kClientError);
              b->setType(st, i, SQL_VARYING | 1);
              // An empty text still declares a length of 1; its length prefix below is 0.
              b->setLength(st, i, unsigned(std::max<qsizetype>(bytes[i].size(), 1)));
              b->setCharSet(st, i, utf8 ? charSet : 0);
            }
          }
        }
      }
      in = b->getMetadata(st);
      b->release();
      declared->release();
      inBuf.assign(in->getMessageLength(st), 0);
      for (unsigned i = 0; i < n; ++i) {
        unsigned char* p = inBuf.data() + in->getOffset(st, i);
        short* null = reinterpret_cast<short*>(inBuf.data() + in->getNullOffset(st, i));
        const QVariant& v = params_[i];
        // -1 marks the parameter null in the message, and 0 marks it present.
        if (v.isNull()) {
          *null = -1;
          continue;
        }
        *null = 0;
        switch (in->getType(st, i) & ~1u) {
          case SQL_INT64:
            *reinterpret_cast<ISC_INT64*>(p) =
                v.userType() == qMetaTypeId<Scaled>() ? v.value<Scaled>().value : v.toLongLong();
            break;
          case SQL_DOUBLE: *reinterpret_cast<double*>(p) = v.toDouble(); break;
          case SQL_TYPE_DATE: *reinterpret_cast<ISC_DATE*>(p) = EncodeDate(v.toDate()); break;
          case SQL_TYPE_TIME: *reinterpret_cast<ISC_TIME*>(p) = EncodeTime(v.toTime()); break;
          case SQL_TIMESTAMP: {
            const QDateTime dt = v.toDateTime();
            auto* ts = reinterpret_cast<ISC_TIMESTAMP*>(p);
            ts->timestamp_date = EncodeDate(dt.date());
            ts->timestamp_time = EncodeTime(dt.time());
            break;
          }
          case SQL_VARYING:
            *reinterpret_cast<unsigned short*>(p) = static_cast<unsigned short>(bytes[i].size());
            std::memcpy(p + 2, bytes[i].constData(), size_t(bytes[i].size()));
            break;
          case SQL_BLOB: {
            if (v.userType() == qMetaTypeId<BlobRef>()) {
              const BlobRef ref = v.value<BlobRef>();
              std::memcpy(p, &ref, sizeof ref);
              break;
            }
            ISC_QUAD id{};
            IBlob* blob = tr.Db().Handle()->createBlob(st, tr.Handle(), &id, 0, nullptr);
            // Written in pieces of at most 32768 bytes: 70000 bytes go as 32768, 32768 and 4464.
            for (qsizetype off = 0; off < bytes[i].size(); off += 32768) {
              const qsizetype len = std::min<qsizetype>(32768, bytes[i].size() - off);
              blob->putSegment(st, unsigned(len), bytes[i].constData() + off);
            }
            blob->close(st);
            std::memcpy(p, &id, sizeof id);
            break;
          }
        }
      }
    }
    // Releases the final input metadata when the call ends, thrown or not. With no parameters that
    // is the declared metadata itself.
    struct R {
      IMessageMetadata* m;
      ~R() { m->release(); }
    } rel{in};
    hasRow_ = false;
    affected_ = 0;
    if (type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd) {
      rs_ = stmt_->openCursor(st, tr.Handle(), in, inBuf.empty() ? nullptr : inBuf.data(), outMeta_, 0);
      eof_ = false;
      // The first row is fetched at once, so Eof and the fields are valid as soon as Open returns.
      Fetch();
    } else {
      const bool hasOut = !fields_.empty();
      // Only statements that are not selects are noted as writes on the transaction.
      tr.NoteWrite();
      stmt_->execute(st, tr.Handle(), in, inBuf.empty() ? nullptr : inBuf.data(), outMeta_,
                     hasOut ? row_.data() : nullptr);
      // Statements that return values (with output columns) give one row in row_ and are not at
      // Eof.
      hasRow_ = hasOut;
      eof_ = !hasOut;
      affected_ = qint64(stmt_->getAffectedRecords(st));
    }
    return 0;
  });
}

void Query::Fetch() {
  // One status object is kept for all fetches and disposed in the destructor, instead of a new one
  // for each row.
  if (!fetchStatus_) fetchStatus_ = fb::Master()->getStatus();
  fb::Status st(fetchStatus_);
  try {
    if (rs_->fetchNext(&st, row_.data()) == IStatus::RESULT_OK) {
      hasRow_ = true;
      // For a select, affected_ counts the rows fetched so far.
      ++affected_;
    } else {
      eof_ = true;
    }
  } catch (const FbException& e) {
    fb::Rethrow(e);
  }
}

// Batches of rows fetched by a thread of their own into buffers this thread reads and hands back.
class Query::Ahead {
 public:
  // Four batches of 256 rows each. The thread fills free batches while this side reads from a
  // ready one, so at most four batches are held at once.
  Ahead(IResultSet* rs, size_t rowSize) : rs_(rs), size_(rowSize) {
    for (Batch& b : batches_) {
      b.rows.resize(size_ * kRows);
      free_.push_back(&b);
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~Ahead() {
    {
      std::lock_guard lock(m_);
      // The thread sees stop_ only when it waits for a free batch; a fetch under way completes its
      // batch before join returns.
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // The next row, null after the last; rethrows what the fetch threw.
  const unsigned char* Next() {
    // The pointer stays valid only until the next call, which may hand the batch back to the
    // thread.
    if (current_ && ++row_ < current_->n) return current_->rows.data() + size_t(row_) * size_;
    std::unique_lock lock(m_);
    if (current_) {
      free_.push_back(std::exchange(current_, nullptr));
      cv_.notify_all();
    }
    cv_.wait(lock, [this] { return !ready_.empty() || done_; });
    if (ready_.empty()) {
      // Rows fetched before a failure are all handed out first; the error is rethrown only once
      // nothing is left.
      if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
      return nullptr;
    }
    current_ = ready_.front();
    ready_.pop_front();
    row_ = 0;
    return current_->rows.data();
  }

 private:
  static constexpr int kRows = 256;
  struct Batch {
    std::vector<unsigned char> rows;
    int n = 0;
  };
  void Run() {
    IStatus* status = fb::Master()->getStatus();
    fb::Status st(status);
    for (bool more = true; more;) {
      Batch* b = nullptr;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return !free_.empty() || stop_; });
        // Stopping means no further rows are fetched, so the consumer gets no more.
        if (stop_) break;
        b = free_.back();
        free_.pop_back();
      }
      b->n = 0;
      std::exception_ptr error;
      try {
        while (b->n < kRows && (more = rs_->fetchNext(&st, b->rows.data() + size_t(b->n) * size_) == IStatus::RESULT_OK))
          ++b->n;
      } catch (...) {
        error = std::current_exception();  // after the rows fetched before it
        more = false;
      }
      std::lock_guard lock(m_);
      (b->n > 0 ? ready_.push_back(b) : free_.push_back(b));
      error_ = error;
      cv_.notify_all();
    }
    status->dispose();
    std::lock_guard lock(m_);
    done_ = true;
    cv_.notify_all();
  }
  IResultSet* rs_;
  const size_t size_;
  Batch batches_[4];
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Batch*> free_;
  std::deque<Batch*> ready_;
  Batch* current_ = nullptr;
  int row_ = 0;
  bool stop_ = false, done_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

void Query::ReadAhead() {
  // Only for an open cursor that has not reached its end, and only once per cursor; Close and the
  // end of the rows reset it.
  if (!eof_ && rs_ && !ahead_) ahead_ = std::make_unique<Ahead>(rs_, row_.size());
}

void Query::Next() {
  if (eof_) return;
  if (!rs_) {
    eof_ = true;
    return;
  }
  // Without read-ahead, each row is fetched on this thread straight into row_.
  if (!ahead_) return Fetch();
  const unsigned char* row = nullptr;
  try {
    row = ahead_->Next();
  } catch (const FbException& e) {
    ahead_.reset();
    eof_ = true;
    // A failed read-ahead ends the cursor for this query, and the client library's exception
    // becomes db::Error.
    fb::Rethrow(e);
  }
  if (!row) {
    ahead_.reset();
    eof_ = true;
    return;
  }
  // The row is copied into row_ so that Field reads it in the same way as a directly fetched one.
  std::memcpy(row_.data(), row, row_.size());
  ++affected_;
}

int Query::FieldIndex(const char* name) const {
  // Names are nearly always written in upper case: try the exact match first.
  for (size_t i = 0; i < upperNames_.size(); ++i)
    if (std::strcmp(upperNames_[i].constData(), name) == 0) return int(i);
  // The case-insensitive pass runs only when no exact match was found; -1 means the name is
  // absent.
  for (size_t i = 0; i < upperNames_.size(); ++i)
    if (qstricmp(upperNames_[i].constData(), name) == 0) return int(i);
  return -1;
}

int Query::FieldIndex(const QString& name) const { return FieldIndex(name.toLatin1().constData()); }

Field Query::FieldByName(const char* name) const {
  const int i = FieldIndex(name);
  // Unlike FieldIndex, an unknown name throws instead of returning -1.
  if (i < 0) throw Error(QStringLiteral("Campo '%1' no encontrado").arg(QLatin1String(name)), kClientError);
  return Field(this, i);
}

Field Query::FieldByName(const QString& name) const { return FieldByName(name.toLatin1().constData()); }

// ---------------------------------------------------------------------------------------------

qint64 GenId(Transaction& tr, const QString& generator, qint64 step) {
  // The name is pasted into the statement text, so only names matching IsPlainIdentifier reach it;
  // any other name throws.
  if (!IsPlainIdentifier(generator))
    throw Error(QStringLiteral("Nombre de generador no válido: %1").arg(generator), kClientError);
  Query q(tr, QStringLiteral("select gen_id(%1, %2) from rdb$database").arg(generator).arg(step));
  q.Open();
  return q.Fields(0).AsInt64();
}

void SetGenerator(Transaction& tr, const QString& generator, qint64 value) {
  if (!IsPlainIdentifier(generator))
    throw Error(QStringLiteral("Nombre de generador no válido: %1").arg(generator), kClientError);
  Query q(tr, QStringLiteral("set generator %1 to %2").arg(generator).arg(value));
  q.Execute();
}

bool Database::TableExists(const QString& table) {
  // Runs in a read-only transaction of its own, independent of any other transaction. The name is
  // upper-cased to match how unquoted names are stored.
  Transaction tr(*this, TxMode::ReadOnly);
  Query q(tr, QStringLiteral("select 1 from rdb$relations where rdb$relation_name = ?"));
  q.Bind(0, table.toUpper());
  q.Open();
  // Any row means the relation exists.
  return !q.Eof();
}

}  // namespace db
