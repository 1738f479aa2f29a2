// TSplitter: the dotted grip of its handles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include "core/widgets/tsplitter.h"

namespace {

// Where dots start: top-left pixel button shadow, three more black ones, the rest background.
void ExpectDot(const QImage& img, int x, int y, const QPalette& pal) {
  // Colours compare by name, which carries only the red, green and blue parts.
  auto at = [&](int px, int py) { return QColor(img.pixel(px, py)).name(); };
  const QString black = QColor(Qt::black).name();
  EXPECT_EQ(at(x, y), pal.color(QPalette::Dark).name()) << x << "," << y;
  EXPECT_EQ(at(x + 1, y), black) << x << "," << y;
  EXPECT_EQ(at(x, y + 1), black) << x << "," << y;
  EXPECT_EQ(at(x + 1, y + 1), black) << x << "," << y;
  EXPECT_EQ(at(x + 2, y + 2), pal.color(QPalette::Window).name()) << x << "," << y;
}

QImage Grip(const QSize& size, bool vertical, const QPalette& pal) {
  QImage img(size, QImage::Format_ARGB32);
  // Filled green first, so a pixel the grip leaves unpainted fails the background checks at the
  // corners.
  img.fill(Qt::green);
  QPainter p(&img);
  TSplitter::PaintGrip(p, size, vertical, pal);
  return img;
}

TEST(TSplitterGrip, DotsEverySixPixelsAlongTheBar) {
  QPalette pal;
  pal.setColor(QPalette::Window, QColor(240, 240, 240));
  pal.setColor(QPalette::Dark, QColor(160, 160, 160));
  const QColor back = pal.color(QPalette::Window);

  const QImage v = Grip({5, 20}, true, pal);  // a vertical bar: down from (2,2)
  // Dots six pixels apart from (2,2): in 20 pixels they fall at 2, 8 and 14; a fourth at 20 would
  // be outside.
  for (int y : {2, 8, 14}) ExpectDot(v, 2, y, pal);
  // Between and after the dots only background.
  for (int y : {0, 4, 5, 6, 7, 10, 16, 17, 18, 19}) EXPECT_EQ(v.pixelColor(2, y), back) << y;
  EXPECT_EQ(v.pixelColor(0, 0), back);
  EXPECT_EQ(v.pixelColor(4, 19), back);

  const QImage h = Grip({20, 5}, false, pal);  // a horizontal bar: right from (2,2)
  for (int x : {2, 8, 14}) ExpectDot(h, x, 2, pal);
  for (int x : {0, 4, 5, 6, 7, 10, 16, 19}) EXPECT_EQ(h.pixelColor(x, 2), back) << x;
}

TEST(TSplitterGrip, HandlesOfBothOrientationsCarryIt) {
  for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
    TSplitter s(o);
    s.addWidget(new QLabel("a"));
    s.addWidget(new QLabel("b"));
    s.resize(200, 200);
    s.show();
    QApplication::processEvents();
    QSplitterHandle* handle = s.handle(1);
    ASSERT_TRUE(handle);
    // Grabs the handle as it is painted on screen, through the splitter's own handle and palette.
    const QImage img = handle->grab().toImage();
    const QPalette pal = handle->palette();
    ExpectDot(img, 2, 2, pal);
    // A horizontal splitter places its widgets side by side, so its handle is a vertical bar and
    // the dots run downwards.
    if (o == Qt::Horizontal)
      ExpectDot(img, 2, 8, pal);  // widgets side by side: a vertical bar
    else
      ExpectDot(img, 8, 2, pal);
  }
}

}  // namespace
