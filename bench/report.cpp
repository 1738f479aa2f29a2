// Renders a long rich-text report (a paragraph per row, "Pag. x/y" footers, two passes) and
// prints how fast it is laid out, written to PDF and drawn as pictures.
//   bench_report [rows] [keep.pdf]     (250 rows make about 60 pages)
// The goal: under 20 ms a page to lay out and write to PDF.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/goal.h"
#include "core/report/tklreport.h"

using namespace report;

namespace {

// Rich text in code page 1252 whose accented letters are written as \' escapes; a bold and an
// italic group, then the sentences, so a row's length grows with sentences.
QByteArray Paragraph(int index, int sentences) {
  const QByteArray n = QByteArray::number(index);
  QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs22 P\\'e1rrafo " + n +
                   ". {\\b Negrita " + n + "} {\\i cursiva " + n + "}. ";
  for (int s = 0; s < sentences; ++s)
    rtf += "El paciente refiere dolor abdominal de " + QByteArray::number(s + 1) +
           " d\\'edas de evoluci\\'f3n, sin fiebre ni otros s\\'edntomas acompa\\'f1antes. ";
  return rtf + "Fin " + n + ".\\par}";
}

// One master-data band over "Cds" holds a stretching memo and may split across pages; the page
// footer's "[TotalPages]" needs the page count, which is why the layout takes two passes.
ReportTemplate LongDocument() {
  ReportTemplate t;
  t.name = QStringLiteral("Informe");
  ReportPage p;
  ReportObject memo;
  memo.type = ObjectType::RichText;
  memo.name = QStringLiteral("Memo");
  memo.width = 190;
  memo.height = 5;
  memo.stretch = true;
  memo.dataSet = QStringLiteral("Cds");
  memo.field = QStringLiteral("MEMO");
  ReportBand data;
  data.type = BandType::MasterData;
  data.height = 5;
  data.dataSet = QStringLiteral("Cds");
  data.allowSplit = true;
  data.objects = {memo};
  ReportObject pag;
  pag.name = QStringLiteral("Pag");
  pag.left = 150;
  pag.top = 2;
  pag.width = 40;
  pag.height = 6;
  pag.hAlign = HAlign::Right;
  pag.text = QStringLiteral("Pag. [Page]/[TotalPages]");
  ReportBand footer;
  footer.type = BandType::PageFooter;
  footer.height = 10;
  footer.objects = {pag};
  p.bands = {data, footer};
  t.pages.push_back(p);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // A platform already set is kept; otherwise the offscreen one lets the program run without a
  // display.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  const bool smoke = SmokeRun(argc, argv);  // 25 rows
  QApplication app(argc, argv);
  // A first argument sets the rows, never fewer than 1.
  const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : smoke ? 25 : 250;

  MemTable cds({{QStringLiteral("MEMO"), db::FieldType::Blob, 0}});
  // Every 25th row gets 90 sentences, a paragraph long enough to split across pages; the others
  // get 4 + (i·7 mod 13), between 4 and 16: row 3 gets 4 + 8 = 12.
  for (int i = 1; i <= rows; ++i) cds.SetValue(cds.Append(), QStringLiteral("MEMO"), Paragraph(i, i % 25 == 0 ? 90 : 4 + (i * 7) % 13));
  TklReport r;
  r.Template = LongDocument();
  r.SetDataSet(QStringLiteral("Cds"), cds);

  QTemporaryDir dir;
  double worst = 0;
  // Both runs lay out the same report again from the start; the goal is judged on the slower of
  // the two.
  for (const char* run : {"first run", "second run"}) {
    QElapsedTimer t;
    t.start();
    r.PrepareReport();
    const double layoutMs = t.nsecsElapsed() / 1e6;
    const int pages = r.Prepared().PageCount();
    t.restart();
    QString error;
    // A second argument keeps the PDF at that path; otherwise it goes to a temporary folder.
    const QString pdf = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("informe.pdf"));
    if (!r.ExportPdfTo(pdf, {}, &error)) {
      fprintf(stderr, "%s\n", qPrintable(error));
      return 2;
    }
    const double pdfMs = t.nsecsElapsed() / 1e6;
    t.restart();
    // 794 pixels wide: an A4 page, 210 mm, at 96 dpi.
    for (const PreparedPage& page : r.Prepared().pages) RenderPageImage(page, 794);  // A4 at 96 dpi
    const double imageMs = t.nsecsElapsed() / 1e6;
    // For example, 60 pages laid out and written in 900 ms give 15 ms a page.
    const double perPage = (layoutMs + pdfMs) / pages;
    worst = std::max(worst, perPage);
    printf("%s: %d rows, %d pages\n", run, rows, pages);
    printf("  layout (two passes): %8.1f ms  %7.1f pages/s\n", layoutMs, pages * 1000 / layoutMs);
    printf("  PDF:                 %8.1f ms  %7.1f pages/s\n", pdfMs, pages * 1000 / pdfMs);
    printf("  layout + PDF:        %8.1f ms  %7.1f pages/s  %5.2f ms/page\n", layoutMs + pdfMs, pages * 1000 / (layoutMs + pdfMs),
           perPage);
    printf("  pictures at 96 dpi:  %8.1f ms  %7.1f pages/s\n", imageMs, pages * 1000 / imageMs);
  }
  // worst is the higher figure per page of the two runs.
  ReportGoal(worst < 20, "under 20 ms a page for layout and PDF");
  return 0;
}
