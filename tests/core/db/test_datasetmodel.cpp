// The table model over a DataSet, checked by Qt's own model tester.
#include <QSignalSpy>
#include <QBrush>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>

#include "core/db/datasetmodel.h"
#include "dbtest.h"

namespace {

// Collects what QAbstractItemModelTester reports.
class ModelTestLog {
 public:
  // Collection uses Qt's process-wide message handler; the handler installed before is kept so the
  // destructor can put it back.
  ModelTestLog() {
    messages_ = &lines_;
    previous_ = qInstallMessageHandler(&Handler);
  }
  // Puts the previous handler back and stops collection.
  ~ModelTestLog() {
    qInstallMessageHandler(previous_);
    messages_ = nullptr;
  }
  const QStringList& Lines() const { return lines_; }

 private:
  // Qt passes the handler no user data, so it reaches the list through the static pointer. It
  // keeps only messages in categories starting with qt.modeltest and passes nothing on to the
  // previous handler.
  static void Handler(QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
    if (messages_ && ctx.category && QByteArray(ctx.category).startsWith("qt.modeltest")) *messages_ << msg;
  }
  static inline QStringList* messages_ = nullptr;
  QStringList lines_;
  QtMessageHandler previous_ = nullptr;
};

// The same three rows for each test: Peña has a NULL date and amount, and D'Angelo has a quote
// inside the name. The dataset is opened in SetUp.
class DataSetModelTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Exec(
        "create table PAC (HISTORIA integer not null primary key, NOMBRE varchar(30), FNACI date, "
        "IMPORTE numeric(9,2))");
    Exec("insert into PAC values (1, 'Muñoz', '1970-05-17', 12.5)");
    Exec("insert into PAC values (2, 'Peña', null, null)");
    Exec("insert into PAC values (3, 'D''Angelo', '2001-01-02', -3)");
    tr_ = std::make_unique<db::Transaction>(db_);
    ds_ = std::make_unique<db::DataSet>(*tr_, "PAC", "HISTORIA");
    ds_->Open("select HISTORIA, NOMBRE, FNACI, IMPORTE from PAC order by HISTORIA");
  }
  void TearDown() override {
    ds_.reset();
    tr_.reset();
    DbTest::TearDown();
  }
  std::unique_ptr<db::Transaction> tr_;
  std::unique_ptr<db::DataSet> ds_;
};

TEST_F(DataSetModelTest, ShowsRowsFieldsAndHeaders) {
  ModelTestLog log;
  db::DataSetModel model(ds_.get());
  // The tester checks the model after each change and reports breaches as warnings, which
  // ModelTestLog collects for the check at the end.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.columnCount(), 4);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "NOMBRE");
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("Muñoz"));
  // Display text uses day/month/year dates and a decimal comma, and NULL shows as empty text.
  EXPECT_EQ(model.data(model.index(0, 2)).toString(), "17/05/1970");
  EXPECT_EQ(model.data(model.index(0, 3)).toString(), "12,5");
  EXPECT_EQ(model.data(model.index(2, 1)).toString(), "D'Angelo");
  EXPECT_EQ(model.data(model.index(2, 3)).toString(), "-3");
  EXPECT_EQ(model.data(model.index(1, 2)).toString(), "");
  // EditRole gives typed values: qint64 for the integer key, QDate, a double for the numeric, and
  // an invalid QVariant for NULL.
  EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole), QVariant(qint64(1)));
  EXPECT_EQ(model.data(model.index(0, 2), Qt::EditRole), QVariant(QDate(1970, 5, 17)));
  EXPECT_EQ(model.data(model.index(0, 3), Qt::EditRole), QVariant(12.5));
  EXPECT_FALSE(model.data(model.index(1, 3), Qt::EditRole).isValid());
  EXPECT_FALSE(model.data(model.index(3, 0)).isValid());

  // Each entry names a field, its title and an optional alignment; the model then shows only these
  // columns, in this order.
  model.SetColumns({{"NOMBRE", "Nombre"}, {"HISTORIA", "Historia", Qt::AlignRight | Qt::AlignVCenter}});
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Nombre");
  EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("Peña"));
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), "2");
  EXPECT_EQ(model.data(model.index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignRight | Qt::AlignVCenter);
  // Column 1 shows HISTORIA, which is field 0 of the dataset.
  EXPECT_EQ(model.FieldOfColumn(1), 0);

  // Reopening keeps the chosen columns.
  ds_->Open("select * from PAC where HISTORIA > 1");
  // The chosen columns survive the reopen because their fields still exist.
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Peña"));
  EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join('\n').toStdString();
}

TEST_F(DataSetModelTest, FollowsAppendEditDeleteAndCursor) {
  ModelTestLog log;
  db::DataSetModel model(ds_.get());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // Carries the RecNo the dataset's cursor moved to.
  QSignalSpy current(&model, &db::DataSetModel::CurrentRowChanged);
  // What a view sees while it is told a row is coming or going.
  std::vector<int> countBefore;
  // Both handlers record rowCount at the about-to signals, when it must still give the count from
  // before the change.
  QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted,
                   [&] { countBefore.push_back(model.rowCount()); });
  QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                   [&] { countBefore.push_back(model.rowCount()); });

  ds_->Append();
  ds_->FieldByName("HISTORIA").SetInt(4);
  ds_->FieldByName("NOMBRE").SetString("Eva");
  // The row being appended is not a model row until Post.
  EXPECT_EQ(model.rowCount(), 3);  // nothing shown before Post
  ds_->Post();
  ASSERT_EQ(inserted.count(), 1);
  // rowsInserted carries the first and the last row: the new row goes in at 3, the end.
  EXPECT_EQ(inserted[0][1].toInt(), 3);
  EXPECT_EQ(inserted[0][2].toInt(), 3);
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.data(model.index(3, 1)).toString(), "Eva");
  EXPECT_EQ(current.last()[0].toInt(), 3);

  ds_->MoveTo(1);
  EXPECT_EQ(current.last()[0].toInt(), 1);
  ds_->Edit();
  ds_->FieldByName("NOMBRE").SetString("Peña Gil");
  ds_->Post();
  // Posting the edit signals one dataChanged for the whole row, columns 0 to 3.
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(changed[0][1].toModelIndex().column(), 3);
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("Peña Gil"));

  ds_->Delete();
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 1);
  EXPECT_EQ(model.rowCount(), 3);
  // With row 1 removed, D'Angelo moves up to row 1.
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), "D'Angelo");
  ds_->Last();
  ds_->Delete();
  ds_->Delete();
  ds_->Delete();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(removed.count(), 4);
  // One insert seen at 3 rows, then four removals seen at 4, 3, 2 and 1 rows.
  EXPECT_EQ(countBefore, (std::vector<int>{3, 4, 3, 2, 1}));

  ds_->Close();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join('\n').toStdString();
}

TEST_F(DataSetModelTest, OutlivesItsDataSet) {
  db::DataSetModel model(ds_.get());
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  ds_.reset();
  // Destroying the dataset resets the model once and leaves it with no dataset, no rows and no
  // data.
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(model.Data(), nullptr);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

}  // namespace

TEST_F(DataSetModelTest, TitlesAndTheirColoursChangeWithoutAReset) {
  db::DataSetModel model(ds_.get());
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
  // Header titles and colours are stored per section; each change emits headerDataChanged rather
  // than a reset, and section 0 gets no colour.
  EXPECT_TRUE(model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Nombre ▲"), Qt::DisplayRole));
  EXPECT_TRUE(model.setHeaderData(1, Qt::Horizontal, QBrush(Qt::red), Qt::ForegroundRole));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nombre ▲"));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ForegroundRole).isValid());
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(headers.count(), 2);
  // Open with no text reruns the query, and the title stored for section 1 is still there.
  ds_->Open();  // reopening keeps the titles
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nombre ▲"));
}

TEST_F(DataSetModelTest, GrowsAsTheViewAsksForMoreRows) {
  for (int h = 4; h <= 9; ++h) Exec("insert into PAC (HISTORIA, NOMBRE) values (?, 'X')", {h});
  ModelTestLog log;
  // Four rows per packet, out of nine rows in all.
  ds_->SetFetchOnDemand(4);
  ds_->Open();
  db::DataSetModel model(ds_.get());
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  EXPECT_EQ(model.rowCount(), 4);
  ASSERT_TRUE(model.canFetchMore({}));
  // fetchMore reads one packet, which is signalled as rows 4 to 7.
  model.fetchMore({});
  EXPECT_EQ(model.rowCount(), 8);
  // Last reads the ninth row, and the model signals it as row 8.
  ds_->Last();  // the dataset reads on by itself: the model hears it too
  EXPECT_EQ(model.rowCount(), 9);
  EXPECT_FALSE(model.canFetchMore({}));
  ASSERT_EQ(inserted.count(), 2);
  EXPECT_EQ(inserted[0][1].toInt(), 4);
  EXPECT_EQ(inserted[0][2].toInt(), 7);
  EXPECT_EQ(inserted[1][1].toInt(), 8);
  EXPECT_EQ(model.index(8, 0).data().toString(), "9");
  ds_->Open();
  // The reopen drops back to four rows; the tester asks the model to fetch more, and it reaches
  // all nine.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);  // fetches on
  EXPECT_EQ(model.rowCount(), 9);
  EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join('\n').toStdString();
}
