#pragma once
// A program folder with the real databases, one connection and transaction on clinora.db,
// and a shown, active top-level window to put controls in (focus needs an active window).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "core/db/database.h"
#include "core/db/dataset.h"
#include "core/db/query.h"
#include "testenv.h"

class DataLinkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Open(folder_.File("clinora.db"));
    tr_ = std::make_unique<db::Transaction>(db_);
    window_ = std::make_unique<QWidget>();
    layout_ = new QVBoxLayout(window_.get());
  }
  void TearDown() override {
    window_.reset();
    if (tr_->Active()) tr_->Rollback();
    tr_.reset();
    db_.Close();
  }
  void Exec(const QString& sql, const std::vector<QVariant>& params = {}) {
    db::Query q(*tr_, sql);
    q.BindAll(params);
    q.Execute();
  }
  QVariant Value(const QString& sql, const std::vector<QVariant>& params = {}) {
    db::Query q(*tr_, sql);
    q.BindAll(params);
    q.Open();
    return q.Eof() ? QVariant() : q.Fields(0).AsVariant();
  }
  // Adds w to the window; the first call shows and activates it.
  template <class W>
  W* Add(W* w) {
    layout_->addWidget(w);
    if (!window_->isVisible()) {
      window_->show();
      QApplication::setActiveWindow(window_.get());
      EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    return w;
  }
  void Focus(QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }

  TestProgramFolder folder_;
  db::Database db_;
  std::unique_ptr<db::Transaction> tr_;
  std::unique_ptr<QWidget> window_;
  QVBoxLayout* layout_ = nullptr;
};
