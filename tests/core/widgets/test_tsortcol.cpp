// Sortable columns: title clicks on a real grid, the titles' arrows and colours, and the ORDER BY
// clause run against the database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "core/widgets/gridhelpers.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tsortcol.h"
#include "patientgrid.h"

namespace {

// Ascending order is marked with the down arrow and descending with the up arrow, as
// StartsEmptyAndBuildsTheClause checks through FlechaAsc and FlechaDesc, so expected titles append
// kDown for ascending and kUp for descending.
const QString kUp = QString(QChar(0x2191));
const QString kDown = QString(QChar(0x2193));

TEST(TSortCol, StartsEmptyAndBuildsTheClause) {
  TSortCol s;
  EXPECT_TRUE(s.Columnas.isEmpty());
  EXPECT_TRUE(s.ColActiva.isEmpty());
  EXPECT_FALSE(s.Desc);
  EXPECT_EQ(TSortCol::FlechaAsc(), QString::fromUtf8("\u2193"));
  EXPECT_EQ(TSortCol::FlechaDesc(), QString::fromUtf8("\u2191"));

  struct Case {
    QString col;
    bool desc;
    QString sql;
  };
  // SortSql starts the clause with a blank so it can be appended straight to a select, adds "
  // desc" only when Desc is set, and keeps the column text as given, a table prefix included.
  for (const Case& c : std::vector<Case>{{"APELLIDOS", false, " order by APELLIDOS"},
                                         {"FECHA", true, " order by FECHA desc"},
                                         {"p.NOMBRE", false, " order by p.NOMBRE"}}) {
    s.ColActiva = c.col;
    s.Desc = c.desc;
    EXPECT_EQ(s.SortSql(), c.sql);
  }
}

TEST(TSortCol, SortableColumnsIgnoreLetterCase) {
  TSortCol s;
  s.Columnas << "NOMBRE" << "App1";
  // Columns match regardless of letter case, but not with a trailing blank, and the empty name
  // never matches.
  for (const char* yes : {"NOMBRE", "nombre", "APP1", "app1"}) EXPECT_TRUE(s.EsColOrdenable(yes)) << yes;
  for (const char* no : {"HISTORIA", "", "NOMBRE "}) EXPECT_FALSE(s.EsColOrdenable(no)) << no;
}

TEST(TSortCol, TitleClicksTurnAndSwitchTheOrder) {
  TSortCol s;
  s.Columnas << "NOMBRE" << "FECHA";
  s.ColActiva = "FECHA";
  s.Desc = true;  // newest first
  struct Step {
    QString field;
    bool accepted;
    QString col;
    bool desc;
  };
  // Traced from FECHA descending: clicking FECHA turns it ascending, again descending; NOMBRE
  // becomes active ascending; HISTORIA is not in Columnas, so the click returns false and changes
  // nothing; NOMBRE again turns descending; FECHA then starts ascending, whatever order it had
  // before.
  const std::vector<Step> steps = {{"FECHA", true, "FECHA", false},  {"FECHA", true, "FECHA", true},
                                   {"NOMBRE", true, "NOMBRE", false}, {"HISTORIA", false, "NOMBRE", false},
                                   {"NOMBRE", true, "NOMBRE", true},  {"FECHA", true, "FECHA", false}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.field.toStdString());
    EXPECT_EQ(s.ClickTitulo(st.field), st.accepted);
    EXPECT_EQ(s.ColActiva, st.col);
    EXPECT_EQ(s.Desc, st.desc);
  }
}

// Grid over five patient columns where APP1 starts as the active ascending column and NOMBRE, APP1
// and POBLACION can be sorted.
class SortGrid : public PatientGrid {
 protected:
  void SetUp() override {
    PatientGrid::SetUp();
    grid = NewGrid<TitleColorModel>();
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
    sort.Columnas << "NOMBRE" << "APP1" << "POBLACION";
    sort.ColActiva = "APP1";
  }
  // Reopens the list as a window does after a click.
  void Reload() {
    ++reloads;
    // Each call counts one reload and appends the current clause, so the first row shows which
    // order the click left.
    ds_->Open("select HISTORIA, NOMBRE, APP1, APP2, POBLACION from PACIENTES where HISTORIA > 9000" + sort.SortSql());
  }
  void ClickTitle(int column) {
    QHeaderView* h = grid->horizontalHeader();
    // Clicks the horizontal middle of the section at half the header's height, in the header
    // viewport's coordinates.
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
  }
  QStringList Titles() const {
    QStringList t;
    // Five titles, one for each column Reload selects.
    for (int c = 0; c < 5; ++c) t << GridColumnTitle(grid, c);
    return t;
  }
  QColor TitleColor(int c) const { return GridTitleColor(grid, c); }
  QString FirstRow(int column) const { return grid->model()->index(0, column).data().toString(); }

  QTableView* grid = nullptr;
  TSortCol sort;
  int reloads = 0;
};

TEST_F(SortGrid, ClickingTitlesSortsAndMarksTheActiveColumn) {
  // Conecta makes title clicks call the reload; ResaltaSortCol marks the active column before any
  // click, so the initial titles already show the arrow.
  sort.Conecta(grid, [this] { Reload(); });
  sort.ResaltaSortCol(grid);
  Reload();
  const QColor text = grid->palette().color(QPalette::WindowText);
  EXPECT_EQ(Titles(), QStringList({"Historia", "Nombre", "Apellido 1 " + kDown, "Apellido 2", "Población"}));
  EXPECT_EQ(TitleColor(2), QColor(Qt::red));
  EXPECT_EQ(TitleColor(1), text);
  EXPECT_EQ(FirstRow(2), "GARCIA");

  struct Step {
    int column;
    QString sql;
    QStringList titles;
    int red;
    QString firstName;
  };
  // Each step gives the clicked column, the clause it must leave, all five titles, the column
  // whose title is red and the first NOMBRE under that order.
  const std::vector<Step> steps = {
      {1, " order by NOMBRE", {"Historia", "Nombre " + kDown, "Apellido 1", "Apellido 2", "Población"}, 1, "ANA"},
      {1, " order by NOMBRE desc", {"Historia", "Nombre " + kUp, "Apellido 1", "Apellido 2", "Población"}, 1, "ELENA"},
      {1, " order by NOMBRE", {"Historia", "Nombre " + kDown, "Apellido 1", "Apellido 2", "Población"}, 1, "ANA"},
      {4, " order by POBLACION", {"Historia", "Nombre", "Apellido 1", "Apellido 2", "Población " + kDown}, 4,
       "CARLOS"},
      {4, " order by POBLACION desc", {"Historia", "Nombre", "Apellido 1", "Apellido 2", "Población " + kUp}, 4,
       "ANA"},
      {2, " order by APP1", {"Historia", "Nombre", "Apellido 1 " + kDown, "Apellido 2", "Población"}, 2, "ANA"},
  };
  // Every sortable click must reload exactly once.
  int expectedReloads = reloads;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.sql.toStdString());
    ClickTitle(st.column);
    EXPECT_EQ(reloads, ++expectedReloads);
    EXPECT_EQ(sort.SortSql(), st.sql);
    EXPECT_EQ(Titles(), st.titles);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(TitleColor(c), c == st.red ? QColor(Qt::red) : text) << c;
    EXPECT_EQ(FirstRow(1), st.firstName);
  }
  // A column that is not sortable changes nothing.
  ClickTitle(0);
  // Columns 0 (HISTORIA) and 3 (APP2) are not in Columnas, so neither click reloads nor touches
  // the titles.
  ClickTitle(3);
  EXPECT_EQ(reloads, expectedReloads);
  EXPECT_EQ(sort.SortSql(), " order by APP1");
  EXPECT_EQ(Titles(), steps.back().titles);
}

TEST_F(SortGrid, TitlesNeverGatherArrows) {
  // Titles start with stray arrows, one made of an arrow alone; marking three times shows each
  // arrow is stripped before the active one is added, so POBLACION's title ends empty.
  Model(grid)->SetColumns({{"HISTORIA", "Historia " + kUp}, {"NOMBRE", "Nombre " + kDown}, {"APP1", "Apellido 1"},
                           {"APP2", "Apellido 2 " + kDown}, {"POBLACION", kUp}});
  sort.ColActiva = "NOMBRE";
  for (int i = 0; i < 3; ++i) sort.ResaltaSortCol(grid);
  EXPECT_EQ(Titles(), QStringList({"Historia", "Nombre " + kDown, "Apellido 1", "Apellido 2", ""}));
  sort.Desc = true;
  sort.ResaltaSortCol(grid);
  EXPECT_EQ(GridColumnTitle(grid, 1), "Nombre " + kUp);
  // The active column is matched exactly: another spelling marks nothing.
  sort.ColActiva = "nombre";
  sort.ResaltaSortCol(grid);
  EXPECT_EQ(GridColumnTitle(grid, 1), "Nombre");
  EXPECT_EQ(TitleColor(1), grid->palette().color(QPalette::WindowText));
}

TEST_F(SortGrid, TheActiveTitleIsNeverClippedByItsArrow) {
  QHeaderView* h = grid->horizontalHeader();
  grid->setColumnWidth(1, 300);
  // The active column is too narrow for its title plus arrow, so marking must widen it to at least
  // the text's width and the header's size hint.
  grid->setColumnWidth(2, 40);  // narrower than "Apellido 1"
  sort.ResaltaSortCol(grid);
  const int needed = h->fontMetrics().horizontalAdvance("Apellido 1 " + kDown);
  EXPECT_GE(h->sectionSize(2), needed);
  EXPECT_GE(h->sectionSize(2), h->sectionSizeHint(2));
  // Wide enough already: left as the user made it, also when it becomes the active one.
  sort.ClickTitulo("NOMBRE");
  sort.ResaltaSortCol(grid);
  // Column 1 at 300 pixels already fits, so it keeps its width; a hidden active column stays
  // hidden.
  EXPECT_EQ(h->sectionSize(1), 300);
  grid->setColumnHidden(4, true);
  sort.ClickTitulo("POBLACION");
  sort.ResaltaSortCol(grid);
  EXPECT_TRUE(grid->isColumnHidden(4));
}

TEST_F(SortGrid, HandCursorOverSortableTitlesOnly) {
  sort.Conecta(grid, [this] { Reload(); });
  QWidget* vp = grid->horizontalHeader()->viewport();
  auto moveTo = [&](int column) {
    QHeaderView* h = grid->horizontalHeader();
    // Five pixels in from the section's left edge, sent straight to the header viewport without
    // moving the real mouse.
    const QPoint at(h->sectionViewportPosition(column) + 5, h->height() / 2);
    QMouseEvent e(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  // Hand cursor over NOMBRE (1) and POBLACION (4), arrow over HISTORIA (0) and APP2 (3).
  moveTo(1);
  EXPECT_EQ(vp->cursor().shape(), Qt::PointingHandCursor);
  moveTo(0);
  EXPECT_EQ(vp->cursor().shape(), Qt::ArrowCursor);
  moveTo(4);
  EXPECT_EQ(vp->cursor().shape(), Qt::PointingHandCursor);
  moveTo(3);
  EXPECT_EQ(vp->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PatientGrid, SortingWorksOnTheProgramsGrid) {
  // TklDBGrid over its own db::DataSetModel: titles change, widths, hidden columns and the
  // current record stay.
  TklDBGrid grid;
  grid.setObjectName("DBGrid1");
  grid.SetDataSource(ds_.get());
  grid.DataModel()->SetColumns({{"HISTORIA", "Historia"}, {"NOMBRE", "Nombre"}, {"APP1", "Apellido 1"}});
  grid.resize(500, 300);
  grid.setColumnWidth(1, 155);
  grid.setColumnHidden(2, true);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  TSortCol sort;
  sort.Columnas << "NOMBRE";
  int reloads = 0;
  sort.Conecta(&grid, [&] {
    ++reloads;
    ds_->Open("select HISTORIA, NOMBRE, APP1 from PACIENTES where HISTORIA > 9000" + sort.SortSql());
  });
  QHeaderView* h = grid.horizontalHeader();
  // Two clicks on Nombre: the first sorts ascending, the second descending, hence the up arrow and
  // ELENA first.
  for (int i = 0; i < 2; ++i)
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 20, h->height() / 2));
  EXPECT_EQ(reloads, 2);
  EXPECT_EQ(GridColumnTitle(&grid, 1), "Nombre " + kUp);
  EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "ELENA");
  EXPECT_EQ(grid.columnWidth(1), 155);
  EXPECT_TRUE(grid.isColumnHidden(2));
  // Marking after the reload must keep both the dataset's record and the grid's current row at 2.
  ds_->MoveTo(2);
  sort.ResaltaSortCol(&grid);
  EXPECT_EQ(ds_->RecNo(), 2);
  EXPECT_EQ(grid.currentIndex().row(), 2);
}

// A model that is not a dataset model gives each column's field name through kGridFieldRole;
// ResaltaSortCol writes the arrow into the display header and the red colour into ForegroundRole.
TEST(TSortCol, OtherModelsNameTheirFieldsByRole) {
  QStandardItemModel model(3, 2);
  model.setHorizontalHeaderLabels({"Fecha", "Importe"});
  model.setHeaderData(0, Qt::Horizontal, "FECHA", kGridFieldRole);
  model.setHeaderData(1, Qt::Horizontal, "IMPORTE", kGridFieldRole);
  QTableView grid;
  grid.setModel(&model);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  TSortCol sort;
  sort.Columnas << "FECHA" << "IMPORTE";
  sort.ColActiva = "FECHA";
  sort.Desc = true;
  QStringList clauses;
  sort.Conecta(&grid, [&] { clauses << sort.SortSql(); });
  sort.ResaltaSortCol(&grid);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Fecha " + kUp);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
  QHeaderView* h = grid.horizontalHeader();
  // FECHA starts descending, so clicking it turns it ascending; IMPORTE then starts ascending and
  // its second click turns it descending.
  for (int c : {0, 1, 1})
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(c) + 10, h->height() / 2));
  EXPECT_EQ(clauses, QStringList({" order by FECHA", " order by IMPORTE", " order by IMPORTE desc"}));
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Fecha");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Importe " + kUp);
}

}  // namespace
