/*
 * Tests of the report preview window, driven through its widgets, keys and signals the way a user
 * would. The fixture builds a five-row data set and binds it to a template whose only data band
 * prints each row's page number, then prepares the report. It also configures the preview and a
 * PDF exporter. Each test opens a preview over that prepared output and checks four things: paging
 * and zoom, printing and export through replaced dialog hooks, which buttons exist for a set of
 * options, and the toolbar's fit at given widths. SetUp saves the global dialog hooks and TearDown
 * puts them back, so a test's replacement does not reach the next one.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/filedialogs.h"
#include "core/report/reporthelpers.h"
#include "core/report/tfklpreview.h"
#include "core/report/tklreport.h"
#include "tests/core/report/reporttest.h"

using namespace report;

namespace {

class PreviewTest : public ::testing::Test {
 protected:
  // Order matters here: the data set must be bound before PrepareReport, and the preview and PDF
  // options are set on the prepared report that every test opens.
  void SetUp() override {
    // Copied before any test replaces a hook, so TearDown can restore the global dialogs.
    saved_ = Dialogs();
    // A band 250 high on an A4 template fits once per page, so the five rows below give the five
    // pages the tests count.
    ReportBand data = rt::Band(BandType::MasterData, QStringLiteral("Datos"), 250,
                               {rt::Text(QStringLiteral("D"), 0, 0, 100, 8, QStringLiteral("Página [Page] de [TotalPages]"))});
    data.dataSet = QStringLiteral("Cds");
    report_.Template = rt::A4({data});
    // Five rows with X = 0..4; Append gives the new row that SetValue fills.
    for (int i = 0; i < 5; ++i) rows_.SetValue(rows_.Append(), QStringLiteral("X"), i);
    report_.SetDataSet(QStringLiteral("Cds"), rows_);
    report_.PrepareReport();
    ConfigurarVistaPrevia(report_);
    ConfigurarPdfExport(pdf_, QStringLiteral("Informe de prueba"));
  }
  void TearDown() override { Dialogs() = saved_; }

  // Looks a child up by object name. A miss is recorded as a failure carrying that name, and null
  // is still returned, so callers that must go on check it with ASSERT_TRUE.
  template <class T = QToolButton>
  static T* Child(const QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(c) << name;
    return c;
  }

  // Global dialog hooks as they were before the test.
  ReportDialogs saved_;
  // One integer field named X, the only column the data band's data set needs.
  MemTable rows_{{{QStringLiteral("X"), db::FieldType::Integer, 0}}};
  TklReport report_;
  TklPdfExport pdf_;
  // Receives the printed and exported PDFs; it is removed with the fixture.
  QTemporaryDir dir_;
};

}  // namespace

// The spin box is 1-based while CurrentPage is 0-based: page index 1 shows as 2.
TEST_F(PreviewTest, PagesForwardAndBackWithMouseAndKeyboard) {
  TfklPreview w(report_.Prepared(), report_.PreviewOptions, &pdf_);
  QSignalSpy changed(&w, &TfklPreview::CurrentPageChanged);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Vista previa"));
  EXPECT_EQ(w.PageCount(), 5);
  EXPECT_EQ(w.CurrentPage(), 0);
  QSpinBox* page = Child<QSpinBox>(w, "SpPagina");
  ASSERT_TRUE(page);
  EXPECT_EQ(Child<QLabel>(w, "LbPaginas")->text().trimmed(), QStringLiteral("de 5"));
  EXPECT_EQ(Child<QToolButton>(w, "BtSiguiente")->toolTip(), QStringLiteral("Página siguiente (Ctrl+AvPág)"));

  QTest::mouseClick(Child(w, "BtSiguiente"), Qt::LeftButton);
  EXPECT_EQ(w.CurrentPage(), 1);
  EXPECT_EQ(page->value(), 2);
  QTest::mouseClick(Child(w, "BtUltima"), Qt::LeftButton);
  EXPECT_EQ(w.CurrentPage(), 4);
  // Next on the last page is a no-op rather than wrapping round to the first.
  QTest::mouseClick(Child(w, "BtSiguiente"), Qt::LeftButton);  // stays on the last
  EXPECT_EQ(w.CurrentPage(), 4);
  QTest::mouseClick(Child(w, "BtAnterior"), Qt::LeftButton);
  EXPECT_EQ(w.CurrentPage(), 3);
  QTest::mouseClick(Child(w, "BtPrimera"), Qt::LeftButton);
  EXPECT_EQ(w.CurrentPage(), 0);

  // Each shortcut matches a button: Ctrl+PgDn next, Ctrl+End last, Alt+Left previous, Ctrl+Home
  // first.
  QTest::keyClick(&w, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(w.CurrentPage(), 1);
  QTest::keyClick(&w, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(w.CurrentPage(), 4);
  QTest::keyClick(&w, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(w.CurrentPage(), 3);
  QTest::keyClick(&w, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(w.CurrentPage(), 0);
  // Typing a page number.
  page->setFocus();
  page->selectAll();
  QTest::keyClicks(page, QStringLiteral("3"));
  QTest::keyClick(page, Qt::Key_Return);
  // Typing 3 and pressing Return selects page index 2, the 1-based number minus one.
  EXPECT_EQ(w.CurrentPage(), 2);
  // Scrolling the pages moves the current page along.
  QWidget* view = w.findChild<QWidget*>(QStringLiteral("PageView"));
  ASSERT_TRUE(view);
  view->setFocus();
  // Each PageDown scrolls the view, and the current page follows what is in sight. The loop stops
  // on the last page, and the 40-press bound keeps it from running forever if scrolling never gets
  // there.
  for (int i = 0; i < 40 && w.CurrentPage() < 4; ++i) QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_EQ(w.CurrentPage(), 4);
  EXPECT_EQ(page->value(), 5);
  // The thumbnails go to their page.
  QListWidget* thumbs = Child<QListWidget>(w, "LbMiniaturas");
  ASSERT_TRUE(thumbs);
  EXPECT_TRUE(thumbs->isVisible());
  // Selecting a thumbnail row jumps to that page and emits CurrentPageChanged with the 0-based
  // index.
  thumbs->setCurrentRow(1);
  EXPECT_EQ(w.CurrentPage(), 1);
  EXPECT_EQ(changed.last().at(0).toInt(), 1);

  // Zoom from the keyboard and from the list.
  const double z = w.Zoom();
  // Ctrl+Plus zooms in once; two Ctrl+Minus presses must land below the starting zoom.
  QTest::keyClick(&w, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_GT(w.Zoom(), z);
  QTest::keyClick(&w, Qt::Key_Minus, Qt::ControlModifier);
  QTest::keyClick(&w, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_LT(w.Zoom(), z);
  QComboBox* zoom = Child<QComboBox>(w, "CbZoom");
  zoom->setFocus();
  zoom->setCurrentIndex(1);
  // setCurrentIndex alone does not emit activated, which Qt only sends on user choice, so the
  // signal is raised by hand.
  Q_EMIT zoom->activated(1);  // "Página completa": a whole page in sight
  // Page height in pixels is the zoom times 297 mm over 25.4 mm per inch times the dpi; at zoom 1
  // and 96 dpi that is about 1122 px, which must fit inside the view.
  EXPECT_LT(w.Zoom() * 297 / 25.4 * view->logicalDpiY(), view->height());
  EXPECT_EQ(w.CurrentPage(), 1);

  // The page is drawn: white paper on the grey background.
  const QImage shot = view->grab().toImage();
  int white = 0;
  // Samples every fourth pixel of the middle row; more than five pure white samples mean paper was
  // painted over the background.
  for (int x = 0; x < shot.width(); x += 4) white += shot.pixelColor(x, shot.height() / 2) == QColor(Qt::white) ? 1 : 0;
  EXPECT_GT(white, 5);

  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
}

// Prints and exports with dialogs replaced by hooks, and checks that the signals and the result
// report only the actions that were accepted.
TEST_F(PreviewTest, PrintAndExportTellTheCaller) {
  QString printedTo = dir_.filePath(QStringLiteral("impreso.pdf"));
  bool acceptPrint = true;
  // Stands in for the print dialog: it sends the output to a PDF in the temporary folder, and
  // returning false acts as Cancel.
  Dialogs().print = [&](QPrinter& p, QWidget*) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(printedTo);
    return acceptPrint;
  };
  QString answer = dir_.filePath(QStringLiteral("exportado.pdf")), suggested;
  FileDialogRecorder dialogs;
  dialogs.onDialog = [&](const FileDialogRequest& r) {
    suggested = r.fileName;
    // An empty answer gives a default FileDialogAnswer, which the preview takes as a cancelled
    // save.
    return answer.isEmpty() ? FileDialogAnswer{} : FileDialogAnswer{{answer}, {}};
  };

  TfklPreview w(report_.Prepared(), report_.PreviewOptions, &pdf_);
  QSignalSpy printed(&w, &TfklPreview::Printed), exported(&w, &TfklPreview::Exported);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

  QTest::mouseClick(Child(w, "BtImprimir"), Qt::LeftButton);
  EXPECT_EQ(printed.count(), 1);
  // The printed PDF must hold all five report pages.
  EXPECT_EQ(rt::PdfPages(printedTo).size(), 5);
  acceptPrint = false;  // the print dialog cancelled
  QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
  // The cancelled print emits nothing more, so the count stays at one.
  EXPECT_EQ(printed.count(), 1);

  QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
  ASSERT_EQ(exported.count(), 1);
  EXPECT_EQ(exported.at(0).at(0).toString(), answer);
  // The suggested file name is the export title passed to ConfigurarPdfExport plus .pdf.
  EXPECT_EQ(suggested, QStringLiteral("Informe de prueba.pdf"));
  EXPECT_EQ(rt::PdfInfoField(answer, QStringLiteral("Title")), QStringLiteral("Informe de prueba"));
  // The exported PDF carries the title and encryption whose permissions deny changes.
  EXPECT_TRUE(rt::PdfInfoField(answer, QStringLiteral("Encrypted")).contains(QStringLiteral("change:no")));
  answer.clear();  // the save dialog cancelled
  QTest::mouseClick(Child(w, "BtExportarPdf"), Qt::LeftButton);
  EXPECT_EQ(exported.count(), 1);

  // Result gathers what happened in the window: whether any print went through and each path
  // exported, with the cancelled export left out.
  const PreviewResult result = w.Result();
  EXPECT_TRUE(result.printed);
  EXPECT_EQ(result.exported, QStringList({dir_.filePath(QStringLiteral("exportado.pdf"))}));
}

// Each case gives a button mask and the thumbnail flag. Buttons left out of the mask are never
// created, so findChild must return null rather than find a hidden button.
TEST_F(PreviewTest, ButtonsFollowTheOptions) {
  struct Case {
    int buttons;
    bool thumbnails;
    std::vector<const char*> shown, hidden;
  };
  const Case cases[] = {
      {pbPrint | pbZoom | pbNavigator | pbExportQuick, true, {"BtImprimir", "BtExportarPdf", "BtAcercar", "BtSiguiente", "BtCerrar"}, {}},
      {pbNavigator | pbNoClose, false, {"BtSiguiente"}, {"BtImprimir", "BtExportarPdf", "BtAcercar", "BtCerrar"}},
      {pbPrint, false, {"BtImprimir", "BtCerrar"}, {"BtExportarPdf", "BtAcercar", "BtSiguiente"}},
  };
  for (const Case& c : cases) {
    TklPreviewOptions o;
    o.Buttons = c.buttons;
    o.ThumbnailsVisible = c.thumbnails;
    // Built without an exporter, since only the toolbar's layout is checked.
    TfklPreview w(report_.Prepared(), o);
    w.show();
    for (const char* name : c.shown) EXPECT_TRUE(w.findChild<QToolButton*>(QLatin1String(name))) << name;
    for (const char* name : c.hidden) EXPECT_FALSE(w.findChild<QToolButton*>(QLatin1String(name))) << name;
    EXPECT_EQ(w.findChild<QListWidget*>(QStringLiteral("LbMiniaturas"))->isVisible(), c.thumbnails);
    w.close();
  }
}

// At the width it opens with on a 1024-pixel screen every button shows; wider, the buttons keep their texts.
TEST_F(PreviewTest, EveryButtonShowsAtTheWidthOfA1024PixelScreen) {
  TklPreviewOptions o;
  o.Buttons = pbPrint | pbZoom | pbNavigator | pbExportQuick;
  TfklPreview w(report_.Prepared(), o);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const char* names[] = {"BtImprimir", "BtExportarPdf", "BtAlejar", "BtAcercar", "BtPrimera", "BtAnterior",
                         "BtSiguiente", "BtUltima", "BtMiniaturas", "BtCerrar"};
  // 1024 * 9 / 10 is 921 px in integer arithmetic; 1300 is a width with room to spare.
  for (int ancho : {1024 * 9 / 10, 1300}) {
    SCOPED_TRACE(ancho);
    w.resize(ancho, 700);
    // Lets the resize and the toolbar's relayout happen before the geometry is read.
    QApplication::processEvents();
    for (const char* name : names) {
      QToolButton* b = Child(w, name);
      ASSERT_TRUE(b);
      EXPECT_TRUE(b->isVisible()) << name;
      // A button's right edge, mapped into window coordinates, must not pass the window's width,
      // or it would be cut off.
      EXPECT_LE(b->mapTo(&w, b->rect().bottomRight()).x(), w.width()) << name;
    }
    if (ancho == 1300) {
      // At the wider size no button falls back to icon only.
      for (const char* name : names) EXPECT_NE(Child(w, name)->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
    }
  }
}
