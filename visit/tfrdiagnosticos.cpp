/*
 * A panel with two panes in a vertical splitter. The top pane is the catalogue tree, loaded whole
 * or from a search, with a status bar and progress bar. The bottom pane is the patient's coded
 * diagnoses, a grid bound to dm_.IbdCiepax. Double-clicking a code in the tree codes it into the
 * open visit through cie::CodificaDesdeArbol, and TfDiagcodnuevo asks for the value when the code
 * needs one; Nuevo and Editar open the same dialog. idCieCargados records the visit the grid was
 * opened for, so CargaDiagnosticosPaciente reopens it only when the visit changes or after a reset
 * to 0. cargando_ keeps a load and a search from overlapping, since LlenaArbol lets events run
 * while it fills.
 */
#include "visit/tfrdiagnosticos.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklinifile.h"
#include "core/visitregistry.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklformutils.h"
#include "visit/tdmv.h"
#include "visit/tfdiagcodnuevo.h"

// Kept outside any namespace because Q_INIT_RESOURCE cannot be used inside one. It registers the
// :/visit icons that IconoEstado names.
static void InitRecursosCie() { Q_INIT_RESOURCE(visit); }

namespace {

// Tree items added between two looks at the window's events while the whole catalogue loads.
constexpr int kBloque = 500;

// kCodigo and any other unlisted state get the diagnosis icon.
QString IconoEstado(int estado) {
  switch (estado) {
    case cie::kCapitulo: return QStringLiteral(":/visit/iconos/cie-capitulo.svg");
    case cie::kSeccion: return QStringLiteral(":/visit/iconos/cie-seccion.svg");
    case cie::kCodigoValor: return QStringLiteral(":/visit/iconos/cie-valor.svg");
    default: return QStringLiteral(":/visit/iconos/cie-diagnostico.svg");
  }
}

// Lets a false return from a cie call inside a Guarded lambda leave the lambda at once, carrying
// the error text.
void Throw(const QString& error) { throw std::runtime_error(error.toStdString()); }

// The "Visita" cell of the open visit's diagnoses: white and bold on black.
class VisitaDelegate : public QStyledItemDelegate {
 public:
  VisitaDelegate(TfrDiagnosticos* w, QObject* parent) : QStyledItemDelegate(parent), w_(w) {}
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
    // Only the first column ("IDVIS") of the open visit's rows is painted by hand; all other cells
    // use the default painting.
    if (index.column() != 0 || !w_->VisitaResaltada(index.row())) return QStyledItemDelegate::paint(p, o, index);
    p->save();
    p->fillRect(o.rect, Qt::black);
    QFont f = o.font;
    f.setBold(true);
    p->setFont(f);
    p->setPen(Qt::white);
    // Inset 3 px and right-aligned, matching the alignment of the "Visita" column.
    p->drawText(o.rect.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, index.data().toString());
    p->restore();
  }

 private:
  TfrDiagnosticos* w_;
};

}  // namespace

TfrDiagnosticos::TfrDiagnosticos(Tdmv& dm, QWidget* parent) : QWidget(parent), dm_(dm) {
  InitRecursosCie();
  // Catalogue bar.
  SbCieCargar = MakeToolButton(this, "SbCieCargar", QStringLiteral("Cargar diagnósticos"));
  acCieCargar = new QAction(QStringLiteral("Cargar diagnósticos"), this);
  acCieCargar->setObjectName(QStringLiteral("acCieCargar"));
  SbCieCargar->setDefaultAction(acCieCargar);
  SbCapitulos = MakeToolButton(this, "SbCapitulos", QStringLiteral("Capitulos"));
  SbSecciones = MakeToolButton(this, "SbSecciones", QStringLiteral("Secciones"));
  SbDiagnosticos = MakeToolButton(this, "SbDiagnosticos", QStringLiteral("Diagnósticos"));
  EdCieBuscar = new QLineEdit(this);
  EdCieBuscar->setObjectName(QStringLiteral("EdCieBuscar"));
  EdCieBuscar->setPlaceholderText(QStringLiteral("Palabras o código"));
  acCieBuscar = EdCieBuscar->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::TrailingPosition);
  acCieBuscar->setObjectName(QStringLiteral("acCieBuscar"));
  acCieBuscar->setText(QStringLiteral("Buscar"));
  acCieBuscar->setToolTip(QStringLiteral("Buscar"));
  SbCieMant = MakeToolButton(this, "SbCieMant", QStringLiteral("Mantenimiento"));
  SbCieMant->setToolTip(QStringLiteral("Mantenimiento de diagnósticos"));
  CbCieIconos = new QCheckBox(QStringLiteral("Iconos"), this);
  CbCieIconos->setObjectName(QStringLiteral("CbCieIconos"));
  auto* barra = new QHBoxLayout;
  barra->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w : {static_cast<QWidget*>(SbCieCargar), static_cast<QWidget*>(SbCapitulos),
                     static_cast<QWidget*>(SbSecciones), static_cast<QWidget*>(SbDiagnosticos)})
    barra->addWidget(w);
  barra->addWidget(EdCieBuscar, 1);
  barra->addWidget(SbCieMant);
  barra->addWidget(CbCieIconos);

  TvCie = new QTreeWidget(this);
  TvCie->setObjectName(QStringLiteral("TvCie"));
  TvCie->setHeaderHidden(true);
  TvCie->setColumnCount(1);
  TvCie->setUniformRowHeights(true);
  TvCie->setExpandsOnDoubleClick(false);
  TvCie->setIconSize(QSize(16, 16));
  TvCie->installEventFilter(this);

  SbCie = new QStatusBar(this);
  SbCie->setObjectName(QStringLiteral("SbCie"));
  SbCie->setSizeGripEnabled(false);
  LbCieEstado = new QLabel(SbCie);
  LbCieEstado->setObjectName(QStringLiteral("LbCieEstado"));
  PbCie = new QProgressBar(SbCie);
  PbCie->setObjectName(QStringLiteral("PbCie"));
  PbCie->setFixedWidth(400);
  PbCie->setTextVisible(false);
  PbCie->hide();
  SbCie->addWidget(LbCieEstado, 1);
  SbCie->addPermanentWidget(PbCie);
  SbCie->hide();

  auto* arriba = new QWidget(this);
  auto* va = new QVBoxLayout(arriba);
  va->setContentsMargins(0, 0, 0, 0);
  va->setSpacing(2);
  va->addLayout(barra);
  va->addWidget(TvCie, 1);
  va->addWidget(SbCie);

  // List of coded diagnoses.
  auto* gb = new QGroupBox(QStringLiteral("Diagnósticos codificados del paciente"), this);
  gb->setObjectName(QStringLiteral("GbCiePaciente"));
  SbCieNuevo = MakeToolButton(gb, "SbCieNuevo", QStringLiteral("Nuevo (Insert)"));
  SbCieEditar = MakeToolButton(gb, "SbCieEditar", QStringLiteral("Editar"));
  SbCieEliminar = MakeToolButton(gb, "SbCieEliminar", QStringLiteral("Eliminar"));
  CbCieVisitasTodas = new QCheckBox(gb);
  CbCieVisitasTodas->setObjectName(QStringLiteral("CbCieVisitasTodas"));
  LbCieVisitasTodas = new QLabel(QStringLiteral("Todas las visitas"), gb);
  LbCieVisitasTodas->setObjectName(QStringLiteral("LbCieVisitasTodas"));
  LbCieVisitasTodas->installEventFilter(this);
  DBGridCie = new TklDBGrid(gb);
  DBGridCie->setObjectName(QStringLiteral("DBGridCie"));
  DBGridCie->SetDataSource(&dm_.IbdCiepax);
  DBGridCie->DataModel()->SetColumns({{QStringLiteral("IDVIS"), QStringLiteral("Visita"), Qt::AlignRight | Qt::AlignVCenter},
                                      {QStringLiteral("CODDIAG"), QStringLiteral("Código")},
                                      {QStringLiteral("CALCDESDIA"), QStringLiteral("Descripción")},
                                      {QStringLiteral("NUM"), QStringLiteral("Valor"), Qt::AlignRight | Qt::AlignVCenter},
                                      {QStringLiteral("FECHA"), QStringLiteral("Fecha")},
                                      {QStringLiteral("CALCNOMUSU"), QStringLiteral("Médico")}});
  DBGridCie->verticalHeader()->hide();
  DBGridCie->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGridCie->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The delegate is owned by the grid and calls back into this panel for each row it paints.
  DBGridCie->setItemDelegate(new VisitaDelegate(this, DBGridCie));
  // Widths follow the six columns given to SetColumns, in the same order.
  const int anchos[] = {60, 70, 420, 60, 120, 180};
  for (int c = 0; c < 6; ++c) DBGridCie->setColumnWidth(c, anchos[c]);
  DBGridCie->installEventFilter(this);
  auto* bl = new QHBoxLayout;
  bl->addWidget(SbCieNuevo);
  bl->addWidget(SbCieEditar);
  bl->addWidget(SbCieEliminar);
  bl->addStretch(1);
  bl->addWidget(CbCieVisitasTodas);
  bl->addWidget(LbCieVisitasTodas);
  auto* vg = new QVBoxLayout(gb);
  vg->addLayout(bl);
  vg->addWidget(DBGridCie, 1);

  SplitterCie = new QSplitter(Qt::Vertical, this);
  SplitterCie->setObjectName(QStringLiteral("SplitterCie"));
  SplitterCie->addWidget(arriba);
  SplitterCie->addWidget(gb);
  SplitterCie->setStretchFactor(0, 1);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->addWidget(SplitterCie);

  connect(acCieCargar, &QAction::triggered, this, [this] { CargaArbol(); });
  connect(SbCapitulos, &QToolButton::clicked, this, [this] { Capitulos(); });
  connect(SbSecciones, &QToolButton::clicked, this, [this] { Secciones(); });
  connect(SbDiagnosticos, &QToolButton::clicked, this, [this] { Expande(); });
  connect(acCieBuscar, &QAction::triggered, this, [this] { Busca(); });
  connect(EdCieBuscar, &QLineEdit::returnPressed, this, [this] { Busca(); });
  // The catalogue's maintenance comes from the folder that serves it.
  VisitRegistry::Instance().Sirve(SbCieMant, [this] {
    return VisitaAbierta{window(), IdVisita, Historia, [] { return 0; }};
  });
  connect(CbCieIconos, &QCheckBox::toggled, this, [this](bool on) { SetIconos(on); });
  connect(TvCie, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* i) { Codifica(i); });
  connect(SbCieNuevo, &QToolButton::clicked, this, [this] { Nuevo(); });
  connect(SbCieEditar, &QToolButton::clicked, this, [this] { Editar(); });
  connect(SbCieEliminar, &QToolButton::clicked, this, [this] { Eliminar(); });
  connect(DBGridCie, &QAbstractItemView::doubleClicked, this, [this] { Editar(); });
  connect(CbCieVisitasTodas, &QCheckBox::toggled, this, [this] { VisitasTodasCambiado(); });
  // Puts the check box and tree into the no-icons state without emitting toggled.
  SetIconos(false);
}

// Removes the filters set in the constructor, so events that reach the child widgets while the
// base QWidget tears them down do not call this object's eventFilter.
TfrDiagnosticos::~TfrDiagnosticos() {
  TvCie->removeEventFilter(this);
  DBGridCie->removeEventFilter(this);
  LbCieVisitasTodas->removeEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// Tree

void TfrDiagnosticos::CargaArbol() {
  // processEvents in LlenaArbol can deliver another click in the middle of a load, and this flag
  // turns such a click away.
  if (cargando_) return;
  cargando_ = true;
  acCieCargar->setEnabled(false);
  {
    HourGlass wait;
    LbCieEstado->setText(QStringLiteral("Cargando diagnósticos ..."));
    SbCie->show();
    Guarded([this] {
      std::vector<cie::Nodo> arbol;
      QString error;
      // The maximum is at least 1, because a 0..0 range would make the bar show a busy indicator.
      PbCie->setRange(0, std::max(1, cie::TotalCatalogo(dm_)));
      PbCie->setValue(0);
      PbCie->show();
      if (!cie::CargaArbol(dm_, &arbol, &error)) Throw(error);
      LlenaArbol(arbol, true);
    });
    PbCie->reset();
    PbCie->hide();
    SbCie->hide();
  }
  if (QWidget* w = window()) w->raise();
  acCieCargar->setEnabled(true);
  cargando_ = false;
  TvCie->setFocus();
}

// Clears and refills the tree depth-first, parents before children, with repaints off until the
// end. Chapters are green and underlined, and sections are blue.
void TfrDiagnosticos::LlenaArbol(const std::vector<cie::Nodo>& arbol, bool progreso) {
  TvCie->clear();
  TvCie->setUpdatesEnabled(false);
  const QFont normal = TvCie->font();
  QFont subrayada = normal;
  subrayada.setUnderline(true);
  const bool iconos = Iconos();
  int hechos = 0;
  // Adds the node and its children; the window's events are looked at between blocks, with the
  // data already read.
  std::function<void(QTreeWidgetItem*, const cie::Nodo&)> anade = [&](QTreeWidgetItem* padre, const cie::Nodo& n) {
    auto* item = padre ? new QTreeWidgetItem(padre) : new QTreeWidgetItem(TvCie);
    item->setText(0, n.texto);
    item->setData(0, kRolEstado, n.estado);
    item->setData(0, kRolDato, n.dato);
    if (n.estado == cie::kCapitulo) {
      item->setForeground(0, QColor(0, 128, 0));
      item->setFont(0, subrayada);
    } else if (n.estado == cie::kSeccion) {
      item->setForeground(0, QColor(0, 0, 255));
    }
    if (iconos) item->setIcon(0, QIcon(IconoEstado(n.estado)));
    // The bar advances every kBloque items. For example, with 1,200 items it moves at 500 and
    // 1,000 and is then set to the maximum. Values past the maximum are clamped.
    if (progreso && ++hechos % kBloque == 0) {
      PbCie->setValue(std::min(hechos, PbCie->maximum()));
      QApplication::processEvents();
    }
    for (const cie::Nodo& h : n.hijos) anade(item, h);
  };
  for (const cie::Nodo& n : arbol) anade(nullptr, n);
  if (progreso) PbCie->setValue(PbCie->maximum());
  TvCie->setUpdatesEnabled(true);
}

void TfrDiagnosticos::Busca() {
  const QString texto = EdCieBuscar->text().trimmed();
  // An empty text does nothing, and so does a request while a load or search is running.
  if (texto.isEmpty() || cargando_) return;
  cargando_ = true;
  HourGlass wait;
  LbCieEstado->setText(QStringLiteral("Buscando diagnósticos ..."));
  SbCie->show();
  int encontrados = 0;
  Guarded([&] {
    std::vector<cie::Nodo> arbol;
    QString error;
    if (!cie::Busca(dm_, texto, &arbol, &encontrados, &error)) Throw(error);
    LbCieEstado->setText(QStringLiteral("Cargando diagnósticos ..."));
    // A search result fills the tree without the progress bar.
    LlenaArbol(arbol, false);
  });
  TvCie->expandAll();
  if (QTreeWidgetItem* first = TvCie->topLevelItem(0)) {
    TvCie->setCurrentItem(first);
    TvCie->scrollToItem(first, QAbstractItemView::PositionAtTop);
  }
  // encontrados stays 0 when the search did not complete.
  LbCieEstado->setText(QStringLiteral("Encontrados %1 diagnósticos.").arg(encontrados));
  cargando_ = false;
}

void TfrDiagnosticos::Capitulos() { TvCie->collapseAll(); }

// Expands only the chapters, so the sections show and the codes stay folded.
void TfrDiagnosticos::Secciones() {
  TvCie->collapseAll();
  for (int i = 0; i < TvCie->topLevelItemCount(); ++i) TvCie->topLevelItem(i)->setExpanded(true);
}

void TfrDiagnosticos::Expande() { TvCie->expandAll(); }

void TfrDiagnosticos::SetIconos(bool iconos) {
  // The blocker stops toggled from calling SetIconos a second time.
  if (CbCieIconos->isChecked() != iconos) {
    QSignalBlocker b(CbCieIconos);
    CbCieIconos->setChecked(iconos);
  }
  // Each item's icon is rebuilt from the state stored in kRolEstado.
  for (QTreeWidgetItemIterator it(TvCie); *it; ++it)
    (*it)->setIcon(0, iconos ? QIcon(IconoEstado((*it)->data(0, kRolEstado).toInt())) : QIcon());
}

bool TfrDiagnosticos::Iconos() const { return CbCieIconos->isChecked(); }

// ---------------------------------------------------------------------------------------------
// Coding

bool TfrDiagnosticos::SinVisita() {
  // Returns true, after telling the user, when there is no visit; callers then stop.
  if (Visita() != 0) return false;
  MsgInfo(QStringLiteral("Antes de introducir diagnósticos debe introducir una visita.\nPara crear una visita clique "
                         "el botón \"Nueva visita\" situado en la esquina inferior izquierda."));
  return true;
}

void TfrDiagnosticos::Codifica(QTreeWidgetItem* item) {
  if (!item) return;
  const int estado = item->data(0, kRolEstado).toInt();
  // Chapters and sections are ignored; the tree's own expand-on-double-click is turned off.
  if (estado != cie::kCodigo && estado != cie::kCodigoValor) return;
  if (SinVisita()) return;
  cie::Diagnostico d;
  const bool ok = Guarded([&] {
    QString error;
    // Historia is an optional callable; when it is unset, 0 is passed.
    if (!cie::CodificaDesdeArbol(dm_, item->data(0, kRolDato).toInt(), Visita(), Historia ? Historia() : 0, &d, &error))
      Throw(error);
  });
  if (!ok) return;
  if (!d.existe) {
    ShowMessage(QStringLiteral("ID de diagnóstico no encontrado"), QStringLiteral("Error"), MsgIcon::Error);
    return;
  }
  // A code that carries a value opens the entry dialog, preset to that code, to ask for it.
  if (d.conValor) {
    TfDiagcodnuevo w(dm_, window());
    w.swAlta = true;
    w.SetCodigo(d.codigo);
    w.exec();
  }
  // Resetting idCieCargados forces a reload even though the visit is the same.
  idCieCargados = 0;
  CargaDiagnosticosPaciente();
  EdCieBuscar->setFocus();
}

void TfrDiagnosticos::AbreNuevo(bool alta, const QString& codigo) {
  TfDiagcodnuevo w(dm_, window());
  w.swAlta = alta;
  w.SetCodigo(codigo);
  w.exec();
}

void TfrDiagnosticos::Nuevo() {
  if (SinVisita()) return;
  AbreNuevo(true, {});
  idCieCargados = 0;
  CargaDiagnosticosPaciente();
  EdCieBuscar->setFocus();
}

void TfrDiagnosticos::Editar() {
  // Nothing happens while the diagnoses dataset is closed or empty.
  if (!dm_.IbdCiepax.Active() || dm_.IbdCiepax.IsEmpty()) return;
  QString codigo;
  Guarded([&] { codigo = dm_.IbdCiepax.FieldByName("CODDIAG").AsString().trimmed(); });
  AbreNuevo(false, codigo);
  // An edit keeps the same visit, so the grid is only repainted, not reopened.
  DBGridCie->viewport()->update();
  EdCieBuscar->setFocus();
}

void TfrDiagnosticos::Eliminar() {
  if (!dm_.IbdCiepax.Active() || dm_.IbdCiepax.IsEmpty()) return;
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar este diagnóstico ?"), QStringLiteral("¿ ?"),
                  MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  Guarded([this] {
    QString error;
    if (!cie::BorraDiagnostico(dm_, &error)) Throw(error);
  });
}

// ---------------------------------------------------------------------------------------------
// List

void TfrDiagnosticos::CargaDiagnosticosPaciente() {
  const int visita = Visita();
  // The dataset is already open for this visit, so nothing is done.
  if (idCieCargados == visita && dm_.IbdCiepax.Active()) return;
  HourGlass wait;
  Guarded([&] {
    QString error;
    if (!cie::AbreDiagnosticosPaciente(dm_, visita, Historia ? Historia() : 0, CbCieVisitasTodas->isChecked(), &error))
      Throw(error);
    // Set only after the open succeeded, so a failed open is retried next time.
    idCieCargados = visita;
  });
  DBGridCie->viewport()->update();
}

// Tells the delegate whether a row belongs to the open visit. It is false with no visit (0) or for
// a row outside the dataset.
bool TfrDiagnosticos::VisitaResaltada(int row) const {
  db::DataSet& ds = dm_.IbdCiepax;
  if (!ds.Active() || row < 0 || row >= ds.RecordCount()) return false;
  const int visita = Visita();
  return visita != 0 && ds.RowValue(row, ds.FieldIndex(QStringLiteral("IDVIS"))).toInt() == visita;
}

void TfrDiagnosticos::VisitasTodasCambiado() {
  PintaEtiquetaTodas();
  idCieCargados = 0;
  // Closing the dataset first also defeats the Active check in CargaDiagnosticosPaciente.
  dm_.IbdCiepax.Close();
  CargaDiagnosticosPaciente();
}

void TfrDiagnosticos::PintaEtiquetaTodas() {
  // While hidden nothing is painted; showEvent repaints the label on the next show.
  if (!isVisible()) return;
  const bool on = CbCieVisitasTodas->isChecked();
  QFont f = LbCieVisitasTodas->font();
  f.setUnderline(on);
  LbCieVisitasTodas->setFont(f);
  QPalette p = LbCieVisitasTodas->palette();
  // When ticked the label turns green; when not, it uses the panel's own text colour.
  p.setColor(QPalette::WindowText, on ? QColor(0, 128, 0) : palette().color(QPalette::WindowText));
  LbCieVisitasTodas->setPalette(p);
}

// Returns true when the key was handled; only Insert is handled, and it starts a new diagnosis.
bool TfrDiagnosticos::Tecla(int key) {
  if (key != Qt::Key_Insert) return false;
  Nuevo();
  return true;
}

void TfrDiagnosticos::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  PintaEtiquetaTodas();
}

bool TfrDiagnosticos::eventFilter(QObject* o, QEvent* e) {
  // Pointing at the tree or the grid gives it focus.
  if (e->type() == QEvent::Enter && (o == TvCie || o == DBGridCie)) static_cast<QWidget*>(o)->setFocus();
  // Clicking the label toggles the check box; the event still goes on to the base filter.
  if (o == LbCieVisitasTodas && e->type() == QEvent::MouseButtonRelease) CbCieVisitasTodas->toggle();
  return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------------------------------------
// Layout

void TfrDiagnosticos::RestauraLayout(QWidget* form, const QString& ficheroIni) {
  TklFormUtils(ficheroIni).LoadGridColumns(form, DBGridCie, kVersionLayout);
  // DiagCod holds the lower pane's height. The total is at least alto+100, so the top pane keeps
  // 100 px. For example, a 300 px splitter with alto 250 gives sizes 100 and 250.
  if (const int alto = TklIniFile(ficheroIni).ReadInteger(QStringLiteral("Visitas"), QStringLiteral("DiagCod"), 0); alto > 0) {
    const int total = std::max(SplitterCie->height(), alto + 100);
    SplitterCie->setSizes({total - alto, alto});
  }
}

void TfrDiagnosticos::GuardaLayout(QWidget* form, const QString& ficheroIni) {
  TklFormUtils(ficheroIni).SaveGridColumns(form, DBGridCie, kVersionLayout);
  // The height is saved only when there are two panes and the lower one is not collapsed.
  if (SplitterCie->sizes().size() == 2 && SplitterCie->sizes().at(1) > 0)
    TklIniFile(ficheroIni).WriteInteger(QStringLiteral("Visitas"), QStringLiteral("DiagCod"), SplitterCie->sizes().at(1));
}
