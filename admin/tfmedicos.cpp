/*
 * Lists users in a grid over dm.Ibds, with a delegate that draws pictures in place of stored
 * letters. The type buttons (all, doctors, administrative) and the active-only button each reload
 * through Recargar, which copies the button states into dm before dm.Cargar(). New and edit open
 * TfMedicos2 on the same dm and then reload, returning to the edited row by ID. Delete asks
 * dm.CompruebaBaja which path applies. done() saves the window position and grid columns.
 * CambiarMiContrasena uses the dialog without showing it, to reach the password editor for the
 * current user.
 */
#include "admin/tfmedicos.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "admin/adminresources.h"
#include "admin/tfmedicos2.h"
#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/filehelpers.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklformutils.h"

namespace {

// Pictures instead of the stored letters of type, activity, agenda and data-protection text.
class TMedicosDelegate : public QStyledItemDelegate {
 public:
  // Parented to the grid, which also supplies the column list and dataset the delegate reads.
  explicit TMedicosDelegate(TklDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  // NOMBRE gets a 16x16 icon in front of its text. The other picture columns have their text
  // cleared, so the stored letter is not drawn under the picture that paint() adds.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    const QString field = Field(index);
    if (field == QLatin1String("NOMBRE")) {
      o->features |= QStyleOptionViewItem::HasDecoration;
      o->icon = QIcon(Picture(index));
      o->decorationSize = QSize(16, 16);
    } else if (IsPicture(field)) {
      o->text.clear();
    }
  }

  // The base class paints background, selection and text first; the picture is then centred in the
  // cell. A null pixmap draws nothing, leaving the cell empty.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(p, option, index);
    if (!IsPicture(Field(index))) return;
    const QPixmap pm = Picture(index);
    if (!pm.isNull()) p->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, pm.size(), option.rect), pm);
  }

  // The tooltip appears on any LOPDSW cell, whatever its value.
  bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (e->type() == QEvent::ToolTip && Field(index) == QLatin1String("LOPDSW")) {
      QToolTip::showText(e->globalPos(), QStringLiteral("Coletilla LOPD personalizada"), view);
      return true;
    }
    return QStyledItemDelegate::helpEvent(e, view, option, index);
  }

 private:
  static bool IsPicture(const QString& f) {
    return f == QLatin1String("ACTIVO") || f == QLatin1String("SINAGENDA") || f == QLatin1String("LOPDSW");
  }
  // Maps the view column to its field by position in the model's Columns(); an out-of-range column
  // gives an empty string, which matches no field.
  QString Field(const QModelIndex& index) const {
    const auto& cols = grid_->DataModel()->Columns();
    return index.column() >= 0 && index.column() < int(cols.size()) ? cols[size_t(index.column())].field : QString();
  }
  // Reads from the dataset row with the same number as the view row.
  QString Value(const QModelIndex& index, const char* field) const {
    db::DataSet* ds = grid_->DataSource();
    return ds->RowText(index.row(), ds->FieldIndex(field));
  }
  // ACTIVO shows the inactive picture for any value other than "S". SINAGENDA shows a picture only
  // for TIPO "M" with SINAGENDA "S". LOPDSW shows one only when it is "S". Every other case
  // returns a null pixmap.
  QPixmap Picture(const QModelIndex& index) const {
    const QString field = Field(index);
    const bool medico = Value(index, "TIPO") == QLatin1String("M");
    if (field == QLatin1String("NOMBRE"))
      return QPixmap(medico ? QStringLiteral(":/admin/icons/doctor.svg") : QStringLiteral(":/admin/icons/staff.svg"));
    if (field == QLatin1String("ACTIVO"))
      return QPixmap(Value(index, "ACTIVO") == QLatin1String("S") ? QStringLiteral(":/admin/icons/active.svg")
                                                                    : QStringLiteral(":/admin/icons/inactive.svg"));
    if (field == QLatin1String("SINAGENDA") && medico && Value(index, "SINAGENDA") == QLatin1String("S"))
      return QPixmap(QStringLiteral(":/admin/icons/no-agenda.svg"));
    if (field == QLatin1String("LOPDSW") && Value(index, "LOPDSW") == QLatin1String("S"))
      return QPixmap(QStringLiteral(":/admin/icons/data-protection.svg"));
    return {};
  }
  TklDBGrid* grid_;
};

}  // namespace

TfMedicos::TfMedicos(QWidget* parent) : QDialog(parent) {
  setObjectName("TfMedicos");
  setWindowTitle(QStringLiteral("Usuarios"));
  InitAdminResources();

  auto* bar = new QHBoxLayout;
  SbNuevo = MakeToolButton(this, "SbNuevo", QStringLiteral("Nuevo"));
  SbEditar = MakeToolButton(this, "SbEditar", QStringLiteral("Editar"));
  SbBorrar = MakeToolButton(this, "SbBorrar", QStringLiteral("Eliminar"));
  SbTodos = MakeToolButton(this, "SbTodos", QStringLiteral("Todos"), true);
  SbMedicos = MakeToolButton(this, "SbMedicos", QStringLiteral("Médicos"), true);
  SbAdministrativos = MakeToolButton(this, "SbAdministrativos", QStringLiteral("Administrativos"), true);
  SbActivos = MakeToolButton(this, "SbActivos", QStringLiteral("Sólo Activos"), true);
  SbSalir = MakeToolButton(this, "SbSalir", QStringLiteral("Salir"));
  for (QToolButton* b : {SbNuevo, SbEditar, SbBorrar}) bar->addWidget(b);
  bar->addSpacing(24);
  for (QToolButton* b : {SbTodos, SbMedicos, SbAdministrativos}) bar->addWidget(b);
  bar->addSpacing(12);
  bar->addWidget(SbActivos);
  bar->addStretch();
  bar->addWidget(SbSalir);

  DBGrid1 = new TklDBGrid(this);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->SetDataSource(&dm.Ibds);
  // Column 0, NOMBRE, stretches. The loop below sets column 2, COLEGIADO, to 110 px and columns 1,
  // 3 and 4 to 60 px.
  DBGrid1->DataModel()->SetColumns({{"NOMBRE", QStringLiteral("Nombre")},
                                   {"ACTIVO", QStringLiteral("Activo"), Qt::AlignCenter},
                                   {"COLEGIADO", QStringLiteral("Colegiado")},
                                   {"SINAGENDA", QStringLiteral("Agenda"), Qt::AlignCenter},
                                   {"LOPDSW", QStringLiteral("LOPD"), Qt::AlignCenter}});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setItemDelegate(new TMedicosDelegate(DBGrid1));
  DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < 5; ++c) DBGrid1->setColumnWidth(c, c == 2 ? 110 : 60);
  // Key presses on the grid go through eventFilter to reach the new, delete and edit shortcuts.
  DBGrid1->installEventFilter(this);
  connect(DBGrid1, &TklDBGrid::doubleClicked, this, [this] { SbEditarClick(); });

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(bar);
  lay->addWidget(DBGrid1, 1);
  resize(720, 480);

  connect(SbNuevo, &QToolButton::clicked, this, [this] { SbNuevoClick(); });
  connect(SbEditar, &QToolButton::clicked, this, [this] { SbEditarClick(); });
  connect(SbBorrar, &QToolButton::clicked, this, [this] { SbBorrarClick(); });
  connect(SbSalir, &QToolButton::clicked, this, &QDialog::reject);
  connect(SbTodos, &QToolButton::clicked, this, [this] { SetFiltro(QStringLiteral("T")); });
  connect(SbMedicos, &QToolButton::clicked, this, [this] { SetFiltro(QStringLiteral("M")); });
  connect(SbAdministrativos, &QToolButton::clicked, this, [this] { SetFiltro(QStringLiteral("A")); });
  connect(SbActivos, &QToolButton::clicked, this, [this] { SbActivosClick(); });

  // The dialog starts showing all types, active users only.
  SetButtonDown(SbTodos, true);
  SetButtonDown(SbMedicos, false);
  SetButtonDown(SbAdministrativos, false);
  SetButtonDown(SbActivos, true);

  // Slot 1 holds the window position and slot 2 the grid columns; done() saves to the same slots.
  TklFormUtils fu(FormsIniPath());
  fu.LoadFormPosition(this, 1);
  fu.LoadGridColumns(this, DBGrid1, 2);
}

TfMedicos::~TfMedicos() {
}

// shown_ makes the first load happen only once, on the first show, not in the constructor.
void TfMedicos::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  Recargar();
  DBGrid1->setFocus();
}

void TfMedicos::Recargar() {
  // Doctors take precedence over administrative, then all; SetFiltro keeps only one of the three
  // down.
  dm.filtro = SbMedicos->isChecked() ? QStringLiteral("M") : SbAdministrativos->isChecked() ? QStringLiteral("A") : QStringLiteral("T");
  dm.soloActivos = SbActivos->isChecked();
  dm.Cargar();
}

// Makes the three type buttons behave as a radio group before reloading.
void TfMedicos::SetFiltro(const QString& filtro) {
  SetButtonDown(SbTodos, filtro == QLatin1String("T"));
  SetButtonDown(SbMedicos, filtro == QLatin1String("M"));
  SetButtonDown(SbAdministrativos, filtro == QLatin1String("A"));
  Recargar();
}

void TfMedicos::SbActivosClick() {
  SetButtonDown(SbActivos, SbActivos->isChecked());
  Recargar();
}

void TfMedicos::SbNuevoClick() {
  QString error;
  // dm.Nuevo can refuse with a message, in which case no editor opens.
  if (!dm.Nuevo(&error)) {
    MsgInfo(error);
    return;
  }
  TfMedicos2 ed(dm, this);
  ed.setWindowTitle(QStringLiteral("Nuevo usuario"));
  ed.BbPass->setText(QStringLiteral("Introducir contraseña"));
  ed.exec();
  // The list is reloaded after the editor closes, whatever the editor's result.
  RecargarTrasEditar();
  DBGrid1->setFocus();
}

void TfMedicos::SbEditarClick() {
  QString error;
  // A refusal with an empty message returns silently.
  if (!dm.PuedeEditar(&error)) {
    if (!error.isEmpty()) ShowMessage(error, QStringLiteral("Info"), MsgIcon::Warning);
    return;
  }
  TfMedicos2 ed(dm, this);
  ed.setWindowTitle(QStringLiteral("Editar usuario"));
  ed.exec();
  RecargarTrasEditar();
  DBGrid1->setFocus();
}

// The ID is read before reloading; with an empty dataset it stays null and no Locate is tried.
void TfMedicos::RecargarTrasEditar() {
  // The edited user may no longer pass the filters (made inactive, of the other type).
  const QVariant id = dm.Ibds.IsEmpty() ? QVariant() : dm.Ibds.FieldByName("ID").AsVariant();
  Recargar();
  if (!id.isNull()) dm.Ibds.Locate(QStringLiteral("ID"), id);
  RefrescaScrollGrid(DBGrid1);
}

void TfMedicos::SbBorrarClick() {
  QString texto, error;
  switch (dm.CompruebaBaja(&texto)) {
    case TdmMedicos::Baja::Nada:
      return;
    case TdmMedicos::Baja::NoAdministrador:
      MsgInfo(texto);
      return;
    case TdmMedicos::Baja::ConVisitasInactivo:
      MsgAtencion(texto);
      return;
    case TdmMedicos::Baja::ConVisitas:
      // Users with visits can't be deleted, only made inactive. An error appears only when the
      // user answered Yes and Inactivar failed.
      if (MsgAtencionPregunta(texto + QStringLiteral("¿ Desea pasarlo a inactivo ?"), mbYes | mbNo) == mbYes &&
          !dm.Inactivar(&error))
        MsgError(error);
      return;
    case TdmMedicos::Baja::Eliminable:
      if (MsgAtencionPregunta(QStringLiteral("¿ Seguro que quiere eliminar el usuario %1 ?")
                                  .arg(dm.Ibds.FieldByName("NOMBRE").AsString()),
                              mbYes | mbNo) == mbYes &&
          !dm.Eliminar(&error))
        MsgError(error);
      return;
  }
}

bool TfMedicos::eventFilter(QObject* o, QEvent* e) {
  // RunListKey gets the new, delete and edit actions in that order; a handled key is consumed and
  // never reaches the grid.
  if (o == DBGrid1 && e->type() == QEvent::KeyPress &&
      RunListKey(static_cast<QKeyEvent*>(e)->key(),
                 {[this] { SbNuevoClick(); }, [this] { SbBorrarClick(); }, [this] { SbEditarClick(); }}))
    return true;
  return QDialog::eventFilter(o, e);
}

// Runs for every way of closing, including Salir through reject, so the release and the saved
// layout always happen.
void TfMedicos::done(int r) {
  ReleaseMain();
  TklFormUtils fu(FormsIniPath());
  fu.SaveFormPosition(this, 1);
  fu.SaveGridColumns(this, DBGrid1, 2);
  QDialog::done(r);
}

// The dialog is never shown, so showEvent's load never runs and dm is opened on the current user
// only. Returns false when that user isn't found, otherwise whether the editor changed the
// password. ReleaseMain is called here because done() never runs.
bool CambiarMiContrasena(QWidget* parent) {
  TfMedicos list(parent);
  list.dm.AbrirUsuario(klConfig->Usuario.Id);
  if (list.dm.Ibds.IsEmpty()) return false;
  TfMedicos2 ed(list.dm, &list);
  const bool cambiada = ed.BbPassClick();
  ReleaseMain();
  return cambiada;
}
