#pragma once
// A laid-out report: pages of items placed in layout units (1/96 inch, from the page's top-left
// corner), ready to be drawn on any device.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <variant>
#include <vector>

#include "core/report/reportmodel.h"

class QPainter;
class QPaintDevice;
class QTextDocument;
class QTextLayout;
class QFont;

namespace report {

// Text is measured against this device (96 dpi), whatever it is drawn on later.
QPaintDevice* LayoutDevice();
// The font of a text object: point size, no hinting so that measures do not depend on a screen.
QFont ReportFont(const QString& family, double pointSize, int style);

// A rich text laid out once at one width, with the places where it may be cut between pages.
class RichDoc {
 public:
  RichDoc(const QByteArray& rtf, double width);
  ~RichDoc();
  RichDoc(const RichDoc&) = delete;
  RichDoc& operator=(const RichDoc&) = delete;

  double Height() const { return height_; }
  double Width() const { return width_; }
  // The furthest cut in (from, from + room] that splits no line (a page break in the text cuts
  // earlier). When no line fits: from + room with force, else from.
  double NextBreak(double from, double room, bool force) const;
  // Draws the slice [from, from + height) with its top-left at the painter's origin.
  void Draw(QPainter& p, double from, double height) const;
  const QTextDocument& Document() const { return *doc_; }

 private:
  std::unique_ptr<QTextDocument> doc_;
  double width_ = 0, height_ = 0;
  std::vector<double> cuts_;    // ends of runs of overlapping lines, ascending
  std::vector<double> breaks_;  // tops of blocks that start a new page
};

// Shape of an object's frame or a rectangle/ellipse.
struct BoxItem {
  QRectF rect;
  QColor fill;     // invalid = none
  int sides = 0;   // FrameSide flags
  double pen = 0;  // units
  QColor penColor;
  ShapeKind shape = ShapeKind::Rectangle;
  LineStyle style = LineStyle::Solid;
};

struct LineItem {
  QPointF from, to;
  double pen = 1;
  QColor color;
  LineStyle style = LineStyle::Solid;
};

struct TextItem {
  QRectF rect;                          // the object's box (clip)
  std::shared_ptr<QTextLayout> layout;  // lines positioned from (0, 0)
  QPointF origin;                       // where (0, 0) of the layout goes, in the unrotated box
  int rotation = 0;
  QColor color;
  bool clip = false;
};

struct RichItem {
  QPointF origin;  // where the slice's top-left goes
  std::shared_ptr<const RichDoc> doc;
  double from = 0, height = 0;
};

struct ImageItem {
  QRectF rect;
  QImage image;
};

struct BarItem {
  std::vector<QRectF> bars;
  QColor color;
};

using PageItem = std::variant<BoxItem, LineItem, TextItem, RichItem, ImageItem, BarItem>;

struct PreparedPage {
  QSizeF sizeMm;
  bool landscape = false;
  std::vector<PageItem> items;
  QSizeF SizeUnits() const { return sizeMm * kUnitsPerMm; }
};

struct PreparedReport {
  QString name;
  std::vector<PreparedPage> pages;
  int PageCount() const { return int(pages.size()); }
  void Clear() { pages.clear(); }
};

// Draws a page; the painter's unit must be the layout unit.
void DrawPage(QPainter& p, const PreparedPage& page);
// Draws a page scaled onto a device whose page is the full paper (no margins).
void DrawPageOn(QPainter& p, const PreparedPage& page, double deviceDpi);
// The page as a picture of the given width in pixels, on white.
QImage RenderPageImage(const PreparedPage& page, int widthPx);

}  // namespace report
