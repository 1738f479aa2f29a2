/*
 * Patient list window. A grid over TPacientesModel shows the history numbers found by a search,
 * and a toolbar adds, edits, deletes or opens the custom fields of the current patient. Each
 * search builds a TFiltroPac from the search box and the active sort column. It runs on
 * TklIndicePac's index when one exists, otherwise on the server. Moving the current row loads that
 * patient into dmpax->IbdPac, which the actions then read. After a change, the index is updated
 * for that history, the search is rerun and the row is found again.
 */
#include "patients/tfpacientes.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklformutils.h"
#include "patients/patientsresources.h"
#include "patients/tfintrocp.h"
#include "patients/tfpacientes2.h"
#include "patients/tklindicepac.h"
#include "patients/tpacientesmodel.h"

// Points to the open patient window. The constructor sets it, and the destructor clears it only
// while it still points to that window.
TfPacientes* fPacientes = nullptr;

namespace {

// Opens each message about a search text that cannot be used.
const QString kLead = QStringLiteral("La búsqueda se realiza sobre la columna activa.\n\n");

// Pictures for sex, documents, inactive and cancelled patients; masked texts from the model.
class TPacientesDelegate : public QStyledItemDelegate {
 public:
  // The grid is the delegate's Qt parent, so the delegate is deleted with the grid; the model is
  // not owned.
  TPacientesDelegate(TklDBGrid* grid, TPacientesModel* model) : QStyledItemDelegate(grid), model_(model) {}

  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    // Picture columns get empty text, so their cells show only the picture drawn in paint.
    o->text = Text(index);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString field = model_->Campo(index.column());
    // The document column skips the standard painting and fills its own background. Every other
    // cell paints normally, and picture columns then get their icon centred on top.
    if (field == QLatin1String("CALCDOC")) {
      // Highlight when selected, white otherwise.
      const bool selected = option.state & QStyle::State_Selected;
      p->fillRect(option.rect, selected ? option.palette.highlight() : QBrush(Qt::white));
    } else {
      QStyledItemDelegate::paint(p, option, index);
    }
    if (!IsPicture(field)) return;
    const QPixmap pm = Picture(index.row(), field);
    // A null pixmap (no picture for this row) draws nothing, which leaves the cell blank.
    if (!pm.isNull()) p->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, pm.size(), option.rect), pm);
  }

  static bool IsPicture(const QString& f) {
    return f == QLatin1String("SEXO") || f == QLatin1String("CALCDOC") || f == QLatin1String("DESACTIVADO") ||
           f == QLatin1String("LOPDNO");
  }
  QString Text(const QModelIndex& index) const {
    const QString field = model_->Campo(index.column());
    return IsPicture(field) ? QString() : model_->Texto(index.row(), field);
  }

 private:
  QPixmap Picture(int row, const QString& field) const {
    const TFilaPac* f = model_->Fila(row);
    if (!f) return {};
    if (field == QLatin1String("SEXO")) {
      // A cancelled patient's sex is hidden from everyone except the administrator.
      if (!Tdmpax::EsAdministrador() && Tdmpax::Cancelado(f->lopdno)) return {};
      // Trimmed before comparing, so "H " still matches. Values other than H and M show no icon.
      const QString sexo = f->sexo.trimmed();
      if (sexo == QLatin1String("H")) return QPixmap(QStringLiteral(":/patients/icons/male.svg"));
      if (sexo == QLatin1String("M")) return QPixmap(QStringLiteral(":/patients/icons/female.svg"));
      return {};
    }
    if (field == QLatin1String("CALCDOC")) return f->doc ? QPixmap(QStringLiteral(":/patients/icons/document.svg")) : QPixmap();
    // The inactive and LOPD columns show an icon when the trimmed field is S. For example, LOPDNO
    // = "S" gives the cancelled icon and DESACTIVADO = "S" gives the deactivated one.
    if (f->Texto(field).trimmed() == QLatin1String("S"))
      return QPixmap(field == QLatin1String("LOPDNO") ? QStringLiteral(":/patients/icons/cancelled.svg")
                                                      : QStringLiteral(":/patients/icons/deactivated.svg"));
    return {};
  }
  TPacientesModel* model_;
};

}  // namespace

void MsgSinCamposPaciente() {
  MsgInfo(QStringLiteral("No tiene definido ningún campo personalizado de pacientes.\n\nPara definir los campos "
                         "personalizados entre como administrador y vaya a la opción \"Administrador\" -> \"Campos "
                         "personalizados\""));
}

TfPacientes::TfPacientes(QWidget* parent) : QDialog(parent) {
  // The hourglass covers the whole construction, including the first search at the end.
  HourGlass wait;
  setObjectName("TfPacientes");
  setWindowTitle(QStringLiteral("Pacientes"));
  fPacientes = this;
  InitPatientsResources();

  SbNuevo = MakeToolButton(this, "SbNuevo", QStringLiteral("Nuevo"));
  SbEditar = MakeToolButton(this, "SbEditar", QStringLiteral("Editar"));
  SbSalir = MakeToolButton(this, "SbSalir", QStringLiteral("Salir"));
  SbBorrar = MakeToolButton(this, "SbBorrar", QStringLiteral("Borrar"));
  SbCp = MakeToolButton(this, "SbCp", QStringLiteral("C.P."));
  SbCp->setToolTip(QStringLiteral("Campos personalizados"));
  EdBuscar = new QLineEdit(this);
  EdBuscar->setObjectName("EdBuscar");
  EdBuscar->setClearButtonEnabled(false);
  EdBuscar->setMinimumWidth(220);
  SbLimpiar = MakeToolButton(this, "SbLimpiar", QStringLiteral("\u2715"));
  SbLimpiar->setToolTip(QStringLiteral("Limpiar"));
  SbBuscar = MakeToolButton(this, "SbBuscar", QStringLiteral("Buscar"));
  SbBuscar->setToolTip(QStringLiteral("Buscar"));

  auto* bar = new QHBoxLayout;
  for (QToolButton* b : {SbNuevo, SbEditar, SbBorrar, SbCp}) bar->addWidget(b);
  bar->addSpacing(24);
  bar->addWidget(SbLimpiar);
  bar->addWidget(EdBuscar);
  bar->addWidget(SbBuscar);
  bar->addStretch();
  bar->addWidget(SbSalir);

  // Read once. Whether custom patient fields exist decides what SbCpClick does for the life of
  // this window.
  swCpPax = Tdmpax::HayCamposPaciente();
  dmpax = std::make_unique<Tdmpax>();
  // Started before the first search, which uses the index whenever Indice() returns one.
  TklIndicePac::Instancia()->Inicia();
  SortCol.Columnas = TIndicePac::Columnas();
  // The first search runs on the history column, ascending.
  SortCol.ColActiva = QStringLiteral("HISTORIA");
  SortCol.Desc = false;

  DBGrid1 = new TklDBGrid(this);
  DBGrid1->setObjectName("DBGrid1");
  Modelo = new TPacientesModel(this);
  const auto center = Qt::AlignCenter;
  // Thirteen columns, in the order the widths below follow. The field names are the ones the
  // delegate and BuscarPacientes test.
  Modelo->SetColumnas({{"HISTORIA", QStringLiteral("Historia"), Qt::AlignRight | Qt::AlignVCenter},
                                   {"APPNOM", QStringLiteral("Apellidos y nombre")},
                                   {"FNACI", QStringLiteral("F.nacimiento")},
                                   {"SEXO", QStringLiteral("Sexo"), center},
                                   {"DNI", QStringLiteral("DNI")},
                                   {"CALCDOC", QStringLiteral("Doc."), center},
                                   {"DESACTIVADO", QStringLiteral("Inactivo"), center},
                                   {"LOPDNO", QStringLiteral("LOPD"), center},
                                   {"TELEFONO", QStringLiteral("Teléfono")},
                                   {"MOVIL", QStringLiteral("Móvil")},
                                   {"CP", QStringLiteral("C.P.")},
                                   {"POBLACION", QStringLiteral("Población")},
                                   {"PROVINCIA", QStringLiteral("Provincia")}});
  DBGrid1->setModel(Modelo);
  // Every change of current row loads that patient into dmpax, so the toolbar acts on the
  // highlighted row.
  connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { CargaActual(); });
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  delegate_ = new TPacientesDelegate(DBGrid1, Modelo);
  DBGrid1->setItemDelegate(delegate_);
  const int widths[] = {70, 260, 90, 40, 90, 40, 55, 45, 100, 100, 55, 150, 120};
  // Set before the saved grid columns are loaded below.
  for (int c = 0; c < 13; ++c) DBGrid1->setColumnWidth(c, widths[c]);
  // Both filters route Return and Enter through eventFilter.
  DBGrid1->installEventFilter(this);
  EdBuscar->installEventFilter(this);
  connect(DBGrid1, &TklDBGrid::doubleClicked, this, [this] { SbEditarClick(); });

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(bar);
  lay->addWidget(DBGrid1, 1);
  resize(1000, 600);

  connect(SbNuevo, &QToolButton::clicked, this, [this] { SbNuevoClick(); });
  connect(SbEditar, &QToolButton::clicked, this, [this] { SbEditarClick(); });
  connect(SbBorrar, &QToolButton::clicked, this, [this] { SbBorrarClick(); });
  connect(SbCp, &QToolButton::clicked, this, [this] { SbCpClick(); });
  connect(SbSalir, &QToolButton::clicked, this, &QDialog::reject);
  connect(SbBuscar, &QToolButton::clicked, this, [this] { BuscarPacientes(); });
  connect(SbLimpiar, &QToolButton::clicked, this, [this] {
    EdBuscar->clear();
    BuscarPacientes();
  });
  ForceEditCase(EdBuscar, true);

  TklFormUtils fu(FormsIniPath());
  fu.LoadFormPosition(this, 0);
  fu.LoadGridColumns(this, DBGrid1, 1);

  CargaSegurosTarifas();
  SortCol.ResaltaSortCol(DBGrid1);
  // The callback clears the search text before searching again. The text's meaning depends on the
  // active column: a history number, a date or a substring.
  SortCol.Conecta(DBGrid1, [this] {
    EdBuscar->clear();
    BuscarPacientes();
  });
  BuscarPacientes();
}

TfPacientes::~TfPacientes() {
  if (fPacientes == this) fPacientes = nullptr;
}

void TfPacientes::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  DBGrid1->setFocus();
  // Once the window is on screen.
  QTimer::singleShot(0, this, [this] {
    // No empty-file warning when the list is empty only because of a search text.
    if (!HayPaciente() && EdBuscar->text().isEmpty()) MsgSinPacientes();
  });
}

void TfPacientes::MsgSinPacientes() {
  MsgInfo(QStringLiteral("No tiene ningún paciente.\nPara introducir un paciente haga clic en el botón \"Nuevo\"."));
}

void TfPacientes::CargaSegurosTarifas() { dmpax->CargaSegurosTarifas(); }

bool TfPacientes::BuscarPacientes() {
  const QString texto = EdBuscar->text().trimmed();
  // Written back trimmed, so the box shows exactly what was searched.
  EdBuscar->setText(texto);
  TFiltroPac f;
  f.col = SortCol.ColActiva.toUpper();
  f.desc = SortCol.Desc;
  // A column that cannot be searched leaves the grid unchanged and returns false.
  if (!SortCol.EsColOrdenable(f.col)) return false;
  // With empty text, only the column and direction are set.
  if (!texto.isEmpty()) {
    if (f.col == QLatin1String("HISTORIA")) {
      bool ok = false;
      // Needs a whole number: "123" filters on history 123, while "12a" is refused with a message.
      f.historia = texto.toInt(&ok);
      if (!ok) {
        MsgInfo(kLead + texto + QStringLiteral(" no es un nº de historia válido."));
        return false;
      }
      f.tipo = TFiltroPac::Tipo::Historia;
    } else if (f.col == QLatin1String("FNACI")) {
      f.fecha = StrToDateDmy(texto);
      // A text that converts to the zero date is refused.
      if (Tdmpax::EsFechaCero(f.fecha)) {
        MsgInfo(kLead + texto + QStringLiteral(" no es una fecha válida.\nIntroduzca una fecha en formato dd/mm/aaaa"));
        return false;
      }
      f.tipo = TFiltroPac::Tipo::Fecha;
    } else {
      // Other columns keep the rows whose value contains the text.
      f.tipo = TFiltroPac::Tipo::Contiene;
      f.texto = texto;
    }
  }
  {
    HourGlass wait;
    const TIndicePac* ix = TklIndicePac::Instancia()->Indice();
    // With no index loaded, the search goes to the server over Tdm->Ibt.
    Modelo->SetClaves(ix ? ix->Busca(f) : TIndicePac::BuscaServidor(f, Tdm->Ibt));
    // CargaActual runs even with no rows, so dmpax follows the new result.
    if (HayPaciente()) DBGrid1->setCurrentIndex(Modelo->index(0, 0));
    CargaActual();
  }
  RefrescaScrollGrid(DBGrid1);
  return true;
}

bool TfPacientes::HayPaciente() const { return Modelo->rowCount() > 0; }

int TfPacientes::HistoriaActual() const {
  const QModelIndex i = DBGrid1->currentIndex();
  // 0 stands for "no current row" and is passed on as such to AbrePaciente.
  return i.isValid() ? Modelo->Clave(i.row()) : 0;
}

void TfPacientes::CargaActual() {
  const int h = HistoriaActual();
  db::DataSet& ds = dmpax->IbdPac;
  // Skips reopening when dmpax already browses this history. History 0 is always reopened, as is a
  // dataset in edit.
  if (ds.Active() && !ds.IsEmpty() && ds.State() == db::DsState::Browse && ds.FieldByName("HISTORIA").AsInt() == h &&
      h != 0)
    return;
  try {
    // A failure is reported but not thrown on, so callers check the dataset themselves afterwards.
    dmpax->AbrePaciente(h);
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
  }
}

bool TfPacientes::PuedeAcceder() {
  // Reads the patient now in dmpax, so callers run CargaActual first. The administrator passes
  // even for cancelled patients.
  if (Tdmpax::EsAdministrador() || !Tdmpax::Cancelado(dmpax->IbdPac.FieldByName("LOPDNO").AsString())) return true;
  MsgInfo(QStringLiteral("Este paciente ha solicitado la cancelación de sus datos.\nSólo el administrador puede "
                         "acceder a ellos."));
  return false;
}

bool TfPacientes::LocalizaHistoria(int historia) {
  // False when the history is not in the current result, for example when the search text filters
  // it out.
  const int row = Modelo->FilaDeClave(historia);
  if (row < 0) return false;
  // Keeps the current column (0 if none) and changes only the row.
  DBGrid1->setCurrentIndex(Modelo->index(row, std::max(0, DBGrid1->currentIndex().column())));
  DBGrid1->scrollTo(DBGrid1->currentIndex());
  CargaActual();
  return true;
}

QString TfPacientes::TextoCelda(int row, int column) const {
  // delegate_ is the TPacientesDelegate made in the constructor, which makes this cast valid. The
  // text matches what the grid shows, with empty text for pictures.
  auto* d = static_cast<TPacientesDelegate*>(delegate_);
  return d->Text(Modelo->index(row, column));
}

void TfPacientes::SbNuevoClick() {
  int historia = 0;
  {
    // Scoped so the editor is destroyed before the index and the list are refreshed.
    TfPacientes2 ed(*dmpax, this);
    ed.setWindowTitle(QStringLiteral("Nuevo paciente"));
    ed.swAlta = true;
    ed.exec();
    // A cleared swAlta after exec means a patient was added. Its history is read now, before
    // BuscarPacientes can load another patient into dmpax.
    if (!ed.swAlta) historia = dmpax->IbdPac.FieldByName("HISTORIA").AsInt();
  }
  // Only this history is updated in the index. The new row becomes current if the search text lets
  // it through.
  if (historia) TklIndicePac::Instancia()->Actualiza({historia});
  BuscarPacientes();
  if (historia) LocalizaHistoria(historia);
  DBGrid1->setFocus();
}

void TfPacientes::SbEditarClick() {
  CargaActual();
  db::DataSet& ds = dmpax->IbdPac;
  // Does nothing without a loaded patient, or when access is refused.
  if (!ds.Active() || ds.IsEmpty() || !PuedeAcceder()) return;
  bool modificado = false;
  // Taken before the editor opens, because the refresh afterwards may load another row into dmpax.
  const int historia = ds.FieldByName("HISTORIA").AsInt();
  {
    TfPacientes2 ed(*dmpax, this);
    ed.setWindowTitle(QStringLiteral("Editar paciente"));
    ed.swAlta = false;
    ed.exec();
    modificado = ed.swModificado;
  }
  // Unchanged: no index update and no new search.
  if (!modificado) return DBGrid1->setFocus();
  TklIndicePac::Instancia()->Actualiza({historia});
  // Relocates only if the search ran; a refused search text leaves the grid as it was.
  if (BuscarPacientes()) LocalizaHistoria(historia);
  DBGrid1->setFocus();
}

void TfPacientes::SbCpClick() {
  CargaActual();
  db::DataSet& ds = dmpax->IbdPac;
  if (!ds.Active() || ds.IsEmpty()) return;
  // Checked before access, so a missing custom-field setup is reported even for cancelled
  // patients.
  if (!swCpPax) {
    MsgSinCamposPaciente();
    return;
  }
  if (!PuedeAcceder()) return;
  TfIntrocp cp(this);
  cp.setWindowTitle(QStringLiteral("Campos personalizados de ") + ds.FieldByName("APPNOM").AsString());
  cp.FiltroTabla = QStringLiteral("HIST");
  cp.ParamId1 = ds.FieldByName("HISTORIA").AsInt();
  cp.exec();
}

void TfPacientes::SbBorrarClick() {
  CargaActual();
  db::DataSet& ds = dmpax->IbdPac;
  if (!ds.Active() || ds.IsEmpty()) {
    MsgSinPacientes();
    return;
  }
  if (!PuedeAcceder()) return;
  const int historia = ds.FieldByName("HISTORIA").AsInt();
  const QString appnom = ds.FieldByName("APPNOM").AsString();
  auto msgVisitas = [&](int n) {
    MsgAtencion(QStringLiteral("Este paciente tiene %1 visita(s)\n\ny por lo tanto no se puede borrar").arg(n));
  };
  // A patient with visits cannot be deleted. This is checked before asking for confirmation.
  const int visitas = Tdmpax::CuentaVisitas(historia);
  if (visitas > 0) {
    msgVisitas(visitas);
    return;
  }
  // No is the default answer, so an accidental Enter keeps the patient.
  if (MsgAtencionPregunta(
          QStringLiteral("Si borra un paciente también se borrarán TODOS sus documentos.\n\n¡¡¡ Este proceso es "
                         "IRREVERSIBLE !!!\n\n¿ Desea borrar este paciente ?"),
          mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  int visitasAhora = 0;
  Tdmpax::Borrado r;
  {
    HourGlass wait;
    // visitasAhora carries the count reported with the ConVisitas outcome, which is shown after
    // the refresh.
    r = Tdmpax::BorraPaciente(historia, appnom, &error, &visitasAhora);
  }
  // The index is updated whenever the patient row was deleted, whether or not its documents were.
  if (r == Tdmpax::Borrado::Hecho || r == Tdmpax::Borrado::SinDocumentos)
    TklIndicePac::Instancia()->Actualiza({historia});
  // CargaSegurosTarifas and the search run on every outcome, before any message is shown.
  CargaSegurosTarifas();
  BuscarPacientes();
  if (r == Tdmpax::Borrado::ConVisitas) msgVisitas(visitasAhora);
  if (r == Tdmpax::Borrado::Fallo)
    ShowMessage(QStringLiteral("Ha ocurrido el siguiente error al borrar el paciente:\n\n") + error,
                QStringLiteral("Error"), MsgIcon::Error);
  if (r == Tdmpax::Borrado::SinDocumentos)
    MsgAtencion(QStringLiteral("Se ha borrado el paciente, pero no se han podido borrar sus documentos:\n\n") + error);
}

bool TfPacientes::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    // The key is consumed, so Return and Enter do not also reach the dialog's default button.
    if (o == EdBuscar && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      BuscarPacientes();
      return true;
    }
    // In the grid, Return and Enter open the editor, as a double click does.
    if (o == DBGrid1 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      SbEditarClick();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TfPacientes::done(int r) {
  {
    HourGlass wait;
    // ReleaseMain and ReleaseDocs both run before the layout is saved and the dialog closes.
    Guarded(ReleaseMain);
    Guarded(ReleaseDocs);
    TklFormUtils fu(FormsIniPath());
    // Window position goes to slot 0 and grid columns to slot 1, the same slots the constructor
    // reads.
    fu.SaveFormPosition(this, 0);
    fu.SaveGridColumns(this, DBGrid1, 1);
  }
  QDialog::done(r);
}
