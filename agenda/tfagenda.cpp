/*
 * Runs the daily agenda view: a toolbar, a doctor combo, a day grid read by TDiaModel and painted
 * by TDiaDelegate, the notes tabs and a month calendar handled through TStringGridCal. Choosing an
 * agenda runs CbMedSelect, then CargaMedico, which loads the fixed schedule, finds the first
 * consultation day, fills the calendar and calls CargaApuntes. CargaApuntes replaces dia_.Filas
 * for one date and resets the model, which reads that vector by reference. Calendar clicks, arrow
 * keys, month buttons, Hoy and the free-slot search all reload through CargaMesCalendario,
 * CargaCalendarioMes and CargaApuntes. Options and the column layout are saved once, by Libera,
 * when the tab closes.
 */
#include "agenda/tfagenda.h"

#include <QAbstractTableModel>
#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "agenda/agendacomun.h"
#include "agenda/iconosagenda.h"
#include "agenda/tdma.h"
#include "agenda/tfagendatabs.h"
#include "agenda/tstringgridcal.h"
#include "core/controlhelpers.h"
#include "core/db/cp1252.h"
#include "core/db/query.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/visitregistry.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tklformutils.h"

namespace {


// Column order of the day grid; it indexes kColumnas, and cColumnas is the count. The delegate
// draws no text from cObs through cDescolocao, so that range depends on this order.
enum Col {
  cHora,
  cTexto,
  cMovil,
  cTelefono,
  cSeguro,
  cObs,
  cPrimera,
  cSms,
  cEmail,
  cDescolocao,
  cMotivo,
  cSituacion,
  cOnline,
  cNum,
  cColumnas
};

// One grid column: the field name published under kGridFieldRole, the header title, the design
// width in pixels and an optional tooltip.
struct TColumna {
  const char* campo;
  const char* titulo;
  int ancho;
  const char* pista;  // the hint over its rows
};
// Must hold exactly cColumnas entries, in the order of Col.
const TColumna kColumnas[cColumnas] = {
    {"HORA", "Hora", 36, nullptr},
    {"TEXTO", "Paciente", 265, nullptr},
    {"MOVIL", "Móvil", 80, nullptr},
    {"TELEFONO", "Teléfono", 80, nullptr},
    {"CALCSEGURO", "Seguro", 127, nullptr},
    {"OBS", "Obs", 24, "Observaciones"},
    {"PRIMERA", "1ª", 16, "Primera visita"},
    {"SWSMSENVIADO", "Sms", 24, "SMS enviado"},
    {"SWEMAILENVIADO", "@", 16, "Correo electrónico enviado"},
    {"DESCOLOCAO", "!", 16, "Fuera de horario"},
    {"MOTIVOC", "Motivo de consulta", 284, nullptr},
    {"CALCSITUACION", "Situación", 64, nullptr},
    {"USRINS", "Online", 40, "Cita Online"},
    {"NUMCORRELATIVO", "#", 32, nullptr},
};

// Turns the UTF-8 literals of the column table into QString.
QString Spanish(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// The day grid's rows for the grid; the icons and colours are painted by the delegate below.
class TDiaModel : public QAbstractTableModel {
 public:
  // Keeps a reference to the caller's vector, which must outlive the model; every replacement of
  // that vector must be followed by Recarga.
  TDiaModel(const std::vector<TFilaDia>& filas, QObject* parent) : QAbstractTableModel(parent), filas_(filas) {}
  std::function<QString(int)> situacion;  // description of a situation id; empty when unused

  // A full reset, because the rows are replaced all at once outside the model.
  void Recarga() {
    beginResetModel();
    endResetModel();
  }
  int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(filas_.size()); }
  int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : cColumnas; }
  QVariant data(const QModelIndex& i, int role) const override {
    if (!i.isValid() || i.row() >= int(filas_.size())) return {};
    const TFilaDia& f = filas_[size_t(i.row())];
    // The tooltip depends only on the column, so every row of a column shows the same hint.
    if (role == Qt::ToolTipRole) return kColumnas[i.column()].pista ? Spanish(kColumnas[i.column()].pista) : QVariant();
    if (role == Qt::FontRole && i.column() == cHora) {
      QFont b;
      b.setBold(true);
      return b;
    }
    if (role != Qt::DisplayRole) return {};
    switch (i.column()) {
      case cHora: return f.Hora;
      case cTexto: return f.Texto;
      case cMovil: return f.Movil;
      case cTelefono: return f.Telefono;
      case cSeguro: return f.CalcSeguro;
      case cMotivo: return f.MotivoC;
      // A situation id of 0, or no callback, leaves the cell blank.
      case cSituacion: return situacion && f.Situacion ? situacion(f.Situacion) : QString();
      // Number 0 shows as blank.
      case cNum: return f.NumCorrelativo ? QString::number(f.NumCorrelativo) : QString();
      default: return {};  // icon columns: the delegate
    }
  }
  QVariant headerData(int s, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || s < 0 || s >= cColumnas) return {};
    if (role == Qt::DisplayRole) return Spanish(kColumnas[s].titulo);
    if (role == kGridFieldRole) return QString::fromLatin1(kColumnas[s].campo);
    return {};
  }

 private:
  const std::vector<TFilaDia>& filas_;
};

namespace {

// Paints every cell of the day grid: separator rows, the row's background or the situation colour,
// a centred icon, or text drawn over the row's background.
class TDiaDelegate : public QStyledItemDelegate {
 public:
  TDiaDelegate(const std::vector<TFilaDia>& filas, std::function<int(int)> colorSituacion, QObject* parent)
      : QStyledItemDelegate(parent), filas_(filas), colorSituacion_(std::move(colorSituacion)) {}

  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i) const override {
    // Rows beyond the vector fall back to default painting.
    if (i.row() >= int(filas_.size())) return QStyledItemDelegate::paint(p, opt, i);
    const TFilaDia& f = filas_[size_t(i.row())];
    if (f.Id < 0) return PintaSeparador(p, opt.rect);  // between the blocks
    const bool seleccionada = opt.state & QStyle::State_Selected;
    QColor fondo = FondoFila(f);
    // The situation colour replaces the row's background only in its own column; the callback
    // gives 0xFFFFFF when the feature is off or the id is unknown.
    if (i.column() == cSituacion && colorSituacion_ && f.Situacion) fondo = ColorGuardado(colorSituacion_(f.Situacion));
    // A selected row gets the highlight instead of its own background.
    if (!seleccionada && fondo.isValid()) p->fillRect(opt.rect, fondo);
    const int icono = IconoColumna(f, i.column());
    if (icono >= 0) {
      if (seleccionada) p->fillRect(opt.rect, opt.palette.highlight());
      const QPixmap px = IconoAgenda(icono);
      p->drawPixmap(opt.rect.center() - QPoint(px.width() / 2, px.height() / 2), px);
      return;
    }
    if (seleccionada) p->fillRect(opt.rect, opt.palette.highlight());
    // Icon columns whose row has no icon stay empty.
    if (i.column() >= cObs && i.column() <= cDescolocao) return;
    // Text straight onto the row's background: a day is painted whole at every change of day.
    QFont fuente = opt.font;
    fuente.setBold(i.column() == cHora);
    PintaTextoFila(p, opt, fuente, i.data(Qt::DisplayRole).toString(), seleccionada, fondo);
  }

  // The one icon a row shows in a column, or -1.
  static int IconoColumna(const TFilaDia& f, int col) {
    switch (col) {
      // For example, Primera "S" shows the first-visit icon, and UsrIns -2 shows the online icon.
      case cPrimera: return f.Primera == QLatin1String("S") ? kIcPrimera : -1;
      case cSms: return f.SwSmsEnviado > 0 ? kIcSms : -1;
      case cEmail: return f.SwEmailEnviado > 0 ? kIcEmail : -1;
      case cObs: return f.Obs.trimmed().isEmpty() ? -1 : kIcObs;
      case cDescolocao: return f.Descolocao ? kIcDescolocao : -1;
      case cOnline: return f.UsrIns == -2 ? kIcOnline : -1;
      default: return -1;
    }
  }

 private:
  const std::vector<TFilaDia>& filas_;
  std::function<int(int)> colorSituacion_;
};


}  // namespace

// Builds the controls, the appointment menu and the search panel, then reads the per-user options.
// No agenda data is read until the first showEvent.
TfAgenda::TfAgenda(TfAgendaTabs* host, QWidget* parent) : QWidget(parent), host_(host) {
  HourGlass hg;
  setObjectName(QStringLiteral("fAgenda"));
  setWindowTitle(QStringLiteral("Agenda"));
  setAttribute(Qt::WA_DeleteOnClose);
  HorarioFijo = std::make_unique<THorarioFijo>();
  recBa = std::make_unique<TrecBusquedaAvanzada>();
  CreaControles();
  CreaMenuApuntes();
  CreaPanelBusqueda();
  ConectaBuscar();

  Guarded([&] {
    TklFormUtils(FormsIniPath()).LoadGridColumns(QStringLiteral("fAgenda"), DBGrid1, 6);
    const int usu = klConfig->Usuario.Id;
    // Each switch is on only when its stored value is exactly 1.
    swMostrarNumVisitas = Tdm->LoadCfgInt(QStringLiteral("AgendaNumVisitas"), 0, usu, true) == 1;
    swMostrarPanelBusquedaAvanzada = Tdm->LoadCfgInt(QStringLiteral("AgendaBusAvanzada"), 0, usu, true) == 1;
    swSituacionPax = Tdm->LoadCfgInt(QStringLiteral("ActivarSituacionPax"), 0, 0, false) == 1;
  });
  // Any resize or move of a column marks the layout to be saved by GuardaOpciones.
  connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { swCambioColumnas = true; });
  connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { swCambioColumnas = true; });
  {
    // The stored value is set without emitting toggled.
    const QSignalBlocker b(CbNumVisitas);
    CbNumVisitas->setChecked(swMostrarNumVisitas);
  }
  if (swMostrarPanelBusquedaAvanzada) {
    SetButtonDown(SbBusquedaAvanzada, true);
    PanelBusqueda->show();
  }
  // The Situación column shows only when the situation feature is on.
  DBGrid1->setColumnHidden(cSituacion, !swSituacionPax);
}

// Empty by default. The Festivos and Configuración buttons are enabled only if these hooks are set
// before a tab is built.
std::function<void(QWidget*)> TfAgenda::AbreFestivos;
std::function<bool(QWidget*)> TfAgenda::AbreConfiguracion;

TfAgenda::~TfAgenda() = default;

// Refreshes Actual from the grid's current row before handing the day out.
TDiaGrid& TfAgenda::Dia() {
  dia_.Actual = FilaActual();
  return dia_;
}

void TfAgenda::CreaControles() {
  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(2, 2, 2, 2);

  // toolbar
  auto* barra = new QHBoxLayout;
  // Creates a tool button and appends it to the toolbar, so the order of the calls is the order on
  // the bar; the stretch added later pushes SbNewtab to the right end.
  const auto boton = [this, barra](QToolButton*& b, const char* nombre, const QString& texto, bool conmuta = false) {
    b = MakeToolButton(this, nombre, texto, conmuta);
    barra->addWidget(b);
    return b;
  };
  acProximoHueco = Named(new QAction(QStringLiteral("Próximo Hueco"), this), "acProximoHueco");
  acProximoHueco->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
  // Ctrl+P acts only while focus is inside this tab, so several open agenda tabs do not compete
  // for it.
  acProximoHueco->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(acProximoHueco);
  connect(acProximoHueco, &QAction::triggered, this, [this] { Guarded([this] { BuscaProximoHueco(); }); });
  boton(SbProximoHueco, "SbProximoHueco", acProximoHueco->text())->setDefaultAction(acProximoHueco);
  boton(SbBusquedaAvanzada, "SbBusquedaAvanzada", QStringLiteral("Búsqueda avanzada"), true);
  boton(SbBuscar, "SbBuscar", QStringLiteral("Buscar"), true);
  acBuscar = Named(new QAction(QStringLiteral("Buscar"), this), "acBuscar");
  boton(SbImprimir, "SbImprimir", QStringLiteral("Imprimir"));
  boton(SbEnviar, "SbEnviar", QStringLiteral("Enviar"));
  boton(SbFestivos, "SbFestivos", QStringLiteral("Festivos"));
  boton(SbPlantillas, "SbPlantillas", QStringLiteral("Plantillas"));
  boton(SbConfiguracion, "SbConfiguracion", QStringLiteral("Configuración"));
  boton(SbCerrar, "SbCerrar", QStringLiteral("Cerrar"));
  barra->addStretch();
  boton(SbNewtab, "SbNewtab", QStringLiteral("Nueva agenda"));
  raiz->addLayout(barra);
  for (QToolButton* b : {SbFestivos, SbConfiguracion}) {  // served by the agenda configuration when present
    b->setEnabled(false);
    b->setToolTip(kProximaVersion);
  }
  // The comma operator both enables the button and clears its tooltip when the hook is set.
  if (AbreFestivos) SbFestivos->setEnabled(true), SbFestivos->setToolTip({});
  if (AbreConfiguracion) SbConfiguracion->setEnabled(true), SbConfiguracion->setToolTip({});
  connect(SbFestivos, &QToolButton::clicked, this, [this] { Guarded([this] { Festivos(); }); });
  connect(SbConfiguracion, &QToolButton::clicked, this, [this] { Guarded([this] { Configuracion(); }); });
  connect(SbCerrar, &QToolButton::clicked, this, [this] { close(); });
  connect(SbNewtab, &QToolButton::clicked, this, [this] { host_->AddTabDiaria(); });

  // top bar: date, icons, agenda list
  auto* arriba = new QHBoxLayout;
  LbFecha = Named(new QLabel(QStringLiteral("Seleccione agenda"), this), "LbFecha");
  QFont f = LbFecha->font();
  f.setBold(true);
  f.setPointSize(f.pointSize() + 3);
  LbFecha->setFont(f);
  LbFecha->setAutoFillBackground(true);
  LbFecha->setMinimumWidth(300);
  arriba->addWidget(LbFecha);
  ImCopyPaste = IconoVista(this, "ImCopyPaste", kIcPegar);
  imCalendario = IconoVista(this, "imCalendario", kIcHoy);
  ImDesdeVisitas = IconoVista(this, "ImDesdeVisitas", kIcDesdeVisitas);
  imDescolocao = IconoVista(this, "imDescolocao", kIcDescolocao,
                       QStringLiteral("Hay citas cuya hora no coincide con el horario actual.\n"
                                      "Esto puede ser debido a citas fuera de horario o a un cambio en los horarios."));
  imSyncOn = IconoVista(this, "imSyncOn", kIcSyncOn, PistaSyncOn());
  imSyncOff = IconoVista(this, "imSyncOff", kIcSyncOff, PistaSyncOff());
  imVistaSemanal = IconoVista(this, "imVistaSemanal", kIcSemanal, QStringLiteral("Vista semanal"));
  for (QLabel* l : {ImCopyPaste, imCalendario, ImDesdeVisitas, imDescolocao, imSyncOn, imSyncOff, imVistaSemanal})
    arriba->addWidget(l);
  arriba->addStretch();
  CbMed = Named(new TklComboBox(this), "CbMed");
  CbMed->setMinimumWidth(260);
  arriba->addWidget(CbMed);
  raiz->addLayout(arriba);
  // A selection made by the user passes true, so CbMedSelect renames the active tab.
  connect(CbMed, &TklComboBox::OnSelect, this, [this](QObject*) { Guarded([this] { CbMedSelect(true); }); });

  auto* centro = new QHBoxLayout;
  PanelBusqueda = Named(new QFrame(this), "PanelBusqueda");
  PanelBusqueda->setFixedWidth(124);
  PanelBusqueda->hide();
  centro->addWidget(PanelBusqueda);

  DBGrid1 = Named(new QTableView(this), "DBGrid1");
  // The model and the delegate read dia_.Filas by reference, so CargaApuntes only has to replace
  // it and call Recarga.
  model_ = new TDiaModel(dia_.Filas, this);
  // slSituaciones is filled in showEvent only when the situation feature is on; otherwise this
  // gives blank text.
  model_->situacion = [this](int id) {
    const auto it = slSituaciones.find(id);
    return it == slSituaciones.end() ? QString() : it->second.Desc;
  };
  DBGrid1->setModel(model_);
  DBGrid1->setItemDelegate(new TDiaDelegate(
      dia_.Filas,
      [this](int id) {
        const auto it = slSituaciones.find(id);
        return swSituacionPax && it != slSituaciones.end() ? it->second.Color : 0xFFFFFF;
      },
      DBGrid1));
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->verticalHeader()->hide();
  // Row height is the font height plus 6 pixels.
  DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
  DBGrid1->horizontalHeader()->setSectionsMovable(true);
  // The widths of the design, or what the title (the bold time) needs in this font.
  QFont negritaGrid = DBGrid1->font();
  negritaGrid.setBold(true);
  const QFontMetrics fm(negritaGrid);
  // The width is the largest of the design width, the bold title plus 12, and, for Hora, bold
  // "00:00" plus 12. With a design width of 36 and a 32-pixel "00:00", Hora gets 44.
  for (int c = 0; c < cColumnas; ++c)
    DBGrid1->setColumnWidth(c, std::max({kColumnas[c].ancho, fm.horizontalAdvance(Spanish(kColumnas[c].titulo)) + 12,
                                         c == cHora ? fm.horizontalAdvance(QStringLiteral("00:00")) + 12 : 0}));
  DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  centro->addWidget(DBGrid1, 1);
  // Each move of the current row refreshes dia_.Actual and the appointment note.
  connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { FilaCambiada(); });
  // A click brings the appointment's note tab to the front.
  connect(DBGrid1, &QTableView::clicked, this, [this] { PcObs->setCurrentIndex(0); });
  connect(DBGrid1, &QTableView::doubleClicked, this, [this] { Guarded([this] { DobleClic(); }); });
  connect(DBGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PumApuntes->popup(DBGrid1->viewport()->mapToGlobal(p)); });

  // right: notes and the calendar
  auto* derecha = new QVBoxLayout;
  PcObs = Named(new QTabWidget(this), "PcObs");
  MemoObsCita = Named(new QPlainTextEdit(PcObs), "MemoObsCita");
  MemoObsCita->setReadOnly(true);
  MemoObsAgenda = Named(new QPlainTextEdit(PcObs), "MemoObsAgenda");
  MemoObsAgenda->setReadOnly(true);
  PcObs->addTab(MemoObsCita, QStringLiteral("Obs. de la cita"));
  PcObs->addTab(MemoObsAgenda, QStringLiteral("Obs. del médico"));
  // 7 × 36 + 8 gives a fixed width of 260 pixels.
  PcObs->setFixedWidth(7 * 36 + 8);
  derecha->addWidget(PcObs, 1);
  const TPanelCalendario cal = CreaPanelCalendario(this, derecha);
  SbMesAnt = cal.SbMesAnt, LbCalendario = cal.LbCalendario, SbMesSig = cal.SbMesSig;
  SgCal = cal.SgCal, CbNumVisitas = cal.CbNumVisitas;
  BbHoy = MakePushButton(this, "BbHoy", QStringLiteral("Hoy"));
  derecha->addWidget(BbHoy);
  centro->addLayout(derecha);
  raiz->addLayout(centro, 1);

  Cal = std::make_unique<TStringGridCal>(SgCal, this);
  // Gives Cal the selected date and the state of the count checkbox whenever it asks.
  Cal->EstadoVista = [this] { return TStringGridCal::Estado{dtCalendarioFechaSeleccionada, CbNumVisitas->isChecked()}; };
  Cal->InitBasico();
  connect(SbMesAnt, &QToolButton::clicked, this, [this] { Guarded([this] { CambiaMes(-1); }); });
  connect(SbMesSig, &QToolButton::clicked, this, [this] { Guarded([this] { CambiaMes(1); }); });
  // Toggling the visit counts only repaints the calendar.
  connect(CbNumVisitas, &QCheckBox::toggled, SgCal->viewport(), qOverload<>(&QWidget::update));
  connect(BbHoy, &QPushButton::clicked, this, [this] { Guarded([this] { Hoy(); }); });
  connect(SgCal, &QTableWidget::cellPressed, this,
          [this](int fila, int col) { Guarded([this, fila, col] { PulsaCalendario(fila, col); }); });
  // eventFilter handles calendar arrow keys, clicks on the sync-off icon and the mouse entering
  // the grid.
  SgCal->installEventFilter(this);
  imSyncOff->installEventFilter(this);
  DBGrid1->installEventFilter(this);
}

// Loads data only on the first show (mostrada_). It clears the view, reads situations if enabled,
// fills the agendas and today's month, then picks an agenda: the one passed from visits, the
// user's own when the user is a doctor, or the only one.
void TfAgenda::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (mostrada_) return;
  mostrada_ = true;
  Guarded([this] {
    HourGlass hg;
    Limpiar();
    PcObs->setCurrentIndex(0);
    if (swSituacionPax) slSituaciones = host_->dm().Situaciones();
    CargaAgendasUsuario();
    const QDate hoy = QDate::currentDate();
    CargaMesCalendario(hoy.month(), hoy.year());
    SeleccionaFecha(hoy);
    if (host_->DesdeVisitas()) {
      ImDesdeVisitas->setToolTip(host_->PistaDesdeVisitas());
      ImDesdeVisitas->show();
      // An unknown agenda leaves nothing selected, so Agenda() gives 0 and the no-access message
      // follows.
      if (!CbMed->SetKeyInt(host_->paramIdAgenda)) CbMed->setCurrentIndex(-1);
      CbMedSelect(false);
      if (Agenda() == 0)
        MsgInfo(QStringLiteral("No tiene acceso a la agenda de ") + host_->paramNomMedico +
                QStringLiteral(" o este médico no tiene agenda."));
      else if (FilaActual() >= 0 && !dia_.Filas[size_t(FilaActual())].Libre())
        BuscaProximoHueco();
    } else if (klConfig->Usuario.MedicoSw) {
      // A doctor user's own id is used as the agenda key.
      if (!CbMed->SetKeyInt(klConfig->Usuario.Id)) CbMed->setCurrentIndex(-1);
      CbMedSelect(false);
    } else if (CbMed->count() == 1) {
      CbMed->setCurrentIndex(0);
      CbMedSelect(false);
    }
    host_->ActivaIconoPegar();
    FinLecturas(host_->dm());
  });
}

// Fills CbMed with no agenda selected and warns when the user has none.
void TfAgenda::CargaAgendasUsuario() {
  db::Query q(host_->dm().IbtRo, SqlAgendasUsuario(klConfig->Usuario.Id));
  q.Open();
  CbMed->LoadAll(q, QStringLiteral("CALCNOMBRE"), QString(), QStringLiteral("ID"));
  CbMed->setCurrentIndex(-1);
  host_->swAgBusquedaCargadoAgendas = true;
  if (CbMed->count() > 0) return;
  AvisoSinAgendas();
}

// Gives 0 when nothing is selected; callers treat 0 or less as no agenda.
int TfAgenda::Agenda() const { return CbMed->currentIndex() >= 0 ? CbMed->GetKeyInt() : 0; }

void TfAgenda::CbMedSelect(bool porUsuario) {
  if (Agenda() <= 0) return;
  HourGlass hg;
  imVistaSemanal->show();
  CargaMedico({});
  agendaNombre_ = CbMed->currentText();
  // A choice by the user renames the active tab; during the first show the last tab is renamed.
  if (porUsuario)
    host_->ChangeActiveTabCaption(host_->PcDiaria, agendaNombre_);
  else
    host_->ChangeLastTabCaption(host_->PcDiaria, agendaNombre_);
}

// The schedule is reset before it is read. swMedicoNetcita decides which of the two sync icons
// shows, and the doctor's notes are decoded from CP1252.
void TfAgenda::CargaHorarioFijo(int agenda) {
  *HorarioFijo = THorarioFijo();
  QByteArray obs;
  QString usu, pwd, sw;
  host_->dm().CargaHorarioFijo(agenda, HorarioFijo.get(), &obs, &usu, &pwd, &sw);
  swMedicoNetcita = ::SincronizaWeb(usu, pwd, sw);
  imSyncOn->setVisible(swMedicoNetcita);
  imSyncOff->setVisible(!swMedicoNetcita);
  MemoObsAgenda->setPlainText(db::FromCp1252(obs));
}

// An invalid date opens the first consultation day from today. When there is none, the button
// reads Hoy, today is used, and the no-schedule warning is shown once per agenda, tracked in the
// host's slMsgYaSacado.
void TfAgenda::CargaMedico(const QDate& fecha) {
  const int agenda = Agenda();
  if (agenda <= 0) return;
  CargaHorarioFijo(agenda);
  CargaDuraciones();
  const QDate hoy = QDate::currentDate();
  FechaPrimeraConsulta = BuscaProximaConsulta(hoy);
  const bool sinConsulta = !FechaPrimeraConsulta.isValid();
  BbHoy->setText(sinConsulta ? QStringLiteral("Hoy") : QStringLiteral("Próxima consulta"));
  if (sinConsulta) FechaPrimeraConsulta = hoy;
  const QDate d = fecha.isValid() ? fecha : FechaPrimeraConsulta;
  CargaMesCalendario(d.month(), d.year());
  CargaCalendarioMes();
  CargaApuntes(agenda, true, d);
  SeleccionaFecha(d);
  PcObs->setCurrentIndex(1);
  const QString id = QString::number(agenda);
  if (sinConsulta && !host_->slMsgYaSacado.contains(id)) {
    host_->slMsgYaSacado << id;
    MsgAtencion(QStringLiteral("El médico ") + CbMed->currentText() +
                QStringLiteral(" no tiene definido ningún día de consulta.\n\nPara introducir su horario, vaya a la opción "
                               "\"Configuración\""));
  }
}

void TfAgenda::CargaApuntes(int agenda, bool sinPintar, const QDate& fecha) {
  // Both the argument and the combo must name an agenda.
  if (agenda <= 0 || Agenda() <= 0) return;
  dtFechaCargaApuntes = fecha;
  MuestraFecha();
  // Repaints of the grid are held off while the model resets and are turned back on further down.
  if (sinPintar) DBGrid1->setUpdatesEnabled(false);
  Tdma& dm = host_->dm();
  // A date of another month than the calendar's gets its day record built for it alone.
  const TDiaCalendario* casilla = Cal->Casillero(fecha);
  const TDiaCalendario dia = casilla && casilla->DiaDelMes != 0 ? *casilla : dm.DiaCalendario(agenda, *HorarioFijo, fecha);
  std::vector<TApunte> apuntes = dm.ApuntesDia(agenda, fecha);
  // A stable sort by Id gives ColocaApuntes the appointments in id order. A day that is not worked
  // gets no slots, only its appointments.
  std::stable_sort(apuntes.begin(), apuntes.end(), [](const TApunte& a, const TApunte& b) { return a.Id < b.Id; });
  const TDiaColocado d = ColocaApuntes(dia.Trabaja ? FilasHorario(dia) : std::vector<TFilaDia>(), apuntes,
                                       klConfig->Agenda.swNumerarCitasFDH);
  dia_.Filas = d.filas;
  model_->Recarga();
  // The rows just read are the day's count too: the calendar follows bookings made elsewhere.
  if (TDiaCalendario* c = Cal->Casillero(fecha); c && c->DiaDelMes != 0) {
    // Text rows (EsTexto) are not counted as visits.
    c->NumVisitas = int(std::count_if(apuntes.begin(), apuntes.end(), [](const TApunte& a) { return !a.EsTexto(); }));
    SgCal->viewport()->update();
  }
  imDescolocao->setVisible(d.descolocados);
  if (sinPintar) DBGrid1->setUpdatesEnabled(true);
  // Row 0 becomes current; an empty day gives -1, which clears the note.
  SetFilaActual(dia_.Filas.empty() ? -1 : 0);
  FinLecturas(dm);
  OcultaScrollGrid(DBGrid1);
}

void TfAgenda::MuestraFecha() {
  const QDate& d = dtFechaCargaApuntes;
  LbFecha->setText(TextoFechaDia(d));
  const bool hoy = d == QDate::currentDate();
  QPalette p = LbFecha->palette();
  // Today's date gets a cyan background and the calendar icon; any other date gets white.
  p.setColor(QPalette::Window, hoy ? QColor(0x00, 0xFF, 0xFF) : QColor(Qt::white));
  LbFecha->setPalette(p);
  imCalendario->setVisible(hoy);
}

int TfAgenda::FilaActual() const {
  const QModelIndex i = DBGrid1->currentIndex();
  return i.isValid() ? i.row() : -1;
}

// An out-of-range row clears the note and leaves the selection as it is.
void TfAgenda::SetFilaActual(int fila) {
  if (fila < 0 || fila >= int(dia_.Filas.size())) {
    MemoObsCita->clear();
    return;
  }
  DBGrid1->setCurrentIndex(model_->index(fila, cTexto));
  DBGrid1->selectRow(fila);
  FilaCambiada();
}

void TfAgenda::FilaCambiada() {
  const int f = FilaActual();
  dia_.Actual = f;
  // The note is stored in CP1252 and decoded for display.
  MemoObsCita->setPlainText(f >= 0 && f < int(dia_.Filas.size()) ? db::FromCp1252(dia_.Filas[size_t(f)].Obs) : QString());
}

// Sets up the month and its holidays only; the doctor's data for it comes from CargaCalendarioMes,
// so callers run both.
void TfAgenda::CargaMesCalendario(int mes, int ano) {
  LbCalendario->setText(NombreMes(mes) + QLatin1Char(' ') + QString::number(ano));
  Cal->InitMes(mes, ano);
  host_->dm().MarcaFestivosMes(*Cal);
  SgCal->viewport()->update();
}

void TfAgenda::CargaCalendarioMes() {
  const int agenda = Agenda();
  if (agenda > 0) host_->dm().CargaCalendarioMesMedico(agenda, *HorarioFijo, *Cal);
  SgCal->viewport()->update();
}

void TfAgenda::CambiaMes(int paso) {
  // Counts from the first of the shown month: December plus one gives January of the next year.
  // The selected date and the loaded day stay as they are.
  const QDate d = QDate(Cal->Ano, Cal->Mes, 1).addMonths(paso);
  CargaMesCalendario(d.month(), d.year());
  DBGrid1->setFocus();
  CargaCalendarioMes();
  FinLecturas(host_->dm());
}

void TfAgenda::SeleccionaFecha(const QDate& fecha) {
  // Rebuilds the month only when the date lies outside it, then focuses that day's cell.
  if (fecha.month() != Cal->Mes || fecha.year() != Cal->Ano) CargaMesCalendario(fecha.month(), fecha.year());
  dtCalendarioFechaSeleccionada = fecha;
  Cal->FocusDia(fecha);
}

void TfAgenda::PulsaCalendario(int fila, int columna) {
  // Row 0 of the calendar grid holds no days; a day cell is Casilla[fila][columna + 1].
  if (fila < 1) return;
  const TDiaCalendario& c = Cal->Casilla[size_t(fila)][size_t(columna + 1)];
  if (c.DiaDelMes == 0) return;  // a day of the neighbouring months
  const QDate d = c.Fecha;
  dtCalendarioFechaSeleccionada = d;
  SgCal->viewport()->update();
  CargaApuntes(Agenda(), true, d);
  PcObs->setCurrentIndex(0);
}

bool TfAgenda::eventFilter(QObject* o, QEvent* e) {
  // A click on the sync-off icon opens the web help and is consumed.
  if (o == imSyncOff && e->type() == QEvent::MouseButtonPress) {
    AbreAyudaWeb(QStringLiteral("agendaweb"));
    return true;
  }
  // The grid takes focus as soon as the mouse enters it.
  if (o == DBGrid1 && e->type() == QEvent::Enter) DBGrid1->setFocus();
  if (o == SgCal && e->type() == QEvent::KeyPress) {
    // Left and Right move one day, Up and Down seven. Down from the 28th of a 30-day month gives
    // the 5th of the next month, which CambiaDia loads.
    const int paso = [k = static_cast<QKeyEvent*>(e)->key()] {
      switch (k) {
        case Qt::Key_Left: return -1;
        case Qt::Key_Right: return 1;
        case Qt::Key_Up: return -7;
        case Qt::Key_Down: return 7;
        default: return 0;
      }
    }();
    if (paso != 0 && dtCalendarioFechaSeleccionada.isValid()) {
      Guarded([this, paso] { CambiaDia(dtCalendarioFechaSeleccionada.addDays(paso)); });
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

void TfAgenda::CambiaDia(const QDate& d) {
  // Crossing into another month reloads the calendar and the doctor's data for that month.
  if (d.month() != Cal->Mes || d.year() != Cal->Ano) {
    CargaMesCalendario(d.month(), d.year());
    CargaCalendarioMes();
  }
  dtCalendarioFechaSeleccionada = d;
  CargaApuntes(Agenda(), true, d);
  SeleccionaFecha(d);
}

// With an agenda, goes to FechaPrimeraConsulta, which is today when the doctor has no consultation
// day. Without one, it only moves the calendar to today.
void TfAgenda::Hoy() {
  PcObs->setCurrentIndex(0);
  if (Agenda() > 0) {
    CargaMesCalendario(FechaPrimeraConsulta.month(), FechaPrimeraConsulta.year());
    CargaCalendarioMes();
    CargaApuntes(Agenda(), true, FechaPrimeraConsulta);
    SeleccionaFecha(FechaPrimeraConsulta);
  } else {
    const QDate hoy = QDate::currentDate();
    CargaMesCalendario(hoy.month(), hoy.year());
    SeleccionaFecha(hoy);
  }
  FinLecturas(host_->dm());
}

void TfAgenda::ActualizaNumVisitas(const QDate& fecha) {
  // Only a day of the shown month, with an agenda chosen, gets its count refreshed.
  if (fecha.month() != Cal->Mes || fecha.year() != Cal->Ano || Agenda() <= 0) return;
  if (TDiaCalendario* c = Cal->Casillero(fecha)) c->NumVisitas = host_->dm().NumVisitasDia(Agenda(), fecha);
  SgCal->viewport()->update();
}

QDate TfAgenda::BuscaProximaConsulta(const QDate& fecha) {
  return host_->dm().BuscaProximaConsulta(Agenda(), *HorarioFijo, fecha);
}

// Gives the first row at or after desde with no text and Mantar other than 'X', or -1. A negative
// desde starts at 0, so FilaActual() + 1 with no current row searches from the top.
int TfAgenda::SiguienteLibre(int desde) const {
  for (int k = std::max(0, desde); k < int(dia_.Filas.size()); ++k)
    if (dia_.Filas[size_t(k)].Texto.isEmpty() && dia_.Filas[size_t(k)].Mantar != QLatin1Char('X')) return k;
  return -1;
}

// Looks first for a free row after the current one in the loaded day, then through the following
// consultation days up to kDiasBusqueda, loading each day it tries. Returns whether a slot was
// found and selects it.
bool TfAgenda::BuscaProximoHueco() {
  const int agenda = Agenda();
  if (agenda <= 0) {
    MsgInfo(QStringLiteral("Seleccione una agenda."));
    return false;
  }
  HourGlass hg;
  DBGrid1->setUpdatesEnabled(false);
  int fila = dia_.Filas.empty() ? -1 : SiguienteLibre(FilaActual() + 1);
  QDate hallada = fila >= 0 ? dtFechaCargaApuntes : QDate();
  if (fila < 0) {
    // The dated rows and holidays of the whole span are read once; a day whose schedule has no slot
    // cannot have a free one and is not loaded.
    Tdma& dm = host_->dm();
    const QDate inicio = dtFechaCargaApuntes;
    const QDate desde = inicio.addDays(1), limite = inicio.addDays(kDiasBusqueda);
    const std::map<QDate, THorarioA> fechados = dm.HorariosA(agenda, desde, limite);
    const std::set<QDate> festivos = dm.Festivos(desde, limite);
    QDate anterior = inicio;
    // Each round asks ProximaConsulta starting from the day after the last one tried; an invalid
    // date or one past limite ends the loop.
    for (QDate d = ProximaConsulta(*HorarioFijo, fechados, festivos, desde); d.isValid() && d <= limite;
         d = ProximaConsulta(*HorarioFijo, fechados, festivos, d.addDays(1))) {
      const auto f = fechados.find(d);
      if (FilasHorario(DiaDe(d, *HorarioFijo, f == fechados.end() ? nullptr : &f->second, festivos.count(d) > 0)).empty())
        continue;
      // The calendar follows the days tried, so after a find it shows the month of the found day.
      if (d.month() != anterior.month() || d.year() != anterior.year()) {
        CargaMesCalendario(d.month(), d.year());
        CargaCalendarioMes();
      }
      anterior = d;
      CargaApuntes(agenda, true, d);
      // CargaApuntes turns updates back on, so they are held off again for the next day.
      DBGrid1->setUpdatesEnabled(false);
      fila = SiguienteLibre(0);
      if (fila >= 0) {
        hallada = d;
        break;
      }
    }
    if (!hallada.isValid() && dtFechaCargaApuntes != inicio) {  // back to the day the search started from
      CargaMesCalendario(inicio.month(), inicio.year());
      CargaCalendarioMes();
      CargaApuntes(agenda, true, inicio);
      SeleccionaFecha(inicio);
    }
  }
  DBGrid1->setUpdatesEnabled(true);
  if (hallada.isValid()) {
    SeleccionaFecha(hallada);
    SetFilaActual(fila);
  } else {
    MsgAtencion(QStringLiteral("Este médico no tiene ninguna cita disponible.\n\nPara introducir su horario, vaya a la "
                               "opción \"Configuración\""));
  }
  FinLecturas(host_->dm());
  return hallada.isValid();
}

// Apunte 0 only focuses the grid. Otherwise the agenda is selected, the given date is loaded, and
// the row with that id becomes current; if no row has it, row 0 stays current.
void TfAgenda::ClicDesdeBuscador(int agenda, int apunte, const QDate& fecha) {
  if (apunte == 0) {
    DBGrid1->setFocus();
    return;
  }
  PcObs->setCurrentIndex(0);
  CbMed->SetKeyInt(agenda);
  CbMedSelect(true);
  CargaMedico(fecha);
  for (size_t k = 0; k < dia_.Filas.size(); ++k)
    if (dia_.Filas[k].Id == apunte) {
      SetFilaActual(int(k));
      break;
    }
  DBGrid1->setFocus();
}

void TfAgenda::Festivos() {
  if (!AbreFestivos) return;
  AbreFestivos(this);
  // Holidays may have changed, so the chosen agenda is reloaded.
  if (Agenda() > 0) CbMedSelect(true);
}

void TfAgenda::Configuracion() {
  // Goes on only when the hook is set and reports true.
  if (!AbreConfiguracion || !AbreConfiguracion(this)) return;
  AvisoConfiguracion();
}

// Saves only the values that differ from those read at start. isVisibleTo reports the panel's own
// state even when the tab itself is hidden.
void TfAgenda::GuardaOpciones() {
  const int usu = klConfig->Usuario.Id;
  if (CbNumVisitas->isChecked() != swMostrarNumVisitas)
    Tdm->SaveCfgInt(QStringLiteral("AgendaNumVisitas"), CbNumVisitas->isChecked() ? 1 : 0, usu);
  if (PanelBusqueda->isVisibleTo(this) != swMostrarPanelBusquedaAvanzada)
    Tdm->SaveCfgInt(QStringLiteral("AgendaBusAvanzada"), PanelBusqueda->isVisibleTo(this) ? 1 : 0, usu);
  if (swCambioColumnas) TklFormUtils(FormsIniPath()).SaveGridColumns(QStringLiteral("fAgenda"), DBGrid1, 6);
}

void TfAgenda::Libera() {
  // Runs once, however many times the tab is closed or freed.
  if (liberada_) return;
  liberada_ = true;
  Guarded([this] { GuardaOpciones(); });
}

void TfAgenda::closeEvent(QCloseEvent* e) {
  // Refuses to close the last daily tab while the web agenda is syncing, unless the whole host is
  // closing.
  if (klConfig->Agenda.Exe && !host_->swClosing && host_->DiariasCount() == 1 && host_->sincro.sync.swSyncing) {
    e->ignore();
    ShowMessage(QStringLiteral("El programa está sincronizando la agenda web.\n\nEspere a que finalice."),
                QStringLiteral("Agenda web"), MsgIcon::Information);
    return;
  }
  std::unique_ptr<HourGlass> hg;
  // The hourglass is shown only when this tab closes alone, not while the host is closing.
  if (!host_->swClosing) hg = std::make_unique<HourGlass>();
  Libera();
  e->accept();
  // The host closes itself if this was its last daily tab.
  host_->CloseIfLastDiaria();
}
