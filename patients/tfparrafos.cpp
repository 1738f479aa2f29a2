/*
 * The list window of paragraph types, shown over the IbdParrafos dataset of its own TdmParrafos.
 * New and Edit first prepare the row through the data module and then run a modal TfParrafos2 on
 * the same module, which edits that row in place. Delete counts where the paragraph is used, asks
 * one or, for used paragraphs, two confirmations that only an administrator can reach, deletes and
 * reloads. Key presses in the grid are routed to the same three actions.
 */
#include "patients/tfparrafos.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/widgetsresources.h"
#include "patients/tfparrafos2.h"

namespace {

// "Recuperar" and "Alergias": a blank cell with a check when the value is "S".
class TCheckDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The cell text ("S" or any other value) is cleared so that only the check drawn in paint is
  // seen.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    o->text.clear();
  }
  // The base class draws the background and selection; the check icon is centred in the cell only
  // when the value is exactly "S".
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(p, option, index);
    if (index.data(Qt::DisplayRole).toString() != QLatin1String("S")) return;
    const QPixmap pm = QIcon(QStringLiteral(":/widgets/icons/ok.svg")).pixmap(16, 16);
    p->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, pm.size(), option.rect), pm);
  }
};

}  // namespace

TfParrafos::TfParrafos(QWidget* parent) : TfListaCatalogo(parent) {
  setObjectName("TfParrafos");
  setWindowTitle(QStringLiteral("Párrafos"));
  // Loads the resources that hold the delegate's ":/widgets/icons/ok.svg".
  InitWidgetsResources();

  SbNuevo = MakeToolButton(this, "SbNuevo", QStringLiteral("Nuevo"));
  SbEditar = MakeToolButton(this, "SbEditar", QStringLiteral("Editar"));
  SbBorrar = MakeToolButton(this, "SbBorrar", QStringLiteral("Eliminar"));
  SbSalir = MakeToolButton(this, "SbSalir", QStringLiteral("Salir"));
  auto* bar = new QHBoxLayout;
  for (QToolButton* b : {SbNuevo, SbEditar, SbBorrar}) bar->addWidget(b);
  bar->addStretch();
  bar->addWidget(SbSalir);

  DBGrid1 = new TklDBGrid(this);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->SetDataSource(&dm.IbdParrafos);
  DBGrid1->DataModel()->SetColumns({{"NOMBRE", QStringLiteral("Nombre")},
                                    {"RECUPERA", QStringLiteral("Recuperar"), Qt::AlignCenter},
                                    {"ALER", QStringLiteral("Alergias"), Qt::AlignCenter}});
  DBGrid1->verticalHeader()->hide();
  // One delegate serves columns 1 and 2 (RECUPERA and ALER in the SetColumns order); being
  // parented to the grid, it is deleted with it.
  auto* check = new TCheckDelegate(DBGrid1);
  DBGrid1->setItemDelegateForColumn(1, check);
  DBGrid1->setItemDelegateForColumn(2, check);
  DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  DBGrid1->setColumnWidth(1, 80);
  DBGrid1->setColumnWidth(2, 80);
  DBGrid1->installEventFilter(this);
  connect(DBGrid1, &TklDBGrid::doubleClicked, this, [this] { SbEditarClick(); });

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(bar);
  lay->addWidget(DBGrid1, 1);
  resize(520, 480);

  connect(SbNuevo, &QToolButton::clicked, this, [this] { SbNuevoClick(); });
  connect(SbEditar, &QToolButton::clicked, this, [this] { SbEditarClick(); });
  connect(SbBorrar, &QToolButton::clicked, this, [this] { SbBorrarClick(); });
  connect(SbSalir, &QToolButton::clicked, this, &QDialog::reject);

  RestauraVentana();
}

TfParrafos::~TfParrafos() {
  QuitaGrid();
}

// Load failures are reported in a message, not thrown, so callers such as SbBorrarClick continue
// afterwards.
void TfParrafos::Cargar() {
  QString error;
  if (!dm.CargaParrafos(&error)) MsgError(error);
}

// The editor is modal and lives on the stack; it works on this window's dm and the row already
// prepared, and focus returns to the grid when it closes.
void TfParrafos::AbreEditor(const QString& caption) {
  TfParrafos2 ed(dm, this);
  ed.setWindowTitle(caption);
  ed.exec();
  DBGrid1->setFocus();
}

// The editor opens only if the data module could prepare the new row; otherwise the error is shown
// and nothing opens.
void TfParrafos::SbNuevoClick() {
  QString error;
  if (!dm.NuevoParrafo(&error)) {
    MsgError(error);
    return;
  }
  AbreEditor(QStringLiteral("Nuevo párrafo"));
}

// With an empty or closed list nothing happens, so double-clicks and keys on an empty grid are
// harmless.
void TfParrafos::SbEditarClick() {
  if (!dm.IbdParrafos.Active() || dm.IbdParrafos.IsEmpty()) return;
  QString error;
  if (!dm.PreparaEdicion(&error)) {
    MsgError(error);
    return;
  }
  AbreEditor(QStringLiteral("Editar párrafo"));
}

// The id and name are read before anything else, because the reload at the end changes the current
// row. Unused paragraphs need one confirmation. Used ones are refused to non-administrators, and
// administrators must confirm twice, both questions defaulting to No.
void TfParrafos::SbBorrarClick() {
  db::DataSet& ds = dm.IbdParrafos;
  if (!ds.Active() || ds.IsEmpty()) return;
  const int id = ds.FieldByName("ID").AsInt();
  const QString nombre = ds.FieldByName("NOMBRE").AsString();
  const QString seguro = QStringLiteral("¿ Seguro que quiere eliminar el párrafo ") + nombre + QStringLiteral(" ?");
  TdmParrafos::Usos usos;
  // If counting uses fails, the delete stops before any question is asked.
  try {
    HourGlass hg;
    usos = dm.CuentaUsos(id);
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
    return;
  }
  if (!usos.Alguno()) {
    if (MsgAtencionPregunta(seguro, mbYes | mbNo, mbNo) != mbYes) return;
  } else {
    const QString hay = QStringLiteral("Hay ") + usos.Texto() + QStringLiteral(" que utiliza(n) este párrafo.\n\n");
    if (!TdmParrafos::EsAdministrador()) {
      MsgAtencion(hay + QStringLiteral("Sólo el administrador puede eliminarlo."));
      return;
    }
    if (MsgAtencionPregunta(hay + QStringLiteral("Si lo elimina, se eliminará este párrafo en todos ellos.\n\n"
                                                 "¡¡¡ Este proceso es IRREVERSIBLE !!!\n\n¿ Desea continuar ?"),
                            mbYes | mbNo, mbNo, MsgIcon::Warning) != mbYes)
      return;
    if (ShowMessage(seguro, QStringLiteral("¡ Ultima oportunidad !"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
      return;
  }
  // The list is reloaded even when the delete failed, so the grid shows what the database now
  // holds.
  QString error;
  bool hecho;
  {
    HourGlass hg;
    hecho = dm.EliminaParrafo(id, nombre, usos, &error);
  }
  if (!hecho) MsgError(error);
  Cargar();
  DBGrid1->setFocus();
}

// Returning true consumes the key when RunListKey ran one of the actions, passed in the order new,
// delete, edit; any other key goes on to the base handling.
bool TfParrafos::eventFilter(QObject* o, QEvent* e) {
  if (o == DBGrid1 && e->type() == QEvent::KeyPress &&
      RunListKey(static_cast<QKeyEvent*>(e)->key(),
                 {[this] { SbNuevoClick(); }, [this] { SbBorrarClick(); }, [this] { SbEditarClick(); }}))
    return true;
  return QDialog::eventFilter(o, e);
}
