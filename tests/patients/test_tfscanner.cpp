/*
 * Tests the scanner window against SANE's "test" backend, set up through a private configuration
 * folder, together with the window's pure helpers for placement, size text, zoom, JPEG encoding
 * and frame conversion. ScannerTest writes the configuration once per suite and points
 * SANE_CONFIG_DIR at it. Each test calls Open, which resets the virtual device's options before
 * building and showing the window. Scan clicks the scan button and waits for ScanTerminado,
 * because scanning runs while the event loop goes on. MessageRecorder catches every message box so
 * tests can assert on its text, and a child process covers the case with no scanner at all.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cstring>

#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "patients/tfrarchivos.h"
#include "patients/tfscanner.h"
#include "patients/tfscanneropciones.h"
#include "patients/tsane.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// SANE reads its configuration from a folder of the test's own: only the "test" backend, with a
// fixed page of 80 x 100 mm in colour bars.
void WriteSaneConfig(const QString& dir, bool withTestBackend) {
  // dll.conf lists the backends SANE may load; when it is left empty, no scanner is found.
  QFile dll(dir + "/dll.conf");
  ASSERT_TRUE(dll.open(QIODevice::WriteOnly));
  if (withTestBackend) dll.write("test\n");
  QFile test(dir + "/test.conf");
  ASSERT_TRUE(test.open(QIODevice::WriteOnly));
  // The test backend's starting values are one device, 8-bit Gray at resolution 50, and the area
  // from (0, 0) to (80, 100) mm.
  test.write("number_of_devices 1\nmode Gray\ndepth 8\nresolution 50.0\ntest-picture \"Color pattern\"\n"
             "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n");
}

class ScannerTest : public ::testing::Test {
 protected:
  // Runs before any test in this process calls SaneInit, which is when SANE reads its
  // configuration folder.
  static void SetUpTestSuite() {
    config_ = new QTemporaryDir;
    WriteSaneConfig(config_->path(), true);
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(config_->path()));
  }
  // The configuration folder is removed after the suite's last test.
  static void TearDownTestSuite() {
    delete config_;
    config_ = nullptr;
  }
  // The window shown, with the virtual scanner listed. The test backend keeps its options from
  // one opening to the next, so each test starts from the same ones.
  void Open() {
    ASSERT_TRUE(SaneInit(nullptr));
    TSaneDevice dev;
    QString error;
    ASSERT_TRUE(dev.Open("test:0", &error)) << error.toStdString();
    const std::pair<const char*, QVariant> defaults[] = {
        {"mode", "Gray"},  {"depth", 8},         {"tl-x", 0.0},          {"tl-y", 0.0},
        {"br-x", 80.0},    {"br-y", 100.0},      {"read-limit", false},  {"read-delay", false},
        {"read-return-value", "Default"}};
    // Any option the backend rejects stops the test and shows the backend's error text.
    for (const auto& [name, value] : defaults) ASSERT_TRUE(dev.SetOption(name, value, &error)) << error.toStdString();
    // The device is closed before the window opens it again.
    dev.Close();
    w = std::make_unique<Tfscanner>();
    w->show();
    // The window must have loaded SANE and found exactly the one test device.
    ASSERT_TRUE(w->LibreriaSaneCargada);
    ASSERT_EQ(w->CbEscaner->count(), 1);
  }
  // Runs a scan and waits for it; false when it did not end in time.
  bool Scan() {
    // The spy is created before the click, so a scan that ends during the click is still counted:
    // count() catches that case, and wait() covers the usual one.
    QSignalSpy fin(w.get(), &Tfscanner::ScanTerminado);
    w->BbScan->click();
    return fin.count() > 0 || fin.wait(20000);
  }
  static inline QTemporaryDir* config_ = nullptr;
  MessageRecorder rec;
  std::unique_ptr<Tfscanner> w;
};

TEST_F(ScannerTest, StartsWithTheGivenTextsAndListsTheVirtualScanner) {
  Open();
  EXPECT_EQ(w->windowTitle(), "Importar desde escáner");
  EXPECT_EQ(w->geometry(), Tfscanner::Posicion(w->screen()->geometry()));
  // The test backend's device name, as shown in the list.
  EXPECT_EQ(w->CbEscaner->currentText(), "Noname frontend-tester");
  EXPECT_EQ(w->currentsource, 0);
  // "Normal (150)" is preselected, and index 2 is 300.
  EXPECT_EQ(w->CbCalidad->currentText(), "Normal (150)");
  EXPECT_EQ(w->CbCalidad->itemText(2), "Alta resolucion (300)");
  EXPECT_TRUE(w->CkPaginaCompleta->isChecked());
  EXPECT_TRUE(w->BbScan->isEnabled());
  EXPECT_FALSE(w->SbAmpliar->isEnabled());
  EXPECT_EQ(w->SbReducir->toolTip(), "Reducir");
  EXPECT_EQ(w->SbOriginal->toolTip(), "Tamaño original");
  EXPECT_EQ(w->EdNombre->text(), "Escaner");
  EXPECT_EQ(w->EdNombre->maxLength(), 255);
  EXPECT_EQ(w->EdDescripcion->maxLength(), 255);
  EXPECT_EQ(w->BbGuardar->text(), "Guardar archivo");
  EXPECT_TRUE(rec.messages.empty());
}

TEST_F(ScannerTest, ScansAPageOfTheVirtualScannerAtTheChosenQuality) {
  // 80 x 100 mm, truncated to whole pixels.
  const struct {
    int calidad;
    QSize size;
  } cases[] = {{0, {236, 295}}, {1, {472, 590}}};
  Open();
  // 80 mm is 3.15 in, so at 150 dpi it is 472.4, truncated to 472, and 100 mm is 590.5, truncated
  // to 590. The first quality gives half of that, 236 x 295.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calidad);
    w->CbCalidad->setCurrentIndex(c.calidad);
    ASSERT_TRUE(Scan());
    EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
    EXPECT_EQ(w->Picture.size(), c.size);
    // AnchoImagen is the displayed width, which equals the picture's width while the zoom is
    // unchanged.
    EXPECT_EQ(w->AnchoImagen(), c.size.width());
    EXPECT_EQ(w->Image1->size(), c.size);
    // The label starts with the dimensions and ends with the JPEG size in Kb.
    EXPECT_TRUE(w->LbTamano->text().startsWith(QStringLiteral("%1 x %2 ").arg(c.size.width()).arg(c.size.height())))
        << w->LbTamano->text().toStdString();
    EXPECT_TRUE(w->LbTamano->text().endsWith(" Kb"));
    EXPECT_TRUE(w->BbScan->isEnabled());
    EXPECT_FALSE(w->Escaneando());
  }
}

TEST_F(ScannerTest, ReadsLineArtAndColour) {
  const struct {
    const char* mode;
    int depth;
    bool gray;
  } cases[] = {{"Gray", 1, true}, {"Color", 8, false}, {"Color", 16, false}};
  Open();
  w->CbCalidad->setCurrentIndex(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.depth));
    QString error;
    // A device opened here replaces the window's own, so the mode and depth set on it apply to the
    // next scan.
    w->Sane = std::make_unique<TSaneDevice>();
    ASSERT_TRUE(w->Sane->Open("test:0", &error)) << error.toStdString();
    ASSERT_TRUE(w->Sane->SetOption("mode", QString(c.mode), &error)) << error.toStdString();
    ASSERT_TRUE(w->Sane->SetOption("depth", c.depth, &error)) << error.toStdString();
    ASSERT_TRUE(Scan());
    EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
    // The same 236 x 295 page at the first quality in every mode; only Gray is all gray, including
    // at depth 1.
    EXPECT_EQ(w->Picture.size(), QSize(236, 295));
    EXPECT_EQ(w->Picture.allGray(), c.gray);
  }
}

TEST_F(ScannerTest, WithoutFullPageTheOptionsDialogSetsTheScan) {
  Open();
  w->CkPaginaCompleta->setChecked(false);
  // Cancelled: no scan.
  bool shown = false;
  WhenModal<TfScannerOpciones>([&](TfScannerOpciones* d) {
    shown = true;
    d->BbCancelar->click();
  });
  QSignalSpy fin(w.get(), &Tfscanner::ScanTerminado);
  w->BbScan->click();
  EXPECT_TRUE(shown);
  // A short wait confirms that no scan started after Cancel.
  QTest::qWait(50);
  EXPECT_EQ(fin.count(), 0);
  EXPECT_TRUE(w->Picture.isNull());

  // Colour, half the width; the resolution comes from "Calidad".
  WhenModal<TfScannerOpciones>([&](TfScannerOpciones* d) {
    // The dialog's resolution editor is preset from Calidad, which is 150 at the current quality.
    auto* res = qobject_cast<QDoubleSpinBox*>(d->Editor("resolution"));
    EXPECT_TRUE(res && res->value() == 150);
    auto* mode = qobject_cast<QComboBox*>(d->Editor("mode"));
    ASSERT_TRUE(mode);
    mode->setCurrentText("Color");
    auto* brx = qobject_cast<QDoubleSpinBox*>(d->Editor("br-x"));
    ASSERT_TRUE(brx && d->Editor("tl-x") && d->Editor("tl-y") && d->Editor("br-y"));
    // Setting br-x to 40 halves the 80 mm width.
    brx->setValue(40);
    d->BbEscanear->click();
  });
  ASSERT_TRUE(Scan());
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
  // At 150 dpi, 40 mm gives 236 and 100 mm gives 590.
  EXPECT_EQ(w->Picture.size(), QSize(236, 590));
  EXPECT_FALSE(w->Picture.allGray());
}

TEST_F(ScannerTest, TheWindowStaysResponsiveWhileScanningAndClosingCancels) {
  Open();
  QString error;
  w->Sane = std::make_unique<TSaneDevice>();
  ASSERT_TRUE(w->Sane->Open("test:0", &error));
  // Small slow reads: the page would take minutes.
  ASSERT_TRUE(w->Sane->SetOption("read-limit", true, &error)) << error.toStdString();
  // At 150 dpi the gray page is 472 x 590 = 278,480 bytes, which is about 4,350 reads of 64 bytes,
  // each delayed by the duration set below.
  ASSERT_TRUE(w->Sane->SetOption("read-limit-size", 64, &error)) << error.toStdString();
  ASSERT_TRUE(w->Sane->SetOption("read-delay", true, &error)) << error.toStdString();
  ASSERT_TRUE(w->Sane->SetOption("read-delay-duration", 20000, &error)) << error.toStdString();
  w->BbScan->click();
  // The click returns while the scan is still running, and the controls that could start a scan or
  // switch the scanner are disabled.
  ASSERT_TRUE(w->Escaneando()) << rec.Texts().join("|").toStdString();
  EXPECT_FALSE(w->BbScan->isEnabled());
  EXPECT_FALSE(w->CbEscaner->isEnabled());
  EXPECT_EQ(w->StatusBar1->currentMessage(), "Escaneando...");
  int ticks = 0;
  QTimer t;
  // The timer counts ticks; reaching 10 within 5 s shows that the event loop keeps running during
  // the scan.
  QObject::connect(&t, &QTimer::timeout, [&] { ++ticks; });
  t.start(10);
  // The page takes over 20 s; meanwhile the window's events go on.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 10; }, 5000));
  EXPECT_TRUE(w->Escaneando());

  QElapsedTimer clock;
  clock.start();
  // Closing must cancel the scan and release the device within 3 s, even though most of the page
  // is still unread.
  w->reject();
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_FALSE(w->Escaneando());
  EXPECT_FALSE(w->Sane);
  // Not even the cancelled status is reported as a message after the cancel.
  QTest::qWait(50);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
}

TEST_F(ScannerTest, AScannerFailureShowsItsTextAndLeavesNoPicture) {
  Open();
  QString error;
  w->Sane = std::make_unique<TSaneDevice>();
  ASSERT_TRUE(w->Sane->Open("test:0", &error));
  // The backend ends its reads with the JAMMED status, and the window must show that status's
  // Spanish text as an Error box.
  ASSERT_TRUE(w->Sane->SetOption("read-return-value", QString("SANE_STATUS_JAMMED"), &error)) << error.toStdString();
  ASSERT_TRUE(Scan());
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "El papel se ha atascado en el alimentador.");
  EXPECT_EQ(rec.messages[0].title, "Error");
  // After the failure, the window is ready again with no picture, no size text and no status.
  EXPECT_TRUE(w->Picture.isNull());
  EXPECT_TRUE(w->LbTamano->text().isEmpty());
  EXPECT_TRUE(w->BbScan->isEnabled());
  EXPECT_TRUE(w->StatusBar1->currentMessage().isEmpty());
}

TEST_F(ScannerTest, ScanWithoutAChosenScannerAsksForOne) {
  Open();
  // Index -1 leaves no scanner chosen.
  w->CbEscaner->setCurrentIndex(-1);
  w->BbScan->click();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "Seleccione su escáner de la lista desplegable.");
  EXPECT_EQ(rec.messages[0].title, "Info");
  EXPECT_FALSE(w->Escaneando());
}

TEST_F(ScannerTest, GuardarArchivoHandsOverThePictureAndTheTrimmedTexts) {
  Open();
  w->CbCalidad->setCurrentIndex(0);
  ASSERT_TRUE(Scan());
  w->EdNombre->setText("  Radiografía tórax ");
  w->EdDescripcion->setText(" Control anual  ");
  std::vector<std::tuple<QSize, QString, QString>> recibidos;
  QObject::connect(w.get(), &Tfscanner::GuardarArchivo,
                   [&](const QImage& p, const QString& n, const QString& d) { recibidos.emplace_back(p.size(), n, d); });
  // Each click hands over the same picture; the window stays open and keeps its picture, so it can
  // be saved again.
  w->BbGuardar->click();
  w->BbGuardar->click();
  ASSERT_EQ(recibidos.size(), 2u);
  for (const auto& r : recibidos)
    EXPECT_EQ(r, std::make_tuple(QSize(236, 295), QString("Radiografía tórax"), QString("Control anual")));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->Picture.size(), QSize(236, 295));
}

// "Añadir escáner" of the document frame: each "Guardar archivo" files the page for the frame's
// owner; the stored JPEG opens again at the scanned size. Before a scan there is nothing to file.
TEST_F(ScannerTest, TheDocumentFrameFilesEachSavedPageAsAJpegOfItsOwner) {
  Open();
  // Open prepares SANE and the device options, and the fixture's window is then dropped so that
  // only the frame's scanner window exists.
  w.reset();
  TestApp app;
  app.AddOwner(7);
  QTemporaryDir tmp;
  // Opening the stored document below copies it under TEMP, which is pointed at tmp.
  qputenv("TEMP", QFile::encodeName(tmp.path()));
  TfrArchivos fr;
  fr.Dm().pubTipo = "PAX";
  fr.Dm().pubIdtipo1 = 7;
  QSize escaneada;
  int avisosAntes = -1;
  // The scanner window opened modally by SbAddScan: Guardar is pressed first with no picture, then
  // a page is scanned and saved twice.
  WhenModal<Tfscanner>([&](Tfscanner* s) {
    s->BbGuardar->click();
    // Only the "nothing to save" notice has appeared so far.
    avisosAntes = int(rec.messages.size());
    s->CbCalidad->setCurrentIndex(0);
    QSignalSpy fin(s, &Tfscanner::ScanTerminado);
    s->BbScan->click();
    if (fin.count() == 0) fin.wait(20000);
    escaneada = s->Picture.size();
    s->EdNombre->setText(" Radiografía ");
    s->EdDescripcion->setText(" Tórax ");
    s->BbGuardar->click();
    s->BbGuardar->click();
    s->reject();
  });
  ASSERT_TRUE(fr.SbAddScan->isEnabled());
  fr.SbAddScan->click();
  ASSERT_EQ(escaneada, QSize(236, 295));
  EXPECT_EQ(avisosAntes, 1);
  EXPECT_EQ(rec.Texts(), QStringList({QString::fromUtf8("No hay ningún documento para guardar."),
                                      "Documento guardado correctamente.", "Documento guardado correctamente."}));
  EXPECT_TRUE(fr.swLastActionOk);
  // Two rows, both from Escaner for owner PAX 7, with .jpg added to the name and the texts
  // trimmed.
  EXPECT_EQ(TestApp::DocText("select list(origen || '|' || tipo || '|' || idtipo1 || '|' || archivo || '|' || "
                             "descripcion, ';') from documentos"),
            QString::fromUtf8("Escaner|PAX|7|Radiografía.jpg|Tórax;Escaner|PAX|7|Radiografía.jpg|Tórax"));
  // The newest is selected; opened, it is the scanned page.
  EXPECT_EQ(fr.Dm().DocumentoActual().id, TestApp::DocText("select max(id) from documentos").toInt());
  QUrl abierto;
  auto saved = UrlOpener();
  // The comma operator stores the URL and then returns true.
  UrlOpener() = [&](const QUrl& u) { return abierto = u, true; };
  fr.DbGridDocDblClick();
  UrlOpener() = saved;
  qunsetenv("TEMP");
  // The copy opened from the newest document decodes as a JPEG at the scanned size.
  QImage pagina(abierto.toLocalFile(), "JPG");
  EXPECT_EQ(pagina.size(), escaneada);
}

// Another process, whose SANE finds no scanner.
const TestChild kSinEscaner("scanner_none", [](int argc, char** argv) {
  // Exits with 2 when the folder argument is missing.
  if (argc < 2) return 2;
  qputenv("SANE_CONFIG_DIR", argv[1]);
  MessageRecorder rec;
  Tfscanner w;
  w.show();
  // Packs four checks into bits: 1 for SANE loaded, 2 for no scanner listed, 4 for scan enabled
  // and 8 for no message shown.
  return (w.LibreriaSaneCargada ? 1 : 0) + (w.CbEscaner->count() == 0 ? 2 : 0) + (w.BbScan->isEnabled() ? 4 : 0) +
         (rec.messages.empty() ? 8 : 0);
});

TEST(Tfscanner, WithNoScannerScanIsDisabled) {
  QTemporaryDir dir;
  WriteSaneConfig(dir.path(), false);
  // Expects 11: SANE loads, no scanner is listed, scanning is disabled and no message is shown.
  EXPECT_EQ(RunChild("scanner_none", {dir.path()}), 1 + 2 + 8);
}

TEST(Tfscanner, PlacementDependsOnTheScreenWidth) {
  // Screens up to 800 wide get a 10 px margin, and wider ones 50 px, measured from the screen's
  // own origin. For example, 1920 + 50 = 1970 and 1280 - 100 = 1180.
  EXPECT_EQ(Tfscanner::Posicion(QRect(0, 0, 800, 600)), QRect(10, 10, 780, 580));
  EXPECT_EQ(Tfscanner::Posicion(QRect(0, 0, 801, 600)), QRect(50, 50, 701, 500));
  EXPECT_EQ(Tfscanner::Posicion(QRect(1920, 0, 1280, 1024)), QRect(1970, 50, 1180, 924));
}

TEST(Tfscanner, SizeTextRoundsHalvesToEven) {
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {
      {800, ""},           {1024, ""},          {1025, "1 Kb"},           {2560, "2 Kb"},
      {3584, "4 Kb"},      {1048576, "1024 Kb"}, {1048577, "1 Mb"},       {2621440, "2 Mb"},
      {3670016, "4 Mb"},   {123456789, "118 Mb"},
  };
  // Up to 1024 bytes the text is empty, and above that it is in Kb up to 1048576 bytes, then in
  // Mb. 2560 is 2.5 Kb and gives 2, while 3584 is 3.5 Kb and gives 4; 123456789 / 1048576 is 117.7
  // and gives 118.
  for (const auto& c : cases) EXPECT_EQ(Tfscanner::TextoTamano(c.bytes), c.text) << c.bytes;
}

TEST(Tfscanner, SizeLabelShowsDimensionsThenTheSize) {
  Tfscanner w;
  QImage small(8, 6, QImage::Format_RGB32);
  small.fill(Qt::white);
  w.SaneAcquire(small);
  w.MuestraTamano();
  EXPECT_EQ(w.LbTamano->text(), "8 x 6 ");  // a JPEG this small is under 1 Kb
  QImage noise(200, 100, QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, qRgb(x * 37 % 256, y * 91 % 256, (x * y) % 256));
  w.SaneAcquire(noise);
  w.MuestraTamano();
  // The size shown is that of the picture's JPEG, not its raw bytes.
  EXPECT_EQ(w.LbTamano->text(), QStringLiteral("200 x 100 ") + Tfscanner::TextoTamano(Tfscanner::JpgToBlob(w.Picture).size()));
  EXPECT_TRUE(w.LbTamano->text().endsWith(" Kb"));
}

TEST(Tfscanner, ZoomHalvesAndDoublesWithinItsLimits) {
  Tfscanner w;
  QImage img(1000, 600, QImage::Format_RGB32);
  img.fill(Qt::gray);
  w.SaneAcquire(img);
  struct Step {
    QToolButton* button;
    int width, zoom;
    bool ampliar;
  };
  const Step steps[] = {
      {w.SbReducir, 500, -1, true},   {w.SbReducir, 250, -2, true},  {w.SbAmpliar, 500, -1, true},
      {w.SbAmpliar, 1000, 0, false},  {w.SbReducir, 500, -1, true},  {w.SbOriginal, 1000, 0, false},
  };
  // Each Reducir halves the width and lowers vZoom by one, and Ampliar doubles the width and
  // raises vZoom. Ampliar is disabled at zoom 0, and Original returns to 1000 wide at zoom 0.
  for (const Step& s : steps) {
    s.button->click();
    EXPECT_EQ(w.AnchoImagen(), s.width) << s.button->toolTip().toStdString();
    EXPECT_EQ(w.Image1->width(), s.width);
    // The height keeps the 600/1000 proportion of the picture.
    EXPECT_EQ(w.Image1->height(), s.width * 6 / 10);  // proportional
    EXPECT_EQ(w.vZoom, s.zoom);
    EXPECT_EQ(w.SbAmpliar->isEnabled(), s.ampliar);
  }
  // Ampliar never goes above the original size.
  w.AmpliarClick();
  EXPECT_EQ(w.AnchoImagen(), 1000);
  EXPECT_EQ(w.vZoom, 0);

  // Reducir stops at 50 pixels; halves round to even.
  QImage narrow(202, 10, QImage::Format_RGB32);
  narrow.fill(Qt::white);
  w.SaneAcquire(narrow);
  const int widths[] = {101, 50, 50};  // 202 -> 101 -> 50.5 -> 50, then no further
  for (int width : widths) {
    w.ReducirClick();
    EXPECT_EQ(w.AnchoImagen(), width);
  }
  // The third press neither shrinks the picture nor lowers vZoom below -2.
  EXPECT_EQ(w.vZoom, -2);
}

TEST(Tfscanner, JpgToBlobRoundTrips) {
  QImage img(123, 45, QImage::Format_RGB32);
  img.fill(qRgb(10, 200, 30));
  const QByteArray jpg = Tfscanner::JpgToBlob(img);
  // JPEG data starts with the start-of-image marker FF D8.
  ASSERT_TRUE(jpg.startsWith("\xFF\xD8"));
  QImage back;
  ASSERT_TRUE(back.loadFromData(jpg, "JPG"));
  EXPECT_EQ(back.size(), img.size());
  // JPEG is lossy, so the green sample may be up to 8 off.
  EXPECT_NEAR(qGreen(back.pixel(60, 20)), 200, 8);
}

// Raw SANE frames into pictures.
TEST(SaneFramesToImage, ConvertsTheSampleFormats) {
  using F = TSaneFrame::Format;
  // Builds a TSaneFrame from format, depth, ppl, bpl and data, in that order.
  auto frame = [](F f, int depth, int ppl, int bpl, QByteArray data) { return TSaneFrame{f, depth, ppl, bpl, data}; };
  // Gray 8 with a padded line, two lines.
  QImage g = SaneFramesToImage({frame(F::Gray, 8, 3, 4, QByteArray("\x00\x80\xff\x99\x10\x20\x30\x99", 8))});
  ASSERT_EQ(g.size(), QSize(3, 2));
  EXPECT_EQ(qGray(g.pixel(1, 0)), 0x80);
  EXPECT_EQ(qGray(g.pixel(2, 1)), 0x30);
  // Line art: a set bit is black.
  QImage l = SaneFramesToImage({frame(F::Gray, 1, 10, 2, QByteArray("\xA0\x40", 2))});
  ASSERT_EQ(l.size(), QSize(10, 1));
  EXPECT_EQ(qGray(l.pixel(0, 0)), 0);
  EXPECT_EQ(qGray(l.pixel(1, 0)), 255);
  EXPECT_EQ(qGray(l.pixel(2, 0)), 0);
  EXPECT_EQ(qGray(l.pixel(9, 0)), 0);
  EXPECT_EQ(qGray(l.pixel(8, 0)), 255);
  // 16 bit gray: the high byte.
  quint16 s16[2] = {0x1234, 0xABCD};
  // Samples are read in the machine's byte order; the second sample, 0xABCD, gives 0xAB.
  QImage g16 = SaneFramesToImage({frame(F::Gray, 16, 2, 4, QByteArray(reinterpret_cast<char*>(s16), 4))});
  ASSERT_EQ(g16.size(), QSize(2, 1));
  EXPECT_EQ(qGray(g16.pixel(1, 0)), 0xAB);
  // Interleaved RGB, and the same from three frames in any order.
  QImage rgb = SaneFramesToImage({frame(F::Rgb, 8, 2, 6, QByteArray("\x01\x02\x03\x04\x05\x06", 6))});
  ASSERT_EQ(rgb.size(), QSize(2, 1));
  EXPECT_EQ(rgb.pixel(1, 0), qRgb(4, 5, 6));
  // Separate Red, Green and Blue frames are combined by their format, not by the order they arrive
  // in.
  QImage three = SaneFramesToImage({frame(F::Blue, 8, 2, 2, QByteArray("\x03\x06", 2)),
                                    frame(F::Red, 8, 2, 2, QByteArray("\x01\x04", 2)),
                                    frame(F::Green, 8, 2, 2, QByteArray("\x02\x05", 2))});
  EXPECT_EQ(three.pixel(0, 0), qRgb(1, 2, 3));
  EXPECT_EQ(three.pixel(1, 0), qRgb(4, 5, 6));
  // A cut-off last line is dropped (a hand scanner does not know its height).
  EXPECT_EQ(SaneFramesToImage({frame(F::Gray, 8, 2, 2, QByteArray("\x01\x02\x03", 3))}).size(), QSize(2, 1));
  // What cannot be read.
  EXPECT_TRUE(SaneFramesToImage({frame(F::Gray, 4, 2, 1, QByteArray("\x12", 1))}).isNull());
  EXPECT_TRUE(SaneFramesToImage({frame(F::Red, 8, 2, 2, QByteArray("\x01\x02", 2))}).isNull());
  EXPECT_TRUE(SaneFramesToImage({frame(F::Gray, 8, 2, 2, QByteArray())}).isNull());
  // Lines shorter than their pixels (a faulty backend) are not read past their end.
  EXPECT_TRUE(SaneFramesToImage({frame(F::Gray, 8, 4, 2, QByteArray("\x01\x02\x03\x04", 4))}).isNull());
  EXPECT_TRUE(SaneFramesToImage({frame(F::Rgb, 8, 2, 4, QByteArray("\x01\x02\x03\x04", 4))}).isNull());
  EXPECT_TRUE(SaneFramesToImage({frame(F::Gray, 1, 10, 1, QByteArray("\xA0", 1))}).isNull());
}

TEST(SaneStatusText, EveryStatusHasASpanishText) {
  EXPECT_EQ(SaneStatusText(2), "Escaneo cancelado.");  // SANE_STATUS_CANCELLED
  // Statuses 1 to 11 each have their own text; any other status gets the unknown text with its
  // number.
  for (int st = 1; st <= 11; ++st) EXPECT_FALSE(SaneStatusText(st).startsWith("Error desconocido")) << st;
  EXPECT_EQ(SaneStatusText(99), "Error desconocido del escáner (99).");
}

}  // namespace
