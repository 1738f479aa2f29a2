// Window and grid layouts saved to the user's layout file and read back, down to the file's bytes.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "core/filehelpers.h"
#include "core/progfolder.h"
#include "core/tklconfig.h"
#include "core/tklinifile.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklformutils.h"
#include "patientgrid.h"

namespace {

// A missing or unreadable file yields an empty array, so it never equals the expected content.
QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes follow (i * 37 + 11) & 0xFF, giving 11, 48 and 85 for the first three. The chunks
// therefore hold varied values rather than text, and the byte at any position can be worked out.
QByteArray Pattern(int size) {
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = char((i * 37 + 11) & 0xFF);
  return b;
}

// Sets the user of the configuration for one test.
class UserScope {
 public:
  // Points the global klConfig at a local config with the given user id and restores the previous
  // pointer on destruction, so scopes must end in reverse order of creation. The user id picks the
  // file: 0 uses forms.ini, 5 uses forms5.ini and 3 uses forms3.ini.
  explicit UserScope(int id) : saved_(klConfig) {
    cfg_.Usuario.Id = id;
    klConfig = &cfg_;
  }
  ~UserScope() { klConfig = saved_; }

 private:
  TklConfig cfg_;
  TklConfig* saved_;
};

// Size of the whole primary screen, used to build cases at the screen's size and just below it.
QSize Screen() { return QGuiApplication::primaryScreen()->geometry().size(); }

// ---------------------------------------------------------------------------------------------
// Window position

class FormLayout : public ::testing::Test {
 protected:
  // The window as designed: 400 x 300, where the system would put it.
  std::unique_ptr<QDialog> NewForm() {
    // The object name becomes the ini section the layout is saved under.
    auto f = std::make_unique<QDialog>();
    f->setObjectName("TfPacientes2");
    f->resize(400, 300);
    return f;
  }
  // Replaces the layout file with exactly the given text, written as Latin-1.
  void Store(const QString& text) {
    QFile f(folder_.File("forms.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toLatin1());
  }
  // No database and user 0, so the layout file is forms.ini in the test folder.
  TestProgramFolder folder_{TestDb::None};
  UserScope user_{0};
};

// The file holds a section named after the window, with Ver, width, height, top, left and max in
// that order and each line ending in CR LF. Loading into a fresh 400 x 300 window gives back the
// saved size and position, and showing the window does not move it.
TEST_F(FormLayout, SavesThePositionAsTheFileShowsIt) {
  auto f = NewForm();
  f->resize(640, 480);
  f->move(120, 90);
  TklFormUtils fu(FormsIniPath());
  ASSERT_TRUE(fu.Connected());
  EXPECT_EQ(fu.FileName(), folder_.File("forms.ini"));
  fu.SaveFormPosition(f.get(), 2);
  EXPECT_EQ(FileBytes(folder_.File("forms.ini")),
            "[TfPacientes2]\r\nVer=2\r\nwidth=640\r\nheight=480\r\ntop=90\r\nleft=120\r\nmax=0\r\n");

  auto g = NewForm();
  TklFormUtils(FormsIniPath()).LoadFormPosition(g.get(), 2);
  EXPECT_EQ(g->size(), QSize(640, 480));
  EXPECT_EQ(g->pos(), QPoint(120, 90));
  g->show();
  EXPECT_EQ(g->pos(), QPoint(120, 90));  // not centred by the system
}

// With no path given, the file is forms.ini in the program folder, which here is the test folder.
TEST_F(FormLayout, TheDefaultFileIsFormsIniInTheProgramFolder) {
  auto f = NewForm();
  f->move(10, 20);
  TklFormUtils fu;
  EXPECT_EQ(fu.FileName(), ProgramFolder() + "forms.ini");
  fu.SaveFormPosition(f.get(), 0);
  EXPECT_TRUE(QFile::exists(folder_.File("forms.ini")));
}

// A stored Ver below the minimum ignores size and position, but max=1 maximises whatever the
// version. A width or height equal to the screen's, or 0, keeps the designed size while the
// position is still applied. Top and left both 0 leave the position to the system, but left 0
// alone is applied. A window already shown takes the size but not the position. A value that is no
// number reads as 0, so width=abc keeps the size and top=4O gives y 0.
TEST_F(FormLayout, RulesOfReadingThePosition) {
  const QSize scr = Screen();
  struct Case {
    const char* what;
    QString stored;
    int versionMinima;
    bool shownBefore;
    QSize size;     // expected
    QPoint pos;     // expected; (-1,-1): where the system puts it
    bool maximised;
  };
  const QPoint kDefault(-1, -1);
  const std::vector<Case> cases = {
      {"all applied", "Ver=3\nwidth=500\nheight=350\ntop=40\nleft=60\nmax=0", 3, false, {500, 350}, {60, 40}, false},
      {"older version ignored", "Ver=2\nwidth=500\nheight=350\ntop=40\nleft=60\nmax=0", 3, false, {400, 300},
       kDefault, false},
      {"maximised whatever the version", "Ver=0\nwidth=500\nheight=350\ntop=40\nleft=60\nmax=1", 7, false,
       {400, 300}, kDefault, true},
      {"width as large as the screen", QString("Ver=0\nwidth=%1\nheight=350\ntop=40\nleft=60").arg(scr.width()), 0,
       false, {400, 300}, {60, 40}, false},
      {"height as large as the screen", QString("Ver=0\nwidth=500\nheight=%1\ntop=40\nleft=60").arg(scr.height()),
       0, false, {400, 300}, {60, 40}, false},
      {"just below the screen", QString("Ver=0\nwidth=%1\nheight=%2").arg(scr.width() - 1).arg(scr.height() - 1), 0,
       false, scr - QSize(1, 1), kDefault, false},
      {"no width", "Ver=0\nwidth=0\nheight=350\ntop=40\nleft=60", 0, false, {400, 300}, {60, 40}, false},
      {"top and left 0", "Ver=0\nwidth=500\nheight=350\ntop=0\nleft=0", 0, false, {500, 350}, kDefault, false},
      {"left 0 only", "Ver=0\nwidth=500\nheight=350\ntop=30\nleft=0", 0, false, {500, 350}, {0, 30}, false},
      {"already showing", "Ver=0\nwidth=500\nheight=350\ntop=40\nleft=60", 0, true, {500, 350}, kDefault, false},
      {"nothing stored", "", 0, false, {400, 300}, kDefault, false},
      {"values that are no numbers", "Ver=x\nwidth=abc\nheight=350\ntop=4O\nleft=60", 0, false, {400, 300},
       {60, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store("[General]\r\nx=1\r\n[TfPacientes2]\r\n" + QString(c.stored).replace("\n", "\r\n") + "\r\n");
    // An owner is shown at a fixed place. A designed window of the expected size is shown under it
    // once and hidden again, to learn where the system places such a window; that spot is the
    // expected position for cases marked (-1,-1).
    QWidget owner;
    owner.setGeometry(100, 100, 700, 500);
    owner.show();
    auto designed = NewForm();
    designed->setParent(&owner, designed->windowFlags());
    designed->resize(c.size);
    designed->show();
    const QPoint systemPos = designed->pos();
    designed->hide();

    auto f = NewForm();
    f->setParent(&owner, f->windowFlags());
    QPoint before = systemPos;
    // When the window is already showing, the position it has before loading is the one expected
    // to stay.
    if (c.shownBefore) {
      f->show();
      before = f->pos();
    }
    TklFormUtils(FormsIniPath()).LoadFormPosition(f.get(), c.versionMinima);
    // The state is checked before show, through isMaximized or the window-state flag; a maximised
    // case checks nothing more.
    EXPECT_EQ(f->isMaximized() || (f->windowState() & Qt::WindowMaximized), c.maximised);
    if (c.maximised) continue;
    EXPECT_EQ(f->size(), c.size);
    f->show();
    // The expected position is the stored one if any, otherwise the position before loading when
    // the window was already shown, otherwise where the system placed the designed window.
    EXPECT_EQ(f->pos(), c.pos != kDefault ? c.pos : c.shownBefore ? before : systemPos);
  }
}

// Waiting for exposure lets the maximised state take effect before it is saved. Loading with
// minimum 9, above the saved version 1, still maximises.
TEST_F(FormLayout, MaximisedWindowIsSavedAndOpensMaximised) {
  auto f = NewForm();
  f->showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  TklFormUtils(FormsIniPath()).SaveFormPosition(f.get(), 1);
  TklIniFile ini(folder_.File("forms.ini"));
  EXPECT_EQ(ini.ReadString("TfPacientes2", "max"), "1");
  auto g = NewForm();
  TklFormUtils(FormsIniPath()).LoadFormPosition(g.get(), 9);
  g->show();
  EXPECT_TRUE(g->isMaximized());
}

// Each user id writes its own file, and loading under each id gets back that user's size.
TEST_F(FormLayout, EachUserHasItsOwnFile) {
  for (int id : {0, 5}) {
    UserScope u(id);
    auto f = NewForm();
    f->resize(300 + id, 200 + id);
    f->move(10 + id, 20 + id);
    TklFormUtils(FormsIniPath()).SaveFormPosition(f.get(), 0);
  }
  const QStringList files = QDir(folder_.Path()).entryList({"forms*"}, QDir::Files, QDir::Name);
  EXPECT_EQ(files, QStringList({"forms.ini", "forms5.ini"}));
  EXPECT_TRUE(FileBytes(folder_.File("forms5.ini")).contains("width=305\r\nheight=205\r\ntop=25\r\nleft=15\r\n"));
  EXPECT_TRUE(FileBytes(folder_.File("forms.ini")).contains("width=300\r\nheight=200\r\ntop=20\r\nleft=10\r\n"));
  for (int id : {0, 5}) {
    UserScope u(id);
    auto g = NewForm();
    TklFormUtils(FormsIniPath()).LoadFormPosition(g.get(), 0);
    EXPECT_EQ(g->size(), QSize(300 + id, 200 + id));
  }
}

// Neither a path under folders that don't exist nor a folder itself can be opened. Saves and loads
// leave the window as it is, LoadGridStream fails, and no folder is created.
TEST_F(FormLayout, AFileThatCannotBeOpenedChangesNothing) {
  for (const QString& path : {folder_.File("no/such/folder/forms.ini"), folder_.Path()}) {
    SCOPED_TRACE(path.toStdString());
    TklFormUtils fu(path);
    EXPECT_FALSE(fu.Connected());
    auto f = NewForm();
    f->move(33, 44);
    fu.SaveFormPosition(f.get(), 0);
    fu.LoadFormPosition(f.get(), 0);
    EXPECT_EQ(f->size(), QSize(400, 300));
    EXPECT_EQ(f->pos(), QPoint(33, 44));
    QByteArray data;
    fu.SaveGridStream("TfPacientes2", "DBGrid1", Pattern(10), 0);
    EXPECT_FALSE(fu.LoadGridStream("TfPacientes2", "DBGrid1", 0, data));
  }
  EXPECT_FALSE(QDir(folder_.File("no")).exists());
}

// ---------------------------------------------------------------------------------------------
// Column layout chunks

TEST_F(FormLayout, OtherModelsKeepTheirColumnsInTheStoredOrder) {
  // A plain item model works too, with each column carrying its field name under kGridFieldRole
  // besides its title. After Importe is moved first, Concepto widened and Fecha hidden, the second
  // grid gets the same visual order (logical 2, 0, 1), width and hidden column, and keeps its own
  // header texts.
  auto makeGrid = [](QStandardItemModel& m, QTableView& g) {
    m.setColumnCount(3);
    m.setHorizontalHeaderLabels({"Fecha", "Concepto", "Importe"});
    for (int c = 0; c < 3; ++c) m.setHeaderData(c, Qt::Horizontal, QStringList{"FECHA", "CONCEPTO", "IMPORTE"}[c], kGridFieldRole);
    g.setObjectName("GridMov");
    g.setModel(&m);
    for (int c = 0; c < 3; ++c) g.setColumnWidth(c, 80);
  };
  QStandardItemModel m1, m2;
  QTableView g1, g2;
  makeGrid(m1, g1);
  makeGrid(m2, g2);
  g1.horizontalHeader()->moveSection(2, 0);
  g1.setColumnWidth(1, 250);
  g1.setColumnHidden(0, true);
  TklFormUtils(FormsIniPath()).SaveGridColumns("TfCaja", &g1, 0);
  TklFormUtils(FormsIniPath()).LoadGridColumns("TfCaja", &g2, 0);
  QHeaderView* h = g2.horizontalHeader();
  EXPECT_EQ(h->logicalIndex(0), 2);
  EXPECT_EQ(h->logicalIndex(1), 0);
  EXPECT_EQ(h->logicalIndex(2), 1);
  EXPECT_TRUE(g2.isColumnHidden(0));
  EXPECT_EQ(g2.columnWidth(1), 250);
  EXPECT_EQ(m2.headerData(0, Qt::Horizontal).toString(), "Fecha");
}

// Layout bytes are stored in chunks of 500 bytes, each written as 1000 upper-case hex digits,
// under keys DBGrid1_1 to DBGrid1_Num next to DBGrid1_Ver. For 2345 bytes that means 4 full chunks
// and a last one of 345 bytes, or 690 digits.
TEST_F(FormLayout, ColumnLayoutIsCutIntoChunksOf500Bytes) {
  struct Case {
    int size;
    int chunks;
    int lastChunkBytes;
  };
  const std::vector<Case> cases = {{1, 1, 1},     {499, 1, 499},  {500, 1, 500},  {501, 2, 1},
                                   {1000, 2, 500}, {1001, 3, 1}, {1500, 3, 500}, {2345, 5, 345}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The file is removed first so chunks from a longer earlier case can't raise the section's key
    // count.
    QFile::remove(folder_.File("forms.ini"));
    const QByteArray data = Pattern(c.size);
    TklFormUtils(FormsIniPath()).SaveGridStream("TfPacientes2", "DBGrid1", data, 4);
    TklIniFile ini(folder_.File("forms.ini"));
    EXPECT_EQ(ini.ReadString("TfPacientes2", "DBGrid1_Ver"), "4");
    EXPECT_EQ(ini.ReadString("TfPacientes2", "DBGrid1_Num"), QString::number(c.chunks));
    EXPECT_EQ(ini.ReadSection("TfPacientes2").size(), 2 + c.chunks);
    QByteArray joined;
    for (int i = 1; i <= c.chunks; ++i) {
      const QString hex = ini.ReadString("TfPacientes2", QString("DBGrid1_%1").arg(i));
      EXPECT_EQ(hex.size(), i < c.chunks ? 1000 : 2 * c.lastChunkBytes) << i;
      EXPECT_EQ(hex, hex.toUpper());
      joined += QByteArray::fromHex(hex.toLatin1());
    }
    EXPECT_EQ(joined, data);
    QByteArray back;
    EXPECT_TRUE(TklFormUtils(FormsIniPath()).LoadGridStream("TfPacientes2", "DBGrid1", 4, back));
    EXPECT_EQ(back, data);
  }
}

// Four bytes become one chunk of 8 upper-case hex digits. Saving empty data writes Num=0, and such
// a layout does not load.
TEST_F(FormLayout, ChunkBytesInTheFile) {
  TklFormUtils(FormsIniPath()).SaveGridStream("TfAgenda", "Grid2", QByteArray("\x00\xAB\x7F\x0A", 4), 0);
  EXPECT_EQ(FileBytes(folder_.File("forms.ini")), "[TfAgenda]\r\nGrid2_Ver=0\r\nGrid2_Num=1\r\nGrid2_1=00AB7F0A\r\n");
  TklFormUtils(FormsIniPath()).SaveGridStream("TfAgenda", "Grid2", {}, 0);
  QByteArray back;
  EXPECT_FALSE(TklFormUtils(FormsIniPath()).LoadGridStream("TfAgenda", "Grid2", 0, back));
  EXPECT_TRUE(FileBytes(folder_.File("forms.ini")).contains("Grid2_Num=0\r\n"));
}

// 1001 bytes fill chunks 1 to 3; the last holds only the byte at index 1000, which is (1000 * 37 +
// 11) & 0xFF = 147, hex 93. The 12-byte layout rewrites Num and chunk 1 only. Chunks 2 and 3 stay
// in the file, but Num=1 keeps them from being read.
TEST_F(FormLayout, AShorterLayoutLeavesOldChunksUnread) {
  TklFormUtils(FormsIniPath()).SaveGridStream("TfPacientes2", "DBGrid1", Pattern(1001), 0);
  const QByteArray shorter = QByteArray("layout corto");
  TklFormUtils(FormsIniPath()).SaveGridStream("TfPacientes2", "DBGrid1", shorter, 0);
  TklIniFile ini(folder_.File("forms.ini"));
  EXPECT_EQ(ini.ReadInteger("TfPacientes2", "DBGrid1_Num", -1), 1);
  EXPECT_TRUE(ini.ValueExists("TfPacientes2", "DBGrid1_2"));
  EXPECT_EQ(ini.ReadString("TfPacientes2", "DBGrid1_3"), "93");  // byte 1000 of the old layout
  QByteArray back;
  ASSERT_TRUE(TklFormUtils(FormsIniPath()).LoadGridStream("TfPacientes2", "DBGrid1", 0, back));
  EXPECT_EQ(back, shorter);
}

// A stored Ver at or above the minimum loads, and a missing Ver counts as 0. Lower-case digits are
// accepted, while an odd digit count or a chunk that is not hexadecimal fails the whole load. A
// chunk missing below Num is passed over, and Num=0 fails even with a chunk present.
TEST_F(FormLayout, VersionAndDamageOfStoredChunks) {
  struct Case {
    const char* what;
    QString stored;
    int versionMinima;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"same version", "G_Ver=3\nG_Num=1\nG_1=4142", 3, true},
      {"newer than asked", "G_Ver=5\nG_Num=1\nG_1=4142", 3, true},
      {"older than asked", "G_Ver=2\nG_Num=1\nG_1=4142", 3, false},
      {"no version stored", "G_Num=1\nG_1=4142", 0, true},
      {"no version stored, 1 asked", "G_Num=1\nG_1=4142", 1, false},
      {"lower-case digits", "G_Num=1\nG_1=4a4b", 0, true},
      {"odd digits", "G_Num=1\nG_1=414", 0, false},
      {"not hexadecimal", "G_Num=2\nG_1=4142\nG_2=ZZ", 0, false},
      {"chunk missing", "G_Num=2\nG_1=4142", 0, true},
      {"no chunks", "G_Num=0\nG_1=4142", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store("[TfX]\r\n" + QString(c.stored).replace("\n", "\r\n") + "\r\n");
    QByteArray back;
    EXPECT_EQ(TklFormUtils(FormsIniPath()).LoadGridStream("TfX", "G", c.versionMinima, back), c.loads);
    // Whenever the load fails, the output stays empty.
    EXPECT_EQ(back.isEmpty(), !c.loads);
  }
}

// ---------------------------------------------------------------------------------------------
// Grid columns through the file

class GridLayout : public PatientGrid {
 protected:
  // User 3, so the layout file is forms3.ini.
  UserScope user_{3};
};

// The grid starts as HISTORIA, NOMBRE, APP1, APP2, POBLACION. Before saving with version 6,
// POBLACION is moved to second place, widths are set and APP2 is hidden.
TEST_F(GridLayout, ColumnsComeBackInTheUsersOrderWidthAndVisibility) {
  QDialog form;
  form.setObjectName("TfPacientes2");
  QTableView* grid = NewGrid();
  QHeaderView* h = grid->horizontalHeader();
  h->moveSection(h->visualIndex(4), 1);  // POBLACION second
  grid->setColumnWidth(1, 170);           // NOMBRE
  grid->setColumnWidth(4, 64);
  grid->setColumnWidth(3, 90);
  grid->setColumnHidden(3, true);  // APP2
  ASSERT_EQ(VisibleFields(grid), QStringList({"HISTORIA", "POBLACION", "NOMBRE", "APP1"}));
  {
    // fu is scoped so that it is destroyed before the file's bytes are read.
    TklFormUtils fu(FormsIniPath());
    fu.SaveFormPosition(&form, 0);
    fu.SaveGridColumns(&form, grid, 6);
  }
  EXPECT_EQ(FormsIniPath(), folder_.File("forms3.ini"));
  const QByteArray bytes = FileBytes(folder_.File("forms3.ini"));
  EXPECT_TRUE(bytes.startsWith("[TfPacientes2]\r\nVer=0\r\n"));
  EXPECT_TRUE(bytes.contains("\r\nDBGrid1_Ver=6\r\nDBGrid1_Num=1\r\nDBGrid1_1="));
  // The single stored chunk decodes to exactly what SaveColumns gives for the grid.
  EXPECT_EQ(QByteArray::fromHex(TklIniFile(folder_.File("forms3.ini")).ReadString("TfPacientes2", "DBGrid1_1").toLatin1()),
            TklFormUtils::SaveColumns(grid));

  // Loading rebuilds the model's column list in the saved visual order, so visual and logical
  // indexes match again. Titles and widths move with their fields, and 100 is the designed width
  // of the columns that were not changed.
  QTableView* again = NewGrid();
  TklFormUtils(FormsIniPath()).LoadGridColumns(&form, again, 6);
  EXPECT_EQ(VisibleFields(again), QStringList({"HISTORIA", "POBLACION", "NOMBRE", "APP1"}));
  const auto& cols = Model(again)->Columns();
  ASSERT_EQ(cols.size(), 5u);
  const QStringList order = {"HISTORIA", "POBLACION", "NOMBRE", "APP1", "APP2"};
  const QStringList titles = {"Historia", "Población", "Nombre", "Apellido 1", "Apellido 2"};
  const std::vector<int> widths = {100, 64, 170, 100, 90};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cols[size_t(i)].field, order[i]);
    EXPECT_EQ(cols[size_t(i)].title, titles[i]);
    EXPECT_EQ(again->horizontalHeader()->visualIndex(i), i);
    if (i != 4) {
      EXPECT_EQ(again->columnWidth(i), widths[size_t(i)]);
    }
  }
  EXPECT_EQ(cols[0].align, Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_TRUE(again->isColumnHidden(4));
  again->setColumnHidden(4, false);
  EXPECT_EQ(again->columnWidth(4), 90);  // a hidden column keeps its width
  // The rows follow the restored columns.
  EXPECT_EQ(again->model()->index(0, 1).data().toString(), "SORIA");
  // Row 0's POBLACION and row 2's NOMBRE are now read from columns 1 and 2.
  EXPECT_EQ(again->model()->index(2, 2).data().toString(), "CARLOS");

  // Reopening the dataset keeps the layout.
  ds_->Open();
  // After reopening, order and widths stay. APP2 is listed because it was shown again above.
  EXPECT_EQ(VisibleFields(again), QStringList({"HISTORIA", "POBLACION", "NOMBRE", "APP1", "APP2"}));
  EXPECT_EQ(again->columnWidth(2), 170);
}

// The same round trip through the program's TklDBGrid and its DataModel, saved and loaded under
// the form's name.
TEST_F(GridLayout, TheProgramsGridKeepsItsLayout) {
  auto makeGrid = [this](TklDBGrid& g) {
    g.setObjectName("DBGrid1");
    g.SetDataSource(ds_.get());
    g.DataModel()->SetColumns({{"HISTORIA", "Historia"}, {"NOMBRE", "Nombre"}, {"POBLACION", "Población"}});
  };
  QDialog form;
  form.setObjectName("TfMedicos");
  TklDBGrid g1;
  makeGrid(g1);
  g1.horizontalHeader()->moveSection(2, 0);
  g1.setColumnWidth(1, 222);
  TklFormUtils(FormsIniPath()).SaveGridColumns(&form, &g1, 2);
  TklDBGrid g2;
  makeGrid(g2);
  TklFormUtils(FormsIniPath()).LoadGridColumns(&form, &g2, 2);
  const auto& cols = g2.DataModel()->Columns();
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0].field, "POBLACION");
  EXPECT_EQ(cols[2].field, "NOMBRE");
  EXPECT_EQ(g2.columnWidth(2), 222);
  EXPECT_EQ(g2.model()->index(0, 0).data().toString(), "SORIA");
}

// Each of the following leaves the designed columns with width 100: a layout saved with version 2
// but asked for with 3, a grid with no entry, a chunk of pattern bytes, and a layout cut short by
// 3 bytes. LoadColumns reports false for the cut one.
TEST_F(GridLayout, OlderOrDamagedLayoutLeavesTheGridAsDesigned) {
  QTableView* grid = NewGrid();
  grid->setColumnWidth(0, 150);
  grid->setColumnHidden(2, true);
  TklFormUtils(FormsIniPath()).SaveGridColumns("TfPacientes2", grid, 2);

  QTableView* newer = NewGrid();
  TklFormUtils(FormsIniPath()).LoadGridColumns("TfPacientes2", newer, 3);
  EXPECT_EQ(VisibleFields(newer), QStringList({"HISTORIA", "NOMBRE", "APP1", "APP2", "POBLACION"}));
  EXPECT_EQ(newer->columnWidth(0), 100);

  QTableView* other = NewGrid("DBGrid2");  // a grid with nothing stored
  TklFormUtils(FormsIniPath()).LoadGridColumns("TfPacientes2", other, 0);
  EXPECT_EQ(other->columnWidth(0), 100);

  // A valid hexadecimal chunk that holds no column layout.
  TklFormUtils(FormsIniPath()).SaveGridStream("TfPacientes2", "DBGrid1", Pattern(700), 2);
  QTableView* damaged = NewGrid();
  TklFormUtils(FormsIniPath()).LoadGridColumns("TfPacientes2", damaged, 2);
  EXPECT_EQ(VisibleFields(damaged), QStringList({"HISTORIA", "NOMBRE", "APP1", "APP2", "POBLACION"}));
  EXPECT_EQ(damaged->columnWidth(0), 100);
  // A layout cut short (its last chunk lost).
  QByteArray good = TklFormUtils::SaveColumns(grid);
  EXPECT_FALSE(TklFormUtils::LoadColumns(damaged, good.left(good.size() - 3)));
  EXPECT_EQ(Model(damaged)->Columns().size(), 5u);
  EXPECT_EQ(damaged->columnWidth(0), 100);
}

// Num claims 2147483647 chunks though only one exists. The load still returns the real layout and,
// with the columns applied to a grid, finishes within 2 seconds.
TEST_F(GridLayout, HugeCountsAndWidthsInTheFileAreBounded) {
  QTableView* grid = NewGrid();
  TklFormUtils(FormsIniPath()).SaveGridColumns("TfPacientes2", grid, 0);
  {
    TklIniFile ini(FormsIniPath());
    // The first chunk is all there is; the count claims far more.
    ini.WriteString("TfPacientes2", "DBGrid1_Num", "2147483647");
  }
  QElapsedTimer t;
  t.start();
  QByteArray back;
  EXPECT_TRUE(TklFormUtils(FormsIniPath()).LoadGridStream("TfPacientes2", "DBGrid1", 0, back));
  EXPECT_EQ(back, TklFormUtils::SaveColumns(grid));
  QTableView* loaded = NewGrid();
  TklFormUtils(FormsIniPath()).LoadGridColumns("TfPacientes2", loaded, 0);
  EXPECT_LT(t.elapsed(), 2000);

  // A column as wide as an int allows.
  grid->setColumnWidth(1, 180);
  QByteArray data = TklFormUtils::SaveColumns(grid);
  // The width 180 appears once in the saved bytes as the 4 bytes of w180; the count of 1 ensures
  // replace touches only that width.
  const QByteArray w180("\x00\x00\x00\xB4", 4);
  ASSERT_EQ(data.count(w180), 1);
  data.replace(w180, QByteArray("\x7F\xFF\xFF\xFF", 4));
  QTableView* wide = NewGrid();
  // The largest int width still loads, but the column comes out between 1 and 5000 wide and the
  // header keeps a positive length.
  ASSERT_TRUE(TklFormUtils::LoadColumns(wide, data));
  EXPECT_GT(wide->columnWidth(1), 0);
  EXPECT_LE(wide->columnWidth(1), 5000);
  EXPECT_GT(wide->horizontalHeader()->length(), 0);
}

// Two grids and the window share one section. Each grid's keys are prefixed by its object name and
// appear in the order saved, and each grid reads back its own width.
TEST_F(GridLayout, SeveralGridsShareTheWindowsSection) {
  QDialog form;
  form.setObjectName("TfVisitas");
  form.resize(500, 400);
  QTableView* a = NewGrid("DBGridDiag");
  QTableView* b = NewGrid("DBGridRec");
  a->setColumnWidth(1, 211);
  b->setColumnWidth(1, 122);
  {
    TklFormUtils fu(FormsIniPath());
    fu.SaveFormPosition(&form, 1);
    fu.SaveGridColumns(&form, a, 0);
    fu.SaveGridColumns(&form, b, 5);
  }
  TklIniFile ini(folder_.File("forms3.ini"));
  EXPECT_EQ(ini.ReadSections(), QStringList({"TfVisitas"}));
  EXPECT_EQ(ini.ReadSection("TfVisitas"),
            QStringList({"Ver", "width", "height", "top", "left", "max", "DBGridDiag_Ver", "DBGridDiag_Num",
                         "DBGridDiag_1", "DBGridRec_Ver", "DBGridRec_Num", "DBGridRec_1"}));
  QTableView* a2 = NewGrid("DBGridDiag");
  QTableView* b2 = NewGrid("DBGridRec");
  TklFormUtils fu(FormsIniPath());
  fu.LoadGridColumns(&form, a2, 0);
  fu.LoadGridColumns(&form, b2, 5);
  EXPECT_EQ(a2->columnWidth(1), 211);
  EXPECT_EQ(b2->columnWidth(1), 122);
}

// 30 columns with long titles make a layout over 1000 bytes, so it takes (size + 499) / 500
// chunks, 3 or more. All 30 columns come back, the last with width 40 + 29 = 69.
TEST_F(GridLayout, LongLayoutSpansSeveralChunks) {
  // Many columns with long titles: a layout of more than 1,000 bytes.
  std::vector<db::DataSetModel::Column> cols;
  for (int i = 0; i < 30; ++i)
    cols.push_back({i % 2 ? "NOMBRE" : "POBLACION", QString("Columna número %1 con un título largo").arg(i)});
  QTableView* grid = NewGrid();
  Model(grid)->SetColumns(cols);
  for (int i = 0; i < 30; ++i) grid->setColumnWidth(i, 40 + i);
  const QByteArray layout = TklFormUtils::SaveColumns(grid);
  ASSERT_GT(layout.size(), 1000);
  TklFormUtils(FormsIniPath()).SaveGridColumns("TfLista", grid, 1);
  TklIniFile ini(folder_.File("forms3.ini"));
  const int n = ini.ReadInteger("TfLista", "DBGrid1_Num", 0);
  EXPECT_EQ(n, int((layout.size() + 499) / 500));
  QTableView* again = NewGrid();
  TklFormUtils(FormsIniPath()).LoadGridColumns("TfLista", again, 1);
  ASSERT_EQ(Model(again)->Columns().size(), 30u);
  EXPECT_EQ(Model(again)->Columns()[29].title, "Columna número 29 con un título largo");
  EXPECT_EQ(again->columnWidth(29), 69);
}

}  // namespace
