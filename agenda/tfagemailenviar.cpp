/*
 * Drives a five-page wizard, held in a QStackedWidget, that sends one day's appointments by
 * e-mail. Siguiente checks the page being left with Comprueba before Entra shows the next one.
 * Entra fills the doctor list from conCitas_ on page 1 and reads Envio.Filas for the checked
 * agendas on page 4, and Resumen rewrites the side summary after each move. Enviar copies the
 * subject, template path and text into Envio, hooks its log, status, step and event callbacks to
 * this window, runs Envia and then unhooks them. While enviando_ is set, row toggling, closing and
 * Esc are refused.
 */
#include "agenda/tfagemailenviar.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "agenda/rejillas.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"
#include "core/widgets/tklchecklistbox.h"
#include "core/widgets/tklprogressbar.h"

namespace {

// Title of the question box shown when the chosen date is before today.
const QString kAtencion = QStringLiteral("¡ Atención !");

// A preview that loads nothing from outside the document: no remote pictures, no files.
class VistaSegura : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  // Every resource the HTML asks for, such as an image or a style sheet, gets an empty value, so
  // the preview shows only the document's own markup.
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

// Background of a row's status cell: N navy, O green, K red, and any other code white, as the
// legend under the grid on page 4 lists them.
QColor ColorEstado(const QString& e) {
  if (e == QLatin1String("N")) return QColor(0, 0, 128);
  if (e == QLatin1String("O")) return QColor(0, 128, 0);
  if (e == QLatin1String("K")) return QColor(255, 0, 0);
  return QColor(Qt::white);
}

}  // namespace

// Links are neither followed nor handed to a browser, so clicking one in a stored e-mail leaves
// the view as it is.
QTextBrowser* NuevaVistaEmail(QWidget* parent) {
  auto* v = new VistaSegura(parent);
  v->setOpenLinks(false);
  v->setOpenExternalLinks(false);
  return v;
}

// The pages are added in order, so their stack indices 0 to 4 are the page numbers that Comprueba
// and Entra switch on. Access, mail settings and SSL files are then checked, and any problem is
// shown on page 0 with Siguiente disabled, so the wizard cannot start.
TfAgEmailEnviar::TfAgEmailEnviar(QWidget* parent) : QDialog(parent) {
  setObjectName("TfAgEmailEnviar");
  setWindowTitle(QStringLiteral("Envío de correo electrónico"));
  // Read once: the template list, the label on page 3 and every template path built later all come
  // from this value.
  carpeta_ = klIni.Fr3Folder();
  PcPaginas = Named(new QStackedWidget(this), "PcPaginas");
  // Adds one page with its wrapped explanatory labels and returns the page's layout for the
  // caller's controls; the order of the calls fixes each page's index.
  auto pagina = [this](const QStringList& textos) {
    auto* p = new QWidget(PcPaginas);
    auto* l = new QVBoxLayout(p);
    for (const QString& t : textos) {
      auto* lb = new QLabel(t, p);
      lb->setWordWrap(true);
      l->addWidget(lb);
    }
    PcPaginas->addWidget(p);
    return l;
  };
  // 0 date
  auto* l0 = pagina({QStringLiteral("Seleccione la fecha de las citas que quiere enviar por correo electrónico."),
                     QStringLiteral("Sólo se procesarán las citas de las agendas a las que tiene acceso.")});
  // Starts on today, so the past-date question is not asked unless the user moves the date back.
  DtpFecha = Named(new QDateEdit(QDate::currentDate()), "DtpFecha");
  DtpFecha->setCalendarPopup(true);
  DtpFecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  l0->addWidget(DtpFecha, 0, Qt::AlignHCenter);
  // Hidden until the constructor finds a reason the wizard cannot go on.
  LbErrores = Named(new QLabel, "LbErrores");
  LbErrores->setWordWrap(true);
  LbErrores->setStyleSheet(QStringLiteral("color: red"));
  LbErrores->hide();
  l0->addWidget(LbErrores);
  l0->addStretch();
  // 1 doctors
  auto* l1 = pagina({QStringLiteral("De las agendas a las que tiene acceso, estas son las que tienen citas en el dia "
                                    "seleccionado."),
                     QStringLiteral("Si no quiere enviar las citas de alguna de ellas, desmarque su casilla.")});
  ClbMedicos = Named(new TklCheckListBox, "ClbMedicos");
  l1->addWidget(ClbMedicos, 1);
  // 2 subject and kind
  auto* l2 = pagina({});
  l2->addWidget(new QLabel(QStringLiteral("Asunto")));
  EdAsunto = Named(new QLineEdit, "EdAsunto");
  l2->addWidget(EdAsunto);
  RbPlantilla = Named(new QRadioButton(QStringLiteral("Usar una plantilla existente")), "RbPlantilla");
  RbTexto = Named(new QRadioButton(QStringLiteral("Introducir el texto manualmente")), "RbTexto");
  // The template choice is the default, which is why PnTexto starts hidden further down.
  RbPlantilla->setChecked(true);
  l2->addWidget(RbPlantilla);
  l2->addWidget(RbTexto);
  l2->addStretch();
  // 3 content
  auto* l3 = pagina({});
  PnPlantilla = new QWidget;
  auto* lp = new QVBoxLayout(PnPlantilla);
  auto* lbCarpeta = new QLabel(QStringLiteral("Según su configuración actual, la carpeta de plantillas es : ") + carpeta_);
  lbCarpeta->setWordWrap(true);
  lp->addWidget(lbCarpeta);
  LbPlantillas = Named(new QListWidget, "LbPlantillas");
  WbVista = Named(NuevaVistaEmail(PnPlantilla), "WbVista");
  auto* lv = new QHBoxLayout;
  lv->addWidget(LbPlantillas, 1);
  lv->addWidget(WbVista, 2);
  lp->addLayout(lv, 1);
  PnTexto = new QWidget;
  auto* lt = new QVBoxLayout(PnTexto);
  MeTexto = Named(new QPlainTextEdit, "MeTexto");
  lt->addWidget(MeTexto, 1);
  auto* lm = new QHBoxLayout;
  // Each button inserts its marker, followed by a space, into the typed text at the remembered
  // cursor position.
  const std::pair<const char*, const char*> marcas[] = {{"Nombre del paciente", "$$PAX$$ "}, {"Nombre del médico", "$$MEDICO$$ "},
                                                        {"Fecha", "$$FECHA$$ "}, {"Hora", "$$HORA$$ "},
                                                        {"Dia de la semana", "$$DIA$$ "}};
  for (const auto& [texto, marca] : marcas) {
    auto* b = new QPushButton(QString::fromUtf8(texto));
    // Keeps Enter inside the dialog from pressing a marker button.
    b->setAutoDefault(false);
    const QString m = QLatin1String(marca);
    connect(b, &QPushButton::clicked, this, [this, m] { InsertaMarcador(m); });
    lm->addWidget(b);
  }
  lt->addLayout(lm);
  l3->addWidget(PnPlantilla, 1);
  l3->addWidget(PnTexto, 1);
  PnTexto->hide();
  // 4 appointments
  auto* l4 = pagina({});
  // Column 0 holds the send flag that a click toggles, and column 5 holds the status colour.
  DBGrid1 = RejillaLectura(nullptr, "DBGrid1",
                           {QStringLiteral("."), QStringLiteral("Médico"), QStringLiteral("Hora"), QStringLiteral("Paciente"),
                            QStringLiteral("Correo electrónico"), QStringLiteral("Estado")});
  DBGrid1->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  l4->addWidget(DBGrid1, 2);
  l4->addWidget(new QLabel(QStringLiteral("Blanco: Pendiente de enviar   Azul: Sin correo electrónico   Verde: Enviado "
                                          "correctamente   Rojo: Error al enviar")));
  MeLog = Named(new QPlainTextEdit, "MeLog");
  MeLog->setReadOnly(true);
  l4->addWidget(MeLog, 1);

  LbResumen = Named(new QLabel(this), "LbResumen");
  LbResumen->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  LbResumen->setMinimumWidth(180);
  LbResumen->setWordWrap(true);
  LbEstado = Named(new QLabel(this), "LbEstado");
  ProgressBar1 = Named(new TklProgressBar(this), "ProgressBar1");
  BbAnterior = MakePushButton(this, "BbAnterior", QStringLiteral("Anterior"));
  BbSiguiente = MakePushButton(this, "BbSiguiente", QStringLiteral("Siguiente"));
  SbEnviar = MakePushButton(this, "SbEnviar", QStringLiteral("Enviar"));
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  // The progress widgets appear only while Enviar runs, and SbEnviar only on page 4.
  for (QWidget* w : std::initializer_list<QWidget*>{LbEstado, ProgressBar1, BbCancelar, SbEnviar}) w->hide();
  auto* cuerpo = new QHBoxLayout;
  cuerpo->addWidget(LbResumen);
  cuerpo->addWidget(PcPaginas, 1);
  auto* botones = new QHBoxLayout;
  botones->addWidget(LbEstado);
  botones->addWidget(ProgressBar1, 1);
  botones->addWidget(BbCancelar);
  botones->addStretch();
  for (QPushButton* b : {BbAnterior, BbSiguiente, SbEnviar, BbSalir}) botones->addWidget(b);
  auto* l = new QVBoxLayout(this);
  l->addLayout(cuerpo, 1);
  l->addLayout(botones);
  resize(900, 600);

  connect(BbSiguiente, &QPushButton::clicked, this, [this] { Siguiente(); });
  connect(BbAnterior, &QPushButton::clicked, this, [this] { Anterior(); });
  connect(SbEnviar, &QPushButton::clicked, this, [this] { Enviar(); });
  // Cancelling only raises Envio.Cancelado and logs it. During a run this click can be handled
  // only through the Eventos callback that Enviar gives Envio, which pumps the event loop.
  connect(BbCancelar, &QPushButton::clicked, this, [this] {
    Envio.Cancelado = true;
    LbEstado->setText(QStringLiteral("Cancelando ..."));
    MeLog->appendPlainText(QStringLiteral("*** Cancelado por el usuario. ***"));
  });
  // Goes through closeEvent, which refuses to close while a run is in progress.
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::close);
  // Only RbTexto is watched: the two radios are exclusive, so its toggle covers both directions.
  connect(RbTexto, &QRadioButton::toggled, this, [this](bool texto) {
    PnTexto->setVisible(texto);
    PnPlantilla->setVisible(!texto);
  });
  // The picked template is stored in Envio.Plantilla at once and previewed. An empty name, as when
  // the list is cleared, is ignored, and a file that cannot be opened gives an empty preview
  // without a message.
  connect(LbPlantillas, &QListWidget::currentTextChanged, this, [this](const QString& nombre) {
    if (nombre.isEmpty()) return;
    Envio.Plantilla = carpeta_ + nombre;
    QFile f(Envio.Plantilla);
    WbVista->setHtml(f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString());
  });
  // Remembered on every cursor move; InsertaMarcador inserts at this position.
  connect(MeTexto, &QPlainTextEdit::cursorPositionChanged, this, [this] { posicion_ = MeTexto->textCursor().position(); });
  // Only clicks on the send column toggle a row.
  connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int r, int c) {
    if (c == 0) AlternaEnviar(r);
  });

  // What stops the wizard on its first page.
  QStringList errores;
  // An empty agendas_, however it comes about, adds the no-access message.
  Guarded([this] { agendas_ = AgendasUsuario(klConfig->Usuario.Id); });
  // The empty string puts a blank line between message groups once they are joined.
  if (agendas_.empty())
    errores << QStringLiteral("No tiene acceso a ninguna agenda. Es por lo tanto imposible enviar correos electrónicos.") << QString();
  const TklConfig::TEmail& c = klConfig->Email;
  // All four text settings must be filled in and the port must be nonzero.
  if (c.Origen.isEmpty() || c.Smtp.isEmpty() || c.Usuario.isEmpty() || c.Pwd.isEmpty() || c.Puerto == 0)
    errores << QStringLiteral("Su configuración para el envío de correo electrónico está incompleta.")
            << QStringLiteral("Para configurar el envío de correo electrónico vaya al menú :")
            << QStringLiteral("Configuración -> Configuración -> Global -> Correo electrónico") << QString();
  if (!SslLibrariesPresent())
    errores << QStringLiteral("Faltan unos ficheros imprescindibles para el envío de correo electrónico con SSL.")
            << QStringLiteral("Consulte con su distribuidor.");
  // Only the names of the .html files are listed, sorted by name. This runs even when errors were
  // found.
  for (const QString& f : QDir(carpeta_).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) LbPlantillas->addItem(f);
  BbAnterior->setEnabled(false);
  if (!errores.isEmpty()) {
    LbErrores->setText(errores.join(QLatin1Char('\n')));
    LbErrores->show();
    BbSiguiente->setEnabled(false);
  }
  // On page 0 nothing is listed yet, so the summary starts empty.
  Resumen();
}

int TfAgEmailEnviar::Pagina() const { return PcPaginas->currentIndex(); }

// Validates the page being left; false keeps the wizard where it is. Each message is shown here,
// so callers only test the result.
bool TfAgEmailEnviar::Comprueba(int pagina) {
  switch (pagina) {
    case 0: {
      // A past date goes on only with an explicit Yes; any other answer stays on page 0.
      const QDate d = DtpFecha->date();
      if (d < QDate::currentDate() &&
          ShowMessage(QStringLiteral("La fecha seleccionada es anterior al dia actual.\nNo es muy lógico pero usted "
                                     "decide.\n\n¿ Desea continuar ?"),
                      kAtencion, MsgIcon::Question, mbYes | mbNo) != mbYes)
        return false;
      // ok is set only as the lambda's last step, so anything that stops AgendasConCitas before it
      // returns keeps the wizard on page 0.
      bool ok = false;
      Guarded([&] {
        HourGlass reloj;
        conCitas_ = AgendasConCitas(d, agendas_);
        ok = true;
      });
      if (!ok) return false;
      if (conCitas_.empty()) {
        MsgInfo(QStringLiteral("No hay ninguna agenda a la que tenga acceso con citas en el dia seleccionado."));
        return false;
      }
      return true;
    }
    case 1:
      // At least one doctor must stay checked.
      for (int i = 0; i < ClbMedicos->count(); ++i)
        if (ClbMedicos->Checked(i)) return true;
      MsgInfo(QStringLiteral("Debe seleccionar por lo menos un médico."));
      return false;
    case 2:
      // A subject made only of spaces is refused, and focus goes back to the field.
      if (!EdAsunto->text().trimmed().isEmpty()) return true;
      MsgAtencion(QStringLiteral("Debe introducir el asunto del correo electrónico."));
      EdAsunto->setFocus();
      return false;
    case 3:
      // Only the content kind that is chosen is checked: typed text must not be blank, and a
      // template must be the current item.
      if (RbTexto->isChecked() && MeTexto->toPlainText().trimmed().isEmpty()) {
        MsgAtencion(QStringLiteral("No ha introducido ningún texto."));
        return false;
      }
      if (RbPlantilla->isChecked() && !LbPlantillas->currentItem()) {
        MsgAtencion(QStringLiteral("Seleccione una plantilla."));
        return false;
      }
      return true;
  }
  // Page 4 and any other index have nothing to check.
  return true;
}

// Shows a page and prepares it, then sets the buttons and the summary for it. Page 1 is rebuilt
// from conCitas_ whichever side it is entered from, so unchecked doctors come back checked. Each
// entry to page 4 reads the rows again, replacing the statuses and send flags of the previous
// visit.
void TfAgEmailEnviar::Entra(int pagina) {
  PcPaginas->setCurrentIndex(pagina);
  if (pagina == 1 && !conCitas_.empty()) {
    ClbMedicos->clear();
    for (const TMedicoEmail& m : conCitas_) {
      ClbMedicos->addItem(m.Nombre);
      ClbMedicos->SetChecked(ClbMedicos->count() - 1, true);
    }
  }
  if (pagina == 2) EdAsunto->setFocus();
  if (pagina == 3 && RbTexto->isChecked()) MeTexto->setFocus();
  if (pagina == 4) {
    std::vector<int> ids;
    // The list was filled in conCitas_ order, so row i of ClbMedicos is conCitas_[i]; the loop is
    // bounded by both sizes.
    for (int i = 0; i < ClbMedicos->count() && i < int(conCitas_.size()); ++i)
      if (ClbMedicos->Checked(i)) ids.push_back(conCitas_[size_t(i)].IdAgenda);
    Guarded([&] { Envio.Filas = CitasEmail(DtpFecha->date(), ids); });
    DBGrid1->setRowCount(int(Envio.Filas.size()));
    for (int i = 0; i < int(Envio.Filas.size()); ++i) PintaFila(i);
    // Puts the cursor on the first row's doctor cell, not on the send column.
    if (!Envio.Filas.empty()) DBGrid1->setCurrentCell(0, 1);
  }
  BbAnterior->setEnabled(pagina > 0);
  // Siguiente is disabled on the last page, where SbEnviar takes its place.
  BbSiguiente->setEnabled(pagina < 4);
  SbEnviar->setVisible(pagina == 4);
  Resumen();
}

void TfAgEmailEnviar::Siguiente() {
  // Nothing is done past the last page, and moving on requires the current page to pass Comprueba.
  if (Pagina() >= 4 || !Comprueba(Pagina())) return;
  Entra(Pagina() + 1);
}

void TfAgEmailEnviar::Anterior() {
  if (Pagina() > 0) Entra(Pagina() - 1);
}

// Grows with the page: the date from page 1, the checked doctors from page 2, the subject and
// content kind from page 3, and the template name on page 4 only when a template is used. On page
// 2, for example, it reads Fecha, the date, a blank line, Médicos and one line per checked name.
void TfAgEmailEnviar::Resumen() {
  QStringList r;
  const int p = Pagina();
  if (p >= 1)
    r << QStringLiteral("Fecha : ") << DayName(DtpFecha->date().dayOfWeek()) + QLatin1Char(' ') +
                                           DtpFecha->date().toString(QStringLiteral("dd/MM/yyyy"));
  if (p >= 2) {
    r << QString() << QStringLiteral("Médicos :");
    for (int i = 0; i < ClbMedicos->count(); ++i)
      if (ClbMedicos->Checked(i)) r << ClbMedicos->item(i)->text();
  }
  if (p >= 3)
    r << QString() << QStringLiteral("Asunto : ") << EdAsunto->text() << QString() << QStringLiteral("Contenido : ")
      << (RbTexto->isChecked() ? QStringLiteral("Texto manual") : QStringLiteral("Plantilla"));
  if (p >= 4 && RbPlantilla->isChecked() && LbPlantillas->currentItem())
    r << QString() << QStringLiteral("Plantilla : ") << LbPlantillas->currentItem()->text();
  LbResumen->setText(r.join(QLatin1Char('\n')));
}

// Rebuilds all six cells of row i from Envio.Filas[i], with UserRole holding the send flag and the
// status code. It runs for every row when page 4 opens, and during a run for each index that Envio
// passes to Paso.
void TfAgEmailEnviar::PintaFila(int i) {
  const TFilaEmail& f = Envio.Filas[size_t(i)];
  auto* enviar = new QTableWidgetItem;
  enviar->setIcon(style()->standardIcon(f.Enviar ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton));
  enviar->setData(Qt::UserRole, f.Enviar);
  DBGrid1->setItem(i, 0, enviar);
  DBGrid1->setItem(i, 1, new QTableWidgetItem(f.NomMed));
  DBGrid1->setItem(i, 2, new QTableWidgetItem(f.Hora));
  DBGrid1->setItem(i, 3, new QTableWidgetItem(f.NomPax));
  DBGrid1->setItem(i, 4, new QTableWidgetItem(f.Email));
  auto* estado = new QTableWidgetItem;
  estado->setBackground(ColorEstado(f.Estado));
  estado->setData(Qt::UserRole, f.Estado);
  DBGrid1->setItem(i, 5, estado);
}

void TfAgEmailEnviar::AlternaEnviar(int fila) {
  // Ignored while sending and for rows outside Envio.Filas.
  if (enviando_ || fila < 0 || fila >= int(Envio.Filas.size())) return;
  TFilaEmail& f = Envio.Filas[size_t(fila)];
  // A row with status N, shown blue as having no e-mail address, cannot be marked for sending.
  if (f.Estado == QLatin1String("N")) return MsgInfo(QStringLiteral("Esta cita no tiene correo electrónico."));
  f.Enviar = !f.Enviar;
  PintaFila(fila);
}

void TfAgEmailEnviar::InsertaMarcador(const QString& marca) {
  // Straight into the text: the clipboard keeps what the user had put there.
  QTextCursor c = MeTexto->textCursor();
  // Clamped to the text length, so a position past the end is never set.
  c.setPosition(std::min(posicion_, int(MeTexto->toPlainText().size())));
  c.insertText(marca);
  // Putting the cursor back leaves it after the inserted marker, ready for more typing.
  MeTexto->setTextCursor(c);
  MeTexto->setFocus();
}

// Runs the whole send inside the button's click. The window is locked down with enviando_ set and
// Enviar, Anterior and Salir disabled, the progress widgets are shown, and Envio is filled from
// the pages. Callbacks are attached for the run and detached afterwards, whether or not Envia
// completes.
void TfAgEmailEnviar::Enviar() {
  if (enviando_) return;
  // No is the default button, so Enter alone does not start a run.
  if (ShowMessage(QStringLiteral("Si tiene algún software antivirus este podría bloquear el envío.\nSi es el caso, "
                                 "configure o desactive el software temporalmente para permitir el envío.\n\n¿ Continuar ?"),
                  QStringLiteral("Atención"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  enviando_ = true;
  for (QPushButton* b : {SbEnviar, BbAnterior, BbSalir}) b->setEnabled(false);
  LbEstado->setText(QStringLiteral("Preparando ..."));
  for (QWidget* w : std::initializer_list<QWidget*>{LbEstado, BbCancelar, ProgressBar1}) w->show();
  MeLog->clear();
  Envio.Fecha = DtpFecha->date();
  Envio.Asunto = EdAsunto->text().trimmed();
  // The path is empty when typed text is chosen; the typed text is copied in either case.
  Envio.Plantilla = RbPlantilla->isChecked() && LbPlantillas->currentItem() ? carpeta_ + LbPlantillas->currentItem()->text() : QString();
  Envio.Texto = MeTexto->toPlainText();
  ProgressBar1->SetStep(1);
  // std::max keeps the maximum at 1 or more when PorEnviar counts none.
  ProgressBar1->setMaximum(std::max(1, Envio.PorEnviar()));
  ProgressBar1->setValue(0);
  ProgressBar1->Start();
  // These lambdas capture this; clearing them after the run leaves Envio with no pointers into the
  // window.
  Envio.Log = [this](const QString& t) { MeLog->appendPlainText(t); };
  Envio.Estado = [this](const QString& t) { LbEstado->setText(t); };
  Envio.Paso = [this](int i) {
    PintaFila(i);
    ProgressBar1->StepIt();
  };
  // Pumping events lets the log, the grid and the bar repaint and lets the Cancel click arrive
  // during the run.
  Envio.Eventos = [] { QCoreApplication::processEvents(); };
  // If Envia does not complete, r keeps its default values.
  TEnvioEmails::TResultado r;
  Guarded([&] { r = Envio.Envia(); });
  Envio.Log = nullptr;
  Envio.Estado = nullptr;
  Envio.Paso = nullptr;
  Envio.Eventos = nullptr;
  MeLog->appendPlainText(QStringLiteral("Envío terminado."));
  MeLog->appendPlainText(QString(59, QLatin1Char('-')));
  for (QWidget* w : std::initializer_list<QWidget*>{LbEstado, BbCancelar, ProgressBar1}) w->hide();
  for (QPushButton* b : {SbEnviar, BbAnterior, BbSalir}) b->setEnabled(true);
  enviando_ = false;
  // Brings the window back to the front after a run that may have let other windows cover it.
  raise();
  // A general error is shown instead of the count of failed messages.
  if (!r.Error.isEmpty()) return MsgError(r.Error);
  if (r.Fallidos > 0)
    MsgInfo(QStringLiteral("Alguno de los correos electrónicos no se ha podido enviar.\nSi es debido a un error puntual de "
                           "comunicación, puede repetir el proceso de envío clicando en el botón \"Enviar\"\n\nSólo se "
                           "enviarán los correos que hayan tenido algún error."));
}

void TfAgEmailEnviar::closeEvent(QCloseEvent* e) {
  // The run works on the window's list: it is not closed under it.
  if (enviando_) return e->ignore();
  QDialog::closeEvent(e);
}

void TfAgEmailEnviar::reject() {
  if (!enviando_) QDialog::reject();
}
