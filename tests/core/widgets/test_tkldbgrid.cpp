// TklDBGrid: the selected row and the dataset's current record follow each other; its events.
#include <QHeaderView>
#include <QPainter>
#include <QSignalSpy>

#include "core/msgbox.h"
#include "core/widgets/tkldbgrid.h"
#include "datalinkfixture.h"

namespace {

// Four rows, 9001 to 9004, named P9001 to P9004, are opened before the grid is bound, so the grid
// starts on record 0.
class TklDBGridTest : public DataLinkFixture {
 protected:
  void SetUp() override {
    DataLinkFixture::SetUp();
    for (int h = 9001; h <= 9004; ++h)
      Exec("insert into PACIENTES (HISTORIA, NOMBRE) values (?, ?)", {h, QStringLiteral("P%1").arg(h)});
    ds_ = std::make_unique<db::DataSet>(*tr_, "PACIENTES", "HISTORIA");
    ds_->Open("select HISTORIA, NOMBRE from PACIENTES where HISTORIA > 9000 order by HISTORIA");
    grid_ = Add(new TklDBGrid);
    grid_->SetDataSource(ds_.get());
  }
  void TearDown() override {
    // Here the window, and with it the grid, goes before the dataset; TheDataSetMayGoFirst covers
    // the opposite order.
    window_.reset();
    ds_.reset();
    DataLinkFixture::TearDown();
  }
  // Row of the grid's current index, -1 when no index is current.
  int GridRow() const { return grid_->currentIndex().row(); }
  std::unique_ptr<db::DataSet> ds_;
  TklDBGrid* grid_ = nullptr;
};

TEST_F(TklDBGridTest, SelectionAndCurrentRecordFollowEachOther) {
  EXPECT_EQ(grid_->model()->rowCount(), 4);
  // Two columns, one per selected field.
  EXPECT_EQ(grid_->model()->columnCount(), 2);
  EXPECT_EQ(GridRow(), 0);
  ds_->MoveTo(2);
  EXPECT_EQ(GridRow(), 2);
  ds_->Last();
  EXPECT_EQ(GridRow(), 3);

  Focus(grid_);
  // Up from the last row moves the dataset's record from 3 to 2.
  QTest::keyClick(grid_->viewport(), Qt::Key_Up);
  EXPECT_EQ(ds_->RecNo(), 2);
  const QRect cell = grid_->visualRect(grid_->model()->index(0, 1));
  // A click in row 0, column 1 moves the record to 0.
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(ds_->RecNo(), 0);
  EXPECT_EQ(ds_->FieldByName("HISTORIA").AsInt(), 9001);

  ds_->MoveTo(1);
  ds_->Refresh();  // a reset model keeps the record selected
  EXPECT_EQ(GridRow(), 1);
  ds_->Append();
  ds_->FieldByName("HISTORIA").SetInt(9005);
  ds_->Post();
  EXPECT_EQ(grid_->model()->rowCount(), 5);
  // The posted record is added as a fifth row, and the grid selects it at row 4.
  EXPECT_EQ(GridRow(), 4);
  ds_->Delete();
  // After Delete the grid follows whatever record the dataset moves to.
  EXPECT_EQ(GridRow(), ds_->RecNo());
  ds_->Close();
  // A closed dataset leaves the grid with no current index.
  EXPECT_FALSE(grid_->currentIndex().isValid());
}

TEST_F(TklDBGridTest, TheDataSetMayGoFirst) {
  ds_->MoveTo(2);
  ds_.reset();  // a dataset of the window, gone before the grid
  EXPECT_EQ(grid_->DataSource(), nullptr);
  // Once the dataset is gone, the grid's model has no rows.
  EXPECT_EQ(grid_->model()->rowCount(), 0);
  window_.reset();
}

TEST_F(TklDBGridTest, ARecordThatCannotBeLeftKeepsTheGridOnIt) {
  // BeforePost always throws, so any attempt to leave the edited record 1 fails.
  ds_->BeforePost = [](db::DataSet&) { throw std::runtime_error("Falta el nombre"); };
  ds_->MoveTo(1);
  ds_->Edit();
  ds_->FieldByName("NOMBRE").SetString("X");
  MessageRecorder rec;
  // Selecting row 3 asks the dataset to leave record 1, which tries to post it.
  grid_->setCurrentIndex(grid_->model()->index(3, 0));
  EXPECT_EQ(rec.Texts(), QStringList{"Falta el nombre"});
  EXPECT_EQ(ds_->RecNo(), 1);
  // The failed post is reported once, and both the record and the grid stay on 1.
  EXPECT_EQ(GridRow(), 1);
  // Cancel drops the edit so that teardown does not try to post it again.
  ds_->Cancel();
}

// Rows read as the grid scrolls: one that cannot be read shows the error and the grid keeps what it has.
TEST_F(TklDBGridTest, ARowThatFailsToReadWhileScrollingShowsTheError) {
  // An empty name makes char_length 0, so X fails with a division by zero on row 9004, the fourth.
  Exec("update PACIENTES set NOMBRE = '' where HISTORIA = 9004");
  // Rows are fetched two at a time, so only 9001 and 9002 are loaded at first.
  ds_->SetFetchOnDemand(2);
  ds_->Open("select HISTORIA, 10 / char_length(NOMBRE) as X from PACIENTES where HISTORIA > 9000 order by HISTORIA");
  ASSERT_EQ(grid_->model()->rowCount(), 2);
  MessageRecorder rec;
  ASSERT_TRUE(grid_->model()->canFetchMore({}));
  // The next fetch reaches the failing row. The error is shown, neither of the two new rows is
  // added, and no further fetch is offered.
  grid_->model()->fetchMore({});
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.messages[0].text.startsWith("Ha ocurrido un error")) << rec.messages[0].text.toStdString();
  EXPECT_EQ(grid_->model()->rowCount(), 2);
  EXPECT_FALSE(grid_->model()->canFetchMore({}));
}

TEST_F(TklDBGridTest, ColumnResizeAndCellBackgroundEvents) {
  // The window is widened so that column 1, resized to 150 pixels, is fully visible.
  window_->resize(500, 300);
  QSignalSpy resized(grid_, &TklDBGrid::OnColResize);
  grid_->horizontalHeader()->resizeSection(1, 150);
  // One resizeSection call gives one OnColResize.
  EXPECT_EQ(resized.count(), 1);

  // A window paints the cells of column 1 of the third row red; the text still goes on top.
  QSet<QPair<int, int>> seen;
  QObject::connect(grid_, &TklDBGrid::OnDrawCellBackground, grid_,
                   [&](QPainter* p, const QRect& r, const QColor& color, QStyle::State, int col, int row) {
                     seen.insert({col, row});
                     EXPECT_TRUE(color.isValid());
                     // Only the cell at column 1, row 2 (P9003) is painted red; every other cell
                     // keeps the grid's background.
                     if (col == 1 && row == 2) p->fillRect(r, Qt::red);
                   });
  ds_->MoveTo(0);
  // The grab paints every visible cell, calling the handler for each; seen then holds (0, 0)
  // through (1, 3).
  const QImage img = grid_->viewport()->grab().toImage();
  EXPECT_TRUE(seen.contains({0, 0}));
  EXPECT_TRUE(seen.contains({1, 3}));
  const QRect red = grid_->visualRect(grid_->model()->index(2, 1));
  const QRect plain = grid_->visualRect(grid_->model()->index(3, 1));
  // 120 pixels into the 150-pixel column lies right of the short text, so the pixel shows pure
  // background.
  EXPECT_EQ(img.pixelColor(red.left() + 120, red.center().y()), QColor(Qt::red));
  EXPECT_NE(img.pixelColor(plain.left() + 120, plain.center().y()), QColor(Qt::red));
  bool text = false;  // the text "P9003" was drawn over the red
  // Any non-red pixel in a band 38 pixels wide and 7 high at the start of the red cell shows the
  // text was drawn after the background.
  for (int x = red.left() + 2; x < red.left() + 40 && !text; ++x)
    for (int y = red.center().y() - 3; y <= red.center().y() + 3 && !text; ++y)
      text = img.pixelColor(x, y) != QColor(Qt::red);
  EXPECT_TRUE(text);
}

}  // namespace
