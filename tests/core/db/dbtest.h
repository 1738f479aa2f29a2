#pragma once
// A fresh database file per test, made by the layer's own creation code.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVariant>
#include <vector>

#include "core/db/database.h"
#include "core/db/query.h"
#include "tests/core/qtprint.h"

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs one statement in a transaction of its own and commits it.
  void Exec(const QString& sql, const std::vector<QVariant>& params = {});
  // First column of the first row, read in a transaction of its own.
  QVariant Scalar(const QString& sql, const std::vector<QVariant>& params = {});
  qint64 Count(const QString& table, const QString& where = {}, const std::vector<QVariant>& params = {});

  QString DbPath() const { return dir_.filePath("test.fdb"); }

  QTemporaryDir dir_;
  db::Database db_;
};

// Runs body and returns the db::Error it threw; fails the test when nothing was thrown.
template <class F>
db::Error CatchDbError(F&& body) {
  try {
    body();
  } catch (const db::Error& e) {
    return e;
  }
  ADD_FAILURE() << "no db::Error was thrown";
  return db::Error({}, {});
}
