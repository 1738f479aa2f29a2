// The transaction modes and what each one sees of the others.
#include <ibase.h>

#include "dbtest.h"

namespace {

// T starts with the single row Ana, so counts start at 1.
class TransactionTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Exec("create table T (ID integer not null primary key, NOMBRE varchar(20))");
    Exec("insert into T values (1, 'Ana')");
  }
  // The count is taken inside the given transaction, so it reflects what that transaction's mode
  // lets it see.
  static qint64 CountIn(db::Transaction& tr) {
    db::Query q(tr, "select count(*) from T");
    q.Open();
    return q.Fields(0).AsInt64();
  }
  static void Insert(db::Transaction& tr, int id) {
    db::Query q(tr, "insert into T (ID, NOMBRE) values (?, 'x')");
    q.Bind(0, id);
    q.Execute();
  }
};

TEST_F(TransactionTest, CommitKeepsRollbackDiscards) {
  for (db::TxMode mode : {db::TxMode::ReadCommitted, db::TxMode::Snapshot, db::TxMode::Write}) {
    SCOPED_TRACE(int(mode));
    Exec("delete from T where ID > 1");
    {
      db::Transaction tr(db_, mode);
      EXPECT_FALSE(tr.Active());
      Insert(tr, 2);  // starts it
      EXPECT_TRUE(tr.Active());
      tr.Commit();
      EXPECT_FALSE(tr.Active());
      // Work after Commit starts a new transaction. Insert 3 is rolled back, 4 is undone by
      // RollbackRetaining, 5 is kept by CommitRetaining, and 6 is lost at scope end. That leaves
      // IDs 1, 2 and 5.
      Insert(tr, 3);
      tr.Rollback();
      Insert(tr, 4);
      tr.RollbackRetaining();
      EXPECT_TRUE(tr.Active());
      Insert(tr, 5);
      tr.CommitRetaining();
      Insert(tr, 6);
    }  // ends active: rolled back
    EXPECT_EQ(Count("T"), 3);
    EXPECT_EQ(Count("T", "ID in (2, 5)"), 2);
  }
}

TEST_F(TransactionTest, CommitRetainingKeepsTheCursorHardCommitClosesIt) {
  Exec("insert into T values (2, 'Bea')");
  Exec("insert into T values (3, 'Carlos')");
  db::Transaction tr(db_);
  db::Query q(tr, "select ID from T order by ID");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInt(), 1);
  Insert(tr, 10);
  tr.CommitRetaining();
  EXPECT_EQ(Count("T"), 4);  // visible to others
  ASSERT_TRUE(q.IsOpen());
  q.Next();
  EXPECT_EQ(q.Fields(0).AsInt(), 2);
  q.Next();
  EXPECT_EQ(q.Fields(0).AsInt(), 3);

  // A hard commit closes the cursor and leaves it at Eof. Reopening reads from the first row
  // again.
  tr.Commit();
  EXPECT_FALSE(q.IsOpen());
  EXPECT_TRUE(q.Eof());
  q.Open();  // starts the transaction again
  EXPECT_TRUE(tr.Active());
  EXPECT_EQ(q.Fields(0).AsInt(), 1);
}

TEST_F(TransactionTest, ReadOnlyRefusesWrites) {
  db::Transaction tr(db_, db::TxMode::ReadOnly);
  EXPECT_EQ(CountIn(tr), 1);
  const db::Error e = CatchDbError([&] { Insert(tr, 2); });
  EXPECT_TRUE(e.IsServerError());
  // The server refuses the insert with its read-only code, and the table keeps its one row.
  EXPECT_EQ(e.GdsCode(), isc_read_only_trans);
  EXPECT_TRUE(e.Message().contains("read-only")) << e.Message().toStdString();
  tr.Commit();
  EXPECT_EQ(Count("T"), 1);
}

TEST_F(TransactionTest, ReadCommittedSeesOthersCommitsSnapshotDoesNot) {
  db::Transaction rc(db_, db::TxMode::ReadCommitted);
  db::Transaction ro(db_, db::TxMode::ReadOnly);
  db::Transaction snap(db_, db::TxMode::Snapshot);
  db::Transaction write(db_, db::TxMode::Write);
  EXPECT_EQ(CountIn(rc), 1);
  EXPECT_EQ(CountIn(ro), 1);
  EXPECT_EQ(CountIn(snap), 1);

  db::Transaction other(db_);
  Insert(other, 2);
  EXPECT_EQ(CountIn(rc), 1);  // not committed yet
  EXPECT_EQ(CountIn(snap), 1);
  other.Commit();

  EXPECT_EQ(CountIn(rc), 2);
  EXPECT_EQ(CountIn(ro), 2);
  // The snapshot still sees one row until it commits.
  EXPECT_EQ(CountIn(snap), 1);
  snap.Commit();
  EXPECT_EQ(CountIn(snap), 2);  // a new snapshot
  // write is first used here, after the other commit, so it starts late enough to see two rows.
  EXPECT_EQ(CountIn(write), 2);
}

TEST_F(TransactionTest, ConcurrentUpdateOfOneRowConflictsAtOnce) {
  db::Transaction a(db_), b(db_);
  db::Query ua(a, "update T set NOMBRE = ? where ID = 1");
  db::Query ub(b, "update T set NOMBRE = ? where ID = 1");
  ua.Bind(0, "A");
  ua.Execute();
  ub.Bind(0, "B");
  // The second transaction fails at once on the row the first one has updated but not committed.
  const db::Error e = CatchDbError([&] { ub.Execute(); });
  EXPECT_TRUE(e.IsServerError());
  // No wait: the server answers at once with "deadlock / update conflicts with concurrent update".
  EXPECT_EQ(e.GdsCode(), isc_deadlock);
  EXPECT_TRUE(e.Message().contains("update conflicts with concurrent update")) << e.Message().toStdString();
  // Read-committed: once the first one has gone, the second may write.
  a.Commit();
  // The same statement, retried after a commits, succeeds on the one row, and b's value wins.
  ub.Execute();
  EXPECT_EQ(ub.RowsAffected(), 1);
  b.Commit();
  EXPECT_EQ(Scalar("select NOMBRE from T where ID = 1").toString(), "B");
}

TEST_F(TransactionTest, WriteModeKeepsOtherWritersOffItsTables) {
  db::Transaction w(db_, db::TxMode::Write);
  // Write mode's first read already locks T, so another transaction's insert fails at once with a
  // lock conflict.
  EXPECT_EQ(CountIn(w), 1);
  db::Transaction other(db_);
  const db::Error e = CatchDbError([&] { Insert(other, 2); });
  EXPECT_TRUE(e.IsServerError());
  EXPECT_EQ(e.GdsCode(), isc_lock_conflict);
  other.Rollback();
  Insert(w, 3);
  w.Commit();
  // Once w has committed, the rolled-back transaction can insert, giving rows 1, 3 and 2.
  Insert(other, 2);
  other.Commit();
  EXPECT_EQ(Count("T"), 3);
}

TEST_F(TransactionTest, ClosingTheDatabaseEndsItsTransactions) {
  db::Transaction tr(db_);
  db::Query q(tr, "select ID from T");
  q.Open();
  Insert(tr, 2);
  // Closing ends the open transaction and its cursor, and the uncommitted insert of 2 is
  // discarded. Reopening the cursor then fails on the client side.
  db_.Close();
  EXPECT_FALSE(tr.Active());
  EXPECT_FALSE(q.IsOpen());
  EXPECT_EQ(CatchDbError([&] { q.Open(); }).ClassName(), QLatin1String(db::kClientError));
  db_.Open(DbPath());
  EXPECT_EQ(Count("T"), 1);
}

}  // namespace
