/*
 * Dialog to maintain the agendas the logged-in user can reach: a list of agendas, then pages for
 * who may use the selected one, its fixed weekly schedule, its dated exceptions on a month
 * calendar and its observations. Choosing an agenda reads it into agenda_ and refills the pages
 * from it; edits are tracked in accesosCambiados_ and fijoCambiado_, while cargando_ keeps the
 * change signals quiet during loads done by the code. Leaving the users or fixed-schedule page, or
 * closing the dialog, asks whether to save, and changed observations are saved without asking when
 * leaving their page, choosing another agenda or closing. Every successful save sets swRecargar.
 */
#include "agenda/tfagmantagendas.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "agenda/tdma.h"
#include "agenda/tfagaleatorios.h"
#include "agenda/tfrcalendario.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"

namespace {

// Background colours of the month calendar; CargaMes paints cells with them and the legend on the
// page shows the same four.
const QColor kAmarillo(0xFF, 0xFF, 0x00), kRojo(0xFF, 0x00, 0x00), kVerde(0x00, 0xFF, 0x00), kNaranja(0xFF, 0x74, 0x00);

using Bloque = TdmAgendas::Bloque;

// The start, end and interval editors of one block, named with the given prefix plus Ini, Fin and
// Int so every day and block gets its own object name, for example D1MIni.
TfagMantagendas::Horas HacerHoras(QWidget* parent, const QString& nombre) {
  TfagMantagendas::Horas h;
  h.ini = Named(new QTimeEdit(parent), nombre + "Ini");
  h.fin = Named(new QTimeEdit(parent), nombre + "Fin");
  for (QTimeEdit* t : {h.ini, h.fin}) t->setDisplayFormat(QStringLiteral("HH:mm"));
  h.intervalo = Named(new QComboBox(parent), nombre + "Int");
  h.intervalo->addItems(TdmAgendas::Intervalos());
  h.intervalo->setMaxVisibleItems(15);
  return h;
}

// "desde", "hasta", "intervalo" of one block on a row of the grid.
void PonHoras(QGridLayout* g, int fila, const QString& titulo, const TfagMantagendas::Horas& h) {
  g->addWidget(new QLabel(titulo), fila, 0);
  g->addWidget(new QLabel(QStringLiteral("desde")), fila, 1);
  g->addWidget(h.ini, fila, 2);
  g->addWidget(new QLabel(QStringLiteral("hasta")), fila, 3);
  g->addWidget(h.fin, fila, 4);
  g->addWidget(new QLabel(QStringLiteral("intervalo")), fila, 5);
  g->addWidget(h.intervalo, fila, 6);
}

void Escribe(const TfagMantagendas::Horas& h, const Bloque& b) {
  h.ini->setTime(b.ini);
  h.fin->setTime(b.fin);
  // An interval outside the list shows as it is stored.
  const QString t = b.intervalo.size() == 1 ? "0" + b.intervalo : b.intervalo;
  // A one-character interval is padded first, so "5" becomes "05"; a value the list lacks is
  // appended to this combo so that setCurrentText can select it.
  if (h.intervalo->findText(t) < 0) h.intervalo->addItem(t);
  h.intervalo->setCurrentText(t);
}

Bloque Lee(const TfagMantagendas::Horas& h) {
  Bloque b;
  b.ini = h.ini->time();
  b.fin = h.fin->time();
  // The interval is read back as the combo shows it, so a padded value is saved in its padded
  // form.
  b.intervalo = h.intervalo->currentText();
  return b;
}

void Habilita(const TfagMantagendas::Horas& h, bool si) {
  for (QWidget* w : std::initializer_list<QWidget*>{h.ini, h.fin, h.intervalo}) w->setEnabled(si);
}

QLabel* Leyenda(QWidget* parent, const QString& texto, const QColor& color) {
  auto* l = new QLabel(texto, parent);
  // Without auto-fill the label would not paint the Window colour of its palette.
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, color);
  l->setPalette(p);
  return l;
}

}  // namespace

TfagMantagendas::TfagMantagendas(QWidget* parent) : QDialog(parent) {
  setObjectName("TfagMantagendas");
  PageControl1 = Named(new QTabWidget(this), "PageControl1");

  // "Agendas"
  TsAgendas = Named(new QWidget, "TsAgendas");
  GbAgendas = Named(new QGroupBox(TsAgendas), "GbAgendas");
  DBGridAgendas = Named(new QTableWidget(0, 1, GbAgendas), "DBGridAgendas");
  DBGridAgendas->setHorizontalHeaderLabels({QStringLiteral("Agenda")});
  DBGridAgendas->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  DBGridAgendas->verticalHeader()->hide();
  DBGridAgendas->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGridAgendas->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGridAgendas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  (new QVBoxLayout(GbAgendas))->addWidget(DBGridAgendas);
  auto* notaAgendas = new QLabel(QStringLiteral("Si necesita acceder a una agenda que no aparece a continuación, contacte con "
                                                "el Administrador para que este le de acceso."),
                                 TsAgendas);
  notaAgendas->setWordWrap(true);
  auto* layAg = new QVBoxLayout(TsAgendas);
  layAg->addWidget(notaAgendas);
  layAg->addWidget(GbAgendas, 1);

  // "Usuarios"
  TsUsuarios = Named(new QWidget, "TsUsuarios");
  LbUsuarios = Named(new QLabel(TsUsuarios), "LbUsuarios");
  ClbUsuarios = Named(new QListWidget(TsUsuarios), "ClbUsuarios");
  ClbUsuarios->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Each context-menu action passes its mode to CheckListSetAll for the user list.
  const std::pair<const char*, int> marcas[] = {{"Marcar Todos", 1}, {"Desmarcar Todos", 0}, {"Invertir seleccion", 2}};
  for (const auto& [texto, modo] : marcas) {
    auto* a = new QAction(QString::fromUtf8(texto), ClbUsuarios);
    connect(a, &QAction::triggered, this, [this, modo] { CheckListSetAll(ClbUsuarios, modo); });
    ClbUsuarios->addAction(a);
  }
  BbGuardaAccesos = MakePushButton(TsUsuarios, "BbGuardaAccesos", QStringLiteral("Guardar cambios"));
  auto* layUs = new QVBoxLayout(TsUsuarios);
  layUs->addWidget(LbUsuarios);
  layUs->addWidget(ClbUsuarios, 1);
  layUs->addWidget(BbGuardaAccesos, 0, Qt::AlignRight);

  // "Horario fijo"
  TsHorarioFijo = Named(new QWidget, "TsHorarioFijo");
  auto* layFijo = new QGridLayout(TsHorarioFijo);
  // One row per weekday, n from 0 to 6: the day's check box in column 0 and a panel with its
  // morning and afternoon rows in column 1, which the check box shows or hides.
  for (int n = 0; n < 7; ++n) {
    CbDia[size_t(n)] = Named(new QCheckBox(DayName(n + 1), TsHorarioFijo), QStringLiteral("CbDia%1").arg(n + 1));
    PnDia[size_t(n)] = Named(new QWidget(TsHorarioFijo), QStringLiteral("PnDia%1").arg(n + 1));
    FijoManana[size_t(n)] = HacerHoras(PnDia[size_t(n)], QStringLiteral("D%1M").arg(n + 1));
    FijoTarde[size_t(n)] = HacerHoras(PnDia[size_t(n)], QStringLiteral("D%1T").arg(n + 1));
    auto* g = new QGridLayout(PnDia[size_t(n)]);
    g->setContentsMargins(0, 0, 0, 0);
    PonHoras(g, 0, QStringLiteral("Mañana"), FijoManana[size_t(n)]);
    PonHoras(g, 1, QStringLiteral("Tarde"), FijoTarde[size_t(n)]);
    layFijo->addWidget(CbDia[size_t(n)], n, 0, Qt::AlignTop);
    layFijo->addWidget(PnDia[size_t(n)], n, 1);
  }
  BbGuardarHorario = MakePushButton(TsHorarioFijo, "BbGuardarHorario", QStringLiteral("Guardar cambios"));
  layFijo->addWidget(BbGuardarHorario, 7, 1, Qt::AlignRight);
  // The empty stretch row keeps the days packed at the top.
  layFijo->setRowStretch(8, 1);

  // "Horario aleatorio"
  TsAleatorio = Named(new QWidget, "TsAleatorio");
  frCal = new TfrCalendario(TsAleatorio);
  BbNuevo = MakePushButton(TsAleatorio, "BbNuevo", QStringLiteral("Nuevo rango de fechas"));
  BbVer = MakePushButton(TsAleatorio, "BbVer", QStringLiteral("Ver"));
  BbGuardar = MakePushButton(TsAleatorio, "BbGuardar", QStringLiteral("Guardar"));
  BbCancelar = MakePushButton(TsAleatorio, "BbCancelar", QStringLiteral("Cancelar"));
  PnFechas = Named(new QGroupBox(QStringLiteral("Fechas"), TsAleatorio), "PnFechas");
  DtpDesde = Named(new QDateEdit(PnFechas), "DtpDesde");
  DtpHasta = Named(new QDateEdit(PnFechas), "DtpHasta");
  for (QDateEdit* d : {DtpDesde, DtpHasta}) {
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
  }
  auto* layFechas = new QFormLayout(PnFechas);
  layFechas->addRow(QStringLiteral("Desde"), DtpDesde);
  layFechas->addRow(QStringLiteral("Hasta"), DtpHasta);
  PnDias = Named(new QGroupBox(QStringLiteral("Seleccione los días"), TsAleatorio), "PnDias");
  auto* layDias = new QVBoxLayout(PnDias);
  for (int n = 0; n < 7; ++n) {
    CbAl[size_t(n)] = Named(new QCheckBox(DayName(n + 1), PnDias), QStringLiteral("CbAl%1").arg(n + 1));
    layDias->addWidget(CbAl[size_t(n)]);
  }
  RgOpcion = Named(new QGroupBox(QStringLiteral("Seleccione una opción"), TsAleatorio), "RgOpcion");
  RbNoPasa = Named(new QRadioButton(QStringLiteral("No pasa consulta"), RgOpcion), "RbNoPasa");
  RbSiPasa = Named(new QRadioButton(QStringLiteral("Si pasa consulta"), RgOpcion), "RbSiPasa");
  auto* layOp = new QVBoxLayout(RgOpcion);
  layOp->addWidget(RbNoPasa);
  layOp->addWidget(RbSiPasa);
  PnHorario = Named(new QGroupBox(QStringLiteral("Horario"), TsAleatorio), "PnHorario");
  AlManana = HacerHoras(PnHorario, QStringLiteral("AlM"));
  AlTarde = HacerHoras(PnHorario, QStringLiteral("AlT"));
  auto* layHor = new QGridLayout(PnHorario);
  PonHoras(layHor, 0, QStringLiteral("Mañana"), AlManana);
  PonHoras(layHor, 1, QStringLiteral("Tarde"), AlTarde);
  auto* leyenda = new QVBoxLayout;
  leyenda->addWidget(Leyenda(TsAleatorio, QStringLiteral("Fondo amarillo : Consulta de horario fijo"), kAmarillo));
  leyenda->addWidget(Leyenda(TsAleatorio, QStringLiteral("Fondo rojo : Dia festivo"), kRojo));
  leyenda->addWidget(Leyenda(TsAleatorio, QStringLiteral("Fondo verde : pasa consulta (aleatorio)"), kVerde));
  leyenda->addWidget(Leyenda(TsAleatorio, QStringLiteral("Fondo naranja : no pasa consulta (aleatorio)"), kNaranja));
  auto* izq = new QVBoxLayout;
  izq->addWidget(frCal);
  izq->addLayout(leyenda);
  izq->addWidget(BbNuevo);
  izq->addWidget(BbVer);
  izq->addStretch();
  auto* der = new QVBoxLayout;
  der->addWidget(PnFechas);
  der->addWidget(PnDias);
  der->addWidget(RgOpcion);
  der->addWidget(PnHorario);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(BbGuardar);
  botones->addWidget(BbCancelar);
  der->addLayout(botones);
  der->addStretch();
  auto* layAl = new QHBoxLayout(TsAleatorio);
  layAl->addLayout(izq);
  layAl->addLayout(der, 1);
  // Entries of the calendar's right-click menu; PulsaDia shows only those EntradasMenu picks for
  // the clicked day.
  PumDia = Named(new QMenu(this), "PumDia");
  miNoPasa = Named(PumDia->addAction(QStringLiteral("No pasa consulta")), "miNoPasa");
  miPasaOtro = Named(PumDia->addAction(QStringLiteral("Pasa consulta con otro horario")), "miPasaOtro");
  miPasa = Named(PumDia->addAction(QStringLiteral("Pasa consulta")), "miPasa");
  miEliminar = Named(PumDia->addAction(QStringLiteral("Eliminar")), "miEliminar");

  // "Observaciones"
  TsObs = Named(new QWidget, "TsObs");
  MemoObs = Named(new QPlainTextEdit(TsObs), "MemoObs");
  auto* layObs = new QVBoxLayout(TsObs);
  layObs->addWidget(MemoObs, 1);
  layObs->addWidget(new QLabel(QStringLiteral("Estas observaciones se muestran en la esquina inferior derecha de la pantalla "
                                              "cuando seleccionan esta agenda."),
                               TsObs));

  PageControl1->addTab(TsAgendas, QStringLiteral("Agendas"));
  PageControl1->addTab(TsUsuarios, QStringLiteral("Usuarios"));
  PageControl1->addTab(TsHorarioFijo, QStringLiteral("Horario fijo"));
  PageControl1->addTab(TsAleatorio, QStringLiteral("Horario aleatorio"));
  PageControl1->addTab(TsObs, QStringLiteral("Observaciones"));
  (new QVBoxLayout(this))->addWidget(PageControl1);
  ResizeWithinScreen(this, QSize(820, 620));

  // Changes enable the saves.
  connect(ClbUsuarios, &QListWidget::itemChanged, this, [this] {
    if (cargando_) return;
    accesosCambiados_ = true;
    BbGuardaAccesos->setEnabled(true);
  });
  const auto cambioFijo = [this] {
    if (cargando_) return;
    fijoCambiado_ = true;
    BbGuardarHorario->setEnabled(true);
  };
  for (int n = 0; n < 7; ++n) {
    connect(CbDia[size_t(n)], &QCheckBox::toggled, this, [this, n, cambioFijo](bool on) {
      // The panel follows the check box even during loads, since its visibility is set before the
      // cargando_ test in cambioFijo.
      PnDia[size_t(n)]->setVisible(on);
      cambioFijo();
    });
    for (const Horas& h : {FijoManana[size_t(n)], FijoTarde[size_t(n)]}) {
      connect(h.ini, &QTimeEdit::timeChanged, this, cambioFijo);
      connect(h.fin, &QTimeEdit::timeChanged, this, cambioFijo);
      connect(h.intervalo, &QComboBox::currentTextChanged, this, cambioFijo);
    }
  }
  connect(BbGuardaAccesos, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardaAccesosClick(); }); });
  connect(BbGuardarHorario, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarHorarioClick(); }); });
  connect(DBGridAgendas, &QTableWidget::currentCellChanged, this, [this](int fila) {
    // The row is -1 when the grid loses its current cell; that, rows beyond agendas_ and loads
    // done by the code are ignored.
    if (cargando_ || fila < 0 || fila >= agendas_.size()) return;
    Guarded([this, fila] { SeleccionaAgenda(agendas_[fila].id); });
  });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) { Guarded([this, i] { CambiaPagina(i); }); });
  connect(frCal, &TfrCalendario::MesCambiado, this, [this] { Guarded([this] { CargaMes(); }); });
  connect(frCal, &TfrCalendario::CeldaPulsada, this, [this](Qt::MouseButton b) {
    Guarded([this, b] { PulsaDia(frCal->dtFechaSeleccionada, b); });
  });
  // Finishing the start date copies it into the end date, so a single day needs one edit.
  connect(DtpDesde, &QDateEdit::editingFinished, this, [this] { DtpHasta->setDate(DtpDesde->date()); });
  connect(RbSiPasa, &QRadioButton::toggled, this, [this](bool si) {
    // Only the new-range form hides the hours with the option; the single-day forms show the panel
    // themselves.
    if (rango_) PnHorario->setVisible(si);
  });
  connect(BbNuevo, &QPushButton::clicked, this, [this] { BbNuevoClick(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarClick(); }); });
  connect(BbCancelar, &QPushButton::clicked, this, [this] { BbCancelarClick(); });
  connect(BbVer, &QPushButton::clicked, this, [this] { Guarded([this] { BbVerClick(); }); });
  connect(miNoPasa, &QAction::triggered, this, [this] { Guarded([this] { miNoPasaClick(); }); });
  connect(miPasa, &QAction::triggered, this, [this] { miPasaClick(); });
  connect(miPasaOtro, &QAction::triggered, this, [this] { miPasaOtroClick(); });
  connect(miEliminar, &QAction::triggered, this, [this] { Guarded([this] { miEliminarClick(); }); });

  // Without the rights, the pages show and do not change.
  if (!TdmAgendas::PermisoUsuarios()) {
    ClbUsuarios->setEnabled(false);
    BbGuardaAccesos->hide();
  }
  // Schedule rights also govern the calendar's new range and hours, and PulsaDia checks them again
  // before offering its menu.
  if (!TdmAgendas::PermisoHorarios()) {
    BbGuardarHorario->hide();
    for (int n = 0; n < 7; ++n) {
      CbDia[size_t(n)]->setEnabled(false);
      Habilita(FijoManana[size_t(n)], false);
      Habilita(FijoTarde[size_t(n)], false);
    }
    BbNuevo->hide();
    Habilita(AlManana, false);
    Habilita(AlTarde, false);
  }
  // Starts in browsing state, with the edit form hidden.
  RestauraBotones();
  const QDate hoy = QDate::currentDate();
  frCal->InitMes(hoy.month(), hoy.year());
  // Last, because choosing the first agenda fills the pages and relies on every widget and
  // connection made above.
  Guarded([this] { CargaAgendas(); });
}

TfagMantagendas::~TfagMantagendas() = default;

void TfagMantagendas::CargaAgendas() {
  GbAgendas->setTitle(QStringLiteral("Agendas a las que tiene acceso ") + klConfig->Usuario.Nombre);
  agendas_ = TdmAgendas::AgendasUsuario(klConfig->Usuario.Id);
  // cargando_ keeps currentCellChanged from selecting each row as it is filled.
  cargando_ = true;
  DBGridAgendas->setRowCount(int(agendas_.size()));
  for (int r = 0; r < agendas_.size(); ++r) DBGridAgendas->setItem(r, 0, new QTableWidgetItem(agendas_[r].nombre));
  cargando_ = false;
  const bool hay = !agendas_.isEmpty();
  if (!hay)
    GbAgendas->setTitle(QStringLiteral("No tiene acceso a ninguna agenda. El médico titular de la agenda correspondiente "
                                       "debe autorizarle."));
  // With no agenda every page but the first is hidden.
  for (int i = 1; i < PageControl1->count(); ++i) PageControl1->setTabVisible(i, hay);
  if (hay) {
    DBGridAgendas->selectRow(0);
    SeleccionaAgenda(agendas_[0].id);
  }
}

void TfagMantagendas::SeleccionaAgenda(int id) {
  // Pending observations belong to the agenda still in agenda_, so they are saved before it is
  // replaced.
  GuardaObsSiCambia();
  agenda_ = TdmAgendas::LeeAgenda(id);
  for (int r = 0; r < agendas_.size(); ++r)
    if (agendas_[r].id == id && DBGridAgendas->currentRow() != r) {
      cargando_ = true;
      DBGridAgendas->selectRow(r);
      cargando_ = false;
    }
  MuestraAgenda();
}

void TfagMantagendas::MuestraAgenda() {
  setWindowTitle(QStringLiteral("Agenda de ") + agenda_.nombre);
  LbUsuarios->setText(QStringLiteral("Usuarios que tienen acceso a la agenda de ") + agenda_.nombre);
  BbGuardaAccesos->setEnabled(false);
  accesosCambiados_ = false;
  cargando_ = true;
  MemoObs->setPlainText(agenda_.obs);
  cargando_ = false;
  // The fixed schedule and the users are refilled here; the month calendar is loaded when its page
  // is entered.
  MuestraHorarioFijo();
  CargaUsuarios();
}

void TfagMantagendas::CargaUsuarios() {
  const QList<int> con = TdmAgendas::Accesos(agenda_.id);
  cargando_ = true;
  ClbUsuarios->clear();
  for (const TdmAgendas::Persona& p : TdmAgendas::UsuariosActivos()) {
    // Each active user becomes a checkable item holding its id under Qt::UserRole, ticked when it
    // is among the agenda's accesses; BbGuardaAccesosClick reads the ids back from there.
    auto* it = new QListWidgetItem(p.nombre, ClbUsuarios);
    it->setData(Qt::UserRole, p.id);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(con.contains(p.id) ? Qt::Checked : Qt::Unchecked);
  }
  cargando_ = false;
  BbGuardaAccesos->setEnabled(false);
  accesosCambiados_ = false;
}

void TfagMantagendas::MuestraHorarioFijo() {
  cargando_ = true;
  for (int n = 0; n < 7; ++n) {
    const TdmAgendas::Dia& d = agenda_.dias[size_t(n)];
    CbDia[size_t(n)]->setChecked(d.trabaja);
    // Set directly as well, because setChecked with the value already shown emits no toggled and
    // the panel would keep its old visibility.
    PnDia[size_t(n)]->setVisible(d.trabaja);
    Escribe(FijoManana[size_t(n)], d.manana);
    Escribe(FijoTarde[size_t(n)], d.tarde);
  }
  cargando_ = false;
  fijoCambiado_ = false;
  BbGuardarHorario->setEnabled(false);
}

void TfagMantagendas::LeeHorarioFijo(TdmAgendas::Agenda& a) const {
  // All seven days are read, hours included, whether or not the day is ticked.
  for (int n = 0; n < 7; ++n) {
    TdmAgendas::Dia& d = a.dias[size_t(n)];
    d.trabaja = CbDia[size_t(n)]->isChecked();
    d.manana = Lee(FijoManana[size_t(n)]);
    d.tarde = Lee(FijoTarde[size_t(n)]);
  }
}

void TfagMantagendas::CambiaPagina(int indice) {
  // paginaActual_ still holds the page being left, so its unsaved changes are settled before it is
  // updated.
  CompruebaCambios(paginaActual_);
  if (paginaActual_ == PageControl1->indexOf(TsObs)) GuardaObsSiCambia();
  paginaActual_ = indice;
  // The page entered is refilled from the stored data; the random-schedule page also returns to
  // the current month.
  if (indice == PageControl1->indexOf(TsUsuarios)) CargaUsuarios();
  if (indice == PageControl1->indexOf(TsHorarioFijo)) MuestraHorarioFijo();
  if (indice == PageControl1->indexOf(TsAleatorio)) {
    const QDate hoy = QDate::currentDate();
    frCal->InitMes(hoy.month(), hoy.year());
    CargaMes();
  }
}

void TfagMantagendas::CompruebaCambios(int pagina) {
  // Both the flag and the enabled button must hold; at most one of the two results is true, since
  // the page is either the users page or the fixed-schedule page.
  const bool usuarios = pagina == PageControl1->indexOf(TsUsuarios) && BbGuardaAccesos->isEnabled() && accesosCambiados_;
  const bool fijo = pagina == PageControl1->indexOf(TsHorarioFijo) && BbGuardarHorario->isEnabled() && fijoCambiado_;
  if (!usuarios && !fijo) return;
  const int r = ShowMessage(QStringLiteral("Tiene cambios sin guardar\n\n¿ Desea guardar los cambios antes de salir ?"),
                            QStringLiteral("Info"), MsgIcon::Question, mbYes | mbNo);
  // Yes saves the page; No throws the edits away by reloading the stored copy.
  if (r == mbYes) {
    usuarios ? BbGuardaAccesosClick() : BbGuardarHorarioClick();
    return;
  }
  // No: the copy is shown again as stored.
  usuarios ? CargaUsuarios() : MuestraHorarioFijo();
}

void TfagMantagendas::BbGuardaAccesosClick() {
  QList<int> usuarios;
  // Collects the ids of the ticked users, in list order.
  for (int i = 0; i < ClbUsuarios->count(); ++i)
    if (ClbUsuarios->item(i)->checkState() == Qt::Checked) usuarios << ClbUsuarios->item(i)->data(Qt::UserRole).toInt();
  QString error;
  if (!TdmAgendas::GuardaAccesos(agenda_.id, usuarios, &error)) {
    MsgError(error);
    return;
  }
  BbGuardaAccesos->setEnabled(false);
  accesosCambiados_ = false;
  swRecargar = true;
}

void TfagMantagendas::BbGuardarHorarioClick() {
  // Works on a copy, so agenda_ changes only when the database accepts the schedule; a refusal is
  // shown as a warning and the edits stay on screen.
  TdmAgendas::Agenda a = agenda_;
  LeeHorarioFijo(a);
  QString error;
  if (!TdmAgendas::GuardaHorarioFijo(a, &error)) {
    ShowMessage(error, QStringLiteral("Atención"), MsgIcon::Warning);
    return;
  }
  agenda_ = a;
  fijoCambiado_ = false;
  BbGuardarHorario->setEnabled(false);
  swRecargar = true;
}

void TfagMantagendas::GuardaObsSiCambia() {
  // Nothing to do before an agenda is loaded (id 0) or when the text is unchanged.
  if (agenda_.id == 0 || MemoObs->toPlainText() == agenda_.obs) return;
  QString error;
  if (!TdmAgendas::GuardaObs(agenda_.id, MemoObs->toPlainText(), &error)) {
    MsgError(error);
    return;
  }
  // Reread after the save so later comparisons use the text as stored.
  agenda_.obs = TdmAgendas::LeeAgenda(agenda_.id).obs;
  swRecargar = true;
}

// --- "Horario aleatorio" ----------------------------------------------------------------------

bool TfagMantagendas::CeldaDe(const QDate& fecha, int* i, int* j) const {
  // Only dates of the month the calendar shows have a cell; the grid is searched over 1-based rows
  // 1..6 and columns 1..7 for the cell whose Dia is the date's day, and its position is written to
  // i and j.
  if (fecha.month() != frCal->Mes || fecha.year() != frCal->Ano) return false;
  for (int a = 1; a <= 6; ++a)
    for (int b = 1; b <= 7; ++b)
      if (frCal->Calendario[size_t(a)][size_t(b)].Dia == fecha.day()) {
        *i = a, *j = b;
        return true;
      }
  return false;
}

QString TfagMantagendas::Estado(const QDate& fecha) const {
  // A day's state is the text CargaMes wrote in its cell; dates outside the shown month give an
  // empty string.
  int i = 0, j = 0;
  return CeldaDe(fecha, &i, &j) ? frCal->Calendario[size_t(i)][size_t(j)].Texto : QString();
}

void TfagMantagendas::CargaMes() {
  TfrCalendario& fr = *frCal;
  // Clears the cells and horas_, then paints in two passes: the fixed weekdays, then the stored
  // rows of the month.
  fr.InitMes(fr.Mes, fr.Ano);
  horas_ = {};
  const QDate uno(fr.Ano, fr.Mes, 1), ultimo = uno.addMonths(1).addDays(-1);
  for (QDate d = uno; d <= ultimo; d = d.addDays(1)) {
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so subtracting one indexes dias: a
    // Wednesday reads dias[2].
    const TdmAgendas::Dia& fijo = agenda_.dias[size_t(d.dayOfWeek() - 1)];
    if (!fijo.trabaja) continue;
    int i = 0, j = 0;
    // Every date of this loop lies in the shown month, so its cell is found.
    CeldaDe(d, &i, &j);
    TDiac& c = fr.Calendario[size_t(i)][size_t(j)];
    c.Texto = QStringLiteral("FIJO");
    c.Fondo = kAmarillo;
    // horas_ shares the cell indices and keeps the morning and afternoon blocks that PulsaDia
    // shows.
    horas_[size_t(i)][size_t(j)] = {fijo.manana, fijo.tarde};
  }
  // Holidays first, then the agenda's rows: a dated row decides over a holiday.
  for (const TdmAgendas::Fila& f : TdmAgendas::FilasMes(agenda_.id, uno, ultimo)) {
    int i = 0, j = 0;
    if (!CeldaDe(f.fecha, &i, &j)) continue;
    TDiac& c = fr.Calendario[size_t(i)][size_t(j)];
    // A row with agenda 0 is a holiday: red with white text, and it keeps no hours.
    if (f.agenda == 0) {
      c.Texto = QStringLiteral("FESTIVO");
      c.Fondo = kRojo;
      c.FontColor = Qt::white;
      continue;
    }
    // Otherwise the row's viene value becomes the cell text: S paints green and keeps the row's
    // hours, any other value paints orange; the row id is kept for editing or deleting.
    c.Texto = f.viene;
    c.id = f.id;
    c.Fondo = f.viene == QLatin1String("S") ? kVerde : kNaranja;
    c.FontColor = Qt::black;
    if (f.viene == QLatin1String("S")) horas_[size_t(i)][size_t(j)] = {f.manana, f.tarde};
  }
  // Repaints the grid and hides the hours panel left over from a previous day.
  fr.SgCal->viewport()->update();
  PnHorario->hide();
}

void TfagMantagendas::MuestraPanelHorario(const QDate& fecha, const Bloque& m, const Bloque& t, bool activo) {
  PnHorario->setTitle(QStringLiteral("Horario ") + TextoFechaDia(fecha));
  Escribe(AlManana, m);
  Escribe(AlTarde, t);
  // With activo false the hours are shown for reading only.
  PnHorario->setEnabled(activo);
  PnHorario->show();
}

void TfagMantagendas::PulsaDia(const QDate& fecha, Qt::MouseButton boton) {
  // Clicks are ignored while an edit form is open.
  if (editando_) return;
  int i = 0, j = 0;
  // A click outside the month's days hides the hours panel.
  if (!fecha.isValid() || !CeldaDe(fecha, &i, &j)) {
    PnHorario->hide();
    return;
  }
  const TDiac& c = frCal->Calendario[size_t(i)][size_t(j)];
  // Fixed days and attending days show their hours read-only; any other day hides the panel.
  if (c.Texto == QLatin1String("FIJO") || c.Texto == QLatin1String("S"))
    MuestraPanelHorario(fecha, horas_[size_t(i)][size_t(j)].first, horas_[size_t(i)][size_t(j)].second, false);
  else
    PnHorario->hide();
  // Only a right click by a user with schedule rights opens the menu, after the date and the
  // cell's row id are remembered for the menu's actions.
  if (boton != Qt::RightButton || !TdmAgendas::PermisoHorarios()) return;
  fechaMenu_ = fecha;
  idMenu_ = c.id;
  for (QCheckBox* cb : CbAl) cb->setChecked(true);
  const QList<QAction*> entradas = EntradasMenu();
  for (QAction* a : PumDia->actions()) a->setVisible(entradas.contains(a));
  // Column j - 1 turns the 1-based calendar column into the model's; the menu opens at the centre
  // of the cell.
  PumDia->popup(frCal->SgCal->viewport()->mapToGlobal(frCal->SgCal->visualRect(frCal->SgCal->model()->index(i, j - 1)).center()));
}

QList<QAction*> TfagMantagendas::EntradasMenu() const {
  // Fixed day: not attending, or attending with other hours. Holiday: attending. Attending row:
  // other hours or delete. Not-attending row: delete. Any other day: attending.
  const QString e = Estado(fechaMenu_);
  if (e == QLatin1String("FIJO")) return {miNoPasa, miPasaOtro};
  if (e == QLatin1String("FESTIVO")) return {miPasa};
  if (e == QLatin1String("S")) return {miPasaOtro, miEliminar};
  if (e == QLatin1String("N")) return {miEliminar};
  return {miPasa};
}

void TfagMantagendas::miNoPasaClick() {
  QString error;
  // The month is repainted whether or not the save worked.
  if (!TdmAgendas::NoPasaConsulta(agenda_.id, fechaMenu_, &error)) MsgError(error);
  CargaMes();
}

void TfagMantagendas::miPasaClick() {
  // Opens the single-day form: idEdicion_ -1 asks for a new row, both dates are the clicked day,
  // the option is attending and the hours start blank at 00:00 with interval 30. rango_ false
  // keeps the date, weekday and option groups hidden, and the calendar stays disabled until
  // Guardar or Cancelar.
  idEdicion_ = -1;
  editando_ = true;
  rango_ = false;
  DtpDesde->setDate(fechaMenu_);
  DtpHasta->setDate(fechaMenu_);
  RbSiPasa->setChecked(true);
  for (QCheckBox* cb : CbAl) cb->setChecked(true);
  BbNuevo->hide();
  BbVer->hide();
  BbGuardar->show();
  BbCancelar->show();
  frCal->setEnabled(false);
  MuestraPanelHorario(fechaMenu_, Bloque{QTime(0, 0), QTime(0, 0), "30"}, Bloque{QTime(0, 0), QTime(0, 0), "30"}, true);
  Habilita(AlManana, TdmAgendas::PermisoHorarios());
  Habilita(AlTarde, TdmAgendas::PermisoHorarios());
}

void TfagMantagendas::miPasaOtroClick() {
  miPasaClick();
  int i = 0, j = 0;
  if (!CeldaDe(fechaMenu_, &i, &j)) return;
  // Same form, prefilled with the day's current hours; for an attending row idEdicion_ takes its
  // id so Guardar modifies that row, while a fixed day saves a new row.
  MuestraPanelHorario(fechaMenu_, horas_[size_t(i)][size_t(j)].first, horas_[size_t(i)][size_t(j)].second, true);
  if (Estado(fechaMenu_) == QLatin1String("S")) idEdicion_ = idMenu_;
}

void TfagMantagendas::miEliminarClick() {
  QString error;
  // Only a positive row id deletes anything; the month is reloaded either way.
  if (idMenu_ > 0 && !TdmAgendas::EliminaFechas(agenda_.id, {idMenu_}, &error)) MsgError(error);
  PnHorario->hide();
  CargaMes();
}

void TfagMantagendas::BbNuevoClick() {
  // Opens the range form: dates from today to today, no weekday ticked, option not attending, and
  // the hours panel hidden until the attending option is picked.
  idEdicion_ = -1;
  editando_ = rango_ = true;
  frCal->setEnabled(false);
  BbNuevo->hide();
  BbVer->hide();
  BbGuardar->show();
  BbCancelar->show();
  const QDate hoy = QDate::currentDate();
  DtpDesde->setDate(hoy);
  DtpHasta->setDate(hoy);
  PnFechas->show();
  for (QCheckBox* cb : CbAl) cb->setChecked(false);
  PnDias->show();
  RbNoPasa->setChecked(true);
  RgOpcion->show();
  PnHorario->setTitle(QStringLiteral("Horario"));
  Escribe(AlManana, Bloque{});
  Escribe(AlTarde, Bloque{});
  PnHorario->setEnabled(true);
  PnHorario->hide();
}

void TfagMantagendas::RestauraBotones() {
  // Back to browsing: the form groups hide, Nuevo shows only with schedule rights, the calendar
  // takes clicks again and the edit state resets.
  BbGuardar->hide();
  BbCancelar->hide();
  PnFechas->hide();
  PnDias->hide();
  RgOpcion->hide();
  PnHorario->hide();
  BbNuevo->setVisible(TdmAgendas::PermisoHorarios());
  BbVer->show();
  frCal->setEnabled(true);
  idEdicion_ = -1;
  editando_ = rango_ = false;
}

void TfagMantagendas::BbCancelarClick() { RestauraBotones(); }

void TfagMantagendas::BbGuardarClick() {
  const Bloque m = Lee(AlManana), t = Lee(AlTarde);
  QString error;
  TdmAgendas::Rango r;
  // A positive idEdicion_ modifies that one row; otherwise rows are saved from the dates, the
  // ticked weekdays, the option, the hours and rango_.
  if (idEdicion_ > 0) {
    r = TdmAgendas::ModificaFecha(idEdicion_, m, t, &error);
  } else {
    std::array<bool, 7> dias{};
    for (int n = 0; n < 7; ++n) dias[size_t(n)] = CbAl[size_t(n)]->isChecked();
    r = TdmAgendas::GuardaRango(agenda_.id, DtpDesde->date(), DtpHasta->date(), dias, RbSiPasa->isChecked(), m, t,
                                rango_, nullptr, &error);
  }
  // Validation results keep the form open with the focus on the field at fault; only Hecho closes
  // the form, repaints the month and sets swRecargar.
  switch (r) {
    case TdmAgendas::Rango::Hecho:
      break;
    case TdmAgendas::Rango::FechasAlReves:
      ShowMessage(error, QStringLiteral("Atención"), MsgIcon::Warning);
      DtpDesde->setFocus();
      return;
    case TdmAgendas::Rango::SinHorario:
    case TdmAgendas::Rango::HorarioMal:
      ShowMessage(error, QStringLiteral("Atención"), MsgIcon::Warning);
      AlManana.ini->setFocus();
      return;
    case TdmAgendas::Rango::Fallo:
      MsgError(error);
      return;
  }
  RestauraBotones();
  CargaMes();
  swRecargar = true;
}

void TfagMantagendas::BbVerClick() {
  TfAgAleatorios w(this);
  w.IdAgenda = agenda_.id;
  w.NomAgenda = agenda_.nombre;
  // The list dialog is modal, and the month is reloaded only when it reports a change.
  w.exec();
  if (w.swModificado) CargaMes();
}

void TfagMantagendas::done(int r) {
  // Every way of closing passes here, so unsaved users or schedule on the current page are offered
  // for saving and changed observations are saved before the dialog goes.
  CompruebaCambios(PageControl1->currentIndex());
  GuardaObsSiCambia();
  QDialog::done(r);
}
