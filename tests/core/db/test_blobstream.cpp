// Blobs written from and read into a device a segment at a time.
#include <QBuffer>

#include "dbtest.h"

namespace {

class BlobStreamTest : public DbTest {
 protected:
  // Each test gets table B with a binary blob column of 512-byte segments.
  void SetUp() override {
    DbTest::SetUp();
    Exec("create table B (ID integer not null primary key, DATOS blob sub_type 0 segment size 512)");
  }
  // Bytes that differ from segment to segment, so a lost or repeated segment shows.
  static QByteArray Pattern(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    quint32 x = 12345;
    for (qsizetype i = 0; i < n; ++i) {
      // A 32-bit state is advanced by a multiply-and-add that wraps modulo 2^32, and each byte is
      // its top 8 bits.
      x = x * 1103515245u + 12345u;
      b[i] = char(x >> 24);
    }
    return b;
  }
};

TEST_F(BlobStreamTest, WrittenFromADeviceReadsBackWholeWithProgress) {
  // The sizes cover an empty blob, a single byte, both sides of 65536, and more than 3 MiB with an
  // odd tail of 7 bytes.
  for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(65535), qsizetype(65536), qsizetype(3 * 1024 * 1024 + 7)}) {
    SCOPED_TRACE(size);
    const QByteArray data = Pattern(size);
    db::Transaction tr(db_);
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    std::vector<qint64> written;
    // Progress reports cumulative bytes, so the list must never decrease and must end at the size.
    // An empty blob may report nothing, which is counted as 0.
    const db::BlobRef ref = db::WriteBlob(tr, in, [&](qint64 done) { written.push_back(done); });
    db::Query ins(tr, "insert into B (ID, DATOS) values (?, ?)");
    ins.Bind(0, int(size));
    ins.Bind(1, QVariant::fromValue(ref));
    ins.Execute();
    tr.Commit();
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
    EXPECT_EQ(written.empty() ? 0 : written.back(), size);

    db::Transaction rd(db_);
    db::Query q(rd, "select DATOS from B where ID = ?");
    q.Bind(0, int(size));
    q.Open();
    const db::BlobRef stored = q.Fields(0).AsBlobRef();
    EXPECT_EQ(db::BlobLength(rd, stored), size);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    qint64 last = 0;
    // ReadBlob returns the byte count and reports progress in the same cumulative way.
    EXPECT_EQ(db::ReadBlob(rd, stored, out, [&](qint64 done) { last = done; }), size);
    EXPECT_EQ(last, size);
    EXPECT_TRUE(out.data() == data);
    // the whole-blob read of the layer sees the same bytes
    EXPECT_TRUE(q.Fields(0).AsBytes() == data);
  }
}

TEST_F(BlobStreamTest, AStopFromProgressLeavesNoRowAndTheTransactionUsable) {
  const QByteArray data = Pattern(500000);
  db::Transaction tr(db_);
  QBuffer in;
  in.setData(data);
  in.open(QIODevice::ReadOnly);
  // A throw from the progress callback stops the write and reaches the caller; the same
  // transaction then still takes an insert and commits it.
  EXPECT_THROW(db::WriteBlob(tr, in, [](qint64 done) {
                 if (done > 100000) throw std::runtime_error("parado");
               }),
               std::runtime_error);
  db::Query ins(tr, "insert into B (ID, DATOS) values (1, ?)");
  ins.Bind(0, QByteArray("corto"));
  ins.Execute();
  tr.Commit();
  EXPECT_EQ(Scalar("select octet_length(DATOS) from B where ID = 1").toLongLong(), 5);
}

TEST_F(BlobStreamTest, MaxBlobSizeFollowsThePageSize) {
  db::Transaction tr(db_);
  // A new database uses 4096-byte pages. MaxBlobSize grows with page size: between 50 and 64 MiB
  // at 1 KiB, over 3 GiB at 4 KiB, and at most 0xFFFFFFFF at 16 KiB.
  EXPECT_EQ(db::PageSize(tr), 4096);
  EXPECT_LT(db::MaxBlobSize(1024), 64LL * 1024 * 1024);
  EXPECT_GT(db::MaxBlobSize(1024), 50LL * 1024 * 1024);
  EXPECT_GT(db::MaxBlobSize(4096), 3LL * 1024 * 1024 * 1024);
  EXPECT_LE(db::MaxBlobSize(16384), 0xFFFFFFFFLL);
}

}  // namespace
