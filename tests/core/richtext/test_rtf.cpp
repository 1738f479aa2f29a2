// Reading and writing RTF: the corpus of real files (LibreOffice's, hand-written rich-edit
// ones and the program's examples), then the features one by one.
#include <gtest/gtest.h>

#include "testenv.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <cmath>
#include <map>
#include <random>

#include "core/db/cp1252.h"
#include "core/qtprint.h"
#include "core/richtext/rtf.h"

namespace {

// KL_SOURCE_DIR comes from the build, so the corpus is read in place from the source tree.
const QString kCorpus = QStringLiteral(KL_SOURCE_DIR "/tests/core/richtext/corpus/");
const QString kExamples = QStringLiteral(KL_SOURCE_DIR "/ejemplos/");

// A file that cannot be opened is reported as a non-fatal failure; the test goes on with whatever
// readAll gives for the unopened file.
QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) ADD_FAILURE() << "cannot read " << path.toStdString();
  return f.readAll();
}

// Every RTF of the corpus and of the examples, with the text LibreOffice extracts from it.
struct CorpusFile {
  QString rtf, txt;
};
// Each RTF is paired with the text export expected for it. Corpus files keep it beside them;
// examples keep theirs under corpus/ejemplos. completeBaseName drops only the last suffix, so
// a.b.rtf pairs with a.b.txt. Names are sorted so the order is stable between runs.
std::vector<CorpusFile> Corpus() {
  std::vector<CorpusFile> files;
  for (const QString& name : QDir(kCorpus).entryList({"*.rtf"}, QDir::Files, QDir::Name))
    files.push_back({kCorpus + name, kCorpus + QFileInfo(name).completeBaseName() + ".txt"});
  for (const QString& name : QDir(kExamples).entryList({"*.rtf"}, QDir::Files, QDir::Name))
    files.push_back({kExamples + name, kCorpus + "ejemplos/" + QFileInfo(name).completeBaseName() + ".txt"});
  return files;
}

// The document is returned even when reading fails, so tests can check what was read before the
// error; ok, when given, receives ReadRtf's result.
std::unique_ptr<QTextDocument> Load(const QByteArray& rtf, bool* ok = nullptr) {
  auto doc = std::make_unique<QTextDocument>();
  const bool read = ReadRtf(rtf, *doc);
  if (ok) *ok = read;
  return doc;
}

// The document's lines as LibreOffice's text export lays them out: line breaks split lines,
// pictures leave nothing, a cell covered by the one above leaves an empty line.
struct Line {
  QString text;
  // Set for blocks in a list, whose LibreOffice lines carry a label that has to be removed before
  // comparing.
  bool listItem;
};
// Object replacement characters mark pictures and are dropped; each U+2028 line separator becomes
// its own line.
void BlockLines(const QTextBlock& b, std::vector<Line>& out) {
  QString text = b.text();
  text.remove(QChar::ObjectReplacementCharacter);
  for (const QString& part : text.split(QChar::LineSeparator)) out.push_back({part, b.textList() != nullptr});
}
// Walks the frame in document order. Table cells go row by row, each cell's blocks from the one at
// its first position up to its last position. Nested frames are walked recursively.
void FrameLines(const QTextDocument& doc, QTextFrame* frame, std::vector<Line>& out) {
  for (auto it = frame->begin(); !it.atEnd(); ++it) {
    if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) {
      for (int r = 0; r < table->rows(); ++r)
        for (int c = 0; c < table->columns(); ++c) {
          const QTextTableCell cell = table->cellAt(r, c);
          // cellAt returns the cell spanning that spot. If its column differs, the spot is covered
          // by a column span from the left and gives no line.
          if (cell.column() != c) continue;
          // Covered from above: in a cell spanning rows 2 and 3 of column 0, cellAt(3, 0) returns
          // the row-2 cell, so row 2 differs from 3 and an empty line is written.
          if (cell.row() != r) {
            out.push_back({QString(), false});
            continue;
          }
          for (QTextBlock b = doc.findBlock(cell.firstPosition()); b.isValid() && b.position() <= cell.lastPosition();
               b = b.next())
            BlockLines(b, out);
        }
    } else if (it.currentFrame()) {
      FrameLines(doc, it.currentFrame(), out);
    } else {
      BlockLines(it.currentBlock(), out);
    }
  }
}
std::vector<Line> DocLines(const QTextDocument& doc) {
  std::vector<Line> lines;
  FrameLines(doc, doc.rootFrame(), lines);
  return lines;
}

// Strips a leading byte order mark and the U+2006 spaces, then splits on newlines. The final empty
// piece left by the closing newline is dropped, so "a\nb\n" gives two lines.
QStringList LibreOfficeLines(const QByteArray& utf8) {
  QString text = QString::fromUtf8(utf8);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.remove(QChar(0x2006));  // its export marks runs of blanks with these
  QStringList lines = text.split(u'\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

// Compares our text with LibreOffice's line by line; its list labels ("    • ", "    2. ")
// are not part of the text.
void ExpectSameText(const QTextDocument& doc, const QStringList& expected, const QString& file) {
  const std::vector<Line> ours = DocLines(doc);
  // ASSERT only leaves this helper, so the calling test goes on with the next file.
  ASSERT_EQ(int(ours.size()), int(expected.size())) << file.toStdString();
  // Removes leading blanks, the first run of non-blanks and one space: "    2. dos" becomes "dos".
  // It is applied only to list items, so ordinary text starting with a word is not touched.
  static const QRegularExpression label(QStringLiteral("^\\s*\\S+ "));
  for (size_t i = 0; i < ours.size(); ++i) {
    QString want = expected[int(i)];
    if (ours[i].listItem) want.remove(label);
    EXPECT_EQ(ours[i].text, want) << file.toStdString() << " line " << i + 1;
  }
}

// An invalid color prints as "-" so it still compares equal between snapshots.
QString Describe(const QColor& c) { return c.isValid() ? c.name() : QString("-"); }

// One line per block and fragment with everything the format tests look at.
QStringList Snapshot(const QTextDocument& doc) {
  QStringList out;
  const QString defFamily = doc.defaultFont().family();
  const double defSize = doc.defaultFont().pointSizeF();
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QTextBlockFormat bf = b.blockFormat();
    QString line = QString("block al=%1 lm=%2 rm=%3 ti=%4 tm=%5 bm=%6 lh=%7/%8 pb=%9")
                       .arg(int(bf.alignment() & Qt::AlignHorizontal_Mask))
                       .arg(qRound(bf.leftMargin()))
                       .arg(qRound(bf.rightMargin()))
                       .arg(qRound(bf.textIndent()))
                       .arg(qRound(bf.topMargin()))
                       .arg(qRound(bf.bottomMargin()))
                       .arg(bf.lineHeightType())
                       .arg(qRound(bf.lineHeight()))
                       .arg(int(bf.pageBreakPolicy()));
    for (const QTextOption::Tab& t : bf.tabPositions()) line += QString(" tab=%1/%2").arg(qRound(t.position)).arg(t.type);
    if (const QTextList* l = b.textList())
      line += QString(" list=%1/%2 item=%3").arg(l->format().style()).arg(l->format().indent()).arg(l->itemNumber(b));
    if (QTextTable* t = QTextCursor(b).currentTable()) {
      const QTextTableCell cell = t->cellAt(b.position());
      line += QString(" cell=%1,%2 span=%3x%4 bg=%5")
                  .arg(cell.row())
                  .arg(cell.column())
                  .arg(cell.rowSpan())
                  .arg(cell.columnSpan())
                  .arg(Describe(cell.format().background().color()));
    }
    out << line;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const QTextCharFormat cf = f.charFormat();
      QStringList families = cf.fontFamilies().toStringList();
      QString s = QString("  \"%1\" b=%2 i=%3 u=%4 s=%5 fg=%6 bg=%7 v=%8 size=%9 font=%10 caps=%11")
                      .arg(f.text())
                      .arg(cf.fontWeight() >= QFont::DemiBold)
                      .arg(cf.fontItalic())
                      .arg(cf.underlineStyle())
                      .arg(cf.fontStrikeOut())
                      .arg(cf.hasProperty(QTextFormat::ForegroundBrush) ? Describe(cf.foreground().color()) : "-")
                      .arg(cf.hasProperty(QTextFormat::BackgroundBrush) ? Describe(cf.background().color()) : "-")
                      .arg(cf.verticalAlignment())
                      .arg(cf.fontPointSize() > 0 ? cf.fontPointSize() : defSize)
                      .arg(families.value(0, defFamily))
                      .arg(cf.fontCapitalization());
      if (cf.isAnchor()) s += " href=" + cf.anchorHref();
      if (cf.isImageFormat()) {
        const QTextImageFormat im = cf.toImageFormat();
        s += QString(" image=%1 %2x%3").arg(qHash(im.name())).arg(qRound(im.width())).arg(qRound(im.height()));
      }
      out << s;
    }
  }
  return out;
}

// Wraps a body in a fixed header. Fonts 1 and 2 are symbol fonts with character set 2. The color
// table's first entry is empty, so \cf1 is red, \cf2 blue and \cf3 yellow.
QByteArray Rtf(const char* body) {
  return QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                    "{\\f1\\froman\\fcharset2 Symbol;}{\\f2\\fnil\\fcharset2 Wingdings;}{\\f3\\froman Times New Roman;}}"
                    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;\\red255\\green255\\blue0;}\n") +
         body + "}";
}

// Drops object replacement characters so that pictures leave no trace in the text.
QString Plain(const QTextDocument& doc) { return doc.toPlainText().remove(QChar::ObjectReplacementCharacter); }

QByteArray ImageBytes(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  // Encodes into memory in the named format, giving the bytes a \pict group would hold.
  image.save(&buf, format);
  return bytes;
}

// A gradient, so that every pixel differs and a mix-up or crop would show in comparisons.
QImage TestImage(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
  return image;
}

// Every picture in the document's blocks, in order, table cells included, as doc.begin() walks all
// blocks.
std::vector<QTextImageFormat> Images(const QTextDocument& doc) {
  std::vector<QTextImageFormat> images;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) images.push_back(it.fragment().charFormat().toImageFormat());
  return images;
}

QImage ImageOf(const QTextDocument& doc, const QTextImageFormat& f) {
  const QVariant v = doc.resource(QTextDocument::ImageResource, QUrl(f.name()));
  // The resource may be held as a pixmap or an image; both are returned as a QImage.
  if (v.userType() == QMetaType::QPixmap) return v.value<QPixmap>().toImage();
  return v.value<QImage>();
}

// ---- The corpus ----

TEST(RtfCorpus, EveryFileLoadsWithTheTextLibreOfficeFinds) {
  const auto files = Corpus();
  // A lower bound keeps the test from passing on an empty or misplaced corpus, where the loop
  // would check nothing.
  ASSERT_GE(files.size(), 15u);
  for (const CorpusFile& f : files) {
    SCOPED_TRACE(f.rtf.toStdString());
    const QByteArray rtf = ReadFile(f.rtf);
    bool ok = false;
    const auto doc = Load(rtf, &ok);
    EXPECT_TRUE(ok);
    ExpectSameText(*doc, LibreOfficeLines(ReadFile(f.txt)), f.rtf);
    // The fast text path must give the same text as a full load.
    EXPECT_EQ(RtfPlainText(rtf), Plain(*doc));
  }
}

TEST(RtfCorpus, SavingAndLoadingAgainKeepsTextAndFormats) {
  for (const CorpusFile& f : Corpus()) {
    SCOPED_TRACE(f.rtf.toStdString());
    const auto first = Load(ReadFile(f.rtf));
    const QByteArray written = WriteRtf(*first);
    bool ok = false;
    const auto second = Load(written, &ok);
    EXPECT_TRUE(ok);
    const QStringList a = Snapshot(*first), b = Snapshot(*second);
    EXPECT_EQ(a.size(), b.size());
    // Compared line by line up to the shorter length, so a differing count still shows where the
    // snapshots part.
    for (int i = 0; i < std::min(a.size(), b.size()); ++i) EXPECT_EQ(a[i], b[i]) << "line " << i;
    // Writing is stable from the first save on.
    EXPECT_EQ(QString::fromLatin1(WriteRtf(*second)), QString::fromLatin1(written));
    // Only 7-bit text: everything else travels as \'hh or \uN.
    EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](char c) { return uchar(c) < 0x80; }));
  }
}

TEST(RtfCorpus, TheNotepadWrittenByLibreOfficeKeepsItsLookAfterSaving) {
  // Read, saved, and read again, so the checks cover the writer as well as the reader.
  const auto doc = Load(ReadFile(kCorpus + "lo_notas.rtf"));
  const auto back = Load(WriteRtf(*doc));
  const QTextBlock title = back->begin();
  EXPECT_EQ(title.text(), "Bloc de notas compartido");
  const QTextCharFormat tf = title.begin().fragment().charFormat();
  // Checked as at least Bold so that any heavier weight also passes.
  EXPECT_TRUE(tf.fontWeight() >= QFont::Bold);
  EXPECT_EQ(tf.foreground().color(), QColor(0, 0, 128));
  EXPECT_EQ(tf.fontPointSize(), 12);
  int bullets = 0;
  for (QTextBlock b = back->begin(); b.isValid(); b = b.next())
    if (b.textList()) {
      ++bullets;
      EXPECT_EQ(b.textList()->format().style(), QTextListFormat::ListDisc);
      EXPECT_EQ(b.begin().fragment().charFormat().fontPointSize(), 10);
    }
  EXPECT_EQ(bullets, 3);
}

// LibreOffice opens what we write with the same text, list labels included. Needs soffice.
TEST(RtfCorpus, LibreOfficeReadsWhatWeWrite) {
  // A separate profile folder under the temporary directory keeps LibreOffice from touching the
  // user's own profile or waiting on a running instance.
  const QString soffice = QStandardPaths::findExecutable("soffice");
  if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
  QTemporaryDir dir;
  QStringList written;
  std::vector<QString> expected;
  for (const CorpusFile& f : Corpus()) {
    const QString out = dir.filePath(QFileInfo(f.rtf).fileName());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(WriteRtf(*Load(ReadFile(f.rtf))));
    written << out;
    expected.push_back(f.txt);
  }
  QProcess lo;
  // A single headless run converts every written file to text in the txt folder, keeping the base
  // names.
  lo.start(soffice, QStringList{"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
                                "--convert-to", "txt:Text", "--outdir", dir.filePath("txt")} +
                        written);
  // Up to four minutes, enough for the converter's first start.
  ASSERT_TRUE(lo.waitForFinished(240000));
  for (size_t i = 0; i < expected.size(); ++i) {
    const QString txt = dir.filePath("txt/" + QFileInfo(written[int(i)]).completeBaseName() + ".txt");
    // The expected texts are the same exports used by the corpus test, so what we write must read
    // back just as the original did.
    EXPECT_EQ(LibreOfficeLines(ReadFile(txt)), LibreOfficeLines(ReadFile(expected[i]))) << txt.toStdString();
  }
}

// ---- Text ----

TEST(RtfText, CharactersEscapesAndSkippedDestinations) {
  // Each body is wrapped by Rtf and checked against both the loaded document and RtfPlainText.
  const struct {
    const char* body;
    const char* text;  // UTF-8
  } cases[] = {
      {"caf\\'e9 \\'80 \\'93a\\'94", "café € “a”"},
      {"\\u945?\\u946?g \\u8364\\'80x", "αβg €x"},              // one fallback character each
      {"{\\uc2 \\u8776\\'3f\\'3fy}", "≈y"},                      // \ucN skips N
      {"{\\uc0 \\u8800 z}", "≠z"},                               // nothing to skip
      {"\\u-3913?\\u-10179?\\u-8451?", "\xEF\x82\xB7\xF0\x9F\x9B\xBD"},  // negative values, surrogates
      {"a\\\\b\\{c\\}", "a\\b{c}"},
      {"\\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet", "—–‘’“”•"},
      {"a\\~b\\_c", "a b\xE2\x80\x91" "c"},  // toPlainText shows the hard space as a blank
      {"a{\\v oculto}b", "ab"},
      {"{\\upr{ANSI}{\\*\\ud{Unicode \\u1488?}}}", "Unicode א"},
      {"{\\f1 a m \\'b7 \\'b1}{\\f2 \\'fc}", "α μ • ±✓"},  // Symbol and Wingdings as Unicode
      {"a{\\*\\desconocido b}{\\stylesheet{c}}{\\info{\\title d}}{\\header e}{\\footer f}c", "ac"},
      {"{\\*\\themedata 504b0304}{\\*\\datastore 0102}x", "x"},
      {"{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}} de 9", "3 de 9"},
      {"nota{\\super\\chftn{\\footnote\\chftn texto}} y otra{\\chftn}", "nota1 y otra2"},
      {"{\\object{\\*\\objdata 0102}{\\result resultado}}", "resultado"},
      {"{\\pict\\wmetafile8 0102}x\\bin3 \x01}\x02y", "xy"},
      {"uno\\line dos\\tab tres", "uno\ndos\ttres"},
      {"uno\\par dos\\par", "uno\ndos"},       // the mark after the last paragraph adds none
      {"uno\\par\\par", "uno\n"},
      {"uno\\sect dos\\page tres", "uno\ndos\ntres"},
  };
  for (const auto& c : cases) {
    const QByteArray rtf = Rtf(c.body);
    const auto doc = Load(rtf);
    EXPECT_EQ(Plain(*doc), QString::fromUtf8(c.text)) << c.body;
    EXPECT_EQ(RtfPlainText(rtf), QString::fromUtf8(c.text)) << c.body;
  }
}

// Rich edits write text outside Windows-1252 as bytes of a font with another character set.
TEST(RtfText, BytesAreReadInTheCodePageOfTheirFontOrDocument) {
  const struct {
    const char* rtf;
    const char* text;  // UTF-8
  } cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset161 Arial;}"
       "{\\f2\\fnil\\fcharset204 Arial;}{\\f3\\fnil\\fcharset238 Arial;}{\\f4\\fnil\\fcharset128 MS Gothic;}}"
       "\\pard\\f0 ni\\'f1o \\f1\\'e2\\f0 -bloqueante, \\f2\\'e4\\'e0\\f0 , \\f3\\'b9\\f0  y \\f4\\'82\\'a0\\f0  \\'80\\par}",
       "niño β-bloqueante, да, ą y あ €"},
      {"{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\\f0 \\'e4\\'e0 {\\uc1\\u1078\\'e6}\\par}",
       "да ж"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rtf);
    const auto doc = Load(c.rtf);
    EXPECT_EQ(Plain(*doc), QString::fromUtf8(c.text));
    EXPECT_EQ(RtfPlainText(c.rtf), QString::fromUtf8(c.text));
    // Writing must keep these characters, whatever code page they came from.
    EXPECT_EQ(Plain(*Load(WriteRtf(*doc))), QString::fromUtf8(c.text));
  }
}

TEST(RtfText, WhatIsNotRtfIsWindows1252PlainText) {
  // Plain text encoded in Windows-1252 with CRLF, a lone CR and LF endings, all three of which
  // become newlines.
  const QByteArray bytes = db::ToCp1252(QString::fromUtf8("Señora Núñez\r\n¿Cómo está?\rbien\n"));
  EXPECT_FALSE(IsRtf(bytes));
  const auto doc = Load(bytes);
  EXPECT_EQ(doc->toPlainText(), QString::fromUtf8("Señora Núñez\n¿Cómo está?\nbien\n"));
  EXPECT_EQ(RtfPlainText(bytes), doc->toPlainText());

  // Leading blanks before {\rtf are allowed, while a start that is cut short is not RTF.
  EXPECT_TRUE(IsRtf(" \r\n{\\rtf1 x}"));
  EXPECT_FALSE(IsRtf("{\\rt"));
  // An empty input gives an empty document.
  const auto empty = Load(QByteArray());
  EXPECT_TRUE(empty->isEmpty());
}

TEST(RtfText, TruncatedRtfKeepsWhatWasRead) {
  bool ok = true;
  // No closing brace: reading reports failure yet keeps the text and formats read so far.
  const auto doc = Load("{\\rtf1\\ansi {\\b negrita} y m\\'e1s", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(doc->toPlainText(), QString::fromUtf8("negrita y más"));
  // Text after the closing brace of the document is not part of it.
  EXPECT_EQ(RtfPlainText("{\\rtf1 dentro}fuera"), "dentro");
}

// Reading replaces the whole content without an undo step and leaves the document unmodified, with
// undo still switched on afterwards.
TEST(RtfText, LoadingReplacesTheContentAndLeavesNothingToUndo) {
  QTextDocument doc;
  doc.setPlainText("anterior");
  ReadRtf(Rtf("nuevo"), doc);
  EXPECT_EQ(doc.toPlainText(), "nuevo");
  EXPECT_FALSE(doc.isUndoAvailable());
  EXPECT_FALSE(doc.isModified());
  EXPECT_TRUE(doc.isUndoRedoEnabled());
}

// ---- Formats ----

TEST(RtfFormat, CharacterFormatsAreRead) {
  // Each formatted run gets distinct text, so the fragments can be looked up by text. \fs is in
  // half-points, so \fs20 is 10 pt and \fs36 is 18 pt.
  const auto doc = Load(Rtf("\\pard\\f0\\fs20 n{\\b b}{\\i i}{\\ul u}{\\uld d}{\\uldash h}{\\ulwave w}{\\strike s}"
                            "{\\fs36 g}{\\cf1 r}{\\highlight3 y}{\\chcbpat2 c}{\\super p}{\\sub q}{\\up6 e}"
                            "{\\caps m}{\\scaps v}{\\f3 t}{\\b\\i\\ul\\b0 x}\\par"));
  const QTextBlock b = doc->begin();
  std::map<QString, QTextCharFormat> f;
  for (auto it = b.begin(); !it.atEnd(); ++it) f[it.fragment().text()] = it.fragment().charFormat();
  // Nineteen runs in all; adjacent runs with equal formats would merge and lower the count.
  ASSERT_EQ(f.size(), 19u);
  EXPECT_EQ(f["n"].fontWeight(), QFont::Normal);
  EXPECT_EQ(f["n"].fontPointSize(), 10);
  EXPECT_EQ(f["n"].fontFamilies().toStringList(), QStringList{"Arial"});
  EXPECT_EQ(f["b"].fontWeight(), QFont::Bold);
  EXPECT_TRUE(f["i"].fontItalic());
  EXPECT_EQ(f["u"].underlineStyle(), QTextCharFormat::SingleUnderline);
  EXPECT_EQ(f["d"].underlineStyle(), QTextCharFormat::DotLine);
  EXPECT_EQ(f["h"].underlineStyle(), QTextCharFormat::DashUnderline);
  EXPECT_EQ(f["w"].underlineStyle(), QTextCharFormat::WaveUnderline);
  EXPECT_TRUE(f["s"].fontStrikeOut());
  EXPECT_EQ(f["g"].fontPointSize(), 18);
  EXPECT_EQ(f["r"].foreground().color(), QColor(255, 0, 0));
  // No \cf on the plain run means no foreground at all, rather than an explicit black.
  EXPECT_FALSE(f["n"].hasProperty(QTextFormat::ForegroundBrush));
  EXPECT_EQ(f["y"].background().color(), QColor(255, 255, 0));
  EXPECT_EQ(f["c"].background().color(), QColor(0, 0, 255));
  EXPECT_EQ(f["p"].verticalAlignment(), QTextCharFormat::AlignSuperScript);
  EXPECT_EQ(f["q"].verticalAlignment(), QTextCharFormat::AlignSubScript);
  EXPECT_EQ(f["e"].verticalAlignment(), QTextCharFormat::AlignSuperScript);
  EXPECT_EQ(f["m"].fontCapitalization(), QFont::AllUppercase);
  EXPECT_EQ(f["v"].fontCapitalization(), QFont::SmallCaps);
  EXPECT_EQ(f["t"].fontFamilies().toStringList(), QStringList{"Times New Roman"});
  EXPECT_TRUE(f["x"].fontItalic());
  // \b0 after \b switches bold off within the same group.
  EXPECT_NE(f["x"].fontWeight(), QFont::Bold);
}

TEST(RtfFormat, ParagraphFormatsAreRead) {
  // Twips become pixels by dividing by 15: \fi-360 gives -24, \sb240 gives 16 and \sa120 gives 8.
  const auto doc = Load(Rtf("\\pard\\qc c\\par\\pard\\qr r\\par\\pard\\qj j\\par"
                            "\\pard\\li1440\\ri720\\fi-360\\sb240\\sa120 m\\par"
                            "\\pard\\sl360\\slmult1 p\\par\\pard\\sl300\\slmult0 a\\par\\pard\\sl-300 x\\par"
                            "\\pard\\tx1500\\tqr\\tx3000\\tqc\\tx4500 t\\par"
                            "{\\pard\\qc g\\par}h\\par "   // paragraph properties end with their group
                            "antes\\page despu\\'e9s\\par\\pard\\pagebb b\\par"));
  std::vector<QTextBlockFormat> f;
  QStringList texts;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    f.push_back(b.blockFormat());
    texts << b.text();
  }
  // Thirteen paragraphs are expected; \page ends "antes" and starts "después" as its own block.
  ASSERT_EQ(texts, QString("c r j m p a x t g h antes después b").split(u' '));
  EXPECT_EQ(f[0].alignment(), Qt::AlignHCenter);
  EXPECT_EQ(f[1].alignment(), Qt::AlignRight);
  EXPECT_EQ(f[2].alignment(), Qt::AlignJustify);
  EXPECT_EQ(f[3].leftMargin(), 96);  // twips / 15 = pixels at 96 dpi
  EXPECT_EQ(f[3].rightMargin(), 48);
  EXPECT_EQ(f[3].textIndent(), -24);
  EXPECT_EQ(f[3].topMargin(), 16);
  EXPECT_EQ(f[3].bottomMargin(), 8);
  EXPECT_EQ(f[4].lineHeightType(), QTextBlockFormat::ProportionalHeight);
  // \sl360 with \slmult1 is 360 / 240 = 1.5 lines, so 150%.
  EXPECT_EQ(f[4].lineHeight(), 150);
  EXPECT_EQ(f[5].lineHeightType(), QTextBlockFormat::MinimumHeight);
  // With \slmult0 a positive \sl is a minimum: 300 / 15 = 20 px. A negative \sl, as in the next
  // paragraph, is an exact height.
  EXPECT_EQ(f[5].lineHeight(), 20);
  EXPECT_EQ(f[6].lineHeightType(), QTextBlockFormat::FixedHeight);
  const auto tabs = f[7].tabPositions();
  ASSERT_EQ(tabs.size(), 3);
  // \tx1500 is 1500 / 15 = 100 px; a \tqr or \tqc before a \tx sets that stop's kind.
  EXPECT_EQ(tabs[0].position, 100);
  EXPECT_EQ(tabs[0].type, QTextOption::LeftTab);
  EXPECT_EQ(tabs[1].type, QTextOption::RightTab);
  EXPECT_EQ(tabs[2].type, QTextOption::CenterTab);
  EXPECT_EQ(f[8].alignment(), Qt::AlignHCenter);
  // The group closed, so "h" goes back to the default left alignment.
  EXPECT_EQ(f[9].alignment(), Qt::AlignLeft);
  EXPECT_EQ(f[10].pageBreakPolicy(), QTextFormat::PageBreak_Auto);
  EXPECT_EQ(f[11].pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);  // after \page
  EXPECT_EQ(f[12].pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);  // \pagebb
}

TEST(RtfFormat, HyperlinkFieldsKeepTheirTarget) {
  // The target comes from the field instruction and the visible text from \fldrslt.
  const auto doc = Load(Rtf("ver {\\field{\\*\\fldinst {HYPERLINK \"https://www.aepd.es/\" }}"
                            "{\\fldrslt {\\ul la agencia}}} ya"));
  QTextCharFormat link;
  for (auto it = doc->begin().begin(); !it.atEnd(); ++it)
    if (it.fragment().text() == "la agencia") link = it.fragment().charFormat();
  EXPECT_TRUE(link.isAnchor());
  EXPECT_EQ(link.anchorHref(), "https://www.aepd.es/");

  const auto back = Load(WriteRtf(*doc));
  // Writing and reading again keeps the link and its format unchanged in the snapshot.
  EXPECT_EQ(Snapshot(*back), Snapshot(*doc));
  EXPECT_EQ(back->toPlainText(), "ver la agencia ya");
}

// Field instructions double their backslashes, as Word writes them.
TEST(RtfFormat, HyperlinkTargetsWithBackslashesStayTheSame) {
  // The C literal holds eight backslashes, which RTF escaping turns into four and field doubling
  // into two: the two of a network path. Each later run of four becomes one.
  const auto word = Load(Rtf("{\\field{\\*\\fldinst HYPERLINK \"\\\\\\\\\\\\\\\\servidor\\\\\\\\informes\\\\\\\\a.pdf\"}{\\fldrslt informe}}"));
  EXPECT_EQ(word->begin().begin().fragment().charFormat().anchorHref(), QString("\\\\servidor\\informes\\a.pdf"));

  // A quote inside the target travels escaped and does not end it.
  for (const QString& target : {QString("\\\\servidor\\informes\\a.pdf"), QString("C:\\informes\\el \"bueno\".pdf"),
                               QString("https://x.es/?q=\"a\"\\")}) {
    QTextDocument doc;
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(target);
    QTextCursor(&doc).insertText("informe", link);
    auto back = Load(WriteRtf(doc));
    // Each pass saves and reads again; escaping that added or lost backslashes or quotes would
    // show by the second pass.
    for (int save = 0; save < 2; ++save) {  // and again: nothing piles up
      EXPECT_EQ(back->begin().begin().fragment().charFormat().anchorHref(), target);
      EXPECT_EQ(back->toPlainText(), "informe");
      back = Load(WriteRtf(*back));
    }
  }
}

// ---- Lists ----

TEST(RtfList, RichEditNumberingBecomesLists) {
  // Old rich-edit numbering: \pntext holds the visible label and \*\pn the numbering, where
  // pnlvlblt is a bullet and pnlvlbody a number. \pndec, \pnlcltr and \pnucrm choose decimal,
  // lower letters and upper Roman.
  const auto doc = Load(Rtf(
      "\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}\\fi-360\\li720 uno\\par"
      "{\\pntext\\f1\\'b7\\tab}dos\\par"  // the numbering holds until \\pard
      "\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta.}}\\fi-360\\li720 tres\\par"
      "{\\pntext 2.\\tab}cuatro\\par"
      "\\pard{\\*\\pn\\pnlvlbody\\pnlcltr{\\pntxta)}}\\li720 a\\par"
      "\\pard{\\*\\pn\\pnlvlblt{\\pntxtb o}}\\li1440 circulo\\par"
      "\\pard normal\\par"
      "\\pard{\\*\\pn\\pnlvlbody\\pnucrm}\\li720 I\\par"));
  struct Want {
    const char* text;
    int style, indent, number;
  } const want[] = {{"uno", QTextListFormat::ListDisc, 1, 0},      {"dos", QTextListFormat::ListDisc, 1, 1},
                    {"tres", QTextListFormat::ListDecimal, 1, 0},  {"cuatro", QTextListFormat::ListDecimal, 1, 1},
                    {"a", QTextListFormat::ListLowerAlpha, 1, 0},  {"circulo", QTextListFormat::ListCircle, 2, 0},
                    {"normal", 0, 0, 0},                           {"I", QTextListFormat::ListUpperRoman, 1, 0}};
  QTextBlock b = doc->begin();
  for (const Want& w : want) {
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(b.text(), w.text);
    const QTextList* l = b.textList();
    EXPECT_EQ(l ? int(l->format().style()) : 0, w.style) << w.text;
    EXPECT_EQ(l ? l->format().indent() : 0, w.indent) << w.text;
    if (l) {
      EXPECT_EQ(l->itemNumber(b), w.number) << w.text;
    }
    b = b.next();
  }
  // The text around the number as the numbering gives it.
  const QStringList items = {"", "", "1.", "2.", "a)", "", "", "I."};
  b = doc->begin();
  for (const QString& item : items) {
    if (!item.isEmpty()) {
      EXPECT_EQ(b.textList()->itemText(b), item) << b.text().toStdString();
    }
    b = b.next();
  }
}

TEST(RtfList, TheTextAroundTheNumberTravels) {
  QTextDocument doc;
  QTextCursor c(&doc);
  c.insertText("uno");
  QTextListFormat lf;
  lf.setStyle(QTextListFormat::ListLowerAlpha);
  lf.setNumberPrefix("(");
  lf.setNumberSuffix(")");
  // The prefix and suffix must come back on reading, so the second item reads "(b)" after each of
  // two saves.
  c.createList(lf);
  c.insertBlock();
  c.insertText("dos");
  auto back = Load(WriteRtf(doc));
  for (int save = 0; save < 2; ++save) {
    const QTextBlock b = back->begin().next();
    ASSERT_TRUE(b.textList());
    EXPECT_EQ(b.textList()->itemText(b), "(b)");
    back = Load(WriteRtf(*back));
  }
}

TEST(RtfList, ListTablesGiveStyleAndLevel) {
  // As Word and LibreOffice write them: the list table, overrides, and \ls \ilvl per paragraph.
  const auto doc = Load(Rtf(
      "{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}"
      "{\\listlevel\\levelnfc23{\\leveltext\\'01o;}}\\listid7}"
      "{\\list{\\listlevel\\levelnfc4{\\leveltext\\'02\\'00);}}\\listid9}"
      "{\\list{\\listlevel\\levelnfc255{\\leveltext\\'00;}}\\listid11}}"
      "{\\listoverridetable{\\listoverride\\listid7\\ls1}{\\listoverride\\listid9\\ls2}"
      "{\\listoverride\\listid11\\ls3}}"
      "\\pard{\\listtext\\'95\\tab}\\ls1\\ilvl0 a\\par"
      "\\pard{\\listtext o\\tab}\\ls1\\ilvl1 b\\par"
      "\\pard{\\listtext\\'95\\tab}\\ls1\\ilvl0 c\\par"
      "\\pard{\\listtext a)\\tab}\\ls2 d\\par"
      "\\pard\\ls3 sin numero\\par"
      "\\pard\\ls2 e\\par"));
  QTextBlock a = doc->begin(), b = a.next(), c = b.next(), d = c.next(), none = d.next(), e = none.next();
  ASSERT_TRUE(a.textList() && b.textList() && c.textList() && d.textList() && e.textList());
  // Level 1 in between does not break level 0: a and c share one list object.
  EXPECT_EQ(a.textList(), c.textList());  // the same list goes on round the nested item
  EXPECT_EQ(a.textList()->format().style(), QTextListFormat::ListDisc);
  EXPECT_EQ(b.textList()->format().style(), QTextListFormat::ListCircle);
  EXPECT_EQ(b.textList()->format().indent(), 2);
  EXPECT_EQ(d.textList()->format().style(), QTextListFormat::ListLowerAlpha);
  EXPECT_EQ(d.textList()->itemText(d), "a)");
  EXPECT_EQ(e.textList(), d.textList());
  // e continues d's list through \ls2, so it is item 1 after d's item 0.
  EXPECT_EQ(e.textList()->itemNumber(e), 1);
  // \ls3 points at a list whose only level has no number, so that paragraph is not put in a list.
  EXPECT_EQ(none.textList(), nullptr);
  EXPECT_EQ(RtfPlainText(WriteRtf(*doc)), "a\nb\nc\nd\nsin numero\ne");
}

TEST(RtfList, BulletsAreWrittenForRichEditsAndForListTables) {
  QTextDocument doc;
  QTextCursor c(&doc);
  c.insertText("uno");
  c.createList(QTextListFormat::ListDisc);
  c.insertBlock();
  c.insertText("dos");
  c.insertBlock(QTextBlockFormat());
  c.insertText("1");
  QTextListFormat numbers;
  numbers.setStyle(QTextListFormat::ListDecimal);
  c.createList(numbers);
  const QByteArray rtf = WriteRtf(doc);
  // Each bullet paragraph gets the rich-edit \pn group with a Symbol bullet as well as a
  // list-table reference, so both kinds of reader see it.
  EXPECT_EQ(rtf.count("{\\pntext\\f1 \\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb \\'b7}}"), 2) << rtf.constData();
  EXPECT_TRUE(rtf.contains("{\\f1\\fnil\\fcharset2 Symbol;}"));
  EXPECT_TRUE(rtf.contains("{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody"));
  EXPECT_TRUE(rtf.contains("\\pndec"));
  EXPECT_TRUE(rtf.contains("{\\*\\listtable"));
  // Both bullet items point at list 1 level 0, and the numbered item at list 2.
  EXPECT_EQ(rtf.count("\\ls1\\ilvl0"), 2);
  EXPECT_EQ(rtf.count("\\ls2\\ilvl0"), 1);
  EXPECT_EQ(Snapshot(*Load(rtf)), Snapshot(doc));
}

// ---- Pictures ----

TEST(RtfPicture, PicturesOfEveryKindBecomeResources) {
  const auto doc = Load(ReadFile(kCorpus + "riched_imagenes.rtf"));
  const auto images = Images(*doc);
  // The \shppict's PNG is taken and its metafile alternative dropped, so five pictures remain.
  ASSERT_EQ(images.size(), 5u);  // PNG, JPEG, the PNG of a \shppict (not its metafile), DIB, metafile
  const struct {
    int w, h, naturalW, naturalH;
  } want[] = {{48, 32, 48, 32}, {20, 15, 40, 30}, {96, 64, 48, 32}, {16, 12, 16, 12}, {16, 12, 16, 12}};
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(qRound(images[i].width()), want[i].w) << i;  // \picwgoal in twips, \picscalex
    EXPECT_EQ(qRound(images[i].height()), want[i].h) << i;
    const QImage image = ImageOf(*doc, images[i]);
    EXPECT_EQ(image.size(), QSize(want[i].naturalW, want[i].naturalH)) << i;
  }
  // The bitmap inside the metafile is the one drawn in the DIB: green with a white square.
  const QImage bitmap = ImageOf(*doc, images[4]);
  EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(0x30, 0xa0, 0x50));
  EXPECT_EQ(bitmap.pixelColor(6, 5), QColor(Qt::white));

  // Unknown picture kinds are left out.
  EXPECT_TRUE(Images(*Load(Rtf("a{\\pict\\emfblip 01000000}b{\\pict\\pngblip 0102}c"))).empty());
}

TEST(RtfPicture, PicturesAreWrittenAsPngOrJpegAndSurviveCopying) {
  const QImage png = TestImage(30, 20), jpg = TestImage(40, 10);
  QTextDocument doc;
  doc.addResource(QTextDocument::ImageResource, QUrl("mem:logo"), png);
  QTextCursor c(&doc);
  c.insertText("a");
  QTextImageFormat logo;
  logo.setName("mem:logo");
  logo.setWidth(60);
  c.insertImage(logo);
  const QByteArray withPng = WriteRtf(doc);
  // 60 px wide gives \picwgoal900 (60 × 15). No height was set, so it follows the 30 × 20 image:
  // 40 px, that is 600 twips.
  EXPECT_TRUE(withPng.contains("{\\pict\\pngblip\\picw30\\pich20\\picwgoal900\\pichgoal600"));

  // A JPEG read from RTF goes back out as the same JPEG bytes.
  const QByteArray jpegBytes = ImageBytes(jpg, "JPEG");
  const QByteArray rtf = Rtf(("x{\\pict\\jpegblip\\picwgoal600\\pichgoal150 " + jpegBytes.toHex() + "}y").constData());
  const auto read = Load(rtf);
  const QByteArray out = WriteRtf(*read);
  // \picwgoal600 and \pichgoal150 are 40 × 10 px, the image's own size, and they are written back
  // unchanged.
  EXPECT_TRUE(out.contains("\\jpegblip\\picw40\\pich10\\picwgoal600\\pichgoal150"));
  // The first 64 bytes, in hex, must match, showing the JPEG is passed through instead of encoded
  // again.
  EXPECT_TRUE(out.contains(jpegBytes.toHex().left(128)));

  // Pictures travel inside the document: a copied fragment still shows and saves them.
  QTextDocument target;
  QTextCursor t(&target);
  t.insertText("antes ");
  // The fragment carries the picture resource into the other document, which can then show and
  // save it.
  t.insertFragment(QTextDocumentFragment(read.get()));
  ASSERT_EQ(Images(target).size(), 1u);
  EXPECT_EQ(ImageOf(target, Images(target)[0]).size(), QSize(40, 10));
  EXPECT_TRUE(WriteRtf(target).contains("\\jpegblip"));

  const auto back = Load(withPng);
  ASSERT_EQ(Images(*back).size(), 1u);
  EXPECT_EQ(qRound(Images(*back)[0].width()), 60);
  EXPECT_EQ(qRound(Images(*back)[0].height()), 40);  // the height follows the width
  // Compared after converting to the read image's format, since PNG decoding may choose another
  // pixel format.
  EXPECT_EQ(ImageOf(*back, Images(*back)[0]), png.convertToFormat(ImageOf(*back, Images(*back)[0]).format()));
}

// ---- Tables ----

TEST(RtfTable, MergedCellsBordersWidthsAndBackgrounds) {
  const auto doc = Load(ReadFile(kCorpus + "lo_tabla.rtf"));
  QTextTable* t = QTextCursor(doc->begin().next()).currentTable();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rows(), 4);
  EXPECT_EQ(t->columns(), 3);
  // A row with fewer, wider cells next to a row with more gives a column span of 2.
  EXPECT_EQ(t->cellAt(0, 0).columnSpan(), 2);  // a narrower row next to a wider one
  EXPECT_EQ(t->cellAt(2, 0).rowSpan(), 2);     // \clvmgf \clvmrg
  EXPECT_EQ(t->format().border(), 1);
  // The table is 100% wide: its widths are proportions.
  EXPECT_EQ(t->format().columnWidthConstraints().value(0).type(), QTextLength::PercentageLength);

  const auto riched = Load(ReadFile(kCorpus + "riched_tabla.rtf"));
  QTextTable* first = QTextCursor(riched->begin().next()).currentTable();
  ASSERT_NE(first, nullptr);
  // The rich-edit table's fixed width of 2400 twips is 160 px.
  EXPECT_EQ(first->format().columnWidthConstraints().value(0), QTextLength(QTextLength::FixedLength, 2400 / 15.0));
  EXPECT_EQ(first->cellAt(0, 0).format().background().color(), QColor(217, 217, 217));
  EXPECT_EQ(first->cellAt(1, 2).lastPosition() - first->cellAt(1, 2).firstPosition(),
            QString("En ayunas\nno tomar con leche").size());  // two paragraphs in a cell
  QTextTable* second = nullptr;
  // The second table is found by scanning blocks for a table other than the first one.
  for (QTextBlock b = riched->begin(); b.isValid() && !second; b = b.next())
    if (QTextTable* t2 = QTextCursor(b).currentTable(); t2 && t2 != first) second = t2;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->format().border(), 0);

  // Merges and widths survive saving.
  const auto back = Load(WriteRtf(*doc));
  QTextTable* t2 = QTextCursor(back->begin().next()).currentTable();
  ASSERT_NE(t2, nullptr);
  EXPECT_EQ(t2->cellAt(0, 0).columnSpan(), 2);
  EXPECT_EQ(t2->cellAt(2, 0).rowSpan(), 2);
}

// A table that is the whole document, with no paragraph before or after it, must read, write and
// reread the same.
TEST(RtfTable, TablesAtTheEdgesOfTheDocument) {
  QTextDocument doc;
  QTextCursor c(&doc);
  QTextTable* t = c.insertTable(1, 2);
  t->cellAt(0, 0).firstCursorPosition().insertText("a");
  t->cellAt(0, 1).firstCursorPosition().insertText("b");
  const QByteArray rtf = WriteRtf(doc);
  const auto back = Load(rtf);
  EXPECT_EQ(back->toPlainText(), doc.toPlainText());
  EXPECT_EQ(RtfPlainText(rtf), doc.toPlainText());
  EXPECT_EQ(QString::fromLatin1(WriteRtf(*back)), QString::fromLatin1(rtf));
  // Rows with different cell counts: the fast text path and a full load must agree.
  EXPECT_EQ(RtfPlainText(Rtf("\\trowd\\cellx1000\\cellx2000\\intbl x\\cell y\\cell\\row\\trowd\\cellx500\\intbl z\\cell\\row")),
            Plain(*Load(Rtf("\\trowd\\cellx1000\\cellx2000\\intbl x\\cell y\\cell\\row\\trowd\\cellx500\\intbl z\\cell\\row"))));
}

// ---- Writing ----

TEST(RtfWrite, CharactersAreEscapedForCodePage1252) {
  QTextDocument doc;
  doc.setPlainText(QString::fromUtf8("año €5 {x} \\ α≥ 😀\ttab\u00A0nb"));
  const QByteArray rtf = WriteRtf(doc);
  EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
  for (const char* piece : {"a\\'f1o \\'805 \\{x\\} \\\\ \\u945?\\u8805? \\u-10179?\\u-8704?\\tab tab\\~nb"})
    EXPECT_TRUE(rtf.contains(piece)) << rtf.constData();
  // Raw text is compared so that separators and non-breaking spaces count too.
  EXPECT_EQ(Load(rtf)->toRawText(), doc.toRawText());
}

// Only the bullets' own fonts are symbol fonts: text typed in a font named Symbol is Unicode.
TEST(RtfWrite, TextInAFontNamedSymbolKeepsItsLetters) {
  QTextDocument doc;
  QTextCursor c(&doc);
  for (const char* family : {"Symbol", "Wingdings"}) {
    QTextCharFormat f;
    f.setFontFamilies({QString(family)});
    c.insertText("abc ", f);
  }
  c.insertBlock();
  c.insertText("punto");
  c.createList(QTextListFormat::ListDisc);
  c.insertBlock();
  c.insertText("cuadro");
  c.createList(QTextListFormat::ListSquare);
  const QByteArray rtf = WriteRtf(doc);
  const auto back = Load(rtf);
  // Letters typed in fonts named Symbol or Wingdings must come back as the same letters and not as
  // symbol glyphs.
  EXPECT_EQ(back->toPlainText(), "abc abc \npunto\ncuadro") << rtf.constData();
  EXPECT_EQ(back->begin().begin().fragment().charFormat().fontFamilies().toStringList(), QStringList{"Symbol"});
  EXPECT_EQ(back->begin().next().textList()->format().style(), QTextListFormat::ListDisc);
  EXPECT_EQ(back->lastBlock().textList()->format().style(), QTextListFormat::ListSquare);
  EXPECT_TRUE(rtf.contains("\\fcharset2 Symbol;")) << rtf.constData();  // for the rich edits' bullets
  // The second save must equal the first, byte for byte.
  EXPECT_EQ(QString::fromLatin1(WriteRtf(*back)), QString::fromLatin1(rtf));
}

TEST(RtfWrite, EveryFormatSurvivesSaving) {
  QTextDocument doc;
  // A default font is set so that runs without a size or family are written out with it.
  doc.setDefaultFont(QFont("DejaVu Sans", 11));
  QTextCursor c(&doc);
  QTextBlockFormat bf;
  bf.setAlignment(Qt::AlignHCenter);
  bf.setLeftMargin(40);
  bf.setRightMargin(20);
  bf.setTextIndent(-10);
  bf.setTopMargin(6);
  bf.setBottomMargin(12);
  bf.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
  bf.setTabPositions({QTextOption::Tab(100, QTextOption::RightTab), QTextOption::Tab(200, QTextOption::LeftTab)});
  c.setBlockFormat(bf);
  auto add = [&](const QString& text, auto setup) {
    QTextCharFormat f;
    setup(f);
    c.insertText(text, f);
  };
  add("normal ", [](QTextCharFormat&) {});
  add("negrita ", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
  add("cursiva ", [](QTextCharFormat& f) { f.setFontItalic(true); });
  add("subrayado ", [](QTextCharFormat& f) { f.setFontUnderline(true); });
  add("punteado ", [](QTextCharFormat& f) { f.setUnderlineStyle(QTextCharFormat::DotLine); });
  add("tachado ", [](QTextCharFormat& f) { f.setFontStrikeOut(true); });
  add("rojo ", [](QTextCharFormat& f) { f.setForeground(QColor(200, 0, 0)); });
  add("resaltado ", [](QTextCharFormat& f) { f.setBackground(QColor(255, 255, 0)); });
  add("m2", [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
  add("H2O ", [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
  add("grande ", [](QTextCharFormat& f) { f.setFontPointSize(20); });
  add("serif ", [](QTextCharFormat& f) { f.setFontFamilies({"DejaVu Serif"}); });
  add("versal ", [](QTextCharFormat& f) { f.setFontCapitalization(QFont::SmallCaps); });
  add("enlace", [](QTextCharFormat& f) {
    f.setAnchor(true);
    f.setAnchorHref("https://example.org/a b");
  });
  c.setCharFormat(QTextCharFormat());
  QTextBlockFormat page;
  page.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  page.setAlignment(Qt::AlignJustify);
  c.insertBlock(page);
  c.insertText(QString("nueva página") + QChar::LineSeparator + "segunda línea");
  c.insertBlock(QTextBlockFormat());
  c.insertText("ítem");
  QTextListFormat sq;
  sq.setStyle(QTextListFormat::ListSquare);
  sq.setIndent(2);
  c.createList(sq);
  c.insertBlock(QTextBlockFormat());
  QTextTableFormat tf;
  tf.setBorder(1);
  tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 50)});
  QTextTable* t = c.insertTable(2, 2, tf);
  t->cellAt(0, 0).firstCursorPosition().insertText("ancha");
  t->mergeCells(0, 0, 1, 2);
  QTextTableCellFormat cf;
  cf.setBackground(QColor(0, 128, 0));
  t->cellAt(1, 1).setFormat(cf);
  t->cellAt(1, 1).firstCursorPosition().insertText("verde");
  c.movePosition(QTextCursor::End);
  c.insertText("fin");
  // A trailing empty block must survive the round trip as well.
  c.insertBlock();  // an empty last line is kept

  const QByteArray rtf = WriteRtf(doc);
  QTextDocument back;
  // Same default font on both sides, so Snapshot's fallbacks print the same for both documents.
  back.setDefaultFont(doc.defaultFont());
  ReadRtf(rtf, back);
  const QStringList want = Snapshot(doc), got = Snapshot(back);
  ASSERT_EQ(got.size(), want.size()) << rtf.constData();
  for (int i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << i;
}

TEST(RtfFormat, TextWithoutASizeIsNinePoints) {
  struct Case {
    const char* body;
    double points;
  };
  const Case cases[] = {
      {"sin tama\\'f1o\\par", 9},
      {"\\fs sin n\\'famero\\par", 9},
      {"\\fs0 cero\\par", 9},
      {"\\fs20 diez\\par", 10},
      {"{\\fs36 grande}\\par", 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The document's own default does not decide it.
    QTextDocument doc;
    // A 12 pt default here must not leak into runs that set no size.
    doc.setDefaultFont(QFont("Arial", 12));
    ReadRtf(Rtf(c.body), doc);
    const QTextCharFormat f = doc.begin().begin().fragment().charFormat();
    EXPECT_EQ(f.fontPointSize(), c.points);
    // Written back with its size, and read the same.
    const QByteArray written = WriteRtf(doc);
    // The size is written in half-points: 9 pt as \fs18.
    EXPECT_TRUE(written.contains("\\fs" + QByteArray::number(int(c.points * 2)))) << written.constData();
    QTextDocument back;
    ReadRtf(written, back);
    EXPECT_EQ(back.begin().begin().fragment().charFormat().fontPointSize(), c.points);
    EXPECT_EQ(Snapshot(back), Snapshot(doc));
  }
}

// Every length in the document stays within a page of RTF's largest size (22 inches).
void ExpectSaneLengths(QTextDocument& doc) {
  // 22 inches is 31680 twips, so 2112 px.
  const double maxPx = 31680 / 15.0;
  auto sane = [&](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QTextBlockFormat f = b.blockFormat();
    EXPECT_TRUE(sane(f.leftMargin(), -maxPx, maxPx)) << f.leftMargin();
    EXPECT_TRUE(sane(f.rightMargin(), -maxPx, maxPx)) << f.rightMargin();
    EXPECT_TRUE(sane(f.textIndent(), -maxPx, maxPx)) << f.textIndent();
    EXPECT_TRUE(sane(f.topMargin(), 0, maxPx)) << f.topMargin();
    EXPECT_TRUE(sane(f.bottomMargin(), 0, maxPx)) << f.bottomMargin();
    EXPECT_TRUE(sane(f.lineHeight(), 0, 100 * maxPx)) << f.lineHeight();
    for (const QTextOption::Tab& t : f.tabPositions()) EXPECT_TRUE(sane(t.position, 0, maxPx)) << t.position;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat cf = it.fragment().charFormat();
      // Font sizes must lie between 1 and 1638 points.
      EXPECT_TRUE(sane(cf.fontPointSize(), 1, 1638)) << cf.fontPointSize();
      if (cf.isImageFormat()) {
        EXPECT_TRUE(sane(cf.toImageFormat().width(), 0, 10 * maxPx)) << cf.toImageFormat().width();
        EXPECT_TRUE(sane(cf.toImageFormat().height(), 0, 10 * maxPx)) << cf.toImageFormat().height();
      }
    }
    if (QTextTable* t = QTextCursor(b).currentTable()) {
      EXPECT_TRUE(sane(t->format().cellPadding(), 0, maxPx)) << t->format().cellPadding();
      for (const QTextLength& l : t->format().columnWidthConstraints())
        EXPECT_TRUE(sane(l.rawValue(), 0, 100 * maxPx)) << l.rawValue();
    }
  }
  // A layout at a fixed width must give a finite, bounded size: no length may blow up the layout.
  doc.setTextWidth(600);
  const QSizeF size = doc.size();
  EXPECT_TRUE(sane(size.width(), 1, 1e6)) << size.width();
  EXPECT_TRUE(sane(size.height(), 1, 1e6)) << size.height();
}

TEST(RtfRead, NumbersAtTheEdgesOfIntGiveSaneValues) {
  const QByteArray png = ImageBytes(TestImage(4, 2), "PNG").toHex();
  const char* words[] = {"fs",       "li",       "ri",        "fi",        "sa",      "sb",     "sl",
                         "cellx",    "trgaph",   "trpaddl",   "picw",      "pich",    "picwgoal",
                         "pichgoal", "picscalex", "picscaley", "tx",        "tb",      "ls",
                         "ilvl",     "u",        "uc",        "cf",        "highlight", "f",    "pnlvl"};
  for (const char* word : words) {
    // The largest int, the smallest int, and a number too big for any integer type.
    for (const char* value : {"2147483647", "-2147483648", "99999999999999999999"}) {
      SCOPED_TRACE(std::string(word) + value);
      const QByteArray w = "\\" + QByteArray(word) + value;
      // The same control word with the same value is put into the paragraph, line spacing,
      // picture, tab stop and table row, so every reader path meets it.
      const QByteArray body = "\\pard" + w + "\\slmult1 a" + w + "{\\pict\\pngblip" + w + " " + png + "}b\\par" +
                              "\\pard" + w + "\\tqr" + w + " c\\par" +
                              "\\trowd" + w + "\\cellx1000" + w + "\\cellx2000" + w +
                              "\\pard\\intbl d\\cell e\\cell f\\cell\\row\\pard g\\par";
      bool ok = false;
      const auto doc = Load(Rtf(body.constData()), &ok);
      EXPECT_TRUE(ok);
      // The table's text must still be read after the odd values.
      EXPECT_TRUE(Plain(*doc).contains("d")) << Plain(*doc).toStdString();
      ExpectSaneLengths(*doc);
      const auto back = Load(WriteRtf(*doc));
      ExpectSaneLengths(*back);
    }
  }
}

// Random damage to real files: each reads without a crash (the sanitizer build checks for
// undefined behaviour), and what it gives can be written and read again.
TEST(RtfRead, DamagedFilesReadWithoutHarm) {
  std::vector<QByteArray> samples;
  for (const CorpusFile& f : Corpus()) samples.push_back(ReadFile(f.rtf));
  ASSERT_FALSE(samples.empty());
  std::mt19937 rng(20240611);
  // Uniform from 0 to n − 1; n below 1 counts as 1, so pick(0) gives 0 and no empty range is made.
  auto pick = [&](qsizetype n) { return qsizetype(std::uniform_int_distribution<qint64>(0, std::max<qsizetype>(n, 1) - 1)(rng)); };
  const char* pieces[] = {"{", "}", "\\", "\\'", "\\u", "\\bin", "\\cellx", "\\row", "\\cell", "\\par", "\\pict",
                          "\\*", "-", "2147483647", "-2147483648", "99999999999", "0", " ", "\\intbl", "\\trowd"};
  QElapsedTimer timer;
  timer.start();
  int runs = 0;
  // At least 400 runs; then more, up to 4000, while under three seconds have passed.
  while (runs < 400 || (runs < 4000 && timer.elapsed() < 3000)) {
    QByteArray rtf = samples[size_t(pick(qsizetype(samples.size())))];
    // One to eight edits per sample, stopping if the data becomes empty.
    for (int edits = 1 + int(pick(8)); edits > 0 && !rtf.isEmpty(); --edits) {
      const qsizetype at = pick(rtf.size());
      switch (pick(5)) {
        case 0: rtf[at] = char(pick(256)); break;
        case 1: rtf.insert(at, pieces[pick(std::size(pieces))]); break;
        case 2: rtf.remove(at, pick(64)); break;
        case 3: rtf.insert(at, rtf.mid(pick(rtf.size()), pick(200))); break;
        // The fifth kind cuts the data at the position chosen.
        default: rtf.truncate(at); break;
      }
    }
    QTextDocument doc;
    // Results are not checked: the run must just finish, and its output must write and read again.
    ReadRtf(rtf, doc);
    RtfPlainText(rtf);
    QTextDocument back;
    ReadRtf(WriteRtf(doc), back);
    ++runs;
    // Stops at the first failure and reports how many runs it took to get there.
    if (HasFailure()) {
      ADD_FAILURE() << "after " << runs << " runs";
      break;
    }
  }
}

TEST(RtfRead, IsFastEnoughForReports) {
  // A typical report paragraph, read many times: well under a millisecond each.
  const QByteArray rtf = ReadFile(kExamples + "consentimiento.rtf");
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < 200; ++i) {
    QTextDocument doc;
    ReadRtf(rtf, doc);
  }
  // Timings are only checked in builds where kTimedBuild is set.
  if (kTimedBuild) {
    // 200 reads in under 2 s is under 10 ms each.
    EXPECT_LT(timer.elapsed(), 2000);
  }
  timer.restart();
  for (int i = 0; i < 2000; ++i) RtfPlainText(rtf);
  if (kTimedBuild) {
    // 2000 extractions in under 2 s is under 1 ms each.
    EXPECT_LT(timer.elapsed(), 2000);
  }
}

}  // namespace
