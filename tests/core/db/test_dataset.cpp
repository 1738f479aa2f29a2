// DataSet: rows in memory, a cursor, and edits written back to one table by its key.
#include "core/db/dataset.h"
#include "dbtest.h"

namespace {

// Each test starts from a fresh PAC table with three rows and a dataset that writes its edits back
// to PAC by HISTORIA. POBLACION and IMPORTE have column defaults; Bea's NOTAS and every ALTA start
// NULL.
class DataSetTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Exec("create table PAC (HISTORIA integer not null primary key, NOMBRE varchar(30), "
         "POBLACION varchar(30) default 'Madrid', IMPORTE numeric(9,2) default 0, ALTA date, "
         "NOTAS blob sub_type 1)");
    const char* insert = "insert into PAC (HISTORIA, NOMBRE, POBLACION, IMPORTE, NOTAS) values (?, ?, ?, ?, ?)";
    // Scaled{1050, 2} is 1050 with two decimals, so Ana's IMPORTE is 10.50, and Carlos's Scaled{3,
    // 1} is 0.3.
    Exec(insert, {1, "Ana", QStringLiteral("Ávila"), QVariant::fromValue(db::Scaled{1050, 2}), "Nota de Ana"});
    Exec(insert, {2, "Bea", QStringLiteral("León"), 20, QVariant()});
    Exec(insert, {3, "Carlos", QStringLiteral("Cádiz"), QVariant::fromValue(db::Scaled{3, 1}),
                  QStringLiteral("Nota de Carlos: ñ €")});
    tr_ = std::make_unique<db::Transaction>(db_);
    // The dataset is built on tr_, so the transaction is created first and TearDown resets them in
    // the opposite order.
    ds_ = std::make_unique<db::DataSet>(*tr_, "PAC", "HISTORIA");
  }
  void TearDown() override {
    ds_.reset();
    tr_.reset();
    DbTest::TearDown();
  }
  // Ordered by key, so RecNo 0, 1 and 2 hold HISTORIA 1, 2 and 3 until rows are added or removed.
  void OpenAll() { ds_->Open("select * from PAC order by HISTORIA"); }
  int Historia() { return ds_->FieldByName("HISTORIA").AsInt(); }
  // Runs sql in a transaction of its own, as another user would.
  void Other(const QString& sql, const std::vector<QVariant>& params = {}) { Exec(sql, params); }

  std::unique_ptr<db::Transaction> tr_;
  std::unique_ptr<db::DataSet> ds_;
};

TEST_F(DataSetTest, OpensAndNavigates) {
  int scrolls = 0;
  // Counts cursor moves; opening puts the cursor on the first row and fires this once.
  ds_->AfterScroll = [&](db::DataSet&) { ++scrolls; };
  OpenAll();
  EXPECT_TRUE(ds_->Active());
  EXPECT_EQ(ds_->State(), db::DsState::Browse);
  EXPECT_EQ(ds_->RecordCount(), 3);
  EXPECT_EQ(ds_->FieldCount(), 6);
  EXPECT_EQ(ds_->RecNo(), 0);
  EXPECT_TRUE(ds_->Bof());
  EXPECT_FALSE(ds_->Eof());
  // Field names are matched without regard to case.
  EXPECT_EQ(ds_->FieldByName("nombre").AsString(), "Ana");
  EXPECT_EQ(ds_->FieldByName("POBLACION").AsString(), "Ávila");
  EXPECT_EQ(ds_->FieldByName("IMPORTE").AsScaled(2), 1050);
  EXPECT_EQ(scrolls, 1);

  QStringList names;
  // Next from the last row sets Eof without moving, which is why the loop ends with the cursor
  // still on Carlos.
  for (ds_->First(); !ds_->Eof(); ds_->Next()) names << ds_->FieldByName("NOMBRE").AsString();
  EXPECT_EQ(names, (QStringList{"Ana", "Bea", "Carlos"}));
  EXPECT_EQ(ds_->RecNo(), 2);  // Eof stays on the last row
  EXPECT_EQ(Historia(), 3);

  // Prior clears Eof and moves back; from the first row it sets Bof and stays put, as the
  // following steps show.
  ds_->Prior();
  EXPECT_FALSE(ds_->Eof());
  EXPECT_FALSE(ds_->Bof());
  EXPECT_EQ(Historia(), 2);
  ds_->Prior();
  EXPECT_EQ(Historia(), 1);
  EXPECT_FALSE(ds_->Bof());
  ds_->Prior();
  EXPECT_TRUE(ds_->Bof());
  EXPECT_EQ(Historia(), 1);

  names.clear();
  // Last leaves Bof false on a three-row result, so this loop visits every row backwards and stops
  // after Prior from the first.
  for (ds_->Last(); !ds_->Bof(); ds_->Prior()) names << ds_->FieldByName("NOMBRE").AsString();
  EXPECT_EQ(names, (QStringList{"Carlos", "Bea", "Ana"}));
  // Last itself sets Eof, with no Next past the end needed.
  ds_->Last();
  EXPECT_TRUE(ds_->Eof());
  EXPECT_EQ(Historia(), 3);

  // An unknown field name is refused by the client before anything reaches the server.
  EXPECT_EQ(CatchDbError([&] { ds_->FieldByName("NADA"); }).ClassName(), QLatin1String(db::kClientError));

  // No row matches, so the dataset is open but empty: Bof and Eof both hold, RecNo is -1 and
  // fields read as NULL.
  ds_->Open("select * from PAC where HISTORIA > ?", {99});
  EXPECT_TRUE(ds_->IsEmpty());
  EXPECT_TRUE(ds_->Eof());
  EXPECT_TRUE(ds_->Bof());
  EXPECT_EQ(ds_->RecNo(), -1);
  EXPECT_TRUE(ds_->FieldByName("NOMBRE").IsNull());

  ds_->Close();
  EXPECT_FALSE(ds_->Active());
  // Moving a closed dataset is refused with a client error.
  EXPECT_EQ(CatchDbError([&] { ds_->Next(); }).ClassName(), QLatin1String(db::kClientError));
}

TEST_F(DataSetTest, AppendPostInsertsTheRowWithDefaults) {
  OpenAll();
  int newRecords = 0;
  // Runs once per Append, while the new row is being set up, so values set here become part of the
  // row that is posted.
  ds_->OnNewRecord = [&](db::DataSet& d) {
    ++newRecords;
    d.FieldByName("ALTA").SetDate(QDate(2024, 5, 6));
  };
  ds_->Append();
  EXPECT_EQ(ds_->State(), db::DsState::Insert);
  EXPECT_EQ(newRecords, 1);
  ds_->FieldByName("HISTORIA").SetInt(4);
  ds_->FieldByName("NOMBRE").SetString(QStringLiteral("Dña. Núñez"));
  // Modified reports that a field was set since Append or Edit.
  EXPECT_TRUE(ds_->Modified());
  EXPECT_EQ(ds_->FieldByName("NOMBRE").AsString(), QStringLiteral("Dña. Núñez"));  // the row being edited
  ds_->Post();
  EXPECT_EQ(ds_->State(), db::DsState::Browse);
  // After Post the new row is in the buffer and the cursor rests on it.
  EXPECT_EQ(ds_->RecordCount(), 4);
  EXPECT_EQ(Historia(), 4);
  EXPECT_EQ(ds_->FieldByName("ALTA").AsDate(), QDate(2024, 5, 6));
  // The retaining commit makes the row visible to the separate read-only transaction below while
  // tr_ and the dataset stay usable.
  tr_->CommitRetaining();

  db::Transaction tr(db_, db::TxMode::ReadOnly);
  db::Query q(tr, "select * from PAC where HISTORIA = 4");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("NOMBRE").AsString(), QStringLiteral("Dña. Núñez"));
  EXPECT_EQ(q.FieldByName("ALTA").AsDate(), QDate(2024, 5, 6));
  // Only the columns that were set go into the insert, so POBLACION and IMPORTE take the table
  // defaults and NOTAS stays NULL.
  EXPECT_EQ(q.FieldByName("POBLACION").AsString(), "Madrid");  // not sent: the column's default
  EXPECT_FALSE(q.FieldByName("IMPORTE").IsNull());
  EXPECT_EQ(q.FieldByName("IMPORTE").AsScaled(2), 0);
  EXPECT_TRUE(q.FieldByName("NOTAS").IsNull());

  // The dataset's own copy of the row lacks the defaults until Refresh reads the row again.
  ds_->Refresh();
  EXPECT_EQ(Historia(), 4);
  EXPECT_EQ(ds_->FieldByName("POBLACION").AsString(), "Madrid");
}

TEST_F(DataSetTest, AppendedNumbersAndBlobsAreWrittenExactly) {
  OpenAll();
  ds_->Append();
  ds_->FieldByName("HISTORIA").SetInt(5);
  // As a double, 0.1 + 0.2 is 0.30000000000000004; the check below expects exactly 0.3 in the
  // numeric(9,2) column.
  ds_->FieldByName("IMPORTE").SetDouble(0.1 + 0.2);
  ds_->FieldByName("NOTAS").SetString(QStringLiteral("Línea 1\r\nLínea 2 €"));
  ds_->Post();
  ds_->Append();
  ds_->FieldByName("HISTORIA").SetInt(6);
  // -123455 with four decimals is -12.3455; the column keeps two, and the check expects -12.35,
  // read back as -1235 hundredths.
  ds_->FieldByName("IMPORTE").SetScaled(-123455, 4);
  ds_->Post();
  tr_->CommitRetaining();
  EXPECT_EQ(Scalar("select IMPORTE from PAC where HISTORIA = 5").toDouble(), 0.3);
  EXPECT_EQ(Scalar("select cast(IMPORTE * 100 as integer) from PAC where HISTORIA = 6").toInt(), -1235);
  // The blob holds exactly the bytes shown, the CRLF line break included.
  EXPECT_EQ(Scalar("select NOTAS from PAC where HISTORIA = 5").toByteArray(),
            QByteArray("L\xEDnea 1\r\nL\xEDnea 2 \x80"));
  EXPECT_TRUE(ds_->Locate("HISTORIA", 6));
  // The buffered row reads back at two decimals with the same rounding as the stored value.
  EXPECT_EQ(ds_->FieldByName("IMPORTE").AsScaled(2), -1235);
}

TEST_F(DataSetTest, EditPostWritesOnlyTheChangedColumns) {
  OpenAll();
  ds_->Next();
  ASSERT_EQ(Historia(), 2);
  // Someone else changes another column of the same row after we read it.
  Other("update PAC set POBLACION = 'Lugo' where HISTORIA = 2");
  ds_->Edit();
  EXPECT_EQ(ds_->State(), db::DsState::Edit);
  EXPECT_FALSE(ds_->Modified());
  ds_->FieldByName("NOMBRE").SetString("Beatriz");
  ds_->FieldByName("IMPORTE").SetScaled(2575, 2);
  ds_->Post();
  EXPECT_EQ(ds_->FieldByName("NOMBRE").AsString(), "Beatriz");
  // Post does not reread the row, so the POBLACION written by the other user is not seen here.
  EXPECT_EQ(ds_->FieldByName("POBLACION").AsString(), "León");  // our copy, until Refresh
  tr_->Commit();

  // Lugo survives because the update names only NOMBRE and IMPORTE; writing every column would
  // have put León back.
  EXPECT_EQ(
      Scalar("select NOMBRE || '/' || POBLACION || '/' || IMPORTE from PAC where HISTORIA = 2").toString(),
      "Beatriz/Lugo/25.75");
  EXPECT_EQ(Scalar("select NOMBRE from PAC where HISTORIA = 1").toString(), "Ana");

  // Edit without changes writes nothing, so it cannot conflict either.
  Other("delete from PAC where HISTORIA = 3");
  // The row was deleted elsewhere, but with no field set the Post sends no update, so nothing can
  // fail.
  ds_->Last();
  ds_->Edit();
  ds_->Post();
  EXPECT_EQ(ds_->State(), db::DsState::Browse);

  // Moving away from an edited row posts it.
  ds_->First();
  ds_->Edit();
  ds_->FieldByName("NOMBRE").SetString("Anabel");
  // Leaving an edited row posts it first, so State returns to Browse and the commit below saves
  // Anabel.
  ds_->Next();
  EXPECT_EQ(ds_->State(), db::DsState::Browse);
  tr_->Commit();
  EXPECT_EQ(Scalar("select NOMBRE from PAC where HISTORIA = 1").toString(), "Anabel");
}

TEST_F(DataSetTest, DeleteRemovesTheRowAndMovesToTheNext) {
  OpenAll();
  int after = 0;
  ds_->AfterDelete = [&](db::DataSet&) { ++after; };
  ds_->Next();
  // Deleting Bea leaves the cursor on the row that followed, Carlos.
  ds_->Delete();
  EXPECT_EQ(after, 1);
  EXPECT_EQ(ds_->RecordCount(), 2);
  EXPECT_EQ(Historia(), 3);
  ds_->Delete();  // the last one: the cursor goes back
  EXPECT_EQ(Historia(), 1);
  EXPECT_EQ(ds_->RecordCount(), 1);
  // Deleting the only row left empties the dataset and leaves Eof set.
  ds_->Delete();
  EXPECT_TRUE(ds_->IsEmpty());
  EXPECT_TRUE(ds_->Eof());
  EXPECT_EQ(CatchDbError([&] { ds_->Delete(); }).ClassName(), QLatin1String(db::kClientError));
  // Count runs outside tr_, so the three deletes stay unseen until the commit.
  EXPECT_EQ(Count("PAC"), 3);  // not committed
  tr_->Commit();
  EXPECT_EQ(Count("PAC"), 0);
}

TEST_F(DataSetTest, CancelDropsTheChanges) {
  OpenAll();
  ds_->Edit();
  ds_->FieldByName("NOMBRE").SetString("Otra");
  // Cancel restores the values the row had when Edit began.
  ds_->Cancel();
  EXPECT_EQ(ds_->State(), db::DsState::Browse);
  EXPECT_FALSE(ds_->Modified());
  EXPECT_EQ(ds_->FieldByName("NOMBRE").AsString(), "Ana");

  ds_->Last();
  ds_->Append();
  ds_->FieldByName("HISTORIA").SetInt(9);
  // Cancelling an Append drops the pending row, leaving three rows and the cursor back on the row
  // Append started from.
  ds_->Cancel();
  EXPECT_EQ(ds_->RecordCount(), 3);
  EXPECT_EQ(Historia(), 3);
  // Writing outside Edit or Insert is refused.
  EXPECT_EQ(CatchDbError([&] { ds_->FieldByName("NOMBRE").SetString("x"); }).ClassName(),
            QLatin1String(db::kClientError));
  // Post with nothing being edited is refused the same way.
  EXPECT_EQ(CatchDbError([&] { ds_->Post(); }).ClassName(), QLatin1String(db::kClientError));
  tr_->Commit();
  EXPECT_EQ(Count("PAC"), 3);
  EXPECT_EQ(Scalar("select NOMBRE from PAC where HISTORIA = 1").toString(), "Ana");
}

TEST_F(DataSetTest, Locate) {
  OpenAll();
  struct Case {
    const char* field;
    QVariant value;
    // Expected HISTORIA after Locate; each case starts from RecNo 1, which holds HISTORIA 2.
    int historia;  // 0: not found, the cursor stays
  };
  // Matching ignores case ("bea", "cádiz") and converts between types ("3" finds key 3, 20 finds
  // Bea's 20.00, 0.3 finds Carlos), but it needs the whole value ("Be" fails) and a NULL search
  // value finds nothing.
  const Case cases[] = {
      {"NOMBRE", "bea", 2},      {"POBLACION", QStringLiteral("cádiz"), 3},
      {"HISTORIA", 1, 1},        {"HISTORIA", "3", 3},
      {"IMPORTE", 20, 2},        {"IMPORTE", 0.3, 3},
      {"NOMBRE", "Be", 0},       {"HISTORIA", 7, 0},
      {"NOMBRE", QVariant(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value.toString().toStdString());
    ds_->MoveTo(1);
    EXPECT_EQ(ds_->Locate(c.field, c.value), c.historia != 0);
    // A failed Locate leaves the cursor on HISTORIA 2, where MoveTo put it.
    EXPECT_EQ(Historia(), c.historia ? c.historia : 2);
  }
  EXPECT_EQ(CatchDbError([&] { ds_->Locate("NADA", 1); }).ClassName(), QLatin1String(db::kClientError));
}

TEST_F(DataSetTest, RefreshReadsAgainAndKeepsTheCurrentKey) {
  OpenAll();
  ds_->Next();
  // Key 0 sorts ahead of the rest, so after Refresh Bea's key 2 moves from RecNo 1 to RecNo 2.
  Other("insert into PAC (HISTORIA, NOMBRE) values (0, 'Primero')");
  Other("update PAC set NOMBRE = 'Bea M.' where HISTORIA = 2");
  // Refresh reruns the query and returns to the row with the key it was on, picking up the other
  // user's new name.
  ds_->Refresh();
  EXPECT_EQ(ds_->RecordCount(), 4);
  EXPECT_EQ(Historia(), 2);
  EXPECT_EQ(ds_->RecNo(), 2);
  EXPECT_EQ(ds_->FieldByName("NOMBRE").AsString(), "Bea M.");

  // The current row gone: back to the first.
  Other("delete from PAC where HISTORIA = 2");
  // With key 2 gone, Refresh falls back to RecNo 0, which is now HISTORIA 0.
  ds_->Refresh();
  EXPECT_EQ(ds_->RecordCount(), 3);
  EXPECT_EQ(ds_->RecNo(), 0);
  EXPECT_EQ(Historia(), 0);
}

TEST_F(DataSetTest, ARefreshThatFailsHalfwayLeavesAUsableCursor) {
  // X divides by the name's length, so a row with an empty name makes the server fail while the
  // rows are being read.
  ds_->Open("select HISTORIA, NOMBRE, 10 / char_length(NOMBRE) as X from PAC order by HISTORIA");
  ds_->Last();
  ASSERT_EQ(Historia(), 3);
  Other("update PAC set NOMBRE = '' where HISTORIA = 2");  // its row now fails to compute
  EXPECT_TRUE(CatchDbError([&] { ds_->Refresh(); }).IsServerError());
  ASSERT_TRUE(ds_->Active());
  // However many rows were read before the error, the dataset stays open with the cursor inside
  // them, on HISTORIA 1 if any were read, and it reads no further.
  EXPECT_LT(ds_->RecNo(), ds_->RecordCount());
  if (ds_->RecordCount() > 0) {
    EXPECT_EQ(Historia(), 1);
  }
  EXPECT_FALSE(ds_->CanFetchMore());
  Other("update PAC set NOMBRE = 'Bea' where HISTORIA = 2");
  // Once the row computes again, Refresh rereads all three rows.
  ds_->Refresh();
  EXPECT_EQ(ds_->RecordCount(), 3);
}

TEST_F(DataSetTest, AnOpenThatFailsHalfwayLeavesItClosedAndEmpty) {
  Other("update PAC set NOMBRE = '' where HISTORIA = 2");
  EXPECT_TRUE(CatchDbError([&] {
                // Row 2 fails on the server during the read, yet the dataset ends closed with no
                // rows kept.
                ds_->Open("select HISTORIA, NOMBRE, 10 / char_length(NOMBRE) as X from PAC order by HISTORIA");
              }).IsServerError());
  EXPECT_FALSE(ds_->Active());
  EXPECT_EQ(ds_->RecordCount(), 0);
  EXPECT_FALSE(ds_->CanFetchMore());
  Other("update PAC set NOMBRE = 'Bea' where HISTORIA = 2");
  // Open with no text reruns the last query.
  ds_->Open();
  EXPECT_EQ(ds_->RecordCount(), 3);
}

TEST_F(DataSetTest, CalculatedFieldFollowsItsRow) {
  // Calculated fields are declared before Open, and FieldCount counts them along with the table's
  // columns.
  ds_->AddCalcField("ETIQUETA");
  ds_->OnCalcFields = [](db::DataSet& d) {
    d.FieldByName("ETIQUETA")
        .SetString(d.FieldByName("NOMBRE").AsString() + " (" + d.FieldByName("POBLACION").AsString() + ")");
  };
  OpenAll();
  EXPECT_EQ(ds_->FieldCount(), 7);
  EXPECT_TRUE(ds_->FieldByName("ETIQUETA").IsCalculated());
  EXPECT_FALSE(ds_->FieldByName("NOMBRE").IsCalculated());
  QStringList labels;
  for (; !ds_->Eof(); ds_->Next()) labels << ds_->FieldByName("ETIQUETA").AsString();
  EXPECT_EQ(labels, (QStringList{"Ana (Ávila)", "Bea (León)", "Carlos (Cádiz)"}));

  ds_->First();
  ds_->Edit();
  ds_->FieldByName("NOMBRE").SetString("Ana María");
  ds_->Post();
  // Post recomputes the calculated field from the new NOMBRE.
  EXPECT_EQ(ds_->FieldByName("ETIQUETA").AsString(), "Ana María (Ávila)");

  ds_->Append();
  ds_->FieldByName("HISTORIA").SetInt(8);
  ds_->FieldByName("NOMBRE").SetString("Eva");
  ds_->FieldByName("POBLACION").SetString("Soria");
  ds_->Post();  // the calculated column is not written
  EXPECT_EQ(ds_->FieldByName("ETIQUETA").AsString(), "Eva (Soria)");
  tr_->Commit();
  EXPECT_EQ(Count("PAC", "NOMBRE = 'Eva'"), 1);
}

TEST_F(DataSetTest, BeforePostThrowingWritesNothing) {
  OpenAll();
  ds_->BeforePost = [](db::DataSet& d) {
    // Throwing here stops Post before anything is written.
    if (d.FieldByName("NOMBRE").AsString().isEmpty()) throw db::Error("Falta el nombre", db::kClientError);
  };
  int afterPost = 0;
  ds_->AfterPost = [&](db::DataSet&) { ++afterPost; };

  ds_->Append();
  ds_->FieldByName("HISTORIA").SetInt(4);
  const db::Error e = CatchDbError([&] { ds_->Post(); });
  EXPECT_EQ(e.Message(), "Falta el nombre");
  // The thrown error leaves the row in Insert with its values, so it can be completed and posted
  // again.
  EXPECT_EQ(ds_->State(), db::DsState::Insert);  // still editing: the user can fix it
  EXPECT_EQ(ds_->RecordCount(), 3);
  ds_->FieldByName("NOMBRE").SetString("Dani");
  ds_->Post();
  // AfterPost ran only for the post that succeeded.
  EXPECT_EQ(afterPost, 1);

  ds_->First();
  ds_->Edit();
  ds_->FieldByName("NOMBRE").SetString("");
  EXPECT_EQ(CatchDbError([&] { ds_->Post(); }).Message(), "Falta el nombre");
  ds_->Cancel();
  EXPECT_EQ(afterPost, 1);
  tr_->Commit();
  EXPECT_EQ(Scalar("select list(NOMBRE, ',') from (select NOMBRE from PAC order by HISTORIA)").toString(),
            "Ana,Bea,Carlos,Dani");
}

TEST_F(DataSetTest, BlobsAreReadWhenAsked) {
  OpenAll();
  // RowText reads a buffered row without moving the cursor; an unvisited row's blob has not been
  // read, so NOTAS shows a placeholder.
  EXPECT_EQ(ds_->RowText(2, ds_->FieldIndex("NOTAS")), "(BLOB)");  // nothing read yet
  ds_->Last();
  // Visiting the row reads its blob; AsString gives the text and AsBytes the stored bytes.
  EXPECT_EQ(ds_->FieldByName("NOTAS").AsString(), QStringLiteral("Nota de Carlos: ñ €"));
  EXPECT_EQ(ds_->FieldByName("NOTAS").AsBytes(), QByteArray("Nota de Carlos: \xF1 \x80"));
  // Once read, the blob also shows through RowText.
  EXPECT_EQ(ds_->RowText(2, ds_->FieldIndex("NOTAS")), QStringLiteral("Nota de Carlos: ñ €"));
  ds_->Prior();
  EXPECT_TRUE(ds_->FieldByName("NOTAS").IsNull());
  // Still readable once the transaction that read the rows has ended.
  tr_->Commit();
  EXPECT_EQ(ds_->RowValue(0, ds_->FieldIndex("NOTAS")).toByteArray(), QByteArray("Nota de Ana"));
}

TEST_F(DataSetTest, UpdatingARowDeletedMeanwhileFails) {
  OpenAll();
  // Ana is deleted in another transaction after the dataset has read her row.
  Other("delete from PAC where HISTORIA = 1");
  ds_->Edit();
  ds_->FieldByName("NOMBRE").SetString("Ana B.");
  // Only the fact of the failure is checked here, not its message.
  const db::Error e = CatchDbError([&] { ds_->Post(); });
  EXPECT_FALSE(e.Message().isEmpty());
  // A failed Post keeps Edit and the input, and Cancel brings back the values that were read.
  EXPECT_EQ(ds_->State(), db::DsState::Edit);
  ds_->Cancel();
  EXPECT_EQ(ds_->FieldByName("NOMBRE").AsString(), "Ana");
  tr_->Commit();
  EXPECT_EQ(Count("PAC", "HISTORIA = 1"), 0);
}

// Expected text for every post or delete refused because of a concurrent change or a row lock.
constexpr const char* kChangedByOther = "El registro ha sido modificado o borrado por otro usuario.";

// A field set to the value it already holds is no change: it is not written, so another user's
// change of that column meanwhile survives. Any other value is written.
TEST_F(DataSetTest, OnlyRealChangesAreWritten) {
  using Set = std::function<void(db::DsField)>;
  struct Case {
    const char* field;
    Set set;
    QVariant theirs;  // another user's value, committed after we read the row
  };
  // Each set gives the value the row already holds, in another form: 10.50 as 1050 with two
  // decimals, as 105 with one, as the double 10.5 or as "10,50"; the date as a QDate, a midnight
  // QDateTime or "06/05/2024".
  const Case same[] = {
      {"NOMBRE", [](db::DsField f) { f.SetString("Ana"); }, "Anita"},
      {"IMPORTE", [](db::DsField f) { f.SetScaled(1050, 2); }, 7},
      {"IMPORTE", [](db::DsField f) { f.SetScaled(105, 1); }, 7},
      {"IMPORTE", [](db::DsField f) { f.SetDouble(10.5); }, 7},
      {"IMPORTE", [](db::DsField f) { f.SetString("10,50"); }, 7},
      {"ALTA", [](db::DsField f) { f.SetDate(QDate(2024, 5, 6)); }, QDate(2025, 1, 1)},
      {"ALTA", [](db::DsField f) { f.SetDateTime(QDateTime(QDate(2024, 5, 6), QTime(0, 0))); }, QDate(2025, 1, 1)},
      {"ALTA", [](db::DsField f) { f.SetString("06/05/2024"); }, QDate(2025, 1, 1)},
      {"POBLACION", [](db::DsField f) { f.Clear(); }, "Lugo"},  // NULL -> NULL
      {"NOTAS", [](db::DsField f) { f.SetString("Nota de Ana"); }, "Otra nota"},
      {"NOTAS", [](db::DsField f) { f.SetBytes("Nota de Ana"); }, "Otra nota"},
      {"HISTORIA", [](db::DsField f) { f.SetString("1"); }, QVariant()},
  };
  // Puts row 1 back to known values, with POBLACION NULL, and reopens so that the dataset reads
  // them before the other user's change.
  const auto reset = [&] {
    Other("update PAC set NOMBRE='Ana', POBLACION=null, IMPORTE=10.5, ALTA='2024-05-06', NOTAS='Nota de Ana' "
          "where HISTORIA = 1");
    OpenAll();
  };
  for (const Case& c : same) {
    SCOPED_TRACE(c.field);
    reset();
    // The other user's value is committed after our read; the HISTORIA case has none.
    if (!c.theirs.isNull()) Other(QStringLiteral("update PAC set %1 = ? where HISTORIA = 1").arg(c.field), {c.theirs});
    ds_->Edit();
    c.set(ds_->FieldByName(c.field));
    ds_->Post();
    EXPECT_EQ(ds_->State(), db::DsState::Browse);
    tr_->Commit();
    if (!c.theirs.isNull()) {
      // Their value is still there, so our Post wrote nothing to that column.
      EXPECT_EQ(Count("PAC", QStringLiteral("HISTORIA = 1 and %1 = ?").arg(c.field), {c.theirs}), 1);
    }
  }

  // Different values are written: '' is not NULL, case counts, one cent counts.
  const std::pair<const char*, Set> changes[] = {
      {"POBLACION = ''", [](db::DsField f) { f.SetString(""); }},
      {"NOMBRE = 'ana'", [](db::DsField f) { f.SetString("ana"); }},
      {"IMPORTE = 10.51", [](db::DsField f) { f.SetDouble(10.51); }},
      {"ALTA is null", [](db::DsField f) { f.SetDate(QDate()); }},
      {"NOTAS = 'Nota de ana'", [](db::DsField f) { f.SetString("Nota de ana"); }},
  };
  for (const auto& [where, set] : changes) {
    SCOPED_TRACE(where);
    reset();
    // The column to set is the first word of the where clause.
    ds_->Edit();
    set(ds_->FieldByName(QString::fromLatin1(where).section(QLatin1Char(' '), 0, 0)));
    ds_->Post();
    tr_->Commit();
    // The where clause matches only if our value was written.
    EXPECT_EQ(Count("PAC", QStringLiteral("HISTORIA = 1 and ") + where), 1);
  }
}

// A column we write that another user changed (or a row they deleted) since we read it: the post
// is refused and our input stays, ready to cancel or retry. Columns they did not touch are fine.
TEST_F(DataSetTest, AConcurrentChangeOfAWrittenColumnIsRefused) {
  OpenAll();
  // The other user changes NOMBRE and NOTAS after our read but leaves POBLACION alone.
  Other("update PAC set NOMBRE = 'Anita', NOTAS = 'Su nota' where HISTORIA = 1");
  for (const char* field : {"NOMBRE", "NOTAS"}) {
    SCOPED_TRACE(field);
    ds_->Edit();
    ds_->FieldByName("POBLACION").SetString("Toledo");
    ds_->FieldByName(field).SetString("Mía");
    // One changed column is enough to refuse the whole post, POBLACION included.
    const db::Error e = CatchDbError([&] { ds_->Post(); });
    EXPECT_EQ(e.Message(), kChangedByOther);
    EXPECT_EQ(ds_->State(), db::DsState::Edit);
    EXPECT_EQ(ds_->FieldByName(field).AsString(), "Mía");
    EXPECT_EQ(ds_->FieldByName("POBLACION").AsString(), "Toledo");
    ds_->Cancel();
  }
  // Their columns left alone: ours is written and theirs survive; a second edit in a row works.
  ds_->Edit();
  ds_->FieldByName("POBLACION").SetString("Toledo");
  ds_->Post();
  ds_->Edit();
  ds_->FieldByName("POBLACION").SetString("Segovia");
  ds_->Post();
  tr_->Commit();
  EXPECT_EQ(Scalar("select NOMBRE || '/' || POBLACION || '/' || NOTAS from PAC where HISTORIA = 1").toString(),
            "Anita/Segovia/Su nota");

  // An appended row knows its defaults: editing one of them is no conflict.
  ds_->Append();
  ds_->FieldByName("HISTORIA").SetInt(7);
  ds_->Post();
  // The posted row shows the default Madrid, so the dataset knows the defaults of the row it
  // inserted.
  EXPECT_EQ(ds_->FieldByName("POBLACION").AsString(), "Madrid");
  ds_->Edit();
  ds_->FieldByName("POBLACION").SetString("Teruel");
  ds_->FieldByName("IMPORTE").SetInt(3);
  // POBLACION and IMPORTE both got defaults; changing them is not taken as a conflict.
  ds_->Post();
  tr_->Commit();
  EXPECT_EQ(Count("PAC", "HISTORIA = 7 and POBLACION = 'Teruel' and IMPORTE = 3"), 1);

  // Deleted by someone else.
  ASSERT_TRUE(ds_->Locate("HISTORIA", 2));
  Other("delete from PAC where HISTORIA = 2");
  ds_->Edit();
  ds_->FieldByName("NOMBRE").SetString("Bea B.");
  // A row deleted elsewhere gives the same message, and the input stays.
  EXPECT_EQ(CatchDbError([&] { ds_->Post(); }).Message(), kChangedByOther);
  EXPECT_EQ(ds_->FieldByName("NOMBRE").AsString(), "Bea B.");
  ds_->Cancel();
}

TEST_F(DataSetTest, DeletingARowChangedOrDeletedMeanwhileIsRefused) {
  OpenAll();
  // Row 1 is changed and row 2 deleted by the other user after our read.
  Other("update PAC set IMPORTE = 11 where HISTORIA = 1");
  Other("delete from PAC where HISTORIA = 2");
  for (int h : {1, 2}) {
    SCOPED_TRACE(h);
    ASSERT_TRUE(ds_->Locate("HISTORIA", h));
    // Delete is refused for both rows; the buffer keeps all three rows and the cursor stays.
    EXPECT_EQ(CatchDbError([&] { ds_->Delete(); }).Message(), kChangedByOther);
    EXPECT_EQ(ds_->RecordCount(), 3);
    EXPECT_EQ(Historia(), h);
  }
  // Read again, the changed row can go; a row whose blob was read and edited by us goes as well.
  ds_->Refresh();
  ASSERT_TRUE(ds_->Locate("HISTORIA", 1));
  ds_->Delete();
  ASSERT_TRUE(ds_->Locate("HISTORIA", 3));
  ds_->Edit();
  ds_->FieldByName("NOTAS").SetString("Nueva");
  ds_->FieldByName("IMPORTE").SetScaled(1234, 2);
  ds_->Post();
  // Row 3's posted changes, blob included, do not block its delete.
  ds_->Delete();
  tr_->Commit();
  EXPECT_EQ(Count("PAC"), 0);
}

// A row held by another workstation's open transaction is the same situation for the user.
TEST_F(DataSetTest, ARowLockedByAnotherTransactionGivesTheSameMessage) {
  OpenAll();
  // This transaction updates row 1 and stays open, holding the row.
  db::Transaction other(db_, db::TxMode::ReadCommitted);
  db::Query(other, "update PAC set NOMBRE = 'Anita' where HISTORIA = 1").Execute();
  ds_->Edit();
  ds_->FieldByName("NOMBRE").SetString("Ana B.");
  // A row held by an open transaction is reported with the same message as a concurrent change.
  EXPECT_EQ(CatchDbError([&] { ds_->Post(); }).Message(), kChangedByOther);
  EXPECT_EQ(ds_->State(), db::DsState::Edit);
  EXPECT_EQ(ds_->FieldByName("NOMBRE").AsString(), "Ana B.");
  ds_->Cancel();
  EXPECT_EQ(CatchDbError([&] { ds_->Delete(); }).Message(), kChangedByOther);
  // Rolling back releases the row.
  other.Rollback();
  // Released: the retry goes through.
  ds_->Edit();
  ds_->FieldByName("NOMBRE").SetString("Ana B.");
  ds_->Post();
  tr_->Commit();
  EXPECT_EQ(Scalar("select NOMBRE from PAC where HISTORIA = 1").toString(), "Ana B.");
}

// What bound controls hear: each state change, fields written while editing, the moment before a
// post writes (a pending value written there is saved), and the dataset going away.
TEST_F(DataSetTest, ObserversHearStatesFieldsPostsAndTheEnd) {
  // Records state and field events as text and ignores the row events. Each state is printed as
  // int(DsState); the sequence below shows 1 for Browse, 2 for Edit, 3 for Insert and 0 after
  // Close.
  struct Log : db::DataSetObserver {
    db::DataSet* ds = nullptr;
    QStringList events;
    void DataSetReset() override {}
    void RowChanged(int) override {}
    void RowInserted(int) override {}
    void RowRemoved(int) override {}
    void StateChanged(db::DsState s) override { events << QStringLiteral("state%1").arg(int(s)); }
    void FieldChanged(int f) override { events << QStringLiteral("field%1").arg(f); }
    void UpdateRecord() override {
      events << "update";
      // A field written during UpdateRecord in Edit still goes into that post.
      if (ds->State() == db::DsState::Edit) ds->FieldByName("NOMBRE").SetString("Ana B.");
    }
    void DataSetDestroying() override { events << "gone"; }
  } log;
  log.ds = ds_.get();
  // Sets HISTORIA on Append, which is why field0 shows up before the Insert state change.
  ds_->OnNewRecord = [](db::DataSet& d) { d.FieldByName("HISTORIA").SetInt(4); };
  ds_->AddObserver(&log);
  OpenAll();
  ds_->Edit();
  ds_->Post();
  ds_->Append();
  ds_->FieldByName("NOMBRE").SetString("Dora");
  ds_->Post();
  ds_->Edit();
  ds_->Cancel();
  ds_->Close();
  // Open gives state1; Edit state2; Post gives update, the NOMBRE write as field1, then state1;
  // Append gives field0 then state3; NOMBRE field1; Post update and state1; Edit and Cancel state2
  // and state1; Close state0.
  EXPECT_EQ(log.events, (QStringList{"state1", "state2", "update", "field1", "state1", "field0", "state3", "field1",
                                     "update", "state1", "state2", "state1", "state0"}));
  tr_->Commit();
  // The test set no field in that first Edit, yet the row was written, because UpdateRecord set
  // NOMBRE.
  EXPECT_EQ(Count("PAC", "HISTORIA = 1 and NOMBRE = 'Ana B.'"), 1);
  EXPECT_EQ(Count("PAC", "HISTORIA = 4 and NOMBRE = 'Dora'"), 1);
  log.events.clear();
  ds_.reset();
  // Destroying the dataset tells the observer, so it can stop using the dataset.
  EXPECT_EQ(log.events, QStringList{"gone"});
}

}  // namespace

// Rows read a packet at a time: the cursor stays open until the last row, Next/Locate/Last read
// on, Refresh keeps the row, and a hard commit stops the reading with the rows read so far.
TEST_F(DataSetTest, FetchOnDemandReadsRowsAsTheyAreNeeded) {
  // Ten rows in all, so packets of three read 3, 6, 9 and then 10 rows.
  for (int h = 4; h <= 10; ++h) Exec("insert into PAC (HISTORIA, NOMBRE) values (?, ?)", {h, QStringLiteral("P%1").arg(h)});
  int calcs = 0;
  // An integer calculated field, computed once for each row as the row arrives.
  ds_->AddCalcField("DOBLE", db::FieldType::Integer);
  ds_->OnCalcFields = [&](db::DataSet& d) {
    ++calcs;
    d.FieldByName("DOBLE").SetInt(d.FieldByName("HISTORIA").AsInt() * 2);
  };
  ds_->SetFetchOnDemand(3);
  OpenAll();
  EXPECT_EQ(ds_->RecordCount(), 3);
  // Only the rows read so far have been computed.
  EXPECT_EQ(calcs, 3);
  EXPECT_TRUE(ds_->CanFetchMore());
  // The third Next needs RecNo 3, which is past the first packet, so a second packet is read and
  // the cursor lands on HISTORIA 4.
  for (int i = 0; i < 3; ++i) ds_->Next();
  EXPECT_EQ(Historia(), 4);
  EXPECT_EQ(ds_->FieldByName("DOBLE").AsInt(), 8);
  EXPECT_EQ(ds_->RecordCount(), 6);

  // Locate reads packets until key 8 turns up in the third, leaving 9 rows.
  ASSERT_TRUE(ds_->Locate("HISTORIA", 8));
  EXPECT_EQ(ds_->RecordCount(), 9);
  // A missing key makes Locate read to the end, which finishes the reading at 10 rows.
  EXPECT_FALSE(ds_->Locate("HISTORIA", 99));
  EXPECT_FALSE(ds_->CanFetchMore());
  EXPECT_EQ(ds_->RecordCount(), 10);

  // Reopening starts over with one packet; Last reads the rest.
  ds_->Open();
  ds_->Last();
  EXPECT_EQ(Historia(), 10);
  EXPECT_EQ(ds_->RecordCount(), 10);

  ds_->Open();
  ds_->Locate("HISTORIA", 7);
  // Refresh starts again at the first packet and reads on until it finds key 7.
  ds_->Refresh();  // the row is beyond the first packet
  EXPECT_EQ(Historia(), 7);

  ds_->Open();
  ds_->Next();
  ds_->Edit();
  ds_->FieldByName("NOMBRE").SetString("Beatriz");
  ds_->Post();
  tr_->CommitRetaining();  // the cursor survives a retained commit
  // Three rows are buffered, and the next packet brings three more.
  EXPECT_EQ(ds_->FetchMore(), 3);
  tr_->Commit();
  // A hard commit ends the reading: no more rows can come, and the six already read stay.
  EXPECT_FALSE(ds_->CanFetchMore());
  EXPECT_EQ(ds_->FetchMore(), 0);
  EXPECT_EQ(ds_->RecordCount(), 6);
  // A new transaction must be started before the dataset can open again.
  tr_->Start();
  ds_->Open();
  ds_->FetchAll();
  EXPECT_EQ(ds_->RecordCount(), 10);
  ASSERT_TRUE(ds_->Locate("HISTORIA", 2));
  // Beatriz was saved by the retaining commit.
  EXPECT_EQ(ds_->FieldByName("NOMBRE").AsString(), "Beatriz");
}
