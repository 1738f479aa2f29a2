/*
 * Two dialogs maintain layouts, named headers that each hold an ordered list of paragraphs, shaped
 * by the kind that dm derives from TipoLayout. TfLayouts lists the headers with create, rename and
 * delete, and shows the current header's lines. Its BtModificarClick opens a TfLayouts2 subclass,
 * then reloads the lines from dm. The editor shows the layout either as a TLayoutList, for kinds
 * without a type, or as a two-column TLayoutGrid, for kinds with one. Filas, Fila, InsertaFila and
 * QuitaFila hide that difference, and edits stay in the widgets until BbGuardarClick hands
 * Entradas to dm.Guardar. PreparaArrastre, AceptaArrastre and SueltaEn configure views and route
 * drops within one window to an OnSoltar handler.
 */
#include "patients/tflayouts.h"

#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <memory>

#include "core/controlhelpers.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/tdm.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tkldbgrid.h"
#include "patients/patientsresources.h"

namespace {

// "Pag." of print layouts: a picture for NPAGE "S" and another for the rest.
class TPaginaDelegate : public QStyledItemDelegate {
 public:
  // Keeps the grid to map a model column to its dataset field.
  explicit TPaginaDelegate(TklDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    // In the NPAGE column the text is cleared so only the picture is drawn, not "S" beneath it.
    if (EsPagina(index)) o->text.clear();
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(p, option, index);
    if (!EsPagina(index)) return;
    // Only the exact value "S" gets the new-page picture; any other value, empty included, gets
    // the other one.
    const QPixmap pm(index.data().toString() == QLatin1String("S") ? QStringLiteral(":/patients/icons/page-new.svg")
                                                                   : QStringLiteral(":/patients/icons/page-same.svg"));
    p->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, pm.size(), option.rect), pm);
  }

 private:
  bool EsPagina(const QModelIndex& index) const {
    // Compares the field behind the column with NPAGE's index, so the check holds whatever
    // position the column is in.
    return grid_->DataModel()->FieldOfColumn(index.column()) == grid_->DataSource()->FieldIndex("NPAGE");
  }
  TklDBGrid* grid_;
};

// "¿ Cual ?" of clinical histories: a drop-down of the three types over the cell. Enter there posts
// the row (the delegate commits it) and goes no further, so it does not save the window as well.
class TTipoCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return e->accept();
    QComboBox::keyPressEvent(e);
  }
};

class TTipoDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* cb = new TTipoCombo(parent);
    cb->setObjectName("CbTipo");
    // Items follow type numbers 1 to 3, so type t sits at index t - 1.
    for (int t = 1; t <= 3; ++t) cb->addItem(NombreTipoHistcli(t));
    return cb;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* cb = static_cast<QComboBox*>(editor);
    // A name not in the list gives index -1, which leaves nothing picked.
    cb->setCurrentIndex(cb->findText(index.data().toString()));
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    const QString t = static_cast<QComboBox*>(editor)->currentText();
    // Only a non-empty pick that differs from the cell is written back.
    if (!t.isEmpty() && t != index.data().toString()) model->setData(index, t);
  }
};

const QString kSinParrafos = QStringLiteral(
    "No tiene definido ningún párrafo.\n\rSin párrafos no podrá introducir el informe médico.\n\r\n\rPara crear "
    "párrafos vaya al menú Maestros -> Párrafos");

}  // namespace

// ---------------------------------------------------------------------------------------------
// List window

TfLayouts::TfLayouts(TipoLayout tipo, QWidget* parent) : QDialog(parent), dm(tipo), kind(dm.kind) {
  // Each kind gets its own object name.
  setObjectName(QString::fromLatin1(kind.clase));
  setWindowTitle(kind.caption);
  InitPatientsResources();

  LbNota = new QLabel(kind.nota, this);
  LbNota->setObjectName("LbNota");
  LbNota->setWordWrap(true);

  GbCabeceras = new QGroupBox(kind.grupoCab, this);
  GbCabeceras->setObjectName("GbCabeceras");
  DBGrid1 = new TklDBGrid(GbCabeceras);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->SetDataSource(&dm.IbdCab);
  DBGrid1->DataModel()->SetColumns({{"NOMBRE", QStringLiteral("Nombre")}});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->horizontalHeader()->setStretchLastSection(true);
  BtNuevo = MakePushButton(GbCabeceras, "BtNuevo", QStringLiteral("Nuevo"));
  BtRenombrar = MakePushButton(GbCabeceras, "BtRenombrar", QStringLiteral("Renombrar"));
  BtEliminar = MakePushButton(GbCabeceras, "BtEliminar", QStringLiteral("Eliminar"));
  auto* cab = new QVBoxLayout(GbCabeceras);
  cab->addWidget(DBGrid1, 1);
  auto* botones = new QHBoxLayout;
  for (QPushButton* b : {BtNuevo, BtRenombrar, BtEliminar}) botones->addWidget(b);
  cab->addLayout(botones);

  GbLineas = new QGroupBox(kind.grupoLin, this);
  GbLineas->setObjectName("GbLineas");
  DBGrid2 = new TklDBGrid(GbLineas);
  DBGrid2->setObjectName("DBGrid2");
  DBGrid2->SetDataSource(&dm.IbdLin);
  // The lines grid always shows the paragraph name; the page picture and type columns are added
  // only for kinds that have them.
  std::vector<db::DataSetModel::Column> cols{{"CALCNOMBRE", QStringLiteral("Párrafo")}};
  if (kind.conPagina()) cols.push_back({"NPAGE", QStringLiteral("Pag."), Qt::AlignCenter});
  if (kind.conTipo()) cols.push_back({"CALCTIPO", QStringLiteral("¿ Cual ?")});
  DBGrid2->DataModel()->SetColumns(cols);
  DBGrid2->verticalHeader()->hide();
  DBGrid2->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  // Column 1 is NPAGE when the kind has pages, otherwise the type column; a kind with both leaves
  // the type column at its default width.
  if (cols.size() > 1) DBGrid2->setColumnWidth(1, kind.conPagina() ? 40 : 80);
  // Set on the whole grid, but it only changes cells of the NPAGE column.
  if (kind.conPagina()) DBGrid2->setItemDelegate(new TPaginaDelegate(DBGrid2));
  BtModificar = MakePushButton(GbLineas, "BtModificar", kind.modificar);
  auto* lin = new QVBoxLayout(GbLineas);
  lin->addWidget(DBGrid2, 1);
  lin->addWidget(BtModificar, 0, Qt::AlignLeft);

  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LbNota);
  auto* grupos = new QHBoxLayout;
  grupos->addWidget(GbCabeceras, 1);
  grupos->addWidget(GbLineas, 1);
  lay->addLayout(grupos, 1);
  auto* pie = new QHBoxLayout;
  pie->addStretch();
  pie->addWidget(BbSalir);
  lay->addLayout(pie);
  resize(720, 480);

  connect(BtNuevo, &QPushButton::clicked, this, [this] { BtNuevoClick(); });
  connect(BtRenombrar, &QPushButton::clicked, this, [this] { BtRenombrarClick(); });
  connect(BtEliminar, &QPushButton::clicked, this, [this] { BtEliminarClick(); });
  connect(BtModificar, &QPushButton::clicked, this, [this] { BtModificarClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  // The lines group title follows the header row, both on a row change and on a model reset.
  connect(DBGrid1->DataModel(), &db::DataSetModel::CurrentRowChanged, this, [this] { CaptionLineas(); });
  connect(DBGrid1->DataModel(), &QAbstractItemModel::modelReset, this, [this] { CaptionLineas(); });
  // The filter gives a grid focus when the mouse enters it and handles its list keys.
  for (TklDBGrid* g : {DBGrid1, DBGrid2}) g->installEventFilter(this);
}

TfLayouts::~TfLayouts() {
  for (TklDBGrid* g : {DBGrid1, DBGrid2}) g->removeEventFilter(this);
  // Members are destroyed before the QDialog base deletes its children, so the grids are deleted
  // here while dm, whose datasets they show, still exists.
  delete DBGrid1;
  delete DBGrid2;
}

void TfLayouts::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Opening happens once, on the first show.
  if (shown_) return;
  shown_ = true;
  Abrir();
  DBGrid1->setFocus();
}

void TfLayouts::Abrir() {
  QString error;
  // A failed open is reported but the title and the paragraph check still run.
  if (!dm.Abrir(&error)) MsgError(error);
  CaptionLineas();
  // Without paragraphs no layout can be filled, so the user is told where to create them.
  if (!dm.HayParrafos()) MsgInfo(kSinParrafos);
}

void TfLayouts::CaptionLineas() { GbLineas->setTitle(kind.leadLin + dm.NombreCabecera()); }

QString TfLayouts::PideNombre(const QString& titulo, const QString& pregunta, const QString& actual) {
  TfInputbox box(this);
  box.setWindowTitle(titulo);
  box.Label1->setText(pregunta);
  // The name is forced to upper case and limited to kind.longitud characters.
  box.SetCharCase(TEditCharCase::UpperCase);
  box.Edit1->setMaxLength(kind.longitud);
  box.Edit1->setText(actual);
  box.exec();
  return box.Edit1->text();
}

void TfLayouts::BtNuevoClick() {
  QString error;
  // A failure that leaves error empty shows no message.
  if (!dm.Nuevo(PideNombre(kind.tituloNuevo, QStringLiteral("Introduzca el nombre"), {}), &error) && !error.isEmpty())
    MsgError(error);
  CaptionLineas();
  DBGrid1->setFocus();
}

void TfLayouts::BtRenombrarClick() {
  if (!dm.HayCabecera()) return;
  // NoRenombrar returns a reason the header cannot be renamed; any non-empty reason stops here
  // with an information message.
  if (const QString no = dm.NoRenombrar(); !no.isEmpty()) return MsgAtencion(no, MsgIcon::Information);
  QString error;
  const QString nombre = PideNombre(kind.tituloRenombrar, QStringLiteral("Introduzca el nuevo nombre"), dm.NombreCabecera());
  if (!dm.Renombrar(nombre, &error) && !error.isEmpty()) MsgError(error);
  CaptionLineas();
  DBGrid1->setFocus();
}

void TfLayouts::BtEliminarClick() {
  if (!dm.HayCabecera()) return;
  if (const QString no = dm.NoEliminar(); !no.isEmpty()) return MsgAtencion(no, MsgIcon::Information);
  // The confirmation defaults to No, so only an explicit Yes deletes.
  if (MsgAtencionPregunta(kind.pregunta + dm.NombreCabecera() + QStringLiteral(" ?"), mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  bool ok;
  {
    HourGlass h;
    ok = dm.Eliminar(&error);
  }
  if (!ok && !error.isEmpty()) MsgError(error);
  CaptionLineas();
}

void TfLayouts::BtModificarClick() {
  if (!dm.HayCabecera()) return;
  std::unique_ptr<TfLayouts2> ed;
  // The editor subclass is chosen by kind.tipo, one per TipoLayout value.
  switch (kind.tipo) {
    case TipoLayout::Informes: ed = std::make_unique<TfInformes2>(dm, this); break;
    case TipoLayout::Impresos: ed = std::make_unique<TfImpresos2>(dm, this); break;
    case TipoLayout::Histcli: ed = std::make_unique<TfHistcli2>(dm, this); break;
  }
  ed->setWindowTitle(kind.captionEditor + dm.NombreCabecera());
  ed->exec();
  // The editor is destroyed before the lines are reloaded.
  ed.reset();
  try {
    // The lines are reopened because the editor may have saved new ones; a failure is reported and
    // the window stays open.
    dm.AbrirLineas();
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
  }
  DBGrid2->setFocus();
}

bool TfLayouts::eventFilter(QObject* o, QEvent* e) {
  if (o == DBGrid1 || o == DBGrid2) {
    // Moving the mouse over a grid gives it focus.
    if (e->type() == QEvent::Enter) static_cast<QWidget*>(o)->setFocus();
    // RunListKey gets the new, delete and modify handlers in that order; a key it handles is
    // consumed.
    if (e->type() == QEvent::KeyPress &&
        RunListKey(static_cast<QKeyEvent*>(e)->key(),
                   {[this] { BtNuevoClick(); }, [this] { BtEliminarClick(); }, [this] { BtModificarClick(); }}))
      return true;
  }
  return QDialog::eventFilter(o, e);
}

void TfLayouts::done(int r) {
  try {
    // A failure in ReleaseMain is reported, and the dialog still closes.
    ReleaseMain();
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
  }
  QDialog::done(r);
}

// ---------------------------------------------------------------------------------------------
// Drag and drop views

void PreparaArrastre(QAbstractItemView* v) {
  v->setDragEnabled(true);
  v->setAcceptDrops(true);
  v->setDragDropMode(QAbstractItemView::DragDrop);
  // Drops default to copy; what actually moves is decided by the drop handler.
  v->setDefaultDropAction(Qt::CopyAction);
  v->setSelectionMode(QAbstractItemView::SingleSelection);
}

bool AceptaArrastre(QAbstractItemView* view, QDropEvent* e) {
  auto* origen = qobject_cast<QWidget*>(e->source());
  // Only drags that start in a widget of the same window are accepted; drags from elsewhere are
  // ignored.
  if (!origen || origen->window() != view->window()) {
    e->ignore();
    return false;
  }
  // Forcing CopyAction keeps the source view from removing its own row after the drag.
  e->setDropAction(Qt::CopyAction);
  e->accept();
  return true;
}

void SueltaEn(QAbstractItemView* view, QDropEvent* e, const TManejaSoltar& maneja) {
  if (!AceptaArrastre(view, e)) return;
  auto* origen = qobject_cast<QWidget*>(e->source());
  int fila = -1;
  // The dragged row is the source's current row, which is reliable because the views use single
  // selection; any other source leaves -1, and the handler is not called.
  if (auto* l = qobject_cast<QListWidget*>(origen)) fila = l->currentRow();
  if (auto* g = qobject_cast<QTableWidget*>(origen)) fila = g->currentRow();
  // Dropping below the last row gives -1, which Agrega and Mueve treat as the end.
  const int destino = view->indexAt(e->position().toPoint()).row();
  if (maneja && fila >= 0) maneja(origen, fila, view, destino);
}

// ---------------------------------------------------------------------------------------------
// Editor

TfLayouts2::TfLayouts2(TdmLayouts& d, QWidget* parent) : QDialog(parent), dm(d), kind(d.kind) {
  setObjectName(QString::fromLatin1(kind.claseEditor));

  LbNota = new QLabel(kind.notaEditor, this);
  LbNota->setObjectName("LbNota");
  LbNota->setWordWrap(true);

  GbLayout = new QGroupBox(kind.leadLin, this);
  GbLayout->setObjectName("GbLayout");
  QAbstractItemView* lado;
  // Kinds with a type column use the grid; all others use the list.
  if (kind.conTipo()) {
    SgLayout = new TLayoutGrid(GbLayout);
    SgLayout->setObjectName("SgLayout");
    SgLayout->setSelectionBehavior(QAbstractItemView::SelectRows);
    SgLayout->setColumnCount(2);
    SgLayout->setHorizontalHeaderLabels({QStringLiteral("Párrafo"), QStringLiteral("¿ Cual ?")});
    SgLayout->verticalHeader()->hide();
    SgLayout->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    SgLayout->setColumnWidth(1, 90);
    SgLayout->setItemDelegateForColumn(1, new TTipoDelegate(SgLayout));
    // DoubleClicked is left out because a double-click removes the row.
    SgLayout->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::AnyKeyPressed |
                              QAbstractItemView::EditKeyPressed);
    SgLayout->OnSoltar = [this](QWidget* o, int f, QWidget* d, int df) { Soltar(o, f, d, df); };
    connect(SgLayout, &QTableWidget::cellDoubleClicked, this, [this](int row) { Quita(row); });
    connect(SgLayout, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
      // Only the type column can change, since names are not editable, and changes made while
      // loading are ignored.
      if (!cargando_ && it->column() == 1) Modificado();
    });
    lado = SgLayout;
  } else {
    LbLayout = new TLayoutList(GbLayout);
    LbLayout->setObjectName("LbLayout");
    LbLayout->OnSoltar = [this](QWidget* o, int f, QWidget* d, int df) { Soltar(o, f, d, df); };
    connect(LbLayout, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* it) { Quita(LbLayout->row(it)); });
    // For the list, itemChanged comes from the page check box being toggled.
    connect(LbLayout, &QListWidget::itemChanged, this, [this] {
      if (!cargando_) Modificado();
    });
    lado = LbLayout;
  }
  auto* izq = new QVBoxLayout(GbLayout);
  izq->addWidget(lado, 1);

  GbDisponibles = new QGroupBox(QStringLiteral("Párrafos disponibles"), this);
  GbDisponibles->setObjectName("GbDisponibles");
  LbDisponibles = new TLayoutList(GbDisponibles);
  LbDisponibles->setObjectName("LbDisponibles");
  LbDisponibles->OnSoltar = [this](QWidget* o, int f, QWidget* d, int df) { Soltar(o, f, d, df); };
  // A double-clicked available paragraph is appended at the end of the layout.
  connect(LbDisponibles, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) { Agrega(it->text()); });
  auto* der = new QVBoxLayout(GbDisponibles);
  der->addWidget(LbDisponibles, 1);

  BtSubir = MakePushButton(this, "BtSubir", QStringLiteral("Subir"));
  BtBajar = MakePushButton(this, "BtBajar", QStringLiteral("Bajar"));
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  // The button is labelled Salir or Cancelar by kind; both reject.
  BbCancelar = kind.conTipo() ? MakePushButton(this, "BbSalir", QStringLiteral("Salir"))
                              : MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LbNota);
  auto* lados = new QHBoxLayout;
  auto* mover = new QVBoxLayout;
  mover->addStretch();
  mover->addWidget(BtSubir);
  mover->addWidget(BtBajar);
  mover->addStretch();
  lados->addLayout(mover);
  lados->addWidget(GbLayout, 1);
  lados->addWidget(GbDisponibles, 1);
  lay->addLayout(lados, 1);
  auto* pie = new QHBoxLayout;
  pie->addStretch();
  pie->addWidget(BbGuardar);
  pie->addWidget(BbCancelar);
  lay->addLayout(pie);
  resize(640, 480);

  connect(BtSubir, &QPushButton::clicked, this, [this] { BtSubirClick(); });
  connect(BtBajar, &QPushButton::clicked, this, [this] { BtBajarClick(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TfLayouts2::~TfLayouts2() = default;

void TfLayouts2::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  Cargar();
}

// cargando_ keeps itemChanged from marking the layout modified while it is filled. Disponibles
// receives the entries so it can leave out the paragraphs already used.
void TfLayouts2::Cargar() {
  HourGlass h;
  cargando_ = true;
  GbLayout->setTitle(kind.leadLin + dm.NombreCabecera());
  if (LbLayout) LbLayout->clear();
  if (SgLayout) SgLayout->setRowCount(0);
  LbDisponibles->clear();
  const std::vector<TEntradaLayout> entradas = dm.Entradas();
  for (const TEntradaLayout& e : entradas) InsertaFila(Filas(), e);
  LbDisponibles->addItems(dm.Disponibles(entradas));
  cargando_ = false;
  swModificado = false;
  BbGuardar->setEnabled(false);
}

void TfLayouts2::Modificado() {
  swModificado = true;
  BbGuardar->setEnabled(true);
}

// Exactly one of LbLayout and SgLayout is created, so each helper picks by whether LbLayout
// exists.
int TfLayouts2::Filas() const { return LbLayout ? LbLayout->count() : SgLayout->rowCount(); }

int TfLayouts2::FilaActual() const { return LbLayout ? LbLayout->currentRow() : SgLayout->currentRow(); }

void TfLayouts2::SetFilaActual(int fila) {
  if (LbLayout)
    LbLayout->setCurrentRow(fila);
  else
    SgLayout->setCurrentCell(fila, 0);
}

void TfLayouts2::InsertaFila(int fila, const TEntradaLayout& e) {
  // The previous value is restored rather than cleared, so this nests inside Cargar. It also keeps
  // setting items and checks during moves and additions from firing Modificado.
  const bool antes = cargando_;
  cargando_ = true;
  if (LbLayout) {
    auto* it = new QListWidgetItem(e.nombre);
    if (kind.conPagina()) {
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      it->setCheckState(e.npage ? Qt::Checked : Qt::Unchecked);
    }
    LbLayout->insertItem(fila, it);
  } else {
    SgLayout->insertRow(fila);
    auto* nombre = new QTableWidgetItem(e.nombre);
    nombre->setFlags(nombre->flags() & ~Qt::ItemIsEditable);
    SgLayout->setItem(fila, 0, nombre);
    SgLayout->setItem(fila, 1, new QTableWidgetItem(NombreTipoHistcli(e.tipo)));
  }
  cargando_ = antes;
}

TEntradaLayout TfLayouts2::Fila(int fila) const {
  TEntradaLayout e;
  if (LbLayout) {
    const QListWidgetItem* it = LbLayout->item(fila);
    e.nombre = it->text();
    // npage is read only for kinds with pages; for the others it is always false.
    e.npage = kind.conPagina() && it->checkState() == Qt::Checked;
  } else {
    e.nombre = SgLayout->item(fila, 0)->text();
    // The shown type name is turned back into its type number.
    e.tipo = TipoHistcliDeNombre(SgLayout->item(fila, 1)->text());
  }
  return e;
}

void TfLayouts2::QuitaFila(int fila) {
  if (LbLayout)
    delete LbLayout->takeItem(fila);
  else
    SgLayout->removeRow(fila);
}

std::vector<TEntradaLayout> TfLayouts2::Entradas() const {
  std::vector<TEntradaLayout> v;
  for (int i = 0; i < Filas(); ++i) v.push_back(Fila(i));
  return v;
}

QStringList TfLayouts2::DisponiblesEnLista() const {
  QStringList v;
  for (int i = 0; i < LbDisponibles->count(); ++i) v << LbDisponibles->item(i)->text();
  return v;
}

void TfLayouts2::InsertaDisponible(const QString& nombre) {
  // Finds the sorted place: the first item not less than the name. For example, with A, C, D,
  // inserting B lands at index 1.
  int i = 0;
  while (i < LbDisponibles->count() && LbDisponibles->item(i)->text() < nombre) ++i;
  LbDisponibles->insertItem(i, nombre);
}

void TfLayouts2::Quita(int fila) {
  // An out-of-range row, such as -1 when nothing is selected, is ignored.
  if (fila < 0 || fila >= Filas()) return;
  // The paragraph goes back to the available list in sorted order before its row is removed.
  InsertaDisponible(Fila(fila).nombre);
  QuitaFila(fila);
  Modificado();
}

void TfLayouts2::Agrega(const QString& nombre, int fila) {
  // Only a paragraph still in the available list can be added, so no paragraph appears twice in
  // the layout.
  const QList<QListWidgetItem*> its = LbDisponibles->findItems(nombre, Qt::MatchExactly);
  if (its.isEmpty()) return;
  delete LbDisponibles->takeItem(LbDisponibles->row(its.first()));
  // An out-of-range row appends; for example, -1 from a drop below the last row.
  if (fila < 0 || fila > Filas()) fila = Filas();
  // The new entry has only its name; its page and type keep their defaults.
  InsertaFila(fila, TEntradaLayout{nombre});
  SetFilaActual(fila);
  Modificado();
}

void TfLayouts2::Mueve(int de, int a) {
  const int n = Filas();
  if (de < 0 || de >= n) return;
  // A target out of range goes to the last row. For example, with 4 rows and a drop at -1, the row
  // moves to 3. After removing it from its old place, inserting at 3 appends it.
  if (a < 0 || a >= n) a = n - 1;
  if (a == de) return;
  const TEntradaLayout e = Fila(de);
  QuitaFila(de);
  InsertaFila(a, e);
  SetFilaActual(a);
  Modificado();
}

void TfLayouts2::BtSubirClick() {
  const int f = FilaActual();
  if (f > 0) Mueve(f, f - 1);
}

void TfLayouts2::BtBajarClick() {
  const int f = FilaActual();
  if (f >= 0 && f < Filas() - 1) Mueve(f, f + 1);
}

void TfLayouts2::SetTipo(int fila, const QString& tipo) {
  if (SgLayout && fila >= 0 && fila < Filas()) SgLayout->item(fila, 1)->setText(tipo);
}

void TfLayouts2::Soltar(QWidget* origen, int fila, QWidget* destino, int destinoFila) {
  // The layout view is whichever of the list or the grid exists.
  QWidget* layout = LbLayout ? static_cast<QWidget*>(LbLayout) : SgLayout;
  if (origen == layout && destino == layout) {
    // Rows can be reordered by dragging only in the list; the grid ignores drops onto itself.
    if (!kind.conTipo()) Mueve(fila, destinoFila);
  } else if (origen == LbDisponibles && destino == layout) {
    // The grid always appends the paragraph, while the list inserts it at the drop row.
    if (fila < LbDisponibles->count()) Agrega(LbDisponibles->item(fila)->text(), kind.conTipo() ? -1 : destinoFila);
  } else if (origen == layout && destino == LbDisponibles) {
    // Dragging a row back onto the available list removes it from the layout.
    Quita(fila);
  }
}

void TfLayouts2::BbGuardarClick() {
  TdmLayouts::Guardado g;
  {
    HourGlass h;
    g = dm.Guardar(Entradas());
  }
  // A missing type only shows its message; nothing further is reported and the editor stays open.
  if (g.faltaTipo) return MsgInfo(g.error);
  // For kinds with a type, each paragraph that was not found gets its own warning before the
  // overall result is checked.
  if (kind.conTipo())
    for (const QString& n : g.noEncontrados)
      MsgAtencion(QStringLiteral("No se ha encontrado el párrafo ") + n +
                  QStringLiteral("\n\nCompruebe en el mantenimiento de párrafos que el nombre\nde este párrafo no "
                                 "contiene espacios ni al principio ni al final."));
  // On failure the editor stays open with the edits in place.
  if (!g.ok) return MsgError(g.error);
  accept();
}

void TfLayouts2::keyPressEvent(QKeyEvent* e) {
  // Enter anywhere in the editor saves, except in the type combo, which consumes it.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    BbGuardarClick();
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}
