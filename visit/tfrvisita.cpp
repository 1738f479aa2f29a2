/*
 * The visit page of the visit window. It holds data-bound editors for the visit (dm_.IbdVisitas)
 * and the patient (dm_.IbdPac), a grid of the patient's visits (dm_.IbqVisitas), the photo, and
 * buttons for labels, custom fields, SMS and the LOPD file. The constructor stores every bound
 * editor's data link in links_, so EscribePendientes can post typed text before validating,
 * printing or reading a field. CargaListas fills the doctor and insurer lists, and Muestra
 * refreshes the derived texts after a visit is loaded. Leaving the history editor runs
 * DbEdHistoriaExit, which opens the patient or appends a new one. Choosing an insurer cascades
 * through CbSegurosSelect and CbTarifasSelect to decide which tariff and copay controls are shown
 * and which fields are reset.
 */
#include "visit/tfrvisita.h"

#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "core/comms/tfsmsuno.h"
#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/doors.h"
#include "core/filedialogs.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/imagehelpers.h"
#include "core/msgbox.h"
#include "core/report/labels.h"
#include "core/syshelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/visitregistry.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbcontrols.h"
#include "core/widgets/tkldbedfecha.h"
#include "core/widgets/tkldbeditnum.h"
#include "core/widgets/tkldbgrid.h"
#include "visit/herramientasvisita.h"
#include "visit/tdmv.h"
#include "visit/tfagbrowse.h"

namespace {

// Shared by ImageFoto and ImageSinFoto, since a click on either opens the photo picker through
// eventFilter.
const QString kHintFoto = QStringLiteral("Haga clic aqui para cambiar la foto");
const QColor kVisitaActual(0xA6, 0xCA, 0xF0);  // sky blue
// CreaHerramientas sets the label panel's minimum width to twice this plus the 2-pixel gap.
// ColocaBotonesEtiquetas never makes a label button narrower than this.
constexpr int kAnchoEtiqueta = 105;  // the narrowest a label button gets

// A date counts as missing when the field is null, does not hold a valid date, or holds the
// particular date tested here. ValidaVisita applies it to both the visit date and the birth date.
bool FechaVacia(db::DsField f) { return f.IsNull() || !f.AsDate().isValid() || f.AsDate() == QDate(1899, 12, 30); }

// Sets the object name and returns the same pointer with its own type, so a widget can be created,
// named and stored in one expression.
template <class W>
W* Nombra(W* w, const char* name) {
  w->setObjectName(QString::fromUtf8(name));
  return w;
}

// A grey head and shoulders on a light background, for a patient without photo.
QPixmap SinFoto(const QSize& size) {
  QPixmap p(size);
  p.fill(QColor(0xF0, 0xF0, 0xF0));
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(0xB8, 0xB8, 0xB8));
  const double w = size.width(), h = size.height();
  g.drawEllipse(QPointF(w / 2, h * 0.38), w * 0.2, w * 0.2);
  g.drawChord(QRectF(w * 0.15, h * 0.62, w * 0.7, h * 0.7), 0, 180 * 16);
  return p;
}

// Only a left-button release counts. eventFilter consumes these events on the labels that act as
// links.
bool Clic(QEvent* e) {
  return e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
}

// Sky blue for the visit shown; red doctor names for visits of other doctors.
class TVisitasDelegate : public QStyledItemDelegate {
 public:
  TVisitasDelegate(TfrVisita* w, Tdmv& dm, QObject* parent) : QStyledItemDelegate(parent), w_(w), dm_(dm) {}
  // Runs for every painted cell. Rows past the dataset's RecordCount, or any row while the dataset
  // is closed, keep the default look.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    if (index.column() == 0) o->text = o->text.left(10);  // the day: its column has no room for the time
    db::DataSet& ds = dm_.IbqVisitas;
    if (!ds.Active() || index.row() >= ds.RecordCount()) return;
    // The ID is looked up by field name on every call and compared with the loaded visit, so
    // Muestra only needs to repaint the viewport for the highlight to move.
    const int id = ds.RowValue(index.row(), ds.FieldIndex(QStringLiteral("ID"))).toInt();
    o->backgroundBrush = id == dm_.IdVisita() ? QBrush(kVisitaActual) : o->palette.base();
    // The red ink applies only to the doctor column and only while CbMisVisitas is unchecked; with
    // it checked, no row is reddened whatever its doctor.
    if (index.column() == 4 && !w_->CbMisVisitas->isChecked() &&
        ds.RowValue(index.row(), ds.FieldIndex(QStringLiteral("MEDICO"))).toInt() != Tdmv::UsuarioId())
      o->palette.setColor(QPalette::Text, Qt::red);
  }

 private:
  TfrVisita* w_;
  Tdmv& dm_;
};

}  // namespace

// Builds every control, then the layout, then the signal connections. Each data-bound editor's
// DataLink is pushed into links_ here, and EscribePendientes relies on that list being complete.
TfrVisita::TfrVisita(Tdmv& dm, QWidget* parent) : QWidget(parent), dm_(dm) {
  QWidget* page = this;
  db::DataSet* vis = &dm_.IbdVisitas;
  db::DataSet* pac = &dm_.IbdPac;
  // Creates a TklDBEdit bound to a field of ds, registers its link and hands it back as a
  // QLineEdit. forceCase is passed through unchanged; the calls below use 1, 0 and -1.
  const auto edit = [&](const char* name, db::DataSet* ds, const char* field, int forceCase = 0) {
    auto* e = Nombra(new TklDBEdit(page, ds, QString::fromUtf8(field), forceCase), name);
    links_.push_back(&e->DataLink());
    return static_cast<QLineEdit*>(e);
  };
  // Not bound to a field: Muestra fills it. eventFilter emits SalidaIdVisita on its focus-out only
  // while it is enabled, and this constructor leaves it disabled.
  DbEdIdVisita = Nombra(new QLineEdit(page), "DbEdIdVisita");
  DbEdIdVisita->setEnabled(false);
  DbEdIdVisita->setMaximumWidth(90);
  klDBEdFecha2 = Nombra(new TklDBEdFecha(page), "klDBEdFecha2");
  klDBEdFecha2->SetDataSource(vis);
  klDBEdFecha2->SetDataField(QStringLiteral("FECHA"));
  links_.push_back(&klDBEdFecha2->DataLink());
  // Not bound either: LeeHora parses it on focus-out and writes the time through dm_.SetHora, and
  // PonHora writes it back as HH:mm.
  DtpHora = Nombra(new QLineEdit(page), "DtpHora");
  DtpHora->setMaximumWidth(60);
  DtpHora->setInputMask(QString());
  auto* medico = new TklDBLookupCombo(page, vis, QStringLiteral("MEDICO"));
  links_.push_back(&medico->DataLink());
  // Stored under the TklComboBox type so that CargaMedicos can Zap, LoadInt and SetKeyInt on it
  // like the other lists.
  DbLcbVisitaMedico = Nombra(static_cast<TklComboBox*>(medico), "DbLcbVisitaMedico");
  DbEdHistoria = Nombra(new TklDBEditNum(page), "DbEdHistoria");
  DbEdHistoria->SetDataSource(vis);
  DbEdHistoria->SetDataField(QStringLiteral("HISTORIA"));
  DbEdHistoria->setMaximumWidth(90);
  links_.push_back(&DbEdHistoria->DataLink());
  SbBuscar = MakeToolButton(page, "SbBuscar", QStringLiteral("..."));
  SbBuscar->setToolTip(QStringLiteral("Buscar paciente"));
  // Hidden until DbEdHistoriaExit or AjustaNombresTrasCarga allows history changes; clicking it
  // re-enables the locked name editors.
  BbModHist = MakePushButton(page, "BbModHist", QStringLiteral("Editar datos de la historia"));
  BbModHist->hide();
  DbEdNombre = edit("DbEdNombre", pac, "NOMBRE", 1);
  DbEdApp1 = edit("DbEdApp1", pac, "APP1", 1);
  DbEdApp2 = edit("DbEdApp2", pac, "APP2", 1);
  klDBEdFecNac = Nombra(new TklDBEdFecha(page), "klDBEdFecNac");
  klDBEdFecNac->SetDataSource(pac);
  klDBEdFecNac->SetDataField(QStringLiteral("FNACI"));
  links_.push_back(&klDBEdFecNac->DataLink());
  LbEdad = Nombra(new QLabel(page), "LbEdad");
  DbEdDni = edit("DbEdDni", pac, "DNI", 1);
  auto* sexo = new TklDBComboBox(page, pac, QStringLiteral("SEXO"), {QStringLiteral("H"), QStringLiteral("M")});
  auto* gs1 = new TklDBComboBox(page, pac, QStringLiteral("GS1"), {QStringLiteral("A "), QStringLiteral("B "), QStringLiteral("AB"),
                                              QStringLiteral("O ")});
  auto* gs2 = new TklDBComboBox(page, pac, QStringLiteral("GS2"), {QStringLiteral("+"), QStringLiteral("-")});
  for (TklDBComboBox* l : {sexo, gs1, gs2}) links_.push_back(&l->DataLink());
  DbCbSexo = Nombra(static_cast<QComboBox*>(sexo), "DbCbSexo");
  DbCbGs1 = Nombra(static_cast<QComboBox*>(gs1), "DbCbGs1");
  DbCbGs2 = Nombra(static_cast<QComboBox*>(gs2), "DbCbGs2");
  DbEdProfesion = edit("DbEdProfesion", pac, "PROFESION", 1);
  DbEdDireccion = edit("DbEdDireccion", pac, "DIRECCION", 1);
  DbEdDireccion2 = edit("DbEdDireccion2", pac, "DIRECCION2", 1);
  DbEdCp = edit("DbEdCp", pac, "CP");
  DbEdPoblacion = edit("DbEdPoblacion", pac, "POBLACION", 1);
  DbCbProvincia = edit("DbCbProvincia", pac, "PROVINCIA", 1);
  DbEdTelefono = edit("DbEdTelefono", pac, "TELEFONO");
  DbEdMovil = edit("DbEdMovil", pac, "MOVIL");
  DbEdEmail = edit("DbEdEmail", pac, "EMAIL", -1);
  LbSeguro = new QLabel(QStringLiteral("Seguro"), page);
  // Not data-bound: CbSegurosSelect copies between this combo and the visit's SEGURO field in both
  // directions.
  CbSeguros = Nombra(new TklComboBox(page), "CbSeguros");
  LbTarifa = Nombra(new QLabel(QStringLiteral("Baremo"), page), "LbTarifa");
  CbTarifas = Nombra(new TklComboBox(page), "CbTarifas");
  LbPoliza = new QLabel(QStringLiteral("Póliza"), page);
  DbEdPoliza = edit("DbEdPoliza", vis, "POLIZA");
  LbCopago = Nombra(new QLabel(QStringLiteral("Copago"), page), "LbCopago");
  CbCopago = Nombra(new TklComboBox(page), "CbCopago");
  LbCopagoPoliza = Nombra(new QLabel(QStringLiteral("Póliza"), page), "LbCopagoPoliza");
  DbEdCopagoPoliza = edit("DbEdCopagoPoliza", vis, "COPAGOPOLIZA");
  // The tariff and copay controls start hidden; CbSegurosSelect and CbTarifasSelect show them when
  // the chosen insurer or tariff calls for them.
  for (QWidget* w : std::initializer_list<QWidget*>{LbTarifa, CbTarifas, LbCopago, CbCopago, LbCopagoPoliza,
                                                    DbEdCopagoPoliza})
    w->hide();
  DbEdMotivoc = edit("DbEdMotivoc", vis, "MOTIVOC");
  auto* lopd = new TklDBCheckBox(
      QStringLiteral("Ha firmado el consentimiento para recabar sus datos en cumplimiento de la LOPD"), page, pac,
      QStringLiteral("LOPD"));
  links_.push_back(&lopd->DataLink());
  DbCbLopd = Nombra(static_cast<QCheckBox*>(lopd), "DbCbLopd");
  // Same fixed size as ImageSinFoto; MuestraFoto keeps exactly one of the two visible.
  ImageFoto = Nombra(new QLabel(page), "ImageFoto");
  ImageFoto->setFixedSize(110, 130);
  ImageFoto->setScaledContents(true);
  ImageFoto->hide();
  // Must run before the layout below, which places PanelEtiquetas, ImageSinFoto, LbEmail,
  // LbEdadTitulo, BbEnviarSms, BbVerSms and BbLopd, all created there.
  CreaHerramientas();

  auto* g = new QGridLayout;
  int r = 0;
  // Adds a caption in column 0 and the widgets, left-packed, in column 1, then moves r on to the
  // next row.
  const auto fila = [&](const QString& caption, std::initializer_list<QWidget*> ws) {
    g->addWidget(new QLabel(caption, page), r, 0);
    auto* h = new QHBoxLayout;
    for (QWidget* w : ws) h->addWidget(w);
    h->addStretch();
    g->addLayout(h, r++, 1);
  };
  fila(QStringLiteral("Nº Visita"), {DbEdIdVisita});
  fila(QStringLiteral("Fecha"), {klDBEdFecha2, new QLabel(QStringLiteral("Hora"), page), DtpHora});
  fila(QStringLiteral("Médico"), {DbLcbVisitaMedico});
  DbLcbVisitaMedico->setMinimumWidth(260);
  fila(QStringLiteral("Historia"), {DbEdHistoria, SbBuscar, BbModHist});
  fila(QStringLiteral("Nombre"), {DbEdNombre});
  fila(QStringLiteral("1º Apellido"), {DbEdApp1});
  fila(QStringLiteral("2º Apellido"), {DbEdApp2});
  for (QLineEdit* e : {DbEdNombre, DbEdApp1, DbEdApp2}) e->setMinimumWidth(260);
  fila(QStringLiteral("F.Nacimiento"), {klDBEdFecNac, LbEdadTitulo, LbEdad});
  fila(QStringLiteral("DNI"), {DbEdDni, new QLabel(QStringLiteral("Sexo"), page), DbCbSexo,
                               new QLabel(QStringLiteral("Gr."), page), DbCbGs1, new QLabel(QStringLiteral("Rh"), page),
                               DbCbGs2});
  fila(QStringLiteral("Profesión"), {DbEdProfesion});
  fila(QStringLiteral("Dirección"), {DbEdDireccion});
  fila(QString(), {DbEdDireccion2});
  for (QLineEdit* e : {DbEdProfesion, DbEdDireccion, DbEdDireccion2}) e->setMinimumWidth(360);
  fila(QStringLiteral("CP"), {DbEdCp, new QLabel(QStringLiteral("Población"), page), DbEdPoblacion,
                              new QLabel(QStringLiteral("Provincia"), page), DbCbProvincia});
  DbEdCp->setMaximumWidth(70);
  fila(QStringLiteral("Teléfono"), {DbEdTelefono, new QLabel(QStringLiteral("Móvil"), page), DbEdMovil, BbEnviarSms,
                                    BbVerSms});
  // The e-mail has a row of its own: beside the phones the page was wider than a 1024-pixel screen.
  g->addWidget(LbEmail, r, 0);
  {
    auto* h = new QHBoxLayout;
    h->addWidget(DbEdEmail);
    h->addStretch();
    g->addLayout(h, r++, 1);
  }
  DbEdEmail->setMinimumWidth(360);
  // Built by hand rather than with fila because the caption is the member LbSeguro and not a new
  // label.
  g->addWidget(LbSeguro, r, 0);
  {
    auto* h = new QHBoxLayout;
    CbSeguros->setMinimumWidth(220);
    for (QWidget* w : std::initializer_list<QWidget*>{CbSeguros, LbTarifa, CbTarifas}) h->addWidget(w);
    h->addStretch();
    g->addLayout(h, r++, 1);
  }
  // Same pattern: the member LbPoliza is the caption, and the copay controls share its row.
  g->addWidget(LbPoliza, r, 0);
  {
    auto* h = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{DbEdPoliza, LbCopago, CbCopago, LbCopagoPoliza,
                                                      DbEdCopagoPoliza})
      h->addWidget(w);
    h->addStretch();
    g->addLayout(h, r++, 1);
  }
  fila(QStringLiteral("Motivo cons."), {DbEdMotivoc});
  DbEdMotivoc->setMinimumWidth(500);
  {
    auto* h = new QHBoxLayout;
    h->addWidget(DbCbLopd);
    h->addWidget(BbLopd);
    h->addStretch();
    // The LOPD check box and its button span both grid columns.
    g->addLayout(h, r++, 0, 1, 2);
  }
  // Stretching the empty row after the last one keeps the fields packed at the top.
  g->setRowStretch(r, 1);

  // Right column: photo, the patient's visits, audit and security.
  auto* gbVisitas = new QGroupBox(QStringLiteral(" Visitas de este paciente "), page);
  // Bound to the query of the patient's visits, not to IbdVisitas. Five columns: date, the years,
  // months and days gone since, and the doctor.
  DbGridVisitas = Nombra(new TklDBGrid(gbVisitas), "DbGridVisitas");
  DbGridVisitas->SetDataSource(&dm_.IbqVisitas);
  DbGridVisitas->DataModel()->SetColumns({{QStringLiteral("FECHA"), QStringLiteral("Fecha")},
                                          {QStringLiteral("CALCANOS"), QStringLiteral("A")},
                                          {QStringLiteral("CALCMESES"), QStringLiteral("M")},
                                          {QStringLiteral("CALCDIAS"), QStringLiteral("D")},
                                          {QStringLiteral("CALCMEDICO"), QStringLiteral("Medico")}});
  DbGridVisitas->verticalHeader()->hide();
  // Columns 0 to 3 are sized from sample text; column 4 is left to ColocaLista, which gives it the
  // remaining width.
  for (int c = 0; c < 4; ++c) DbGridVisitas->setColumnWidth(c, AnchoVisitas(c));
  DbGridVisitas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DbGridVisitas->setItemDelegate(new TVisitasDelegate(this, dm_, DbGridVisitas));
  // eventFilter shows the column hints from the viewport's ToolTip events.
  DbGridVisitas->viewport()->installEventFilter(this);
  DbGridVisitas->setMouseTracking(true);
  CbMisVisitas = Nombra(new QCheckBox(QStringLiteral("Mostrar únicamente mis visitas"), gbVisitas), "CbMisVisitas");
  auto* vv = new QVBoxLayout(gbVisitas);
  vv->addWidget(DbGridVisitas, 1);
  vv->addWidget(CbMisVisitas);
  LbIns = Nombra(new QLabel(page), "LbIns");
  LbMod = Nombra(new QLabel(page), "LbMod");
  PanelSeguridad = Nombra(new QFrame(page), "PanelSeguridad");
  PanelSeguridad->setToolTip(QStringLiteral("Configuración de seguridad"));
  auto* vs = new QVBoxLayout(PanelSeguridad);
  LbNoBorrar = Nombra(new QLabel(QStringLiteral("Esta visita no se puede borrar"), PanelSeguridad), "LbNoBorrar");
  LbNoModificar =
      Nombra(new QLabel(QStringLiteral("Esta visita no se puede modificar"), PanelSeguridad), "LbNoModificar");
  LbObsNoModificar = Nombra(
      new QLabel(QStringLiteral("Las observaciones de esta visita no se pueden modificar"), PanelSeguridad),
      "LbObsNoModificar");
  LbDocNoBorrar = Nombra(
      new QLabel(QStringLiteral("Probablemente algunos documentos de esta visita no se puedan borrar"), PanelSeguridad),
      "LbDocNoBorrar");
  // The lock notices start hidden; AplicaSeguridad shows those that apply, and the panel only when
  // at least one does.
  for (QLabel* l : {LbNoBorrar, LbNoModificar, LbObsNoModificar, LbDocNoBorrar}) {
    l->setStyleSheet(QStringLiteral("color: #B00000;"));
    l->hide();
    vs->addWidget(l);
  }
  PanelSeguridad->hide();
  auto* derecha = new QVBoxLayout;
  derecha->addWidget(ImageFoto, 0, Qt::AlignHCenter);
  derecha->addWidget(ImageSinFoto, 0, Qt::AlignHCenter);
  derecha->addWidget(PanelEtiquetas);
  derecha->addWidget(gbVisitas, 1);
  derecha->addWidget(LbIns);
  derecha->addWidget(LbMod);
  derecha->addWidget(PanelSeguridad);
  auto* h = new QHBoxLayout(page);
  // The form takes three fifths of the width and the right column two fifths.
  h->addLayout(g, 3);
  h->addLayout(derecha, 2);

  connect(BbModHist, &QPushButton::clicked, this, [this] { BbModHistClick(); });
  // true marks a user choice, so the handlers write the combo into the visit instead of reading
  // the combo from it.
  connect(CbSeguros, &TklComboBox::OnSelect, this, [this] { CbSegurosSelect(true); });
  connect(CbTarifas, &TklComboBox::OnSelect, this, [this] { CbTarifasSelect(true); });
  connect(CbCopago, &TklComboBox::OnSelect, this, [this] { CbCopagoSelect(); });
  // Each of these gets clicks, focus-out, F-keys or mouse presses handled in eventFilter;
  // PanelEtiquetas is filtered for its Resize.
  for (QWidget* w : std::initializer_list<QWidget*>{DbEdHistoria, DtpHora, DbEdIdVisita, klDBEdFecNac, DbCbProvincia,
                                                    DbCbLopd, DbLcbVisitaMedico, PanelEtiquetas, ImageFoto,
                                                    ImageSinFoto, LbEmail, LbEdad, LbEdadTitulo})
    w->installEventFilter(this);
  fagBrowse = new TfagBrowse(this);
  // The doctor list is rebuilt with the flag the signal carries, so an insert can offer only
  // active doctors.
  connect(&dm_, &Tdmv::InsertandoVisita, this, [this](bool activos) { CargaMedicos(activos); });
}

// Caches all doctors, the active ones, insurers and tariffs. CbSegurosSelect and CbTarifasSelect
// read these caches later instead of querying again. The vectors are cleared before being filled,
// so a repeat call does not duplicate entries.
void TfrVisita::CargaListas() {
  Guarded([this] {
    medicos_.clear();
    medicosActivos_.clear();
    seguros_.clear();
    tarifas_.clear();
    for (const Tdmv::Medico& m : Tdmv::Medicos()) {
      medicos_.emplace_back(m.id, m.nombre);
      if (m.activo) medicosActivos_.emplace_back(m.id, m.nombre);
    }
    seguros_ = Tdmv::Seguros();
    tarifas_ = Tdmv::Tarifas();
    for (TklComboBox* c : {CbSeguros, CbCopago}) {
      // Signals are blocked so refilling does not fire OnSelect, which would write an insurer into
      // the visit.
      QSignalBlocker b(c);
      c->Zap();
      for (const auto& [id, nombre] : seguros_) c->LoadInt(nombre, id);
      c->setCurrentIndex(-1);
    }
    auto* c = new QCompleter(Tdmv::Provincias(), DbCbProvincia);
    c->setCaseSensitivity(Qt::CaseInsensitive);
    DbCbProvincia->setCompleter(c);
  });
  // Runs after the Guarded block whatever its result, with the active-only list while a visit is
  // being inserted.
  CargaMedicos(dm_.Insertando());
}

// Shows either the active doctors or all of them, then selects the visit's doctor. For a stored
// visit the full list makes an inactive doctor still show. In an insert with the active list, an
// inactive or unset doctor (0) has no key, so the selection is left blank.
void TfrVisita::CargaMedicos(bool activos) {
  QSignalBlocker b(DbLcbVisitaMedico);
  DbLcbVisitaMedico->Zap();
  for (const auto& [id, nombre] : activos ? medicosActivos_ : medicos_) DbLcbVisitaMedico->LoadInt(nombre, id);
  const int medico = dm_.IbdVisitas.Active() && (dm_.IbdVisitas.RecNo() >= 0 || dm_.Insertando())
                         ? dm_.IbdVisitas.FieldByName("MEDICO").AsInt()
                         : 0;
  if (!DbLcbVisitaMedico->SetKeyInt(medico)) DbLcbVisitaMedico->setCurrentIndex(-1);
}

// The doctor of a stored visit who is no longer active is pointed out before the list drops down.
void TfrVisita::MedicoDesplegado() {
  // Nothing is pointed out for a visit being inserted or when no visit is loaded.
  if (dm_.Insertando() || dm_.IdVisita() == 0) return;
  const int medico = dm_.IbdVisitas.FieldByName("MEDICO").AsInt();
  const bool activo = std::any_of(medicosActivos_.begin(), medicosActivos_.end(),
                                  [medico](const auto& m) { return m.first == medico; });
  // A doctor id of 0 means none is set, so there is nothing to warn about.
  if (medico != 0 && !activo)
    MsgInfo(QStringLiteral("El médico de esta visita ya no está en activo.\n\nSi quiere modificar el médico "
                           "seleccione uno del desplegable,\nde lo contrario, pulse Esc"));
}

// Only the years, months and days columns have a hint; an empty result (also for columnAt's -1
// outside any column) makes eventFilter hide the tooltip.
QString TfrVisita::HintVisitas(int column) const {
  if (column >= 1 && column <= 3) return QStringLiteral("Años, meses y dias transcurridos\rdesde la visita");
  return {};
}

// Width of a sample text at the grid's font. column must be 0 to 3, the size of the sample array;
// the date column is never narrower than 62.
int TfrVisita::AnchoVisitas(int column) const {
  static const char* const muestras[] = {"00/00/0000", "00a", "00m", "00d"};
  const int ancho = GridTextWidth(DbGridVisitas, QString::fromLatin1(muestras[column]));
  return column == 0 ? std::max(62, ancho) : ancho;
}

void TfrVisita::ColocaLista() {
  // The day and the time gone since are whole at the font in use; a column the user made wider keeps
  // its width, and the doctor takes what is left.
  int ocupado = 0;
  for (int c = 0; c < 4; ++c) {
    // Taking the larger of the sample width and the current width means a column widened by the
    // user is never shrunk back.
    DbGridVisitas->setColumnWidth(c, std::max(AnchoVisitas(c), DbGridVisitas->columnWidth(c)));
    if (!DbGridVisitas->isColumnHidden(c)) ocupado += DbGridVisitas->columnWidth(c);
  }
  // The doctor column gets the viewport width left over minus one pixel, but at least 40. Example:
  // viewport 300 with 70+25+25+25 in use gives 300-145-1 = 154.
  DbGridVisitas->setColumnWidth(4, std::max(40, DbGridVisitas->viewport()->width() - ocupado - 1));
}

// Posts every registered editor whose text changed while its dataset is editing, in links_ order.
// It is called before validation, label printing, the LOPD file and the e-mail, so those see what
// the user typed.
void TfrVisita::EscribePendientes() {
  for (TklDataLink* l : links_)
    if (l->IsModified() && l->Editing()) l->UpdateRecord();
}

// Accepts "H" or "H:M". "9:5" gives 09:05, "14" and "14:" give 14:00. "1:2:3", "a:b", an empty
// text and "25:00" all give an invalid time.
QTime TfrVisita::TextoAHora(const QString& text) {
  const QStringList p = text.trimmed().split(QLatin1Char(':'));
  if (p.size() < 1 || p.size() > 2) return {};
  bool ok1 = false, ok2 = true;
  const int h = p[0].trimmed().toInt(&ok1);
  const int m = p.size() > 1 && !p[1].trimmed().isEmpty() ? p[1].trimmed().toInt(&ok2) : 0;
  if (!ok1 || !ok2) return {};
  return QTime(h, m);  // invalid when out of range
}

// An invalid entry puts back the last accepted time. A valid one is shown as HH:mm; it reaches the
// dataset only when it differs, so passing focus through the field does not put the visit into
// edit.
void TfrVisita::LeeHora() {
  const QTime t = TextoAHora(DtpHora->text());
  if (!t.isValid()) {
    DtpHora->setText(horaActual_.toString(QStringLiteral("HH:mm")));
    return;
  }
  DtpHora->setText(t.toString(QStringLiteral("HH:mm")));
  if (t == horaActual_) return;
  horaActual_ = t;
  dm_.SetHora(t);
  Guarded([this] { dm_.EditaVisita(); });
}

// Seconds and milliseconds are dropped before the time is stored in dm_ and shown, so LeeHora's
// comparison with horaActual_ works on hours and minutes.
void TfrVisita::PonHora(const QTime& t) {
  horaActual_ = QTime(t.hour(), t.minute());
  dm_.SetHora(horaActual_);
  DtpHora->setText(horaActual_.toString(QStringLiteral("HH:mm")));
}

// Refreshes everything not bound to a field after a visit is loaded or inserted. The insurer
// cascade runs with false, so it reads the combos from the fields without writing to them.
void TfrVisita::Muestra() {
  CbSegurosSelect(false);
  db::DataSet& v = dm_.IbdVisitas;
  // There is a visit when the dataset has a current row or a new one is being inserted; this same
  // test recurs in the methods below.
  const bool hay = v.Active() && (v.RecNo() >= 0 || dm_.Insertando());
  if (hay && !v.FieldByName("FECHA").IsNull())
    PonHora(v.FieldByName("FECHA").AsDateTime().time());
  else
    DtpHora->clear();
  // A visit being inserted has id 0, so its number stays blank until it is stored.
  DbEdIdVisita->setText(hay && dm_.IdVisita() != 0 ? QString::number(dm_.IdVisita()) : QString());
  LbEdad->setText(dm_.EdadText());
  const Tdmv::Auditoria a = dm_.AuditTexts();
  LbIns->setVisible(a.visible);
  LbMod->setVisible(a.visible);
  LbIns->setText(a.ins);
  LbMod->setText(a.mod);
  MuestraFoto();
  DbGridVisitas->viewport()->update();
}

// No patient, or an empty FOTO blob, shows the drawn placeholder instead of the photo.
void TfrVisita::MuestraFoto() {
  if (!dm_.HayPaciente() || dm_.IbdPac.FieldByName("FOTO").AsBytes().isEmpty()) {
    ImageFoto->clear();
    ImageFoto->hide();
    ImageSinFoto->show();
    return;
  }
  LoadJpegFromBlob(ImageFoto, dm_.IbdPac.FieldByName("FOTO"));
  ImageFoto->show();
  ImageSinFoto->hide();
}

// Reached through a zero timer after the history editor loses focus. DbEdHistoriaExit runs only
// when the editor was changed, a visit is being inserted, or the typed number differs from the
// open patient's HISTORIA. Tabbing over an unchanged number therefore reopens nothing.
void TfrVisita::DbEdHistoriaSalida() {
  if (enHistoria_) return;
  const int actual = dm_.HayPaciente() ? dm_.IbdPac.FieldByName("HISTORIA").AsInt() : 0;
  if (DbEdHistoria->DataLink().IsModified() || dm_.Insertando() || DbEdHistoria->text().toInt() != actual)
    DbEdHistoriaExit();
}

// enHistoria_ stops a nested run from events raised while this one moves focus and opens datasets.
// The returns inside the lambda leave only the lambda, so the flag is still cleared at the end.
void TfrVisita::DbEdHistoriaExit() {
  if (enHistoria_) return;
  enHistoria_ = true;
  Guarded([this] {
    db::DataSet& v = dm_.IbdVisitas;
    db::DataSet& p = dm_.IbdPac;
    // Posts the typed number first so that the HISTORIA read below holds it.
    if (DbEdHistoria->DataLink().IsModified() && DbEdHistoria->DataLink().Editing()) DbEdHistoria->DataLink().UpdateRecord();
    if (!v.Active() || (v.RecNo() < 0 && !dm_.Insertando())) return;
    const int h = v.FieldByName("HISTORIA").AsInt();
    // Shows the message and clears the visit's HISTORIA back to 0 with focus on the editor. vaciar
    // closes the patient that was just opened (inactive or without LOPD); for a missing history
    // the patient dataset is already empty.
    const auto rechaza = [&](const QString& texto, bool vaciar) {
      if (vaciar) dm_.AbrePaciente(0);
      MsgInfo(texto);
      dm_.EditaVisita();
      v.FieldByName("HISTORIA").SetInt(0);
      DbEdHistoria->setFocus();
    };
    if (h != 0) {
      // Pending changes to the previous patient are dropped before another patient is opened.
      if (p.State() != db::DsState::Browse) p.Cancel();
      dm_.AbrePaciente(h);
      if (p.IsEmpty()) return rechaza(QStringLiteral("La historia nº %1 no existe").arg(h), false);
      if (p.FieldByName("DESACTIVADO").AsString() == QLatin1String("S"))
        return rechaza(QStringLiteral("Este paciente está inactivo y por lo tanto no se puede utilizar para introducir "
                                      "nuevas visitas."),
                       true);
      if (p.FieldByName("LOPDNO").AsString() == QLatin1String("S"))
        return rechaza(QStringLiteral("Este paciente ha cancelado su autorización LOPD y no se puede utilizar para "
                                      "introducir nuevas visitas."),
                       true);
      dm_.EditaVisita();
      // The patient's default insurer, tariff and policy go into the visit. Because HISTORIA is
      // set, CbSegurosSelect(false) resets a tariff that does not belong to the insurer. Example:
      // SEGURO 3 with TARIFA 7 of insurer 5 has no key 7 in the list, so TARIFA becomes 0.
      v.FieldByName("SEGURO").SetInt(p.FieldByName("SEGURO").AsInt());
      v.FieldByName("TARIFA").SetInt(p.FieldByName("TARIFA").AsInt());
      CbSegurosSelect(false);
      v.FieldByName("POLIZA").SetValue(p.FieldByName("POLIZA").AsVariant());
      const QString lopd = p.FieldByName("LOPD").AsString();
      // Any LOPD value other than S or N is stored as N, which puts the patient into edit.
      if (lopd != QLatin1String("S") && lopd != QLatin1String("N")) {
        p.Edit();
        p.FieldByName("LOPD").SetString(QStringLiteral("N"));
      }
      MuestraFoto();
      LbEdad->setText(dm_.EdadText());
      // An existing patient's names are locked; BbModHist re-enables them when history changes are
      // allowed.
      HabilitaNombres(false);
      BbModHist->setVisible(PuedeModificarHistoria());
      Q_EMIT PacienteMostrado(h, p.FieldByName("APPNOM").AsString());
      DbEdMotivoc->setFocus();
      return;
    }
    {
      // History 0 starts a new patient: the insurer combos are blanked with signals blocked, and
      // the visit's insurer, tariff and copay fields are cleared.
      QSignalBlocker b1(CbSeguros), b2(CbTarifas), b3(CbCopago);
      for (TklComboBox* c : {CbSeguros, CbTarifas, CbCopago}) c->setCurrentIndex(-1);
    }
    dm_.EditaVisita();
    for (const char* c : {"SEGURO", "TARIFA", "COPAGOCIA"}) v.FieldByName(c).SetInt(0);
    for (const char* c : {"POLIZA", "COPAGOPOLIZA"}) v.FieldByName(c).Clear();
    for (QWidget* w : std::initializer_list<QWidget*>{LbTarifa, CbTarifas, LbCopago, CbCopago, LbCopagoPoliza,
                                                      DbEdCopagoPoliza})
      w->hide();
    copagoVisible_ = false;
    HabilitaNombres(true);
    BbModHist->hide();
    // A patient already being inserted keeps what was typed. A closed patient dataset is first
    // opened with history 0 so that Append has a dataset to add the row to.
    if (p.State() != db::DsState::Insert) {
      if (p.State() == db::DsState::Edit) p.Cancel();
      if (!p.Active()) dm_.AbrePaciente(0);
      p.Append();
    }
    MuestraFoto();
    DbEdNombre->setFocus();
  });
  enHistoria_ = false;
}

void TfrVisita::BbModHistClick() {
  HabilitaNombres(true);
  BbModHist->hide();
}

void TfrVisita::HabilitaNombres(bool enabled) {
  for (QLineEdit* e : {DbEdNombre, DbEdApp1, DbEdApp2}) e->setEnabled(enabled);
}

// Administrators always may change the history. For others the SoloAdmModHist setting, S by
// default, forbids it unless it holds something else.
bool TfrVisita::PuedeModificarHistoria() const {
  if (Tdmv::EsAdministrador()) return true;
  return Tdm->LoadCfgStr(QStringLiteral("SoloAdmModHist"), QStringLiteral("S"), 0, false) != QLatin1String("S");
}

// porUsuario writes the combo's insurer into SEGURO and resets TARIFA, COPAGOCIA and COPAGOPOLIZA,
// which depend on it. Otherwise the combo is set from SEGURO and blanked when there is no visit or
// the key is missing. Both paths then rebuild the tariff list and run the copay step.
void TfrVisita::CbSegurosSelect(bool porUsuario) {
  db::DataSet& v = dm_.IbdVisitas;
  const bool hay = v.Active() && (v.RecNo() >= 0 || dm_.Insertando());
  Guarded([&] {
    if (porUsuario) {
      // Without a visit a user choice is ignored, and the tariff refresh is skipped with it.
      if (!hay) return;
      dm_.EditaVisita();
      v.FieldByName("SEGURO").SetInt(CbSeguros->GetKeyInt());
    } else {
      QSignalBlocker b(CbSeguros);
      if (!hay || !CbSeguros->SetKeyInt(v.FieldByName("SEGURO").AsInt())) CbSeguros->setCurrentIndex(-1);
    }
    const int seguro = CbSeguros->Selected() ? CbSeguros->GetKeyInt() : 0;
    {
      QSignalBlocker b(CbTarifas);
      CbTarifas->Zap();
      // The list is the default entry with key 0 plus the insurer's own tariffs. Example: an
      // insurer with tariffs 10 and 11 gives three items and a visible combo. One with none gives
      // a single item and stays hidden, and insurer 0 gives an empty, hidden list.
      if (seguro > 0) {
        CbTarifas->LoadInt(QStringLiteral("PREDETERMINADO"), 0);
        for (const Tdmv::Tarifa& t : tarifas_)
          if (t.cia == seguro) CbTarifas->LoadInt(t.nombre, t.id);
      }
      const bool visible = CbTarifas->count() > 1;
      CbTarifas->setVisible(visible);
      LbTarifa->setVisible(visible);
      if (porUsuario) {
        v.FieldByName("TARIFA").SetInt(0);
        CbTarifas->SetKeyInt(0);
        v.FieldByName("COPAGOCIA").SetInt(0);
        v.FieldByName("COPAGOPOLIZA").Clear();
      } else if (hay) {
        const int tarifa = v.FieldByName("TARIFA").AsInt();
        // A stored tariff missing from the insurer's list shows the default. The field itself is
        // reset only for a nonzero tariff on a visit with a patient, which puts the visit into
        // edit.
        if (!CbTarifas->SetKeyInt(tarifa)) {
          CbTarifas->SetKeyInt(0);
          if (tarifa != 0 && v.FieldByName("HISTORIA").AsInt() > 0) {
            dm_.EditaVisita();
            v.FieldByName("TARIFA").SetInt(0);
          }
        }
      }
    }
    CbTarifasSelect(false);
  });
}

// The copay controls appear only when copay is enabled in the settings and a visit is loaded. A
// chosen tariff decides by its copago flag; the default tariff (0) defers to the insurer through
// SeguroConCopago. copagoVisible_ carries the result to ValidaVisita.
void TfrVisita::CbTarifasSelect(bool porUsuario) {
  db::DataSet& v = dm_.IbdVisitas;
  const bool hay = v.Active() && (v.RecNo() >= 0 || dm_.Insertando());
  Guarded([&] {
    if (porUsuario && hay) {
      dm_.EditaVisita();
      v.FieldByName("TARIFA").SetInt(CbTarifas->GetKeyInt());
    }
    bool copago = false;
    if (klConfig && klConfig->Consulta.swCopago && hay) {
      const int tarifa = CbTarifas->Selected() ? CbTarifas->GetKeyInt() : 0;
      const int seguro = CbSeguros->Selected() ? CbSeguros->GetKeyInt() : 0;
      if (tarifa != 0) {
        for (const Tdmv::Tarifa& t : tarifas_)
          if (t.id == tarifa) copago = t.copago;
      } else if (seguro > 0) {
        copago = dm_.SeguroConCopago(seguro);
      }
    }
    if (copago) {
      QSignalBlocker b(CbCopago);
      // The copay combo is set from COPAGOCIA with signals blocked, so showing it writes nothing
      // back.
      if (!CbCopago->SetKeyInt(v.FieldByName("COPAGOCIA").AsInt())) CbCopago->setCurrentIndex(-1);
    }
    copagoVisible_ = copago;
    for (QWidget* w : std::initializer_list<QWidget*>{LbCopago, CbCopago, LbCopagoPoliza, DbEdCopagoPoliza})
      w->setVisible(copago);
  });
}

// Stores the chosen copay insurer in COPAGOCIA; ignored when there is neither a stored visit nor
// one being inserted.
void TfrVisita::CbCopagoSelect() {
  Guarded([this] {
    if (dm_.IdVisita() == 0 && !dm_.Insertando()) return;
    dm_.EditaVisita();
    dm_.IbdVisitas.FieldByName("COPAGOCIA").SetInt(CbCopago->GetKeyInt());
  });
}

// Posts pending edits first. If that fails, or no visit is loaded, it returns false without a
// message. Otherwise every missing item is collected into a single message: date, doctor, name and
// first surname, birth date, insurer, and the copay insurer only while the copay controls are
// shown.
bool TfrVisita::ValidaVisita() {
  if (!Guarded([this] { EscribePendientes(); })) return false;
  db::DataSet& v = dm_.IbdVisitas;
  db::DataSet& p = dm_.IbdPac;
  if (!v.Active() || (v.RecNo() < 0 && !dm_.Insertando())) return false;
  QStringList faltan;
  if (FechaVacia(v.FieldByName("FECHA"))) faltan << QStringLiteral("Debe introducir la fecha y hora de la visita.");
  if (v.FieldByName("MEDICO").AsInt() == 0) faltan << QStringLiteral("Debe introducir el médico de la visita.");
  const bool pac = dm_.HayPaciente();
  if (!pac || p.FieldByName("NOMBRE").AsString().trimmed().isEmpty() ||
      p.FieldByName("APP1").AsString().trimmed().isEmpty())
    faltan << QStringLiteral("Debe introducir el nombre y por lo menos el primer apellido del paciente.");
  if (!pac || FechaVacia(p.FieldByName("FNACI")))
    faltan << QStringLiteral("Debe introducir la fecha de nacimiento del paciente.");
  if (v.FieldByName("SEGURO").AsInt() == 0) faltan << QStringLiteral("Debe seleccionar el seguro del paciente.");
  if (copagoVisible_ && (!CbCopago->Selected() || CbCopago->GetKeyInt() == 0))
    faltan << QStringLiteral("Seleccione el seguro de copago.");
  if (faltan.isEmpty()) return true;
  MsgInfo(QStringLiteral("Los datos de la visita estan incompletos.\n\n") + faltan.join(QLatin1Char('\n')));
  return false;
}

// Only matters while inserting. CandidatosPacienteNuevo returning false with no error means there
// are no candidates, and the save goes on. From CompruebaNuevo, 0 stops the save and -1 keeps the
// new patient. Any other value is the chosen history: the new patient row is dropped, that history
// is loaded, and the save stops so the user can check the data.
bool TfrVisita::CompruebaPacienteNuevo() {
  if (!dm_.Insertando()) return true;
  const int h = dm_.Historia();
  const QString email = dm_.HayPaciente() ? dm_.IbdPac.FieldByName("EMAIL").AsString() : QString();
  QString error;
  if (!dm_.CandidatosPacienteNuevo(h, email, &error)) {
    if (error.isEmpty()) return true;
    MsgError(error);
    return false;
  }
  const int elegida = Patients().CompruebaNuevo(dm_.IbdPac, dm_.IbqCandidatos, this);
  if (elegida == 0) return false;
  if (elegida == -1) return true;
  Guarded([&] {
    if (dm_.IbdPac.State() == db::DsState::Insert) dm_.IbdPac.Cancel();
    dm_.IbdVisitas.FieldByName("HISTORIA").SetInt(elegida);
  });
  DbEdHistoriaExit();
  MsgAtencion(QStringLiteral("Se ha recuperado la historia seleccionada. Compruebe si hay que modificar algún dato."));
  return false;
}

// A visit being inserted (id 0) and an administrator are never locked. Otherwise the visit's age
// in days is tested against four limits, each deciding one notice.
void TfrVisita::AplicaSeguridad() {
  const int id = dm_.IdVisita();
  const bool admin = Tdmv::EsAdministrador();
  int edad = 0;
  if (id != 0) edad = Tdmv::EdadVisitaDias(dm_.IbdVisitas.FieldByName("FECHA").AsDate(), dm_.Hoy());
  const auto bloquea = [&](int limite) { return !admin && id != 0 && Tdmv::Bloqueada(limite, edad, Tdmv::UsuarioId()); };
  const bool noBorrar = bloquea(Tdmv::LimiteVisitasBorrar());
  const bool noModificar = bloquea(Tdmv::LimiteVisitasModificar());
  const bool noObs = bloquea(Tdmv::LimiteObsModificar());
  const bool noDoc = bloquea(Tdmv::LimiteDocBorrar());
  bloqueoModificar_ = noModificar;
  bloqueoObs_ = noObs;
  LbNoBorrar->setVisible(noBorrar);
  LbNoModificar->setVisible(noModificar);
  LbObsNoModificar->setVisible(noObs);
  LbDocNoBorrar->setVisible(noDoc);
  PanelSeguridad->setVisible(noBorrar || noModificar || noObs || noDoc);
  const bool editable = !noModificar;
  // Controls are enabled or disabled only when the result differs from the previous one, so a
  // repeat call with the same outcome touches no control.
  if (editable != swEnabledAnt) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             klDBEdFecha2, DtpHora, DbLcbVisitaMedico, DbEdHistoria, SbBuscar, DbEdNombre, DbEdApp1, DbEdApp2,
             klDBEdFecNac, DbCbSexo, DbCbGs1, DbCbGs2, DbEdDni, DbEdProfesion, DbEdDireccion, DbEdDireccion2, DbEdCp,
             DbEdPoblacion, DbCbProvincia, DbEdTelefono, DbEdMovil, DbEdEmail, CbSeguros, CbTarifas, CbCopago,
             DbEdPoliza, DbEdCopagoPoliza, ImageFoto, ImageSinFoto, DbCbLopd, DbEdMotivoc})
      w->setEnabled(editable);
    swEnabledAnt = editable;
  }
}

// A stored visit locks the names and shows BbModHist only when history changes are allowed and the
// visit is not locked. A visit being inserted leaves the names editable; with no visit they are
// disabled.
void TfrVisita::AjustaNombresTrasCarga() {
  if (dm_.IdVisita() != 0 && !dm_.Insertando()) {
    HabilitaNombres(false);
    BbModHist->setVisible(PuedeModificarHistoria() && !bloqueoModificar_);
  } else {
    HabilitaNombres(dm_.Insertando());
    BbModHist->hide();
  }
}

// Without a visit the throw makes the Guarded block fail, and the method returns before
// DbEdHistoriaExit.
void TfrVisita::PonHistoria(int historia) {
  HourGlass wait;
  if (!Guarded([&] {
        if (dm_.IdVisita() == 0 && !dm_.Insertando()) throw std::runtime_error("No hay ninguna visita");
        dm_.EditaVisita();
        dm_.IbdVisitas.FieldByName("HISTORIA").SetInt(historia);
      }))
    return;
  DbEdHistoriaExit();
}

// Only for a visit being inserted and not yet stored. The agenda opens on the visit's doctor and
// today. After a selection, the appointment is read from the current row of Tdm->IbqApuntes.
void TfrVisita::BuscarEnAgendaHoy() {
  if (!dm_.Insertando() || dm_.IdVisita() >= 1) {
    MsgAtencion(QStringLiteral("Esta opción sólo se puede utilizar cuando se introduce una nueva visita."));
    return;
  }
  fagBrowse->idAgenda = dm_.IbdVisitas.FieldByName("MEDICO").AsInt();
  fagBrowse->fechaAgenda = dm_.Hoy();
  fagBrowse->exec();
  if (!fagBrowse->swSeleccionado) return;
  db::DataSet& a = Tdm->IbqApuntes;
  db::DataSet& v = dm_.IbdVisitas;
  Guarded([&] {
    // A visit with no doctor takes the agenda's, and the list is rebuilt with active doctors so
    // that the combo can show it.
    if (v.FieldByName("MEDICO").AsInt() == 0 && fagBrowse->IbqGenericas.RecNo() >= 0) {
      v.FieldByName("MEDICO").SetInt(fagBrowse->IbqGenericas.FieldByName("ID").AsInt());
      CargaMedicos(true);
    }
    PonHora(QTime(a.FieldByName("HORAINI").AsInt(), a.FieldByName("MININI").AsInt()));
    v.FieldByName("MOTIVOC").SetValue(a.FieldByName("MOTIVOC").AsVariant());
  });
  const int historia = a.FieldByName("HISTORIA").AsInt();
  // An appointment with a history loads that patient. Otherwise HISTORIA is set to 0 first, so
  // DbEdHistoriaExit takes the new-patient branch and appends the row that the appointment's name,
  // phones, e-mail and insurer are then copied onto.
  if (historia != 0) {
    PonHistoria(historia);
    return;
  }
  Guarded([&] { v.FieldByName("HISTORIA").SetInt(0); });
  DbEdHistoriaExit();
  Guarded([&] {
    db::DataSet& p = dm_.IbdPac;
    for (const char* c : {"NOMBRE", "APP1", "APP2", "MOVIL", "TELEFONO", "EMAIL"})
      p.FieldByName(c).SetValue(a.FieldByName(c).AsVariant());
    v.FieldByName("SEGURO").SetInt(a.FieldByName("SEGURO").AsInt());
    CbSegurosSelect(false);
  });
  DbEdNombre->setFocus();
}

bool TfrVisita::eventFilter(QObject* o, QEvent* e) {
  // The controls send their last events while the window's destructor deletes them.
  if (dm_.Closing()) return QWidget::eventFilter(o, e);
  // Returning false lets the panel handle its own resize after the buttons are placed.
  if (o == PanelEtiquetas && e->type() == QEvent::Resize) {
    ColocaBotonesEtiquetas();
    return false;
  }
  if ((o == ImageFoto || o == ImageSinFoto) && Clic(e)) {
    ImageFotoClick();
    return true;
  }
  if (o == LbEmail && Clic(e)) {
    LbEmailClick();
    return true;
  }
  if ((o == LbEdad || o == LbEdadTitulo) && Clic(e)) {
    LbEdadClick();
    return true;
  }
    // F1 to F4 in the history editor are turned into TeclaBuscar(1) to TeclaBuscar(4); F3, for
    // example, emits 3.
    if (e->type() == QEvent::KeyPress && o == DbEdHistoria) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F4) {
      Q_EMIT TeclaBuscar(key - Qt::Key_F1 + 1);
      return true;
    }
  }
  // Focus-out events are not consumed. For the history editor the work is deferred by a zero timer
  // so the focus change completes first, and the timer checks again that the window is not
  // closing. It is only deferred while inserting or with the visit in edit.
  if (e->type() == QEvent::FocusOut) {
    if (o == DbEdHistoria && (dm_.Insertando() || dm_.IbdVisitas.State() == db::DsState::Edit)) {
      QTimer::singleShot(0, this, [this] {
        if (!dm_.Closing()) DbEdHistoriaSalida();
      });
    } else if (o == DtpHora) {
      LeeHora();
    } else if (o == DbEdIdVisita && DbEdIdVisita->isEnabled()) {
      QTimer::singleShot(0, this, [this] { Q_EMIT SalidaIdVisita(); });
    } else if (o == klDBEdFecNac) {
      LbEdad->setText(dm_.EdadText());
    }
  }
  // The warning about an inactive doctor comes on the press, before the list drops down.
  if (o == DbLcbVisitaMedico && e->type() == QEvent::MouseButtonPress) MedicoDesplegado();
  // Every ToolTip event on the visits viewport is consumed, so the grid shows only these column
  // hints.
  if (o == DbGridVisitas->viewport() && e->type() == QEvent::ToolTip) {
    auto* h = static_cast<QHelpEvent*>(e);
    const QString hint = HintVisitas(DbGridVisitas->columnAt(h->pos().x()));
    if (hint.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(h->globalPos(), hint, DbGridVisitas);
    return true;
  }
  return QWidget::eventFilter(o, e);
}

// Creates the controls the constructor's layout places. The label panel has no layout:
// ColocaBotonesEtiquetas positions its buttons by hand on every resize, which is why their minimum
// width is dropped to 0.
void TfrVisita::CreaHerramientas() {
  QWidget* page = this;
  PanelEtiquetas = new QWidget(page);
  PanelEtiquetas->setObjectName(QStringLiteral("PanelEtiquetas"));
  PanelEtiquetas->setFixedHeight(27);
  PanelEtiquetas->setMinimumWidth(2 * kAnchoEtiqueta + 2);  // both label buttons at their narrowest
  BbEtiquetasVisita = MakePushButton(PanelEtiquetas, "BbEtiquetasVisita", QStringLiteral("Etiquetas Visita"));
  BbEtiquetasPaciente = MakePushButton(PanelEtiquetas, "BbEtiquetasPaciente", QStringLiteral("Etiquetas Paciente"));
  BbCpVisita = MakePushButton(PanelEtiquetas, "BbCpVisita", QStringLiteral("CP Visita"));
  BbCpPaciente = MakePushButton(PanelEtiquetas, "BbCpPaciente", QStringLiteral("CP Paciente"));
  for (QPushButton* b : {BbEtiquetasVisita, BbEtiquetasPaciente, BbCpVisita, BbCpPaciente}) b->setMinimumWidth(0);
  // The custom field buttons stay hidden until PreparaHerramientas finds custom fields of each
  // kind.
  BbCpVisita->hide();
  BbCpPaciente->hide();
  BbLopd = MakePushButton(page, "BbLopd", QStringLiteral("LOPD"));
  BbLopd->hide();
  BbEnviarSms = MakePushButton(page, "BbEnviarSms", QStringLiteral("Enviar SMS"));
  BbVerSms = MakePushButton(page, "BbVerSms", QStringLiteral("Ver SMS"));
  // Registers BbVerSms with a provider of the open visit's data. Each value is read from dm_ when
  // the lambda is called, so it follows whichever visit is loaded then; the visit id is 0 while
  // inserting.
  VisitRegistry::Instance().Sirve(BbVerSms, [this] {
    return VisitaAbierta{window(), [this] { return dm_.Insertando() ? 0 : dm_.IdVisita(); }, [this] { return dm_.Historia(); },
                         [this] { return dm_.IbdVisitas.Active() ? dm_.IbdVisitas.FieldByName("MEDICO").AsInt() : 0; }};
  });
  ImageSinFoto = new QLabel(page);
  ImageSinFoto->setObjectName(QStringLiteral("ImageSinFoto"));
  ImageSinFoto->setFixedSize(110, 130);
  ImageSinFoto->setPixmap(SinFoto(ImageSinFoto->size()));
  LbEmail = new QLabel(QStringLiteral("Email"), page);
  LbEmail->setObjectName(QStringLiteral("LbEmail"));
  LbEdadTitulo = new QLabel(QStringLiteral("Edad V."), page);
  LbEdadTitulo->setObjectName(QStringLiteral("LbEdadTitulo"));
  // The pointing cursor marks these labels as clickable; eventFilter handles the clicks.
  for (QLabel* l : {ImageFoto, ImageSinFoto, LbEmail, LbEdad, LbEdadTitulo}) l->setCursor(Qt::PointingHandCursor);
  ImageFoto->setToolTip(kHintFoto);
  ImageSinFoto->setToolTip(kHintFoto);

  connect(BbEtiquetasVisita, &QPushButton::clicked, this, [this] { BbEtiquetasVisitaClick(); });
  connect(BbEtiquetasPaciente, &QPushButton::clicked, this, [this] { BbEtiquetasPacienteClick(); });
  connect(BbCpVisita, &QPushButton::clicked, this, [this] { BbCpVisitaClick(); });
  connect(BbCpPaciente, &QPushButton::clicked, this, [this] { BbCpPacienteClick(); });
  connect(BbLopd, &QPushButton::clicked, this, [this] { BbLopdClick(); });
  connect(BbEnviarSms, &QPushButton::clicked, this, [this] { Guarded([this] { BbEnviarSmsClick(); }); });
}

// Needs a stored visit. The mobile number is taken from the editor's text as shown, together with
// the history and visit id.
void TfrVisita::BbEnviarSmsClick() {
  if (dm_.Insertando() || dm_.IdVisita() <= 0) {
    QApplication::beep();
    ShowMessage(QStringLiteral("Debe guardar esta visita antes de poder enviar un SMS"), QStringLiteral("Info SMS"),
                MsgIcon::Information);
    return;
  }
  AbreSmsPaciente(this, DbEdMovil->text(), QStringLiteral("VIS"), dm_.Historia(), dm_.IdVisita());
}

// Must run before ColocaBotonesEtiquetas, whose layout depends on which custom field buttons are
// visible. The LOPD button appears only when the settings name a file.
void TfrVisita::PreparaHerramientas() {
  Guarded([this] {
    swCpVis = dm_.HayCamposPersonalizados(QStringLiteral("PAX"));
    swCpPax = dm_.HayCamposPersonalizados(QStringLiteral("HIST"));
  });
  BbCpVisita->setVisible(swCpVis);
  BbCpPaciente->setVisible(swCpPax);
  BbLopd->setVisible(klConfig && !klConfig->Lopd.Fichero.isEmpty());
  ColocaBotonesEtiquetas();
}

// The two label buttons share the right side at equal width, and the visible custom field buttons
// split the rest on the left with 2-pixel gaps. isHidden is used because isVisible is false for
// every child while the page is not on screen.
void TfrVisita::ColocaBotonesEtiquetas() {
  const int ancho = PanelEtiquetas->width(), alto = PanelEtiquetas->height();
  std::vector<QPushButton*> cp;
  for (QPushButton* b : {BbCpVisita, BbCpPaciente})
    if (!b->isHidden()) cp.push_back(b);
  const int n = int(cp.size());
  // Example: width 500 with two custom buttons gives (500-6)/4 = 123, so Paciente covers 377-500
  // and Visita 252-375. Each custom button then gets (500-246-4-2)/2 = 124, at x 0 and 126. With
  // none and width 300, each label button gets 149.
  const int eti = std::max((ancho - (n + 1) * 2) / (n + 2), kAnchoEtiqueta);
  BbEtiquetasPaciente->setGeometry(ancho - eti, 0, eti, alto);
  BbEtiquetasVisita->setGeometry(ancho - 2 * eti - 2, 0, eti, alto);
  if (n == 0) return;
  const int cada = (ancho - 2 * eti - 4 - (n - 1) * 2) / n;
  for (int i = 0; i < n; ++i) cp[size_t(i)]->setGeometry(i * (cada + 2), 0, cada, alto);
}

// True only for a stored visit. While inserting, the first message is shown; with no visit, the
// second is shown followed by TextoCrearVisita.
bool TfrVisita::ExigeVisitaGuardada(const QString& nueva, const QString& sinVisita) {
  if (dm_.Insertando()) {
    MsgInfo(nueva);
    return false;
  }
  if (dm_.IdVisita() == 0) {
    MsgInfo(sinVisita + QLatin1Char('\n') + TextoCrearVisita());
    return false;
  }
  return true;
}

void TfrVisita::BbEtiquetasVisitaClick() {
  if (ExigeVisitaGuardada(QStringLiteral("Para poder imprimir etiquetas, antes debe guardar la visita."),
                          QStringLiteral("Para poder imprimir las etiquetas debe introducir una visita.")))
    ImprimeEtiquetas(true);
}

void TfrVisita::BbEtiquetasPacienteClick() {
  if (ExigeVisitaGuardada(QStringLiteral("Para poder imprimir etiquetas, antes debe guardar la visita."),
                          QStringLiteral("Para poder imprimir las etiquetas debe introducir una visita.")))
    ImprimeEtiquetas(false);
}

void TfrVisita::ImprimeEtiquetas(bool deVisita) {
  // The copies default to a per-kind setting; 0 cancels.
  const int copias = PideNumeroEtiquetas(this, deVisita ? klIni.CopiasEtiVis : klIni.CopiasEtiPac);
  if (copias == 0) return;
  report::MemTable paciente = NewCdsEtiPac();
  // Visit labels are loaded into dm_.CdsEtiVis. Patient labels go into a local table, with the
  // insurer name taken from the combo's text. If the Guarded block fails, nothing is printed.
  if (!Guarded([&] {
        EscribePendientes();
        if (deVisita)
          dm_.CargaEtiquetaVisita();
        else
          LlenaEtiquetaPaciente(paciente, dm_.IbdVisitas, dm_.IbdPac, CbSeguros->currentText());
      }))
    return;
  // A printer of the list prints without asking; any other index asks with the print dialog.
  report::PrintOptions o;
  o.copies = copias;
  o.printerIndex = deVisita ? klIni.ImpEtiVis : klIni.ImpEtiPac;
  o.docName = QStringLiteral("Etiquetas");
  const QString plantilla = deVisita ? QStringLiteral("EtiquetaVisita.fr3") : QStringLiteral("EtiquetaPaciente.fr3");
  ImprimirEtiquetas(klIni.Fr3Folder() + plantilla, deVisita ? dm_.CdsEtiVis : paciente, o, this);
}

void TfrVisita::BbCpVisitaClick() { AbreCamposPersonalizados(true); }

void TfrVisita::BbCpPacienteClick() { AbreCamposPersonalizados(false); }

// Visit fields are keyed by the visit id under PAX, patient fields by the history under HIST.
void TfrVisita::AbreCamposPersonalizados(bool deVisita) {
  if (!ExigeVisitaGuardada(
          QStringLiteral("Debe guardar la visita antes de poder introducir los campos personalizados."),
          QStringLiteral("Para poder introducir los campos personalizados, antes debe introducir una visita.")))
    return;
  if (deVisita)
    Patients().CamposPersonalizados(this, QStringLiteral("Campos personalizados de la visita nº %1").arg(dm_.IdVisita()),
                                    QStringLiteral("PAX"), dm_.IdVisita());
  else
    Patients().CamposPersonalizados(
        this,
        QStringLiteral("Campos personalizados de ") +
            (dm_.HayPaciente() ? dm_.IbdPac.FieldByName("APPNOM").AsString() : QString()),
        QStringLiteral("HIST"), dm_.Historia());
}

// The button is disabled and the hourglass shown only while the file is written; both end before
// any error box. If the Guarded block fails, fallo stays false and no error box is shown here.
void TfrVisita::BbLopdClick() {
  const QString fichero = klConfig ? klConfig->Lopd.Fichero : QString();
  if (fichero.isEmpty() || !dm_.HayPaciente()) return;
  QString clase, error;
  bool fallo = false;
  {
    HourGlass wait;
    BbLopd->setEnabled(false);
    QStringList lineas;
    if (Guarded([&] {
          EscribePendientes();
          lineas = LineasLopd(dm_.IbdPac);
        }))
      fallo = !EscribeFicheroLopd(fichero, lineas, &clase, &error);
    BbLopd->setEnabled(true);
  }
  if (fallo)
    ShowMessage(QStringLiteral("Ha ocurrido un error al crear el fichero ") + fichero + QStringLiteral("\n\nClase : ") +
                    clase + QStringLiteral("\n\nError : ") + error,
                QStringLiteral("Error"), MsgIcon::Error);
}

// An empty fichero asks for a file. A file that cannot be loaded into the label changes nothing.
// Otherwise the patient goes into edit and FOTO is saved from the image the label now holds.
void TfrVisita::ImageFotoClick(const QString& fichero) {
  if (!dm_.HayPaciente()) {
    MsgInfo(QStringLiteral("Para seleccionar una foto debe estar en una visita o creando una."));
    return;
  }
  if (dm_.Insertando() || dm_.IdVisita() == 0) {
    MsgInfo(QStringLiteral("Para poder añadir una foto, antes debe guardar la visita."));
    return;
  }
  QString f = fichero;
  if (f.isEmpty())
    f = AskOpenFile(this, QStringLiteral("Seleccione foto"),
                    QStringLiteral("Imágenes (*.jpg *.jpeg *.bmp *.png);;Imagen JPEG (*.jpg);;Imagen JPEG (*.jpeg);;"
                                   "Imagen BMP (*.bmp);;Imagen PNG (*.png)"));
  if (f.isEmpty() || !LoadImageFile(ImageFoto, f)) return;
  ImageFoto->show();
  ImageSinFoto->hide();
  Guarded([this] {
    db::DataSet& p = dm_.IbdPac;
    if (p.State() == db::DsState::Browse) p.Edit();
    SaveImageToBlob(ImageFoto, p.FieldByName("FOTO"));
  });
}

// Pending edits are posted first so that an address just typed is the one used, and it is trimmed
// before use.
void TfrVisita::LbEmailClick() {
  QString email;
  Guarded([&] {
    EscribePendientes();
    if (dm_.HayPaciente()) email = dm_.IbdPac.FieldByName("EMAIL").AsString().trimmed();
  });
  if (email.isEmpty()) {
    MsgInfo(QStringLiteral("Debe introducir el correo electrónico del paciente."));
    return;
  }
  if (!AbreCorreo(email)) MsgInfo(QStringLiteral("La dirección de correo electrónico del paciente no es válida."));
}

void TfrVisita::LbEdadClick() {
  MsgInfo(QStringLiteral("Este dato muestra la edad del paciente en el momento de la visita.\nNo la edad actual."));
}
