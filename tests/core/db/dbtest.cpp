/*
 * Gives each test a newly created database in a temporary folder, closed on teardown. The helpers
 * each run one statement in a transaction of their own: Exec commits a snapshot write, Scalar
 * reads read-only, and Count builds its query from the table name and an optional where clause.
 */
#include "dbtest.h"

void DbTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  db_.Create(DbPath());
}

void DbTest::TearDown() { db_.Close(); }

void DbTest::Exec(const QString& sql, const std::vector<QVariant>& params) {
  db::Transaction tr(db_, db::TxMode::Snapshot);
  db::Query q(tr, sql);
  q.BindAll(params);
  q.Execute();
  tr.Commit();
}

QVariant DbTest::Scalar(const QString& sql, const std::vector<QVariant>& params) {
  db::Transaction tr(db_, db::TxMode::ReadOnly);
  db::Query q(tr, sql);
  q.BindAll(params);
  q.Open();
  // No row gives a null QVariant, which Count turns into 0.
  if (q.Eof()) return {};
  return q.Fields(0).AsVariant();
}

qint64 DbTest::Count(const QString& table, const QString& where, const std::vector<QVariant>& params) {
  return Scalar("select count(*) from " + table + (where.isEmpty() ? QString() : " where " + where), params)
      .toLongLong();
}
