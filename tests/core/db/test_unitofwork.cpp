// Units of work on a shared transaction: what each keeps, what it takes back, and whose work it
// never touches.
#include "core/db/unitofwork.h"

#include <stdexcept>

#include "dbtest.h"

namespace {

class UnitOfWorkTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Exec("create table T (ID integer not null primary key)");
  }
  void Insert(int id) {
    db::Query q(tr_, "insert into T (ID) values (?)");
    q.Bind(0, id);
    q.Execute();
  }
  // What other connections see: committed rows only.
  qint64 Committed(int id) { return Count("T", "ID = ?", {id}); }
  // What the shared transaction sees, its pending rows included.
  qint64 Seen(int id) {
    db::Query q(tr_, "select count(*) from T where ID = ?");
    q.Bind(0, id);
    q.Open();
    return q.Fields(0).AsInt64();
  }
  db::Transaction tr_{db_};
};

TEST_F(UnitOfWorkTest, KeepsOnlyWhatItCommits) {
  for (db::UnitEnd end : {db::UnitEnd::Retaining, db::UnitEnd::Hard}) {
    SCOPED_TRACE(int(end));
    Exec("delete from T");
    {
      db::UnitOfWork unit(tr_, end);
      EXPECT_TRUE(tr_.Active());
      Insert(1);
      unit.Commit();
    }
    EXPECT_EQ(tr_.Active(), end == db::UnitEnd::Retaining);
    {
      db::UnitOfWork unit(tr_, end);
      Insert(2);
    }  // left without a commit
    {
      db::UnitOfWork unit(tr_, end);
      Insert(3);
      EXPECT_THROW(Insert(3), db::Error);
    }  // a failure half way: the row written before it goes too
    EXPECT_EQ(Committed(1), 1);
    EXPECT_EQ(Seen(2) + Seen(3), 0);
    EXPECT_FALSE(tr_.HasPendingWrites());
    if (tr_.Active()) tr_.Commit();
  }
}

TEST_F(UnitOfWorkTest, RetainingUnitsLeaveOpenRowsReadable) {
  Exec("insert into T values (10)");
  Exec("insert into T values (11)");
  db::Query rows(tr_, "select ID from T order by ID");
  rows.Open();
  {
    db::UnitOfWork unit(tr_);
    Insert(1);
    unit.Commit();
  }
  {
    db::UnitOfWork unit(tr_);
    Insert(2);
  }
  ASSERT_TRUE(rows.IsOpen());
  EXPECT_EQ(rows.Fields(0).AsInt(), 10);
  rows.Next();
  EXPECT_EQ(rows.Fields(0).AsInt(), 11);
  EXPECT_EQ(Committed(1), 1);
  EXPECT_EQ(Committed(2), 0);
}

// Writes left pending on the transaction by code outside any unit are neither committed nor taken
// back by a unit: the unit refuses to open, and the owner still decides.
TEST_F(UnitOfWorkTest, RefusesToOpenOverSomeoneElsesPendingWrites) {
  Insert(1);
  ASSERT_TRUE(tr_.HasPendingWrites());
  const db::Error e = CatchDbError([&] { db::UnitOfWork unit(tr_); });
  EXPECT_EQ(e.Message(), "La transacción tiene cambios pendientes de otra operación: no se guardan con esta.");
  QString error;
  bool ran = false;
  EXPECT_FALSE(db::RunUnit(tr_, [&] { ran = true; }, &error));
  EXPECT_FALSE(ran);
  EXPECT_EQ(error, e.Message());
  EXPECT_EQ(Seen(1), 1);  // still pending, still the owner's
  EXPECT_EQ(Committed(1), 0);
  tr_.Rollback();
  EXPECT_EQ(Seen(1), 0);  // a read is no pending work
  EXPECT_TRUE(db::RunUnit(tr_, [&] { Insert(2); }, &error));
  EXPECT_EQ(Committed(2), 1);
}

// Nobody commits the transaction half way through a unit; a rollback by someone else ends the unit's
// work, and the unit then says so instead of committing what came after.
TEST_F(UnitOfWorkTest, OthersCannotCommitHalfAUnit) {
  {
    db::UnitOfWork unit(tr_);
    Insert(1);
    const db::Error e = CatchDbError([&] { tr_.CommitRetaining(); });
    EXPECT_EQ(e.Message(), "La transacción tiene una operación en curso: sus cambios se guardan al terminarla.");
    EXPECT_THROW(tr_.Commit(), db::Error);
    EXPECT_EQ(Committed(1), 0);
    EXPECT_TRUE(tr_.Active());
  }
  EXPECT_EQ(Seen(1), 0);

  db::UnitOfWork unit(tr_);
  Insert(2);
  tr_.Rollback();  // e.g. the connection closing
  Insert(3);       // starts the transaction again, outside the unit's work
  const db::Error e = CatchDbError([&] { unit.Commit(); });
  EXPECT_EQ(e.Message(), "La transacción terminó antes de guardar la operación: sus cambios no se han guardado.");
  EXPECT_EQ(Seen(3), 1);  // not the unit's to take back
  tr_.Commit();
  EXPECT_EQ(Committed(2), 0);
  EXPECT_EQ(Committed(3), 1);
}

// A unit inside a unit: its commit hands the work to the enclosing one, which keeps or drops the whole.
TEST_F(UnitOfWorkTest, NestedUnitsJoinTheEnclosingOne) {
  struct Caso {
    bool innerCommits, outerCommits;
    int keptOuter, keptInner;
  };
  const Caso casos[] = {
      {true, true, 1, 1},
      {false, true, 1, 0},
      {true, false, 0, 0},
      {false, false, 0, 0},
  };
  int id = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << c.innerCommits << c.outerCommits);
    const int outerId = ++id, innerId = ++id, innerFailedId = ++id;
    {
      db::UnitOfWork outer(tr_);
      Insert(outerId);
      {
        db::UnitOfWork inner(tr_);
        EXPECT_TRUE(inner.Nested());
        Insert(innerId);
        {
          db::UnitOfWork third(tr_);  // fails: only its own row goes
          Insert(innerFailedId);
        }
        if (c.innerCommits) inner.Commit();
      }
      EXPECT_EQ(Seen(outerId), 1);
      EXPECT_EQ(Seen(innerId), c.innerCommits ? 1 : 0);
      EXPECT_EQ(Seen(innerFailedId), 0);
      EXPECT_EQ(Committed(innerId), 0);  // nothing is kept before the outermost unit commits
      if (c.outerCommits) outer.Commit();
    }
    EXPECT_EQ(Committed(outerId), c.keptOuter);
    EXPECT_EQ(Committed(innerId), c.keptInner);
    EXPECT_EQ(Seen(innerId), c.keptInner);
    EXPECT_EQ(Committed(innerFailedId), 0);
    EXPECT_FALSE(tr_.HasPendingWrites());
  }
}

TEST_F(UnitOfWorkTest, RunUnitReportsTheFailureAndKeepsNothing) {
  QString error;
  EXPECT_FALSE(db::RunUnit(tr_, [&] {
    Insert(1);
    throw std::runtime_error("fallo");
  }, &error));
  EXPECT_EQ(error, "fallo");
  EXPECT_EQ(Seen(1), 0);
  EXPECT_TRUE(db::RunUnit(tr_, [&] { Insert(1); }, &error));
  EXPECT_EQ(Committed(1), 1);
}

}  // namespace
