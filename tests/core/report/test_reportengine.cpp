/*
 * Checks the report engine on templates built in code rather than loaded from files. Each test
 * assembles a ReportTemplate with the rt helpers and binds MemTables, variables, pictures or
 * drawings to a TklReport. It then calls PrepareReport and inspects the prepared pages' items by
 * text, rectangle and kind; some tests also export a PDF and read it back with the poppler tools.
 * The tests cover bands, groups, children and visibility conditions, page breaks with page headers
 * and footers, stretching and shifting objects, rich text split across pages, runs appended into
 * one document, and pictures, charts, barcodes and shapes. Expected positions are in kUnitsPerMm,
 * with pages starting 10 mm down and ending 10 mm above the A4 edge.
 */
#include <QBuffer>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "core/report/tklreport.h"
#include "tests/core/report/reporttest.h"

using namespace report;
using rt::Band;
using rt::Text;

namespace {

// Every field is VarChar with size 0, and values are matched to fields by position. A row such as
// {1} stores the integer in field X; a row longer than the field list would index past fields.
MemTable Table(const QStringList& fields, const std::vector<QVariantList>& rows) {
  std::vector<MemField> f;
  for (const QString& name : fields) f.push_back({name, db::FieldType::VarChar, 0});
  MemTable t(std::move(f));
  for (const QVariantList& values : rows) {
    const int r = t.Append();
    for (int i = 0; i < values.size(); ++i) t.SetValue(r, fields[i], values[i]);
  }
  return t;
}

// Returns the first text item whose whole layout text equals the given text, or nullptr. Unlike
// rt::PageTexts, it compares the raw layout text, so a wrapped or multi-line text must be given
// with QChar::LineSeparator.
const TextItem* FindText(const PreparedPage& page, const QString& text) {
  for (const PageItem& item : page.items)
    if (const auto* t = std::get_if<TextItem>(&item); t && t->layout->text() == text) return t;
  return nullptr;
}

// The long document: each row a rich-text paragraph; paragraphs longer than a page here and there.
MemTable Paragraphs(int count) {
  MemTable cds({{QStringLiteral("MEMO"), db::FieldType::Blob, 0}});
  // Every 25th paragraph gets 90 sentences, enough to span pages. The others get 4 + (7i mod 13),
  // from 4 to 16: i=1 gives 11, i=2 gives 9 and i=25 gives 90.
  for (int i = 1; i <= count; ++i) cds.SetValue(cds.Append(), QStringLiteral("MEMO"), rt::Paragraph(i, i % 25 == 0 ? 90 : 4 + (i * 7) % 13));
  return cds;
}

ReportTemplate LongDocumentTemplate() {
  ReportObject memo;
  memo.type = ObjectType::RichText;
  memo.name = QStringLiteral("Memo");
  memo.width = 190;
  memo.height = 5;
  // The memo starts 5 mm tall and stretches to the height of its rich text.
  memo.stretch = true;
  memo.dataSet = QStringLiteral("Cds");
  memo.field = QStringLiteral("MEMO");
  ReportBand data = Band(BandType::MasterData, QStringLiteral("Datos"), 5, {memo});
  data.dataSet = QStringLiteral("Cds");
  // allowSplit lets one data band continue onto the next page instead of moving whole to a new
  // one.
  data.allowSplit = true;
  // The right-aligned page number uses [Page] and [TotalPages], so the total is known only after
  // every page is laid out.
  ReportObject pag = Text(QStringLiteral("Pag"), 150, 2, 40, 6, QStringLiteral("Pag. [Page]/[TotalPages]"));
  pag.hAlign = HAlign::Right;
  ReportObject rule;
  rule.type = ObjectType::Line;
  rule.name = QStringLiteral("Regla");
  rule.width = 190;
  return rt::A4({data, Band(BandType::PageFooter, QStringLiteral("Pie"), 10, {rule, pag})});
}

}  // namespace

// Three rows in groups A, A and B exercise group headers and footers, a per-row conditional
// object, a child band shown by condition, and a hidden summary whose child still prints.
TEST(ReportEngine, BandsGroupsChildrenAndConditions) {
  ReportBand header = Band(BandType::PageHeader, QStringLiteral("Cabecera"), 8, {Text(QStringLiteral("T"), 0, 0, 100, 6, QStringLiteral("Cabecera [Page]"))});
  ReportBand group = Band(BandType::GroupHeader, QStringLiteral("Grupo"), 8, {Text(QStringLiteral("G"), 0, 0, 100, 6, QStringLiteral("Grupo [Cds.\"GRUPO\"]"))});
  group.condition = QStringLiteral("[Cds.\"GRUPO\"]");
  ReportObject alert = Text(QStringLiteral("Alerta"), 120, 0, 40, 6, QStringLiteral("¡ALERTA!"));
  alert.visible = QStringLiteral("[Cds.\"NOMBRE\"] = 'Luis'");
  ReportBand data = Band(BandType::MasterData, QStringLiteral("Datos"), 8, {Text(QStringLiteral("D"), 0, 0, 100, 6, QStringLiteral("[Line]. [Cds.\"NOMBRE\"]")), alert});
  data.dataSet = QStringLiteral("Cds");
  data.child = QStringLiteral("Obs");
  ReportBand obs = Band(BandType::Child, QStringLiteral("Obs"), 8, {Text(QStringLiteral("O"), 0, 0, 100, 6, QStringLiteral("Obs: [Cds.\"OBS\"]"))});
  obs.visible = QStringLiteral("[Cds.\"OBS\"] <> ''");
  ReportBand footer = Band(BandType::GroupFooter, QStringLiteral("FinGrupo"), 8, {Text(QStringLiteral("F"), 0, 0, 100, 6, QStringLiteral("Fin [Cds.\"GRUPO\"]"))});
  ReportBand summary = Band(BandType::Summary, QStringLiteral("Resumen"), 8, {Text(QStringLiteral("S"), 0, 0, 100, 6, QStringLiteral("Total"))});
  summary.visible = QStringLiteral("[mostrarTotal]");
  summary.child = QStringLiteral("Nota");
  summary.printChildIfInvisible = true;
  ReportBand nota = Band(BandType::Child, QStringLiteral("Nota"), 8, {Text(QStringLiteral("N"), 0, 0, 100, 6, QStringLiteral("Nota"))});
  ReportBand pie = Band(BandType::PageFooter, QStringLiteral("Pie"), 8, {Text(QStringLiteral("P"), 0, 0, 100, 6, QStringLiteral("Pie [Page]/[TotalPages]"))});

  TklReport r;
  r.Template = rt::A4({header, group, data, obs, footer, summary, nota, pie});
  const MemTable cds = Table({QStringLiteral("GRUPO"), QStringLiteral("NOMBRE"), QStringLiteral("OBS")},
                             {{"A", "Ana", ""}, {"A", "Luis", QString::fromUtf8("alérgico")}, {"B", "Eva", "  "}});
  r.SetDataSet(QStringLiteral("Cds"), cds);
  r.SetVariable(QStringLiteral("mostrarTotal"), false);
  r.PrepareReport();
  ASSERT_EQ(r.Prepared().PageCount(), 1);
  // [Line] counts rows across the whole run, not per group, so Eva is 3. "¡ALERTA!" shows only for
  // Luis, and "Nota" prints while the "Total" summary is hidden.
  EXPECT_EQ(rt::PageTexts(r.Prepared().pages[0]),
            QStringList({"Cabecera 1", "Grupo A", "1. Ana", "2. Luis", QString::fromUtf8("¡ALERTA!"), QString::fromUtf8("Obs: alérgico"),
                         "Fin A", "Grupo B", "3. Eva", "Fin B", "Nota", "Pie 1/1"}));

  // A hidden band takes its child with it unless told otherwise; the total shows when asked.
  r.Template.FindBand(QStringLiteral("Resumen"))->printChildIfInvisible = false;
  r.PrepareReport();
  EXPECT_FALSE(rt::PageTexts(r.Prepared().pages[0]).contains(QStringLiteral("Nota")));
  // Variable names match regardless of case, so "MOSTRARTOTAL" replaces "mostrarTotal", and the
  // string "S" counts as true. The ten texts before the summary are unchanged, hence mid(10).
  r.SetVariable(QStringLiteral("MOSTRARTOTAL"), QStringLiteral("S"));
  r.PrepareReport();
  EXPECT_EQ(rt::PageTexts(r.Prepared().pages[0]).mid(10), QStringList({"Total", "Nota", "Pie 1/1"}));
}

TEST(ReportEngine, PagesBreakBetweenBandsWithHeadersAndFootersOnEachPage) {
  ReportBand header = Band(BandType::PageHeader, QStringLiteral("Cabecera"), 10, {Text(QStringLiteral("T"), 0, 0, 100, 6, QStringLiteral("Listado"))});
  header.printOnFirstPage = false;
  ReportBand group = Band(BandType::GroupHeader, QStringLiteral("Grupo"), 10, {Text(QStringLiteral("G"), 0, 0, 100, 6, QStringLiteral("Grupo [Cds.\"GRUPO\"]"))});
  group.condition = QStringLiteral("[Cds.\"GRUPO\"]");
  ReportBand data = Band(BandType::MasterData, QStringLiteral("Datos"), 10, {Text(QStringLiteral("D"), 0, 0, 100, 6, QStringLiteral("Fila [Line]"))});
  data.dataSet = QStringLiteral("Cds");
  ReportBand pie = Band(BandType::PageFooter, QStringLiteral("Pie"), 10, {Text(QStringLiteral("P"), 0, 0, 100, 6, QStringLiteral("[Page] de [TotalPages]"))});
  pie.printOnLastPage = false;
  std::vector<QVariantList> rows;
  // Rows 0 to 39 are group A and rows 40 to 59 are group B, so the group change falls on the
  // second page.
  for (int i = 0; i < 60; ++i) rows.push_back({i < 40 ? "A" : "B"});
  const MemTable cds = Table({QStringLiteral("GRUPO")}, rows);

  TklReport r;
  r.Template = rt::A4({header, group, data, pie});
  r.SetDataSet(QStringLiteral("Cds"), cds);
  r.PrepareReport();
  // 277 mm of room less the 10 mm footer: 26 bands on the first page, 25 under the header after it.
  const auto& pages = r.Prepared().pages;
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(rt::PageTexts(pages[0]).first(), QStringLiteral("Grupo A"));
  EXPECT_EQ(rt::PageTexts(pages[0]).last(), QStringLiteral("1 de 3"));
  // The 26 bands are Grupo A plus rows 1 to 25, and the footer makes 27 texts.
  EXPECT_EQ(rt::PageTexts(pages[0]).size(), 27);
  EXPECT_EQ(rt::PageTexts(pages[1]).first(), QStringLiteral("Listado"));
  EXPECT_EQ(rt::PageTexts(pages[1])[1], QStringLiteral("Fila 26"));
  EXPECT_EQ(rt::PageTexts(pages[1]).last(), QStringLiteral("2 de 3"));
  // printOnLastPage is false, so the third page carries no "n de 3" footer.
  EXPECT_FALSE(rt::PageTexts(pages[2]).last().endsWith(QStringLiteral("de 3")));
  // The footer sits at the bottom of the page, above the margin.
  const TextItem* foot = FindText(pages[0], QStringLiteral("1 de 3"));
  ASSERT_TRUE(foot);
  // The footer top is 297 mm less the 10 mm bottom margin less the footer's 10 mm height, which is
  // 277 mm.
  EXPECT_NEAR(foot->rect.top(), (297 - 10 - 10) * kUnitsPerMm, 0.01);
  for (const PreparedPage& p : pages)
    for (const PageItem& item : p.items)
      if (const auto* t = std::get_if<TextItem>(&item)) {
        EXPECT_LE(t->rect.bottom(), (297 - 10) * kUnitsPerMm + 0.01);
      }

  // A group that starts a new page.
  r.Template.FindBand(QStringLiteral("Grupo"))->startNewPage = true;
  r.PrepareReport();
  // Group B now starts page 3, after the header, while A's 40 rows still need only two pages, so
  // the count stays 3.
  ASSERT_EQ(r.Prepared().PageCount(), 3);
  EXPECT_EQ(rt::PageTexts(r.Prepared().pages[2])[1], QStringLiteral("Grupo B"));
}

// One band holds a stretching text, a shifting text below it and a fixed text beside it. This
// shows how growth moves only shifting objects and the next band.
TEST(ReportEngine, StretchingObjectsPushShiftingOnesDown) {
  ReportObject grows = Text(QStringLiteral("Largo"), 0, 0, 40, 5, QStringLiteral("[texto]"));
  grows.stretch = true;
  ReportObject below = Text(QStringLiteral("Debajo"), 0, 6, 40, 5, QStringLiteral("debajo"));
  below.shift = true;
  ReportObject fixed = Text(QStringLiteral("Fijo"), 50, 6, 40, 5, QStringLiteral("fijo"));
  ReportBand data = Band(BandType::MasterData, QStringLiteral("Datos"), 12, {grows, below, fixed});
  ReportBand next = Band(BandType::Summary, QStringLiteral("Resumen"), 5, {Text(QStringLiteral("S"), 0, 0, 40, 5, QStringLiteral("fin"))});
  TklReport r;
  r.Template = rt::A4({data, next});
  r.SetVariable(QStringLiteral("texto"), QStringLiteral("una línea"));
  r.PrepareReport();
  // Without a page header, the first band starts at the 10 mm top margin.
  const double top = 10 * kUnitsPerMm;
  const PreparedPage* page = &r.Prepared().pages[0];
  EXPECT_NEAR(FindText(*page, QStringLiteral("debajo"))->rect.top(), top + 6 * kUnitsPerMm, 0.01);
  // With one short line nothing grows, so the summary starts at the band's own 12 mm.
  EXPECT_NEAR(FindText(*page, QStringLiteral("fin"))->rect.top(), top + 12 * kUnitsPerMm, 0.01);

  r.SetVariable(QStringLiteral("texto"), QString(QStringLiteral("palabra ")).repeated(40));
  r.PrepareReport();
  page = &r.Prepared().pages[0];
  const TextItem* largo = FindText(*page, QString(QStringLiteral("palabra ")).repeated(40));
  ASSERT_TRUE(largo);
  EXPECT_GT(largo->rect.height(), 30 * kUnitsPerMm);
  // The grown height is the line count times the first line's height, plus 2 units.
  EXPECT_NEAR(largo->layout->lineCount() * largo->layout->lineAt(0).height() + 2, largo->rect.height(), 0.01);
  const double growth = largo->rect.height() - 5 * kUnitsPerMm;
  EXPECT_NEAR(FindText(*page, QStringLiteral("debajo"))->rect.top(), top + 6 * kUnitsPerMm + growth, 0.01);
  // The fixed object keeps its 6 mm offset although it sits at the same height as the shifted one.
  EXPECT_NEAR(FindText(*page, QStringLiteral("fijo"))->rect.top(), top + 6 * kUnitsPerMm, 0.01);
  // The summary starts at the shifted object's new bottom (6 + 5 mm + growth), not at 12 mm +
  // growth. The band's new end thus follows its lowest object.
  EXPECT_NEAR(FindText(*page, QStringLiteral("fin"))->rect.top(), FindText(*page, QStringLiteral("debajo"))->rect.bottom(), 0.01);
}

// A paragraph three pages long continues on the next pages, cut between lines, nothing lost.
TEST(ReportEngine, RichTextSplitsAcrossPagesBetweenLines) {
  TklReport r;
  r.Template = LongDocumentTemplate();
  MemTable cds({{QStringLiteral("MEMO"), db::FieldType::Blob, 0}});
  // Paragraphs 1 and 3 are short; paragraph 2 has 200 sentences, several pages of text.
  cds.SetValue(cds.Append(), QStringLiteral("MEMO"), rt::Paragraph(1, 3));
  cds.SetValue(cds.Append(), QStringLiteral("MEMO"), rt::Paragraph(2, 200));
  cds.SetValue(cds.Append(), QStringLiteral("MEMO"), rt::Paragraph(3, 3));
  r.SetDataSet(QStringLiteral("Cds"), cds);
  r.PrepareReport();
  const auto& pages = r.Prepared().pages;
  ASSERT_GE(pages.size(), 3u);

  const double footerTop = (297 - 10 - 10) * kUnitsPerMm;
  std::vector<const RichItem*> slices;
  for (const PreparedPage& p : pages)
    for (const PageItem& item : p.items)
      if (const auto* ri = std::get_if<RichItem>(&item)) {
        // Every slice ends at or above the footer's top.
        EXPECT_LE(ri->origin.y() + ri->height, footerTop + 0.01);
        slices.push_back(ri);
      }
  // One slice for paragraph 1, one for paragraph 3 and one per page for the long paragraph, which
  // holds only if the short ones share the first and last pages.
  ASSERT_EQ(slices.size(), 2 + pages.size());
  const RichDoc* longDoc = slices[1]->doc.get();
  double covered = 0;
  // Each slice of the long document must begin where the previous one ended (from equals the
  // height covered so far). Each cut must fall where no line starts above it and ends below it.
  for (size_t i = 1; i + 1 < slices.size(); ++i) {
    ASSERT_EQ(slices[i]->doc.get(), longDoc);
    EXPECT_NEAR(slices[i]->from, covered, 0.001);
    covered += slices[i]->height;
    // No line of the text crosses the cut.
    for (QTextBlock b = longDoc->Document().begin(); b.isValid(); b = b.next())
      for (int l = 0; l < b.layout()->lineCount(); ++l) {
        const QTextLine line = b.layout()->lineAt(l);
        const double t = b.layout()->position().y() + line.y(), bottom = t + line.height();
        EXPECT_FALSE(t < covered - 0.01 && bottom > covered + 0.01) << "line " << l << " cut at " << covered;
      }
  }
  // The slices together cover the whole document's height, so no part is dropped or repeated.
  EXPECT_NEAR(covered, longDoc->Height(), 0.001);
  // The next paragraph follows on the last page, right under the end of the long one.
  EXPECT_NEAR(slices.back()->origin.y(), slices[slices.size() - 2]->origin.y() + slices[slices.size() - 2]->height + 2, 0.01);
}

TEST(ReportEngine, SixtyPageDocumentIsNumberedAcrossAndKeepsBoldAndItalic) {
  TklReport r;
  r.Template = LongDocumentTemplate();
  const MemTable cds = Paragraphs(250);
  r.SetDataSet(QStringLiteral("Cds"), cds);
  r.PrepareReport();
  const int total = r.Prepared().PageCount();
  ASSERT_GE(total, 60);

  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("informe.pdf"));
  ASSERT_TRUE(r.ExportPdfTo(pdf));
  // pdftotext ends each page with a form feed, so the list has one entry per PDF page, and its
  // length must equal the prepared page count.
  const QStringList pages = rt::PdfPages(pdf);
  ASSERT_EQ(pages.size(), total);
  for (int i = 0; i < total; ++i)
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Pag. %1/%2").arg(i + 1).arg(total))) << "page " << i + 1;
  // Every paragraph, whole and in order.
  const QString all = pages.join(u' ').simplified();
  qsizetype at = 0;
  for (int i = 1; i <= 250; ++i) {
    // The bold and italic runs lose their styling in the text, so the opening reads as four plain
    // words.
    const qsizetype start = all.indexOf(QStringLiteral("Párrafo %1. Negrita %1 Negrita %1 cursiva %1 cursiva %1.").arg(i), at);
    ASSERT_GE(start, 0) << "paragraph " << i;
    at = all.indexOf(QStringLiteral("Fin %1.").arg(i), start);
    ASSERT_GT(at, start) << "paragraph " << i;
  }
  // pdffonts lists the fonts the PDF uses; both a bold and an italic face must be among them.
  const QString fonts = rt::Tool(QStringLiteral("pdffonts"), {pdf});
  EXPECT_TRUE(fonts.contains(QStringLiteral("Bold"))) << fonts.toStdString();
  EXPECT_TRUE(fonts.contains(QStringLiteral("Italic"))) << fonts.toStdString();

  // On the rendered first page the bold run has more ink than the same word in regular type,
  // and the italic run leans where the regular word stands upright.
  const int dpi = 300;
  const QImage img = rt::PdfPageImage(pdf, 1, dpi, dir.filePath(QStringLiteral("p1")));
  ASSERT_FALSE(img.isNull());
  // -bbox writes every word with its box in points; the pattern keeps only the words Negrita and
  // cursiva.
  const QString bbox = rt::Tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                              QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
  QList<QRectF> negrita, cursiva;
  static const QRegularExpression word(
      QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">(Negrita|cursiva)</word>"));
  for (auto m = word.globalMatch(bbox); m.hasNext();) {
    const auto w = m.next();
    // Points become pixels of the 300 dpi render by dpi/72, about 4.17.
    const double k = dpi / 72.0;
    const QRectF box(QPointF(w.captured(1).toDouble() * k, w.captured(2).toDouble() * k),
                     QPointF(w.captured(3).toDouble() * k, w.captured(4).toDouble() * k));
    (w.captured(5) == u"Negrita" ? negrita : cursiva) << box;
  }
  ASSERT_GE(negrita.size(), 2);
  ASSERT_GE(cursiva.size(), 2);
  // Ink per pixel of a word's box, and how far its strokes lean: the slope of the rows' ink
  // centres (x to the right per pixel up).
  auto ink = [&img](const QRectF& r, double& lean) {
    double sum = 0, sw = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
    const QRect px = r.toAlignedRect();
    for (int y = px.top(); y <= px.bottom(); ++y) {
      double row = 0, rowX = 0;
      for (int x = px.left(); x <= px.right(); ++x) {
        // Darkness runs from 0 for white to 1 for black.
        const double dark = 1 - qGray(img.pixel(x, y)) / 255.0;
        row += dark;
        rowX += dark * x;
      }
      sum += row;
      // Rows with under one pixel's worth of ink still count toward the average but give no
      // centre, since a nearly empty row would place it at random.
      if (row < 1) continue;
      const double cx = rowX / row, up = -y;
      sw += row;
      sy += row * up;
      sx += row * cx;
      syy += row * up * up;
      sxy += row * up * cx;
    }
    // The slope of cx against up is (Σw·Σw·up·cx − Σw·up·Σw·cx) / (Σw·Σw·up² − (Σw·up)²).
    lean = (sw * sxy - sy * sx) / (sw * syy - sy * sy);
    // The return value is the mean darkness per pixel of the box, which compares a bold word with
    // the same word in regular type.
    return sum / (px.width() * px.height());
  };
  double lean = 0, italicLean = 0;
  // Only the return values matter here; lean is overwritten below by the regular cursiva word.
  const double regular = ink(negrita[0], lean), bold = ink(negrita[1], lean);
  EXPECT_GT(bold, regular * 1.2) << regular << " " << bold;
  ink(cursiva[1], lean);
  ink(cursiva[0], italicLean);
  // The italic word must lean at least 0.1 px per pixel more than the upright one.
  EXPECT_GT(italicLean - lean, 0.1) << italicLean << " " << lean;
}

TEST(ReportEngine, RunsAppendIntoOneDocumentEachNumberingItsPages) {
  // A 200 mm band leaves room for one row per A4 page, so two rows make two pages.
  ReportBand data = Band(BandType::MasterData, QStringLiteral("Datos"), 200, {Text(QStringLiteral("D"), 0, 0, 100, 6, QStringLiteral("[titulo] [Line]"))});
  data.dataSet = QStringLiteral("Cds");
  ReportBand pie = Band(BandType::PageFooter, QStringLiteral("Pie"), 8, {Text(QStringLiteral("P"), 0, 0, 100, 6, QStringLiteral("[Page]/[TotalPages]"))});
  TklReport r;
  r.Template = rt::A4({data, pie});
  const MemTable two = Table({QStringLiteral("X")}, {{1}, {2}});
  const MemTable one = Table({QStringLiteral("X")}, {{1}});
  r.SetDataSet(QStringLiteral("Cds"), two);
  r.SetVariable(QStringLiteral("titulo"), QStringLiteral("Primera"));
  r.PrepareReport();
  r.SetDataSet(QStringLiteral("Cds"), one);
  r.SetVariable(QStringLiteral("titulo"), QStringLiteral("Segunda"));
  // PrepareReport(false) appends this run's pages after the first run's. As the expected texts
  // show, the appended run numbers its own pages, 1/1.
  r.PrepareReport(false);
  // A label-sized run in the same document keeps its own page size.
  TklReport label;
  label.Template = rt::A4({Band(BandType::MasterData, QStringLiteral("E"), 10, {Text(QStringLiteral("E"), 0, 0, 50, 6, QStringLiteral("etiqueta"))})});
  label.Template.pages[0].width = 100;
  label.Template.pages[0].height = 70;
  label.Template.pages[0].landscape = true;
  label.PrepareReport();
  // The label's prepared page is copied onto the end of this document and keeps its own page size.
  r.Prepared().pages.push_back(label.Prepared().pages[0]);

  const auto& pages = r.Prepared().pages;
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(rt::PageTexts(pages[0]), QStringList({"Primera 1", "1/2"}));
  EXPECT_EQ(rt::PageTexts(pages[1]), QStringList({"Primera 2", "2/2"}));
  EXPECT_EQ(rt::PageTexts(pages[2]), QStringList({"Segunda 1", "1/1"}));

  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("varios.pdf"));
  ASSERT_TRUE(r.ExportPdfTo(pdf));
  const QString sizes = rt::Tool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("4"), pdf});
  // Page 3 is A4 at 595 x 841 or 842 pt. Page 4 is 283 x 198 pt, which is 100 x 70 mm.
  EXPECT_TRUE(sizes.contains(QRegularExpression(QStringLiteral("Page    3 size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts")))) << sizes.toStdString();
  EXPECT_TRUE(sizes.contains(QRegularExpression(QStringLiteral("Page    4 size:\\s+283(\\.\\d+)? x 198(\\.\\d+)? pts")))) << sizes.toStdString();
}

// One band holds three pictures (from a blob, from a file whose path uses a variable, and given by
// name), a chart drawn by a callback, two barcodes and a filled shape.
TEST(ReportEngine, PicturesBarcodesChartsAndShapes) {
  QTemporaryDir dir;
  QImage wide(200, 100, QImage::Format_RGB32);
  wide.fill(Qt::red);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  wide.save(&buf, "PNG");
  const QString file = dir.filePath(QStringLiteral("logo.png"));
  wide.save(file);

  ReportObject blob;
  blob.type = ObjectType::Picture;
  blob.name = QStringLiteral("Foto");
  blob.width = blob.height = 50;
  blob.dataSet = QStringLiteral("Cds");
  blob.field = QStringLiteral("FOTO");
  ReportObject fromFile = blob;
  fromFile.name = QStringLiteral("Logo");
  fromFile.dataSet.clear();
  fromFile.field.clear();
  fromFile.left = 60;
  fromFile.file = dir.path() + QStringLiteral("/[archivo]");
  // keepAspect is false here, so the logo fills its box; the blob picture keeps the default.
  fromFile.keepAspect = false;
  ReportObject given = fromFile;
  given.name = QStringLiteral("Dada");
  given.file.clear();
  given.left = 120;
  ReportObject chart;
  chart.type = ObjectType::Chart;
  chart.name = QStringLiteral("Grafico");
  chart.top = 60;
  chart.width = 80;
  chart.height = 40;
  ReportObject code;
  code.type = ObjectType::Barcode;
  code.name = QStringLiteral("Codigo");
  code.top = 110;
  code.width = 80;
  code.height = 20;
  code.text = QStringLiteral("[codigo]");
  ReportObject ean = code;
  ean.name = QStringLiteral("Ean");
  ean.symbology = Symbology::Ean;
  ean.left = 100;
  ReportObject shape;
  shape.type = ObjectType::Shape;
  shape.name = QStringLiteral("Caja");
  shape.top = 140;
  shape.width = 20;
  shape.height = 10;
  shape.fill = Qt::yellow;
  ReportBand data = Band(BandType::MasterData, QStringLiteral("Datos"), 160, {blob, fromFile, given, chart, code, ean, shape});
  data.dataSet = QStringLiteral("Cds");

  MemTable cds({{QStringLiteral("FOTO"), db::FieldType::Blob, 0}});
  cds.SetValue(cds.Append(), QStringLiteral("FOTO"), png);
  TklReport r;
  r.Template = rt::A4({data});
  r.SetDataSet(QStringLiteral("Cds"), cds);
  r.SetVariable(QStringLiteral("archivo"), QStringLiteral("logo.png"));
  r.SetVariable(QStringLiteral("codigo"), QStringLiteral("ABC-123"));
  QImage square(10, 10, QImage::Format_RGB32);
  square.fill(Qt::green);
  // The name "dada" is given in lower case while the object is "Dada", so picture names match
  // regardless of case.
  r.SetPicture(QStringLiteral("dada"), square);
  // The callback fills the right half of the box blue and leaves the left half untouched.
  r.SetDrawing(QStringLiteral("Grafico"), [](QPainter& p, const QRectF& box) { p.fillRect(box.adjusted(box.width() / 2, 0, 0, 0), Qt::blue); });
  r.PrepareReport();
  const PreparedPage& page = r.Prepared().pages[0];

  std::vector<const ImageItem*> images;
  const BarItem* bars = nullptr;
  for (const PageItem& item : page.items) {
    if (const auto* i = std::get_if<ImageItem>(&item)) images.push_back(i);
    if (const auto* b = std::get_if<BarItem>(&item)) {
      EXPECT_FALSE(bars) << "the EAN with letters draws nothing";
      bars = b;
    }
  }
  // The four images come in object order: blob, file, given, chart. The barcode and shape do not
  // add images.
  ASSERT_EQ(images.size(), 4u);
  const double u = kUnitsPerMm, left = 10 * u, top = 10 * u;
  // Kept in proportion and centred in its 50 x 50 box.
  EXPECT_NEAR(images[0]->rect.width(), 50 * u, 0.01);
  EXPECT_NEAR(images[0]->rect.height(), 25 * u, 0.01);
  // The 200 x 100 picture keeps its 2:1 shape at 50 x 25 mm and is centred in the 50 mm box: 10 +
  // (50 − 25) / 2 = 22.5 mm from the top edge.
  EXPECT_NEAR(images[0]->rect.top(), top + 12.5 * u, 0.01);
  EXPECT_EQ(images[0]->image.pixelColor(0, 0), QColor(Qt::red));
  // Stretched over its box.
  EXPECT_EQ(images[1]->rect, QRectF(left + 60 * u, top, 50 * u, 50 * u));
  EXPECT_EQ(images[2]->image.pixelColor(5, 5), QColor(Qt::green));
  // The chart, drawn by the caller at print resolution.
  const QImage& c = images[3]->image;
  // The chart image has more than two pixels per unit across its 80 mm, finer than the page units.
  EXPECT_GT(c.width(), 80 * u * 2);
  EXPECT_EQ(c.pixelColor(c.width() * 3 / 4, c.height() / 2), QColor(Qt::blue));
  // The half the callback did not paint stays transparent.
  EXPECT_EQ(c.pixelColor(c.width() / 4, c.height() / 2).alpha(), 0);

  ASSERT_TRUE(bars);
  ASSERT_GT(bars->bars.size(), 10u);
  const QRectF box = QRectF(left, top + 110 * u, 80 * u, 20 * u).adjusted(-0.01, -0.01, 0.01, 0.01);
  double minX = 1e9, maxX = 0;
  for (const QRectF& b : bars->bars) {
    // Every bar lies within the barcode's box, with 0.01 of slack, and together the bars span more
    // than 90% of its width.
    EXPECT_TRUE(box.contains(b)) << b.x() << "," << b.y();
    minX = std::min(minX, b.left());
    maxX = std::max(maxX, b.right());
  }
  EXPECT_GT(maxX - minX, box.width() * 0.9);
  // The code's text is also placed as a text item and reaches the PDF.
  const TextItem* human = FindText(page, QStringLiteral("ABC-123"));
  ASSERT_TRUE(human);
  // The yellow shape is the page's only box item.
  EXPECT_EQ(rt::CountItems<BoxItem>(page), 1);

  const QString pdf = dir.filePath(QStringLiteral("objetos.pdf"));
  ASSERT_TRUE(r.ExportPdfTo(pdf));
  EXPECT_TRUE(rt::PdfText(pdf).contains(QStringLiteral("ABC-123")));
  // An EAN-13 of digits does encode.
  r.SetVariable(QStringLiteral("codigo"), QStringLiteral("590123412345"));
  r.PrepareReport();
  // With an all-digit code both barcodes encode, so there are two bar items.
  EXPECT_EQ(rt::CountItems<BarItem>(r.Prepared().pages[0]), 2);
}
