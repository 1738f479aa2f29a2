/*
 * The main window. The constructor runs the login and builds the window only when the login
 * succeeds: banner, tabs (desktop tiles, notes, news, browser), status bar, and the menu from
 * MainMenuMap. Its actions are kept by component name in items_, and their handlers are kept in
 * handlers_. FormShow runs on the first show; it applies rights and visibility, lays out the
 * desktop and queues the news page. Tile clicks and menu clicks both end in an item's action or in
 * RunItem. The news and browser views are created on first use, above a placeholder label.
 * closeEvent refuses to close during a sync; otherwise it saves the notes, the window position and
 * the browser history.
 */
#include "shell/tfmenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/imagehelpers.h"
#include "core/menumap.h"
#include "core/menurights.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/syshelpers.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/tflogin.h"
#include "core/tklconfig.h"
#include "core/tklsettings.h"
#include "core/tklinifile.h"
#include "core/tkllog.h"
#include "core/widgets/tfsombra.h"
#include "core/widgets/tklformutils.h"
#include "core/filehelpers.h"
#include "shell/tdmmenu.h"
#include "shell/tfmetro.h"

namespace {

QString NotasFile() { return ProgramFolder() + "Notas.rtf"; }

// The int packs red in the low byte, green in the next and blue in the third; for example,
// 0xFF8000 gives red 0, green 128, blue 255, and ToVclColor packs it back the same way.
QColor FromVclColor(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
int ToVclColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// These follow the addTab order: Escritorio 0, Notas 1, Novedades 2, Navegador 3.
constexpr int kTabNovedades = 2;
constexpr int kTabNavegador = 3;

// Shown when the news page cannot be loaded; its title is an ignored page, so nothing is announced.
QString NovedadesNoDisponibles() {
  return QStringLiteral(
      "<html><head><meta charset=\"utf-8\"><title>No se puede mostrar la página de novedades</title></head>"
      "<body style=\"font-family: sans-serif; margin: 3em;\"><h2>Novedades no disponibles</h2>"
      "<p>No se ha podido cargar la página de novedades del programa.</p>"
      "<p>Compruebe la conexión a Internet de este ordenador. La página se volverá a cargar la próxima vez que "
      "inicie el programa.</p></body></html>");
}

}  // namespace

TfMenu::TfMenu(const ShellRegistry& features, QWidget* parent) : QMainWindow(parent) {
  setObjectName("TfMenu");
  setWindowTitle(QStringLiteral("Gestión de consulta médica"));

  // The login is modal and runs before anything is built. If it fails, the constructor returns
  // with an empty window, and swMedicoOk stays false, so showEvent never calls FormShow.
  TfLogin login(this);
  login.exec();
  swMedicoOk = login.swMedicoOk;
  if (!swMedicoOk) return;
  // Feature login handlers run only after a successful login, and before the user's settings are
  // loaded.
  for (const auto& started : features.LoginHandlers()) started();

  TklConfig& cfg = *klConfig;
  LoadKeySettings(SettingStore::User, MemorySettings(), cfg.Usuario.Id);
  HourGlass wait;
  // Distributor code 1 keeps the application's default display name; any other code shows its
  // trade name.
  if (cfg.Distribuidor.Codigo != 1) QApplication::setApplicationDisplayName(cfg.Distribuidor.NomComercial);

  auto* central = new QWidget(this);
  auto* lay = new QVBoxLayout(central);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  auto* bannerPanel = new QWidget(central);
  bannerPanel->setObjectName("PanelBanner");
  bannerPanel->setStyleSheet("#PanelBanner { background: #00AAFF; }");
  auto* bl = new QVBoxLayout(bannerPanel);
  LbBanner = new QLabel(bannerPanel);
  LbBanner->setObjectName("LbBanner");
  QFont bf = LbBanner->font();
  bf.setPointSize(18);
  bf.setBold(true);
  LbBanner->setFont(bf);
  LbBanner->setStyleSheet("color: white;");
  // The banner is filtered so that a click returns to the desktop tab, and so that hovering shows
  // a hand cursor only while another tab is open.
  LbBanner->installEventFilter(this);
  bl->addWidget(LbBanner);
  lay->addWidget(bannerPanel);

  PageControl1 = new QTabWidget(central);
  PageControl1->setObjectName("PageControl1");
  auto* escritorio = new QWidget(PageControl1);
  escritorio->setObjectName("TsEscritorio");
  PageControl1->addTab(escritorio, QStringLiteral("Escritorio"));
  auto* el = new QVBoxLayout(escritorio);
  el->setContentsMargins(0, 0, 0, 0);
  PanelEscritorio = new QWidget(escritorio);
  PanelEscritorio->setObjectName("GridPanel1");
  // A double click on the desktop panel shows the balloon that points to the editor tile.
  PanelEscritorio->installEventFilter(this);
  GridEscritorio = new QGridLayout(PanelEscritorio);
  el->addWidget(PanelEscritorio);
  BalloonHint1 = new TBalloonHint(this);
  auto* notas = new QWidget(PageControl1);
  notas->setObjectName("TsNotas");
  auto* nl = new QVBoxLayout(notas);
  auto* nb = new QHBoxLayout;
  // Each button calls a member when clicked; the helper captures nb and notas by reference, but it
  // is used only inside the constructor, while each connection keeps its own copy of f.
  auto button = [&](const char* name, const QString& text, std::function<void()> f) {
    auto* b = MakePushButton(notas, name, text);
    connect(b, &QPushButton::clicked, this, [f] { f(); });
    nb->addWidget(b);
  };
  button("acGuardar", QStringLiteral("Guardar"), [this] { GuardarNotas(); });
  button("acImprimir", QStringLiteral("Imprimir"), [this] { ImprimirNotas(); });
  button("acColorFondo", QStringLiteral("Color de fondo"), [this] { ColorDeFondo(); });
  nb->addStretch();
  nl->addLayout(nb);
  MemoNotas = new QTextEdit(notas);
  MemoNotas->setObjectName("MemoNotas");
  nl->addWidget(MemoNotas);
  PageControl1->addTab(notas, QStringLiteral("Notas"));
  // Changing tabs hides any balloon; on the Notas tab (index 1) the editor takes focus.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
    BalloonHint1->hide();
    if (i == 1) MemoNotas->setFocus();
  });
  BuildWebTabs();
  lay->addWidget(PageControl1, 1);
  setCentralWidget(central);

  // Panel 0 stretches and shows GetRnom, panel 1 is the red label handed to SyncMenu, panel 2
  // shows the version, and panel 3 is a link-styled distributor address that opens on click.
  for (int i = 0; i < 4; ++i) {
    StatusPanel[i] = new QLabel(this);
    StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
  }
  statusBar()->setObjectName("StatusBar1");
  statusBar()->addWidget(StatusPanel[0], 1);
  statusBar()->addPermanentWidget(StatusPanel[1]);
  statusBar()->addPermanentWidget(StatusPanel[2]);
  statusBar()->addPermanentWidget(StatusPanel[3]);
  StatusPanel[1]->setStyleSheet("color: red; font-weight: bold; padding-left: 10px;");
  // SyncMenu keeps a pointer to this label, so the destructor clears it, but only while it still
  // points here.
  SyncMenu().Panel = StatusPanel[1];
  StatusPanel[3]->setStyleSheet("color: navy; text-decoration: underline;");
  StatusPanel[3]->setCursor(Qt::PointingHandCursor);
  StatusPanel[3]->installEventFilter(this);

  BuildMenu();
  BuildHandlers(features);
  TfSombra::Install(this);  // darkens the window while a modal window lies over it
  resize(1024, 700);
  // The default size is set first, so a position stored by TklFormUtils can replace it.
  TklFormUtils(FormsIniPath()).LoadFormPosition(this, 0);
  LoadNotas();
  PageControl1->setCurrentIndex(0);
  LbBanner->setText(cfg.Distribuidor.Banner);
  // The history is reset and loaded from its file; the combo gets the stored addresses but no
  // current item, so the box starts blank.
  Historial.HistoryIndex = -1;
  Historial.HistoryList.clear();
  Historial.Load(BrowserHistoryPath());
  CbUrl->addItems(Historial.Addresses);
  CbUrl->setCurrentIndex(-1);
  // A primary screen wider than 1000 and narrower than 1400 pixels starts maximized; for example,
  // 1366 is maximized, while 1920 keeps the stored geometry.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const int w = s->size().width();
    if (w > 1000 && w < 1400) setWindowState(Qt::WindowMaximized);
  }
}

TfMenu::~TfMenu() {
  if (SyncMenu().Panel == StatusPanel[1]) SyncMenu().Panel = nullptr;
}

void TfMenu::BuildWebTabs() {
  // Each web tab gets a stack whose first page is a label. The label is empty when web views are
  // allowed and shows WebNoDisponibleText otherwise; NewTabView later puts the view above it.
  auto placeholder = [](QWidget* tab) {
    auto* stack = new QStackedWidget(tab);
    auto* label = new QLabel(WebViewsAllowed() ? QString() : WebNoDisponibleText(), stack);
    label->setObjectName("LbNoDisponible");
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    stack->addWidget(label);
    return stack;
  };

  auto* novedades = new QWidget(PageControl1);
  novedades->setObjectName("TsNovedades");
  auto* vl = new QVBoxLayout(novedades);
  vl->setContentsMargins(0, 0, 0, 0);
  auto* panelEnlace = new QWidget(novedades);
  panelEnlace->setObjectName("PanelEnlace");
  auto* pl = new QHBoxLayout(panelEnlace);
  LbEnlace = new QLabel(panelEnlace);
  LbEnlace->setObjectName("LbEnlace");
  LbEnlace->setTextFormat(Qt::RichText);
  // A link in the label is opened outside the program only when Novedades::AllowedUrl accepts it.
  connect(LbEnlace, &QLabel::linkActivated, this, [](const QString& link) {
    if (Novedades::AllowedUrl(QUrl(link))) UrlOpener()(QUrl(link));
  });
  pl->addWidget(LbEnlace);
  pl->addStretch();
  // The link panel stays hidden until NovedadesCargada sees a loaded page with an allowed URL.
  panelEnlace->hide();
  vl->addWidget(panelEnlace);
  StackNovedades = placeholder(novedades);
  vl->addWidget(StackNovedades, 1);
  PageControl1->addTab(novedades, QStringLiteral("Novedades"));

  auto* navegador = new QWidget(PageControl1);
  navegador->setObjectName("TsNavegador");
  auto* bl = new QVBoxLayout(navegador);
  bl->setContentsMargins(0, 0, 0, 0);
  auto* barra = new QHBoxLayout;
  BbAnterior = MakePushButton(navegador, "BbAnterior", QStringLiteral("Página anterior"));
  BbSiguiente = MakePushButton(navegador, "BbSiguiente", QStringLiteral("Página siguiente"));
  BbStop = MakePushButton(navegador, "BbStop", QStringLiteral("Stop"));
  BbRefrescar = MakePushButton(navegador, "BbRefrescar", QStringLiteral("Refrescar"));
  CbUrl = new QComboBox(navegador);
  CbUrl->setObjectName("CbUrl");
  CbUrl->setEditable(true);
  // With NoInsert, the combo's list comes only from Historial, never from what the user types.
  CbUrl->setInsertPolicy(QComboBox::NoInsert);
  for (QPushButton* b : {BbAnterior, BbSiguiente, BbStop, BbRefrescar}) barra->addWidget(b);
  barra->addWidget(CbUrl, 1);
  bl->addLayout(barra);
  StackNavegador = placeholder(navegador);
  bl->addWidget(StackNavegador, 1);
  PageControl1->addTab(navegador, QStringLiteral("Navegador"));
  // The browser tab starts hidden, and nothing in this window shows it.
  PageControl1->setTabVisible(kTabNavegador, false);

  // Enter in the box is taken by eventFilter: the combo would also report it as activated, with the
  // index of the item shown before, so that only picks from the list come here.
  CbUrl->lineEdit()->installEventFilter(this);
  // A pick from the list navigates with updateCombo true, then moves focus to the page if a view
  // exists.
  connect(CbUrl, &QComboBox::activated, this, [this] {
    NavigateToUrl(true);
    if (WebNavegador) WebNavegador->Widget()->setFocus();
  });
  connect(BbAnterior, &QPushButton::clicked, this, [this] { PaginaAnterior(); });
  connect(BbSiguiente, &QPushButton::clicked, this, [this] { PaginaSiguiente(); });
  connect(BbStop, &QPushButton::clicked, this, [this] {
    if (WebNavegador) WebNavegador->Stop();
  });
  // Refresh loads the box's current text again, passing updateCombo as false.
  connect(BbRefrescar, &QPushButton::clicked, this, [this] { NavigateToUrl(false); });
  UpdateBrowserButtons();
}

std::unique_ptr<TWebView> TfMenu::NewTabView(QStackedWidget* stack) {
  // When no view can be made, the placeholder text is written only if the label is still empty, so
  // the text shown when web views are not allowed is kept.
  std::unique_ptr<TWebView> view(NewWebView(stack));
  if (view) {
    stack->addWidget(view->Widget());
    stack->setCurrentWidget(view->Widget());
  } else if (auto* label = stack->findChild<QLabel*>("LbNoDisponible"); label && label->text().isEmpty()) {
    label->setText(QStringLiteral("No se ha podido cargar el componente que muestra las páginas web (kl_web)."));
  }
  return view;
}

void TfMenu::AbreNovedades() {
  // The view is created on the first call only; if creation fails, the placeholder stays and
  // nothing loads. Later calls reuse the view and just reload.
  if (!WebNovedades) {
    WebNovedades = NewTabView(StackNovedades);
    if (!WebNovedades) return;
    WebNovedades->Widget()->setObjectName("WebNovedades");
    WebNovedades->LoadFinished = [this](bool ok) { NovedadesCargada(ok); };
  }
  const TklConfig& cfg = *klConfig;
  // The "local" command-line parameter selects LocalNewsUrl. Otherwise the address is built from
  // the base URL, the distributor code, GetRnom and the executable's trimmed version.
  const QUrl url = FindCmdLineParam(QStringLiteral("local"), true)
                       ? Novedades::LocalNewsUrl()
                       : Novedades::NewsUrl(Novedades::BaseUrl(), cfg.Distribuidor.Codigo, cfg.GetRnom(),
                                            TrimVersionZeros(FileVersionText(QApplication::applicationFilePath())));
  // The flag is cleared before each load, so the next LoadFinished is treated as the real page.
  paginaLocal_ = false;
  WebNovedades->Load(url);
}

void TfMenu::NovedadesCargada(bool ok) {
  // A failed load sets the flag and calls SetHtml with the fallback page; the LoadFinished
  // expected from that call is consumed here, so the fallback neither shows the link panel nor
  // raises a notice.
  if (paginaLocal_) {  // the local page below has been shown
    paginaLocal_ = false;
    return;
  }
  if (!ok) {
    paginaLocal_ = true;
    WebNovedades->SetHtml(NovedadesNoDisponibles());
    return;
  }
  const QUrl url = WebNovedades->Url();
  if (Novedades::AllowedUrl(url)) {
    const QString u = url.toString(QUrl::FullyEncoded);
    LbEnlace->setText(QStringLiteral("<a href=\"%1\">Abrir esta página en mi navegador</a>").arg(u.toHtmlEscaped()));
    LbEnlace->setToolTip(u);
    LbEnlace->parentWidget()->show();
  }
  // No notice is raised while the user is already on the news tab, nor for a page that
  // IsIgnoredPage matches by URL or by title.
  if (PageControl1->currentIndex() == kTabNovedades) return;
  if (Novedades::IsIgnoredPage(url.toString()) || Novedades::IsIgnoredPage(WebNovedades->Title())) return;
  // The URL is captured now, and the notice is decided in the callback once ToHtml delivers the
  // page's HTML.
  WebNovedades->ToHtml([this, u = url.toString()](const QString& html) { AvisoNovedades(u, html); });
}

void TfMenu::AvisoNovedades(const QString& url, const QString& html) {
  // This is checked again in the callback, since the news tab may have become current in the
  // meantime.
  if (PageControl1->currentIndex() == kTabNovedades) return;
  Novedades::Aviso aviso = Novedades::Aviso::Nada;
  // If TituloCargado fails, Guarded reports it and no notice follows. Only a Cambio result
  // switches to the news tab, and the balloon appears only when this window is active.
  if (!Guarded([&] { aviso = Novedades::TituloCargado(klConfig->Usuario.Id, url, html); })) return;
  if (aviso != Novedades::Aviso::Cambio) return;
  PageControl1->setCurrentIndex(kTabNovedades);
  if (isActiveWindow())
    BalloonHint1->ShowAt(mapToGlobal(rect().center()), QStringLiteral("Info"),
                         QStringLiteral("Novedades sobre el programa Kalvendra\rClique sobre la pestaña \"Escritorio\"\r"
                                        "de la parte superior para volver al escritorio.\r"));
}

void TfMenu::NavigateToUrl(bool updateCombo) {
  // fromUserInput gives a bare host name an http scheme; an address that AllowedUrl rejects is
  // ignored without a message.
  const QUrl url = QUrl::fromUserInput(CbUrl->currentText().trimmed());
  if (!Novedades::AllowedUrl(url)) return;
  if (!WebNavegador) {
    WebNavegador = NewTabView(StackNavegador);
    if (!WebNavegador) return;
    WebNavegador->Widget()->setObjectName("WebNavegador");
    // Each navigation the view reports goes through NavegadorNavega, which updates the history,
    // the combo and the buttons.
    WebNavegador->BeforeNavigate = [this](const QUrl& u) { NavegadorNavega(u); };
  }
  // The flag is set before Load, so it is already in place when the view reports the navigation to
  // Historial.
  Historial.UpdateCombo = updateCombo;
  WebNavegador->Load(url);
}

void TfMenu::NavegadorNavega(const QUrl& url) {
  const QString u = url.toString();
  Historial.BeforeNavigate(u);
  {
    // The blocker keeps the combo's signals quiet while it is cleared and refilled from the
    // history.
    const QSignalBlocker block(CbUrl);
    CbUrl->clear();
    CbUrl->addItems(Historial.Addresses);
    CbUrl->setCurrentIndex(CbUrl->findText(u));
    // The edit text is set after the index, so the box shows the exact URL even when findText
    // returns -1.
    CbUrl->setEditText(u);
  }
  UpdateBrowserButtons();
}

void TfMenu::UpdateBrowserButtons() {
  BbAnterior->setEnabled(Historial.CanGoBack());
  BbSiguiente->setEnabled(Historial.CanGoForward());
}

void TfMenu::PaginaAnterior() {
  // Previous and Next move the history position and return the address; the load then passes
  // updateCombo as false.
  if (!Historial.CanGoBack()) return;
  CbUrl->setEditText(Historial.Previous());
  NavigateToUrl(false);
}

void TfMenu::PaginaSiguiente() {
  if (!Historial.CanGoForward()) return;
  CbUrl->setEditText(Historial.Next());
  NavigateToUrl(false);
}

void TfMenu::BuildMenu() {
  // Each parent entry must come before its children in MainMenuMap, because menus[e.parent] yields
  // a null menu for a name not yet added.
  std::map<QString, QMenu*> menus;
  for (const MenuEntry& e : MainMenuMap()) {
    const QString name = QString::fromLatin1(e.name);
    QAction* action = nullptr;
    if (!e.parent) {
      QMenu* m = menuBar()->addMenu(QString::fromUtf8(e.caption));
      m->setObjectName(name);
      menus[name] = m;
      action = m->menuAction();
    } else if (e.submenu) {
      QMenu* m = menus[e.parent]->addMenu(QString::fromUtf8(e.caption));
      m->setObjectName(name);
      menus[name] = m;
      action = m->menuAction();
    } else if (QString::fromUtf8(e.caption) == QLatin1String("-")) {
      action = menus[e.parent]->addSeparator();
    } else {
      action = menus[e.parent]->addAction(QString::fromUtf8(e.caption));
      // Only plain items are connected; a click runs the item's handler by component name.
      connect(action, &QAction::triggered, this, [this, name] { RunItem(name); });
    }
    action->setObjectName(name);
    // Every entry, including top menus, submenus and separators, is stored under its name for Item
    // and ItemUsable.
    items_[name] = action;
  }
}

void TfMenu::BuildHandlers(const ShellRegistry& features) {
  // The feature handlers are copied first, so the shell's own handlers below replace any with the
  // same name.
  handlers_ = features.MenuHandlers();
  handlers_["miSalir"] = [this](QWidget*) { close(); };
  handlers_["miAyuda"] = [](QWidget*) { AbreAyudaWeb("index"); };
  if (auto v = handlers_.find("miVisitas"); v != handlers_.end())
    v->second = [this, open = v->second](QWidget* owner) {
      if (VisitasPermitidas()) open(owner);
    };
  // Items whose windows are not part of the program yet stay disabled.
  for (const MenuEntry& e : MainMenuMap()) {
    // Menus, submenus and separators keep their enabled state; only plain items depend on having a
    // handler.
    if (!e.parent || e.submenu || QString::fromUtf8(e.caption) == QLatin1String("-")) continue;
    items_[e.name]->setEnabled(handlers_.count(e.name) > 0);
  }
}

QAction* TfMenu::Item(const QString& name) const {
  auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

void TfMenu::RunItem(const QString& name) {
  auto it = handlers_.find(name);
  // An unknown name does nothing; an error thrown by a handler is reported by Guarded.
  if (it != handlers_.end()) Guarded([&] { it->second(this); });
}

bool TfMenu::ItemUsable(const QString& name) const {
  QAction* a = Item(name);
  // A hidden menu above an item hides it too, so the loop walks MenuParent upward until it gets an
  // empty name; every parent must be in items_, because Item(p) is dereferenced.
  if (!a || !a->isVisible() || !a->isEnabled() || a->menu() || a->isSeparator()) return false;
  for (QString p = MenuParent(name); !p.isEmpty(); p = MenuParent(p))
    if (!Item(p)->isVisible()) return false;
  return true;
}

bool TfMenu::VisitasPermitidas() {
  const int usu = klConfig->Usuario.Id;
  // User id -1 skips the rights check; FormShow also treats this id apart and applies no menu
  // rights to it.
  if (usu != -1) {
    // At least one 'S' in the rights string is required, so an empty string (no such user) is
    // refused as well.
    if (!TdmMenu::PermisosVisitas(usu).contains(QLatin1Char('S'))) {
      ShowMessage(QStringLiteral("No tiene acceso a ninguna de las pestañas de la pantalla de visitas.\n\n"
                                 "Consulte con el administrador."),
                  QStringLiteral("Configuración de seguridad"), MsgIcon::Warning);
      return false;
    }
  }
  if (TdmMenu::HayMedicoActivo()) return true;
  const QString falta = QStringLiteral("No tiene creado ningún médico.\nPara poder crear una visita es imprescindible "
                                       "tener por lo menos un médico.\nPara crear médicos vaya al menú Maestros -> Usuarios");
  // The way in is offered only to a user whose menu has Usuarios.
  if (!ItemUsable(QStringLiteral("miMedicos"))) {
    MsgAtencion(falta);
    return false;
  }
  // Answering yes opens miMedicos, but the visit window still does not open on this call.
  if (MsgAtencionPregunta(falta + QStringLiteral("\n\n¿ Desea ir ahora ?"), mbYes | mbNo) == mbYes)
    RunItem("miMedicos");
  return false;
}

TTileImage* TfMenu::Tile(int k) const {
  // Tiles are matched by Tag among the panel's direct children; the result is nullptr before
  // LoadDesktop or for a number outside 1 to 28.
  for (auto* t : PanelEscritorio->findChildren<TTileImage*>(Qt::FindDirectChildrenOnly))
    if (t->Tag == k) return t;
  return nullptr;
}

void TfMenu::LoadDesktop() {
  const int usu = klConfig->Usuario.Id;
  // The database is read only when the flag is cleared. On a failure Guarded reports it, the flag
  // stays false, and the method returns with the old tiles left in place.
  if (!swCargadoConfigEscritorio) {
    arConfigEscritorio = {};
    if (!Guarded([&] {
          arConfigEscritorio = TdmEscritorio::Load(usu);
          klConfig->Escritorio.ClicConfig = TdmEscritorio::ClicConfig(usu);
        }))
      return;
    swCargadoConfigEscritorio = true;
  }
  // All tiles are rebuilt on every call, and imConfigEsc is cleared because its tile has just been
  // deleted.
  qDeleteAll(PanelEscritorio->findChildren<TTileImage*>(Qt::FindDirectChildrenOnly));
  imConfigEsc = nullptr;
  for (int r = 0; r < kTileRows; ++r) GridEscritorio->setRowStretch(r, 1);
  for (int c = 0; c < kTileColumns; ++c) GridEscritorio->setColumnStretch(c, 1);
  for (int k = 1; k <= kEditorTile; ++k) {
    auto* t = new TTileImage(k, 128, PanelEscritorio);
    // Positions fill the grid row by row across 7 columns: k=1 goes to (0,0), k=8 to (1,0), and
    // k=28 to (3,6), the last cell of the 4x7 grid.
    GridEscritorio->addWidget(t, (k - 1) / kTileColumns, (k - 1) % kTileColumns);
    QString name, hint;
    if (k == kEditorTile) {
      name = QStringLiteral("ImagenUltima");
      hint = QStringLiteral("Configurar escritorio");
      imConfigEsc = t;
    } else if (QString& item = arConfigEscritorio[size_t(k)].MiName; !item.isEmpty()) {
      if (ItemUsable(item)) {
        name = QStringLiteral("Imagen%1").arg(k, 2, 10, QLatin1Char('0'));
        hint = Item(item)->text().remove(QLatin1Char('&'));
      } else {
        item.clear();  // not shown here; saving the desktop keeps its row
      }
    }
    // An empty or unusable position keeps a bare tile with no name, icon, tooltip or event filter,
    // so clicks on it do nothing.
    if (name.isEmpty()) continue;
    t->setObjectName(name);
    // The editor tile asks TileIcon for the icon of an empty name.
    t->SetIcon(TileIcon(k == kEditorTile ? QString() : arConfigEscritorio[size_t(k)].MiName));
    t->setToolTip(hint);
    t->setCursor(Qt::PointingHandCursor);
    t->installEventFilter(this);
  }
}

void TfMenu::TileClick(int k) {
  BalloonHint1->hide();
  // Positions 1 to 27 trigger the item's own action, so a tile goes through the same path as a
  // menu click, including the miVisitas check.
  if (k >= 1 && k < kEditorTile) {
    const QString item = arConfigEscritorio[size_t(k)].MiName;
    if (ItemUsable(item)) Item(item)->trigger();
    return;
  }
  if (k != kEditorTile) return;
  const int usu = klConfig->Usuario.Id;
  Guarded([&] {
    // The flag is written to the database only the first time. If writing fails, the line after
    // the write is not reached, the flag stays false, and the balloon can appear again.
    if (!klConfig->Escritorio.ClicConfig) TdmEscritorio::MarcaClicConfig(usu);
    klConfig->Escritorio.ClicConfig = true;
  });
  // The editor starts from the stored desktop: the same user may have saved another on another workstation.
  swCargadoConfigEscritorio = false;
  LoadDesktop();
  // If the reload failed, its error has already been shown and the editor does not open.
  if (!swCargadoConfigEscritorio) return;
  {
    // TfMetro edits arConfigEscritorio in place; afterwards the desktop is read again from the
    // database, so it shows what was actually stored.
    TfMetro metro(*this);
    metro.exec();
  }
  swCargadoConfigEscritorio = false;
  LoadDesktop();
}

void TfMenu::ShowDesktopBalloon() {
  // Before LoadDesktop has built the editor tile, there is nothing to point at.
  if (!imConfigEsc) return;
  BalloonHint1->ShowAt(imConfigEsc->mapToGlobal(imConfigEsc->rect().center()), QStringLiteral("Info"),
                       QStringLiteral("Haga clic en este icono\npara configurar su escritorio.\n"));
}

void TfMenu::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // FormShow runs once, on the first show, and never after a failed login.
  if (!shown_ && swMedicoOk) {
    shown_ = true;
    FormShow();
  }
}

void TfMenu::FormShow() {
  TklConfig& cfg = *klConfig;
  HourGlass wait;
  // For distributor code 1, splash.jpg is deleted from the program folder.
  if (cfg.Distribuidor.Codigo == 1 && QFile::exists(ProgramFolder() + "splash.jpg"))
    QFile::remove(ProgramFolder() + "splash.jpg");
  setWindowTitle(cfg.Usuario.Nombre);
  StatusPanel[0]->setText(cfg.GetRnom());
  StatusPanel[2]->setText(QStringLiteral("Ver. ") +
                          TrimVersionZeros(FileVersionText(QApplication::applicationFilePath())) +
                          (cfg.Consulta.swCopago ? QStringLiteral(" Copago") : QString()));
  StatusPanel[3]->setText(cfg.Distribuidor.UrlCorta);
  // User id -1 loses only the password item and gets no rights applied; any other user loses
  // miAdministrador and then gets ApplyMenuRights.
  if (cfg.Usuario.Id == -1) {
    Item("miCambiarmicontrasea")->setVisible(false);
  } else {
    Item("miAdministrador")->setVisible(false);
    ApplyMenuRights();
  }
  if (!cfg.Consulta.swCie) {
    Item("miDiagnsticoscodificados")->setVisible(false);
    Item("miImportarCIE10")->setVisible(false);
  }
  // A user denied the backup item gets no backup on entry.
  if (ReadUnkeptSetting("AutoBackupIn").toBool() && Item("miCopiadeseguridad")->isVisible())
    RunItem(kCopiaAutomatica);
  if (cfg.Consulta.swCopago) Item("miFacturarperiodo")->setVisible(false);
  // Clearing the flag makes LoadDesktop read the desktop from the database.
  swCargadoConfigEscritorio = false;
  LoadDesktop();
  // The news page (and the web engine behind it) loads once the window has painted, so it never
  // delays the start.
  if (swAbrirNovedades) {
    // If the native window is not exposed yet, eventFilter waits for its first Expose; otherwise
    // the news page is queued at once.
    if (QWindow* ventana = windowHandle(); ventana && !ventana->isExposed()) {
      ventana->installEventFilter(this);  // until its first expose
    } else {
      QTimer::singleShot(0, this, [this] { AbreNovedades(); });
    }
  }
  // Shown once the window is on screen, until the user first opens the editor.
  QTimer::singleShot(0, this, [this] {
    // The balloon appears only while the desktop tab is current.
    if (!klConfig->Escritorio.ClicConfig && PageControl1->currentIndex() == 0) ShowDesktopBalloon();
  });
}

void TfMenu::ApplyMenuRights() {
  TMenuRights denied;
  denied.Load(klConfig->Usuario.Id);
  // Every stored action, including menus and separators, is checked by name, and a denied one is
  // hidden.
  for (const auto& [name, action] : items_) {
    if (!denied.Denied(klConfig->Usuario.Id, name)) continue;
    action->setVisible(false);
  }
}

void TfMenu::LoadNotas() {
  QFile f(NotasFile());
  // When the user's notes file does not exist, the example file is loaded; GuardarNotas writes
  // only to NotasFile, so the example is never changed.
  if (!f.exists()) f.setFileName(ProgramFolder() + "ejemplos/Notas.rtf");
  if (f.open(QIODevice::ReadOnly)) RtfToDocument(f.readAll(), MemoNotas->document());
  QPalette p = MemoNotas->palette();
  p.setColor(QPalette::Base, FromVclColor(klIni.MemoColor));
  MemoNotas->setPalette(p);
  // The modified flag is cleared so that loading does not count as an edit, since GuardarNotas
  // writes only a modified document.
  MemoNotas->document()->setModified(false);
}

bool TfMenu::GuardarNotas() {
  if (!MemoNotas->document()->isModified()) return true;
  // The wait cursor is held in an optional so it can end before the error box appears.
  std::optional<HourGlass> wait(std::in_place);
  QString error;
  const bool ok = WriteWholeFile(NotasFile(), DocumentToRtf(MemoNotas->document()), &error);
  wait.reset();
  if (!ok) {
    ShowMessage(QStringLiteral("Ha ocurrido un error al guardar el bloc de notas.\n\n%1\n\nParece que no tiene permisos "
                               "de escritura en los ficheros de la carpeta de instalación del programa.\n\nConsulte "
                               "con el administrador del sistema.\n")
                    .arg(error),
                QStringLiteral("Info"), MsgIcon::Error);
    return false;
  }
  // The modified flag is cleared only on success, so a failed save is tried again at close.
  MemoNotas->document()->setModified(false);
  return true;
}

void TfMenu::ImprimirNotas() {
  QPrinter printer;
  printer.setDocName(QStringLiteral("Bloc de notas"));
  QPrintDialog dlg(&printer, this);
  if (dlg.exec() == QDialog::Accepted) MemoNotas->document()->print(&printer);
}

void TfMenu::ColorDeFondo() {
  const QColor c = QColorDialog::getColor(MemoNotas->palette().color(QPalette::Base), this);
  // An invalid colour means the dialog was cancelled.
  if (!c.isValid()) return;
  QPalette p = MemoNotas->palette();
  p.setColor(QPalette::Base, c);
  MemoNotas->setPalette(p);
  // The colour stays applied and kept in klIni even when writing the ini file fails; that failure
  // only shows a message.
  klIni.MemoColor = ToVclColor(c);
  if (!TklIniFile(IniFileName()).WriteInteger("Config", "MemoColor", klIni.MemoColor))
    MsgError(QStringLiteral("No se ha podido guardar el color de fondo del bloc de notas en el fichero\n\n%1\n\n"
                            "Compruebe que tiene permisos de escritura.")
                 .arg(IniFileName()));
}

bool TfMenu::eventFilter(QObject* o, QEvent* e) {
  if (o == windowHandle() && e->type() == QEvent::Expose && windowHandle()->isExposed()) {
    // This event paints the window; what it queues meanwhile goes first.
    o->removeEventFilter(this);
    // The filter is removed first so the news page opens only once; the two nested single shots
    // let the events queued during this paint run before AbreNovedades.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { AbreNovedades(); }); });
    return false;
  }
  // Only tiles with a filter reach this point; a left-button release runs TileClick and the event
  // is consumed.
  if (auto* tile = qobject_cast<TTileImage*>(o); tile && e->type() == QEvent::MouseButtonRelease &&
                                                  static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    TileClick(tile->Tag);
    return true;
  }
  // The event is not consumed, so the panel still receives the double click.
  if (o == PanelEscritorio && e->type() == QEvent::MouseButtonDblClick) ShowDesktopBalloon();
  if (CbUrl && o == CbUrl->lineEdit() && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    // Enter is handled and consumed here so the combo does not also report an activation.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      NavigateToUrl(true);
      return true;
    }
  }
  if (e->type() == QEvent::MouseButtonRelease) {
    // Panel 3 shows the short address, but a click opens the long one.
    if (o == StatusPanel[3]) UrlOpener()(QUrl(klConfig->Distribuidor.UrlLarga));
    if (o == LbBanner && PageControl1->currentIndex() != 0) PageControl1->setCurrentIndex(0);
  } else if (e->type() == QEvent::Enter && o == LbBanner) {
    LbBanner->setCursor(PageControl1->currentIndex() != 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  return QMainWindow::eventFilter(o, e);
}

void TfMenu::closeEvent(QCloseEvent* e) {
  // Closing is refused while either the sync member's flag or the SyncMenu callback, when set,
  // reports a sync in progress.
  if (sync.swSyncing || (SyncMenu().Sincronizando && SyncMenu().Sincronizando())) {
    ShowMessage(QStringLiteral("El programa está sincronizando la agenda web.\n\nEspere a que finalice."),
                QStringLiteral("Agenda web"), MsgIcon::Information);
    e->ignore();
    return;
  }
  // The exit log entry is written only after a successful login.
  if (klLog && swMedicoOk) {
    Guarded([] { PostLog(2); });  // a refused row does not keep the notes and the rest of the exit from being saved
  }
  // The result of saving the notes is ignored: a failed save shows its box, but the window still
  // closes.
  GuardarNotas();
  TklFormUtils(FormsIniPath()).SaveFormPosition(this, 0);
  Historial.Save(BrowserHistoryPath());
  // The automatic backup on exit runs before the close is accepted.
  if (ReadUnkeptSetting("AutoBackupOut").toBool()) RunItem(kCopiaAutomatica);
  e->accept();
}
