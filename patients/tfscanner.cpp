/*
 * Runs the scan dialog. On first show it places itself on the screen and lists the SANE devices. A
 * scan opens the chosen device, which stays open until another device is picked; it sets the
 * resolution from "Calidad", can apply options from TfScannerOpciones, and reads a page on a
 * worker thread into a shared Lectura. The thread's finished signal, queued to the GUI thread,
 * runs FinScan, which joins the thread, passes the page through JPEG into Picture and shows it.
 * Zoom halves or doubles ancho_, with vZoom counting the steps. Closing or destruction calls
 * Termina, which cancels and joins any pending read before releasing the device.
 */
#include "patients/tfscanner.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/controlhelpers.h"
#include "core/db/dataset.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "patients/tfscanneropciones.h"

// Result of one page read. The worker writes it and FinScan reads it after the thread has
// finished. The lambda holds its own shared_ptr, so resetting lectura_ cannot free it while the
// read is running.
struct Tfscanner::Lectura {
  QImage image;
  QString error;
  bool ok = false;
};

namespace {

// Delphi's Round: halves to the even neighbour (the default rounding mode).
int Redondea(double v) { return int(std::nearbyint(v)); }

}  // namespace

Tfscanner::Tfscanner(QWidget* parent) : QDialog(parent) {
  setObjectName("Tfscanner");
  setWindowTitle(QStringLiteral("Importar desde escáner"));

  CbEscaner = Named(new QComboBox(this), "CbEscaner");
  // The window must fit an 800-pixel screen: long scanner names do not widen it.
  CbEscaner->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  CbEscaner->setMinimumContentsLength(16);
  // Picking a device drops the one already open, so the next scan opens the new one.
  connect(CbEscaner, &QComboBox::activated, this, [this](int i) {
    currentsource = i;
    Sane.reset();  // opened again, with its defaults, by the next scan
  });
  CbCalidad = Named(new QComboBox(this), "CbCalidad");
  CbCalidad->addItems({QStringLiteral("Borrador (75)"), QStringLiteral("Normal (150)"),
                       QStringLiteral("Alta resolucion (300)")});
  CbCalidad->setCurrentIndex(1);
  CkPaginaCompleta = Named(new QCheckBox(QStringLiteral("Página completa"), this), "CkPaginaCompleta");
  CkPaginaCompleta->setChecked(true);
  BbScan = MakePushButton(this, "BbScan", QStringLiteral("Scan"));
  connect(BbScan, &QPushButton::clicked, this, [this] { ScanClick(); });

  auto boton = [this](const char* name, const QString& hint, QStyle::StandardPixmap icono) {
    auto* b = Named(new QToolButton(this), name);
    b->setToolTip(hint);
    b->setIcon(style()->standardIcon(icono));
    b->setAutoRaise(true);
    return b;
  };
  SbReducir = boton("SbReducir", QStringLiteral("Reducir"), QStyle::SP_ArrowDown);
  SbOriginal = boton("SbOriginal", QStringLiteral("Tamaño original"), QStyle::SP_BrowserReload);
  SbAmpliar = boton("SbAmpliar", QStringLiteral("Ampliar"), QStyle::SP_ArrowUp);
  // Zoom never goes above the original size, so "Ampliar" starts disabled.
  SbAmpliar->setEnabled(false);
  connect(SbReducir, &QToolButton::clicked, this, [this] { ReducirClick(); });
  connect(SbOriginal, &QToolButton::clicked, this, [this] { OriginalClick(); });
  connect(SbAmpliar, &QToolButton::clicked, this, [this] { AmpliarClick(); });
  LbTamano = Named(new QLabel(QStringLiteral("Tamaño"), this), "LbTamano");

  Image1 = Named(new QLabel, "Image1");
  // Scaled contents make resizing Image1 scale the pixmap. Because the scroll area does not resize
  // the label, the label keeps the size MuestraImagen gives it and the area scrolls.
  Image1->setScaledContents(true);
  ScrollBox1 = Named(new QScrollArea(this), "ScrollBox1");
  ScrollBox1->setWidget(Image1);
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setBackgroundRole(QPalette::Dark);

  EdNombre = Named(new QLineEdit(QStringLiteral("Escaner"), this), "EdNombre");
  EdNombre->setMaxLength(255);
  EdDescripcion = Named(new QLineEdit(this), "EdDescripcion");
  EdDescripcion->setMaxLength(255);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar archivo"));
  connect(BbGuardar, &QPushButton::clicked, this, [this] { GuardarClick(); });
  StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);

  auto* arriba = new QHBoxLayout;
  arriba->addWidget(new QLabel(QStringLiteral("Escáner"), this));
  arriba->addWidget(CbEscaner);
  arriba->addWidget(new QLabel(QStringLiteral("Calidad"), this));
  arriba->addWidget(CbCalidad);
  arriba->addWidget(CkPaginaCompleta);
  arriba->addWidget(BbScan);
  arriba->addStretch();
  auto* zoom = new QHBoxLayout;
  zoom->addWidget(SbReducir);
  zoom->addWidget(SbOriginal);
  zoom->addWidget(SbAmpliar);
  zoom->addSpacing(10);
  zoom->addWidget(LbTamano);
  zoom->addStretch();

  auto* abajo = new QGridLayout;
  abajo->addWidget(new QLabel(QStringLiteral("Nombre del archivo"), this), 0, 0);
  abajo->addWidget(EdNombre, 0, 1);
  abajo->addWidget(new QLabel(QStringLiteral("Descripción"), this), 1, 0);
  abajo->addWidget(EdDescripcion, 1, 1);
  abajo->addWidget(BbGuardar, 1, 2);
  abajo->setColumnStretch(1, 1);

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(arriba);
  lay->addLayout(zoom);
  lay->addWidget(ScrollBox1, 1);
  lay->addLayout(abajo);
  lay->addWidget(StatusBar1);
}

Tfscanner::~Tfscanner() { Termina(); }

QRect Tfscanner::Posicion(const QRect& pantalla) {
  // For example, a screen 1366 pixels wide gets a margin of 50, which leaves a window 1266 pixels
  // wide.
  const int margen = pantalla.width() <= 800 ? 10 : 50;
  return QRect(pantalla.left() + margen, pantalla.top() + margen, pantalla.width() - 2 * margen,
               pantalla.height() - 2 * margen);
}

QByteArray Tfscanner::JpgToBlob(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPG");
  return bytes;
}

void Tfscanner::JpgToBlob(const QImage& picture, db::DsField field) { field.SetValue(JpgToBlob(picture)); }

QString Tfscanner::TextoTamano(qint64 bytes) {
  QString t;
  // For example, 2,500,000 bytes is 2.38 Mb, which prints as "2 Mb". Exactly 1,048,576 bytes is
  // not above the limit, so it prints as "1024 Kb", and exactly 1024 bytes prints as "". The
  // padding from %8.0f is trimmed away.
  if (bytes > 1048576) t = QString::asprintf("%8.0f Mb", std::nearbyint(double(bytes) / 1048576));
  else if (bytes > 1024) t = QString::asprintf("%8.0f Kb", std::nearbyint(double(bytes) / 1024));
  return t.trimmed();
}

void Tfscanner::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only the first show places the window and lists the devices.
  if (mostrada_) return;
  mostrada_ = true;
  HourGlass hg;
  if (QScreen* s = screen()) setGeometry(Posicion(s->geometry()));
  CargaEscaneres();
}

void Tfscanner::CargaEscaneres() {
  HourGlass hg;
  CbEscaner->clear();
  Fuentes.clear();
  currentsource = -1;
  QString error;
  // The devices are listed only if SaneInit succeeded.
  LibreriaSaneCargada = SaneInit(&error) && SaneDevices(&Fuentes, &error);
  if (LibreriaSaneCargada) {
    for (const TSaneDeviceInfo& d : Fuentes) CbEscaner->addItem(d.Caption());
    // With no devices, currentsource stays -1, the combo shows nothing, and Scan stays disabled.
    if (!Fuentes.empty()) currentsource = 0;
    CbEscaner->setCurrentIndex(currentsource);
  } else {
    ShowMessage(QStringLiteral("No se ha podido cargar la librería SANE. Compruebe que SANE está instalado."),
                QApplication::applicationName(), MsgIcon::None);
  }
  BbScan->setEnabled(CbEscaner->count() > 0);
}

void Tfscanner::LimpiaImagen() {
  LbTamano->clear();
  Picture = QImage();
  Image1->clear();
  Image1->resize(0, 0);
  ancho_ = 0;
}

void Tfscanner::MuestraImagen() {
  if (Picture.isNull() || ancho_ <= 0) {
    Image1->clear();
    Image1->resize(0, 0);
    return;
  }
  // The pixmap is rebuilt only when it is missing or its size differs, so zoom steps reuse it.
  if (Image1->pixmap().isNull() || Image1->pixmap().size() != Picture.size())
    Image1->setPixmap(QPixmap::fromImage(Picture));
  // The height keeps the page's aspect ratio. For example, a 1275×1650 page at width 638 gives
  // 638·1650/1275 = 825.6, which rounds to 826.
  Image1->resize(ancho_, Redondea(double(ancho_) * Picture.height() / Picture.width()));
}

bool Tfscanner::AbreFuente(QString* error) {
  if (currentsource < 0 || currentsource >= int(Fuentes.size())) {
    *error = QStringLiteral("Seleccione su escáner de la lista desplegable.");
    return false;
  }
  // The device object is created on the first scan, and an open device is reused.
  if (!Sane) Sane = std::make_unique<TSaneDevice>();
  return Sane->IsOpen() || Sane->Open(Fuentes[size_t(currentsource)].name, error);
}

void Tfscanner::Ocupado(bool ocupado) {
  // Only the scan controls are disabled while a scan runs; zoom and save stay usable.
  for (QWidget* w : {static_cast<QWidget*>(BbScan), static_cast<QWidget*>(CbEscaner),
                     static_cast<QWidget*>(CbCalidad), static_cast<QWidget*>(CkPaginaCompleta)})
    w->setEnabled(!ocupado);
  if (ocupado) StatusBar1->showMessage(QStringLiteral("Escaneando..."));
  else StatusBar1->clearMessage();
}

void Tfscanner::ScanClick() {
  // A click while a read is still running is ignored.
  if (Escaneando()) return;
  if (CbEscaner->currentText().isEmpty()) {
    MsgInfo(QStringLiteral("Seleccione su escáner de la lista desplegable."));
    return;
  }
  QString error;
  {
    HourGlass hg;
    // The old picture and zoom are cleared first, so a scan that fails leaves no stale page.
    LimpiaImagen();
    OriginalClick();
    static const int kPpp[] = {75, 150, 300};
    // An index outside 0–2 is clamped to 75 or 300 dpi.
    const int ppp = kPpp[std::clamp(CbCalidad->currentIndex(), 0, 2)];
    if (!AbreFuente(&error) || !Sane->SetResolution(ppp, &error)) {
      MsgError(error);
      return;
    }
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
  }
  // Without "Página completa" the user sets the scan first, as in a scanner's own dialog.
  if (!CkPaginaCompleta->isChecked()) {
    TfScannerOpciones dlg(Sane->Options(TfScannerOpciones::kOpciones), this);
    if (dlg.exec() != QDialog::Accepted) return;
    for (const auto& [name, value] : dlg.Valores()) {
      if (!Sane->SetOption(name, value, &error)) {
        MsgError(error);
        return;
      }
    }
  }
  Ocupado(true);
  // Each scan gets a new Lectura. The worker uses the raw device pointer, so the device must
  // outlive the thread; Termina waits for the thread before resetting Sane.
  lectura_ = std::make_shared<Lectura>();
  worker_ = QThread::create([l = lectura_, dev = Sane.get()] { l->ok = dev->ReadPage(&l->image, &l->error); });
  // A queued connection makes FinScan run in the GUI thread's event loop.
  connect(worker_, &QThread::finished, this, [this] { FinScan(); }, Qt::QueuedConnection);
  worker_->start();
}

void Tfscanner::FinScan() {
  // Does nothing when no worker is pending.
  if (!worker_) return;
  // finished is emitted just before the thread ends, so waiting here joins it before it is
  // deleted.
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  Ocupado(false);
  // Takes the result and leaves lectura_ empty for the next scan.
  const auto l = std::move(lectura_);
  if (l->ok) {
    SaneAcquire(l->image);
    // The size is shown only when decoding produced a picture.
    if (Picture.width() > 0) MuestraTamano();
  } else {
    MsgError(l->error);
  }
  // Emitted for both a successful and a failed read.
  Q_EMIT ScanTerminado();
}

void Tfscanner::SaneAcquire(const QImage& page) {
  QImage jpeg;
  // The page is encoded to JPEG and decoded again, so Picture shows what saving will store. Zoom
  // goes back to the original size.
  jpeg.loadFromData(JpgToBlob(page), "JPG");
  Picture = jpeg;
  ancho_ = Picture.width();
  vZoom = 0;
  SbAmpliar->setEnabled(false);
  Image1->clear();
  MuestraImagen();
}

void Tfscanner::MuestraTamano() {
  LbTamano->setText(QStringLiteral("%1 x %2 %3")
                        .arg(Picture.width())
                        .arg(Picture.height())
                        .arg(TextoTamano(JpgToBlob(Picture).size())));
}

void Tfscanner::ReducirClick() {
  // Reducing stops once the preview is 50 pixels wide or less.
  if (ancho_ <= 50) return;
  // For example, a width of 75 halves to 37.5, and 37.5 rounds to 38.
  ancho_ = Redondea(ancho_ / 2.0);
  --vZoom;
  SbAmpliar->setEnabled(true);
  MuestraImagen();
}

void Tfscanner::AmpliarClick() {
  // Enlarging stops at the original size.
  if (vZoom >= 0) return;
  // Doubling after rounding can miss the original width by a pixel: 75 becomes 38, which doubles
  // to 76.
  ancho_ = Redondea(ancho_ * 2.0);
  ++vZoom;
  SbAmpliar->setEnabled(vZoom < 0);
  MuestraImagen();
}

void Tfscanner::OriginalClick() {
  ancho_ = Picture.width();
  vZoom = 0;
  SbAmpliar->setEnabled(false);
  MuestraImagen();
}

void Tfscanner::GuardarClick() {
  // The opener saves the picture; the dialog stays open for more saves or scans.
  Q_EMIT GuardarArchivo(Picture, EdNombre->text().trimmed(), EdDescripcion->text().trimmed());
}

void Tfscanner::Termina() {
  if (worker_) {
    // Asks the device to stop the read, so the wait below does not sit through a whole page.
    if (Sane) Sane->Cancel();
    // Disconnecting stops a queued finished signal from running FinScan after the worker is
    // deleted.
    worker_->disconnect(this);
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    lectura_.reset();
    Ocupado(false);
  }
  // The device is released only after any reading thread has ended.
  Sane.reset();
}

void Tfscanner::done(int r) {
  // Closing during a scan stops the read; the destructor also calls Termina.
  Termina();
  QDialog::done(r);
}
