/*
 * Base for the backup and restore windows. A subclass supplies FormShow and BbGoClick. The first
 * show calls FormShow and then Mostrada. BbGo starts disabled and runs Iniciar, which wraps
 * BbGoClick in Guarded and restores the idle look when it fails. The enabled state of BbSalir
 * doubles as the "working" flag that Trabajando and done read. The position is loaded at
 * construction and saved in done, under index 0.
 */
#include "admin/tftranscripcion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/tklfecha.h"
#include "core/widgets/tklformutils.h"

TfTranscripcion::TfTranscripcion(const char* name, const QString& caption, const QString& textoIniciar, QWidget* parent)
    : QDialog(parent) {
  setObjectName(name);
  setWindowTitle(caption);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 0);  // marquee
  ProgressBar1->hide();
  StatusBar1 = new QLabel(this);
  StatusBar1->setObjectName("StatusBar1");
  BbGo = MakePushButton(this, "BbGo", textoIniciar);
  // Disabled until a subclass turns it on.
  BbGo->setEnabled(false);
  connect(BbGo, &QPushButton::clicked, this, &TfTranscripcion::Iniciar);
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Memo1, 1);
  lay->addWidget(ProgressBar1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(BbGo);
  bottom->addStretch();
  bottom->addWidget(BbSalir);
  lay->addLayout(bottom);
  lay->addWidget(StatusBar1);
  resize(800, 600);
  TklFormUtils(FormsIniPath()).LoadFormPosition(this, 0);
}

TfTranscripcion::~TfTranscripcion() = default;

void TfTranscripcion::Escribe(const QString& texto, bool marco, int ancho) {
  TklFecha ahora;
  ahora.SetAsDateTime(QDateTime::currentDateTime());
  // Every transcript line carries the same timestamp. Framed with ancho 40, the text sits between
  // two stamped lines of 40 dashes.
  const QString ts = ahora.yyyymmddhhmmss() + QLatin1Char(' ');
  if (marco) Memo1->appendPlainText(ts + QString(ancho, QLatin1Char('-')));
  Memo1->appendPlainText(ts + texto);
  if (marco) Memo1->appendPlainText(ts + QString(ancho, QLatin1Char('-')));
}

void TfTranscripcion::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  // FormShow runs before Mostrada, and both run only on the first show.
  FormShow();
  Mostrada();
}

void TfTranscripcion::Iniciar() {
  // An error half-way has shown its box: the window is the user's again.
  if (!Guarded([this] { BbGoClick(); })) {
    // Only the bar, the status line and "Salir" are restored. BbGo's state is left as BbGoClick
    // set it.
    ProgressBar1->hide();
    StatusBar1->clear();
    BbSalir->setEnabled(true);
  }
}

// This depends on BbGoClick disabling "Salir" for as long as a run lasts.
bool TfTranscripcion::Trabajando() const { return !BbSalir->isEnabled(); }

void TfTranscripcion::done(int r) {
  // Returning without calling the base class keeps the dialog open and skips saving the position.
  if (Trabajando()) return;  // Escape and the close button wait for the run's end, as "Salir" does
  TklFormUtils(FormsIniPath()).SaveFormPosition(this, 0);
  QDialog::done(r);
}
