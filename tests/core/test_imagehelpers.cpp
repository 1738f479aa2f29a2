/*
 * Tests the image and rich-text helpers. FitImageSize and ResizeBilinear are checked by their
 * numbers. LoadImageFile reads a picture file into a QLabel, fitted to a box, and pictures travel
 * through blob fields as JPEG. Rich text moves between QTextEdit widgets and blob fields. Pictures
 * are built in memory by Picture and Encode, written to temporary files and checked by size and by
 * colours sampled with Near. BlobTest opens a main database and adds patient 1; RichTextBlobTest
 * also adds a paragraph and a template, kept in one open transaction.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <stdexcept>

#include "core/db/database.h"
#include "core/db/dataset.h"
#include "core/imagehelpers.h"
#include "core/msgbox.h"
#include "testenv.h"
#include "tests/core/qtprint.h"

namespace {

// Encodes through Qt's writer for `format` into memory; a writer that fails shows as an
// expectation naming the format.
QByteArray Encode(const QImage& img, const char* format) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buf, format)) << format;
  return out;
}

// Left half in one colour, right half in the other; an odd width gives the extra column to the
// right, as with 5 columns split 2 and 3.
QImage Picture(int w, int h, QColor left = Qt::red, QColor right = Qt::blue) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(0, 0, w / 2, h, left);
  p.fillRect(w / 2, 0, w - w / 2, h, right);
  return img;
}

// Every channel must lie within `tolerance`, since JPEG compression shifts colours slightly.
bool Near(QColor a, QColor b, int tolerance = 12) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(ImageHelpers, FitImageSizeFillsTheBoxKeepingTheRatio) {
  // Each picture takes one scale factor that fits it in 669 x 373, and small pictures grow. 1000 x
  // 500: min(669/1000, 373/500) = 0.669 gives 669 x 334.5, which rounds half to even to 334. 800 x
  // 600: 373/600 gives a width of 497.3, so 497. 3000 x 2: a height of 0.446 would round to 0, so
  // it is kept at 1.
  const std::pair<QSize, QSize> cases[] = {
      {{1000, 500}, {669, 334}},  // 334.5: half to even
      {{800, 600}, {497, 373}},  {{669, 373}, {669, 373}},
      {{1338, 746}, {669, 373}}, {{100, 100}, {373, 373}},  // small pictures grow
      {{100, 1000}, {37, 373}},  {{3, 2}, {560, 373}},      // 559.5: half to even
      {{1, 2}, {186, 373}},                                 // 186.5
      {{2000, 10}, {669, 3}},       {{3000, 2}, {669, 1}},  // never none
      {{1, 5000}, {1, 373}},
  };
  for (const auto& [from, to] : cases) EXPECT_EQ(FitImageSize(from), to) << from.width() << "x" << from.height();
}

TEST(ImageHelpers, ResizeBilinearMixesNeighboursInFixedPoint) {
  // 2 x 1, black to white, widened to 4: source steps of a quarter pixel.
  QImage row(2, 1, QImage::Format_RGB888);
  row.setPixelColor(0, 0, QColor(0, 0, 0));
  row.setPixelColor(1, 0, QColor(255, 255, 255));
  const QImage wide = ResizeBilinear(row, {4, 1});
  ASSERT_EQ(wide.size(), QSize(4, 1));
  // Each output pixel moves a quarter of a source pixel, so white's weights are 0, 1/4, 1/2 and
  // 3/4. Then 255 x 3/4 = 191.25 shows as 191: fractions are dropped.
  const int expected[] = {0, 63, 127, 191};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(wide.pixelColor(x, 0), QColor(expected[x], expected[x], expected[x])) << x;

  // The same vertically, on a single column (no right neighbour to read).
  QImage col(1, 2, QImage::Format_RGB888);
  col.setPixelColor(0, 0, QColor(0, 0, 0));
  col.setPixelColor(0, 1, QColor(200, 100, 40));
  const QImage tall = ResizeBilinear(col, {1, 4});
  ASSERT_EQ(tall.size(), QSize(1, 4));
  // The same quarter steps down the column: 1/4 of (200, 100, 40) is (50, 25, 10), and 3/4 is
  // (150, 75, 30).
  EXPECT_EQ(tall.pixelColor(0, 1), QColor(50, 25, 10));
  EXPECT_EQ(tall.pixelColor(0, 3), QColor(150, 75, 30));

  // Channels stay apart, and the same size is a plain copy.
  const QImage colours = Picture(4, 4, QColor(10, 20, 30), QColor(200, 150, 100));
  const QImage same = ResizeBilinear(colours, {4, 4});
  // The result is RGB888 even though Picture makes RGB32 images.
  EXPECT_EQ(same.format(), QImage::Format_RGB888);
  EXPECT_EQ(same.pixelColor(0, 0), QColor(10, 20, 30));
  EXPECT_EQ(same.pixelColor(3, 3), QColor(200, 150, 100));
  const QImage half = ResizeBilinear(colours, {2, 2});
  // The first output pixel samples source pixel (0, 0) with no weight on its neighbours, so its
  // colour comes out exact.
  EXPECT_EQ(half.pixelColor(0, 0), QColor(10, 20, 30));
}

class PictureFiles : public ::testing::Test {
 protected:
  QString Write(const QString& name, const QByteArray& data) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return f.fileName();
  }
  QTemporaryDir dir;
};

// Suffix case does not matter (FOTO.JPEG, scan.Bmp), and each expected size is what FitImageSize
// gives for the source size.
TEST_F(PictureFiles, LoadImageFileFitsEveryKindIntoTheBoxAsJpeg) {
  const struct {
    const char* name;
    const char* format;
    QSize size, expected;
  } cases[] = {
      {"foto.png", "png", {1000, 500}, {669, 334}},
      {"foto.jpg", "jpeg", {800, 600}, {497, 373}},
      {"FOTO.JPEG", "jpeg", {100, 100}, {373, 373}},
      {"scan.Bmp", "bmp", {1338, 746}, {669, 373}},
      {"movil.jpg", "jpeg", {8000, 6000}, {497, 373}},  // a phone camera's, larger than Qt reads whole
      {"tira.png", "png", {3000, 2}, {669, 1}},
      {"tira.jpg", "jpeg", {2, 3000}, {1, 373}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRecorder rec;
    QLabel label;
    const QString file = Write(c.name, Encode(Picture(c.size.width(), c.size.height()), c.format));
    // A good load returns true, shows no message and leaves no override cursor set.
    ASSERT_TRUE(LoadImageFile(&label, file));
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(label.pixmap().size(), c.expected);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(PictureFiles, LoadImageFileKeepsThePictureContent) {
  MessageRecorder rec;
  QLabel label;
  for (const char* format : {"png", "jpeg"}) {
    SCOPED_TRACE(format);
    // The JPEG is 12000 x 6000. Samples at x 20 and 650 fall in the left and right halves of the
    // 669-wide result.
    const QSize size = qstrcmp(format, "png") == 0 ? QSize(1000, 500) : QSize(12000, 6000);
    ASSERT_TRUE(LoadImageFile(&label, Write(QString("a.") + format, Encode(Picture(size.width(), size.height()), format))));
    const QImage shown = label.pixmap().toImage();
    EXPECT_TRUE(Near(shown.pixelColor(20, 160), Qt::red));
    EXPECT_TRUE(Near(shown.pixelColor(650, 160), Qt::blue));
  }

  // Transparent parts become white, not black.
  QImage clear(50, 50, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  ASSERT_TRUE(LoadImageFile(&label, Write("b.png", Encode(clear, "png"))));
  // The 50 x 50 picture grows to 373 x 373, so (100, 100) lies inside it.
  EXPECT_TRUE(Near(label.pixmap().toImage().pixelColor(100, 100), Qt::white));
}

TEST_F(PictureFiles, LoadImageFileFailuresWarnAndKeepThePicture) {
  // PNG bytes are written under names that pick the reader. A .gif is not read at all, while .txt
  // and .jpg hold bytes their reader cannot take. The cases also include a PNG cut to 40 bytes and
  // a path that does not exist.
  const QByteArray png = Encode(Picture(300, 200), "png");
  const QString cases[] = {
      Write("foto.gif", png),                                   // not a kind the program reads
      Write("foto.txt", png),          Write("foto.jpg", png),  // read by its name, not its content
      Write("roto.png", png.left(40)), dir.filePath("no-existe.png"),
  };
  QLabel label;
  ASSERT_TRUE(LoadImageFile(&label, Write("ok.png", png)));
  // The cache key identifies the pixmap, so an unchanged key shows that each failure kept the
  // picture.
  const qint64 before = label.pixmap().cacheKey();
  for (const QString& file : cases) {
    SCOPED_TRACE(file.toStdString());
    MessageRecorder rec;
    EXPECT_FALSE(LoadImageFile(&label, file));
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "Ha ocurrido un error al cargar la imagen.");
    EXPECT_EQ(rec.messages[0].title, "!");
    EXPECT_EQ(rec.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(label.pixmap().cacheKey(), before);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

// A patient row and the practice settings row of a real database.
class BlobTest : public ::testing::Test {
 protected:
  // The condition "historia = 0" selects no row; appending gives patient 1, whom each BlobTest
  // edits or reads.
  void SetUp() override {
    mainDb.Open(folder.File("clinora.db"));
    db::Transaction tr(mainDb);
    db::DataSet pac(tr, "PACIENTES", "HISTORIA");
    pac.Open("select * from pacientes where historia = 0");
    pac.Append();
    pac.FieldByName("HISTORIA").SetInt(1);
    pac.FieldByName("NOMBRE").SetString("Ana");
    pac.Post();
    tr.Commit();
  }

  QByteArray Stored(const QString& sql) {
    db::Transaction tr(mainDb, db::TxMode::ReadOnly);
    db::DataSet ds(tr);
    ds.Open(sql);
    return ds.Fields(0).AsBytes();
  }

  QString WritePicture(const QString& name, const QImage& img, const char* format) {
    QFile f(files.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Encode(img, format));
    return f.fileName();
  }

  TestProgramFolder folder;
  QTemporaryDir files;
  db::Database mainDb;
};

TEST_F(BlobTest, PicturesTravelThroughBlobsAsJpegUnchanged) {
  QLabel loaded;
  // The label then holds the PNG fitted to 669 x 334.
  ASSERT_TRUE(LoadImageFile(&loaded, WritePicture("foto.png", Picture(1000, 500), "png")));
  {
    db::Transaction tr(mainDb);
    db::DataSet pac(tr, "PACIENTES", "HISTORIA");
    pac.Open("select * from pacientes where historia = 1");
    pac.Edit();
    ASSERT_TRUE(SaveImageToBlob(&loaded, pac.FieldByName("FOTO")));
    pac.Post();
    tr.Commit();
  }
  const QByteArray foto = Stored("select foto from pacientes where historia = 1");
  ASSERT_TRUE(foto.startsWith("\xFF\xD8\xFF"));  // JPEG

  QLabel shown;
  {
    db::Transaction tr(mainDb, db::TxMode::ReadOnly);
    db::DataSet pac(tr);
    pac.Open("select foto from pacientes where historia = 1");
    LoadJpegFromBlob(&shown, pac.FieldByName("FOTO"));
  }
  EXPECT_EQ(shown.pixmap().size(), QSize(669, 334));
  EXPECT_TRUE(Near(shown.pixmap().toImage().pixelColor(650, 100), Qt::blue));

  // Saved again, the very same bytes are stored: no second compression.
  {
    db::Transaction tr(mainDb);
    db::DataSet cfg(tr, "CONFIG", "ID");
    cfg.Open("select * from config where id = 1");
    // A config row 1 may already be in the database, so it is edited if found and appended
    // otherwise.
    if (cfg.IsEmpty()) {
      cfg.Append();
      cfg.FieldByName("ID").SetInt(1);
    } else {
      cfg.Edit();
    }
    ASSERT_TRUE(SaveImageToBlob(&shown, cfg.FieldByName("LOGO")));
    cfg.Post();
    tr.Commit();
  }
  // Equal bytes show that the label filled by LoadJpegFromBlob was saved from its JPEG as read,
  // not compressed again.
  EXPECT_EQ(Stored("select logo from config where id = 1"), foto);
}

TEST_F(BlobTest, APictureSetByOtherMeansIsStoredAsJpeg) {
  QLabel label;
  // A pixmap set directly, without LoadImageFile, is still stored as JPEG at its own 40 x 30 size,
  // with no fitting to the box.
  label.setPixmap(QPixmap::fromImage(Picture(40, 30)));
  db::Transaction tr(mainDb);
  db::DataSet pac(tr, "PACIENTES", "HISTORIA");
  pac.Open("select * from pacientes where historia = 1");
  pac.Edit();
  ASSERT_TRUE(SaveImageToBlob(&label, pac.FieldByName("FOTO")));
  QImage back;
  ASSERT_TRUE(back.loadFromData(pac.FieldByName("FOTO").AsBytes(), "jpeg"));
  EXPECT_EQ(back.size(), QSize(40, 30));
}

TEST_F(BlobTest, SaveImageToBlobWarnsOnAnyFailure) {
  db::Transaction tr(mainDb);
  db::DataSet pac(tr, "PACIENTES", "HISTORIA");
  pac.Open("select * from pacientes where historia = 1");

  QLabel empty, withPicture;
  withPicture.setPixmap(QPixmap::fromImage(Picture(40, 30)));
  // Saving fails on a row not in edit mode and on a label with no picture; after both cases the
  // field is still null.
  const std::pair<QLabel*, bool> cases[] = {
      {&withPicture, false},  // the row is not being edited
      {&empty, true},         // nothing to save
  };
  for (const auto& [label, edit] : cases) {
    // Edit is called only for the second case, so the first sees the row unedited.
    if (edit) pac.Edit();
    MessageRecorder rec;
    EXPECT_FALSE(SaveImageToBlob(label, pac.FieldByName("FOTO")));
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "Ha ocurrido un error al guardar la imagen.");
    EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
    EXPECT_EQ(rec.messages[0].icon, MsgIcon::Warning);
  }
  EXPECT_TRUE(pac.FieldByName("FOTO").IsNull());
}

TEST_F(BlobTest, LoadJpegFromBlobClearsOnEmptyAndRaisesOnBadBytes) {
  db::Transaction tr(mainDb);
  db::DataSet pac(tr, "PACIENTES", "HISTORIA");
  pac.Open("select * from pacientes where historia = 1");
  QLabel label;
  label.setPixmap(QPixmap::fromImage(Picture(40, 30)));

  pac.Edit();
  pac.FieldByName("FOTO").SetBytes("no es una imagen");
  // Bytes that are not an image raise std::runtime_error and leave the 40 x 30 picture; a cleared
  // field then empties the label.
  EXPECT_THROW(LoadJpegFromBlob(&label, pac.FieldByName("FOTO")), std::runtime_error);
  EXPECT_EQ(label.pixmap().size(), QSize(40, 30));

  pac.FieldByName("FOTO").Clear();
  LoadJpegFromBlob(&label, pac.FieldByName("FOTO"));
  EXPECT_TRUE(label.pixmap().isNull());
}

// Rich text goes between edits and blob fields: a template's text and a paragraph's memo. The
// tests read the fields back through an edit, so they hold whatever form the stored bytes take.
class RichTextBlobTest : public BlobTest {
 protected:
  // Adds paragraph 1 and template 1 linked to it by IDPARRAFO. CommitRetaining keeps `tr` open, so
  // the same datasets are reopened on the new rows and used by every test.
  void SetUp() override {
    BlobTest::SetUp();
    tr = std::make_unique<db::Transaction>(mainDb);
    par = std::make_unique<db::DataSet>(*tr, "PARRAFOS", "ID");
    pla = std::make_unique<db::DataSet>(*tr, "PLANTILLAS", "ID");
    par->Open("select * from parrafos where id = 0");
    par->Append();
    par->FieldByName("ID").SetInt(1);
    par->FieldByName("NOMBRE").SetString("Antecedentes");
    par->Post();
    pla->Open("select * from plantillas where id = 0");
    pla->Append();
    pla->FieldByName("ID").SetInt(1);
    pla->FieldByName("IDPARRAFO").SetInt(1);
    pla->FieldByName("NOMBRE").SetString("Normal");
    pla->Post();
    tr->CommitRetaining();
    par->Open("select * from parrafos where id = 1");
    pla->Open("select * from plantillas where id = 1");
  }
  // Releases the datasets before the transaction they were built on, and all three before the base
  // fixture's database and folder are destroyed.
  void TearDown() override {
    pla.reset();
    par.reset();
    tr.reset();
  }
  db::DsField Memo() { return par->FieldByName("MEMO"); }
  db::DsField Texto() { return pla->FieldByName("TEXTO"); }

  static QString ReadBack(db::DsField field) {
    QTextEdit e;
    DbRichEditToRichEdit(field, &e);
    // Raw text: toPlainText would turn non-breaking spaces into blanks.
    return e.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
  }
  // Puts plain text into an edit and writes it into the field between Edit and Post; nothing is
  // committed until CommitAndReread.
  static void Store(db::DataSet& ds, const char* field, const QString& text) {
    QTextEdit e;
    e.setPlainText(text);
    ds.Edit();
    RichEditToDbRichEdit(&e, ds.FieldByName(field));
    ds.Post();
  }
  // Commits while keeping the transaction and reopens both datasets, so the fields show what was
  // actually stored.
  void CommitAndReread() {
    tr->CommitRetaining();
    par->Open();
    pla->Open();
  }

  std::unique_ptr<db::Transaction> tr;
  std::unique_ptr<db::DataSet> par, pla;
};

TEST_F(RichTextBlobTest, EditAndFieldExchangeTheText) {
  // Accents, a tab and a non-breaking space check that the round trip keeps each character as it
  // is.
  const QString text = QString::fromUtf8("Antecedentes: café, niño\n\tsin alergias\u00A0conocidas");
  Store(*par, "MEMO", text);
  CommitAndReread();
  EXPECT_EQ(ReadBack(Memo()), text);

  // Loading replaces what the edit held.
  QTextEdit e;
  e.setPlainText("anterior");
  // The template's TEXTO field was never set, and loading it empties the edit.
  DbRichEditToRichEdit(Texto(), &e);
  EXPECT_EQ(e.toPlainText(), "");
}

TEST_F(RichTextBlobTest, AppendingAddsAtTheEnd) {
  Store(*pla, "TEXTO", "uno\ndos");
  Store(*par, "MEMO", "tres");

  QTextEdit target;
  target.setPlainText("cero\n");
  target.moveCursor(QTextCursor::Start);
  // The cursor is at the start, yet the text goes at the end. The cursor is left at the end:
  // characterCount includes the final paragraph separator, hence the minus one.
  AppendDbRichText(Texto(), &target);
  EXPECT_EQ(target.toPlainText(), "cero\nuno\ndos");
  EXPECT_EQ(target.textCursor().position(), target.document()->characterCount() - 1);

  // One undo step takes the whole append back; the source is left alone.
  QTextEdit source;
  source.setPlainText("cuatro");
  // Appending adds no line break: "dos" and "cuatro" join into "doscuatro".
  AppendRichText(&source, &target);
  EXPECT_EQ(target.toPlainText(), "cero\nuno\ndoscuatro");
  EXPECT_EQ(source.toPlainText(), "cuatro");
  target.undo();
  EXPECT_EQ(target.toPlainText(), "cero\nuno\ndos");

  par->Edit();
  // The template's text is added at the end of the paragraph's memo, giving "tres" followed by
  // "uno\ndos", and the template itself is unchanged.
  AppendDbRichTextToDb(Texto(), Memo());
  par->Post();
  CommitAndReread();
  EXPECT_EQ(ReadBack(Memo()), "tresuno\ndos");
  EXPECT_EQ(ReadBack(Texto()), "uno\ndos");
}

TEST(RichText, TrimRichEditTailRemovesTrailingBlankLines) {
  // Trailing lines made only of blanks and tabs are removed. A trailing blank line that has text
  // before it is kept, and text that is all blank becomes empty.
  const std::pair<const char*, const char*> cases[] = {
      {"a\n\n  \n\t\n", "a"}, {"a\n \nb\n\n", "a\n \nb"},  // blank lines before the text stay
      {"a  ", "a  "},                                      // a line with text is not touched
      {"\n\n \n", ""},        {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    QTextEdit e;
    e.setPlainText(text);
    TrimRichEditTail(&e);
    EXPECT_EQ(e.toPlainText(), expected) << text;
  }
}

}  // namespace
