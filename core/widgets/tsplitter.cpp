/*
 * Swaps the splitter's handles for DottedHandle, whose paint event goes through PaintGrip: the
 * handle is filled with the window colour, and small dots are drawn along it.
 */
#include "core/widgets/tsplitter.h"

#include <QImage>
#include <QPainter>

namespace {

class DottedHandle : public QSplitterHandle {
 public:
  DottedHandle(Qt::Orientation o, QSplitter* parent) : QSplitterHandle(o, parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Side by side widgets are parted by a vertical bar.
    TSplitter::PaintGrip(p, size(), orientation() == Qt::Horizontal, palette());
  }
};

}  // namespace

TSplitter::TSplitter(Qt::Orientation o, QWidget* parent) : QSplitter(o, parent) { setHandleWidth(5); }

QSplitterHandle* TSplitter::createHandle() { return new DottedHandle(orientation(), this); }

void TSplitter::PaintGrip(QPainter& p, const QSize& size, bool verticalBar, const QPalette& pal) {
  p.fillRect(QRect(QPoint(0, 0), size), pal.color(QPalette::Window));
  QImage dot(3, 3, QImage::Format_ARGB32);
  dot.fill(Qt::transparent);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) dot.setPixelColor(x, y, Qt::black);
  dot.setPixelColor(0, 0, pal.color(QPalette::Dark));  // the button shadow
  int x = 2, y = 2;
  // Dots start 2 pixels in and repeat every 6 along the bar: a vertical bar 20 pixels high gets
  // dots at y 2, 8 and 14.
  while (verticalBar ? y < size.height() : x < size.width()) {
    p.drawImage(x, y, dot);
    (verticalBar ? y : x) += 6;
  }
}
