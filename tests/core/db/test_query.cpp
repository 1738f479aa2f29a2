// Statement handling: parameters, cursors, fields by name and generators.
#include <ibase.h>

#include "dbtest.h"

namespace {

// Every test here starts from a table T with exactly three rows, IDs 1 to 3, so counts and names
// can be checked against that start.
class QueryTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Exec("create table T (ID integer not null primary key, NOMBRE varchar(20))");
    Exec("insert into T values (1, 'Ana')");
    Exec("insert into T values (2, 'Bea')");
    Exec("insert into T values (3, 'Carlos')");
  }
};

// Each case binds one value more or one fewer than the statement has placeholders, and so does the
// case with no placeholders at all.
TEST_F(QueryTest, WrongParameterCountIsRefusedBeforeRunning) {
  struct Case {
    const char* sql;
    std::vector<QVariant> params;
  };
  const Case cases[] = {
      {"select ID from T where ID = ? or NOMBRE = ?", {1}},
      {"select ID from T where ID = ?", {1, 2}},
      {"select ID from T", {1}},
      {"delete from T where ID = ?", {}},
      {"update T set NOMBRE = ? where ID = ?", {"X", 1, 2}},
  };
  db::Transaction tr(db_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    db::Query q(tr, c.sql);
    // BindAll does not throw on a wrong count. The mismatch only shows when Open is called.
    q.BindAll(c.params);
    const db::Error e = CatchDbError([&] { q.Open(); });
    // The error comes from the client side, not the server. The final checks on T show that none
    // of the delete or update cases changed a row.
    EXPECT_EQ(e.ClassName(), QLatin1String(db::kClientError));
    EXPECT_FALSE(e.IsServerError());
    EXPECT_FALSE(e.Message().isEmpty());
    EXPECT_FALSE(q.IsOpen());
  }
  tr.Commit();
  EXPECT_EQ(Count("T"), 3);
  EXPECT_EQ(Scalar("select NOMBRE from T where ID = 1").toString(), "Ana");
}

TEST_F(QueryTest, CursorWalksRowsAndReopensWithNewParameters) {
  db::Transaction tr(db_, db::TxMode::ReadOnly);
  db::Query q(tr, "select ID, NOMBRE as Nom from T where ID >= ? order by ID");
  // With ID >= 2 only Bea and Carlos match. They come back in ID order.
  q.Bind(0, 2);
  q.Open();
  EXPECT_TRUE(q.IsOpen());
  EXPECT_EQ(q.FieldCount(), 2);
  // Field lookup ignores case: "nom" finds the alias Nom. The source column name NOMBRE is not
  // found, even though FieldInfos still records it as the origin.
  EXPECT_EQ(q.FieldIndex("nom"), 1);
  EXPECT_EQ(q.FieldIndex("NOMBRE"), -1);  // fields go by their alias
  EXPECT_EQ(q.FieldInfos()[1].origin, "NOMBRE");
  EXPECT_EQ(q.FieldInfos()[1].relation, "T");
  QStringList seen;
  for (; !q.Eof(); q.Next())
    seen << q.FieldByName("NOM").AsString() + "/" + q.FieldByName(QStringLiteral("id")).AsString();
  EXPECT_EQ(seen, (QStringList{"Bea/2", "Carlos/3"}));
  q.Next();  // past the end stays at the end
  EXPECT_TRUE(q.Eof());

  // Asking for an unknown field throws a client error whose message names that field.
  const db::Error e = CatchDbError([&] { q.FieldByName("NADA"); });
  EXPECT_EQ(e.ClassName(), QLatin1String(db::kClientError));
  EXPECT_TRUE(e.Message().contains("NADA"));

  // Rebinding and calling Open again reruns the same Query. ID >= 4 matches nothing, so it is at
  // Eof at once, and reading a field gives null instead of throwing.
  q.Bind(0, 4);
  q.Open();
  EXPECT_TRUE(q.Eof());
  EXPECT_TRUE(q.Fields(0).IsNull());  // no current row

  q.Bind(0, 1);
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Fields(1).AsString(), "Ana");
}

// Rows read ahead by another thread come as they would one at a time; closing midway stops the thread,
// and a failure of a later row shows where that row is read.
TEST_F(QueryTest, ReadingAheadGivesTheSameRowsStopsWhenClosedAndCarriesAFailure) {
  // Adds IDs 4 to 2000 to the three fixture rows, making 2000 rows in all, so read-ahead has
  // plenty to fetch.
  Exec("execute block as declare n integer = 4; begin while (n <= 2000) do begin "
       "insert into T values (:n, 'fila ' || :n); n = n + 1; end end");
  db::Transaction tr(db_, db::TxMode::ReadOnly);
  // hasta = -1 never equals a list size, so by default the loop reads until Eof.
  const auto lee = [&](bool adelante, const char* sql, int hasta = -1) {
    db::Query q(tr, sql);
    q.Open();
    if (adelante) q.ReadAhead();
    QStringList filas;
    for (; !q.Eof() && filas.size() != hasta; q.Next()) filas << q.Fields(0).AsString() + "/" + q.Fields(1).AsString();
    return filas;
  };
  const char* todas = "select ID, NOMBRE from T order by ID";
  const QStringList una = lee(false, todas);
  ASSERT_EQ(una.size(), 2000);
  EXPECT_EQ(lee(true, todas), una);
  EXPECT_EQ(lee(true, todas, 5), una.mid(0, 5));  // the query is closed with the thread still fetching

  // 1000 / (ID - 700) fails on row 700. Rows 1 to 699 are read, so leidas is 699, and the error
  // surfaces inside the reading loop rather than at ReadAhead.
  db::Query q(tr, "select ID, 1000 / (ID - 700) from T order by ID");
  q.Open();
  q.ReadAhead();
  int leidas = 0;
  const db::Error e = CatchDbError([&] {
    for (; !q.Eof(); q.Next()) ++leidas;
  });
  EXPECT_TRUE(e.IsServerError());
  EXPECT_EQ(leidas, 699);
  EXPECT_TRUE(q.Eof());
  // After the failure the attachment and the same Query object can still be used, through SetSql
  // and a new Open.
  EXPECT_EQ(Scalar("select count(*) from T").toInt(), 2000);  // the attachment goes on
  q.SetSql("select count(*) from T");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInt(), 2000);
}

TEST_F(QueryTest, ExecuteReportsAffectedRowsAndReturningValues) {
  db::Transaction tr(db_);
  // ID <= 2 appends '!' to Ana and Bea, so RowsAffected is 2. An update does not count as a
  // select.
  db::Query upd(tr, "update T set NOMBRE = NOMBRE || '!' where ID <= ?");
  upd.Bind(0, 2);
  upd.Execute();
  EXPECT_EQ(upd.RowsAffected(), 2);
  EXPECT_FALSE(upd.IsSelect());

  // With returning, Execute produces one row. Binding 7 yields 70 in the first column, and the
  // accented name comes back unchanged.
  db::Query ins(tr, "insert into T (ID, NOMBRE) values (?, ?) returning ID * 10, NOMBRE");
  ins.Bind(0, 7);
  ins.Bind(1, QStringLiteral("Íñigo"));
  ins.Execute();
  ASSERT_FALSE(ins.Eof());
  EXPECT_EQ(ins.Fields(0).AsInt(), 70);
  EXPECT_EQ(ins.FieldByName("NOMBRE").AsString(), "Íñigo");
  tr.Commit();
  EXPECT_EQ(Scalar("select NOMBRE from T where ID = 2").toString(), "Bea!");
  EXPECT_EQ(Scalar("select NOMBRE from T where ID = 3").toString(), "Carlos");
}

TEST_F(QueryTest, ServerErrorsCarryTheServerText) {
  db::Transaction tr(db_);
  struct Case {
    const char* sql;
    long gds;
    const char* text;
  };
  // The three cases are an unknown table, a second ID 1 against the primary key, and a missing ID
  // in a not-null column. Each must keep the server's gds code and text.
  const Case cases[] = {
      {"select * from NO_SUCH_TABLE", isc_dsql_error, "NO_SUCH_TABLE"},
      {"insert into T (ID) values (1)", isc_unique_key_violation, "violation of PRIMARY or UNIQUE KEY"},
      {"insert into T (NOMBRE) values ('x')", isc_not_valid, "validation error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    db::Query q(tr, c.sql);
    const db::Error e = CatchDbError([&] { q.Open(); });
    EXPECT_TRUE(e.IsServerError());
    EXPECT_EQ(e.GdsCode(), c.gds);
    EXPECT_TRUE(e.Message().contains(c.text)) << e.Message().toStdString();
  }
  // The transaction is still usable after a failed statement.
  db::Query q(tr, "select count(*) from T");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInt(), 3);
}

// Lookup ignores case. A name carrying a quote and an always-true condition counts as no table
// rather than matching anything.
TEST_F(QueryTest, TableExists) {
  EXPECT_TRUE(db_.TableExists("T"));
  EXPECT_TRUE(db_.TableExists("t"));
  EXPECT_FALSE(db_.TableExists("T2"));
  EXPECT_FALSE(db_.TableExists("T' or '1' = '1"));
}

TEST_F(QueryTest, Generators) {
  Exec("create sequence G_HIST");
  db::Transaction tr(db_);
  // A new sequence steps to 1. A step of 10 then gives 11, and the name's case does not matter.
  EXPECT_EQ(db::GenId(tr, "G_HIST"), 1);
  EXPECT_EQ(db::GenId(tr, "g_hist", 10), 11);
  tr.Rollback();  // increments outlive the transaction
  // A step of 0 reads the current value without changing it.
  EXPECT_EQ(db::GenId(tr, "G_HIST", 0), 11);

  // Setting the value is DDL: it holds once committed.
  db::SetGenerator(tr, "G_HIST", 100);
  EXPECT_EQ(db::GenId(tr, "G_HIST", 0), 100);
  tr.Commit();
  db::Transaction tr2(db_);
  // The committed 100 plus one gives 101. After setting -5, the next step gives -4.
  EXPECT_EQ(db::GenId(tr2, "G_HIST"), 101);
  db::SetGenerator(tr2, "G_HIST", -5);
  EXPECT_EQ(db::GenId(tr2, "G_HIST"), -4);
  tr2.Rollback();
  // The rollback drops the uncommitted set to -5, so stepping continues from 101 and gives 102.
  EXPECT_EQ(db::GenId(tr2, "G_HIST"), 102);

  // Each malformed name is refused on the client side by both GenId and SetGenerator.
  for (const char* bad :
       {"G_HIST; delete from T", "1G", "", "G HIST", "G-HIST", "\"G_HIST\"", "G_HIST, 5) from T --"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(CatchDbError([&] { db::GenId(tr2, bad); }).ClassName(), QLatin1String(db::kClientError));
    EXPECT_EQ(CatchDbError([&] { db::SetGenerator(tr2, bad, 1); }).ClassName(),
              QLatin1String(db::kClientError));
  }
  // A well-formed name that does not exist reaches the server, and the error names it.
  const db::Error e = CatchDbError([&] { db::GenId(tr2, "G_NO_EXISTE"); });
  EXPECT_TRUE(e.IsServerError());
  EXPECT_TRUE(e.Message().contains("G_NO_EXISTE")) << e.Message().toStdString();
  tr2.Commit();
  // Three rows remain, so the delete inside the first bad name never ran.
  EXPECT_EQ(Count("T"), 3);
}

}  // namespace
