/*
 * Loads picture files into labels, scaled into the fixed box and encoded as JPEG, and moves
 * pictures and rich text between labels, text edits and blob fields. ShowPicture keeps the encoded
 * bytes on the label together with the pixmap's cache key. SaveImageToBlob reuses those bytes only
 * while the label still shows that same pixmap, and encodes a new JPEG otherwise. Rich text always
 * passes through RtfToDocument and DocumentToRtf, and every append goes through AppendRtf.
 */
#include "core/hourglass.h"
#include "core/imagehelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/db/cp1252.h"
#include "core/db/dataset.h"
#include "core/msgbox.h"
#include "core/richtext/rtf.h"

namespace {

// The encoded picture behind a label's pixmap, and the pixmap it belongs to.
constexpr char kPictureBytes[] = "klPictureBytes";
constexpr char kPictureKey[] = "klPictureKey";

constexpr int kJpegQuality = 90;


// Both properties are set together, so a later setPixmap by other code leaves the stored key stale
// and SaveImageToBlob encodes again.
void ShowPicture(QLabel* picture, const QImage& image, const QByteArray& bytes) {
  const QPixmap pm = QPixmap::fromImage(image);
  picture->setPixmap(pm);
  picture->setProperty(kPictureBytes, bytes);
  picture->setProperty(kPictureKey, pm.cacheKey());
}

// Returns an empty array on failure, and callers treat that as the error.
QByteArray EncodeJpeg(const QImage& image) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  QImageWriter w(&buf, "jpeg");
  w.setQuality(kJpegQuality);
  if (!w.write(image)) return {};
  return out;
}

QImage ReadPictureFile(const QString& fileName) {
  // The format comes from the name only. "foto.JPEG" ends in "PEG", so the four-character test
  // catches it.
  const QString kind = fileName.right(3).toUpper();
  QByteArray format;
  if (kind == QLatin1String("BMP"))
    format = "bmp";
  else if (kind == QLatin1String("PNG"))
    format = "png";
  else if (kind == QLatin1String("JPG") || fileName.right(4).toUpper() == QLatin1String("JPEG"))
    format = "jpeg";
  else
    return {};
  QImageReader reader(fileName, format);
  // With detection off, a file must really be in the format its name says; a PNG named .jpg fails
  // to read.
  reader.setAutoDetectImageFormat(false);
  // A camera's JPEG is decoded at a reduced size: whole, it may pass what the reader allocates,
  // and the box is far smaller anyway.
  const QSize full = reader.size();
  constexpr int kLongSide = 4096;
  // For example, 8192x4096 is decoded as 4096x2048.
  if (format == "jpeg" && full.isValid() && std::max(full.width(), full.height()) > kLongSide) {
    const QSize reduced = full.scaled(kLongSide, kLongSide, Qt::KeepAspectRatio);
    reader.setScaledSize({std::max(1, reduced.width()), std::max(1, reduced.height())});
  }
  return reader.read();
}

}  // namespace

// The height must be nonzero; LoadImageFile checks it. The box ratio is 669/373, about 1.79.
// 1000x1000 has r=1, so it gives 373x373. 2000x500 has r=4, so it gives 669 by
// nearbyint(167.25)=167.
QSize FitImageSize(const QSize& size) {
  const double r = double(size.width()) / double(size.height());
  // std::nearbyint rounds half to even in the default rounding mode.
  if (r <= double(kImageBoxWidth) / double(kImageBoxHeight))
    return {std::max(1, int(std::nearbyint(r * kImageBoxHeight))), kImageBoxHeight};
  return {kImageBoxWidth, std::max(1, int(std::nearbyint(kImageBoxWidth / r)))};
}

QImage ResizeBilinear(const QImage& source, const QSize& size) {
  QImage src;
  // The picture is painted over white, so transparent parts end up white.
  if (source.hasAlphaChannel()) {
    // Transparent parts end up white, not black.
    src = QImage(source.size(), QImage::Format_RGB888);
    src.fill(Qt::white);
    QPainter p(&src);
    p.drawImage(0, 0, source);
  } else {
    src = source.convertToFormat(QImage::Format_RGB888);
  }
  if (src.isNull() || size.isEmpty()) return {};
  if (src.size() == size) return src;

  const int sw = src.width(), sh = src.height(), nw = size.width(), nh = size.height();
  // Steps are taken in 16.16 fixed point over sw-1, so the last pixel never reads past the last
  // column. With sw=2 and nw=4, xstep is 16384, and x samples 0, 0.25, 0.5 and 0.75.
  const qint64 xstep = (qint64(sw - 1) << 16) / nw, ystep = (qint64(sh - 1) << 16) / nh;
  QImage dst(size, QImage::Format_RGB888);
  for (int y = 0; y < nh; ++y) {
    const qint64 sy = y * ystep;
    const int iy = int(sy >> 16);
    const quint64 fy = quint64(sy & 0xFFFF);
    const uchar* row1 = src.constScanLine(iy);
    // The last row pairs with itself, as ix2 does for the last column.
    const uchar* row2 = iy + 1 < sh ? src.constScanLine(iy + 1) : row1;
    uchar* out = dst.scanLine(y);
    for (int x = 0; x < nw; ++x) {
      const qint64 sx = x * xstep;
      const int ix = int(sx >> 16), ix2 = ix + 1 < sw ? ix + 1 : ix;
      const quint64 fx = quint64(sx & 0xFFFF);
      for (int c = 0; c < 3; ++c) {
        // Each pair of weights sums to 0x10000, so the product at 437 is scaled by 2^32 and
        // shifted back, truncating. 255·2^32 fits in 64 bits.
        const quint64 top = row1[ix * 3 + c] * (0x10000 - fx) + row1[ix2 * 3 + c] * fx;
        const quint64 bottom = row2[ix * 3 + c] * (0x10000 - fx) + row2[ix2 * 3 + c] * fx;
        out[x * 3 + c] = uchar((top * (0x10000 - fy) + bottom * fy) >> 32);
      }
    }
  }
  return dst;
}

bool LoadImageFile(QLabel* picture, const QString& fileName) {
  HourGlass wait;
  const QImage image = ReadPictureFile(fileName);
  QImage scaled;
  QByteArray jpeg;
  // The height test keeps FitImageSize from dividing by zero.
  if (!image.isNull() && image.height() > 0) scaled = ResizeBilinear(image, FitImageSize(image.size()));
  if (!scaled.isNull()) jpeg = EncodeJpeg(scaled);
  // Failing to read, scale or encode all end in an empty jpeg and the same message.
  if (jpeg.isEmpty()) {
    ShowMessage(QStringLiteral("Ha ocurrido un error al cargar la imagen."), QStringLiteral("!"), MsgIcon::Warning);
    return false;
  }
  ShowPicture(picture, scaled, jpeg);
  return true;
}

bool SaveImageToBlob(const QLabel* picture, db::DsField field) {
  const QPixmap pm = picture->pixmap();
  QByteArray bytes;
  if (!pm.isNull()) {
    // A matching key means the label still shows what ShowPicture set, so the stored bytes are
    // saved unchanged, whatever format they hold.
    bytes = picture->property(kPictureKey).toLongLong() == pm.cacheKey()
                ? picture->property(kPictureBytes).toByteArray()
                : EncodeJpeg(pm.toImage());
  }
  try {
    // The throw lands in its own catch, so an empty label and a failing SetBytes show the same
    // message.
    if (bytes.isEmpty()) throw std::runtime_error("no picture");
    field.SetBytes(bytes);
    return true;
  } catch (const std::exception&) {
    MsgAtencion(QStringLiteral("Ha ocurrido un error al guardar la imagen."));
    return false;
  }
}

void LoadJpegFromBlob(QLabel* picture, db::DsField field) {
  const QByteArray bytes = field.AsBytes();
  if (bytes.isEmpty()) {
    picture->clear();
    // The properties are cleared so stale bytes cannot be saved later.
    picture->setProperty(kPictureBytes, QVariant());
    picture->setProperty(kPictureKey, QVariant());
    return;
  }
  QImage image;
  // JPEG is tried first, then Qt's detection. The bytes are kept as stored.
  if (!image.loadFromData(bytes, "jpeg") && !image.loadFromData(bytes))
    throw std::runtime_error("La imagen guardada no se puede leer.");
  ShowPicture(picture, image, bytes);
}

// ---- Rich text ----
// The one place where stored bytes and documents meet.

bool RtfToDocument(const QByteArray& rtf, QTextDocument* document) { return ReadRtf(rtf, *document); }

QByteArray DocumentToRtf(const QTextDocument* document) { return WriteRtf(*document); }

namespace {

// The RTF is read into a separate document first, so unreadable text throws before the target
// changes. Painting is paused during the insert and then set back to what it was.
void AppendRtf(const QByteArray& rtf, QTextEdit* target) {
  QTextDocument piece;
  if (!RtfToDocument(rtf, &piece)) throw std::runtime_error("Error appending RTF data.");
  target->moveCursor(QTextCursor::End);
  QTextCursor c = target->textCursor();
  const bool updates = target->updatesEnabled();
  target->setUpdatesEnabled(false);
  c.beginEditBlock();
  c.insertFragment(QTextDocumentFragment(&piece));
  c.endEditBlock();
  target->setTextCursor(c);
  target->setUpdatesEnabled(updates);
}

}  // namespace

void AppendRichText(const QTextEdit* source, QTextEdit* target) {
  AppendRtf(DocumentToRtf(source->document()), target);
}

void DbRichEditToRichEdit(db::DsField source, QTextEdit* target) {
  RtfToDocument(source.AsBytes(), target->document());
}

void RichEditToDbRichEdit(const QTextEdit* source, db::DsField target) {
  target.SetBytes(DocumentToRtf(source->document()));
}

void AppendDbRichText(db::DsField source, QTextEdit* target) { AppendRtf(source.AsBytes(), target); }

void AppendDbRichTextToDb(db::DsField source, db::DsField target) {
  // The hidden edit is a workspace: it holds the target's text, gets the source appended, and is
  // written back to the target.
  QTextEdit hidden;
  DbRichEditToRichEdit(target, &hidden);
  AppendRtf(source.AsBytes(), &hidden);
  RichEditToDbRichEdit(&hidden, target);
}

void TrimRichEditTail(QTextEdit* edit) { TrimDocumentTail(edit->document()); }

void TrimDocumentTail(QTextDocument* doc) {
  QTextCursor c(doc);
  c.beginEditBlock();
  // Removes the last block for as long as it is blank, taking its line break from the end of the
  // block before.
  for (QTextBlock last = doc->lastBlock(); last.isValid() && last.text().trimmed().isEmpty(); last = doc->lastBlock()) {
    const QTextBlock prev = last.previous();
    if (!prev.isValid()) {
      // A lone block cannot go, because a document always keeps one block; only its text is
      // cleared.
      c.setPosition(last.position());
      c.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
      c.removeSelectedText();
      break;
    }
    // From the end of the line before, so the line break goes too.
    c.setPosition(prev.position() + prev.length() - 1);
    c.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    const int blocks = doc->blockCount();
    c.removeSelectedText();
    // The block count has not changed, so stop rather than loop for ever.
    if (doc->blockCount() == blocks) break;  // a frame or table boundary: leave it
  }
  c.endEditBlock();
}
