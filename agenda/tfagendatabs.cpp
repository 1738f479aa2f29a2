/*
 * Main window of the appointment book: a page of daily views and a page of weekly views, each a
 * tab widget whose tabs are TfAgenda or TfAgSemanal widgets, plus the copy buffer, dm_ and the web
 * synchronisation hooks they share. The views call back into it to open agendas in tabs, to
 * refresh the other tabs after a change, to show or hide their paste and visit icons, and to close
 * the window when their last tab goes. It opens either modally through Ejecuta (AbreAgenda,
 * AbreAgendaDesdeVisitas), with the visit parameters set before Ejecuta, or as a free window that
 * deletes itself on close (CreaAgendaPrincipal). The first tab of each page is added on the first
 * show, and a close is refused while a synchronisation runs in standalone mode.
 */
#include "agenda/tfagendatabs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "agenda/agendacomun.h"
#include "agenda/agendaprincipal.h"
#include "agenda/citariaenlace.h"
#include "agenda/tdma.h"
#include "agenda/tfagapunte.h"
#include "agenda/tfagbusqueda.h"
#include "agenda/tfagenda.h"
#include "agenda/tfagsemanal.h"
#include "agenda/tthreadnetcita.h"
#include "core/controlhelpers.h"
#include "core/db/query.h"
#include "core/doors.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "core/visitregistry.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tklformutils.h"

TfAgendaTabs::TfAgendaTabs(QWidget* parent) : QMainWindow(parent) {
  HourGlass hg;
  setObjectName(QStringLiteral("TfAgendaTabs"));
  setWindowTitle(QStringLiteral("Agenda"));
  // Off by default because AbreAgenda and AbreAgendaDesdeVisitas hold the window on the stack;
  // CreaAgendaPrincipal switches it on for its heap window.
  setAttribute(Qt::WA_DeleteOnClose, false);
  Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint;
  // Only when Agenda.Exe is set does the window get a minimise button and the application display
  // name, and only then are the synchronisation hooks below wired.
  if (klConfig->Agenda.Exe) {
    flags |= Qt::WindowMinimizeButtonHint;
    QApplication::setApplicationDisplayName(QStringLiteral("Agenda"));
  }
  setWindowFlags(flags);
  setMinimumSize(1048, 666);

  CopyPaste = std::make_unique<TCopyPaste>();

  auto* centro = new QWidget(this);
  auto* l = new QVBoxLayout(centro);
  l->setContentsMargins(0, 0, 0, 0);
  PcPrincipal = Named(new QTabWidget(centro), "PcPrincipal");
  TsDiario = Named(new QWidget(PcPrincipal), "TsDiario");
  TsSemanal = Named(new QWidget(PcPrincipal), "TsSemanal");
  PcDiaria = Named(new QTabWidget(TsDiario), "PcDiaria");
  PcDiaria->setMovable(false);
  (new QVBoxLayout(TsDiario))->addWidget(PcDiaria);
  PcSemanal = Named(new QTabWidget(TsSemanal), "PcSemanal");
  (new QVBoxLayout(TsSemanal))->addWidget(PcSemanal);
  PcPrincipal->addTab(TsDiario, QStringLiteral("Vista diaria"));
  PcPrincipal->addTab(TsSemanal, QStringLiteral("Vista semanal"));
  PcPrincipal->setCurrentIndex(0);
  l->addWidget(PcPrincipal);
  LbCerrando = Named(new QLabel(QStringLiteral("Cerrando agenda ..."), centro), "LbCerrando");
  LbCerrando->setAlignment(Qt::AlignCenter);
  LbCerrando->hide();
  l->addWidget(LbCerrando);
  setCentralWidget(centro);

  SbPanel0 = Named(new QLabel(klConfig->GetRnom(), this), "SbPanel0");
  SbPanel1 = Named(new QLabel(this), "SbPanel1");
  SbPanel1->setFixedWidth(300);
  QFont negrita = SbPanel1->font();
  negrita.setBold(true);
  SbPanel1->setFont(negrita);
  SbPanel1->setStyleSheet(QStringLiteral("color: red; padding-left: 10px"));
  QString version = QStringLiteral("Ver. ") + TrimVersionZeros(FileVersionText(QCoreApplication::applicationFilePath()));
  if (klConfig->Consulta.swCopago) version += QStringLiteral(" Copago");
  SbPanel2 = Named(new QLabel(version, this), "SbPanel2");
  SbPanel2->setFixedWidth(140);
  SbPanel2->setAlignment(Qt::AlignCenter);
  statusBar()->addWidget(SbPanel0, 1);
  statusBar()->addPermanentWidget(SbPanel1);
  statusBar()->addPermanentWidget(SbPanel2);

  dm_ = std::make_unique<Tdma>();
  if (klConfig->Agenda.Exe) {
    // dm_ requests a synchronisation through this hook; Lanzar starts it with SbPanel1 as the
    // progress label, and AlTerminar clears that label and reports only the first error of the
    // list.
    dm_->PideSincronizacion = [this] { sincro.SyncNetcita(); };
    sincro.Lanzar = [this](TSyncNetcita& h) { LanzaNetcita(h, SbPanel1); };
    sincro.AlTerminar = [this](const TSync& s) {
      SbPanel1->clear();
      if (!s.slError.isEmpty()) {
        ShowMessage(s.slError.first() + QStringLiteral("\n\nMás información en Configuración -> Agenda web"),
                    QStringLiteral("Error al sincronizar la agenda"), MsgIcon::Error);
        raise();
        activateWindow();
      }
    };
  }
  Guarded([this] {
    if (!klConfig->Agenda.NetcitaUrl.isEmpty()) dm_->CargaAgendasConNetcita(klConfig->Agenda.NetcitaUrl);
  });
  // A default size first; the stored form position loaded next may replace it.
  resize(1100, 720);
  Guarded([this] { TklFormUtils(FormsIniPath()).LoadFormPosition(this, 0); });
}

TfAgendaTabs::~TfAgendaTabs() = default;

Tfagapunte& TfAgendaTabs::Apunte() {
  // Created on first use and kept, owned through apunte_, until the window is destroyed.
  if (!apunte_) apunte_ = std::make_unique<Tfagapunte>(*dm_, this);
  return *apunte_;
}

// Built once: the first call reads the agendas open to the logged-in user, hands them to the
// search window and wires its callbacks; later calls return the same window, a Qt child of this
// one.
TfAgbusqueda& TfAgendaTabs::Busqueda() {
  if (!busqueda_) {
    busqueda_ = new TfAgbusqueda(*dm_, this);
    db::Query q(dm_->IbtRo, SqlAgendasUsuario(klConfig->Usuario.Id));
    std::vector<std::pair<int, QString>> agendas;
    for (q.Open(); !q.Eof(); q.Next()) agendas.emplace_back(q.FieldByName("ID").AsInt(), q.FieldByName("CALCNOMBRE").AsString());
    FinLecturas(*dm_);
    busqueda_->CargaAgendas(agendas);
    // A result chosen in the search window goes to the view on the current page; closing the
    // search window releases the search button of every tab.
    busqueda_->AlElegir = [this](int agenda, int apunte, const QDate& fecha) {
      Guarded([&] { ClicDesdeBuscador(agenda, apunte, fecha); });
    };
    busqueda_->AlCerrar = [this] { ActivaBotonBuscar(false); };
  }
  return *busqueda_;
}

void TfAgendaTabs::Buscar(bool hayAgendas) {
  // With no agendas the buttons are released again and a warning is shown instead of the search
  // window.
  if (!hayAgendas) {
    ActivaBotonBuscar(false);
    AvisoSinAgendas();
    return;
  }
  ActivaBotonBuscar(true);
  Busqueda().show();
  Busqueda().raise();
}

TfAgSemanal* TfAgendaTabs::AddTabSemanal() {
  auto* v = new TfAgSemanal(this, PcSemanal);
  const int i = PcSemanal->addTab(v, v->windowTitle());
  PcSemanal->setCurrentWidget(v);
  v->show();
  // A tab that already picked an agenda while being shown takes that agenda's name as caption;
  // otherwise the view's window title stays.
  if (v->Agenda() > 0) PcSemanal->setTabText(i, v->CbMed->currentText());
  return v;
}

int TfAgendaTabs::SemanalesCount() const { return PcSemanal->count(); }

TfAgSemanal* TfAgendaTabs::Semanal(int i) const { return qobject_cast<TfAgSemanal*>(PcSemanal->widget(i)); }

void TfAgendaTabs::CloseIfLastSemanal() {
  // Only when the weekly page is down to one tab and the window is not already closing; the close
  // is queued so it runs after the current handler returns, not while the tab is still closing.
  if (swClosing || PcSemanal->count() != 1) return;
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfAgendaTabs::Ejecuta() {
  // Blocks the caller: the local loop handles events, sleeping between them, until closeEvent sets
  // cerrada_, and the modality keeps the rest of the application from taking input meanwhile.
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  cerrada_ = false;
  show();
  while (!cerrada_) loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void TfAgendaTabs::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // The setup below runs on the first show only.
  if (mostrada_) return;
  mostrada_ = true;
  // paramIdAgenda is set by AbreAgendaDesdeVisitas before Ejecuta shows the window, so it is
  // already known here.
  swDesdeVisitas_ = paramIdAgenda != 0;
  AddTabDiaria();
  AddTabSemanal();  // it loads its agenda when its page is first shown
  Guarded([this] { FinLecturas(*dm_); });
}

TfAgenda* TfAgendaTabs::AddTabDiaria() {
  auto* v = new TfAgenda(this, PcDiaria);
  const int i = PcDiaria->addTab(v, v->windowTitle());
  PcDiaria->setCurrentWidget(v);
  v->show();
  // The first tab is shown, and loads its agenda, while the page control adds it: before its tab exists.
  if (v->Agenda() > 0) PcDiaria->setTabText(i, v->CbMed->currentText());
  return v;
}

int TfAgendaTabs::DiariasCount() const { return PcDiaria->count(); }

TfAgenda* TfAgendaTabs::Diaria(int i) const { return qobject_cast<TfAgenda*>(PcDiaria->widget(i)); }

void TfAgendaTabs::ChangeActiveTabCaption(QTabWidget* pc, const QString& text) {
  // currentIndex is -1 when the widget has no tabs, and that case is skipped.
  if (pc->currentIndex() >= 0) pc->setTabText(pc->currentIndex(), text);
}

void TfAgendaTabs::ChangeLastTabCaption(QTabWidget* pc, const QString& text) {
  // The last tab is count - 1; an empty widget has none to rename.
  if (pc->count() > 0) pc->setTabText(pc->count() - 1, text);
}

void TfAgendaTabs::CloseIfLastDiaria() {
  if (swClosing || PcDiaria->count() != 1) return;
  // The daily tab that asked is already closing itself, so Cierra is told to skip closing the
  // daily tabs.
  swCloseIfLastDiaria_ = true;
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfAgendaTabs::CargaAgendaDiaria(int agenda, const QDate& fecha) {
  // Three steps: bring forward a tab already showing this agenda and date; else reuse the first
  // tab with no agenda (Agenda() == 0); else add a tab.
  PcPrincipal->setCurrentWidget(TsDiario);
  for (int i = 0; i < DiariasCount(); ++i) {
    TfAgenda* v = Diaria(i);
    if (v->Agenda() == agenda && v->dtCalendarioFechaSeleccionada == fecha) {
      PcDiaria->setCurrentWidget(v);
      return;
    }
  }
  TfAgenda* libre = nullptr;
  for (int i = 0; i < DiariasCount() && !libre; ++i)
    if (Diaria(i)->Agenda() == 0) libre = Diaria(i);
  const bool nueva = libre == nullptr;
  if (nueva) libre = AddTabDiaria();
  PcDiaria->setCurrentWidget(libre);
  libre->CbMed->SetKeyInt(agenda);
  // CbMedSelect is told whether the tab was reused rather than freshly added.
  libre->CbMedSelect(!nueva);
  libre->CargaMedico(fecha);
}

void TfAgendaTabs::CargaAgendaSemanal(int agenda, const QDate& fecha) {
  PcPrincipal->setCurrentWidget(TsSemanal);
  // Same order as CargaAgendaDiaria; MostrandoAgenda decides whether a weekly tab already covers
  // the agenda and date.
  for (int i = 0; i < SemanalesCount(); ++i)
    if (Semanal(i)->MostrandoAgenda(agenda, fecha)) {
      PcSemanal->setCurrentIndex(i);
      return;
    }
  TfAgSemanal* libre = nullptr;
  for (int i = 0; i < SemanalesCount() && !libre; ++i)
    if (Semanal(i)->Agenda() == 0) libre = Semanal(i);
  if (!libre) libre = AddTabSemanal();
  PcSemanal->setCurrentWidget(libre);
  libre->Muestra(agenda, fecha);
}

void TfAgendaTabs::ClicDesdeBuscador(int agenda, int apunte, const QDate& fecha) {
  // A result without an appointment (0) does nothing; otherwise it goes to the current tab of
  // whichever page is shown, and qobject_cast gives null when that page has no tab, so nothing
  // happens then.
  if (apunte == 0) return;
  if (PcPrincipal->currentWidget() == TsSemanal) {
    if (auto* s = qobject_cast<TfAgSemanal*>(PcSemanal->currentWidget())) s->ClicDesdeBuscador(agenda, apunte, fecha);
    return;
  }
  if (auto* v = qobject_cast<TfAgenda*>(PcDiaria->currentWidget())) v->ClicDesdeBuscador(agenda, apunte, fecha);
}

void TfAgendaTabs::RefrescaAgenda(int agendaAnt, int agendaNueva, QWidget* vista, const QDate& fechaNueva,
                                   const QDate& fechaAnt) {
  // The view that made the change (vista) is skipped. A daily tab on the old agenda reloads
  // appointments only if it has that date loaded, and its visit counts always. The second block
  // repeats this for the new agenda and date only when something moved: moving an appointment of
  // agenda 3 from day D1 to day D2 refreshes agenda 3's tabs for D1 and for D2, while an edit
  // keeping agenda and date does the work once.
  for (int i = 0; i < DiariasCount(); ++i) {
    TfAgenda* v = Diaria(i);
    if (v == vista) continue;
    if (v->Agenda() == agendaAnt) {
      if (v->dtFechaCargaApuntes == fechaAnt) v->CargaApuntes(agendaAnt, true, fechaAnt);
      v->ActualizaNumVisitas(fechaAnt);
    }
    if ((agendaAnt != agendaNueva || fechaAnt != fechaNueva) && v->Agenda() == agendaNueva) {
      if (v->dtFechaCargaApuntes == fechaNueva) v->CargaApuntes(agendaNueva, true, fechaNueva);
      v->ActualizaNumVisitas(fechaNueva);
    }
  }
  // Weekly tabs of either agenda reload for the affected date without checking which week they
  // show.
  for (int i = 0; i < SemanalesCount(); ++i) {
    TfAgSemanal* s = Semanal(i);
    if (s == vista) continue;
    if (s->Agenda() == agendaAnt) {
      s->ReCargaApuntes(fechaAnt);
      s->ActualizaNumVisitas(fechaAnt);
    }
    if ((agendaAnt != agendaNueva || fechaAnt != fechaNueva) && s->Agenda() == agendaNueva) {
      s->ReCargaApuntes(fechaNueva);
      s->ActualizaNumVisitas(fechaNueva);
    }
  }
}

void TfAgendaTabs::ActivaIconoPegar() {
  for (QLabel* l : IconosPegar()) MuestraIconoPegar(l);
}

QString TfAgendaTabs::PistaDesdeVisitas() const {
  return QStringLiteral("Tiene los datos de un paciente de la pantalla de visitas.\nPaciente : ") + paramNomPax +
         QStringLiteral("\nHistoria : ") + QString::number(paramHistoria) +
         QStringLiteral("\nUtilice el botón derecho del ratón para reservar la cita.");
}

void TfAgendaTabs::MuestraIconoPegar(QLabel* icono) const {
  // An Id of 0 or less means the buffer holds no appointment; the icon is then left as it is.
  if (CopyPaste->Id <= 0) return;
  icono->setToolTip(CopyPaste->Hint);
  icono->show();
}

void TfAgendaTabs::DesactivaIconoPegar() {
  for (QLabel* l : IconosPegar()) l->hide();
}

void TfAgendaTabs::DesactivaIconoReservar() {
  for (int i = 0; i < DiariasCount(); ++i) Diaria(i)->ImDesdeVisitas->hide();
  for (int i = 0; i < SemanalesCount(); ++i) Semanal(i)->ImDesdeVisitas->hide();
}

void TfAgendaTabs::ActivaBotonBuscar(bool down) {
  // Keeps the search button of every tab of both pages in the same pressed or released state.
  for (int i = 0; i < DiariasCount(); ++i) SetButtonDown(Diaria(i)->SbBuscar, down);
  for (int i = 0; i < SemanalesCount(); ++i) SetButtonDown(Semanal(i)->SbBuscar, down);
}

std::vector<QLabel*> TfAgendaTabs::IconosPegar() const {
  std::vector<QLabel*> r;
  for (int i = 0; i < DiariasCount(); ++i) r.push_back(Diaria(i)->ImCopyPaste);
  for (int i = 0; i < SemanalesCount(); ++i) r.push_back(Semanal(i)->ImCopyPaste);
  return r;
}

void TfAgendaTabs::CierraPorMensaje() {
  // swMsgClose_ tells closeEvent to refuse silently while a synchronisation runs; it is cleared
  // afterwards because close() returns only once closeEvent has run.
  swMsgClose_ = true;
  close();
  swMsgClose_ = false;
}

void TfAgendaTabs::closeEvent(QCloseEvent* e) {
  // In standalone mode the window stays open while a synchronisation runs: a close from
  // CierraPorMensaje is refused without a message and resets the flag, any other close tells the
  // user to wait.
  if (klConfig->Agenda.Exe && sincro.sync.swSyncing) {
    e->ignore();
    if (swMsgClose_)
      swMsgClose_ = false;
    else
      ShowMessage(QStringLiteral("El programa está sincronizando la agenda web.\n\nEspere a que finalice."),
                  QStringLiteral("Agenda web"), MsgIcon::Information);
    return;
  }
  Cierra();
  e->accept();
  // Ends the loop in Ejecuta, if one is running.
  cerrada_ = true;
}

void TfAgendaTabs::Cierra() {
  HourGlass hg;
  // Set first so that tabs closing below return early from CloseIfLastDiaria and
  // CloseIfLastSemanal instead of queuing another close.
  swClosing = true;
  PcPrincipal->hide();
  LbCerrando->show();
  if (busqueda_) busqueda_->hide();
  // From the last index down, so a tab that leaves the widget while closing does not shift the
  // ones still to visit.
  for (int i = SemanalesCount() - 1; i >= 0; --i) Semanal(i)->close();
  if (!swCloseIfLastDiaria_)
    for (int i = DiariasCount() - 1; i >= 0; --i) {
      TfAgenda* v = Diaria(i);
      v->close();
    }
  if (klConfig->Agenda.Exe) Guarded([] { PostLog(33); });
  QString error;
  // A failure to close the transactions is shown, but the window still closes and saves its
  // position.
  if (!CierraTransacciones(*dm_, swDesdeVisitas_, &error)) MsgError(error);
  Guarded([this] { TklFormUtils(FormsIniPath()).SaveFormPosition(this, 0); });
}

QMainWindow* CreaAgendaPrincipal() {
  // Non-modal and deleted when closed; the caller does not own the window.
  auto* w = new TfAgendaTabs;
  w->setAttribute(Qt::WA_DeleteOnClose);
  return w;
}

void AbreAgenda(QWidget* owner) {
  // Lives on the stack: Ejecuta returns once the window has closed, and the window is destroyed on
  // return.
  TfAgendaTabs w(owner);
  w.Ejecuta();
}

void AbreAgendaDesdeVisitas(QWidget* owner, int agenda, int historia) {
  TfAgendaTabs w(owner);
  // Set before Ejecuta because showEvent reads paramIdAgenda on the first show; the patient name
  // is looked up only for a non-zero historia and when a name lookup is provided.
  w.paramIdAgenda = agenda;
  w.paramHistoria = historia;
  w.paramNomMedico = w.dm().NombreMedico(agenda);
  if (historia != 0 && Patients().Nombre) w.paramNomPax = Patients().Nombre(historia);
  w.Ejecuta();
}

void AgendaDesdeMenu(QWidget* owner) {
  // With Agenda.Indepe off the agenda opens here modally; otherwise AbreCitaria is asked to open
  // it and only a failure is reported.
  if (!klConfig->Agenda.Indepe) return AbreAgenda(owner);
  QString error;
  if (AbreCitaria(&error) == CitariaAbierta::Fallo) MsgError(error);
}
