/*
 * Two dialogs. TfAgendasNomed lists the agendas returned by TdmAgendas::Lista for a one-letter
 * filter, and TfAgendasNomedIntro creates or edits one of them. The list keeps filas_ in step with
 * the grid rows, so Actual maps the current row back to its data; every change reloads the whole
 * list and reselects by id. The caller sets swAlta and idAgenda on the editor before exec and then
 * reads swGuardado and idAgenda. The list's position and column widths are loaded from the forms
 * ini file when it is built and saved in done.
 */
#include "agenda/tfagendasnomed.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/widgets/tklformutils.h"

namespace {

QString Atencion() { return QStringLiteral("¡ Atención !"); }

}  // namespace

// --- "Nueva agenda" / "Editar agenda" --------------------------------------------------------

TfAgendasNomedIntro::TfAgendasNomedIntro(QWidget* parent) : QDialog(parent) {
  setObjectName("TfAgendasNomedIntro");
  EdNombre = Named(new QLineEdit(this), "EdNombre");
  EdNombre->setMaxLength(50);
  ForceEditCase(EdNombre, true);
  CbEspecialidad = Named(new QComboBox(this), "CbEspecialidad");
  CbEspecialidad->setEditable(true);
  // Typed text is not added to the list, but currentText still carries it to Guardar.
  CbEspecialidad->setInsertPolicy(QComboBox::NoInsert);
  CbEspecialidad->lineEdit()->setMaxLength(35);
  ForceEditCase(CbEspecialidad->lineEdit(), true);
  SbAyuda = MakeToolButton(this, "SbAyuda", QStringLiteral("?"));
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"), {.isDefault = true});
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Nombre"), EdNombre);
  auto* esp = new QHBoxLayout;
  esp->addWidget(CbEspecialidad, 1);
  esp->addWidget(SbAyuda);
  form->addRow(QStringLiteral("Especialidad"), esp);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(BbGuardar);
  botones->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(botones);
  resize(460, 130);

  connect(SbAyuda, &QToolButton::clicked, this, [] {
    MsgInfo(QStringLiteral("Si la epecialidad que busca no está en el desplegable, puede introducirla escribiendo "
                           "directamente en el cuadro."));
  });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfAgendasNomedIntro::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The title is set here and not in the constructor because swAlta is assigned after
  // construction.
  setWindowTitle(swAlta ? QStringLiteral("Nueva agenda") : QStringLiteral("Editar agenda"));
  // Specialities load only on the first show. The typed text is saved and restored because filling
  // an empty combo selects its first item and would overwrite the speciality set by SbEditarClick.
  // If the load fails inside Guarded, the combo stays empty and the load is retried on the next
  // show.
  if (CbEspecialidad->count() == 0) {
    const QString actual = CbEspecialidad->currentText();
    Guarded([this] { CbEspecialidad->addItems(TdmAgendas::Especialidades()); });
    CbEspecialidad->setCurrentText(actual);
  }
  EdNombre->setFocus();
}

void TfAgendasNomedIntro::BbGuardarClick() {
  QString error;
  const QString nombre = EdNombre->text().trimmed(), esp = CbEspecialidad->currentText().trimmed();
  // Creation writes the new id into idAgenda. On failure the error is shown and the dialog stays
  // open with focus on the name.
  const bool ok = swAlta ? TdmAgendas::CreaAgenda(nombre, esp, &idAgenda, &error)
                         : TdmAgendas::EditaAgenda(idAgenda, nombre, esp, &error);
  if (!ok) {
    MsgAtencion(error);
    EdNombre->setFocus();
    return;
  }
  swGuardado = true;
  accept();
}

// --- "Agendas" -----------------------------------------------------------------------------

TfAgendasNomed::TfAgendasNomed(QWidget* parent) : QDialog(parent) {
  setObjectName("TfAgendasNomed");
  setWindowTitle(QStringLiteral("Agendas"));

  auto* nota = new QLabel(QStringLiteral("Esta pantalla permite crear agendas que no están asociadas a un médico."), this);
  auto* bar = new QHBoxLayout;
  SbNuevo = MakeToolButton(this, "SbNuevo", QStringLiteral("Nuevo"));
  SbEditar = MakeToolButton(this, "SbEditar", QStringLiteral("Editar"));
  SbBorrar = MakeToolButton(this, "SbBorrar", QStringLiteral("Eliminar"));
  SbTodas = MakeToolButton(this, "SbTodas", QStringLiteral("Todas"), true);
  SbMedicos = MakeToolButton(this, "SbMedicos", QStringLiteral("Agendas de Médicos"), true);
  SbOtras = MakeToolButton(this, "SbOtras", QStringLiteral("Otras agendas"), true);
  SbSalir = MakeToolButton(this, "SbSalir", QStringLiteral("Salir"));
  for (QToolButton* b : {SbNuevo, SbEditar, SbBorrar}) bar->addWidget(b);
  bar->addSpacing(24);
  for (QToolButton* b : {SbTodas, SbMedicos, SbOtras}) bar->addWidget(b);
  bar->addStretch();
  bar->addWidget(SbSalir);

  DBGrid1 = Named(new QTableWidget(0, 3, this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Tipo"), QStringLiteral("Nombre"), QStringLiteral("Especialidad")});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setColumnWidth(0, 40);
  DBGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  DBGrid1->setColumnWidth(2, 220);
  DBGrid1->installEventFilter(this);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(nota);
  lay->addLayout(bar);
  lay->addWidget(DBGrid1, 1);
  resize(640, 440);

  connect(SbNuevo, &QToolButton::clicked, this, [this] { Guarded([this] { SbNuevoClick(); }); });
  connect(SbEditar, &QToolButton::clicked, this, [this] { Guarded([this] { SbEditarClick(); }); });
  connect(SbBorrar, &QToolButton::clicked, this, [this] { Guarded([this] { SbBorrarClick(); }); });
  connect(SbSalir, &QToolButton::clicked, this, &QDialog::reject);
  connect(SbTodas, &QToolButton::clicked, this, [this] { Guarded([this] { SetFiltro(QStringLiteral("T")); }); });
  connect(SbMedicos, &QToolButton::clicked, this, [this] { Guarded([this] { SetFiltro(QStringLiteral("M")); }); });
  connect(SbOtras, &QToolButton::clicked, this, [this] { Guarded([this] { SetFiltro(QStringLiteral("G")); }); });
  connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { Guarded([this] { SbEditarClick(); }); });

  TklFormUtils fu(FormsIniPath());
  fu.LoadFormPosition(this, 1);
  fu.LoadGridColumns(this, DBGrid1, 1);
  // The first load uses the default filter "G".
  Guarded([this] { SetFiltro(filtro_); });
}

TfAgendasNomed::~TfAgendasNomed() = default;

// Exactly one of the three buttons ends up down for "T", "M" or "G". Any other code leaves all
// three up and is still passed to Lista.
void TfAgendasNomed::SetFiltro(const QString& filtro) {
  filtro_ = filtro;
  SetButtonDown(SbTodas, filtro == QLatin1String("T"));
  SetButtonDown(SbMedicos, filtro == QLatin1String("M"));
  SetButtonDown(SbOtras, filtro == QLatin1String("G"));
  Recargar();
}

// Rebuilds every row from a fresh list. Type "M" gets the home icon and the "Médico" tooltip; any
// other type gets the file icon. Row 0 is selected first and then id when nonzero. For example,
// Recargar(17) selects agenda 17, but under filter "M" an agenda without type "M" stays unselected
// and row 0 remains.
void TfAgendasNomed::Recargar(int id) {
  filas_ = TdmAgendas::Lista(filtro_);
  DBGrid1->setRowCount(int(filas_.size()));
  const QIcon medico = style()->standardIcon(QStyle::SP_DirHomeIcon), otra = style()->standardIcon(QStyle::SP_FileIcon);
  for (int r = 0; r < filas_.size(); ++r) {
    const TdmAgendas::FilaMedico& f = filas_[r];
    auto* tipo = new QTableWidgetItem(f.tipo == QLatin1String("M") ? medico : otra, QString());
    tipo->setToolTip(f.tipo == QLatin1String("M") ? QStringLiteral("Médico") : QStringLiteral("Agenda"));
    DBGrid1->setItem(r, 0, tipo);
    DBGrid1->setItem(r, 1, new QTableWidgetItem(f.nombre));
    DBGrid1->setItem(r, 2, new QTableWidgetItem(f.especialidad));
  }
  if (!filas_.isEmpty()) DBGrid1->selectRow(0);
  if (id != 0) Selecciona(id);
}

void TfAgendasNomed::Selecciona(int id) {
  // With duplicate ids the last match wins; with no match the selection is left unchanged.
  for (int r = 0; r < filas_.size(); ++r)
    if (filas_[r].id == id) DBGrid1->selectRow(r);
}

// Points into filas_, so it is valid only until the next Recargar. It is null when there is no
// current row.
const TdmAgendas::FilaMedico* TfAgendasNomed::Actual() const {
  const int r = DBGrid1->currentRow();
  return r >= 0 && r < filas_.size() ? &filas_[r] : nullptr;
}

void TfAgendasNomed::SbNuevoClick() {
  // Only an administrator gets as far as the editor.
  if (!TdmAgendas::EsAdministrador()) {
    MsgInfo(QStringLiteral("Sólo el administrador puede crear agendas.\n\nInicie sesión como administrador."));
    return;
  }
  TfAgendasNomedIntro d(this);
  d.swAlta = true;
  d.exec();
  if (d.swGuardado) Recargar(d.idAgenda);
}

void TfAgendasNomed::SbEditarClick() {
  const TdmAgendas::FilaMedico* f = Actual();
  if (!f) return;
  QString error;
  // Permission depends on both the id and the type. The editor is pre-filled, and after saving,
  // Recargar keeps the same agenda selected.
  if (!TdmAgendas::PuedeEditar(f->id, f->tipo, &error)) {
    MsgInfo(error);
    return;
  }
  TfAgendasNomedIntro d(this);
  d.swAlta = false;
  d.idAgenda = f->id;
  d.EdNombre->setText(f->nombre);
  d.CbEspecialidad->setCurrentText(f->especialidad);
  d.exec();
  if (d.swGuardado) Recargar(d.idAgenda);
}

void TfAgendasNomed::SbBorrarClick() {
  const TdmAgendas::FilaMedico* f = Actual();
  if (!f) return;
  QString error;
  // After a confirmation that defaults to "No", the list is reloaded whether or not the delete
  // succeeded, and the selection returns to row 0.
  if (!TdmAgendas::PuedeEliminar(&error)) {
    MsgInfo(error);
    return;
  }
  const QString pregunta = QStringLiteral("Si elimina esta agenda se borrarán también todas sus citas.\n\n¿ Seguro que quiere "
                                          "eliminar la agenda %1 ?").arg(f->nombre);
  if (ShowMessage(pregunta, Atencion(), MsgIcon::Warning, mbYes | mbNo, mbNo) != mbYes) return;
  if (!TdmAgendas::EliminaAgenda(f->id, &error)) MsgError(error);
  Recargar();
}

// Runs on every way of closing the dialog, so position and columns are saved before QDialog::done.
void TfAgendasNomed::done(int r) {
  TklFormUtils fu(FormsIniPath());
  fu.SaveFormPosition(this, 1);
  fu.SaveGridColumns(this, DBGrid1, 1);
  QDialog::done(r);
}

bool TfAgendasNomed::eventFilter(QObject* o, QEvent* e) {
  if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    // Keys on the grid go to RunListKey with the new, delete and edit actions in that order. A
    // handled key is consumed; any other key goes to the default filter.
    const bool hecho = RunListKey(key, {[this] { Guarded([this] { SbNuevoClick(); }); },
                                        [this] { Guarded([this] { SbBorrarClick(); }); },
                                        [this] { Guarded([this] { SbEditarClick(); }); }});
    if (hecho) return true;
  }
  return QDialog::eventFilter(o, e);
}
