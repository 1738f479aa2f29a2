/*
 * Draws laid-out report pages and lays out rich text for them. Each item kind has its own Draw
 * overload, and DrawPage sends every page item to it through std::visit. DrawPageOn and
 * RenderPageImage only scale the painter from layout units to the target first. RichDoc parses RTF
 * into a document measured against the fixed 96 dpi LayoutDevice. It records the line ends and
 * forced breaks that NextBreak uses to split the text across pages, and Draw paints one slice of
 * it.
 */
#include "core/report/prepared.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "core/richtext/rtf.h"

namespace report {

namespace {

// Tolerance, in layout units, for comparing positions, so that rounding in line heights does not
// push a cut to the wrong side of a limit.
constexpr double kEps = 0.01;

QPen Pen(const QColor& color, double width, LineStyle style) {
  // Widths below 0.1 unit are raised to 0.1, because a zero-width QPen is cosmetic and would draw
  // one device pixel wide.
  QPen pen(color, std::max(width, 0.1));
  pen.setStyle(style == LineStyle::Dash ? Qt::DashLine : style == LineStyle::Dot ? Qt::DotLine : Qt::SolidLine);
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

void Draw(QPainter& p, const BoxItem& b) {
  if (b.fill.isValid()) {
    p.setPen(Qt::NoPen);
    p.setBrush(b.fill);
    if (b.shape == ShapeKind::Ellipse)
      p.drawEllipse(b.rect);
    else if (b.shape == ShapeKind::RoundRect)
      p.drawRoundedRect(b.rect, 8, 8);
    else
      p.drawRect(b.rect);
  }
  // The outline is drawn only when some side is set and the pen has width; the fill above does not
  // depend on either.
  if (!b.sides || b.pen <= 0) return;
  p.setPen(Pen(b.penColor, b.pen, b.style));
  p.setBrush(Qt::NoBrush);
  if (b.shape == ShapeKind::Ellipse) {
    p.drawEllipse(b.rect);
  } else if (b.shape == ShapeKind::RoundRect) {
    p.drawRoundedRect(b.rect, 8, 8);
  } else if (b.sides == fsAll) {
    p.drawRect(b.rect);
  } else {
    const QRectF& r = b.rect;
    if (b.sides & fsLeft) p.drawLine(r.topLeft(), r.bottomLeft());
    if (b.sides & fsTop) p.drawLine(r.topLeft(), r.topRight());
    if (b.sides & fsRight) p.drawLine(r.topRight(), r.bottomRight());
    if (b.sides & fsBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
  }
}

void Draw(QPainter& p, const LineItem& l) {
  p.setPen(Pen(l.color, l.pen, l.style));
  p.drawLine(l.from, l.to);
}

void Draw(QPainter& p, const TextItem& t) {
  if (!t.layout) return;
  p.save();
  if (t.clip) p.setClipRect(t.rect, Qt::IntersectClip);
  p.setPen(t.color);
  // Rotated text is turned about a box corner so that its layout origin sits where the reading
  // starts; at 90 that is the bottom-left, and the text runs upward. Any value other than 90, 180
  // or 270 draws unrotated.
  if (t.rotation == 90) {
    p.translate(t.rect.left(), t.rect.bottom());
    p.rotate(-90);
  } else if (t.rotation == 270) {
    p.translate(t.rect.right(), t.rect.top());
    p.rotate(90);
  } else if (t.rotation == 180) {
    p.translate(t.rect.right(), t.rect.bottom());
    p.rotate(180);
  } else {
    p.translate(t.rect.topLeft());
  }
  t.layout->draw(&p, t.origin);
  p.restore();
}

void Draw(QPainter& p, const RichItem& r) {
  if (!r.doc) return;
  p.save();
  p.translate(r.origin);
  r.doc->Draw(p, r.from, r.height);
  p.restore();
}

void Draw(QPainter& p, const ImageItem& i) {
  if (!i.image.isNull()) p.drawImage(i.rect, i.image);
}

void Draw(QPainter& p, const BarItem& b) {
  for (const QRectF& r : b.bars) p.fillRect(r, b.color);
}

}  // namespace

QPaintDevice* LayoutDevice() {
  static QImage device = [] {
    QImage img(1, 1, QImage::Format_RGB32);
    img.setDotsPerMeterX(3780);  // 96 dpi
    img.setDotsPerMeterY(3780);
    return img;
  }();
  return &device;
}

QFont ReportFont(const QString& family, double pointSize, int style) {
  QFont f(family);
  f.setPointSizeF(pointSize > 0 ? pointSize : 10);
  f.setBold(style & fnBold);
  f.setItalic(style & fnItalic);
  f.setUnderline(style & fnUnderline);
  f.setStrikeOut(style & fnStrikeOut);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

RichDoc::RichDoc(const QByteArray& rtf, double width) : doc_(std::make_unique<QTextDocument>()), width_(width) {
  // Laid out once, at the end: no layout exists while the text goes in, and every block keeps its
  // shaped glyphs, which drawing would otherwise work out again line by line.
  doc_->setUndoRedoEnabled(false);
  doc_->setDocumentMargin(0);
  doc_->setDefaultFont(ReportFont(QStringLiteral("Arial"), 10, 0));
  doc_->setTextWidth(width);
  ReadRtf(rtf, *doc_);
  for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) b.layout()->setCacheEnabled(true);
  doc_->documentLayout()->setPaintDevice(LayoutDevice());
  QAbstractTextDocumentLayout* layout = doc_->documentLayout();
  height_ = layout->documentSize().height();

  std::vector<std::pair<double, double>> lines;
  for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) {
    const QTextLayout* tl = b.layout();
    if (!tl || tl->lineCount() == 0) continue;
    const QRectF br = layout->blockBoundingRect(b);
    // The block's top in the document minus the layout's own top offset turns each line.y() into a
    // document coordinate.
    const double top = br.top() - tl->boundingRect().top();
    for (int i = 0; i < tl->lineCount(); ++i) {
      const QTextLine line = tl->lineAt(i);
      lines.emplace_back(top + line.y(), top + line.y() + line.height());
    }
    const auto policy = b.blockFormat().pageBreakPolicy();
    if (policy & QTextFormat::PageBreak_AlwaysBefore) breaks_.push_back(top + tl->lineAt(0).y());
    // The lines of this block were just appended, so lines.back() is its last line and the break
    // falls at that line's bottom.
    if (policy & QTextFormat::PageBreak_AlwaysAfter) breaks_.push_back(lines.back().second);
  }
  // Lines are merged into runs: a line whose top is above the current run's end overlaps it, so
  // the run grows and its one cut moves down. For example, lines [0,12], [5,20] and [20,30] give
  // the cuts 20 and 30.
  std::sort(lines.begin(), lines.end());
  double runEnd = -1;
  for (const auto& [top, bottom] : lines) {
    if (runEnd >= 0 && top < runEnd - kEps) {
      runEnd = std::max(runEnd, bottom);
      cuts_.back() = runEnd;
    } else {
      runEnd = bottom;
      cuts_.push_back(bottom);
    }
  }
  std::sort(cuts_.begin(), cuts_.end());
  std::sort(breaks_.begin(), breaks_.end());
}

RichDoc::~RichDoc() = default;

// Forced breaks win first, then the end of the text if it fits, then the last cut not past the
// target. With cuts 20, 30 and 45: from 0 with room 35 gives 30, while from 30 with room 10 finds
// no cut beyond 30, so it returns 30, or 40 with force.
double RichDoc::NextBreak(double from, double room, bool force) const {
  const double target = from + room;
  for (double b : breaks_)
    if (b > from + kEps && b <= target + kEps) return b;
  if (target >= height_ - kEps) return height_;
  auto it = std::upper_bound(cuts_.begin(), cuts_.end(), target + kEps);
  if (it != cuts_.begin() && *(it - 1) > from + kEps) return *(it - 1);
  return force ? target : from;
}

void RichDoc::Draw(QPainter& p, double from, double height) const {
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette.setColor(QPalette::Text, Qt::black);
  // A slice that covers the whole document is drawn without a clip.
  const bool whole = from <= kEps && height >= height_ - kEps;
  p.save();
  // Shifting up by from puts the slice's top at the origin, so the clip rectangle is given in
  // document coordinates, starting at from.
  p.translate(0, -from);
  if (!whole) {
    // A little room beside the text for slanted glyphs.
    ctx.clip = QRectF(-4, from, width_ + 8, height);
    p.setClipRect(ctx.clip, Qt::IntersectClip);
  }
  doc_->documentLayout()->draw(&p, ctx);
  p.restore();
}

void DrawPage(QPainter& p, const PreparedPage& page) {
  for (const PageItem& item : page.items) std::visit([&p](const auto& i) { Draw(p, i); }, item);
}

void DrawPageOn(QPainter& p, const PreparedPage& page, double deviceDpi) {
  p.save();
  // Items are in 1/96 inch, so a 600 dpi device scales by 6.25.
  const double s = deviceDpi / 96.0;
  p.scale(s, s);
  DrawPage(p, page);
  p.restore();
}

QImage RenderPageImage(const PreparedPage& page, int widthPx) {
  const QSizeF units = page.SizeUnits();
  // One factor scales both axes, which keeps the page's proportions; the height is rounded and is
  // at least one pixel.
  const double s = widthPx / units.width();
  QImage img(widthPx, std::max(1, int(std::lround(units.height() * s))), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  p.scale(s, s);
  DrawPage(p, page);
  return img;
}

}  // namespace report
