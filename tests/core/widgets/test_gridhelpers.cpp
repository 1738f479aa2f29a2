// The grid routines: title colours by field, the first column's width and the vertical scroll bar
// against the records the dataset has fetched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "core/widgets/gridhelpers.h"
#include "patientgrid.h"

namespace {

// Shows a grid on a TitleColorModel at 400×300, so the viewport, the header and the scroll bar all
// have real sizes.
class GridHelpers : public PatientGrid {
 protected:
  void SetUp() override {
    PatientGrid::SetUp();
    grid = NewGrid<TitleColorModel>();
    grid->resize(400, 300);
    grid->show();
    // The tests must not measure a grid that is not yet exposed, because its sizes are not final
    // until then.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
  }
  // A grid with room for `rows` whole rows (and a little more).
  void RoomFor(int rows) {
    // chrome is the frame plus the header. For example, a 300-high grid with a 270-high viewport
    // gives 30, and 3 rows of 30 then give 30 + 90 + 3 = 123. The extra 3 pixels are a partial row
    // that GridVisibleRows must not count.
    const int chrome = grid->height() - grid->viewport()->height();
    grid->resize(400, chrome + rows * grid->verticalHeader()->defaultSectionSize() + 3);
    QApplication::processEvents();
    ASSERT_EQ(GridVisibleRows(grid), rows);
  }
  void OpenRows(int n) {
    // Reopens the dataset the model already shows, fetching only the first n patients.
    ds_->Open("select first " + QString::number(n) +
              " HISTORIA, NOMBRE, APP1, APP2, POBLACION from PACIENTES where HISTORIA > 9000 order by HISTORIA");
    QApplication::processEvents();
  }
  bool ScrollBarShown() {
    // Pending layout work must run before the bar's visibility is read.
    QApplication::processEvents();
    return grid->verticalScrollBar()->isVisible();
  }
  QTableView* grid = nullptr;
};

TEST_F(GridHelpers, ColumnsByTheirField) {
  EXPECT_EQ(GridColumnField(grid, 2), "APP1");
  // An out-of-range column gives an empty name. Field lookup ignores case, an unknown field gives
  // -1, and a closed dataset counts 0 records.
  EXPECT_EQ(GridColumnField(grid, 9), "");
  EXPECT_EQ(GridColumnOfField(grid, "poblacion"), 4);
  EXPECT_EQ(GridColumnOfField(grid, "DNI"), -1);
  EXPECT_EQ(GridRecordCount(grid), 5);
  ds_->Close();
  EXPECT_EQ(GridRecordCount(grid), 0);
}

TEST_F(GridHelpers, ResaltaColGridMarksOneTitleRed) {
  // Titles that are not highlighted must show the palette's text colour. Each call clears the
  // previous red, and an unknown field leaves no title red.
  const QColor text = grid->palette().color(QPalette::WindowText);
  ResaltaColGrid(grid, "APP1");
  for (int c = 0; c < 5; ++c) EXPECT_EQ(GridTitleColor(grid, c), c == 2 ? QColor(Qt::red) : text) << c;
  ResaltaColGrid(grid, "nombre");
  for (int c = 0; c < 5; ++c) EXPECT_EQ(GridTitleColor(grid, c), c == 1 ? QColor(Qt::red) : text) << c;
  ResaltaColGrid(grid, "DNI");
  for (int c = 0; c < 5; ++c) EXPECT_EQ(GridTitleColor(grid, c), text) << c;
}

TEST_F(GridHelpers, FirstColumnAndScrollBarFollowTheRecordCount) {
  // The cases go 5, 3, 2 and then 4 records, so the bar is seen to appear, go away and come back.
  // firstWidth is subtracted from the grid width: 30 leaves room for the bar, 5 does not.
  struct Case {
    int records;
    int room;
    int firstWidth;  // grid width minus
    bool scrollBar;
  };
  // More records than rows: room for the scroll bar; otherwise nearly the whole width, no bar.
  for (const Case& c : std::vector<Case>{{5, 3, 30, true}, {3, 3, 5, false}, {2, 3, 5, false}, {4, 3, 30, true}}) {
    SCOPED_TRACE(testing::Message() << c.records << " records, room for " << c.room);
    RoomFor(c.room);
    OpenRows(c.records);
    AjustaPrimeraColGrid(grid);
    EXPECT_EQ(grid->columnWidth(0), grid->width() - c.firstWidth);
    EXPECT_EQ(ScrollBarShown(), c.scrollBar);
  }
}

TEST_F(GridHelpers, FirstColumnIsTheFirstTheUserSees) {
  QHeaderView* h = grid->horizontalHeader();
  // Moves logical column 1 to the first visual place. The widened column must be this one, while
  // logical 0 keeps the 100 that NewGrid set.
  h->moveSection(h->visualIndex(1), 0);  // NOMBRE first
  RoomFor(3);
  AjustaPrimeraColGrid(grid);
  EXPECT_EQ(grid->columnWidth(1), grid->width() - 30);
  EXPECT_EQ(grid->columnWidth(0), 100);
}

// Whether the bar is hidden is decided only when OcultaScrollGrid is called, and calling it
// changes neither column 0 nor the grid's width.
TEST_F(GridHelpers, OcultaScrollGridHidesTheBarOnlyWhileAllRowsFit) {
  RoomFor(3);
  OpenRows(2);
  OcultaScrollGrid(grid);
  EXPECT_FALSE(ScrollBarShown());
  OpenRows(5);
  EXPECT_FALSE(ScrollBarShown());  // hidden until the grid is told again
  OcultaScrollGrid(grid);
  EXPECT_TRUE(ScrollBarShown());
  EXPECT_EQ(grid->columnWidth(0), 100);
  EXPECT_EQ(grid->size(), QSize(400, grid->height()));
}

// With 5 records and room for 3, the bar shows. Refreshing returns true and leaves the grid's size
// as it was.
TEST_F(GridHelpers, RefrescaScrollGridKeepsTheGridsSize) {
  RoomFor(3);
  const QSize before = grid->size();
  EXPECT_TRUE(RefrescaScrollGrid(grid));
  EXPECT_EQ(grid->size(), before);
  EXPECT_TRUE(ScrollBarShown());
  OpenRows(1);
  EXPECT_TRUE(RefrescaScrollGrid(grid));
  EXPECT_EQ(grid->size(), before);
}

}  // namespace
