/*
 * Builds the report tab of the visit window: a list of paragraph types to add, a grid of the
 * visit's paragraphs over dm_.IbdResul, and a rich-text editor bound to the MEMO field of the
 * grid's current row, with an optional allergy viewer and buttons for printed forms. Prepara loads
 * the catalogue, report layouts, allergy paragraphs, text keys and printed forms, and
 * CargaParrafos opens the current visit's paragraphs. Typed text stays in the editor's data link
 * until GuardaEdicion writes it to the record and asks dm_ to save it; adding, moving, recovering
 * and leaving the editor call it first and stop when it fails. Event filters route the editor's
 * keys and focus, the grid's Delete key, hover hints and the print panel's resizing. Data errors
 * from dm_ are thrown as std::runtime_error, and most button actions run inside Guarded.
 */
#include "visit/tfrinforme.h"

#include <QAction>
#include <algorithm>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/doors.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/richtext/rtf.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/visitregistry.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tfrbb.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tkldbrichedit.h"
#include "visit/herramientasvisita.h"
#include "visit/tfparrafospers.h"
#include "visit/tfwinplan.h"

namespace {

const QString kIconoActivo = QStringLiteral(":/visit/iconos/activo.svg");
const QString kIconoInactivo = QStringLiteral(":/visit/iconos/inactivo.svg");
const QString kIconoCandado = QStringLiteral(":/visit/iconos/candado.svg");
const QString kIconoParrafo = QStringLiteral(":/visit/iconos/parrafo.svg");
// The order matches the columns given to SetColumns in the constructor; EstiloCelda and
// HintColumna both rely on it.
enum Columna { cAct, cMedico, cParrafo, cB, cFecha };

// Shown when an action needs a visit and IdVisita returns 0.
QString SinVisita() {
  return QStringLiteral("Debe crear una visita para poder insertar párrafos.\nPara crear una visita clique el botón "
                        "\"Nueva visita\" situado en la esquina inferior izquierda.");
}

// Draws each cell from EstiloCelda instead of the model's display text: the highlight or base
// background, then either a centred 16×16 icon or elided text, with the icon taking precedence.
class InformeDelegate : public QStyledItemDelegate {
 public:
  InformeDelegate(TfrInforme* w, QObject* parent) : QStyledItemDelegate(parent), w_(w) {}
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
    const TfrInforme::Celda c = w_->EstiloCelda(index.row(), index.column());
    const bool sel = o.state & QStyle::State_Selected;
    p->fillRect(o.rect, sel ? o.palette.color(QPalette::Highlight) : o.palette.color(QPalette::Base));
    if (!c.icono.isEmpty()) {
      const QIcon icon(c.icono);
      const QRect r = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(16, 16), o.rect);
      icon.paint(p, r);
    } else if (!c.texto.isEmpty()) {
      const QRect r = o.rect.adjusted(3, 0, -3, 0);
      p->save();
      // A cell's own colour wins over the palette, also on selected rows; without it the normal or
      // highlighted text colour is used.
      p->setPen(c.tinta.isValid() ? c.tinta : o.palette.color(sel ? QPalette::HighlightedText : QPalette::Text));
      // The text is cut with an ellipsis to the cell width less 3 px on each side.
      p->drawText(r, int(c.alineacion), o.fontMetrics.elidedText(c.texto, Qt::ElideRight, r.width()));
      p->restore();
    }
  }

 private:
  // The tab that supplies the cell styles; the delegate does not own it.
  TfrInforme* w_;
};

// A text-only tool button; the tooltip is set only when a hint is given.
QToolButton* Boton(QWidget* parent, const char* name, const QString& text, const QString& hint = {}) {
  QToolButton* b = MakeToolButton(parent, name, text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

}  // namespace

TfrInforme::TfrInforme(Tdmv& dm, QWidget* parent) : QWidget(parent), dm_(dm) {
  LvParrafos = new QListWidget(this);
  LvParrafos->setObjectName(QStringLiteral("LvParrafos"));
  // Kept sorted by name whatever order CargaListaParrafos adds the items in.
  LvParrafos->setSortingEnabled(true);
  LvParrafos->setContextMenuPolicy(Qt::CustomContextMenu);
  PumParrafos = new QMenu(this);
  PumParrafos->setObjectName(QStringLiteral("PumParrafos"));
  miPersonalizar = PumParrafos->addAction(QStringLiteral("Personalizar"));
  miPersonalizar->setObjectName(QStringLiteral("miPersonalizar"));
  auto* gbParrafos = new QGroupBox(QStringLiteral(" Párrafos (botón derecho para personalizar) "), this);
  (new QVBoxLayout(gbParrafos))->addWidget(LvParrafos);

  GbCrearInforme = new QGroupBox(QStringLiteral(" Crear párrafos del informe "), this);
  GbCrearInforme->setObjectName(QStringLiteral("GbCrearInforme"));
  DbLcbInformes = new TklComboBox(GbCrearInforme);
  DbLcbInformes->setObjectName(QStringLiteral("DbLcbInformes"));
  SbCrearInforme = Boton(GbCrearInforme, "SbCrearInforme", QStringLiteral("Crear"),
                         QStringLiteral("Crear párrafos del informe seleccionado"));
  auto* hc = new QHBoxLayout(GbCrearInforme);
  hc->addWidget(DbLcbInformes, 1);
  hc->addWidget(SbCrearInforme);

  auto* izquierda = new QVBoxLayout;
  izquierda->addWidget(gbParrafos, 1);
  izquierda->addWidget(GbCrearInforme);

  // Paragraph tool bar.
  SbActivar = Boton(this, "SbActivar", QStringLiteral("Activar / Desactivar"));
  SbEliminarTodos = Boton(this, "SbEliminarTodos", QStringLiteral("Eliminar todos"),
                          QStringLiteral("Eliminar todos los párrafos"));
  SbEliminar = Boton(this, "SbEliminar", QStringLiteral("Eliminar (Supr)"), QStringLiteral("Eliminar este párrafo"));
  SbVerParrafo = Boton(this, "SbVerParrafo", QStringLiteral("Ver"));
  SbImprimirParrafo = Boton(this, "SbImprimirParrafo", QStringLiteral("Imprimir"));
  SbRecuperar = Boton(this, "SbRecuperar", QStringLiteral("Recuperar"),
                      QStringLiteral("Recuperar párrafos de otra visita"));
  PumRecuperar = new QMenu(this);
  PumRecuperar->setObjectName(QStringLiteral("PumRecuperar"));
  SbAlergias = Boton(this, "SbAlergias", QStringLiteral("Alergias"),
                     QStringLiteral("Activar / Desactivar la vista de alergias"));
  SbAlergias->setCheckable(true);
  SbBuscar = Boton(this, "SbBuscar", QStringLiteral("Buscar"), QStringLiteral("Buscador de párrafos"));
  SbPrimero = Boton(this, "SbPrimero", QStringLiteral("|<"), QStringLiteral("Primer párrafo (F5)"));
  SbAnterior = Boton(this, "SbAnterior", QStringLiteral("<"), QStringLiteral("Párrafo anterior (F6)"));
  SbSiguiente = Boton(this, "SbSiguiente", QStringLiteral(">"), QStringLiteral("Párrafo siguiente (F7)"));
  SbUltimo = Boton(this, "SbUltimo", QStringLiteral(">|"), QStringLiteral("Ultimo párrafo (F8)"));
  SbRecetas = Boton(this, "SbRecetas", QStringLiteral("Recetas"));
  // The lambda reads window() and the callbacks when it runs, not when this line runs, so
  // callbacks the window sets later are included.
  VisitRegistry::Instance().Sirve(SbRecetas, [this] { return VisitaAbierta{window(), IdVisita, Historia, MedicoVisita}; });
  SbTeclas = Boton(this, "SbTeclas", QStringLiteral("Teclas de texto"),
                   QStringLiteral("Ventana de teclas de texto (F4)"));
  auto* barra = new QHBoxLayout;
  barra->setSpacing(2);
  for (QToolButton* b : {SbActivar, SbEliminarTodos, SbEliminar, SbVerParrafo, SbImprimirParrafo, SbRecuperar,
                         SbAlergias, SbBuscar, SbPrimero, SbAnterior, SbSiguiente, SbUltimo, SbTeclas, SbRecetas})
    barra->addWidget(b);
  barra->addStretch();

  DbGridRes = new TklDBGrid(this);
  DbGridRes->setObjectName(QStringLiteral("DbGridRes"));
  // The grid shows the same dataset that the editor below is bound to, so moving in the grid
  // changes the text being edited.
  DbGridRes->SetDataSource(&dm_.IbdResul);
  // These five columns must stay in the order of the Columna enum.
  DbGridRes->DataModel()->SetColumns({{QStringLiteral("ACTIVO"), QStringLiteral("Act"), Qt::AlignCenter},
                                      {QStringLiteral("CALCMED"), QStringLiteral("Médico")},
                                      {QStringLiteral("CALCPAR"), QStringLiteral("Párrafo")},
                                      {QStringLiteral("CALCBLOQUEADO"), QStringLiteral("B"), Qt::AlignCenter},
                                      {QStringLiteral("CALCFECHADISPLAY"), QStringLiteral("Fecha")}});
  DbGridRes->verticalHeader()->hide();
  // The grid is read-only; text is edited only in DbReRes.
  DbGridRes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DbGridRes->setSelectionBehavior(QAbstractItemView::SelectRows);
  DbGridRes->setTabKeyNavigation(false);
  // The delegate takes the grid as parent, so it is deleted with the grid.
  DbGridRes->setItemDelegate(new InformeDelegate(this, DbGridRes));
  const int anchos[] = {32, 150, 220, 24, 110};
  for (int c = 0; c < 5; ++c) DbGridRes->setColumnWidth(c, anchos[c]);
  // The date column is at least as wide as a full date and time such as "00/00/0000 00:00" in the
  // grid's font.
  DbGridRes->setColumnWidth(4, std::max(anchos[4], GridTextWidth(DbGridRes, QStringLiteral("00/00/0000 00:00"))));
  // Mouse tracking sends MouseMove events without a pressed button, which the hover hints in
  // eventFilter need.
  DbGridRes->viewport()->setMouseTracking(true);
  DbGridRes->viewport()->installEventFilter(this);
  // The viewport filter handles mouse hints, and the grid's own filter catches the Delete key.
  DbGridRes->installEventFilter(this);

  LbParrafo = new QLabel(this);
  LbParrafo->setObjectName(QStringLiteral("LbParrafo"));
  QFont f = LbParrafo->font();
  f.setBold(true);
  LbParrafo->setFont(f);
  SbAyuda = Boton(this, "SbAyuda", QStringLiteral("?"), QStringLiteral("Teclas"));
  DbReRes = new TklDBRichEdit(this);
  DbReRes->setObjectName(QStringLiteral("DbReRes"));
  DbReRes->SetDataSource(&dm_.IbdResul);
  DbReRes->SetDataField(QStringLiteral("MEMO"));
  // The filter lets TeclaEditor see the keys before the editor does, and also handles focus in and
  // out.
  DbReRes->installEventFilter(this);

  PanelAler = new QWidget(this);
  PanelAler->setObjectName(QStringLiteral("PanelAler"));
  GbAler = new QGroupBox(PanelAler);
  GbAler->setObjectName(QStringLiteral("GbAler"));
  ReAler = new QTextEdit(GbAler);
  ReAler->setObjectName(QStringLiteral("ReAler"));
  // The allergy text is only shown here and cannot be edited.
  ReAler->setReadOnly(true);
  PanelFlechas = new QWidget(GbAler);
  PanelFlechas->setObjectName(QStringLiteral("PanelFlechas"));
  SbAlerAnterior = Boton(PanelFlechas, "SbAlerAnterior", QStringLiteral("<"));
  SbAlerSiguiente = Boton(PanelFlechas, "SbAlerSiguiente", QStringLiteral(">"));
  auto* vf = new QVBoxLayout(PanelFlechas);
  vf->setContentsMargins(0, 0, 0, 0);
  vf->addWidget(SbAlerAnterior);
  vf->addWidget(SbAlerSiguiente);
  vf->addStretch();
  auto* ha = new QHBoxLayout(GbAler);
  ha->addWidget(ReAler, 1);
  ha->addWidget(PanelFlechas);
  (new QVBoxLayout(PanelAler))->addWidget(GbAler);
  PanelAler->layout()->setContentsMargins(0, 0, 0, 0);

  auto* editor = new QWidget(this);
  auto* ve = new QVBoxLayout(editor);
  ve->setContentsMargins(0, 0, 0, 0);
  auto* cab = new QHBoxLayout;
  cab->addWidget(LbParrafo, 1);
  cab->addWidget(SbAyuda);
  ve->addLayout(cab);
  ve->addWidget(DbReRes, 1);
  SplitterAler = new QSplitter(Qt::Vertical, this);
  SplitterAler->setObjectName(QStringLiteral("SplitterAler"));
  SplitterAler->addWidget(PanelAler);
  SplitterAler->addWidget(editor);
  // The editor takes the extra height; the allergy panel above keeps its own size.
  SplitterAler->setStretchFactor(1, 1);

  // Print buttons.
  SbVerParrafo->setToolTip(kProximaVersion);
  // Until the window sets ImprimeParrafo, the buttons show kProximaVersion; ActualizaImpresion
  // replaces this.
  SbImprimirParrafo->setToolTip(kProximaVersion);
  PanelImpresos = new QWidget(this);
  PanelImpresos->setObjectName(QStringLiteral("PanelImpresos"));
  // The three TfrBb buttons are placed by hand in ColocaImpresos, so the panel is filtered for
  // Resize.
  PanelImpresos->setFixedHeight(30);
  PanelImpresos->installEventFilter(this);
  // The address of each member pointer is kept, so the loop below can create the buttons and store
  // them in place.
  const struct {
    TfrBb** b;
    const char* name;
    const char* text;
  } bbs[] = {{&frBbVer, "frBbVer", "Ver"}, {&frBbImp, "frBbImp", "Imprimir"}, {&frBbZip, "frBbZip", "Zip"}};
  for (const auto& d : bbs) {
    *d.b = new TfrBb(PanelImpresos);
    (*d.b)->setObjectName(QString::fromUtf8(d.name));
    (*d.b)->Bb->setText(QString::fromUtf8(d.text));
    (*d.b)->BbDesplegable->setToolTip(QStringLiteral("Otros impresos"));
  }

  auto* derecha = new QVBoxLayout;
  derecha->addWidget(DbGridRes, 1);
  // The grid gets one part of the height and the allergy/editor splitter three.
  derecha->addWidget(SplitterAler, 3);
  derecha->addWidget(PanelImpresos);
  auto* columnas = new QHBoxLayout;
  columnas->addLayout(izquierda, 1);
  columnas->addLayout(derecha, 3);
  // The tool bar spans both columns, so that the page fits a 1024-pixel screen.
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->addLayout(barra);
  lay->addLayout(columnas, 1);

  // Turns a member function pointer into a slot that calls that function through Guarded.
  const auto guarded = [this](void (TfrInforme::*f)()) { return [this, f] { Guarded([this, f] { (this->*f)(); }); }; };
  connect(LvParrafos, &QListWidget::itemDoubleClicked, this, guarded(&TfrInforme::LvParrafosDblClick));
  connect(LvParrafos, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PumParrafos->popup(LvParrafos->viewport()->mapToGlobal(p)); });
  connect(miPersonalizar, &QAction::triggered, this, guarded(&TfrInforme::Personalizar));
  connect(SbCrearInforme, &QToolButton::clicked, this, guarded(&TfrInforme::SbCrearInformeClick));
  connect(SbActivar, &QToolButton::clicked, this, guarded(&TfrInforme::ActivaDesactiva));
  connect(SbEliminarTodos, &QToolButton::clicked, this, guarded(&TfrInforme::BorraTodos));
  connect(SbEliminar, &QToolButton::clicked, this, guarded(&TfrInforme::BorraParrafo));
  connect(SbRecuperar, &QToolButton::clicked, this, guarded(&TfrInforme::MenuRecuperar));
  // The checked state of the button decides whether the allergy panel shows.
  connect(SbAlergias, &QToolButton::clicked, this, [this](bool down) { PanelAler->setVisible(down); });
  connect(SbAlerAnterior, &QToolButton::clicked, this, [this] { AlergiaSiguiente(-1); });
  connect(SbAlerSiguiente, &QToolButton::clicked, this, [this] { AlergiaSiguiente(1); });
  connect(SbTeclas, &QToolButton::clicked, this, guarded(&TfrInforme::TeclasDeTexto));
  connect(SbBuscar, &QToolButton::clicked, this, &TfrInforme::AbreBuscador);
  connect(SbAyuda, &QToolButton::clicked, this, &TfrInforme::AyudaTeclas);
  const std::pair<QToolButton*, int> mover[] = {
      {SbPrimero, Qt::Key_F5}, {SbAnterior, Qt::Key_F6}, {SbSiguiente, Qt::Key_F7}, {SbUltimo, Qt::Key_F8}};
  for (const auto& [b, key] : mover)
    connect(b, &QToolButton::clicked, this, [this, key] { Guarded([this, key] { Mueve(key); }); });
  connect(SbVerParrafo, &QToolButton::clicked, this, [this] {
    // Nothing happens while the window has not set ImprimeParrafo.
    if (ImprimeParrafo) ImprimeParrafo(QLatin1Char('V'));
  });
  connect(SbImprimirParrafo, &QToolButton::clicked, this, [this] {
    if (ImprimeParrafo) ImprimeParrafo(QLatin1Char('I'));
  });
  const std::pair<TfrBb*, QChar> modos[] = {{frBbVer, QLatin1Char('V')}, {frBbImp, QLatin1Char('I')},
                                            {frBbZip, QLatin1Char('P')}};
  for (const auto& [b, modo] : modos)
    connect(b->Bb, &QPushButton::clicked, this, [this, modo] {
      // The main part of each button prints the default printed form; the drop-down menus choose
      // another one.
      if (ImprimeImpreso) ImprimeImpreso(modo, idImpresoPredeterminado);
    });
  // dm_ reports a locked paragraph by signal, and the editor is made read-only to match.
  connect(&dm_, &Tdmv::ParrafoBloqueado, this, [this](bool b) { ParrafoEditable(!b); });
  connect(DbGridRes->DataModel(), &db::DataSetModel::CurrentRowChanged, this, [this] {
    // The bold title follows the current row, and is blank when there are no paragraphs.
    LbParrafo->setText(HayParrafo() ? dm_.IbdResul.FieldByName("CALCPAR").AsString() : QString());
  });
  // The editor stays read-only until a paragraph is loaded.
  ParrafoEditable(false);
  ActualizaImpresion();
}

TfrInforme::~TfrInforme() {
  // The children outlive this body because QWidget's destructor deletes them later, so their
  // events must stop reaching this object's eventFilter now.
  DbReRes->removeEventFilter(this);
  DbGridRes->viewport()->removeEventFilter(this);
  DbGridRes->removeEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// Loading

void TfrInforme::Prepara(int idInforme, int idImpreso) {
  // The default form ID is stored before the menus are filled, because LlenaMenuImpresos checks
  // the entry that matches it.
  HourGlass wait;
  idImpresoPredeterminado = idImpreso;
  QString error;
  // The catalogue must load before the paragraph list is built from dm_.IbqPar.
  if (!dm_.CargaCatalogo(&error)) throw std::runtime_error(error.toStdString());
  CargaListaParrafos();
  {
    // Signals stay blocked while the combo is emptied and refilled, so no change of selection
    // reaches its listeners.
    QSignalBlocker b(DbLcbInformes);
    DbLcbInformes->Zap();
    db::DataSet& c = dm_.IbqCabInf;
    for (int r = 0; r < c.RecordCount(); ++r)
      DbLcbInformes->LoadInt(c.RowText(r, c.FieldIndex(QStringLiteral("NOMBRE"))),
                             c.RowValue(r, c.FieldIndex(QStringLiteral("ID"))).toInt());
    // When dm_'s default report is not among the entries, the combo is left with no selection.
    if (!DbLcbInformes->SetKeyInt(dm_.InformePredeterminado(idInforme))) DbLcbInformes->setCurrentIndex(-1);
  }
  // With no allergy paragraphs, the button is disabled and the panel hidden; otherwise both start
  // shown.
  arAlergias = dm_.ParrafosAlergia();
  SbAlergias->setEnabled(!arAlergias.empty());
  SbAlergias->setChecked(!arAlergias.empty());
  PanelAler->setVisible(!arAlergias.empty());
  // Loads the text keys used by Alt+letter in the editor.
  if (!dm_.CargaTeclas(Tdmv::UsuarioId(), &error)) throw std::runtime_error(error.toStdString());
  // The ID and name list is rebuilt from IbqImpresosc, and the three menus are refilled from it.
  impresos_.clear();
  db::DataSet& imp = dm_.IbqImpresosc;
  for (int r = 0; r < imp.RecordCount(); ++r)
    impresos_.emplace_back(imp.RowValue(r, imp.FieldIndex(QStringLiteral("ID"))).toInt(),
                           imp.RowText(r, imp.FieldIndex(QStringLiteral("NOMBRE"))));
  LlenaMenuImpresos(frBbVer, QLatin1Char('V'));
  LlenaMenuImpresos(frBbImp, QLatin1Char('I'));
  LlenaMenuImpresos(frBbZip, QLatin1Char('P'));
  // The form buttons depend on menus that are only now filled, so their state is updated again.
  ActualizaImpresion();
}

void TfrInforme::LlenaMenuImpresos(TfrBb* b, QChar modo) {
  // Entries from an earlier Prepara are removed first.
  b->Pum->clear();
  for (const auto& [id, nombre] : impresos_) {
    QAction* a = b->Pum->addAction(nombre);
    a->setData(id);
    a->setCheckable(true);
    a->setChecked(id == idImpresoPredeterminado);
    // The ID is taken by value, so each action keeps its own form; the click prints it in this
    // menu's mode.
    connect(a, &QAction::triggered, this, [this, a, id = id, modo] {
      a->setChecked(id == idImpresoPredeterminado);  // not auto-checked
      if (ImprimeImpreso) ImprimeImpreso(modo, id);
    });
  }
}

void TfrInforme::ActualizaImpresion() {
  // The paragraph buttons need ImprimeParrafo; each form button also needs a non-empty menu, but
  // its tooltip depends only on the callback.
  const bool parrafo = bool(ImprimeParrafo), impreso = bool(ImprimeImpreso);
  for (QToolButton* b : {SbVerParrafo, SbImprimirParrafo}) {
    b->setEnabled(parrafo);
    b->setToolTip(parrafo ? QString() : kProximaVersion);
  }
  for (TfrBb* b : {frBbVer, frBbImp, frBbZip}) {
    const bool on = impreso && !b->Pum->isEmpty();
    b->setEnabled(on);
    b->setToolTip(impreso ? QString() : kProximaVersion);
  }
}

void TfrInforme::ColocaImpresos() {
  // Three equal widths with 6 px gaps; a 312 px panel gives w = 100 and left edges at 0, 106 and
  // 212.
  const int w = (PanelImpresos->width() - 12) / 3;
  const int h = PanelImpresos->height();
  frBbVer->setGeometry(0, 0, w, h);
  frBbImp->setGeometry(w + 6, 0, w, h);
  frBbZip->setGeometry(2 * w + 12, 0, w, h);
}

void TfrInforme::CargaListaParrafos() {
  // The paragraphs this user has hidden under type "PAR" are left out of the list.
  const std::set<int> ocultos = dm_.Ocultos(Tdmv::UsuarioId(), QStringLiteral("PAR"));
  LvParrafos->clear();
  db::DataSet& p = dm_.IbqPar;
  const int fid = p.FieldIndex(QStringLiteral("ID")), fnom = p.FieldIndex(QStringLiteral("NOMBRE"));
  const QIcon icono(kIconoParrafo);
  for (int r = 0; r < p.RecordCount(); ++r) {
    const int id = p.RowValue(r, fid).toInt();
    if (ocultos.count(id)) continue;
    // The names are trimmed so that spaces do not affect sorting or display.
    auto* it = new QListWidgetItem(icono, p.RowText(r, fnom).trimmed());
    it->setData(Qt::UserRole, id);
    LvParrafos->addItem(it);
  }
  LvParrafos->sortItems();
}

void TfrInforme::CargaParrafos() {
  const int visita = IdVisita ? IdVisita() : 0;
  // Text still pending for this visit (a save refused earlier) is saved first, or kept with the error.
  db::DataSet& r = dm_.IbdResul;
  // Only a record of this same visit that is being edited is saved; if that save fails, the method
  // returns and the old paragraphs stay open.
  if (r.Active() && r.State() != db::DsState::Browse && r.FieldByName("VISITA").AsInt() == visita &&
      !GuardaEdicion())
    return;
  QString error;
  if (!dm_.AbreParrafos(visita, &error)) throw std::runtime_error(error.toStdString());
  // The editor is writable only with an unlocked current paragraph.
  ParrafoEditable(HayParrafo() && !ParrafoBloqueado());
  LbParrafo->setText(HayParrafo() ? dm_.IbdResul.FieldByName("CALCPAR").AsString() : QString());
  // Allergies reload only when the visit changed, and the Recetas button shows the count for the
  // new visit.
  CargaAlergias();
  CuentaRecetas();
}

void TfrInforme::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The button widths are set once the panel has its size on screen.
  ColocaImpresos();
  const int visita = IdVisita ? IdVisita() : 0;
  // Entering the tab is logged only when a visit exists.
  if (visita > 0) dm_.LogPestanaInforme(Historia ? Historia() : 0, visita);
}

void TfrInforme::AbreBuscador() {
  // The finder is created once and then only shown again; its callbacks read Historia and
  // ClicDesdeBuscador when they run.
  if (!fBuscador) {
    fBuscador = Patients().BuscadorParrafos(
        window(), [this] { return Historia ? Historia() : 0; },
        [this](int idVisita, int idRes) {
          if (ClicDesdeBuscador) ClicDesdeBuscador(idVisita, idRes);
        });
    // When the finder is destroyed, the Buscar button pops back up.
    connect(fBuscador, &QObject::destroyed, this, [this] { SetButtonDown(SbBuscar, false); });
  }
  SetButtonDown(SbBuscar, true);
  fBuscador->show();
  fBuscador->raise();
  fBuscador->activateWindow();
}

void TfrInforme::SeleccionaParrafo(int idRes) {
  if (!HayParrafo()) return;
  // An idRes of 0 or less, or one not found, falls back to the first paragraph.
  if (idRes <= 0 || !dm_.IbdResul.Locate(QStringLiteral("ID"), idRes)) dm_.IbdResul.First();
}

// False while the dataset is closed as well as when it is empty.
bool TfrInforme::HayParrafo() const { return dm_.IbdResul.Active() && !dm_.IbdResul.IsEmpty(); }

bool TfrInforme::ParrafoBloqueado() const {
  // A closed or empty dataset counts as not locked.
  return HayParrafo() && dm_.IbdResul.FieldByName("CALCBLOQUEADO").AsVariant().toBool();
}

// ---------------------------------------------------------------------------------------------
// Adding

bool TfrInforme::AnadeParrafo(int parrafo) {
  // Unsaved text of the current paragraph is saved first, and nothing is added if that fails.
  if (!GuardaEdicion()) return false;
  Tdmv::Anadido r;
  QString error;
  if (!dm_.AnadeParrafo(IdVisita(), Historia(), parrafo, &r, &error)) throw std::runtime_error(error.toStdString());
  // dm_ reports a paragraph ID missing from the catalogue through r rather than through an error.
  if (r == Tdmv::Anadido::NoExiste) {
    MsgAtencion(QStringLiteral("Esta añadiendo un párrafo que no existe"));
    return false;
  }
  return true;
}

void TfrInforme::LvParrafosDblClick() {
  if (IdVisita() == 0) {
    MsgInfo(SinVisita());
    return;
  }
  QListWidgetItem* it = LvParrafos->currentItem();
  // A double click on empty space leaves no current item.
  if (!it) return;
  {
    HourGlass wait;
    AnadeParrafo(it->data(Qt::UserRole).toInt());
  }
  DbReRes->setFocus();
}

void TfrInforme::SbCrearInformeClick() {
  if (IdVisita() == 0) {
    MsgInfo(SinVisita());
    return;
  }
  // Does nothing when no report is chosen in the combo.
  if (!DbLcbInformes->Selected()) return;
  const int id = DbLcbInformes->GetKeyInt();
  std::vector<int> parrafos;
  {
    HourGlass wait;
    // The report's paragraph IDs, added below in this order.
    parrafos = Tdmv::ParrafosInforme(id);
  }
  if (parrafos.empty()) {
    MsgInfo(QStringLiteral("El informe %1 no tiene definido ningún párrafo").arg(DbLcbInformes->currentText()));
    return;
  }
  // The button is disabled while the paragraphs are added and enabled again afterwards, whether or
  // not Guarded succeeded.
  SbCrearInforme->setEnabled(false);
  const bool ok = Guarded([&] {
    HourGlass wait;
    for (int p : parrafos) AnadeParrafo(p);
    // The view goes back to the first paragraph after the additions.
    if (HayParrafo()) dm_.IbdResul.First();
  });
  SbCrearInforme->setEnabled(true);
  // The editor becomes writable only after a run that went through, and only for an unlocked
  // paragraph.
  if (ok && HayParrafo()) {
    ParrafoEditable(!ParrafoBloqueado());
    DbReRes->setFocus();
  }
}

// ---------------------------------------------------------------------------------------------
// Editing

QString TfrInforme::HintEditable() {
  // The tooltip of an editable paragraph lists the editor's shortcut keys.
  return QStringLiteral(
      "Ctrl+F  Insertar Fecha\r\nCtrl+H  Insertar Hora\r\nCtrl+G  Insertar Fecha y Hora\r\nF9  Insertar "
      "plantilla\r\nAlt+letra  Teclas de texto");
}

QString TfrInforme::HintBloqueado() {
  return QStringLiteral("Debido a la configuración de seguridad este párrafo no se puede editar");
}

void TfrInforme::ParrafoEditable(bool editable) {
  // Read-only state, background and tooltip change together, so a locked paragraph looks different
  // and says why.
  DbReRes->SetReadOnly(!editable);
  QPalette pal = DbReRes->palette();
  // An editable paragraph gets the tab's own base colour back.
  pal.setColor(QPalette::Base, editable ? palette().color(QPalette::Base) : ColorBloqueado());
  DbReRes->setPalette(pal);
  DbReRes->setToolTip(editable ? HintEditable() : HintBloqueado());
}

void TfrInforme::EscribeEdicion() {
  if (!dm_.IbdResul.Active()) return;
  TklDataLink& l = DbReRes->DataLink();
  // Copies the editor's text into the record only when the editor was changed.
  if (l.IsModified()) l.UpdateRecord();
}

bool TfrInforme::GuardaEdicion() {
  // Failure while copying the text to the record stops the save before dm_ is asked.
  if (!Guarded([this] { EscribeEdicion(); })) return false;
  QString error;
  // On success the caller goes on; otherwise the error is shown and false stops the caller's
  // action.
  if (dm_.GuardaParrafo(&error)) return true;
  MsgError(error);
  return false;
}

void TfrInforme::InsertaEnCursor(const QTextDocumentFragment& f, int posicion) {
  // Nothing is inserted without a paragraph or into a read-only one.
  if (!HayParrafo() || DbReRes->ReadOnly()) return;
  // Switching to Edit lets the change be written back to the record later.
  if (dm_.IbdResul.State() == db::DsState::Browse) dm_.IbdResul.Edit();
  DbReRes->setFocus();
  QTextCursor c = DbReRes->textCursor();
  // A position of 0 or more is kept within the document; text "abc" has characterCount 4, so the
  // furthest allowed position is 3. A negative position keeps the current cursor.
  if (posicion >= 0) c.setPosition(std::min(posicion, DbReRes->document()->characterCount() - 1));
  c.insertFragment(f);
  DbReRes->setTextCursor(c);
  // Marks the document changed, so later writes see the insertion.
  DbReRes->document()->setModified(true);
}

// The text goes in at the current cursor, as plain text.
void TfrInforme::InsertaTexto(const QString& texto) { InsertaEnCursor(QTextDocumentFragment::fromPlainText(texto)); }

void TfrInforme::InsertaPlantilla() {
  if (!HayParrafo()) return;
  int n = 0;
  {
    HourGlass wait;
    // Counts the templates for the type of the current paragraph, read from its PARRAFO field.
    n = dm_.AbrePlantillas(dm_.IbdResul.FieldByName("PARRAFO").AsInt());
  }
  if (n == 0) {
    MsgAtencion(QStringLiteral("No hay plantillas asociadas a este párrafo."), MsgIcon::Information);
    return;
  }
  // Without the template window, nothing more happens.
  if (!fWinplan) return;
  fWinplan->exec();
  const int id = fWinplan->idSeleccionado;
  // 0 means the window was closed without choosing a template.
  if (id == 0) return;
  if (klConfig && klConfig->Informes.RicheditAlt == QLatin1String("F")) {
    // What was typed goes into the paragraph first, so the template is appended after it.
    TklDataLink& l = DbReRes->DataLink();
    // In this mode dm_ appends the template to the stored paragraph, so the typed text is written
    // to the record first.
    if (dm_.IbdResul.State() == db::DsState::Browse) dm_.IbdResul.Edit();
    if (l.IsModified()) l.UpdateRecord();
    QString error;
    // Only a failure that comes with an error text is thrown; a false result without text ends
    // quietly.
    if (!dm_.AnadePlantillaParrafo(id, &error) && !error.isEmpty()) throw std::runtime_error(error.toStdString());
    DbReRes->document()->setModified(true);
    return;
  }
  QTextDocument doc;
  // Otherwise the template's RTF is read into a temporary document and inserted at PosCursor, the
  // position saved by PlantillaF9.
  ReadRtf(dm_.TextoPlantilla(id), doc);
  InsertaEnCursor(QTextDocumentFragment(&doc), PosCursor);
}

bool TfrInforme::TeclaEditor(QKeyEvent* e) {
  if (!HayParrafo()) return false;
  // Only Ctrl, Alt and Shift are compared, so other modifiers such as keypad do not stop a
  // shortcut from matching.
  const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  const int key = e->key();
  if (key == Qt::Key_F4 && m == Qt::NoModifier) {
    Guarded([this] { TeclasDeTexto(); });
    return true;
  }
  if (key == Qt::Key_F9 && m == Qt::NoModifier) {
    PlantillaF9();
    return true;
  }
  if (m == Qt::ControlModifier && (key == Qt::Key_F || key == Qt::Key_H || key == Qt::Key_G)) {
    // On a read-only paragraph the shortcut is still taken, so the letter is not typed either.
    if (DbReRes->ReadOnly()) return true;
    // Qt's codes for A–Z equal the capital letters, so TextoAInsertar receives "F", "H" or "G"
    // with the current time.
    InsertaTexto(TextoAInsertar(QString(QChar(key)), dm_.Ahora()));
    return true;
  }
  if (m == Qt::AltModifier && ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))) {
    const QString txt = dm_.TextoTecla(QChar(key));
    // A key with no text, or a read-only paragraph, gives false so the editor gets the key as
    // usual.
    if (txt.isEmpty() || DbReRes->ReadOnly()) return false;
    // A space follows the inserted key text.
    InsertaTexto(txt + QLatin1Char(' '));
    return true;
  }
  return false;
}

void TfrInforme::TeclasDeTexto() {
  const TextKeysDoor::Eleccion t = TextKeys().Elige(window());
  // Text that was chosen is inserted followed by a space; an empty choice inserts nothing.
  if (!t.texto.isEmpty()) InsertaTexto(t.texto + QLatin1Char(' '));
  // When the keys were changed in the window, they are reloaded so Alt+letter uses the new texts.
  if (t.cambiadas) {
    QString error;
    if (!dm_.CargaTeclas(Tdmv::UsuarioId(), &error)) throw std::runtime_error(error.toStdString());
  }
}

void TfrInforme::AyudaTeclas() {
  MsgInfo(QStringLiteral(
      "Cuando el cursor está situado en el cuadro de edición de un párrafo puede utilizar las siguientes teclas:\n\n"
      "F5 : primer párrafo\nF6 : párrafo anterior\nF7 : párrafo siguiente\nF8 : último párrafo\n\n"
      "F9 : Insertar plantilla\nAlt+letra : Teclas de texto\nF4 : Ventana de teclas de texto\n"
      "Botón derecho del ratón : editor\n\nCtrl+F : Insertar Fecha\nCtrl+H : Insertar Hora\n"
      "Ctrl+G : Insertar Fecha y Hora"));
  // Gives the focus back to the editor only when there is a paragraph.
  if (HayParrafo()) DbReRes->setFocus();
}

void TfrInforme::Mueve(int key) {
  // Unsaved text is saved before leaving the row; if that fails, the cursor stays on it.
  if (!HayParrafo() || !GuardaEdicion()) return;
  db::DataSet& r = dm_.IbdResul;
  switch (key) {
    case Qt::Key_F5: r.First(); break;
    case Qt::Key_F6: r.Prior(); break;
    case Qt::Key_F7: r.Next(); break;
    // Any other key, F8 included, goes to the last paragraph.
    default: r.Last(); break;
  }
  DbReRes->setFocus();
}

bool TfrInforme::Tecla(int key) {
  if (!HayParrafo()) return false;
  // F5 to F8 move through the paragraphs wherever the focus is, as long as there is a paragraph.
  if (key >= Qt::Key_F5 && key <= Qt::Key_F8) {
    Guarded([this, key] { Mueve(key); });
    return true;
  }
  // F9 counts only when the editor has the focus.
  if (key != Qt::Key_F9 || !DbReRes->hasFocus()) return false;
  PlantillaF9();
  return true;
}

void TfrInforme::PlantillaF9() {
  if (ParrafoBloqueado()) {
    MsgInfo(QStringLiteral("Debido a la configuración de seguridad este párrafo no se puede editar."));
    return;
  }
  // The cursor position is kept before the template window takes the focus, so InsertaPlantilla
  // can insert there.
  PosCursor = DbReRes->textCursor().position();
  Guarded([this] { InsertaPlantilla(); });
}

// ---------------------------------------------------------------------------------------------
// Deleting, switching, recovering

void TfrInforme::BorraParrafo() {
  if (!HayParrafo()) return;
  if (ParrafoBloqueado()) {
    MsgInfo(QStringLiteral("Debido a la configuración de seguridad este párrafo no se puede eliminar."));
    return;
  }
  const QString nombre = dm_.IbdResul.FieldByName("CALCPAR").AsString();
  // The question defaults to No.
  if (MsgAtencionPregunta(QStringLiteral("¿ Seguro que quiere eliminar el párrafo %1 ?").arg(nombre), mbYes | mbNo, mbNo) !=
      mbYes)
    return;
  QString error;
  if (!dm_.BorraParrafo(Historia(), IdVisita(), &error)) throw std::runtime_error(error.toStdString());
  // Once the last paragraph is gone, the editor becomes read-only.
  if (!HayParrafo()) ParrafoEditable(false);
}

void TfrInforme::BorraTodos() {
  if (!HayParrafo()) return;
  QString pregunta = QStringLiteral("¿ Seguro que quiere eliminar todos los párrafos ?");
  // The extra line is added only when the current paragraph is locked; dm_ reports the locked ones
  // it skipped through saltados.
  if (ParrafoBloqueado()) pregunta += QStringLiteral("\nLos párrafos bloqueados NO se eliminarán.");
  if (MsgAtencionPregunta(pregunta, mbYes | mbNo, mbNo) != mbYes) return;
  int borrados = 0, saltados = 0;
  QString error;
  bool ok;
  {
    HourGlass wait;
    ok = dm_.BorraTodosParrafos(Historia(), IdVisita(), &borrados, &saltados, &error);
  }
  // The editor state is updated before any error is thrown, so an emptied dataset always leaves it
  // read-only.
  if (!HayParrafo()) ParrafoEditable(false);
  if (!ok) throw std::runtime_error(error.toStdString());
  if (saltados > 0)
    MsgInfo(QStringLiteral("Debido a la configuración de seguridad alguno de los párrafo no se ha eliminado."));
}

void TfrInforme::ActivaDesactiva() {
  if (!HayParrafo()) return;
  TklDataLink& l = DbReRes->DataLink();
  // The editor's text goes into the record first, so the toggle does not drop it.
  if (l.IsModified()) l.UpdateRecord();
  QString error;
  if (!dm_.ActivaDesactivaParrafo(&error)) throw std::runtime_error(error.toStdString());
  // The grid is repainted so the Act icon shows the new state.
  DbGridRes->viewport()->update();
}

void TfrInforme::MenuRecuperar() {
  const int visita = IdVisita();
  if (visita == 0) return;
  PumRecuperar->clear();
  db::DataSet& v = dm_.IbqVisitas;
  const int fid = v.FieldIndex(QStringLiteral("ID")), ffecha = v.FieldIndex(QStringLiteral("FECHA")),
            fmed = v.FieldIndex(QStringLiteral("CALCMEDICO"));
  // At most the first 10 rows of IbqVisitas are offered.
  for (int r = 0; v.Active() && r < v.RecordCount() && r < 10; ++r) {
    const int id = v.RowValue(r, fid).toInt();
    QString caption = QStringLiteral("Visita %1  %2").arg(id).arg(v.RowValue(r, ffecha).toDateTime().toString(
                                                                      QStringLiteral("dd/MM/yyyy hh:mm")));
    // The current visit is labelled "(actual)" and disabled; the others show their doctor.
    caption += id == visita ? QStringLiteral(" (actual)") : QLatin1Char(' ') + v.RowText(r, fmed);
    QAction* a = PumRecuperar->addAction(caption);
    a->setData(id);
    a->setEnabled(id != visita);
    connect(a, &QAction::triggered, this, [this, id] { Guarded([this, id] { RecuperaParrafos(id); }); });
  }
  // The menu opens below the button, and only when it has entries.
  if (!PumRecuperar->isEmpty()) PumRecuperar->popup(SbRecuperar->mapToGlobal(SbRecuperar->rect().bottomLeft()));
}

void TfrInforme::RecuperaParrafos(int idVisita) {
  // A visit ID that no longer exists is ignored without a message.
  if (!dm_.ExisteVisita(idVisita)) return;
  const QString fecha = dm_.FechaVisita(idVisita).toString(QStringLiteral("dd/MM/yyyy"));
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere recuperar los párrafos de la visita nº %1 del %2 ?")
                      .arg(idVisita)
                      .arg(fecha),
                  QStringLiteral("Recuperar párrafos"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  // The open text is saved before the paragraphs are copied; nothing is copied if that fails.
  if (!GuardaEdicion()) return;
  QString error;
  // The paragraphs are copied into the current visit under the visit's doctor.
  if (!dm_.RecuperaParrafos(idVisita, IdVisita(), MedicoVisita(), &error))
    throw std::runtime_error(error.toStdString());
  if (HayParrafo()) {
    ParrafoEditable(!ParrafoBloqueado());
    DbReRes->setFocus();
  }
}

// ---------------------------------------------------------------------------------------------
// Allergy view and prescriptions

void TfrInforme::CargaAlergias() {
  const int visita = IdVisita ? IdVisita() : 0;
  // Nothing is loaded without allergy paragraphs, or when this visit's allergies are already
  // loaded, which idAlergiasCargados records.
  if (arAlergias.empty() || visita == idAlergiasCargados) return;
  QString error;
  if (!dm_.CargaAlergias(visita, Historia ? Historia() : 0, arAlergias, &error))
    throw std::runtime_error(error.toStdString());
  alerActual_ = 0;
  // The arrows appear only when there is more than one allergy record.
  PanelFlechas->setVisible(dm_.CdsAler.RecordCount() > 1);
  idAlergiasCargados = visita;
  MuestraAlergia();
}

QString TfrInforme::CaptionAlergia() const {
  const int n = dm_.CdsAler.RecordCount();
  if (n == 0) return {};
  const QString nombre = dm_.CdsAler.Text(alerActual_, QStringLiteral("NOMBRE"));
  // With 3 records and alerActual_ at 1, the result is the name followed by "  2 / 3"; a single
  // record shows just its name.
  return n > 1 ? QStringLiteral("%1  %2 / %3").arg(nombre).arg(alerActual_ + 1).arg(n) : nombre;
}

void TfrInforme::MuestraAlergia() {
  GbAler->setTitle(CaptionAlergia());
  if (dm_.CdsAler.IsEmpty())
    ReAler->clear();
  else
    ReadRtf(dm_.CdsAler.Value(alerActual_, QStringLiteral("MEMO")).toByteArray(), *ReAler->document());
}

void TfrInforme::AlergiaSiguiente(int paso) {
  const int n = dm_.CdsAler.RecordCount();
  if (n == 0) return;
  // The index wraps both ways: with n = 3, stepping back from 0 gives ((−1 % 3) + 3) % 3 = 2.
  alerActual_ = ((alerActual_ + paso) % n + n) % n;
  MuestraAlergia();
}

void TfrInforme::CuentaRecetas() {
  const int n = dm_.CuentaRecetas(IdVisita ? IdVisita() : 0);
  // A count of 0 leaves the plain button text.
  SbRecetas->setText(n > 0 ? QStringLiteral("Recetas (%1)").arg(n) : QStringLiteral("Recetas"));
}

void TfrInforme::Personalizar() {
  {
    TfParrafosPers p(dm_, window());
    p.Tipo = QStringLiteral("PAR");
    p.exec();
  }
  // The list is rebuilt after the dialog closes, so hidden paragraph types disappear.
  CargaListaParrafos();
}

// ---------------------------------------------------------------------------------------------
// Grid

TfrInforme::Celda TfrInforme::EstiloCelda(int row, int column) const {
  Celda c;
  db::DataSet& d = dm_.IbdResul;
  // A closed dataset or a row out of range gives an empty cell, so the delegate draws only the
  // background.
  if (!d.Active() || row < 0 || row >= d.RecordCount()) return c;
  const auto valor = [&](const char* campo) { return d.RowValue(row, d.FieldIndex(QString::fromUtf8(campo))); };
  switch (column) {
    case cAct:
      c.icono = valor("ACTIVO").toString() == QLatin1String("S") ? kIconoActivo : kIconoInactivo;
      break;
    case cB:
      if (valor("CALCBLOQUEADO").toBool()) c.icono = kIconoCandado;
      break;
    case cMedico:
      c.texto = valor("CALCMED").toString();
      // Doctor names show dark green on the user's own paragraphs and red on everyone else's.
      c.tinta = valor("MEDICO").toInt() == Tdmv::UsuarioId() ? QColor(Qt::darkGreen) : QColor(Qt::red);
      break;
    case cParrafo: c.texto = valor("CALCPAR").toString(); break;
    case cFecha: c.texto = valor("CALCFECHADISPLAY").toString(); break;
    default: break;
  }
  return c;
}

QString TfrInforme::HintColumna(const QPoint& viewportPos) const {
  const QModelIndex i = DbGridRes->indexAt(viewportPos);
  // Only the B and Act columns have hints.
  if (!i.isValid()) return {};
  if (i.column() == cB)
    return QStringLiteral("Un icono indica que debido a la configuración de\nseguridad este párrafo no se puede editar "
                          "ni eliminar.");
  if (i.column() == cAct) return QStringLiteral("Los párrafos desactivados NO se imprimen.");
  return {};
}

bool TfrInforme::eventFilter(QObject* o, QEvent* e) {
  if (o == DbReRes) {
    switch (e->type()) {
      case QEvent::KeyPress:
        // The editor's keys are consumed only when TeclaEditor handled them.
        return TeclaEditor(static_cast<QKeyEvent*>(e));
      case QEvent::FocusIn:
        if (!HayParrafo()) {
          ParrafoEditable(false);
          // The message is skipped when the focus comes from the window being activated, so
          // switching back to the program does not raise it.
          if (static_cast<QFocusEvent*>(e)->reason() != Qt::ActiveWindowFocusReason)
            MsgInfo(QStringLiteral("Debe crear un párrafo para poder escribir."));
        } else {
          ParrafoEditable(!ParrafoBloqueado());
        }
        break;
      case QEvent::FocusOut:
        // Leaving the editor saves, except when the window loses activation or a popup such as a
        // context menu takes the focus.
        if (static_cast<QFocusEvent*>(e)->reason() != Qt::ActiveWindowFocusReason &&
            static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
          GuardaEdicion();
        break;
      default: break;
    }
    return false;
  }
  // Delete in the grid removes the current paragraph after confirmation, and the key goes no
  // further.
  if (o == DbGridRes && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
    Guarded([this] { BorraParrafo(); });
    return true;
  }
  if (o == DbGridRes->viewport()) {
    if (e->type() == QEvent::MouseMove) {
      const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
      const QString hint = HintColumna(p);
      if (hint.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(DbGridRes->viewport()->mapToGlobal(p + QPoint(10, 30)), hint, DbGridRes->viewport());
    } else if (e->type() == QEvent::ToolTip) {
      // Qt's own tooltip event is swallowed, so it cannot replace the hover hint.
      return true;
    }
    return false;
  }
  // The three print buttons are laid out again whenever the panel's size changes.
  if (o == PanelImpresos && e->type() == QEvent::Resize) ColocaImpresos();
  return QWidget::eventFilter(o, e);
}
