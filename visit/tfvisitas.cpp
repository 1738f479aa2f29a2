/*
 * Builds the tabbed visit window over one Tdmv data module that it owns. It hands each page frame
 * callbacks that read the open visit's id and history number when they are called, and it drives
 * saving, deleting and moving between visits from a bottom button bar and a five-panel status bar.
 * The common path is: GuardaPendientes stores any pending edits, then dm->AbreVisita opens a
 * visit, then CargaVisita reloads the patient's visit list and the security state. Changes the
 * module reports through VisitaCambiada refresh the visit tab and the status panels. ocupado_
 * blocks re-entry into save and delete, swClosing stops event handling during teardown, and
 * paginaActual_ with cambiandoPagina_ holds the tab in place while a new visit is being entered.
 */
#include "visit/tfvisitas.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/visitregistry.h"
#include "core/widgets/marcodocumentos.h"
#include "core/widgets/tfsombra.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbcontrols.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklformutils.h"
#include "visit/buscadorhistoria.h"
#include "visit/ciedatos.h"
#include "visit/herramientasvisita.h"
#include "visit/informeimpreso.h"
#include "visit/tfrdiagnosticos.h"
#include "visit/tfrdiario.h"
#include "visit/tfrdocvisita.h"
#include "visit/tfrformvisita.h"
#include "visit/tfrhistcli.h"
#include "visit/tfrinforme.h"
#include "visit/tfrvisita.h"
#include "visit/tfwinplan.h"

namespace {

// Shown whenever a tab change, a search result or a move is refused because a new visit is still
// being entered.
const QString kGuardarAntes = QStringLiteral("Antes debe guardar o eliminar la visita actual.");
// Background of the visit memo when security locks its observations; AplicaSeguridad applies it.
const QColor kObsBloqueadas(0xFF, 0xCC, 0xCC);

// Returns the same pointer with its type kept, so a widget can be created and named in one
// expression.
template <class W>
W* Nombra(W* w, const char* name) {
  w->setObjectName(QString::fromUtf8(name));
  return w;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TfVisitas::TfVisitas(QWidget* parent) : QDialog(parent) {
  HourGlass wait;
  setObjectName(QStringLiteral("fVisitas"));
  setWindowTitle(QStringLiteral("Visitas"));
  // The dialog owns the module through dm; dmv is only a plain alias to the same object.
  dm = std::make_unique<Tdmv>();
  dmv = dm.get();
  // Every change of the visit record that the module reports refreshes the visit tab, the status
  // bar and the current page.
  connect(dm.get(), &Tdmv::VisitaCambiada, this, &TfVisitas::VisitaCambiada);

  Pc1 = Nombra(new QTabWidget(this), "Pc1");
  // Indexed by the pg page constants and holds pgTotal entries: each gives a page's object name
  // and tab caption.
  const struct {
    const char* name;
    const char* caption;
  } paginas[pgTotal] = {{"TsDiario", "Diario de visitas    "}, {"TsVisita", "Visita    "},
                        {"TsInforme", "Informe    "},         {"TsCie", "Diagnósticos"},
                        {"TsServicios", "Servicios"},         {"TsObs", "Observaciones"},
                        {"TsDoc", "Documentos    "},          {"TsForm", "Formularios"},
                        {"TsHc", "Historia Clínica"},         {"TSAler", "Pruebas"},
                        {"TsNovisible", "NoVisible"}};
  // Only the seven built-in positions create a frame here; the other positions start with no
  // widget. Frames are created without a parent and addTab reparents them into Pc1, so deleting
  // Pc1 deletes them.
  for (int i = 0; i < pgTotal; ++i) {
    QWidget* w = i == pgDiario ? (Diario = new TfrDiario(*dm))
                 : i == pgInforme ? (Informe = new TfrInforme(*dm))
                 : i == pgCie     ? (Diagnosticos = new TfrDiagnosticos(*dm))
                 : i == pgHc      ? (Histcli = new TfrHistcli(*dm))
                 : i == pgDoc     ? (Documentos = new TfrDocVisita)
                 : i == pgForm    ? (Formularios = new TfrFormVisita(*dm))
                 : i == pgVisita  ? (Visita = new TfrVisita(*dm))
                                  : static_cast<QWidget*>(nullptr);
    // A position the window leaves to other folders shows their page, or a placeholder.
    const VisitPage* ajena = i < pgNoVisible && VisitRegistry::PosicionLibre(i + 1) ? VisitRegistry::Instance().Page(i + 1) : nullptr;
    // The registered page's factory gets the open-visit accessors and supplies this position's
    // widget. Its entry is kept so showEvent and Pc1Change can call its enabled and entered hooks.
    if (ajena) {
      w = ajena->create(Abierta());
      paginasAjenas_[i] = *ajena;
    }
    // Positions with no widget get an empty QWidget, so Paginas never holds a null.
    Paginas[i] = w ? w : new QWidget;
    // Registered pages keep any name their factory gave them and fall back to the registry name.
    if (!ajena || Paginas[i]->objectName().isEmpty()) Nombra(Paginas[i], ajena ? qPrintable(ajena->name) : paginas[i].name);
    Pc1->addTab(Paginas[i], ajena && !ajena->caption.isEmpty() ? ajena->caption : QString::fromUtf8(paginas[i].caption));
    // A free position with nothing registered stays as a disabled tab that carries the
    // kProximaVersion tooltip.
    if (i < pgNoVisible && VisitRegistry::PosicionLibre(i + 1) && !ajena) {
      Pc1->setTabEnabled(i, false);
      Pc1->setTabToolTip(i, kProximaVersion);
      Paginas[i]->setToolTip(kProximaVersion);
    }
  }
  // The pgNoVisible page is never shown; showEvent hides it again after it sets permissions.
  Pc1->setTabVisible(pgNoVisible, false);
  // Report printing calls come back through the dialog, which runs them inside Guarded.
  Informe->ImprimeParrafo = [this](QChar modo) { ImprimeParrafo(modo); };
  Informe->ImprimeImpreso = [this](QChar modo, int id) { ImprimeImpreso(modo, id); };
  Informe->ActualizaImpresion();
  // Order matters: CreaBarraInferior creates PanelBotones and Sb1 before the layout adds them, and
  // ConectaVisita creates Buscador before the Guarded block below fills its recent list.
  CreaPaginaObs(Paginas[pgObs]);
  CreaBarraInferior();
  ConectaDiario();
  ConectaVisita();
  // Every tab change goes through PaginaCambiada, which may undo the change.
  connect(Pc1, &QTabWidget::currentChanged, this, [this](int i) { PaginaCambiada(i); });

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 0);
  lay->setSpacing(2);
  // Pages wider than a small screen scroll instead of pushing the buttons off it.
  auto* desplazable = new QScrollArea(this);
  desplazable->setFrameShape(QFrame::NoFrame);
  desplazable->setWidgetResizable(true);
  desplazable->setWidget(Pc1);
  lay->addWidget(desplazable, 1);
  lay->addWidget(PanelBotones);
  lay->addWidget(Sb1);
  // Asks for 1180x720 as the starting size.
  ResizeWithinScreen(this, {1180, 720});

  // Parented to the dialog, and also deleted explicitly in the destructor before Pc1.
  fWinplan = new TfWinplan(dm->IbqPlan, this);
  Informe->fWinplan = fWinplan;
  // The page callbacks read the dialog state each time they are called, so they always see the
  // visit currently open. A visit that is still being entered reports id 0.
  Informe->IdVisita = [this] { return Insertando() ? 0 : IdVisita(); };
  Informe->Historia = [this] { return Historia(); };
  Informe->ClicDesdeBuscador = [this](int idVisita, int idRes) { ClicDesdeBuscador(idVisita, idRes); };
  // Abierta().Medico reads MEDICO from the visit dataset, or returns 0 while that dataset is
  // closed.
  Informe->MedicoVisita = Abierta().Medico;
  Diagnosticos->IdVisita = [this] { return Insertando() ? 0 : IdVisita(); };
  Diagnosticos->Historia = [this] { return Historia(); };
  Histcli->IdVisita = [this] { return Insertando() ? 0 : IdVisita(); };
  Histcli->Historia = [this] { return Historia(); };
  Histcli->HistoriaPredeterminada = [this] { return idHistcliPredeterminada; };
  Documentos->IdVisita = [this] { return Insertando() ? 0 : IdVisita(); };
  Documentos->Historia = [this] { return Historia(); };
  Documentos->RecargaDiario = [this] { MarcaRecargaDiario(); };
  // Forms reuse the documents page's id and history callables, and they store generated documents
  // through that page.
  Formularios->IdVisita = Documentos->IdVisita;
  Formularios->Historia = Documentos->Historia;
  Formularios->Seguro = [this] { return Visita->CbSeguros->currentText(); };
  Formularios->Medico = [this] { return Visita->DbLcbVisitaMedico->currentText(); };
  Formularios->GuardaDocumento = [this](const QString& f, const QString& d) { return Documentos->GuardaDocumento(f, d); };

  // Restores the window and the two grids under key 1; CerrarVentana saves under the same keys.
  TklFormUtils fu(FormsIniPath());
  fu.LoadFormPosition(this, 1);
  fu.LoadGridColumns(this, Visita->DbGridVisitas, 1);
  fu.LoadGridColumns(this, Informe->DbGridRes, 1);
  Diagnosticos->RestauraLayout(this, FormsIniPath());
  // Maximizes only when the primary screen is exactly 1366x768 (see MaximizaPantalla).
  if (const QScreen* s = QGuiApplication::primaryScreen(); s && MaximizaPantalla(s->size()))
    setWindowState(windowState() | Qt::WindowMaximized);

  // Loads the stored switches and the recent histories; if any step throws, Guarded skips the rest
  // of the block.
  Guarded([this] {
    const Tdmv::Interruptores i = dm->CargaInterruptores();
    swSoloHoy = i.soloHoy;
    swOrdenarHora = i.ordenarHora;
    swCbCieIconos = i.cbCieIconos;
    Diagnosticos->SetIconos(swCbCieIconos);
    Diagnosticos->SbCieMant->setVisible(cie::AccesoMantenimiento(Tdmv::UsuarioId()));
    // Only a doctor may limit the list to their own visits: for other users the box is disabled
    // and left unchecked.
    const bool medico = klConfig && klConfig->Usuario.MedicoSw;
    Visita->CbMisVisitas->setEnabled(medico);
    // Restoring the saved state emits no change signal from the box while the blocker lives.
    QSignalBlocker b(Visita->CbMisVisitas);
    Visita->CbMisVisitas->setChecked(medico && i.soloMisVisitas);
    // Recent history numbers are appended in stored order, then the search menu is rebuilt from
    // them.
    for (int h : dm->CargaHistoriasRecientes()) Buscador->Recientes.push_back(h);
    Buscador->ReconstruyeMenuRecientes();
    dm->CargaSituaciones();
  });
  TfSombra::Install(this);
}

// swClosing is set first so that eventFilter and VisitaCambiada ignore whatever arrives while
// widgets are destroyed.
TfVisitas::~TfVisitas() {
  swClosing = true;
  if (dm) dm->SetClosing(true);
  delete fWinplan;
  fWinplan = nullptr;
  // The controls' links go before the datasets they watch.
  delete Pc1;
  Pc1 = nullptr;
  // The module goes last, after every widget and data link that refers to its datasets.
  dm.reset();
}

// Exact size match only: 1366x768 maximizes, while 1366x769 does not.
bool TfVisitas::MaximizaPantalla(const QSize& pantalla) { return pantalla == QSize(1366, 768); }


// Binds one memo to the OBS field of the visit dataset and one to the OBS field of the patient
// dataset. Both links go into linksObs_ so EscribePendientes can flush them. The visit link is
// also kept alone so AplicaSeguridad can make it read-only.
void TfVisitas::CreaPaginaObs(QWidget* page) {
  GbObsVisita = Nombra(new QGroupBox(QStringLiteral("Observaciones exclusivas de esta visita"), page), "GbObsVisita");
  auto* mv = new TklDBMemo(GbObsVisita, &dm->IbdVisitas, QStringLiteral("OBS"));
  linksObs_.push_back(&mv->DataLink());
  linkObsVisita_ = &mv->DataLink();
  DbMemoObsVisita = Nombra(static_cast<QPlainTextEdit*>(mv), "DbMemoObsVisita");
  GbObsPaciente = Nombra(
      new QGroupBox(QStringLiteral("Observaciones del paciente - Visibles en todas las visitas"), page), "GbObsPaciente");
  auto* mp = new TklDBMemo(GbObsPaciente, &dm->IbdPac, QStringLiteral("OBS"));
  linksObs_.push_back(&mp->DataLink());
  DbMemoObsPaciente = Nombra(static_cast<QPlainTextEdit*>(mp), "DbMemoObsPaciente");
  SbAyudaObsVisita = MakeToolButton(GbObsVisita, "SbAyudaObsVisita", QStringLiteral("?"));
  SbAyudaObsPaciente = MakeToolButton(GbObsPaciente, "SbAyudaObsPaciente", QStringLiteral("?"));
  // Both groups get the same layout: help button at the top right and the memo stretched below it.
  for (auto [gb, memo, ayuda] : {std::tuple{GbObsVisita, DbMemoObsVisita, SbAyudaObsVisita},
                                 std::tuple{GbObsPaciente, DbMemoObsPaciente, SbAyudaObsPaciente}}) {
    auto* v = new QVBoxLayout(gb);
    v->addWidget(ayuda, 0, Qt::AlignRight);
    v->addWidget(memo, 1);
    // The dialog filters each memo's focus and key events and handles them in EventoObs.
    memo->installEventFilter(this);
    connect(ayuda, &QToolButton::clicked, this, [this] { ObsAyudaClick(); });
  }
  auto* h = new QHBoxLayout(page);
  h->addWidget(GbObsVisita);
  h->addWidget(GbObsPaciente);
}

// PanelBotones has no layout: ColocaBotones places the buttons by hand. The fixed height of 34
// fits 3 + 28 + 3.
void TfVisitas::CreaBarraInferior() {
  PanelBotones = Nombra(new QWidget(this), "PanelBotones");
  PanelBotones->setFixedHeight(34);
  const struct {
    QPushButton** b;
    const char* name;
    const char* text;
  } botones[] = {{&BbNuevo, "BbNuevo", "Nueva visita"},    {&BbGuardar, "BbGuardar", "Guardar"},
                 {&BbBorrar, "BbBorrar", "Eliminar"},      {&BbAnterior, "BbAnterior", "Anterior"},
                 {&BbSiguiente, "BbSiguiente", "Siguiente"}, {&BbUltima, "BbUltima", "Ultima"},
                 {&BbPacAnterior, "BbPacAnterior", "<"},   {&BbPacSiguiente, "BbPacSiguiente", ">"},
                 {&BbPacUltima, "BbPacUltima", ">>"},      {&BbSalir, "BbSalir", "Salir"}};
  // Creates each button from the table and stores it in the member that the entry points to.
  for (const auto& b : botones) *b.b = MakePushButton(PanelBotones, b.name, QString::fromUtf8(b.text));
  connect(BbNuevo, &QPushButton::clicked, this, [this] { BbNuevoClick(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbBorrar, &QPushButton::clicked, this, [this] { BbBorrarClick(); });
  // Anterior and Siguiente pass direction -1 and 1; the patient buttons below pass mode -1, 1 and
  // 2 to dm->VisitaPaciente.
  connect(BbAnterior, &QPushButton::clicked, this, [this] { VisitaAnteriorSiguiente(-1); });
  connect(BbSiguiente, &QPushButton::clicked, this, [this] { VisitaAnteriorSiguiente(1); });
  connect(BbUltima, &QPushButton::clicked, this, [this] { BbUltimaClick(); });
  connect(BbPacAnterior, &QPushButton::clicked, this, [this] { VisitaPacienteAnteriorSiguiente(-1); });
  connect(BbPacSiguiente, &QPushButton::clicked, this, [this] { VisitaPacienteAnteriorSiguiente(1); });
  connect(BbPacUltima, &QPushButton::clicked, this, [this] { VisitaPacienteAnteriorSiguiente(2); });
  // Salir rejects the dialog, which reaches done(), and CerrarVentana can still refuse to close
  // there.
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);

  Sb1 = Nombra(new QStatusBar(this), "Sb1");
  Sb1->setSizeGripEnabled(false);
  // Panels 0 and 1 get fixed widths; panels 2 to 4 stretch.
  for (int i = 0; i < 5; ++i) {
    Paneles[i] = new QLabel(Sb1);
    Paneles[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
    Paneles[i]->setFrameShape(QFrame::StyledPanel);
    // An ignored horizontal policy keeps long patient names from widening the status bar.
    if (i >= 2) Paneles[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Sb1->addWidget(Paneles[i], i >= 2 ? 1 : 0);  // the last three share the rest equally
  }
  Paneles[0]->setFixedWidth(190);
  Paneles[1]->setFixedWidth(120);
}

// The journal tab's widget is the first page.
void TfVisitas::ConectaDiario() {
  TfrDiario* fr = Diario;
  fr->PestanaVisible = [this](int page) { return Pc1->isTabVisible(page); };
  // Pending changes are saved first; if that fails, nothing opens. The tab switches only to a page
  // that is in range, visible and enabled, so a negative page keeps the current tab.
  connect(fr, &TfrDiario::AbrirVisita, this, [this](int id, int pagina) {
    if (!GuardaPendientes()) return;
    if (Guarded([&] { dm->AbreVisita(id); })) CargaVisita();
    if (pagina >= 0 && pagina < pgNoVisible && Pc1->isTabVisible(pagina) && Pc1->isTabEnabled(pagina))
      Pc1->setCurrentIndex(pagina);
  });
  connect(fr, &TfrDiario::RestaurarPestanas, this, [this] { RestauraPestanas(); });
  connect(fr, &TfrDiario::BuscarHistoria, this, [this](QPoint pos, int comando) {
    // Command 0 opens the search popup at pos; any other command runs that search at once. Tag 1
    // makes Elegida send the chosen history to the journal filter.
    if (comando == 0)
      Buscador->AbreBuscar(pos, 1);
    else
      Buscador->BuscarPaciente(comando, 1);
  });
  connect(fr, &TfrDiario::HistoriaReciente, this,
          [this](int historia, const QString& nombre) { Buscador->AnadeHistoriaReciente(historia, nombre); });
}

// Pc1Change reads this flag when the journal tab is entered and reloads it then.
void TfVisitas::MarcaRecargaDiario() {
  Diario->Recargar = true;
}

// The visit tab and the patient search shared with the journal.
void TfVisitas::ConectaVisita() {
  TfrVisita* fr = Visita;
  // One search serves two callers: Elegida sends tag 1 to the journal filter and tag 2 to the
  // visit's history number.
  Buscador = new TBuscadorHistoria(this);
  Buscador->TextoHistoria = [this](int h) { return dm->TextoHistoriaReciente(h); };
  Buscador->Elegida = [this](int historia, int tag) {
    if (tag == 1)
      Diario->SetFiltroHistoria(historia);
    else
      Visita->PonHistoria(historia);
  };
  Buscador->AgendaHoy = [this] { Visita->BuscarEnAgendaHoy(); };
  connect(fr->SbBuscar, &QToolButton::clicked, this, [this] { SbBuscarClick(); });
  connect(fr->CbMisVisitas, &QCheckBox::clicked, this, [this] { CbMisVisitasClick(); });
  connect(fr->DbGridVisitas, &QAbstractItemView::clicked, this, [this] { DbGridVisitasClick(); });
  // Command 4 searches today's agenda; the other commands go to the search with tag 2, which
  // targets the visit tab.
  connect(fr, &TfrVisita::TeclaBuscar, this, [this](int comando) {
    if (comando == 4)
      Visita->BuscarEnAgendaHoy();
    else
      Buscador->BuscarPaciente(comando, 2);
  });
  connect(fr, &TfrVisita::SalidaIdVisita, this, [this] { DbEdIdVisitaExit(); });
  // Fills status panels 1 and 2 as soon as a history number binds a patient; VisitaCambiada later
  // rewrites all five panels from dm->StatusTexts.
  connect(fr, &TfrVisita::PacienteMostrado, this, [this](int historia, const QString& nombre) {
    Paneles[1]->setText(QStringLiteral("Historia : %1").arg(historia));
    Paneles[2]->setText(nombre);
  });
}

// ---------------------------------------------------------------------------------------------
// Showing

void TfVisitas::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Setup runs only on the first show; showing the dialog again after a hide loads nothing.
  if (shown_) return;
  shown_ = true;
  HourGlass wait;
  // If the user data cannot be read, the error throws into Guarded and Permisos keeps its earlier
  // value. Administrators always get printout and clinical history 1.
  Guarded([this] {
    Tdmv::DatosUsuario datos;
    QString error;
    if (!dm->CargaDatosUsuario(Tdmv::UsuarioId(), &datos, &error)) throw std::runtime_error(error.toStdString());
    Permisos = datos.permisos;
    idImpresoPredeterminado = Tdmv::EsAdministrador() ? 1 : datos.idImpreso;
    idHistcliPredeterminada = Tdmv::EsAdministrador() ? 1 : datos.idHistcli;
    const bool medico = klConfig && klConfig->Usuario.MedicoSw;
    // Users who are not doctors pass report id 0.
    Informe->Prepara(medico ? datos.idInforme : 0, idImpresoPredeterminado);
  });
  for (int i = 0; i < pgNoVisible; ++i) Pc1->setTabVisible(i, PestanaPermitida(i));
  Pc1->setTabVisible(pgNoVisible, false);
  // A registered page is enabled by its own hook, or always when it has no hook.
  for (const auto& [i, ajena] : paginasAjenas_) Pc1->setTabEnabled(i, !ajena.enabled || ajena.enabled());
  // Cleared because CargaDiario runs further down anyway.
  Diario->Recargar = false;
  setWindowTitle(QStringLiteral("Visitas ") + (klConfig ? klConfig->Usuario.Nombre : QString()));
  BbNuevo->setEnabled(PestanaPermitida(pgVisita));
  // The lists and tools are filled before UltimaVisita opens and shows the first visit.
  Visita->CargaListas();
  Visita->PreparaHerramientas();
  Documentos->FrArchivos->CargaEtiquetas();
  Diario->Prepara();
  Guarded([this] { UltimaVisita(); });
  Diario->CargaDiario();
  // Selects the first tab that is visible and enabled. cambiandoPagina_ keeps PaginaCambiada out,
  // so Pc1Change runs exactly once, below, with paginaActual_ already set.
  for (int i = 0; i < pgNoVisible; ++i)
    if (Pc1->isTabVisible(i) && Pc1->isTabEnabled(i)) {
      cambiandoPagina_ = true;
      Pc1->setCurrentIndex(i);
      cambiandoPagina_ = false;
      break;
    }
  paginaActual_ = Pc1->currentIndex();
  Pc1Change();
  // A visit id set before showing is opened on the report page.
  if (pubIdVisita > 0) ClicDesdeBuscador(pubIdVisita, 0);
  OcultaPestanas();
  ColocaBotones();
  // Queued so that its message boxes appear only after the window is on screen.
  QMetaObject::invokeMethod(this, [this] { WMUser(); }, Qt::QueuedConnection);
}

void TfVisitas::WMUser() {
  int parrafos = 0;
  Guarded([&] {
    parrafos = Tdmv::CuentaParrafosCatalogo();
  });
  // Also shows the message when counting failed, because parrafos stays 0 in that case.
  if (parrafos == 0)
    MsgInfo(QStringLiteral("No tiene definido ningún párrafo.\n\nSin párrafos no podrá introducir el informe médico."
                           "\n\nPara crear párrafos vaya al menú Maestros -> Párrafos"));
  // Neither a stored visit nor a visit being entered: the user is told how to create one.
  if (IdVisita() == 0 && !Insertando())
    MsgInfo(TextoCrearVisita());
}

// ---------------------------------------------------------------------------------------------
// Tabs

bool TfVisitas::PestanaPermitida(int page) const {
  // The diagnoses tab also needs swCie in the configuration; without klConfig only the permissions
  // decide.
  if (page == pgCie && klConfig && !klConfig->Consulta.swCie) return false;
  return Tdmv::PestanaVisible(Permisos, page);
}

// In restricted mode, and only while the journal is visible, every tab except the journal and the
// visit is hidden.
void TfVisitas::OcultaPestanas() {
  if (!klConfig || !klConfig->Usuario.swModoRestringido || !Pc1->isTabVisible(pgDiario)) return;
  // The snapshot is taken only once, e.g. "SSSN..." for visible pages 0 to 2 and a hidden page 3,
  // so later calls never record tabs that are already hidden.
  if (ListaNumeroPestanasVisibles.isEmpty())
    for (int i = 0; i < pgTotal; ++i) ListaNumeroPestanasVisibles += Pc1->isTabVisible(i) ? QLatin1Char('S') : QLatin1Char('N');
  for (int i = 0; i < pgTotal; ++i)
    if (i != pgDiario && i != pgVisita) Pc1->setTabVisible(i, false);
}

// Journal and visit tabs are left alone; an empty snapshot restores nothing.
void TfVisitas::RestauraPestanas() {
  for (int i = 0; i < pgTotal && i < ListaNumeroPestanasVisibles.size(); ++i)
    if (i != pgDiario && i != pgVisita) Pc1->setTabVisible(i, ListaNumeroPestanasVisibles.at(i) == QLatin1Char('S'));
}

void TfVisitas::PaginaCambiada(int index) {
  // Ignores changes made by the dialog itself, reselection of the same page and -1 (no tab).
  if (cambiandoPagina_ || index == paginaActual_ || index < 0) return;
  // While a new visit is entered, the previous tab is selected again and the user is warned.
  if (Insertando()) {
    cambiandoPagina_ = true;
    Pc1->setCurrentIndex(paginaActual_);
    cambiandoPagina_ = false;
    MsgInfo(kGuardarAntes);
    return;
  }
  paginaActual_ = index;
  Pc1Change();
}

// Each page loads its data only when it is entered.
void TfVisitas::Pc1Change() {
  const int page = Pc1->currentIndex();
  BotonesPagina(page);
  if (page == pgDiario) {
    OcultaPestanas();
    if (Diario->Recargar) Diario->CargaDiario();  // the load clears it
  } else if (page == pgInforme) {
    Guarded([this] { Informe->CargaParrafos(); });
  } else if (page == pgCie) {
    Diagnosticos->CargaDiagnosticosPaciente();
  } else if (page == pgHc) {
    Guarded([this] { Histcli->Muestra(); });
  } else if (page == pgDoc) {
    Documentos->Muestra();
  } else if (page == pgForm) {
    Formularios->Muestra();
  } else if (page == pgObs) {
    BbGuardar->setFocus();
  } else if (page == pgVisita) {
    ColocaBotones();  // the visit list has its width only once its page is laid out
  } else if (const auto it = paginasAjenas_.find(page); it != paginasAjenas_.end() && it->second.entered) {
    it->second.entered(Paginas[page], Abierta());
  }
}

VisitaAbierta TfVisitas::Abierta() {
  // The callables report id 0 while a visit is being entered and doctor 0 while the visit dataset
  // is closed.
  return VisitaAbierta{this, [this] { return Insertando() ? 0 : IdVisita(); }, [this] { return Historia(); },
                       [this] { return dm->IbdVisitas.Active() ? dm->IbdVisitas.FieldByName("MEDICO").AsInt() : 0; },
                       [this] { MarcaRecargaDiario(); }};
}

void TfVisitas::BotonesPagina(int page) {
  // Journal: Eliminar only. Visita: all buttons. Observaciones: Guardar and moves. Formularios or
  // Historia Clínica: no buttons.
  const bool guardar = page == pgVisita || page == pgObs;
  const bool borrar = page == pgDiario || page == pgVisita;
  const bool mover = page != pgDiario && page != pgForm && page != pgHc;
  BbGuardar->setEnabled(guardar);
  BbBorrar->setEnabled(borrar);
  for (QPushButton* b : {BbAnterior, BbSiguiente, BbUltima, BbPacAnterior, BbPacSiguiente, BbPacUltima})
    b->setEnabled(mover);
}

// ---------------------------------------------------------------------------------------------
// Layout

void TfVisitas::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  ColocaBotones();
}

void TfVisitas::ColocaBotones() {
  // Ten equal slots with 4-pixel gaps. With a 1044-wide panel: w = 100, so button i sits at
  // i*104+4 (4, 108 ... 836) and Salir at 1044-100-4 = 940.
  const int w = (PanelBotones->width() - 44) / 10;
  QPushButton* orden[] = {BbNuevo,     BbGuardar,     BbBorrar,       BbAnterior, BbSiguiente,
                          BbUltima,    BbPacAnterior, BbPacSiguiente, BbPacUltima};
  for (int i = 0; i < 9; ++i) orden[i]->setGeometry(i == 0 ? 4 : i * w + 4 + 4 * i, 3, w, 28);
  BbSalir->setGeometry(PanelBotones->width() - w - 4, 3, w, 28);
  // The visit memo takes half of the window minus 40, and never less than 100 pixels.
  if (GbObsVisita) GbObsVisita->setFixedWidth(std::max(100, (width() - 40) / 2));
  Visita->ColocaLista();
}


// ---------------------------------------------------------------------------------------------
// Keys

void TfVisitas::keyPressEvent(QKeyEvent* e) {
  // Report and diagnoses tabs get unmodified keys first; a key they handle skips QDialog, where
  // Escape would otherwise reject.
  if (Pc1->currentIndex() == pgInforme && e->modifiers() == Qt::NoModifier && Informe->Tecla(e->key())) {
    e->accept();
    return;
  }
  if (Pc1->currentIndex() == pgCie && e->modifiers() == Qt::NoModifier && Diagnosticos->Tecla(e->key())) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Report tab

void TfVisitas::ImprimeParrafo(QChar modo) { Guarded([&] { ::ImprimeParrafo(*dm, this, modo); }); }
void TfVisitas::ImprimeImpreso(QChar modo, int idImpreso) {
  // The :: prefix calls the free printing function of the same name, not this member.
  Guarded([&] { ::ImprimeImpreso(*dm, this, modo, idImpreso); });
}

bool TfVisitas::eventFilter(QObject* o, QEvent* e) {
  // The controls send their last events while the destructor deletes them.
  if (swClosing) return QDialog::eventFilter(o, e);
  // Memo events go to EventoObs; true consumes the event.
  if (EventoObs(o, e)) return true;
  return QDialog::eventFilter(o, e);
}

void TfVisitas::ObsAyudaClick() {
  // Lists the keys that EventoObs handles in either memo.
  MsgInfo(QStringLiteral("Cuando el cursor está situado en el cuadro de observaciones puede utilizar las siguientes "
                         "teclas:\n\nCtrl+F : Insertar Fecha\nCtrl+H : Insertar Hora\nCtrl+G : Insertar Fecha y "
                         "Hora\n"));
}

void TfVisitas::InsertaTexto(QWidget* destino, const QString& que) {
  // Builds the text from the key letter and the module's current time. Focus comes first so the
  // text goes in at the memo's cursor; a read-only memo, such as the visit memo under a security
  // lock, gets nothing.
  const QString texto = TextoAInsertar(que, dm->Ahora());
  destino->setFocus();
  if (auto* p = qobject_cast<QPlainTextEdit*>(destino)) {
    if (!p->isReadOnly()) p->insertPlainText(texto);
  } else if (auto* r = qobject_cast<QTextEdit*>(destino)) {
    if (!r->isReadOnly()) r->insertPlainText(texto);
  }
}

// The memos: a visit must be stored first, leaving a changed memo saves it, Ctrl+F/H/G insert the
// date and time.
bool TfVisitas::EventoObs(QObject* o, QEvent* e) {
  if (o != DbMemoObsVisita && o != DbMemoObsPaciente) return false;
  auto* memo = static_cast<QPlainTextEdit*>(o);
  // A stored visit means a nonzero id and no new visit being entered.
  const bool guardada = IdVisita() != 0 && !Insertando();
  if (e->type() == QEvent::FocusIn) {
    // The snapshot taken on entry is compared on leaving, so only a real change triggers a save.
    obsAlEntrar_ = memo->toPlainText();
    // Without a stored visit, focus moves to Nueva visita; the focus-out that follows saves
    // nothing because guardada is false.
    if (!guardada) {
      MsgInfo(TextoCrearVisita());
      BbNuevo->setFocus();
    }
  } else if (e->type() == QEvent::FocusOut) {
    // A menu or another window taking the focus is no leaving.
    const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
    if (r == Qt::PopupFocusReason || r == Qt::ActiveWindowFocusReason) return false;
    if (guardada && memo->toPlainText() != obsAlEntrar_) {
      // The snapshot is updated before saving. The save goes through BbGuardarClick, with its
      // checks and its ocupado_ guard, and the journal is marked for reload.
      obsAlEntrar_ = memo->toPlainText();
      BbGuardarClick();
      MarcaRecargaDiario();
    }
  } else if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int key = k->key();
    // Only Ctrl, optionally with the keypad flag; Shift or Alt combinations pass through to the
    // memo.
    if ((k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
        (key == Qt::Key_F || key == Qt::Key_H || key == Qt::Key_G)) {
      // Qt::Key_F, Key_H and Key_G equal the ASCII capitals, so QChar(key) gives "F", "H" or "G".
      // Returning true keeps the key from reaching the memo.
      InsertaTexto(memo, QString(QChar(key)));
      return true;
    }
  }
  return false;
}



// ---------------------------------------------------------------------------------------------
// Visit record






void TfVisitas::EscribePendientes() {
  // The visit tab's controls first, then only those memo links that are editing and modified.
  Visita->EscribePendientes();
  for (TklDataLink* l : linksObs_)
    if (l->IsModified() && l->Editing()) l->UpdateRecord();
}




void TfVisitas::VisitaCambiada() {
  // Ignored during closing, when widgets and datasets may already be going away.
  if (swClosing) return;
  Visita->Muestra();
  const Tdmv::BarraEstado b = dm->StatusTexts();
  for (int i = 0; i < 5; ++i) Paneles[i]->setText(b.paneles[i]);
  // Documents refresh only when their tab is current; the other built-in pages reload when they
  // are entered.
  if (Pc1->currentIndex() == pgDoc) Documentos->Muestra();
  if (const auto it = paginasAjenas_.find(Pc1->currentIndex()); it != paginasAjenas_.end() && it->second.entered)
    it->second.entered(Paginas[it->first], Abierta());
}

// Any index outside 0 to 4 gives an empty string.
QString TfVisitas::TextoPanel(int i) const { return i >= 0 && i < 5 ? Paneles[i]->text() : QString(); }

void TfVisitas::BbNuevoClick() {
  if (Insertando()) {
    MsgInfo(QStringLiteral("Antes de crear una nueva visita debe guardar o eliminar la visita que está "
                           "introduciendo."));
    return;
  }
  // Switches to the visit tab first and stops if the switch did not take, e.g. when that tab
  // cannot be selected.
  if (Pc1->currentIndex() != pgVisita) {
    Pc1->setCurrentIndex(pgVisita);
    if (Pc1->currentIndex() != pgVisita) return;
  }
  // A new visit needs at least one active doctor for its doctor list.
  if (!Visita->HayMedicosActivos()) {
    MsgInfo(QStringLiteral("No tiene creado ningún médico.\n\nPara crear un médico vaya al menú Maestros -> "
                           "Usuarios."));
    return;
  }
  if (!GuardaPendientes()) return;
  // Opens an empty visit dataset when none is open, so Append has one. Then it sets the defaults:
  // date now, fee 0, the user as doctor when the user is a doctor (otherwise 0), VISTO "N".
  const bool ok = Guarded([this] {
    db::DataSet& v = dm->IbdVisitas;
    if (!v.Active()) dm->AbreVisita(0);
    v.Append();
    v.FieldByName("FECHA").SetDateTime(dm->Ahora());
    v.FieldByName("TARIFA").SetInt(0);
    v.FieldByName("MEDICO").SetInt(klConfig && klConfig->Usuario.MedicoSw ? Tdmv::UsuarioId() : 0);
    v.FieldByName("VISTO").SetString(QStringLiteral("N"));
  });
  if (!ok) return;
  // Only active doctors are offered for the new visit.
  Visita->CargaMedicos(true);
  Visita->PonHora(dm->Ahora().time());
  // The id field opens so the user can type an existing visit number; DbEdIdVisitaExit handles
  // leaving it.
  Visita->DbEdIdVisita->setEnabled(true);
  CargaVisita();
  Visita->DbCbLopd->setChecked(false);
  Visita->DbEdIdVisita->setFocus();
}











void TfVisitas::BbGuardarClick() {
  // ocupado_ stops nested saves, such as a memo focus-out during this one. Libera clears it and
  // re-enables Guardar for the current page on every return path.
  if (ocupado_) return;
  ocupado_ = true;
  struct Libera {
    TfVisitas* w;
    ~Libera() {
      w->ocupado_ = false;
      w->BbGuardar->setEnabled(w->Pc1->currentIndex() == pgVisita || w->Pc1->currentIndex() == pgObs);
    }
  } libera{this};
  BbGuardar->setEnabled(false);
  // Invalid input, or a stored visit under a modification lock, ends the save with nothing stored.
  if (!Visita->ValidaVisita()) return;
  if (IdVisita() != 0 && !Insertando() && Visita->BloqueadaModificar()) return;
  Tdmv::Guardado r;
  QString error;
  // A stored visit is saved in place; a new visit first has its new patient checked, then it is
  // inserted.
  if (!Insertando()) {
    {
      HourGlass wait;
      r = dm->GuardaVisita(&error);
    }
    if (r == Tdmv::Guardado::Fallo) {
      MsgError(error);
      return;
    }
    Visita->HabilitaNombres(false);
    Visita->BbModHist->setVisible(Visita->PuedeModificarHistoria() && !Visita->BloqueadaModificar());
    // A visit moved to another patient: the list shows that patient's visits.
    db::DataSet& lista = dm->IbqVisitas;
    // Compares the list's first row with the visit's history number to detect a patient change.
    if (lista.Active() && !lista.IsEmpty() && lista.FieldByName("HISTORIA").AsInt() != Historia()) CargaVisita();
  } else {
    if (!Visita->CompruebaPacienteNuevo()) return;
    {
      HourGlass wait;
      r = dm->GuardaVisitaNueva(&error);
    }
    if (r == Tdmv::Guardado::Fallo) {
      MsgError(error);
      return;
    }
    // The stored visit's number can no longer be typed.
    Visita->DbEdIdVisita->setEnabled(false);
    CargaVisita();
  }
  MarcaRecargaDiario();
  // SinCopiaSeguro still counts as saved: the message is shown and the refresh goes on.
  if (r == Tdmv::Guardado::SinCopiaSeguro) MsgError(error);
  {
    HourGlass wait;
    VisitaCambiada();
  }
  // Reminds about an unsigned data-protection consent after each save on the visit tab, when the
  // configuration asks for it.
  if (klConfig && klConfig->Lopd.Avisar && Pc1->currentIndex() == pgVisita && dm->HayPaciente() &&
      dm->IbdPac.FieldByName("LOPD").AsString() != QLatin1String("S"))
    MsgInfo(QStringLiteral("Este paciente no ha firmado el consentimiento para recabar sus datos en cumplimiento de la "
                           "LOPD\n\nSi quiere desactivar este mensaje puede hacerlo como administrador en la opción "
                           "Configuración -> Varios"));
}

void TfVisitas::BbBorrarClick() {
  if (ocupado_) return;
  // Deletes the open visit on the visit tab, or the selected row on the journal; on other pages
  // the button does nothing.
  const int page = Pc1->currentIndex();
  int id = 0;
  QDate fecha;
  if (page == pgVisita) {
    // A visit being entered is only discarded, and the last visit is shown again.
    if (Insertando()) {
      Guarded([this] { dm->CancelaEdicion(); });
      UltimaVisita();
      return;
    }
    id = IdVisita();
    if (id == 0) return;
    fecha = dm->IbdVisitas.FieldByName("FECHA").AsDate();
  } else if (page == pgDiario) {
    if (!Diario->HayFila()) return;
    id = Diario->IdVisitaActual();
    Guarded([&] { fecha = dm->FechaVisita(id); });
  } else {
    return;
  }
  // The visit's age in days, counted from its date to today, is checked against the deletion limit
  // for this user.
  if (Tdmv::Bloqueada(Tdmv::LimiteVisitasBorrar(), Tdmv::EdadVisitaDias(fecha, dm->Hoy()), Tdmv::UsuarioId())) {
    MsgInfo(QStringLiteral("Debido a la configuración de seguridad esta visita está fuera del plazo permitido para "
                           "poder borrarla."));
    return;
  }
  const QString facturas = QStringLiteral("Esta visita tiene facturas y por lo tanto no se puede eliminar.");
  bool conFacturas = false;
  // If the invoice check itself fails, nothing is deleted.
  if (!Guarded([&] { conFacturas = dm->TieneFacturas(id); })) return;
  if (conFacturas) {
    MsgInfo(facturas);
    return;
  }
  if (MsgAtencionPregunta(QStringLiteral("¿ Seguro que quiere eliminar esta visita ?\n\nSe borrarán sus informes y documentos"),
                          mbYes | mbNo, mbNo) != mbYes)
    return;
  ocupado_ = true;
  QString error;
  Tdmv::Borrado r;
  {
    HourGlass wait;
    // Edits on the open visit are cancelled before it is deleted; deleting some other visit from
    // the journal keeps them.
    if (page == pgVisita || id == IdVisita()) Guarded([this] { dm->CancelaEdicion(); });
    r = dm->BorraVisita(id, &error);
  }
  ocupado_ = false;
  // Rechazado only informs. Any other result except Hecho shows the error, Fallo stops there, and
  // the remaining results continue as deleted.
  if (r == Tdmv::Borrado::Rechazado) {
    MsgInfo(error);
    return;
  }
  if (r != Tdmv::Borrado::Hecho) MsgError(error);
  if (r == Tdmv::Borrado::Fallo) return;
  MarcaRecargaDiario();
  if (page == pgVisita || id == IdVisita()) {
    // Its paragraphs went with it: an edit of one left pending would refuse every later move.
    Guarded([this] { dm->CancelaEdicion(true); });
    UltimaVisita();
  }
  // A deletion from the journal reloads the journal at once.
  if (page == pgDiario) Diario->CargaDiario();
}

void TfVisitas::AplicaSeguridad() {
  Visita->AplicaSeguridad();
  const bool noObs = Visita->ObsBloqueadas();
  // Through the link: its own read-only state is set again on every change of the visit's state.
  linkObsVisita_->SetReadOnly(noObs);
  // The palette starts from the patient memo's, so an unlocked visit memo returns to the same
  // colours.
  QPalette pal = DbMemoObsPaciente->palette();
  if (noObs) pal.setColor(QPalette::Base, kObsBloqueadas);
  DbMemoObsVisita->setPalette(pal);
  GbObsVisita->setTitle(noObs ? QStringLiteral("Observaciones exclusivas de esta visita (no editable debido a la "
                                               "configuración de seguridad)")
                              : QStringLiteral("Observaciones exclusivas de esta visita"));
}

// ---------------------------------------------------------------------------------------------
// Navigation

// The history number of a stored visit was emptied for a new patient: the patient and the visit
// bound to it are stored together or not at all.
bool TfVisitas::GuardaConPacienteNuevo() {
  QString error;
  // On failure the error is shown and the caller stays on the current visit.
  if (dm->GuardaVisitaPacienteNuevo(&error)) return true;
  MsgError(error);
  return false;
}

// Called before any move or close: false keeps the user on the current visit.
bool TfVisitas::GuardaPendientes() {
  // A stored visit whose patient dataset is inserting had its history number cleared for a new
  // patient.
  if (!Insertando() && dm->IbdPac.State() == db::DsState::Insert) {
    // Leaving it stores the new patient as "Guardar" does, after the same checks.
    if (!Informe->GuardaEdicion() || !Visita->ValidaVisita() || !GuardaConPacienteNuevo()) return false;
    MarcaRecargaDiario();
    return true;
  }
  // Writes the report edit and the controls into the datasets, then the module stores all changes.
  if (!Guarded([this] {
        Informe->EscribeEdicion();
        EscribePendientes();
      }))
    return false;
  QString error;
  if (dm->GuardaCambios(&error)) return true;
  MsgError(error);
  return false;
}


// Reloads the visit list for the current history number, honouring the own-visits filter and the
// current id; on failure the error throws into Guarded.
void TfVisitas::CargaVisita() {
  HourGlass wait;
  Guarded([this] {
    QString error;
    if (!dm->CargaVisitasPaciente(Historia(), Visita->CbMisVisitas->isChecked(), IdVisita(), &error))
      throw std::runtime_error(error.toStdString());
  });
  // Security and name fields follow the newly loaded visit.
  AplicaSeguridad();
  Visita->AjustaNombresTrasCarga();
  Visita->DbGridVisitas->viewport()->update();
  // Report and diagnoses reload here only when current; otherwise they load when entered.
  if (Pc1->currentIndex() == pgInforme) Guarded([this] { Informe->CargaParrafos(); });
  if (Pc1->currentIndex() == pgCie) Diagnosticos->CargaDiagnosticosPaciente();
}

void TfVisitas::AbreYCarga(int id) {
  // CargaVisita runs only when the visit opened.
  if (Guarded([&] { dm->AbreVisita(id); })) CargaVisita();
}

// Opens a visit found by the report search, switches to the report tab when it is visible, and
// selects paragraph idRes there; showEvent passes 0.
void TfVisitas::ClicDesdeBuscador(int idVisita, int idRes) {
  if (Insertando()) {
    MsgInfo(kGuardarAntes);
    return;
  }
  bool existe = false;
  // Stops when saving fails, when the check throws, or when the visit no longer exists.
  if (!GuardaPendientes() || !Guarded([&] { existe = dm->ExisteVisita(idVisita); }) || !existe) return;
  AbreYCarga(idVisita);
  if (Pc1->isTabVisible(pgInforme)) Pc1->setCurrentIndex(pgInforme);
  if (Pc1->currentIndex() == pgInforme) Guarded([&] { Informe->SeleccionaParrafo(idRes); });
}

void TfVisitas::UltimaVisita() {
  // Discards a patient or a visit being inserted without saving them.
  Guarded([this] {
    if (dm->IbdPac.State() == db::DsState::Insert) dm->IbdPac.Cancel();
    if (Insertando()) dm->IbdVisitas.Cancel();
  });
  Visita->DbEdIdVisita->setEnabled(false);
  int id = 0;
  // If the lookup throws, id stays 0 and AbreVisita(0) runs, which opens the visit dataset with no
  // visit, as BbNuevoClick does.
  Guarded([&] { id = dm->UltimaVisita(Visita->CbMisVisitas->isChecked()); });
  AbreYCarga(id);
}

void TfVisitas::BbUltimaClick() {
  if (!GuardaPendientes()) return;
  UltimaVisita();
}

// Moves to the visit the search finds; refused while a new visit is entered, nothing without a visit.
void TfVisitas::Mueve(const std::function<Tdmv::Movimiento(int id)>& busca) {
  if (Insertando()) {
    MsgInfo(kGuardarAntes);
    return;
  }
  const int id = IdVisita();
  if (id == 0) return;
  Tdmv::Movimiento m;
  {
    HourGlass wait;
    // Saving happens under the busy cursor; a failed save stops the move.
    if (!GuardaPendientes()) return;
    if (!Guarded([&] { m = busca(id); })) return;
    if (m.id != 0) AbreYCarga(m.id);
  }
  // Id 0 means no visit in that direction, and the module's message explains why.
  if (m.id == 0) MsgInfo(m.mensaje);
  // Visits skipped under data-protection rules are counted and reported separately.
  if (m.ocultas > 0) ShowMessage(m.MensajeOcultas(), QStringLiteral("LOPD"), MsgIcon::Information);
}

void TfVisitas::VisitaAnteriorSiguiente(int direccion) {
  // Direction -1 or 1, limited to the user's own visits when the box is checked.
  Mueve([&](int id) { return dm->VisitaAnteriorSiguiente(id, direccion, Visita->CbMisVisitas->isChecked()); });
}

void TfVisitas::VisitaPacienteAnteriorSiguiente(int modo) {
  Mueve([&](int id) { return dm->VisitaPaciente(Historia(), id, modo, Visita->CbMisVisitas->isChecked()); });
}

void TfVisitas::DbGridVisitasClick() {
  // Ignored while a visit is entered, while the list is closed or when no row is current.
  if (Insertando() || !dm->IbqVisitas.Active() || dm->IbqVisitas.RecNo() < 0) return;
  const int id = dm->IbqVisitas.FieldByName("ID").AsInt();
  // Clicking the visit already open does nothing.
  if (id == IdVisita()) return;
  if (!GuardaPendientes()) return;
  // The list keeps the same patient, so only security and names are refreshed, not the list
  // itself.
  if (!Guarded([&] { dm->AbreVisita(id); })) return;
  Visita->DbGridVisitas->viewport()->update();
  BbGuardar->setFocus();
  AplicaSeguridad();
  Visita->AjustaNombresTrasCarga();
}

void TfVisitas::CbMisVisitasClick() {
  const int h = Historia();
  // Without a patient, or while a visit is entered, nothing is reloaded even though the box has
  // already toggled.
  if (h == 0 || Insertando()) return;
  if (!GuardaPendientes()) return;
  int id = 0;
  // Looks for this patient's last visit under the new filter; when there is none, the window falls
  // back to the last visit overall.
  Guarded([&] { id = dm->UltimaVisitaPaciente(h, Visita->CbMisVisitas->isChecked()); });
  if (id != 0) {
    AbreYCarga(id);
    return;
  }
  MsgInfo(QStringLiteral("No tiene ninguna visita con este paciente.\nEl programa se posicionará en la última visita."));
  BbUltimaClick();
}

void TfVisitas::DbEdIdVisitaExit() {
  // The field is disabled first, so leaving it is handled once per new visit.
  if (!Visita->DbEdIdVisita->isEnabled()) return;
  Visita->DbEdIdVisita->setEnabled(false);
  bool ok = false;
  const int n = Visita->DbEdIdVisita->text().trimmed().toInt(&ok);
  // Blank, zero or non-numeric input keeps the new visit being entered.
  if (!ok || n == 0 || !Insertando()) return;
  bool existe = false;
  Guarded([&] { existe = dm->ExisteVisita(n); });
  // An existing number abandons the new visit, and its new patient if any, and opens that visit
  // instead.
  if (existe) {
    Guarded([this] {
      if (dm->IbdPac.State() == db::DsState::Insert) dm->IbdPac.Cancel();
      dm->IbdVisitas.Cancel();
    });
    AbreYCarga(n);
    return;
  }
  // An unknown number also abandons the new visit and returns to the last one.
  MsgInfo(QStringLiteral("La visita nº %1 no existe").arg(n));
  UltimaVisita();
  BbNuevo->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Patient search

void TfVisitas::SbBuscarClick() {
  // The history number may change while a visit is entered, or when the configuration allows it
  // for stored visits.
  if (Insertando() || Visita->PuedeModificarHistoria()) {
    Buscador->AbreBuscar(Visita->SbBuscar->mapToGlobal(Visita->SbBuscar->rect().bottomRight()), 2);
    return;
  }
  MsgInfo(QStringLiteral("Según la configuración del programa sólo el administrador puede modificar la historia de una "
                         "visita.\nSi quiere cambiar esta configuración, entre al programa como Administrador y vaya a "
                         "la opción de menú:\n\nConfiguración -> Configuración -> Global -> Varios\n\ny desmarque la "
                         "casilla correspondiente."));
}








// ---------------------------------------------------------------------------------------------
// Closing

void TfVisitas::done(int r) {
  // Every close path passes here; a refusal from CerrarVentana keeps the window open.
  if (!CerrarVentana()) return;
  QDialog::done(r);
}

bool TfVisitas::CerrarVentana() {
  HourGlass wait;
  // Closing flags are set before saving; they are cleared again if the user decides to stay.
  swClosing = true;
  dm->SetClosing(true);
  // A change that cannot be stored (another workstation changed or deleted the row) would keep the
  // window open for good: the user may leave it behind.
  if (!GuardaPendientes()) {
    if (MsgAtencionPregunta(QStringLiteral("No se han podido guardar los cambios.\n\n¿ Desea cerrar la ventana sin guardarlos ?"),
                            mbYes | mbNo, mbNo) != mbYes) {
      swClosing = false;
      dm->SetClosing(false);
      return false;
    }
    // Leaving without saving drops every pending edit.
    Guarded([this] { dm->CancelaEdicion(true); });
  }
  Guarded([this] {
    Tdmv::Interruptores i;
    i.soloHoy = swSoloHoy;
    i.ordenarHora = swOrdenarHora;
    i.soloMisVisitas = Visita->CbMisVisitas->isChecked();
    // The diagnoses page's current icon setting is copied back into swCbCieIconos and stored with
    // the other switches.
    i.cbCieIconos = swCbCieIconos = Diagnosticos->Iconos();
    dm->GuardaInterruptores(i);
    QString error;
    if (!dm->GuardaHistoriasRecientes(Buscador->Recientes, &error)) throw std::runtime_error(error.toStdString());
  });
  QString error;
  // A failure to close transactions is reported, but closing goes on.
  if (!dm->CierraTransacciones(&error)) MsgError(error);
  TklFormUtils fu(FormsIniPath());
  // Saves position and grid columns under the same key 1 that the constructor loaded.
  fu.SaveFormPosition(this, 1);
  fu.SaveGridColumns(this, Visita->DbGridVisitas, 1);
  fu.SaveGridColumns(this, Informe->DbGridRes, 1);
  Diagnosticos->GuardaLayout(this, FormsIniPath());
  return true;
}
