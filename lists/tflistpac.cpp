/*
 * Collects patient search filters over several tabs: personal data, insurers and consent, last
 * visit and doctors, two service filters, sort order and saved favourites. Filtro reads the
 * controls into a TFiltroListpac, and Buscar hands it to dm and shows the result in TfListpac2, or
 * through MostrarResultado when that is set. Favourites are stored by TklFormSave under the form
 * name LISTPAC, with service codes, letter size and orientation saved as separate values. A radio
 * group, the last-visit check box and the doctor box turn sky blue while set. The second service
 * filter is enabled only while the first holds a code.
 */
#include "lists/tflistpac.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/syshelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfbrowseb.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tklchecklistbox.h"
#include "lists/tdmfavoritos.h"
#include "lists/tflistpac2.h"
#include "lists/tklformsave.h"
#include "lists/tradiogroup.h"

namespace {
const char* kNomForm = "LISTPAC";
// LlenarServicios pads a service grid with blank rows up to this count.
constexpr int kFilasServicio = 10;
const QColor kCielo(166, 202, 240);

// Returns a date editor showing today, with a calendar popup and dd/MM/yyyy format.
QDateEdit* Fecha(QWidget* parent, const char* name) {
  auto* d = Named(new QDateEdit(QDate::currentDate(), parent), name);
  d->setCalendarPopup(true);
  d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  return d;
}

QStringList Tres(const char* a, const char* b) {
  return {QStringLiteral("Todos"), QString::fromUtf8(a), QString::fromUtf8(b)};
}

// Adds a user-checkable item. It is used for the order, insurer, doctor, column and export lists.
void Item(QListWidget* l, const QString& text, bool checked) {
  auto* it = new QListWidgetItem(text, l);
  it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
  it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// A filter's panel turns sky blue while it is set.
void Cielo(QWidget* w, bool set) {
  w->setAutoFillBackground(set);
  QPalette pal = w->palette();
  // Unsetting restores the parent's window colour, so w must have a parent. Each widget passed
  // here is created with one.
  pal.setColor(QPalette::Window, set ? kCielo : w->parentWidget()->palette().color(QPalette::Window));
  w->setPalette(pal);
}

// True when CodigosUnicos leaves at least one code.
bool TieneCodigo(const QStringList& c) { return !CodigosUnicos(c).isEmpty(); }
}  // namespace

TfListpac::TfListpac(QWidget* parent) : QDialog(parent), dm(Tdm->Ibt) {
  setObjectName("TfListpac");
  setWindowTitle(QStringLiteral("Listado de pacientes"));
  ConfigurarPdfExport(SharedPdfExport(), QStringLiteral("Listado de pacientes"));
  PageControl1 = Named(new QTabWidget(this), "PageControl1");

  // Filtros
  TsFiltros = Named(new QWidget, "TsFiltros");
  RgSexo = new TRadioGroup(TsFiltros, "RgSexo", QStringLiteral("Sexo"), Tres("Hombre", "Mujer"));
  RgTelefono = new TRadioGroup(TsFiltros, "RgTelefono", QStringLiteral("Teléfono"), Tres("Si", "No"));
  RgMovil = new TRadioGroup(TsFiltros, "RgMovil", QStringLiteral("Móvil"), Tres("Si", "No"));
  RgEmail = new TRadioGroup(TsFiltros, "RgEmail", QStringLiteral("Email"), Tres("Si", "No"));
  RgCp = new TRadioGroup(TsFiltros, "RgCp", QStringLiteral("Código postal"), Tres("Si", "No"));
  // The postcode and town editors are children of their radio groups and sit in the groups'
  // layouts.
  EdCp = Named(new QLineEdit(RgCp), "EdCp");
  EdCp->setMaxLength(255);
  RgCp->layout()->addWidget(EdCp);
  RgPoblacion = new TRadioGroup(TsFiltros, "RgPoblacion", QStringLiteral("Población"), Tres("Si", "No"));
  EdPoblacion = Named(new QLineEdit(RgPoblacion), "EdPoblacion");
  EdPoblacion->setMaxLength(255);
  ForceEditCase(EdPoblacion, true);
  RgPoblacion->layout()->addWidget(EdPoblacion);
  RgFnaci = new TRadioGroup(TsFiltros, "RgFnaci", QStringLiteral("Fecha de nacimiento"),
                            {QStringLiteral("Todos"), QStringLiteral("Antes de"), QStringLiteral("A partir de"),
                             QStringLiteral("Entre")});
  DtpFnaci1 = Fecha(RgFnaci, "DtpFnaci1");
  DtpFnaci2 = Fecha(RgFnaci, "DtpFnaci2");
  RgFnaci->layout()->addWidget(DtpFnaci1);
  RgFnaci->layout()->addWidget(DtpFnaci2);
  auto* lf = new QVBoxLayout(TsFiltros);
  for (QWidget* w : std::initializer_list<QWidget*>{RgSexo, RgTelefono, RgMovil, RgEmail, RgCp, RgPoblacion, RgFnaci})
    lf->addWidget(w);
  lf->addStretch();

  // Filtros 2
  TsFiltros2 = Named(new QWidget, "TsFiltros2");
  RgSeguro = new TRadioGroup(TsFiltros2, "RgSeguro", QStringLiteral("Seguro"), Tres("Si", "No"));
  ClbSeguros = Named(new TklCheckListBox(TsFiltros2), "ClbSeguros");
  RgLopd = new TRadioGroup(TsFiltros2, "RgLopd", QStringLiteral("Firmado LOPD"), Tres("Si", "No"));
  RgLopdno = new TRadioGroup(TsFiltros2, "RgLopdno", QStringLiteral("Cancelación LOPD"), Tres("Si", "No"));
  RgInactivos = new TRadioGroup(TsFiltros2, "RgInactivos", QStringLiteral("Inactivos"), Tres("Si", "No"));
  auto* lf2 = new QVBoxLayout(TsFiltros2);
  lf2->addWidget(RgSeguro);
  lf2->addWidget(ClbSeguros, 1);
  lf2->addWidget(RgLopd);
  lf2->addWidget(RgLopdno);
  lf2->addWidget(RgInactivos);

  // Última visita
  TsUltVis = Named(new QWidget, "TsUltVis");
  RgUltVis = new TRadioGroup(TsUltVis, "RgUltVis", QStringLiteral("Fecha de última visita"),
                             {QStringLiteral("Todos"), QStringLiteral("Antes de"), QStringLiteral("A partir de"),
                              QStringLiteral("Entre")});
  DtpUltVis1 = Fecha(RgUltVis, "DtpUltVis1");
  DtpUltVis2 = Fecha(RgUltVis, "DtpUltVis2");
  RgUltVis->layout()->addWidget(DtpUltVis1);
  RgUltVis->layout()->addWidget(DtpUltVis2);
  CbIncluirSinVisitas = Named(new QCheckBox(QStringLiteral("Incluir los que no tengan visitas"), TsUltVis),
                              "CbIncluirSinVisitas");
  CbCalcularUltVis = Named(new QCheckBox(QStringLiteral("Calcular fecha de última visita"), TsUltVis),
                           "CbCalcularUltVis");
  auto* gbMed = new QGroupBox(QStringLiteral("Médico"), TsUltVis);
  RbMedTodos = Named(new QRadioButton(QStringLiteral("Todos"), gbMed), "RbMedTodos");
  RbMedAlguno = Named(new QRadioButton(QStringLiteral("Cualquiera de los siguientes"), gbMed), "RbMedAlguno");
  RbMedTodos->setChecked(true);
  ClbMedicos = Named(new TklCheckListBox(gbMed), "ClbMedicos");
  auto* lm = new QVBoxLayout(gbMed);
  lm->addWidget(RbMedTodos);
  lm->addWidget(RbMedAlguno);
  lm->addWidget(ClbMedicos, 1);
  auto* lu = new QVBoxLayout(TsUltVis);
  lu->addWidget(RgUltVis);
  lu->addWidget(CbIncluirSinVisitas);
  lu->addWidget(CbCalcularUltVis);
  lu->addWidget(gbMed, 1);

  // Servicios
  TsServicios = Named(new QWidget, "TsServicios");
  PcServicios = Named(new QTabWidget(TsServicios), "PcServicios");
  PcServicios->addTab(ServiciosPage(1), QStringLiteral("Filtro nº 1"));
  PcServicios->addTab(ServiciosPage(2), QStringLiteral("Filtro nº 2"));
  BtBorrarServicio = MakePushButton(TsServicios, "BtBorrarServicio", QStringLiteral("Borrar servicio"));
  BtAyudaServicio = MakePushButton(TsServicios, "BtAyudaServicio", QStringLiteral("Buscar servicio"));
  auto* ls = new QVBoxLayout(TsServicios);
  ls->addWidget(PcServicios, 1);
  auto* lsb = new QHBoxLayout;
  lsb->addWidget(BtAyudaServicio);
  lsb->addWidget(BtBorrarServicio);
  lsb->addStretch();
  ls->addLayout(lsb);
  // The second filter's enabled state is recomputed from grid 1 whenever the service tab changes,
  // as well as at construction.
  connect(PcServicios, &QTabWidget::currentChanged, this, [this] { ActualizaFiltro2(); });
  // Both service buttons act on the grid of the current tab.
  auto actual = [this] { return PcServicios->currentIndex() == 0 ? SgServicios1 : SgServicios2; };
  connect(BtBorrarServicio, &QPushButton::clicked, this, [actual] {
    QTableWidget* g = actual();
    // Only the current row is removed. This can leave fewer rows than kFilasServicio until the
    // grid is refilled.
    if (g->currentRow() >= 0) g->removeRow(g->currentRow());
  });
  connect(BtAyudaServicio, &QPushButton::clicked, this, [this, actual] {
    QTableWidget* g = actual();
    // A row must be selected first. A browse that returns an empty code changes nothing; otherwise
    // it writes the code in column 0 and the name from Browse4Array[1] in column 1.
    if (g->currentRow() < 0) return;
    Guarded([&] {
      TfBrowseb b(this);
      b.Browse4Caption = QStringLiteral("Ayuda servicios");
      b.Browse4Tab = QStringLiteral("servicios");
      b.Browse4Campo1 = QStringLiteral("codigo");
      b.Browse4Campo2 = QStringLiteral("nombre");
      b.Browse4Titulo1 = QStringLiteral("Codigo");
      b.Browse4Titulo2 = QStringLiteral("Nombre interno");
      b.Browse4Len1 = 10;
      b.Browse4Len2 = 80;
      b.Browse4C1Tipo = QStringLiteral("C");
      b.exec();
      if (b.Browse4ReturnChar.isEmpty()) return;
      g->setItem(g->currentRow(), 0, new QTableWidgetItem(b.Browse4ReturnChar));
      g->setItem(g->currentRow(), 1, new QTableWidgetItem(b.Browse4Array[1].toString()));
    });
  });

  // Orden
  TsOrden = Named(new QWidget, "TsOrden");
  LbDisponibles = Named(new QListWidget(TsOrden), "LbDisponibles");
  ClbOrden = Named(new TklCheckListBox(TsOrden), "ClbOrden");
  auto* lo = new QGridLayout(TsOrden);
  lo->addWidget(LbDisponibles, 0, 0);
  lo->addWidget(ClbOrden, 0, 1);
  auto* nota = new QLabel(
      QStringLiteral("Haga doble clic sobre un campo para agregar/quitar. El orden predeterminado es ascendente, si "
                     "quiere ordenar de forma descendente, marque la casilla correspondiente."),
      TsOrden);
  nota->setWordWrap(true);
  lo->addWidget(nota, 1, 0, 1, 2);
  // Double-clicking an available field moves it to the order list unchecked, which means
  // ascending.
  connect(LbDisponibles, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    Item(ClbOrden, it->text(), false);
    delete it;
  });
  // Removing an order entry rebuilds the available list, so the field reappears there in sorted
  // position.
  connect(ClbOrden, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    delete it;
    RellenaDisponibles();
  });

  // Favoritos
  TsFavoritos = Named(new QWidget, "TsFavoritos");
  LbFavoritos = Named(new QListWidget(TsFavoritos), "LbFavoritos");
  BtGuardarFavorito = MakePushButton(TsFavoritos, "BtGuardarFavorito", QStringLiteral("Guardar favorito"));
  BtCargarFavorito = MakePushButton(TsFavoritos, "BtCargarFavorito", QStringLiteral("Cargar favorito"));
  BtEliminarFavorito = MakePushButton(TsFavoritos, "BtEliminarFavorito", QStringLiteral("Eliminar favorito"));
  auto* lfav = new QHBoxLayout(TsFavoritos);
  lfav->addWidget(LbFavoritos, 1);
  auto* lfb = new QVBoxLayout;
  lfb->addWidget(BtGuardarFavorito);
  lfb->addWidget(BtCargarFavorito);
  lfb->addWidget(BtEliminarFavorito);
  lfb->addStretch();
  lfav->addLayout(lfb);
  connect(BtGuardarFavorito, &QPushButton::clicked, this, [this] { GuardarFavorito(); });
  connect(BtCargarFavorito, &QPushButton::clicked, this, [this] { CargarFavorito(); });
  connect(LbFavoritos, &QListWidget::itemDoubleClicked, this, [this] { CargarFavorito(); });
  connect(BtEliminarFavorito, &QPushButton::clicked, this, [this] { EliminarFavorito(); });

  // Buscando, and the hidden controls
  TsBuscando = Named(new QWidget, "TsBuscando");
  LbBuscando = Named(new QLabel(QStringLiteral("Buscando pacientes ..."), TsBuscando), "LbBuscando");
  ProgressBar1 = Named(new QProgressBar(TsBuscando), "ProgressBar1");
  auto* lb = new QVBoxLayout(TsBuscando);
  lb->addStretch();
  lb->addWidget(LbBuscando);
  lb->addWidget(ProgressBar1);
  lb->addStretch();
  // These checklists are never shown but are still read. ClbColumnas gets one checked item per
  // ColumnasListpac entry in the same order, and GuardarFavorito relies on that index match.
  TsOcultos = Named(new QWidget(this), "TsOcultos");
  TsOcultos->hide();
  ClbColumnas = Named(new TklCheckListBox(TsOcultos), "ClbColumnas");
  ClbExportar = Named(new TklCheckListBox(TsOcultos), "ClbExportar");
  for (const TColumnaListpac& c : ColumnasListpac()) Item(ClbColumnas, QString::fromUtf8(c.caption), true);

  PageControl1->addTab(TsFiltros, QStringLiteral("Filtros"));
  PageControl1->addTab(TsFiltros2, QStringLiteral("Filtros 2"));
  PageControl1->addTab(TsUltVis, QStringLiteral("Última visita"));
  PageControl1->addTab(TsServicios, QStringLiteral("Servicios"));
  PageControl1->addTab(TsOrden, QStringLiteral("Orden"));
  PageControl1->addTab(TsFavoritos, QStringLiteral("Favoritos"));
  // TsBuscando is moved to the dialog itself and hidden. Buscar swaps it with the tab control
  // while a search runs.
  TsBuscando->setParent(this);
  TsBuscando->hide();

  BtAyuda = MakePushButton(this, "BtAyuda", QStringLiteral("Ayuda"));
  BtBuscar = MakePushButton(this, "BtBuscar", QStringLiteral("Buscar"));
  BtLimpiar = MakePushButton(this, "BtLimpiar", QStringLiteral("Limpiar"));
  connect(BtAyuda, &QPushButton::clicked, this, [] { AbreAyudaWeb(QStringLiteral("listadopacientes")); });
  connect(BtBuscar, &QPushButton::clicked, this, [this] { Buscar(); });
  connect(BtLimpiar, &QPushButton::clicked, this, [this] { Limpiar(); });
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1, 1);
  lay->addWidget(TsBuscando, 1);
  auto* bot = new QHBoxLayout;
  bot->addWidget(BtAyuda);
  bot->addStretch();
  bot->addWidget(BtLimpiar);
  bot->addWidget(BtBuscar);
  lay->addLayout(bot);

  // The cues of the set filters.
  for (TRadioGroup* rg : findChildren<TRadioGroup*>())
    connect(rg, &TRadioGroup::Changed, this, [rg](int i) { Cielo(rg, i != 0); });
  connect(CbCalcularUltVis, &QCheckBox::toggled, this, [this](bool on) { Cielo(CbCalcularUltVis, on); });
  connect(RbMedAlguno, &QRadioButton::toggled, this, [gbMed](bool on) { Cielo(gbMed, on); });

  Guarded([this] {
    HourGlass wait;
    for (const auto& [id, nombre] : dm.Seguros()) {
      Item(ClbSeguros, nombre, false);
      // The id is kept in Qt::UserRole, which Filtro reads back for each checked row.
      ClbSeguros->item(ClbSeguros->count() - 1)->setData(Qt::UserRole, id);
    }
    for (const auto& [id, nombre] : dm.Medicos()) {
      Item(ClbMedicos, nombre, false);
      ClbMedicos->item(ClbMedicos->count() - 1)->setData(Qt::UserRole, id);
    }
    CargaFavoritos();
  });
  // The order starts with Historia, so RellenaDisponibles leaves it out of the available list.
  Item(ClbOrden, QStringLiteral("Historia"), false);
  RellenaDisponibles();
  // Grid 1 is still empty here, so this disables the second filter's page.
  ActualizaFiltro2();
  ResizeWithinScreen(this, QSize(760, 620));
}

TfListpac::~TfListpac() {
  Guarded([this] { dm.Terminar(); });
}

// Builds one service-filter page and stores its controls in the members for filter 1 or 2. The
// object names carry n, so the controls of the two pages stay distinct. Only page 2 gets the group
// that chooses no second filter, 1 Y 2 or 1 O 2.
QWidget* TfListpac::ServiciosPage(int n) {
  auto* page = Named(new QWidget, QStringLiteral("TsFiltro%1").arg(n));
  auto* g = Named(new QTableWidget(0, 2, page), QStringLiteral("SgServicios%1").arg(n));
  g->setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Descripción")});
  g->horizontalHeader()->setStretchLastSection(true);
  LlenarServicios(g, {});
  auto* desde = Fecha(page, n == 1 ? "DtpDesde1" : "DtpDesde2");
  auto* hasta = Fecha(page, n == 1 ? "DtpHasta1" : "DtpHasta2");
  auto* nuevo = MakePushButton(page, n == 1 ? "BtNuevoServicio1" : "BtNuevoServicio2", QStringLiteral("Nuevo servicio"));
  // The grid is the connection's context, so the connection ends when the grid is destroyed.
  connect(nuevo, &QPushButton::clicked, g, [g] { g->insertRow(g->rowCount()); });
  auto* gbT = new QGroupBox(page);
  auto* tiene = Named(new QRadioButton(QStringLiteral("Tiene"), gbT), QStringLiteral("RbTiene%1").arg(n));
  auto* notiene = Named(new QRadioButton(QStringLiteral("No tiene"), gbT), QStringLiteral("RbNoTiene%1").arg(n));
  tiene->setChecked(true);
  auto* lt = new QHBoxLayout(gbT);
  lt->addWidget(tiene);
  lt->addWidget(notiene);
  auto* gbA = new QGroupBox(page);
  auto* todos = Named(new QRadioButton(QStringLiteral("Todos"), gbA), QStringLiteral("RbTodos%1").arg(n));
  auto* alguno = Named(new QRadioButton(QStringLiteral("Cualquiera"), gbA), QStringLiteral("RbCualquiera%1").arg(n));
  todos->setChecked(true);
  auto* la = new QHBoxLayout(gbA);
  la->addWidget(todos);
  la->addWidget(alguno);
  auto* lay = new QGridLayout(page);
  lay->addWidget(new QLabel(QStringLiteral("Desde"), page), 0, 0);
  lay->addWidget(desde, 0, 1);
  lay->addWidget(new QLabel(QStringLiteral("Hasta"), page), 0, 2);
  lay->addWidget(hasta, 0, 3);
  lay->addWidget(gbT, 1, 0, 1, 2);
  lay->addWidget(gbA, 1, 2, 1, 2);
  lay->addWidget(g, 2, 0, 1, 4);
  lay->addWidget(nuevo, 3, 0);
  if (n == 1) {
    SgServicios1 = g;
    DtpDesde1 = desde;
    DtpHasta1 = hasta;
    RbTiene1 = tiene;
    RbNoTiene1 = notiene;
    RbTodos1 = todos;
    RbCualquiera1 = alguno;
    BtNuevoServicio1 = nuevo;
  } else {
    SgServicios2 = g;
    DtpDesde2 = desde;
    DtpHasta2 = hasta;
    RbTiene2 = tiene;
    RbNoTiene2 = notiene;
    RbTodos2 = todos;
    RbCualquiera2 = alguno;
    BtNuevoServicio2 = nuevo;
    auto* gbM = new QGroupBox(page);
    RbSinFiltro2 = Named(new QRadioButton(QStringLiteral("Sin filtro nº 2"), gbM), "RbSinFiltro2");
    RbFiltroY = Named(new QRadioButton(QStringLiteral("1 Y 2"), gbM), "RbFiltroY");
    RbFiltroO = Named(new QRadioButton(QStringLiteral("1 O 2"), gbM), "RbFiltroO");
    RbSinFiltro2->setChecked(true);
    auto* lm = new QHBoxLayout(gbM);
    lm->addWidget(RbSinFiltro2);
    lm->addWidget(RbFiltroY);
    lm->addWidget(RbFiltroO);
    lay->addWidget(gbM, 4, 0, 1, 4);
  }
  return page;
}

// Codes for which NombreServicio reports no service are dropped, and blank rows pad the grid to
// kFilasServicio. For example, 3 valid codes give 3 filled rows and 7 blank ones, while 12 valid
// codes give 12 rows and no padding.
void TfListpac::LlenarServicios(QTableWidget* g, const QStringList& codigos) {
  g->setRowCount(0);
  for (const QString& c : codigos) {
    bool existe = false;
    const QString nombre = dm.NombreServicio(c, &existe);
    if (!existe) continue;
    const int r = g->rowCount();
    g->insertRow(r);
    g->setItem(r, 0, new QTableWidgetItem(c));
    g->setItem(r, 1, new QTableWidgetItem(nombre));
  }
  while (g->rowCount() < kFilasServicio) g->insertRow(g->rowCount());
}

// Collects the non-empty codes of column 0, cut to 10 characters. Duplicates are kept; the callers
// pass the list through CodigosUnicos.
QStringList TfListpac::Codigos(QTableWidget* g) const {
  QStringList out;
  for (int r = 0; r < g->rowCount(); ++r)
    if (g->item(r, 0) && !g->item(r, 0)->text().isEmpty()) out << g->item(r, 0)->text().left(10);
  return out;
}

void TfListpac::ActualizaFiltro2() {
  const bool on = TieneCodigo(Codigos(SgServicios1));
  // Every child of the second page is switched, including the mode radio buttons.
  for (QWidget* w : PcServicios->widget(1)->findChildren<QWidget*>()) w->setEnabled(on);
}

void TfListpac::RellenaDisponibles() {
  QStringList ordenados;
  for (int i = 0; i < ClbOrden->count(); ++i) ordenados << ClbOrden->item(i)->text();
  QStringList disp;
  for (const TColumnaListpac& c : ColumnasListpac()) {
    const QString cap = QString::fromUtf8(c.caption);
    // Ultima Visita and Seguro are never offered for ordering, nor is any field already in the
    // order list. The rest are sorted without regard to case.
    if (cap == QStringLiteral("Ultima Visita") || cap == QStringLiteral("Seguro") || ordenados.contains(cap)) continue;
    disp << cap;
  }
  disp.sort(Qt::CaseInsensitive);
  LbDisponibles->clear();
  LbDisponibles->addItems(disp);
}

void TfListpac::CargaFavoritos() {
  LbFavoritos->clear();
  LbFavoritos->addItems(favoritos::Nombres(Tdm->Ibt, kNomForm));
}

TFiltroListpac TfListpac::Filtro() const {
  TFiltroListpac f;
  f.sexo = RgSexo->ItemIndex();
  f.telefono = RgTelefono->ItemIndex();
  f.movil = RgMovil->ItemIndex();
  f.email = RgEmail->ItemIndex();
  f.cp = RgCp->ItemIndex();
  f.cpTexto = EdCp->text();
  f.poblacion = RgPoblacion->ItemIndex();
  f.poblacionTexto = EdPoblacion->text();
  f.seguro = RgSeguro->ItemIndex();
  for (int i = 0; i < ClbSeguros->count(); ++i)
    if (ClbSeguros->Checked(i)) f.seguros.push_back(ClbSeguros->item(i)->data(Qt::UserRole).toInt());
  f.lopd = RgLopd->ItemIndex();
  f.lopdno = RgLopdno->ItemIndex();
  f.inactivos = RgInactivos->ItemIndex();
  f.fnaci = RgFnaci->ItemIndex();
  f.fnaci1 = DtpFnaci1->date();
  f.fnaci2 = DtpFnaci2->date();
  f.serv1 = {Codigos(SgServicios1), DtpDesde1->date(), DtpHasta1->date(), RbTiene1->isChecked(), RbTodos1->isChecked()};
  f.serv2 = {Codigos(SgServicios2), DtpDesde2->date(), DtpHasta2->date(), RbTiene2->isChecked(), RbTodos2->isChecked()};
  f.modo2 = RbFiltroY->isChecked() ? TModoFiltro2::Y : RbFiltroO->isChecked() ? TModoFiltro2::O : TModoFiltro2::Sin;
  f.ultVis = RgUltVis->ItemIndex();
  f.ultVis1 = DtpUltVis1->date();
  f.ultVis2 = DtpUltVis2->date();
  f.incluirSinVisitas = CbIncluirSinVisitas->isChecked();
  f.calcularUltVis = CbCalcularUltVis->isChecked();
  if (RbMedAlguno->isChecked())
    for (int i = 0; i < ClbMedicos->count(); ++i)
      if (ClbMedicos->Checked(i)) f.medicos.push_back(ClbMedicos->item(i)->data(Qt::UserRole).toInt());
  f.orden.clear();
  for (int i = 0; i < ClbOrden->count(); ++i)
    f.orden.emplace_back(CampoDeCaption(ClbOrden->item(i)->text()), ClbOrden->Checked(i));
  return f;
}

void TfListpac::Buscar() {
  HourGlass wait;
  BtBuscar->setEnabled(false);
  // The current tab is remembered because the tab control is hidden during the search and restored
  // afterwards.
  const int tab = PageControl1->currentIndex();
  PageControl1->hide();
  TsBuscando->show();
  LbBuscando->setText(QStringLiteral("Buscando pacientes ..."));
  const TFiltroListpac f = Filtro();
  const bool ok = Guarded([&] {
    // A range of 0 to 0 gives a busy bar without progress.
    ProgressBar1->setRange(0, 0);
    // The second argument is true only when klConfig exists and its user id is -1. The callback
    // lets events run at done 0, 500, 1000 and so on, so the window keeps repainting during a long
    // search.
    dm.Buscar(f, klConfig && klConfig->Usuario.Id == -1, [](int done, int) {
      if (done % 500 == 0) QCoreApplication::processEvents();
    });
  });
  if (ok) {
    LbBuscando->setText(QStringLiteral("Preparando listado ..."));
    // A set MostrarResultado takes the place of the TfListpac2 dialog.
    if (MostrarResultado) {
      MostrarResultado(*this);
    } else {
      TfListpac2 r(*this, this);
      r.exec();
    }
  }
  // dm.Cerrar and the restoring of the window run whether or not the search succeeded.
  dm.Cerrar();
  TsBuscando->hide();
  PageControl1->show();
  PageControl1->setCurrentIndex(tab);
  BtBuscar->setEnabled(true);
}

void TfListpac::Limpiar() {
  // Resets the order to Historia alone, every radio group to index 0, every date to today and
  // every check box to off. It also reloads both service grids with blank rows.
  ClbOrden->clear();
  Item(ClbOrden, QStringLiteral("Historia"), false);
  RellenaDisponibles();
  LlenarServicios(SgServicios1, {});
  LlenarServicios(SgServicios2, {});
  for (TRadioGroup* rg : findChildren<TRadioGroup*>()) rg->SetItemIndex(0);
  // Checking these buttons unchecks their partners in the same group box.
  for (QRadioButton* rb : {RbMedTodos, RbTodos1, RbTodos2, RbTiene1, RbTiene2, RbSinFiltro2}) rb->setChecked(true);
  for (QLineEdit* e : {EdCp, EdPoblacion}) e->clear();
  for (QDateEdit* d : findChildren<QDateEdit*>()) d->setDate(QDate::currentDate());
  for (QCheckBox* c : findChildren<QCheckBox*>()) c->setChecked(false);
  for (TklCheckListBox* l : {ClbSeguros, ClbMedicos, ClbExportar}) l->CheckNone();
  PcServicios->setCurrentIndex(0);
}

void TfListpac::GuardarFavorito() {
  QString nombre;
  {
    // Gone before the window's controls are read.
    TfInputbox box(this);
    box.setWindowTitle(QStringLiteral("Guardar favorito"));
    box.Label1->setText(QStringLiteral("Introduzca el nombre"));
    box.SetCharCase(TEditCharCase::UpperCase);
    box.Edit1->setMaxLength(100);
    box.Edit1->setText(NomFavoritoCargado);
    box.exec();
    // The name is saved in upper case, and a blank name cancels the save.
    nombre = box.Edit1->text().toUpper();
  }
  if (nombre.trimmed().isEmpty()) return;
  // The export list follows the column checks, so that a favourite keeps what is exported.
  ClbExportar->clear();
  // The column list and ColumnasListpac are matched by index, so ClbExportar receives the field
  // name of each column with its check state.
  for (int i = 0; i < ClbColumnas->count(); ++i)
    Item(ClbExportar, QString::fromUtf8(ColumnasListpac()[size_t(i)].field), ClbColumnas->Checked(i));
  TklFormSave fs;
  fs.Form = this;
  fs.NomForm = kNomForm;
  fs.NomConfig = nombre;
  fs.SaveAll();
  // Service codes are saved deduplicated, as one string per code under Servicios and Servicios2.
  for (const QString& c : CodigosUnicos(Codigos(SgServicios1))) fs.SaveString(QStringLiteral("Servicios"), c);
  for (const QString& c : CodigosUnicos(Codigos(SgServicios2))) fs.SaveString(QStringLiteral("Servicios2"), c);
  fs.SaveInteger(QStringLiteral("TamanoLetra"), TamanoLetra);
  fs.SaveBoolean(QStringLiteral("Landscape"), swApaisado);
  QString error;
  HourGlass wait;
  // When the save fails, the error is shown and the loaded name and list stay as they were.
  if (!favoritos::Guardar(Tdm->Ibt, kNomForm, nombre, fs.Filas(), &error)) return MsgError(error);
  NomFavoritoCargado = nombre;
  // A new name is added to the list; in either case the saved entry becomes the current one.
  if (LbFavoritos->findItems(nombre, Qt::MatchExactly).isEmpty()) LbFavoritos->addItem(nombre);
  LbFavoritos->setCurrentItem(LbFavoritos->findItems(nombre, Qt::MatchExactly).value(0));
}

void TfListpac::CargarFavorito() {
  // An empty list and a missing selection each get their own message.
  if (LbFavoritos->count() == 0) return MsgInfo(QStringLiteral("No tiene guardado ningún favorito."));
  if (!LbFavoritos->currentItem()) return MsgInfo(QStringLiteral("Seleccione el favorito que desea cargar."));
  const QString nombre = LbFavoritos->currentItem()->text();
  Guarded([&] {
    HourGlass wait;
    PcServicios->setCurrentIndex(0);
    NomFavoritoCargado = nombre;
    TklFormSave fs;
    fs.Form = this;
    fs.NomForm = kNomForm;
    fs.NomConfig = nombre;
    fs.SetFilas(favoritos::Leer(Tdm->Ibt, kNomForm, nombre));
    fs.LoadAll();
    fs.LoadFullClb(QStringLiteral("ClbOrden"));
    LlenarServicios(SgServicios1, fs.LoadStringList(QStringLiteral("Servicios")));
    LlenarServicios(SgServicios2, fs.LoadStringList(QStringLiteral("Servicios2")));
    // The letter size defaults to 10, and any value outside 8 to 12 falls back to 10; for example,
    // a stored 14 becomes 10.
    TamanoLetra = fs.LoadInteger(QStringLiteral("TamanoLetra"), 10);
    if (TamanoLetra < 8 || TamanoLetra > 12) TamanoLetra = 10;
    swApaisado = fs.LoadBoolean(QStringLiteral("Landscape"));
    // Order entries that are no longer columns go.
    for (int i = ClbOrden->count() - 1; i >= 0; --i) {
      const QString cap = ClbOrden->item(i)->text();
      if (CampoDeCaption(cap).isEmpty() || cap == QStringLiteral("Seguro") || cap == QStringLiteral("Ultima Visita"))
        delete ClbOrden->takeItem(i);
    }
    RellenaDisponibles();
    PageControl1->setCurrentIndex(0);
  });
}

void TfListpac::EliminarFavorito() {
  if (!LbFavoritos->currentItem()) return MsgInfo(QStringLiteral("Seleccione el favorito que desea eliminar."));
  const QString nombre = LbFavoritos->currentItem()->text();
  // The question defaults to No, and any answer other than Yes cancels.
  if (ShowMessage("¿ Seguro que quiere eliminar el favorito " + nombre + " ?", QString(), MsgIcon::Question,
                  mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  if (!favoritos::Eliminar(Tdm->Ibt, kNomForm, nombre, &error)) return MsgError(error);
  // Deleting the loaded favourite forgets its name, so the next save does not offer it.
  if (NomFavoritoCargado == nombre) NomFavoritoCargado.clear();
  Guarded([this] { CargaFavoritos(); });
}
