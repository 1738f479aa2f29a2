/*
 * Checks the program's bundled pictures after registering every module's resources. A walk of the
 * resource tree loads each file under an "/icons/" folder and requires at least two differing
 * pixels. It then checks the size against kOwnSize, the 128-pixel square for desktop tiles, or a
 * square of at most 64 pixels for all others. A second test asks the windows themselves for the
 * pictures they show and checks those sizes. HasContent serves both tests.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QToolButton>

#include "admin/adminresources.h"
#include "admin/tfmedicos.h"
#include "admin/tfmedicos2.h"
#include "core/coreresources.h"
#include "core/seed.h"
#include "core/tflogin.h"
#include "core/tfsplash.h"
#include "core/widgets/tfkleditor.h"
#include "core/widgets/tfrgridinfo.h"
#include "core/widgets/widgetsresources.h"
#include "patients/patientsresources.h"
#include "patients/tfpacientescheck.h"
#include "shell/escritorio.h"
#include "testenv.h"

namespace {

// Pictures drawn at a size of their own; every other one is square: the desktop's tiles 128 pixels,
// the buttons' and lists' pictures at most 64.
const std::pair<const char*, QSize> kOwnSize[] = {
    {":/icons/splash.svg", {480, 280}},
    {":/icons/logo.svg", {240, 80}},
    {":/patients/icons/no-photo.svg", {150, 190}},
};

// Two pixels of different colour: the picture shows something.
bool HasContent(const QImage& img) {
  // The top-left pixel is the reference: any pixel that differs from it counts as content, so a
  // picture of one colour throughout, fully transparent included, returns false.
  const QRgb first = img.pixel(0, 0);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != first) return true;
  return false;
}

}  // namespace

TEST(Icons, EveryPictureLoadsWithSomethingToSeeAtItsSize) {
  // All five resource sets must be registered before the walk, or their files would be missing
  // from ":/" and the counts below would not see them.
  InitCoreResources();
  InitWidgetsResources();
  InitAdminResources();
  InitPatientsResources();
  InitShellResources();
  QHash<QString, QSize> own;
  // A copy of kOwnSize, so each entry can be taken out as it is found; whatever remains at the end
  // was never reached by the walk.
  for (const auto& [name, size] : kOwnSize) own.insert(QString::fromLatin1(name), size);
  int tiles = 0, others = 0;
  for (QDirIterator it(QStringLiteral(":/"), QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    // Skips folders and anything outside an icons folder.
    if (!path.contains(QLatin1String("/icons/")) || !it.fileInfo().isFile()) continue;
    SCOPED_TRACE(path.toStdString());
    const QImage img(path);
    // ASSERT stops at the first picture that cannot be read; the trace above names its path.
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(HasContent(img));
    if (own.contains(path)) {
      // take removes the entry as it compares it, so the final check lists only names the walk
      // never met.
      EXPECT_EQ(img.size(), own.take(path));
    } else if (path.startsWith(QLatin1String(":/shell/icons/"))) {
      EXPECT_EQ(img.size(), QSize(128, 128));
      ++tiles;
    } else {
      EXPECT_EQ(img.width(), img.height());
      EXPECT_LE(img.width(), 64);
      ++others;
    }
  }
  EXPECT_TRUE(own.isEmpty()) << own.keys().join(", ").toStdString();  // each one was found
  // Both counts must be positive, so an empty or misplaced tree cannot pass by checking nothing.
  EXPECT_GT(tiles, 0);
  EXPECT_GT(others, 0);
}

// The windows name pictures that exist, and show them at their size.
TEST(Icons, WindowsShowTheirPictures) {
  for (int i : {TfrGridInfo::IMG_OK, TfrGridInfo::IMG_INFO, TfrGridInfo::IMG_WARNING, TfrGridInfo::IMG_ERROR}) {
    // Each of the four states is drawn at 16 by 16 and must show content.
    const QImage img = TfrGridInfo::Image(i).pixmap(16, 16).toImage();
    EXPECT_TRUE(!img.isNull() && HasContent(img)) << i;
  }
  TfklEditor editor;
  EXPECT_FALSE(editor.BoldButton->icon().pixmap(16, 16).isNull());
  EXPECT_EQ(TfPacientesCheck::SinFoto(QSize(150, 190)).size(), QSize(150, 190));
  // The default logo is BMP bytes and must match the 240 by 80 size given to logo.svg.
  EXPECT_EQ(QImage::fromData(DefaultLogoBitmap(), "BMP").size(), QSize(240, 80));
  TFsplash splash;
  EXPECT_EQ(splash.Image1->pixmap().size(), QSize(480, 280));

  // The windows from here on use the database, so TestApp is created first.
  TestApp app;
  TfLogin login;
  EXPECT_FALSE(login.SbMostrar->icon().pixmap(20, 20).isNull());
  TfMedicos list;
  list.dm.Cargar();
  // Nuevo must succeed so the doctor's edit window has a new row to show.
  ASSERT_TRUE(list.dm.Nuevo());
  TfMedicos2 ed(list.dm);
  ed.FormShow();
  EXPECT_EQ(ed.ImgTipo->pixmap().size(), QSize(64, 64));
}
