#include <gtest/gtest.h>

#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QSet>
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

struct IconCase {
  const char* name;
  QSize size;
};

const IconCase kIcons[] = {
    {":/icons/key.svg", {64, 64}},
    {":/icons/eye.svg", {20, 20}},
    {":/icons/splash.svg", {480, 280}},
    {":/icons/logo.svg", {240, 80}},
    {":/widgets/icons/align-left.svg", {16, 16}},
    {":/widgets/icons/align-center.svg", {16, 16}},
    {":/widgets/icons/align-right.svg", {16, 16}},
    {":/widgets/icons/bullets.svg", {16, 16}},
    {":/widgets/icons/bold.svg", {16, 16}},
    {":/widgets/icons/italic.svg", {16, 16}},
    {":/widgets/icons/underline.svg", {16, 16}},
    {":/widgets/icons/cut.svg", {16, 16}},
    {":/widgets/icons/copy.svg", {16, 16}},
    {":/widgets/icons/paste.svg", {16, 16}},
    {":/widgets/icons/print.svg", {16, 16}},
    {":/widgets/icons/ok.svg", {16, 16}},
    {":/widgets/icons/info.svg", {16, 16}},
    {":/widgets/icons/warning.svg", {16, 16}},
    {":/widgets/icons/error.svg", {16, 16}},
    {":/admin/icons/doctor.svg", {16, 16}},
    {":/admin/icons/staff.svg", {16, 16}},
    {":/admin/icons/active.svg", {16, 16}},
    {":/admin/icons/inactive.svg", {16, 16}},
    {":/admin/icons/no-agenda.svg", {16, 16}},
    {":/admin/icons/data-protection.svg", {16, 16}},
    {":/admin/icons/doctor-large.svg", {64, 64}},
    {":/admin/icons/staff-large.svg", {64, 64}},
    {":/admin/icons/node.svg", {12, 12}},
    {":/admin/icons/node-selected.svg", {12, 12}},
    {":/patients/icons/male.svg", {16, 16}},
    {":/patients/icons/female.svg", {16, 16}},
    {":/patients/icons/document.svg", {16, 16}},
    {":/patients/icons/deactivated.svg", {16, 16}},
    {":/patients/icons/cancelled.svg", {16, 16}},
    {":/patients/icons/no-photo.svg", {150, 190}},
    {":/patients/icons/page-new.svg", {16, 16}},
    {":/patients/icons/page-same.svg", {16, 16}},
    {":/shell/icons/escritorio.svg", {128, 128}},
    {":/shell/icons/visitas.svg", {128, 128}},
    {":/shell/icons/agenda.svg", {128, 128}},
    {":/shell/icons/pacientes.svg", {128, 128}},
    {":/shell/icons/documentos.svg", {128, 128}},
    {":/shell/icons/salir.svg", {128, 128}},
    {":/shell/icons/ayuda.svg", {128, 128}},
    {":/shell/icons/usuarios.svg", {128, 128}},
    {":/shell/icons/configuracion.svg", {128, 128}},
    {":/shell/icons/copia.svg", {128, 128}},
    {":/shell/icons/facturacion.svg", {128, 128}},
    {":/shell/icons/cobros.svg", {128, 128}},
    {":/shell/icons/listados.svg", {128, 128}},
    {":/shell/icons/estadisticas.svg", {128, 128}},
    {":/shell/icons/pruebas.svg", {128, 128}},
    {":/shell/icons/maestros.svg", {128, 128}},
    {":/shell/icons/acerca.svg", {128, 128}},
    {":/shell/icons/mensajes.svg", {128, 128}},
    {":/shell/icons/clave.svg", {128, 128}},
};

// Two pixels of different colour: the picture shows something.
bool HasContent(const QImage& img) {
  const QRgb first = img.pixel(0, 0);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != first) return true;
  return false;
}

}  // namespace

TEST(Icons, EveryPictureLoadsAtItsSizeAndEveryOneIsListed) {
  InitCoreResources();
  InitWidgetsResources();
  InitAdminResources();
  InitPatientsResources();
  InitShellResources();
  QSet<QString> listed;
  for (const IconCase& c : kIcons) {
    SCOPED_TRACE(c.name);
    listed.insert(QString::fromLatin1(c.name));
    const QImage img(QString::fromLatin1(c.name));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), c.size);
    EXPECT_TRUE(HasContent(img));
  }
  // A picture added to a resource file is added to the table above as well.
  for (QDirIterator it(QStringLiteral(":/"), QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    if (path.contains(QLatin1String("/icons/")) && it.fileInfo().isFile()) {
      EXPECT_TRUE(listed.contains(path)) << path.toStdString();
    }
  }
}

// The windows name pictures that exist, and show them at their size.
TEST(Icons, WindowsShowTheirPictures) {
  for (int i : {TfrGridInfo::IMG_OK, TfrGridInfo::IMG_INFO, TfrGridInfo::IMG_WARNING, TfrGridInfo::IMG_ERROR}) {
    const QImage img = TfrGridInfo::Image(i).pixmap(16, 16).toImage();
    EXPECT_TRUE(!img.isNull() && HasContent(img)) << i;
  }
  TfklEditor editor;
  EXPECT_FALSE(editor.BoldButton->icon().pixmap(16, 16).isNull());
  EXPECT_EQ(TfPacientesCheck::SinFoto(QSize(150, 190)).size(), QSize(150, 190));
  EXPECT_EQ(QImage::fromData(DefaultLogoBitmap(), "BMP").size(), QSize(240, 80));
  TFsplash splash;
  EXPECT_EQ(splash.Image1->pixmap().size(), QSize(480, 280));

  TestApp app;
  TfLogin login;
  EXPECT_FALSE(login.SbMostrar->icon().pixmap(20, 20).isNull());
  TfMedicos list;
  list.dm.Cargar();
  ASSERT_TRUE(list.dm.Nuevo());
  TfMedicos2 ed(list.dm);
  ed.FormShow();
  EXPECT_EQ(ed.ImgTipo->pixmap().size(), QSize(64, 64));
}
