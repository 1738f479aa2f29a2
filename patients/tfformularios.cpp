/*
 * Lists the forms in two tabs: a grid bound to dm.Ibds, and a tree filled from dm.Grupos. Both
 * views act on dm's cursor. New, edit and delete work on the current row, which comes from the
 * selected tree item when the tree tab is active. The tree is rebuilt lazily: changes set
 * swRecargarTv, and the tree is refilled when its tab becomes current, or at once if it is already
 * showing. Key presses from the dialog and from both views go through Tecla.
 */
#include "patients/tfformularios.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/widgets/arbolformularios.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tkldbgrid.h"
#include "patients/tfformularios2.h"

namespace {

// "Logo" and "Pie": a check box drawn centred, checked for "S".
class TMarcaDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Clearing the text keeps the cell's background and selection painting, and paint then draws
  // only the check indicator on top.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    o->text.clear();
  }
  // The indicator uses the style's indicator size and is centred in the cell. It shows checked
  // only for exactly "S"; any other value, including empty, shows unchecked.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(p, option, index);
    QStyleOptionButton b;
    const QStyle* st = option.widget ? option.widget->style() : QApplication::style();
    const QSize s(st->pixelMetric(QStyle::PM_IndicatorWidth), st->pixelMetric(QStyle::PM_IndicatorHeight));
    b.rect = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, s, option.rect);
    b.state = QStyle::State_Enabled |
              (index.data(Qt::DisplayRole).toString() == QLatin1String("S") ? QStyle::State_On : QStyle::State_Off);
    st->drawPrimitive(QStyle::PE_IndicatorCheckBox, &b, p, option.widget);
  }
};

// Tree items carry the form id under this role. The code treats id 0 as an item that is not a form
// and skips it.
constexpr int kIdRole = kIdFormularioRole;

}  // namespace

TfFormularios::TfFormularios(QWidget* parent) : TfListaCatalogo(parent) {
  HourGlass hg;
  setObjectName("TfFormularios");
  setWindowTitle(QStringLiteral("Formularios"));

  SbNuevo = MakeToolButton(this, "SbNuevo", QStringLiteral("Nuevo"));
  SbEditar = MakeToolButton(this, "SbEditar", QStringLiteral("Editar"));
  SbSalir = MakeToolButton(this, "SbSalir", QStringLiteral("Salir"));
  SbEliminar = MakeToolButton(this, "SbEliminar", QStringLiteral("Eliminar"));
  auto* bar = new QHBoxLayout;
  for (QToolButton* b : {SbNuevo, SbEditar, SbSalir, SbEliminar}) bar->addWidget(b);
  bar->addStretch();

  PcFormularios = new QTabWidget(this);
  PcFormularios->setObjectName("PcFormularios");
  TsLista = new QWidget;
  TsLista->setObjectName("TsLista");
  TsArbol = new QWidget;
  TsArbol->setObjectName("TsArbol");
  PcFormularios->addTab(TsLista, QStringLiteral("Vista en lista"));
  PcFormularios->addTab(TsArbol, QStringLiteral("Vista en arbol"));

  DBGrid1 = new TklDBGrid(TsLista);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->SetDataSource(&dm.Ibds);
  DBGrid1->DataModel()->SetColumns({{"TIPO", QStringLiteral("Tipo")},
                                    {"NOMBRE", QStringLiteral("Nombre")},
                                    {"LOGO", QStringLiteral("Logo"), Qt::AlignCenter},
                                    {"PIE", QStringLiteral("Pie"), Qt::AlignCenter}});
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->verticalHeader()->hide();
  // One delegate, owned by the grid, serves both the LOGO and PIE columns.
  auto* marca = new TMarcaDelegate(DBGrid1);
  DBGrid1->setItemDelegateForColumn(2, marca);
  DBGrid1->setItemDelegateForColumn(3, marca);
  DBGrid1->setColumnWidth(0, 160);
  DBGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  DBGrid1->setColumnWidth(2, 50);
  DBGrid1->setColumnWidth(3, 50);
  // Both views are filtered so the list keys work while focus is inside them (see eventFilter).
  DBGrid1->installEventFilter(this);
  connect(DBGrid1, &TklDBGrid::doubleClicked, this, [this] { SbEditarClick(); });
  auto* lista = new QVBoxLayout(TsLista);
  lista->addWidget(DBGrid1);

  TvFormularios = new QTreeWidget(TsArbol);
  TvFormularios->setObjectName("TvFormularios");
  TvFormularios->setHeaderHidden(true);
  // Long names widen the column and bring the horizontal scroll bar instead of being cut.
  TvFormularios->header()->setStretchLastSection(false);
  TvFormularios->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  TvFormularios->installEventFilter(this);
  SbExpandir = MakeToolButton(TsArbol, "SbExpandir", QStringLiteral("Expandir"));
  SbContraer = MakeToolButton(TsArbol, "SbContraer", QStringLiteral("Contraer"));
  connect(SbExpandir, &QToolButton::clicked, TvFormularios, &QTreeWidget::expandAll);
  connect(SbContraer, &QToolButton::clicked, TvFormularios, &QTreeWidget::collapseAll);
  // Only form items open the editor; double-clicking other nodes does nothing.
  connect(TvFormularios, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
    if (it && it->data(0, kIdRole).toInt() != 0) SbEditarClick();
  });
  // Selecting a form in the tree moves dm's cursor to it. CargaArbol blocks signals while filling,
  // so this does not run for every item inserted.
  connect(TvFormularios, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* it) {
    if (!it || it->data(0, kIdRole).toInt() == 0) return;
    idFormulario = it->data(0, kIdRole).toInt();
    if (!dm.Localiza(idFormulario)) MsgAtencion(QStringLiteral("Error al buscar el formulario"));
  });
  auto* arbolBar = new QHBoxLayout;
  arbolBar->addWidget(SbExpandir);
  arbolBar->addWidget(SbContraer);
  arbolBar->addStretch();
  auto* arbol = new QVBoxLayout(TsArbol);
  arbol->addLayout(arbolBar);
  arbol->addWidget(TvFormularios, 1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(bar);
  lay->addWidget(PcFormularios, 1);
  lay->addWidget(StatusBar1);
  resize(640, 480);

  connect(SbNuevo, &QToolButton::clicked, this, [this] { SbNuevoClick(); });
  connect(SbEditar, &QToolButton::clicked, this, [this] { SbEditarClick(); });
  connect(SbEliminar, &QToolButton::clicked, this, [this] { SbEliminarClick(); });
  connect(SbSalir, &QToolButton::clicked, this, &QDialog::reject);  // closing commits
  connect(PcFormularios, &QTabWidget::currentChanged, this, [this] { TabCambiado(); });

  // The list tab is made current after RestauraVentana has run.
  RestauraVentana();
  PcFormularios->setCurrentWidget(TsLista);
}

TfFormularios::~TfFormularios() {
  // The tree's event filter is removed before QuitaGrid runs.
  TvFormularios->removeEventFilter(this);
  QuitaGrid();
}

// Load errors are shown, and the tree is marked stale either way.
void TfFormularios::Cargar() {
  QString error;
  if (!dm.Carga(&error)) MsgError(error);
  swRecargarTv = true;
}

bool TfFormularios::EnArbol() const { return PcFormularios->currentWidget() == TsArbol; }

// The tree is rebuilt only when its tab is current and it is marked stale.
void TfFormularios::TabCambiado() {
  if (EnArbol() && swRecargarTv) CargaArbol();
}

// Id 0 means dm's current row. While the tree fills, signals are blocked so intermediate items do
// not move the cursor. The item returned for id, or nullptr if none, is then selected with signals
// enabled, which relocates dm to it.
void TfFormularios::CargaArbol(int id) {
  if (!id) id = dm.IdActual();
  QTreeWidgetItem* actual = nullptr;
  {
    const QSignalBlocker b(TvFormularios);
    actual = LlenaArbolFormularios(TvFormularios, dm.Grupos(), id);
  }
  swRecargarTv = false;
  if (actual) {
    TvFormularios->setCurrentItem(actual);
    TvFormularios->scrollToItem(actual);
  }
}

// Returns false for no item, for a non-form node, or when Localiza fails (with a warning). On
// success dm's cursor and idFormulario both point to the form.
bool TfFormularios::FormularioDelArbol() {
  QTreeWidgetItem* it = TvFormularios->currentItem();
  if (!it || it->data(0, kIdRole).toInt() == 0) return false;
  idFormulario = it->data(0, kIdRole).toInt();
  if (dm.Localiza(idFormulario)) return true;
  MsgAtencion(QStringLiteral("Error al buscar el formulario"));
  return false;
}

// After a successful reload the cursor goes back to id. The tree is rebuilt now if it is showing,
// otherwise on the next tab switch. If loading fails, the method stops before marking the tree
// stale.
void TfFormularios::Recarga(int id) {
  QString error;
  if (!dm.Carga(&error)) {
    MsgError(error);
    return;
  }
  dm.Localiza(id);
  swRecargarTv = true;
  if (EnArbol()) CargaArbol(id);
}

void TfFormularios::SbNuevoClick() {
  QString nombre;
  // The input box opens again, showing the rejected name, until the name is valid. A blank name
  // ends the command.
  for (;;) {
    TfInputbox ib(this);
    ib.setWindowTitle(QStringLiteral("Nuevo formulario"));
    ib.Label1->setText(QStringLiteral("Introduzca el nombre"));
    ib.SetCharCase(TEditCharCase::UpperCase);
    // Input is upper-cased and limited to TdmFormularios::kLargoNombre characters.
    ib.Edit1->setMaxLength(TdmFormularios::kLargoNombre);
    ib.Edit1->setText(nombre);
    ib.exec();
    nombre = ib.Edit1->text();
    if (nombre.trimmed().isEmpty()) return;
    if (TdmFormularios::NombreValido(nombre)) break;
    MsgAtencion(QStringLiteral("El nombre de los formularios no puede contener los siguientes caracteres :\n\n") +
                    TdmFormularios::CaracteresNoValidos(),
                MsgIcon::Information);
  }
  QString error;
  // Any result other than Hecho is reported and stops the command.
  if (dm.Nuevo(nombre, &error) != TdmFormularios::Resultado::Hecho) {
    MsgError(error);
    return;
  }
  // The grid scroll is refreshed and the tree marked stale; the tree is rebuilt at once on dm's
  // current id if it is showing. The editor then opens on the current row.
  RefrescaScrollGrid(DBGrid1);
  swRecargarTv = true;
  if (EnArbol()) CargaArbol(dm.IdActual());
  SbEditarClick();
}

void TfFormularios::SbEditarClick() {
  // In the tree tab the selected form node is used; in the list tab dm's current row, if any.
  if (EnArbol() ? !FormularioDelArbol() : !dm.HayFormulario()) return;
  const QString nombre = dm.Ibds.FieldByName("NOMBRE").AsString();
  const QString tipo = dm.Ibds.FieldByName("TIPO").AsString();
  // Name, type and id are taken before editing. The editor lives in its own scope, so it is
  // destroyed before the cursor is moved back. A full reload happens only when NOMBRE or TIPO
  // changed, and nothing happens if the form can no longer be found.
  const int id = dm.IdActual();
  {
    TfFormularios2 ed(dm);
    ed.setWindowTitle(QStringLiteral("Formulario ") + nombre);
    ed.exec();
  }
  if (!dm.Localiza(id)) return;
  if (dm.Ibds.FieldByName("NOMBRE").AsString() != nombre || dm.Ibds.FieldByName("TIPO").AsString() != tipo) Recarga(id);
}

void TfFormularios::SbEliminarClick() {
  if (EnArbol() ? !FormularioDelArbol() : !dm.HayFormulario()) return;
  const QString nombre = dm.Ibds.FieldByName("NOMBRE").AsString();
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar el formulario ") + nombre + QStringLiteral(" ?"),
                  QStringLiteral("Atención"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  if (!dm.Elimina(&error)) {
    MsgError(error);
    return;
  }
  // In the tree tab only the deleted item is removed, without a rebuild; from the list tab the
  // tree is marked stale.
  RefrescaScrollGrid(DBGrid1);
  if (EnArbol())
    delete TvFormularios->currentItem();
  else
    swRecargarTv = true;
}

// Returns true when RunListKey handled the key with the new, delete or edit action.
bool TfFormularios::Tecla(int key) {
  return RunListKey(key, {[this] { SbNuevoClick(); }, [this] { SbEliminarClick(); }, [this] { SbEditarClick(); }});
}

void TfFormularios::keyPressEvent(QKeyEvent* e) {
  // Only unmodified keys, keypad allowed, are taken, so combinations such as Ctrl+key keep their
  // normal handling.
  if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && Tecla(e->key())) return;
  QDialog::keyPressEvent(e);
}

bool TfFormularios::eventFilter(QObject* o, QEvent* e) {
  // Key presses in the grid or the tree are caught before the view handles them, with the same
  // rule as keyPressEvent. Handled keys are consumed.
  if ((o == DBGrid1 || o == TvFormularios) && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && Tecla(k->key())) return true;
  }
  return QDialog::eventFilter(o, e);
}
