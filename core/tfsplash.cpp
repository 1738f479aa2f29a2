/*
 * Shows the startup picture, taken from "splash.jpg" in the program folder when it loads or from
 * the built-in one otherwise, with a status line under it. Each show fits the picture to the
 * screen and centres the window.
 */
#include "core/tfsplash.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "core/coreresources.h"
#include "core/progfolder.h"

namespace {

// nearbyint in the default rounding mode sends halves to the even neighbour: 5 gives 2 and 7 gives
// 4.
int HalfEven(int v) { return int(std::nearbyint(v / 2.0)); }

}  // namespace

TFsplash::TFsplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("TFsplash");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setScaledContents(true);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  lay->addWidget(Image1);
  lay->addWidget(Label1);
  Label1->clear();
  const QString custom = ProgramFolder() + "splash.jpg";
  if (QFile::exists(custom)) picture_.load(custom);
  if (picture_.isNull()) {
    InitCoreResources();
    picture_.load(QStringLiteral(":/icons/splash.svg"));
  }
  Image1->setPixmap(picture_);
}

QSize TFsplash::FitToScreen(QSize picture, QSize screen) {
  // Both sides are halved until both fit: 3000×2000 on 1920×1080 becomes 1500×1000.
  while (picture.width() > screen.width() || picture.height() > screen.height())
    picture = QSize(HalfEven(picture.width()), HalfEven(picture.height()));
  return picture;
}

void TFsplash::showEvent(QShowEvent* e) {
  // This size is used when there is no primary screen.
  QSize screen(1920, 1080);
  if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->availableGeometry().size();
  const QSize size = FitToScreen(picture_.size(), screen);
  Image1->setFixedSize(size);
  adjustSize();
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  QWidget::showEvent(e);
}

void TFsplash::SetStatus(const QString& text) {
  Label1->setText(text);
  // Paints and processes events at once so the text shows even while startup blocks the event
  // loop.
  repaint();
  QCoreApplication::processEvents();
}
