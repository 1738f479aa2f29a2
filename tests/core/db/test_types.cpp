// Every column type the program uses, written through parameters and read back through Field.
#include <QRandomGenerator>
#include <limits>

#include "core/db/cp1252.h"
#include "dbtest.h"

namespace {

// Each test writes rows through Put, then calls StartReading once and reads one column of one row
// at a time with Select, and F gives that single field; Select needs tr_, so StartReading must
// come before any read.
class TypesTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // Only ID is required, so each row can carry a value in the one column under test and NULL
    // everywhere else.
    Exec(
        "create table V (ID integer not null primary key, S smallint, I integer, B bigint, "
        "N92 numeric(9,2), N154 numeric(15,4), D double precision, F date, TS timestamp, T time, "
        "C char(10), BL blob sub_type 0, TX blob sub_type 1)");
  }
  // Inserts one row with the value in column col and reads the row back.
  void Put(int id, const char* col, const QVariant& v) {
    // The column name is pasted into the SQL text while ID and the value are bound, so col must be
    // a column of V.
    Exec(QStringLiteral("insert into V (ID, %1) values (?, ?)").arg(QLatin1String(col)), {id, v});
  }
  // Since col goes into the select list as text, an expression such as octet_length(C) works here
  // too; each call replaces the previous query on the same read transaction.
  void Select(const char* col, int id) {
    q_ = std::make_unique<db::Query>(*tr_,
                                     QStringLiteral("select %1 from V where ID = ?").arg(QLatin1String(col)));
    q_->Bind(0, id);
    q_->Open();
    ASSERT_FALSE(q_->Eof());
  }
  // Asks q_ for its first field on every call, so it is valid only while q_ holds an open query.
  db::Field F() const { return q_->Fields(0); }
  // The query runs on the transaction and the transaction on db_, so they are dropped in that
  // order before the base class tears down the database.
  void TearDown() override {
    q_.reset();
    tr_.reset();
    DbTest::TearDown();
  }
  // A single read-only transaction opened after all the writes, shared by every Select and every
  // ad hoc query in the test.
  void StartReading() { tr_ = std::make_unique<db::Transaction>(db_, db::TxMode::ReadOnly); }

  // Both stay empty until a test reads; the unique pointers let a test open them late and let
  // TearDown drop them in order.
  std::unique_ptr<db::Transaction> tr_;
  std::unique_ptr<db::Query> q_;
};

// Both ends of each integer type plus -1 in BIGINT; AsInt is skipped for BIGINT because those
// values do not fit an int.
TEST_F(TypesTest, IntegersKeepTheirRange) {
  struct Case {
    const char* col;
    qint64 value;
    db::FieldType type;
  };
  const Case cases[] = {
      {"S", -32768, db::FieldType::SmallInt},
      {"S", 32767, db::FieldType::SmallInt},
      {"I", std::numeric_limits<qint32>::min(), db::FieldType::Integer},
      {"I", std::numeric_limits<qint32>::max(), db::FieldType::Integer},
      {"B", std::numeric_limits<qint64>::min(), db::FieldType::BigInt},
      {"B", std::numeric_limits<qint64>::max(), db::FieldType::BigInt},
      {"B", -1, db::FieldType::BigInt},
  };
  int id = 0;
  for (const Case& c : cases) Put(++id, c.col, QVariant(c.value));
  StartReading();
  // Rows were written with ids 1, 2, … in table order, so the counter restarts to read them back
  // in the same order.
  id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.col) + " " + std::to_string(c.value));
    Select(c.col, ++id);
    EXPECT_EQ(F().Type(), c.type);
    EXPECT_FALSE(F().IsNull());
    EXPECT_EQ(F().AsInt64(), c.value);
    EXPECT_EQ(F().AsString(), QString::number(c.value));
    EXPECT_EQ(F().AsVariant(), QVariant(c.value));
    // For the qint64 extremes the double is already rounded (2^63 - 1 becomes 2^63), so this
    // checks AsDouble rounds the same way a plain cast does.
    EXPECT_EQ(F().AsDouble(), double(c.value));
    if (c.type != db::FieldType::BigInt) {
      EXPECT_EQ(F().AsInt(), int(c.value));
    }
  }
}

TEST_F(TypesTest, NumberColumnsAcceptTextAndDoubleParameters) {
  Put(1, "I", QStringLiteral("42"));
  // 41.5 reaches the column rounded to 42, the value the row 2 check below reads back.
  Put(2, "I", 41.5);  // the server rounds
  Put(3, "N92", QStringLiteral("-12.345"));
  Put(4, "N154", QStringLiteral("7"));
  StartReading();
  Select("I", 1);
  EXPECT_EQ(F().AsInt(), 42);
  Select("I", 2);
  EXPECT_EQ(F().AsInt(), 42);
  Select("N92", 3);
  // "-12.345" goes into NUMERIC(9,2) as -12.35, so at scale 2 it reads as -1235.
  EXPECT_EQ(F().AsScaled(2), -1235);
  Select("N154", 4);
  // "7" in a four-decimal column is stored as 70000 units.
  EXPECT_EQ(F().AsScaled(4), 70000);
}

TEST_F(TypesTest, NumericsAreExact) {
  // 0.1 + 0.2 computed by the server on exact values.
  Put(1, "N92", QVariant::fromValue(db::Scaled{1, 1}));
  // Scaled is {units, decimals}, so {2, 1} is 0.2; the sum is done by the server on the stored
  // units, giving exactly 0.30.
  Exec("update V set N92 = N92 + ? where ID = 1", {QVariant::fromValue(db::Scaled{2, 1})});
  Put(2, "N154", QVariant::fromValue(db::Scaled{1, 1}));
  Exec("update V set N154 = N154 + ? where ID = 2", {QVariant::fromValue(db::Scaled{2, 1})});
  StartReading();
  for (auto [col, id] : {std::pair{"N92", 1}, std::pair{"N154", 2}}) {
    SCOPED_TRACE(col);
    Select(col, id);
    EXPECT_EQ(F().AsScaled(2), 30);
    EXPECT_EQ(F().AsScaled(4), 3000);
    // The text uses a comma for decimals and drops the trailing zero of 0,30.
    EXPECT_EQ(F().AsString(), "0,3");
    EXPECT_EQ(F().AsDouble(), 0.3);  // not 0.1 + 0.2 in binary
    EXPECT_EQ(F().AsVariant(), QVariant(0.3));
  }
}

// Each case binds a Scaled value, then reads it at the column's own scale, as text, and at 0, 1
// and 2 decimals, where halves go away from zero: 12,50 gives 13 and 125, and -0,05 gives 0 and
// -1.
TEST_F(TypesTest, NumericScalingRoundsHalfAwayFromZero) {
  struct Case {
    const char* col;
    db::Scaled bound;
    qint64 stored;  // in the column's own scale
    QString text;
    qint64 scaled0, scaled1, scaled2;  // AsScaled(0), (1), (2)
  };
  const Case cases[] = {
      {"N92", {12345, 2}, 12345, "123,45", 123, 1235, 12345},
      {"N92", {-12345, 2}, -12345, "-123,45", -123, -1235, -12345},
      {"N92", {-5, 2}, -5, "-0,05", 0, -1, -5},
      {"N92", {1250, 2}, 1250, "12,5", 13, 125, 1250},
      {"N92", {-1250, 2}, -1250, "-12,5", -13, -125, -1250},
      {"N92", {123455, 4}, 1235, "12,35", 12, 124, 1235},  // the server rounds to the column
      {"N92", {-123455, 4}, -1235, "-12,35", -12, -124, -1235},
      {"N92", {9999999, 0}, 999999900, "9999999", 9999999, 99999990, 999999900},
      {"N154", {123450, 4}, 123450, "12,345", 12, 123, 1235},
      {"N154", {-123450, 4}, -123450, "-12,345", -12, -123, -1235},
      {"N154", {20050, 4}, 20050, "2,005", 2, 20, 201},
      {"N154",
       {999999999999999, 4},
       999999999999999,
       "99999999999,9999",
       100000000000,
       1000000000000,
       10000000000000},
      {"N154", {-1, 4}, -1, "-0,0001", 0, 0, 0},
  };
  int id = 0;
  for (const Case& c : cases) Put(++id, c.col, QVariant::fromValue(c.bound));
  StartReading();
  id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.col) + " " + c.text.toStdString());
    Select(c.col, ++id);
    const int scale = std::string(c.col) == "N92" ? 2 : 4;
    // The engine reports scale as a negative count of decimals, hence -scale.
    EXPECT_EQ(F().Info().scale, -scale);
    EXPECT_EQ(F().AsScaled(scale), c.stored);
    EXPECT_EQ(F().AsString(), c.text);
    EXPECT_EQ(F().AsScaled(0), c.scaled0);
    // AsInt64 rounds like AsScaled(0) instead of cutting the fraction.
    EXPECT_EQ(F().AsInt64(), c.scaled0);
    EXPECT_EQ(F().AsScaled(1), c.scaled1);
    EXPECT_EQ(F().AsScaled(2), c.scaled2);
  }
}

// 0.1 + 0.2 (not 0.3 in binary), a very small value and 0.0 must come back as the same double,
// compared exactly.
TEST_F(TypesTest, DoublesKeepEveryBit) {
  const double values[] = {0.1 + 0.2, -1234.5, 1e-300, 6.02214076e23, 0.0};
  int id = 0;
  for (double v : values) Put(++id, "D", v);
  StartReading();
  id = 0;
  for (double v : values) {
    Select("D", ++id);
    EXPECT_EQ(F().Type(), db::FieldType::Double);
    EXPECT_EQ(F().AsDouble(), v);
  }
  Select("D", 2);
  EXPECT_EQ(F().AsString(), "-1234,5");
  // A double at zero decimals rounds -1234.5 away from zero to -1235.
  EXPECT_EQ(F().AsScaled(0), -1235);
}

TEST_F(TypesTest, DatesTimesAndTimestamps) {
  // A leap day, years 1 and 9999, and pairs of neighbouring days, each read back as the same
  // QDate.
  const QDate dates[] = {QDate(2024, 2, 29), QDate(1858, 11, 17), QDate(1858, 11, 16),
                         QDate(1, 1, 1),     QDate(9999, 12, 31), QDate(1899, 12, 30)};
  int id = 0;
  for (const QDate& d : dates) Put(++id, "F", d);
  const QDateTime ts(QDate(2024, 3, 15), QTime(13, 45, 7, 123));
  Put(100, "TS", ts);
  Put(101, "TS", QDateTime(QDate(1987, 6, 5), QTime(0, 0)));
  Put(102, "TS", QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59, 999)));
  Put(200, "T", QTime(23, 59, 59, 999));
  Put(201, "T", QTime(0, 0));
  Put(300, "F", QStringLiteral("2023-12-24"));  // text the server parses

  StartReading();
  id = 0;
  for (const QDate& d : dates) {
    SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
    Select("F", ++id);
    EXPECT_EQ(F().Type(), db::FieldType::Date);
    EXPECT_EQ(F().AsDate(), d);
    // A DATE read as a date-time gives midnight of that day.
    EXPECT_EQ(F().AsDateTime(), QDateTime(d, QTime(0, 0)));
    EXPECT_EQ(F().AsVariant(), QVariant(d));
  }
  Select("F", 1);
  // Dates print day/month/year with slashes.
  EXPECT_EQ(F().AsString(), "29/02/2024");
  Select("F", 300);
  EXPECT_EQ(F().AsDate(), QDate(2023, 12, 24));

  Select("TS", 100);
  EXPECT_EQ(F().Type(), db::FieldType::Timestamp);
  EXPECT_EQ(F().AsDateTime(), ts);
  EXPECT_EQ(F().AsDateTime().time().msec(), 123);
  EXPECT_EQ(F().AsDate(), QDate(2024, 3, 15));
  EXPECT_EQ(F().AsTime(), QTime(13, 45, 7, 123));
  // The text drops the milliseconds that AsDateTime keeps.
  EXPECT_EQ(F().AsString(), "15/03/2024 13:45:07");
  Select("TS", 101);
  // A timestamp at midnight prints as its date alone.
  EXPECT_EQ(F().AsString(), "05/06/1987");
  Select("TS", 102);
  EXPECT_EQ(F().AsDateTime(), QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59, 999)));

  Select("T", 200);
  EXPECT_EQ(F().Type(), db::FieldType::Time);
  EXPECT_EQ(F().AsTime(), QTime(23, 59, 59, 999));
  EXPECT_EQ(F().AsString(), "23:59:59");
  Select("T", 201);
  EXPECT_EQ(F().AsTime(), QTime(0, 0));
  // Midnight is a time value, not NULL.
  EXPECT_FALSE(F().IsNull());

  // A timestamp compared with a parameter keeps its milliseconds.
  db::Query q(*tr_, "select ID from V where TS = ?");
  // Binding ts matches row 100, while ts one millisecond later matches nothing, so the parameter
  // carries milliseconds.
  q.Bind(0, ts);
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Fields(0).AsInt(), 100);
  q.Bind(0, ts.addMSecs(1));
  q.Open();
  EXPECT_TRUE(q.Eof());
}

// Trailing padding is removed on read, but leading spaces stay; the third value fills all ten
// characters.
TEST_F(TypesTest, CharLosesItsPaddingOnly) {
  Put(1, "C", QStringLiteral("Ñu"));
  Put(2, "C", QStringLiteral("  a b"));
  Put(3, "C", QStringLiteral("0123456789"));
  StartReading();
  const std::pair<int, QString> cases[] = {{1, "Ñu"}, {2, "  a b"}, {3, "0123456789"}};
  for (const auto& [id, text] : cases) {
    Select("C", id);
    EXPECT_EQ(F().Type(), db::FieldType::Char);
    EXPECT_EQ(F().AsString(), text);
    EXPECT_EQ(F().AsVariant(), QVariant(text));
  }
  // The server holds it padded, and compares it padded.
  Select("octet_length(C)", 1);
  // Two characters padded to ten take 10 bytes, one byte each.
  EXPECT_EQ(F().AsInt(), 10);
  db::Query q(*tr_, "select ID from V where C = ?");
  // The unpadded parameter still finds row 1, since the comparison pads.
  q.Bind(0, QStringLiteral("Ñu"));
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Fields(0).AsInt(), 1);
}

// One MiB of random bytes from a fixed seed, so every run writes the same data.
TEST_F(TypesTest, BinaryAndTextBlobs) {
  QByteArray binary(1024 * 1024, Qt::Uninitialized);
  QRandomGenerator rng(20240315);
  for (qsizetype i = 0; i < binary.size(); ++i) binary[i] = char(rng.bounded(256));
  // A NUL as the first byte would show up as a short or empty read if the blob went through as a C
  // string.
  binary[0] = '\0';
  const QString memo =
      QStringLiteral("Informe de la Sra. Núñez — revisión\r\nDiagnóstico: «leve»; 15 € pagados.\n");
  Put(1, "BL", binary);
  Put(2, "TX", memo);
  // An empty, non-NULL blob, read back at the end as empty but not NULL.
  Put(3, "BL", QByteArray(""));

  StartReading();
  Select("BL", 1);
  EXPECT_EQ(F().Type(), db::FieldType::Blob);
  const QByteArray back = F().AsBytes();
  EXPECT_EQ(back.size(), binary.size());
  EXPECT_TRUE(back == binary);
  EXPECT_EQ(F().AsVariant().toByteArray().size(), binary.size());
  Select("octet_length(BL)", 1);
  EXPECT_EQ(F().AsInt(), 1024 * 1024);

  Select("TX", 2);
  // Sub-type 1 marks the text blob.
  EXPECT_EQ(F().Info().subType, 1);
  EXPECT_EQ(F().AsString(), memo);
  EXPECT_EQ(F().AsBytes(), db::ToCp1252(memo));
  Select("octet_length(TX)", 2);
  // The stored length equals the QString length, so each character here, the dash, the guillemets
  // and the euro sign included, is stored as one byte.
  EXPECT_EQ(F().AsInt(), memo.size());

  // A text blob is searchable through a text parameter.
  db::Query q(*tr_, "select ID from V where TX like ?");
  q.Bind(0, QStringLiteral("%Núñez — revisión%"));
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Fields(0).AsInt(), 2);

  Select("BL", 3);
  EXPECT_FALSE(F().IsNull());
  EXPECT_TRUE(F().AsBytes().isEmpty());
}

TEST_F(TypesTest, NullsBindAndReadAsNull) {
  // Every column bound NULL, both as an invalid QVariant and through BindNull.
  Exec(
      "insert into V (ID, S, I, B, N92, N154, D, F, TS, T, C, BL, TX) values (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?)",
      std::vector<QVariant>(12));
  {
    db::Transaction tr(db_);
    db::Query q(tr,
                "insert into V (ID, S, I, B, N92, N154, D, F, TS, T, C, BL, TX) values (2, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < 12; ++i) q.BindNull(i);
    q.Execute();
    EXPECT_EQ(q.RowsAffected(), 1);
    tr.Commit();
  }
  // Row 3 gives zero and an empty string, which must read as values.
  Exec("insert into V (ID, I, C) values (3, 0, '')");
  StartReading();
  db::Query q(*tr_, "select * from V where ID in (1, 2) order by ID");
  q.Open();
  int rows = 0;
  for (; !q.Eof(); q.Next(), ++rows) {
    // Column 0 is ID, never NULL, so the loop starts at 1.
    for (int i = 1; i < q.FieldCount(); ++i) {
      const db::Field f = q.Fields(i);
      SCOPED_TRACE(f.Name().toStdString());
      EXPECT_TRUE(f.IsNull());
      EXPECT_FALSE(f.AsVariant().isValid());
      EXPECT_EQ(f.AsString(), QString());
      // NULL reads as zero, empty or invalid through every accessor, never as an error.
      EXPECT_EQ(f.AsInt64(), 0);
      EXPECT_EQ(f.AsScaled(2), 0);
      EXPECT_EQ(f.AsDouble(), 0.0);
      EXPECT_FALSE(f.AsDate().isValid());
      EXPECT_TRUE(f.AsBytes().isEmpty());
    }
  }
  EXPECT_EQ(rows, 2);

  // Zero and blank are values, not NULL.
  Select("I", 3);
  EXPECT_FALSE(F().IsNull());
  Select("C", 3);
  EXPECT_FALSE(F().IsNull());
  EXPECT_EQ(F().AsString(), "");

  // A NULL parameter matches nothing with "=", and NULL rows with "is not distinct from".
  db::Query n(*tr_, "select count(*) from V where I = ?");
  n.BindNull(0);
  n.Open();
  // "= NULL" is never true, so the count is 0.
  EXPECT_EQ(n.Fields(0).AsInt(), 0);
  db::Query d(*tr_, "select count(*) from V where I is not distinct from ?");
  d.BindNull(0);
  d.Open();
  EXPECT_EQ(d.Fields(0).AsInt(), 2);
}

TEST_F(TypesTest, EmptyDatesAndTimesBindAsNull) {
  // A date edit left blank gives an invalid QDate: it is no date, not a day thousands of years back.
  Put(1, "F", QVariant(QDate()));
  Put(2, "TS", QVariant(QDateTime()));
  Put(3, "T", QVariant(QTime()));
  // An invalid QDate bound to a TIMESTAMP column is stored as NULL too.
  Put(4, "TS", QVariant(QDate()));
  // The same value given to a dataset's field is held as NULL.
  db::FieldInfo date;
  date.type = db::FieldType::Date;
  // ToStored converts a value for a field of the given type; an invalid date becomes a null
  // QVariant.
  EXPECT_TRUE(db::ToStored(date, QVariant(QDate())).isNull());
  date.type = db::FieldType::Timestamp;
  EXPECT_TRUE(db::ToStored(date, QVariant(QDateTime())).isNull());
  StartReading();
  for (auto [col, id] : {std::pair{"F", 1}, std::pair{"TS", 2}, std::pair{"T", 3}, std::pair{"TS", 4}}) {
    SCOPED_TRACE(col);
    Select(col, id);
    EXPECT_TRUE(F().IsNull());
  }
}

TEST_F(TypesTest, NumbersTooLargeForTheColumnAreRefusedNotWrapped) {
  // 10^20 units of a NUMERIC(15,4): a value that does not fit must not come out with another sign.
  db::FieldInfo n154;
  // A BIGINT with scale -4 holds units of 1/10000, so 1e16 becomes 1e20 units, more than a qint64
  // holds.
  n154.type = db::FieldType::BigInt;
  n154.scale = -4;
  for (const QVariant& v : {QVariant(1e16), QVariant(-1e16), QVariant(QStringLiteral("1e16")),
                            QVariant::fromValue(db::Scaled{qint64(1e16), 0}),
                            QVariant::fromValue(db::Scaled{-qint64(1e16), 0})}) {
    SCOPED_TRACE(v.toString().toStdString());
    // CatchDbError returns the db::Error the call throws, and the message must not be empty.
    const db::Error e = CatchDbError([&] { db::ToStored(n154, v); });
    EXPECT_FALSE(e.Message().isEmpty());
  }
  // -9e14 is -9e18 units, still within range, so it converts exactly with its sign.
  EXPECT_EQ(db::ToStored(n154, QVariant(-900000000000000.0)).toLongLong(), -9000000000000000000LL);
  EXPECT_EQ(db::ToStored(n154, QVariant::fromValue(db::Scaled{900000000000000, 0})).toLongLong(),
            9000000000000000000LL);
}

}  // namespace
