/*
 * Edits one appointment, new or existing, in a dialog. The opener calls Prepara, which stores the
 * row twice: apunte_ is the base the controls are filled from and read back into, and original_ is
 * the row a save is checked against. It may also call LlenaDuraciones and set the public flags,
 * then shows the dialog; each showEvent fills the controls through Muestra. Leaving the history
 * field, or a look-up by F1–F3 or the search menu, loads the patient through SalirHistoria.
 * Guardar checks the entry, builds the row with Recoge and inserts or saves it through dm_. The
 * result comes back in Modificado, swHuecoOcupado and swConflicto.
 */
#include "agenda/tfagapunte.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "agenda/agendacomun.h"
#include "agenda/tfagemailver.h"
#include "agenda/tfsmsver.h"
#include "core/comms/sms.h"
#include "core/comms/tfsmsuno.h"
#include "core/controlhelpers.h"
#include "core/db/cp1252.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"
#include "core/visitregistry.h"
#include "core/widgets/buscapaciente.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkleditnum.h"

namespace {

// "dd/mm/yyyy hh:nn" and who: the created and modified labels.
QString Sello(const QDateTime& cuando, const QString& quien) {
  // An invalid time leaves only the leading space before the user name.
  return (cuando.isValid() ? cuando.toString(QStringLiteral("dd/MM/yyyy hh:mm")) : QString()) + QLatin1Char(' ') + quien;
}

// A zero mayusculas leaves the case alone. Otherwise the sign picks the flag passed to
// ForceEditCase: positive passes true, negative passes false.
QLineEdit* Edit(QWidget* parent, const char* nombre, int largo, int mayusculas) {
  auto* e = Named(new QLineEdit(parent), nombre);
  e->setMaxLength(largo);
  if (mayusculas != 0) ForceEditCase(e, mayusculas > 0);
  return e;
}

// A save wrote the row: it carries a new modifier stamp.
bool Escrito(const TApunte& antes, const TApunte& despues) {
  // The data module's save call leaves the stamps alone when it writes nothing, so a changed stamp
  // is the only sign of a write that Guardar and EnviarSms rely on.
  return despues.FecMod != antes.FecMod || despues.UsrMod != antes.UsrMod;
}

// Appended to each hour or minute error that Guardar shows.
const QString kFalloHora = QStringLiteral("\n\nIntroduzca una hora o clique el botón \"Salir\".");

}  // namespace

Tfagapunte::Tfagapunte(Tdma& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName(QStringLiteral("fagapunte"));
  setWindowTitle(QStringLiteral("Apunte"));
  CreaControles();
}

Tfagapunte::~Tfagapunte() = default;

void Tfagapunte::CreaControles() {
  auto* raiz = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  raiz->addLayout(g);
  int r = 0;
  // Puts the label in column 0 and the widget in column 1, spanning `span` columns, then moves to
  // the next grid row.
  const auto fila = [&](const QString& texto, QWidget* w, int span = 3) {
    g->addWidget(new QLabel(texto, this), r, 0);
    g->addWidget(w, r, 1, 1, span);
    ++r;
  };

  auto* hist = new QHBoxLayout;
  DbEdHist = Edit(this, "DbEdHist", 10, 0);
  SbBuscar = MakeToolButton(this, "SbBuscar", QStringLiteral("Buscar"));
  auto* menu = new QMenu(SbBuscar);
  Named(menu->addAction(QStringLiteral("Buscar por apellidos  F1")), "miBuscarApellidos");
  Named(menu->addAction(QStringLiteral("Buscar por fecha de nacimiento  F2")), "miBuscarFNaci");
  Named(menu->addAction(QStringLiteral("Buscar por DNI  F3")), "miBuscarDni");
  // Actions are connected by their position, so the menu order must match kTipos in Buscar and the
  // F1–F3 order in eventFilter: surnames, birth date, DNI.
  const QList<QAction*> acciones = menu->actions();
  for (int k = 0; k < acciones.size(); ++k)
    connect(acciones[k], &QAction::triggered, this, [this, k] { Guarded([this, k] { Buscar(k); }); });
  // Opens the menu just below the button instead of running a search.
  connect(SbBuscar, &QToolButton::clicked, this,
          [this, menu] { menu->popup(SbBuscar->mapToGlobal(QPoint(0, SbBuscar->height()))); });
  LbEdad = Named(new QLabel(this), "LbEdad");
  hist->addWidget(DbEdHist);
  hist->addWidget(SbBuscar);
  hist->addWidget(LbEdad, 1);
  g->addWidget(new QLabel(QStringLiteral("Historia"), this), r, 0);
  g->addLayout(hist, r++, 1, 1, 3);

  DbEdNombre = Edit(this, "DbEdNombre", 30, 1);
  DbEdApp1 = Edit(this, "DbEdApp1", 30, 1);
  DbEdApp2 = Edit(this, "DbEdApp2", 30, 1);
  DbEdMovil = Edit(this, "DbEdMovil", 30, 0);
  DbEdTelefono = Edit(this, "DbEdTelefono", 30, 0);
  // -1 passes false to ForceEditCase, where the name fields pass true.
  DbEdEmail = Edit(this, "DbEdEmail", 50, -1);
  fila(QStringLiteral("Nombre"), DbEdNombre);
  fila(QStringLiteral("1º Apellido"), DbEdApp1);
  fila(QStringLiteral("2º Apellido"), DbEdApp2);
  fila(QStringLiteral("Móvil"), DbEdMovil);
  fila(QStringLiteral("Teléfono"), DbEdTelefono);
  fila(QStringLiteral("Correo electrónico"), DbEdEmail);
  CbSeguro = Named(new TklComboBox(this), "CbSeguro");
  CbSeguro->setMaxVisibleItems(18);
  fila(QStringLiteral("Seguro"), CbSeguro);
  CbPrimera = Named(new QCheckBox(QStringLiteral("Primera visita"), this), "CbPrimera");
  g->addWidget(CbPrimera, r++, 1);
  DbEdMotivo = Edit(this, "DbEdMotivo", 90, 0);
  fila(QStringLiteral("Motivo de consulta"), DbEdMotivo);
  auto* gbObs = new QGroupBox(QStringLiteral(" Observaciones "), this);
  MemoObs = Named(new QPlainTextEdit(gbObs), "MemoObs");
  MemoObs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  (new QVBoxLayout(gbObs))->addWidget(MemoObs);
  g->addWidget(gbObs, r++, 0, 1, 4);

  auto* cuando = new QHBoxLayout;
  DtFecha = Named(new QDateEdit(this), "DtFecha");
  DtFecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  DtFecha->setCalendarPopup(true);
  EdHora = Named(new TklEditNum(this), "EdHora");
  EdMin = Named(new TklEditNum(this), "EdMin");
  // Both edits go through eventFilter, which checks the range when the field loses focus.
  for (TklEditNum* e : {EdHora, EdMin}) {
    e->setMaxLength(2);
    e->setFixedWidth(36);
    e->installEventFilter(this);
  }
  cuando->addWidget(new QLabel(QStringLiteral("Fecha"), this));
  cuando->addWidget(DtFecha);
  cuando->addWidget(new QLabel(QStringLiteral("Hora"), this));
  cuando->addWidget(EdHora);
  cuando->addWidget(new QLabel(QStringLiteral("min"), this));
  cuando->addWidget(EdMin);
  // Muestra hides this panel for out-of-schedule appointments, whose duration is not chosen here.
  PnDuracion = Named(new QFrame(this), "PnDuracion");
  auto* ld = new QHBoxLayout(PnDuracion);
  ld->setContentsMargins(0, 0, 0, 0);
  CbTiempo = Named(new QComboBox(PnDuracion), "CbTiempo");
  ld->addWidget(new QLabel(QStringLiteral("Duración de la visita en minutos"), PnDuracion));
  ld->addWidget(CbTiempo);
  cuando->addWidget(PnDuracion);
  cuando->addStretch();
  raiz->addLayout(cuando);
  LbNotaFueraHorario = Named(new QLabel(QStringLiteral("<a href=\"#\">Nota sobre las citas fuera de horario</a>"), this),
                             "LbNotaFueraHorario");
  connect(LbNotaFueraHorario, &QLabel::linkActivated, this, [] { AbreAyudaWeb(QStringLiteral("citasfuerahorario")); });
  raiz->addWidget(LbNotaFueraHorario);

  PnPoliza = Named(new QFrame(this), "PnPoliza");
  auto* lp = new QHBoxLayout(PnPoliza);
  lp->setContentsMargins(0, 0, 0, 0);
  EdPoliza = Named(new QLineEdit(PnPoliza), "EdPoliza");
  EdPoliza->setReadOnly(true);
  SbCopiarPoliza = MakeToolButton(PnPoliza, "SbCopiarPoliza", QStringLiteral("Copiar"));
  SbCopiarPoliza->setToolTip(QStringLiteral("Copiar póliza"));
  connect(SbCopiarPoliza, &QToolButton::clicked, this, [this] { CopiarPoliza(); });
  lp->addWidget(new QLabel(QStringLiteral("Póliza"), PnPoliza));
  lp->addWidget(EdPoliza, 1);
  lp->addWidget(SbCopiarPoliza);
  PnPoliza->hide();
  raiz->addWidget(PnPoliza);

  auto* sellos = new QHBoxLayout;
  GbCreada = Named(new QGroupBox(QStringLiteral(" Creada "), this), "GbCreada");
  LbCreada = Named(new QLabel(GbCreada), "LbCreada");
  (new QVBoxLayout(GbCreada))->addWidget(LbCreada);
  GbModificada = Named(new QGroupBox(QStringLiteral(" Última modificación"), this), "GbModificada");
  LbModificada = Named(new QLabel(GbModificada), "LbModificada");
  (new QVBoxLayout(GbModificada))->addWidget(LbModificada);
  sellos->addWidget(GbCreada);
  sellos->addWidget(GbModificada);
  raiz->addLayout(sellos);

  auto* botones = new QHBoxLayout;
  auto* gbSms = new QGroupBox(QStringLiteral("SMS"), this);
  auto* ls = new QHBoxLayout(gbSms);
  BbEnviarSms = MakePushButton(gbSms, "BbEnviarSms", QStringLiteral("Enviar"));
  BbEnviarSms->setToolTip(QStringLiteral("Enviar SMS"));
  BbVerSms = MakePushButton(gbSms, "BbVerSms", QStringLiteral("Ver"));
  BbVerSms->setToolTip(QStringLiteral("Ver SMS enviados"));
  ls->addWidget(BbEnviarSms);
  ls->addWidget(BbVerSms);
  auto* gbEmail = new QGroupBox(QStringLiteral("Correo electrónico"), this);
  BbVerEmail = MakePushButton(gbEmail, "BbVerEmail", QStringLiteral("Ver"));
  BbVerEmail->setToolTip(QStringLiteral("Ver Correos electrónicos enviados"));
  (new QHBoxLayout(gbEmail))->addWidget(BbVerEmail);
  botones->addWidget(gbSms);
  botones->addWidget(gbEmail);
  botones->addStretch();
  // The default button, so Enter in a field runs Guardar.
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"), PushButtonOptions{.isDefault = true});
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  botones->addWidget(BbGuardar);
  botones->addWidget(BbSalir);
  raiz->addLayout(botones);

  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([this] { Guardar(); }); });
  // Leaving never saves, so Modificado stays as Muestra left it (0).
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  connect(BbEnviarSms, &QPushButton::clicked, this, [this] { Guarded([this] { EnviarSms(); }); });
  connect(BbVerSms, &QPushButton::clicked, this, [this] { Guarded([this] { VerSms(); }); });
  connect(BbVerEmail, &QPushButton::clicked, this, [this] { Guarded([this] { VerEmail(); }); });
  // Filtered for the F1–F3 look-ups and for the focus-out that loads the patient.
  DbEdHist->installEventFilter(this);
}

// Fills no controls; Muestra does that at show time, so Prepara must come before show. The outcome
// flags are cleared here, and Modificado is cleared in Muestra.
void Tfagapunte::Prepara(const TApunte& a, bool nuevo) {
  apunte_ = a;
  original_ = a;
  nuevo_ = nuevo;
  swHuecoOcupado = swConflicto = false;
  LbEdad->clear();
  PnPoliza->hide();
  EdPoliza->clear();
}

void Tfagapunte::LlenaDuraciones(const std::vector<int>& minutos, int tiempo) {
  CbTiempo->clear();
  for (int m : minutos) CbTiempo->addItem(QString::number(m), m);
  // For example, minutes {10, 15, 30} with tiempo 20 adds a "20" item at the end and selects it.
  // Each item carries its minutes as data.
  if (CbTiempo->findData(tiempo) < 0) CbTiempo->addItem(QString::number(tiempo), tiempo);
  CbTiempo->setCurrentIndex(CbTiempo->findData(tiempo));
}

void Tfagapunte::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Runs on every show, so reopening the same dialog refills the controls from apunte_.
  Guarded([this] { Muestra(); });
}

void Tfagapunte::Muestra() {
  const TApunte& a = apunte_;
  setWindowTitle(nuevo_ ? (swFueraDeHorario ? QStringLiteral("Nueva cita fuera de horario") : QStringLiteral("Nueva cita"))
                        : (swFueraDeHorario ? QStringLiteral("Modificando cita fuera de horario")
                                            : QStringLiteral("Modificando cita")));
  // The created and modified stamps only exist for a stored row.
  GbCreada->setVisible(!nuevo_);
  GbModificada->setVisible(!nuevo_);
  if (!nuevo_) {
    LbCreada->setText(a.UsrIns != 0 ? Sello(a.FecIns, dm_.NombreUsuario(a.UsrIns, true)) : QString());
    LbModificada->setText(a.UsrMod != 0 ? Sello(a.FecMod, dm_.NombreUsuario(a.UsrMod, false))
                                        : QStringLiteral("Sin modificación"));
  }
  // Insurers are loaded once per dialog, on the first show.
  if (CbSeguro->count() == 0) CbSeguro->LoadAll(dm_.Seguros(), QString());
  // Zero is shown as an empty field.
  DbEdHist->setText(a.Historia != 0 ? QString::number(a.Historia) : QString());
  DbEdNombre->setText(a.Nombre);
  DbEdApp1->setText(a.App1);
  DbEdApp2->setText(a.App2);
  DbEdMovil->setText(a.Movil);
  DbEdTelefono->setText(a.Telefono);
  DbEdEmail->setText(a.Email);
  // An insurer the list doesn't hold leaves no selection and is remembered, so Recoge writes it
  // back unless the user picks another.
  seguroSinLista_ = 0;
  if (!CbSeguro->SetKeyInt(a.Seguro)) {
    CbSeguro->setCurrentIndex(-1);
    seguroSinLista_ = a.Seguro;
  }
  CbPrimera->setChecked(a.Primera == QLatin1String("S"));
  DbEdMotivo->setText(a.MotivoC);
  MemoObs->setPlainText(db::FromCp1252(a.Obs));
  // Kept as shown so Recoge can tell whether the user edited the notes.
  obsMostradas_ = MemoObs->toPlainText();
  DtFecha->setDate(a.Fecha);
  EdHora->setText(a.HoraIni);
  EdMin->setText(a.MinIni);
  LbNotaFueraHorario->setVisible(swFueraDeHorario);
  PnDuracion->setVisible(!swFueraDeHorario);
  // Inside the schedule the slot fixes date and time, so they are read-only. They can only be
  // edited out of schedule.
  for (QWidget* w : std::initializer_list<QWidget*>{DtFecha, EdHora, EdMin}) w->setEnabled(swFueraDeHorario);
  Modificado = 0;
  if (ComponenteFoco) ComponenteFoco->setFocus();
}

TApunte Tfagapunte::Recoge() const {
  // Starts from apunte_ so fields with no control (id, agenda, stamps) pass through unchanged.
  TApunte a = apunte_;
  a.Historia = StrToIntZero(DbEdHist->text().trimmed());
  // The null mark survives only while the field stays empty. Any typed number clears it.
  a.HistoriaNula = a.HistoriaNula && DbEdHist->text().trimmed().isEmpty();
  a.Nombre = DbEdNombre->text();
  a.App1 = DbEdApp1->text();
  a.App2 = DbEdApp2->text();
  a.Movil = DbEdMovil->text();
  a.Telefono = DbEdTelefono->text();
  a.Email = DbEdEmail->text();
  // No selection falls back to the insurer the list did not hold, which is 0 when there was none.
  a.Seguro = CbSeguro->currentIndex() >= 0 ? CbSeguro->GetKeyInt() : seguroSinLista_;
  a.Primera = CbPrimera->isChecked() ? QStringLiteral("S") : QStringLiteral(".");
  a.MotivoC = DbEdMotivo->text();
  // The notes as stored unless edited (a stored text may not come back byte for byte).
  if (MemoObs->toPlainText() != obsMostradas_) a.Obs = db::ToCp1252(MemoObs->toPlainText());
  // Inside the schedule only the duration changes. Date and time are taken from the controls only
  // out of schedule, padded so that 7 becomes "07".
  if (!swFueraDeHorario && CbTiempo->currentIndex() >= 0) a.Tiempo = CbTiempo->currentData().toInt();
  if (swFueraDeHorario) {
    a.Fecha = DtFecha->date();
    a.HoraIni = IntToStrZero(StrToIntZero(EdHora->text().trimmed()), 2);
    a.MinIni = IntToStrZero(StrToIntZero(EdMin->text().trimmed()), 2);
  }
  // Unchecked keeps what was stored (".", "N" or nothing) unless it was "S".
  if (a.Primera == QLatin1String(".") && original_.Primera != QLatin1String("S")) a.Primera = original_.Primera;
  // For example, a stored "N" that stays unchecked is saved as "N". A stored "S" that gets
  // unchecked becomes ".". A checked box always gives "S".
  return a;
}

void Tfagapunte::SalirHistoria() {
  const int historia = StrToIntZero(DbEdHist->text().trimmed());
  // With no history, a new appointment is marked as a first visit.
  if (historia == 0) {
    if (nuevo_) CbPrimera->setChecked(true);
    return;
  }
  TPacienteCita p;
  // Rejecting clears the number and returns focus to it. `atencion` chooses an information box
  // titled "Atención" over MsgInfo.
  const auto rechaza = [this](const QString& texto, bool atencion) {
    if (atencion)
      ShowMessage(texto, QStringLiteral("Atención"), MsgIcon::Information);
    else
      MsgInfo(texto);
    DbEdHist->clear();
    DbEdHist->setFocus();
  };
  if (!dm_.LeePacienteCita(historia, &p)) return rechaza(QStringLiteral("Esta historia no existe."), true);
  if (p.Desactivado) return rechaza(QStringLiteral("Este paciente está desactivado y no se puede utilizar."), false);
  if (p.LopdNo)
    return rechaza(QStringLiteral("Este paciente ha cancelado su autorización LOPD y no se puede utilizar."), false);
  // With no valid birth date only "Edad : " is shown.
  LbEdad->setText(QStringLiteral("Edad : ") + (p.FNaci.isValid() ? AgeText(p.FNaci, QDate::currentDate()) : QString()));
  // Names are always replaced by the patient's. Phone, mobile and e-mail below are only filled
  // when empty, so typed contact data wins.
  DbEdNombre->setText(p.Nombre);
  DbEdApp1->setText(p.App1);
  DbEdApp2->setText(p.App2);
  if (DbEdTelefono->text().isEmpty()) DbEdTelefono->setText(p.Telefono);
  if (DbEdMovil->text().isEmpty()) DbEdMovil->setText(p.Movil);
  if (DbEdEmail->text().isEmpty()) DbEdEmail->setText(p.Email);
  // The patient's insurer is applied only when none is chosen yet. When the list lacks it, it is
  // kept in seguroSinLista_ the same way Muestra does.
  const int seguro = CbSeguro->currentIndex() >= 0 ? CbSeguro->GetKeyInt() : seguroSinLista_;
  if (seguro == 0 && !CbSeguro->SetKeyInt(p.Seguro)) {
    CbSeguro->setCurrentIndex(-1);
    seguroSinLista_ = p.Seguro;
  }
}

void Tfagapunte::EligePaciente(int historia) {
  // A zero history changes nothing.
  if (historia == 0) return;
  // Phone, mobile and insurer are cleared so SalirHistoria refills them from the chosen patient.
  // E-mail is not cleared, so a typed one stays.
  DbEdTelefono->clear();
  DbEdMovil->clear();
  CbSeguro->setCurrentIndex(-1);
  seguroSinLista_ = 0;
  DbEdHist->setText(QString::number(historia));
  DbEdHist->setFocus();
  // Called directly so the patient loads now, without waiting for the field to lose focus.
  SalirHistoria();
}

void Tfagapunte::Buscar(int tipo) {
  // Indexed by `tipo`: 0 surnames, 1 birth date, 2 DNI. This is the menu order and F1–F3 minus F1.
  static const TBusquedaPaciente kTipos[3] = {TBusquedaPaciente::Apellidos, TBusquedaPaciente::FechaNacimiento,
                                              TBusquedaPaciente::Dni};
  EligePaciente(BuscarPaciente(this, kTipos[tipo]));
}

bool Tfagapunte::eventFilter(QObject* o, QEvent* e) {
  if (o == DbEdHist && e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if (k >= Qt::Key_F1 && k <= Qt::Key_F3) {
      Guarded([this, k] { Buscar(k - Qt::Key_F1); });
      // Consumed, so the key never reaches the edit.
      return true;
    }
  }
  // Leaving a field: not when another window (a message, a look-up) takes the focus.
  const bool sale = e->type() == QEvent::FocusOut && isVisible() &&
                    static_cast<QFocusEvent*>(e)->reason() != Qt::ActiveWindowFocusReason &&
                    static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason;
  if (o == DbEdHist && sale) Guarded([this] { SalirHistoria(); });
  // An out-of-range hour (0–23) or minute (0–59) only beeps and refocuses. The text stays, and
  // Guardar checks it again.
  if ((o == EdHora || o == EdMin) && sale) {
    auto* ed = static_cast<TklEditNum*>(o);
    const int v = StrToIntZero(ed->text().trimmed());
    if (v < 0 || v > (o == EdHora ? 23 : 59)) {
      QApplication::beep();
      // Queued, so focus is taken back after the focus move now under way has finished.
      QMetaObject::invokeMethod(ed, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    }
  }
  // Every event still goes on to the base class, including the filtered focus-outs.
  return QDialog::eventFilter(o, e);
}

void Tfagapunte::Guardar() {
  // Any one of name, first or second surname is enough.
  if (DbEdNombre->text().isEmpty() && DbEdApp1->text().isEmpty() && DbEdApp2->text().isEmpty()) {
    MsgInfo(QStringLiteral("No se puede guardar una cita sin nombre de paciente.\n\nIntroduzca el nombre o clique el "
                           "botón \"Salir\"."));
    return;
  }
  const QString h = EdHora->text().trimmed(), m = EdMin->text().trimmed();
  if (h.isEmpty() || m.isEmpty()) {
    MsgInfo(QStringLiteral("No se puede guardar una cita sin hora o minutos.") + kFalloHora);
    return;
  }
  bool okh = false, okm = false;
  // toInt needs the whole text to be a number, so "7a" fails here even though the field may show
  // it.
  const int hora = h.toInt(&okh), minuto = m.toInt(&okm);
  // Checked again here: leaving the field is not the only way to the button.
  if (!okh || !okm || hora < 0 || minuto < 0 || hora > 23 || minuto > 59) {
    MsgInfo(QStringLiteral("La hora o los minutos son incorrectos.") + kFalloHora);
    return;
  }
  TApunte a = Recoge();
  // A false result from TestSegundaVisita stops the save without a message from this method.
  if (!TestSegundaVisita(dm_, a.Historia, a.Seguro, this, nuevo_, DtFecha->date(), a.IdAgenda)) return;
  // Held by pointer so it can be dropped before any message box.
  auto hg = std::make_unique<HourGlass>();
  // Date and time are always set from the checked values, also inside the schedule, where the
  // disabled controls still hold the slot's values.
  a.HoraIni = IntToStrZero(hora, 2);
  a.MinIni = IntToStrZero(minuto, 2);
  a.Fecha = DtFecha->date();
  QString error;
  bool ocupado = false;
  if (nuevo_) {
    // A slot of the schedule is taken inside the insert; one out of schedule is where the user puts it.
    if (!dm_.InsertaApunte(a, &error, !swFueraDeHorario, &ocupado) && a.Id == 0) {
      hg.reset();
      if (ocupado) {
        MsgAtencion(QStringLiteral("Este hueco ya ha sido ocupado por otro usuario o desde otra pestaña de la agenda."));
        swHuecoOcupado = true;
        // Closed with reject, so Modificado stays 0 and the opener rebuilds from swHuecoOcupado.
        reject();
      } else {
        MsgAtencion(error);
      }
      return;
    }
  } else {
    // The row before the call, kept to see whether GuardaApunte stamped it.
    const TApunte antes = a;
    // A failure that wrote nothing means the row changed or disappeared since original_ was read.
    if (!dm_.GuardaApunte(a, original_, &error) && !Escrito(antes, a)) {  // changed or deleted meanwhile
      hg.reset();
      MsgAtencion(error);
      swConflicto = true;
      reject();
      return;
    }
    // Success without a new stamp: nothing differed from original_, so the dialog closes and
    // Modificado stays 0.
    if (!Escrito(antes, a)) {  // nothing changed
      accept();
      return;
    }
  }
  // Stored; a web row that could not be queued is said, the appointment stays.
  if (!error.isEmpty()) MsgAtencion(error);
  apunte_ = a;
  original_ = a;
  // The saved id tells the opener what to refresh.
  Modificado = a.Id;
  accept();
}

void Tfagapunte::EnviarSms() {
  if (nuevo_) {
    MsgInfo(QStringLiteral("Debe guardar la cita antes de poder enviar un sms"));
    return;
  }
  // No SMS user in the configuration means sending is not set up.
  if (klConfig->Sms.Usu.isEmpty()) {
    ShowMessage(QStringLiteral("No tiene configurado el envio de sms.\n\n"), QStringLiteral("Info SMS"),
                MsgIcon::Information);
    return;
  }
  const QString numero = CompruebaMovil(DbEdMovil->text(), true);
  // An empty result from CompruebaMovil stops here.
  if (numero.isEmpty()) return;
  TfSmsUno f(this);
  f.ParamTel = numero;
  // Tagged with the history and the appointment id, which VerSms finds again under "AG".
  f.ParamTIPO = QStringLiteral("AG1");
  f.ParamIDTIPO1 = StrToIntZero(DbEdHist->text().trimmed());
  f.ParamIDTIPO2 = 0;
  f.ParamIDTIPO3 = apunte_.Id;
  f.exec();
  // The sent mark is written once: only after a send the dialog reports as done, and only when
  // original_ doesn't have it yet.
  if (!f.ParamswResultado || original_.SmsEnviado != 0) return;
  TApunte a = original_;
  a.SmsEnviado = 1;
  QString error;
  // Saved against original_, not the controls, so unsaved edits in the form are not stored here.
  const bool ok = dm_.GuardaApunte(a, original_, &error);
  if (!ok) MsgAtencion(error);
  if (!Escrito(original_, a)) return;
  // Only the mark and the new stamp go into apunte_, so a later Guardar keeps the user's edits.
  // original_ takes the new stamp so that Guardar does not see its own write as a conflict.
  apunte_.SmsEnviado = 1, apunte_.UsrMod = a.UsrMod, apunte_.FecMod = a.FecMod;
  original_ = a;
  // Set even though the dialog stays open, so the opener refreshes if the user then leaves.
  Modificado = a.Id;
}

void Tfagapunte::VerSms() {
  if (nuevo_) {
    MsgInfo(QStringLiteral("Debe guardar la cita antes de poder ver los sms enviados"));
    return;
  }
  // "AG": the appointment's single and bulk SMS alike.
  Tfsmsver w(this);
  w.setWindowTitle(QStringLiteral("SMS enviados a la cita de ") + DbEdNombre->text() + QLatin1Char(' ') +
                   DbEdApp1->text() + QLatin1Char(' ') + DbEdApp2->text());
  w.ParamTIPO = QStringLiteral("AG");
  w.ParamIDTIPO3 = apunte_.Id;
  w.exec();
}

void Tfagapunte::VerEmail() {
  if (nuevo_) {
    MsgInfo(QStringLiteral("Debe guardar la cita antes de poder ver los correos electrónicos enviados"));
    return;
  }
  TfAgEmailVer(apunte_.Id, this).exec();
}

void Tfagapunte::CopiarPoliza() {
  // An empty policy copies nothing.
  if (EdPoliza->text().trimmed().isEmpty()) return;
  EdPoliza->selectAll();
  QApplication::clipboard()->setText(EdPoliza->text());
  MsgAtencion(QStringLiteral("Póliza copiada al portapapeles."), MsgIcon::Information);
}
