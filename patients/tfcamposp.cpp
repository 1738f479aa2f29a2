/*
 * Builds the custom-fields window as three pages in one stacked widget: the list of definitions,
 * the name and type editor, and the options of a drop-down field. Buttons and Escape move between
 * the pages. All data work goes through the member dm. Its dataset IbdCpm1 holds the definitions
 * and IbdCpm2 the options, and they feed the two grids; the form only reads fields from them and
 * calls dm to load, save, delete and change options. Definitions load on the first show, and
 * swAlta, set by Nuevo or Editar, tells the save step whether to create a field or rename one.
 */
#include "patients/tfcamposp.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/tdm.h"
#include "core/widgets/tkldbgrid.h"

namespace {

// Builds one page as a plain widget holding a captioned group box. It hands back through `body`
// the vertical layout inside the box, where the caller adds the page's contents. Zero outer
// margins let the box fill the page.
QWidget* Pagina(const QString& caption, const char* name, QBoxLayout*& body) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(name));
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* box = new QGroupBox(caption, page);
  outer->addWidget(box);
  body = new QVBoxLayout(box);
  return page;
}

}  // namespace

// dm starts with the same filter as FiltroTabla; Carga copies FiltroTabla into dm again before
// each load.
TfCamposp::TfCamposp(const QString& filtroTabla, QWidget* parent)
    : QDialog(parent), FiltroTabla(filtroTabla), dm(filtroTabla) {
  setObjectName("TfCamposp");
  setWindowTitle(QStringLiteral("Campos personalizados"));

  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName("PageControl1");

  // Page 1: the definitions.
  QBoxLayout* body = nullptr;
  // `body` is reused: each Pagina call points it at the layout of the new page's box.
  TsCampos = Pagina(QStringLiteral("Campos Programados"), "TsCampos", body);
  DBGrid1 = new TklDBGrid(TsCampos);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->SetDataSource(&dm.IbdCpm1);
  DBGrid1->DataModel()->SetColumns({{"NOMBRE", QStringLiteral("Nombre")}, {"CALCTIPO", QStringLiteral("Tipo")}});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  DBGrid1->setColumnWidth(1, 110);
  BtNuevo = MakePushButton(TsCampos, "BtNuevo", QStringLiteral("Nuevo"));
  BtBorrar = MakePushButton(TsCampos, "BtBorrar", QStringLiteral("Borrar"));
  BtEditar = MakePushButton(TsCampos, "BtEditar", QStringLiteral("Editar"));
  BbSalir = MakePushButton(TsCampos, "BbSalir", QStringLiteral("Salir"));
  BtDesplegable = MakePushButton(TsCampos, "BtDesplegable", QStringLiteral("Editar las opciones del desplegable"));
  // Starts hidden; MuestraBotonDesplegable shows it only while dm reports the current field as a
  // drop-down.
  BtDesplegable->hide();
  auto* botones = new QHBoxLayout;
  botones->addWidget(BtNuevo);
  botones->addWidget(BtBorrar);
  botones->addWidget(BtEditar);
  botones->addStretch();
  botones->addWidget(BbSalir);
  auto* fila = new QHBoxLayout;
  fila->addWidget(BtDesplegable);
  fila->addStretch();
  body->addLayout(botones);
  body->addWidget(DBGrid1, 1);
  body->addLayout(fila);
  PageControl1->addWidget(TsCampos);

  // Page 2: name and type of one field.
  TsEditar = Pagina(QStringLiteral("Crear / Editar"), "TsEditar", body);
  EdNombre = new QLineEdit(TsEditar);
  EdNombre->setObjectName("EdNombre");
  EdNombre->setMaxLength(50);
  CbTipo = new QComboBox(TsEditar);
  CbTipo->setObjectName("CbTipo");
  // Items are added in type order from Texto to Desplegable, so an item's index equals its type
  // value. BtNuevoClick, BtEditarClick and BbGuardarClick set or read currentIndex as the type on
  // that basis.
  for (int t = TklCamposp::Texto; t <= TklCamposp::Desplegable; ++t) CbTipo->addItem(TklCamposp::TipoNombre(t));
  BbGuardar = MakePushButton(TsEditar, "BbGuardar", QStringLiteral("Guardar"), {.isDefault = true});
  BbCancelar = MakePushButton(TsEditar, "BbCancelar", QStringLiteral("Cancelar"));
  auto* form = new QGridLayout;
  auto* lbNombre = new QLabel(QStringLiteral("Nombre del campo"), TsEditar);
  lbNombre->setBuddy(EdNombre);
  auto* lbTipo = new QLabel(QStringLiteral("Tipo de campo"), TsEditar);
  lbTipo->setBuddy(CbTipo);
  form->addWidget(lbNombre, 0, 0);
  form->addWidget(EdNombre, 0, 1);
  form->addWidget(lbTipo, 1, 0);
  form->addWidget(CbTipo, 1, 1, Qt::AlignLeft);
  form->setColumnStretch(1, 1);
  auto* pie = new QHBoxLayout;
  pie->addStretch();
  pie->addWidget(BbGuardar);
  pie->addWidget(BbCancelar);
  body->addLayout(form);
  body->addSpacing(12);
  body->addLayout(pie);
  body->addStretch();
  PageControl1->addWidget(TsEditar);

  // Page 3: the options of a drop-down field.
  TsDesplegable = Pagina(QStringLiteral("Valores del desplegable"), "TsDesplegable", body);
  LbDesplegable = new QLabel(TsDesplegable);
  LbDesplegable->setObjectName("LbDesplegable");
  DBGrid2 = new TklDBGrid(TsDesplegable);
  DBGrid2->setObjectName("DBGrid2");
  DBGrid2->SetDataSource(&dm.IbdCpm2);
  DBGrid2->DataModel()->SetColumns({{"TEXTO", QString()}});
  DBGrid2->verticalHeader()->hide();
  DBGrid2->horizontalHeader()->hide();
  DBGrid2->horizontalHeader()->setStretchLastSection(true);
  EdOpcion = new QLineEdit(TsDesplegable);
  EdOpcion->setObjectName("EdOpcion");
  EdOpcion->setMaxLength(50);
  BtAnadir = MakePushButton(TsDesplegable, "BtAnadir", QStringLiteral("Añadir"));
  BtEliminar = MakePushButton(TsDesplegable, "BtEliminar", QStringLiteral("Eliminar"));
  BtVolver = MakePushButton(TsDesplegable, "BtVolver", QStringLiteral("Volver"));
  auto* lbOpcion = new QLabel(QStringLiteral("Opción a añadir"), TsDesplegable);
  lbOpcion->setBuddy(EdOpcion);
  auto* anadir = new QHBoxLayout;
  anadir->addWidget(lbOpcion);
  anadir->addWidget(EdOpcion, 1);
  anadir->addWidget(BtAnadir);
  auto* pie3 = new QHBoxLayout;
  pie3->addWidget(BtEliminar);
  pie3->addStretch();
  pie3->addWidget(BtVolver);
  body->addWidget(LbDesplegable);
  body->addWidget(DBGrid2, 1);
  body->addLayout(anadir);
  body->addLayout(pie3);
  PageControl1->addWidget(TsDesplegable);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1);

  connect(BtNuevo, &QPushButton::clicked, this, [this] { BtNuevoClick(); });
  connect(BtEditar, &QPushButton::clicked, this, [this] { BtEditarClick(); });
  connect(BtBorrar, &QPushButton::clicked, this, [this] { BtBorrarClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtDesplegable, &QPushButton::clicked, this, [this] { BtDesplegableClick(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbCancelar, &QPushButton::clicked, this, [this] { BbCancelarClick(); });
  connect(BtAnadir, &QPushButton::clicked, this, [this] { BtAnadirClick(); });
  connect(EdOpcion, &QLineEdit::returnPressed, this, [this] { BtAnadirClick(); });
  connect(BtEliminar, &QPushButton::clicked, this, [this] { BtEliminarClick(); });
  connect(BtVolver, &QPushButton::clicked, this, [this] { BtVolverClick(); });
  // The drop-down button follows the current row both when the row moves and when the model resets
  // after a reload.
  connect(DBGrid1->DataModel(), &db::DataSetModel::CurrentRowChanged, this, [this] { MuestraBotonDesplegable(); });
  connect(DBGrid1->DataModel(), &QAbstractItemModel::modelReset, this, [this] { MuestraBotonDesplegable(); });
  resize(520, 420);
}

TfCamposp::~TfCamposp() = default;

// shown_ limits the load to the first show, so later shows keep the list and its position as they
// were.
void TfCamposp::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  Carga();
  DBGrid1->setFocus();
}

// Resets dm's filter, returns to the list page, loads the definitions, then checks whether the
// drop-down button applies to the new current row.
void TfCamposp::Carga(const QString& nombre) {
  dm.FiltroTabla = FiltroTabla;
  PageControl1->setCurrentWidget(TsCampos);
  dm.CargaDefiniciones(nombre);
  MuestraBotonDesplegable();
}

void TfCamposp::MuestraBotonDesplegable() {
  BtDesplegable->setVisible(dm.EsDesplegable());
}

// A new field starts with an empty name, the type combo unlocked and set to Texto; swAlta makes
// the save create rather than rename.
void TfCamposp::BtNuevoClick() {
  swAlta = true;
  EdNombre->clear();
  CbTipo->setEnabled(true);
  CbTipo->setCurrentIndex(TklCamposp::Texto);
  PageControl1->setCurrentWidget(TsEditar);
  EdNombre->setFocus();
}

// Does nothing without a current field. The type is locked here, so editing only changes the name
// shown from the current row.
void TfCamposp::BtEditarClick() {
  if (!dm.HayCampo()) return;
  swAlta = false;
  EdNombre->setText(dm.IbdCpm1.FieldByName("NOMBRE").AsString());
  CbTipo->setCurrentIndex(dm.IbdCpm1.FieldByName("TIPO").AsInt());
  CbTipo->setEnabled(false);
  PageControl1->setCurrentWidget(TsEditar);
  EdNombre->setFocus();
}

// When GuardaCampo throws, an edit left open on the definitions is cancelled so IbdCpm1 does not
// stay in Edit state; the error is shown and the editor stays open. When it does not throw and the
// name is empty, focus returns to the name instead of leaving the page.
void TfCamposp::BbGuardarClick() {
  const QString nombre = EdNombre->text();
  try {
    dm.GuardaCampo(swAlta, nombre, CbTipo->currentIndex());
  } catch (const std::exception& e) {
    if (dm.IbdCpm1.State() == db::DsState::Edit) dm.IbdCpm1.Cancel();
    MsgError(QString::fromUtf8(e.what()));
    return;
  }
  if (nombre.isEmpty()) {
    EdNombre->setFocus();
    return;
  }
  PageControl1->setCurrentWidget(TsCampos);
  MuestraBotonDesplegable();
  DBGrid1->setFocus();
}

void TfCamposp::BbCancelarClick() {
  PageControl1->setCurrentWidget(TsCampos);
  DBGrid1->setFocus();
}

// After a deletion the current row changes, so the drop-down button is checked again.
void TfCamposp::BtBorrarClick() {
  if (!dm.HayCampo()) return;
  dm.BorraCampo();
  MuestraBotonDesplegable();
}

// Only for drop-down fields: the caption names the field and dm loads its options into IbdCpm2
// before the page opens.
void TfCamposp::BtDesplegableClick() {
  if (!dm.EsDesplegable()) return;
  LbDesplegable->setText(QStringLiteral("Opciones del desplegable ") + dm.IbdCpm1.FieldByName("NOMBRE").AsString());
  dm.CargaOpciones();
  EdOpcion->clear();
  PageControl1->setCurrentWidget(TsDesplegable);
  EdOpcion->setFocus();
}

// The entry is cleared only when AnadeOpcion reports it added the option, so refused text stays
// for correction. On an exception a pending insert on IbdCpm2 is cancelled. Focus returns to the
// entry either way, so options can be typed one after another; Enter adds them too.
void TfCamposp::BtAnadirClick() {
  try {
    if (dm.AnadeOpcion(EdOpcion->text())) EdOpcion->clear();
  } catch (const std::exception& e) {
    if (dm.IbdCpm2.State() == db::DsState::Insert) dm.IbdCpm2.Cancel();
    MsgError(QString::fromUtf8(e.what()));
  }
  EdOpcion->setFocus();
}

// Errors from BorraOpcion are shown and the options page stays open.
void TfCamposp::BtEliminarClick() {
  try {
    dm.BorraOpcion();
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
  }
}

void TfCamposp::BtVolverClick() {
  PageControl1->setCurrentWidget(TsCampos);
  MuestraBotonDesplegable();
  DBGrid1->setFocus();
}

// Accepting the event keeps QDialog from handling this Escape, which would otherwise close the
// window from an inner page.
void TfCamposp::keyPressEvent(QKeyEvent* e) {
  // Escape leaves the inner pages before it closes the window.
  if (e->key() == Qt::Key_Escape && PageControl1->currentWidget() != TsCampos) {
    if (PageControl1->currentWidget() == TsEditar)
      BbCancelarClick();
    else
      BtVolverClick();
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

// Every close goes through done, whether from Salir, Escape on the list page or the window's
// close. It releases dm's transaction and then the main one, each inside Guarded.
void TfCamposp::done(int r) {
  Guarded([this] { ReleaseTransaction(dm.Ibt); });
  Guarded(ReleaseMain);
  QDialog::done(r);
}
