/*
 * Tests the database upgrade step that adds the unique index on series and invoice number. The
 * index is expected only when the stored invoices hold no repeated number within a series. Each
 * helper opens its own transaction on the database, so every step is committed before the next one
 * reads it.
 */
#include <gtest/gtest.h>

#include "core/db/query.h"
#include "core/msgbox.h"
#include "core/upgrade.h"
#include "testenv.h"

namespace {

// Runs one statement in a snapshot transaction and commits it, so that later steps and
// `UpgradeMainDatabase` can see the change.
void Exec(db::Database& d, const QString& sql) {
  db::Transaction tr(d, db::TxMode::Snapshot);
  db::Query(tr, sql).Execute();
  tr.Commit();
}
// Returns the first column of the first row as an integer, read in a read-only transaction.
int Count(db::Database& d, const QString& sql) {
  db::Transaction tr(d, db::TxMode::ReadOnly);
  db::Query q(tr, sql);
  q.Open();
  return q.Fields(0).AsInt();
}
// Counts the unique index by name in the system table: 1 when it exists, 0 when it does not.
const char* kIndice = "select count(*) from rdb$indices where rdb$index_name='FRACAB_SERIE_FACTURA' and rdb$unique_flag=1";

// An older database gets the unique invoice number once no number repeats in its series.
TEST(Estructura, TheUniqueInvoiceNumberComesWhenNoNumberRepeats) {
  TestProgramFolder folder;
  db::Database d;
  d.Open(folder.File("clinora.db"));
  EXPECT_EQ(Count(d, kIndice), 1);  // a new database has it
  // The index is dropped to turn the database back into an older one before the duplicate rows are
  // inserted.
  Exec(d, "drop index FRACAB_SERIE_FACTURA");
  Exec(d, "insert into fracab (id,idempresa,idseguro,idvisita,serie,factura) values (1,1,1,1,'A',5)");
  // Series A number 5 now appears twice, once under company 1 and once under company 2, so the
  // check spans every company.
  Exec(d, "insert into fracab (id,idempresa,idseguro,idvisita,serie,factura) values (2,2,1,1,'A',5)");
  MessageRecorder rec;
  // With the duplicate in place the upgrade neither adds the index nor shows a message.
  UpgradeMainDatabase(d);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("\n").toStdString();
  EXPECT_EQ(Count(d, kIndice), 0);  // the start goes on without it
  Exec(d, "update fracab set factura=6 where id=2");
  // After the duplicate is renumbered to 6 the upgrade creates the index.
  UpgradeMainDatabase(d);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("\n").toStdString();
  EXPECT_EQ(Count(d, kIndice), 1);
  // A second series-A number 6 is now rejected by the database itself, as a thrown `db::Error`.
  EXPECT_THROW(Exec(d, "insert into fracab (id,idempresa,idseguro,idvisita,serie,factura) values (3,1,1,1,'A',6)"), db::Error);
  d.Close();
}

}  // namespace
