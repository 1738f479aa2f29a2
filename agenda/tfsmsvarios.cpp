/*
 * Sends a batch of SMS from Lista, one row per recipient, with a send flag, a mobile check, a size
 * check and a result. Each activation revalidates the list and repaints the grid, while marcados_
 * counts the rows that will go (a valid mobile that is flagged to send). A row's text can be
 * edited in MeEditar, which replaces the read-only MeTexto until it loses focus, and that commits
 * the text to the row. Enviar runs Lista.Envia with a per-row callback that repaints and pumps
 * events; enviando_ blocks closing, toggling and reactivation while the run lasts.
 */
#include "agenda/tfsmsvarios.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "agenda/rejillas.h"
#include "core/comms/sms.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/widgets/tklprogressbar.h"

namespace {

QIcon Icono(QStyle::StandardPixmap p) { return QApplication::style()->standardIcon(p); }

void Colorea(QPlainTextEdit* e, int longitud, const QColor& normal) {
  QPalette p = e->palette();
  // Over the SMS limit the background turns red and the application beeps; otherwise it takes the
  // given colour.
  p.setColor(QPalette::Base, longitud > kLongitudSms ? QColor(255, 76, 84) : normal);
  e->setPalette(p);
  if (longitud > kLongitudSms) QApplication::beep();
}

}  // namespace

TfSmsVarios::TfSmsVarios(QWidget* parent) : QDialog(parent) {
  setObjectName("TfSmsVarios");
  setWindowTitle(QStringLiteral("Enviar SMS"));
  GbLista = Named(new QGroupBox(this), "GbLista");
  DBGrid1 = RejillaLectura(GbLista, "DBGrid1",
                           {QStringLiteral("Enviar"), QStringLiteral("Movil"), QStringLiteral("Paciente"),
                            QStringLiteral("Tamaño"), QStringLiteral("Resultado")});
  DBGrid1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  (new QVBoxLayout(GbLista))->addWidget(DBGrid1);
  auto* gbResp = new QGroupBox(QStringLiteral("Resultado del envio"), this);
  LbRespuesta = Named(new QLabel(gbResp), "LbRespuesta");
  LbRespuesta->setWordWrap(true);
  (new QVBoxLayout(gbResp))->addWidget(LbRespuesta);
  GbTexto = Named(new QGroupBox(this), "GbTexto");
  MeTexto = Named(new QPlainTextEdit(GbTexto), "MeTexto");
  MeTexto->setReadOnly(true);
  MeEditar = Named(new QPlainTextEdit(GbTexto), "MeEditar");
  MeEditar->hide();
  MeEditar->installEventFilter(this);
  auto* lt = new QVBoxLayout(GbTexto);
  lt->addWidget(MeTexto);
  lt->addWidget(MeEditar);
  BbEditar = MakePushButton(this, "BbEditar", QStringLiteral("Editar SMS"));
  BbEnviar = MakePushButton(this, "BbEnviar", QStringLiteral("Enviar SMS"));
  BbSaldo = MakePushButton(this, "BbSaldo", QStringLiteral("Saldo SMS"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  ProgressBar1 = Named(new TklProgressBar(this), "ProgressBar1");
  auto* botones = new QHBoxLayout;
  for (QPushButton* b : {BbEditar, BbEnviar, BbSaldo}) botones->addWidget(b);
  botones->addWidget(ProgressBar1, 1);
  botones->addWidget(BbSalir);
  auto* l = new QVBoxLayout(this);
  l->addWidget(GbLista, 1);
  l->addWidget(gbResp);
  l->addWidget(GbTexto);
  l->addLayout(botones);
  resize(720, 560);

  connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this](int r) { Alterna(r); });
  connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this] { Muestra(); });
  connect(BbEditar, &QPushButton::clicked, this, [this] {
    const int r = DBGrid1->currentRow();
    if (r < 0 || r >= int(Lista.Filas.size())) return;
    // The text is loaded while MeEditar is still hidden, so its textChanged handler does not mark
    // it as edited.
    MeEditar->setPlainText(Lista.Filas[size_t(r)].Texto);
    MeTexto->hide();
    MeEditar->show();
    BbEditar->setEnabled(false);
    MeEditar->setFocus();
  });
  connect(MeEditar, &QPlainTextEdit::textChanged, this, [this] {
    // The title gets a trailing "." once the text has changed, and the colour reflects the new
    // length.
    if (MeEditar->isVisible()) TituloEdicion(true);
  });
  connect(BbEnviar, &QPushButton::clicked, this, [this] { Enviar(); });
  connect(BbSaldo, &QPushButton::clicked, this, [] { Guarded([] { SaldoSMS(klConfig->Sms.Proveedor); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::close);
}

bool TfSmsVarios::event(QEvent* e) {
  // Each activation, and the first showing (which need not activate it).
  if ((e->type() == QEvent::WindowActivate || (e->type() == QEvent::Show && !mostrada_)) && !enviando_) {
    mostrada_ = true;
    Activa();
  }
  return QDialog::event(e);
}

bool TfSmsVarios::eventFilter(QObject* o, QEvent* e) {
  if (o == MeEditar && e->type() == QEvent::FocusIn) TituloEdicion(false);
  // Leaving the editor commits its text to the current row and switches back to the read-only
  // view.
  if (o == MeEditar && e->type() == QEvent::FocusOut && MeEditar->isVisible()) {
    const int r = DBGrid1->currentRow();
    if (r >= 0 && r < int(Lista.Filas.size())) Lista.Filas[size_t(r)].Texto = MeEditar->toPlainText();
    MeEditar->hide();
    MeTexto->show();
    BbEditar->setEnabled(true);
    // A length of 0 restores the normal background for the next edit.
    Colorea(MeEditar, 0, QColor(255, 255, 185));
    if (r >= 0) Pinta(r);
    Muestra();
  }
  return QDialog::eventFilter(o, e);
}

void TfSmsVarios::closeEvent(QCloseEvent* e) {
  // The list is the run's: it stays until the run ends.
  if (enviando_) return e->ignore();
  QDialog::closeEvent(e);
}

void TfSmsVarios::Activa() {
  // Validation can change the mobile flags, so the count and every row are rebuilt after it.
  Guarded([this] { Lista.Valida(); });
  marcados_ = 0;
  for (const TFilaSms& f : Lista.Filas) marcados_ += f.SwMovilOk && f.SwEnviar ? 1 : 0;
  DBGrid1->setRowCount(int(Lista.Filas.size()));
  for (int i = 0; i < int(Lista.Filas.size()); ++i) Pinta(i);
  Titulo();
  // With no current row, the first patient is selected so that its text shows.
  if (DBGrid1->currentRow() < 0 && !Lista.Filas.empty()) DBGrid1->setCurrentCell(0, 2);
  Muestra();
}

void TfSmsVarios::Titulo() {
  const int validos = Lista.Validos();
  // Rows that fail validation are counted as incorrect mobiles, whatever their send flag.
  const int malos = int(Lista.Filas.size()) - validos;
  QString t = QStringLiteral("Total Sms a enviar : %1").arg(marcados_);
  if (malos > 0) t += QStringLiteral("            Móviles incorrectos : %1").arg(malos);
  GbLista->setTitle(t);
}

// Every call replaces the row's five items; UserRole holds the raw send flag and the raw state.
void TfSmsVarios::Pinta(int i) {
  const TFilaSms& f = Lista.Filas[size_t(i)];
  auto* enviar = new QTableWidgetItem;
  enviar->setIcon(Icono(f.SwEnviar ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton));
  enviar->setData(Qt::UserRole, f.SwEnviar);
  DBGrid1->setItem(i, 0, enviar);
  auto* movil = new QTableWidgetItem(f.Movil);
  movil->setForeground(f.SwMovilOk ? QColor(Qt::darkGreen) : QColor(Qt::red));
  DBGrid1->setItem(i, 1, movil);
  DBGrid1->setItem(i, 2, new QTableWidgetItem(f.Nombre));
  const bool cabe = f.Texto.size() <= kLongitudSms;
  auto* tam = new QTableWidgetItem(cabe ? QStringLiteral("Ok") : QStringLiteral("?????"));
  tam->setForeground(cabe ? QColor(Qt::darkGreen) : QColor(Qt::red));
  DBGrid1->setItem(i, 3, tam);
  auto* res = new QTableWidgetItem;
  // State 1 is sent, -1 is an error, and anything else counts as pending.
  res->setIcon(Icono(f.Estado == 1 ? QStyle::SP_DialogApplyButton
                     : f.Estado == -1 ? QStyle::SP_MessageBoxCritical
                                      : QStyle::SP_FileIcon));
  res->setData(Qt::UserRole, f.Estado);
  DBGrid1->setItem(i, 4, res);
}

void TfSmsVarios::Muestra() {
  const int r = DBGrid1->currentRow();
  const bool hay = r >= 0 && r < int(Lista.Filas.size());
  // With no valid row, an empty row clears the response, the text and the count.
  const TFilaSms f = hay ? Lista.Filas[size_t(r)] : TFilaSms{};
  LbRespuesta->setText(f.Respuesta);
  MeTexto->setPlainText(f.Texto);
  GbTexto->setTitle(QStringLiteral("Tamaño sms : %1 caracteres").arg(f.Texto.size()));
}

void TfSmsVarios::TituloEdicion(bool cambiado) {
  const int n = int(MeEditar->toPlainText().size());
  GbTexto->setTitle(QStringLiteral("Tamaño sms : %1 caracteres. Pulse Tab para salir").arg(n) +
                    (cambiado ? QStringLiteral(".") : QString()));
  if (cambiado) Colorea(MeEditar, n, QColor(255, 255, 185));
}

void TfSmsVarios::Alterna(int fila) {
  if (fila < 0 || fila >= int(Lista.Filas.size()) || enviando_) return;
  TFilaSms& f = Lista.Filas[size_t(fila)];
  // A sent row keeps its flag, so the counter cannot mark it again.
  if (f.Estado == 1) return;  // sent: it does not go again
  f.SwEnviar = !f.SwEnviar;
  // Only rows with a valid mobile are counted, which matches how Activa counts.
  if (f.SwMovilOk) marcados_ += f.SwEnviar ? 1 : -1;
  Pinta(fila);
  Titulo();
}

void TfSmsVarios::Enviar() {
  if (enviando_) return;
  enviando_ = true;
  EnableBitButtons(this, false);
  ProgressBar1->SetStep(1);
  ProgressBar1->setMaximum(int(Lista.Filas.size()));
  ProgressBar1->setValue(0);
  ProgressBar1->Start();
  // Called once for each row Envia handles: it repaints that row, advances the bar by one and
  // pumps events so the window stays live.
  Lista.Paso = [this](int i) {
    Pinta(i);
    ProgressBar1->StepIt();
    QCoreApplication::processEvents();
  };
  TSmsVarios::TResultado r;
  Guarded([&] { r = Lista.Envia(klConfig->Sms.Proveedor, klConfig->Sms.Remitente); });
  // Cleared so that later code does not repaint through a finished run.
  Lista.Paso = nullptr;
  ProgressBar1->setValue(0);
  EnableBitButtons(this, true);
  enviando_ = false;
  marcados_ = 0;
  // Recounted from scratch because the run can change the rows' flags and states.
  for (const TFilaSms& f : Lista.Filas) marcados_ += f.SwMovilOk && f.SwEnviar ? 1 : 0;
  Titulo();
  Muestra();
  // Errors are reported only after the buttons and the counters are restored.
  if (!r.Error.isEmpty()) MsgError(r.Error);
  if (r.Largos > 0)
    ShowMessage(QString::number(r.Largos) + QStringLiteral(" sms no se han enviado por sobrepasar los 160 caracteres permitidos."),
                QStringLiteral("Info SMS"), MsgIcon::Warning);
}
