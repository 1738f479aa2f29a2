/*
 * Builds and runs the patient edit dialog over the data module's patient dataset, dm_.IbdPac, with
 * five tabs, a footer of buttons and a photo that is written into the row's FOTO blob. The
 * constructor creates the widgets and connects user-edit signals to Modificado, which sets
 * swModificado only while loading_ is false. The first show runs FormShow, which reads swAlta to
 * choose the mode: a new patient gets cleared fields, a proposed history number and only the first
 * tab, while an existing one is loaded from the current row by CargaCampos. Saving goes through
 * acGuardarExecute, which hands GuardaCampos to the data module's insert or update as the routine
 * that fills the row. done cancels any edit left pending on the dataset and stores the form and
 * grid layout.
 */
#include "patients/tfpacientes2.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/comms/tfsmsuno.h"
#include "core/controlhelpers.h"
#include "core/filedialogs.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/imagehelpers.h"
#include "core/msgbox.h"
#include "core/report/labels.h"
#include "core/syshelpers.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tkledfecha.h"
#include "core/widgets/tkleditnum.h"
#include "core/widgets/tklformutils.h"
#include "patients/tdmpax.h"
#include "patients/tfintrocp.h"
#include "patients/tfpacientes.h"
#include "patients/tfrarchivos.h"

namespace {

// Builds a named line edit limited to maxLength typed characters; when upper is set, ForceEditCase
// is applied with true (the email edit alone gets false).
QLineEdit* Edit(QWidget* parent, const char* name, int maxLength, bool upper) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMaxLength(maxLength);
  if (upper) ForceEditCase(e, true);
  return e;
}

// The index is set to -1 so a new list starts with nothing selected, which GuardaCampos stores as
// an empty string.
QComboBox* List(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems(items);
  c->setCurrentIndex(-1);
  return c;
}

// findText returns -1 when no entry matches exactly, so an unknown stored value clears the
// selection rather than leaving the previous patient's choice on screen.
void SelectText(QComboBox* c, const QString& text) { c->setCurrentIndex(c->findText(text, Qt::MatchExactly)); }

QString Trimmed(const QLineEdit* e) { return e->text().trimmed(); }

}  // namespace

// Keeps a reference to the data module and builds every tab; dm must outlive the dialog, since
// every load and save goes through dm_.
TfPacientes2::TfPacientes2(Tdmpax& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName("TfPacientes2");

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  TsPaciente = new QWidget;
  TsObservaciones = new QWidget;
  TsDocumentos = new QWidget;
  TsEtiquetas = new QWidget;
  TsFoto = new QWidget;
  PageControl1->addTab(TsPaciente, QStringLiteral("Paciente"));
  PageControl1->addTab(TsObservaciones, QStringLiteral("Observaciones"));
  PageControl1->addTab(TsDocumentos, QStringLiteral("Documentos"));
  PageControl1->addTab(TsEtiquetas, QStringLiteral("Etiquetas"));
  PageControl1->addTab(TsFoto, QStringLiteral("Foto"));

  // "Paciente"
  QWidget* p = TsPaciente;
  // Nine digits keep any typed history below 999,999,999, inside the range of an int.
  EdHistoria = new TklEditNum(p);
  EdHistoria->setObjectName("EdHistoria");
  EdHistoria->setMaxLength(9);
  EdNombre = Edit(p, "EdNombre", 30, true);
  EdApp1 = Edit(p, "EdApp1", 30, true);
  EdApp2 = Edit(p, "EdApp2", 30, true);
  EdFnaci = new TklEdFecha(p);
  EdFnaci->setObjectName("EdFnaci");
  LbEdad = new QLabel(QStringLiteral("Edad actual"), p);
  LbEdad->setObjectName("LbEdad");
  LbEdad->setToolTip(QStringLiteral("Edad al dia de hoy"));
  CbSexo = List(p, "CbSexo", {"H", "M"});
  // Single-letter groups are padded to two characters to match the stored text; CargaCampos pads a
  // one-character GS1 before searching.
  CbGs1 = List(p, "CbGs1", {"A ", "B ", "AB", "O "});
  CbGs2 = List(p, "CbGs2", {"+", "-"});
  EdDni = Edit(p, "EdDni", 15, true);
  EdProfesion = Edit(p, "EdProfesion", 30, true);
  EdDireccion = Edit(p, "EdDireccion", 50, false);
  EdDireccion2 = Edit(p, "EdDireccion2", 50, false);
  EdCp = Edit(p, "EdCp", 5, false);
  EdPoblacion = Edit(p, "EdPoblacion", 50, false);
  EdProvincia = Edit(p, "EdProvincia", 30, false);
  EdTelefono = Edit(p, "EdTelefono", 30, false);
  EdMovil = Edit(p, "EdMovil", 30, false);
  SbSms = new QToolButton(p);
  SbSms->setObjectName("SbSms");
  SbSms->setText(QStringLiteral("SMS"));
  SbSms->setToolTip(QStringLiteral("Enviar SMS"));
  LbEmail = new QLabel(QStringLiteral("<u>Email</u>"), p);
  LbEmail->setObjectName("LbEmail");
  LbEmail->setCursor(Qt::PointingHandCursor);
  LbEmail->installEventFilter(this);
  EdEmail = new QLineEdit(p);
  EdEmail->setObjectName("EdEmail");
  EdEmail->setMaxLength(50);
  ForceEditCase(EdEmail, false);
  CbSeguro = new TklComboBox(p);
  CbSeguro->setObjectName("CbSeguro");
  EdPoliza = Edit(p, "EdPoliza", 50, false);
  LbBaremo = new QLabel(QStringLiteral("Baremo"), p);
  LbBaremo->setObjectName("LbBaremo");
  CbBaremo = new TklComboBox(p);
  CbBaremo->setObjectName("CbBaremo");
  CbLopd = new QCheckBox(QStringLiteral("Ha firmado el consentimiento para recabar sus datos según la LOPD"), p);
  CbLopd->setObjectName("CbLopd");
  CbLopdno = new QCheckBox(
      QStringLiteral("Cancelación LOPD solicitada (invisible para todos excepto para el Administrador)"), p);
  CbLopdno->setObjectName("CbLopdno");
  CbDesactivado = new QCheckBox(QStringLiteral("Inactivo (no se podrán introducir más visitas)"), p);
  CbDesactivado->setObjectName("CbDesactivado");

  // Four columns: labels in 0 and 2, editors in 1 and 3, with columns 1 and 3 taking the spare
  // width.
  auto* g = new QGridLayout(p);
  auto label = [p](const QString& t) { return new QLabel(t, p); };
  int r = 0;
  g->addWidget(label(QStringLiteral("Nº de historia")), r, 0);
  g->addWidget(EdHistoria, r, 1);
  ++r;
  g->addWidget(label(QStringLiteral("Nombre")), r, 0);
  g->addWidget(EdNombre, r, 1, 1, 3);
  ++r;
  g->addWidget(label(QStringLiteral("Primer Apellido")), r, 0);
  g->addWidget(EdApp1, r, 1, 1, 3);
  ++r;
  g->addWidget(label(QStringLiteral("Segundo Apellido")), r, 0);
  g->addWidget(EdApp2, r, 1, 1, 3);
  ++r;
  g->addWidget(label(QStringLiteral("F.Nacimiento")), r, 0);
  g->addWidget(EdFnaci, r, 1);
  g->addWidget(LbEdad, r, 2, 1, 2);
  ++r;
  {
    auto* h = new QHBoxLayout;
    h->addWidget(CbSexo);
    h->addSpacing(12);
    h->addWidget(label(QStringLiteral("Gr.")));
    h->addWidget(CbGs1);
    h->addSpacing(12);
    h->addWidget(label(QStringLiteral("Rh")));
    h->addWidget(CbGs2);
    h->addStretch();
    g->addWidget(label(QStringLiteral("Sexo")), r, 0);
    g->addLayout(h, r, 1, 1, 3);
  }
  ++r;
  g->addWidget(label(QStringLiteral("DNI")), r, 0);
  g->addWidget(EdDni, r, 1);
  g->addWidget(label(QStringLiteral("Profesión")), r, 2);
  g->addWidget(EdProfesion, r, 3);
  ++r;
  g->addWidget(label(QStringLiteral("Dirección")), r, 0);
  g->addWidget(EdDireccion, r, 1, 1, 3);
  ++r;
  g->addWidget(EdDireccion2, r, 1, 1, 3);
  ++r;
  {
    auto* h = new QHBoxLayout;
    EdCp->setMaximumWidth(70);
    h->addWidget(EdCp);
    h->addWidget(label(QStringLiteral("Población")));
    h->addWidget(EdPoblacion, 1);
    g->addWidget(label(QStringLiteral("CP")), r, 0);
    g->addLayout(h, r, 1, 1, 3);
  }
  ++r;
  g->addWidget(label(QStringLiteral("Provincia")), r, 0);
  g->addWidget(EdProvincia, r, 1);
  ++r;
  g->addWidget(label(QStringLiteral("Teléfono")), r, 0);
  g->addWidget(EdTelefono, r, 1);
  {
    auto* h = new QHBoxLayout;
    h->addWidget(EdMovil, 1);
    h->addWidget(SbSms);
    g->addWidget(label(QStringLiteral("Móvil")), r, 2);
    g->addLayout(h, r, 3);
  }
  ++r;
  g->addWidget(LbEmail, r, 0);
  g->addWidget(EdEmail, r, 1, 1, 3);
  ++r;
  g->addWidget(label(QStringLiteral("Seguro")), r, 0);
  g->addWidget(CbSeguro, r, 1);
  g->addWidget(label(QStringLiteral("Póliza")), r, 2);
  g->addWidget(EdPoliza, r, 3);
  ++r;
  g->addWidget(LbBaremo, r, 0);
  g->addWidget(CbBaremo, r, 1);
  ++r;
  g->addWidget(CbLopd, r, 0, 1, 4);
  ++r;
  g->addWidget(CbLopdno, r, 0, 1, 4);
  ++r;
  g->addWidget(CbDesactivado, r, 0, 1, 4);
  // The empty row after the last one takes the extra height, so the fields stay packed at the top
  // of the tab.
  g->setRowStretch(r + 1, 1);
  g->setColumnStretch(1, 1);
  g->setColumnStretch(3, 1);

  // "Observaciones"
  MemoObs = new QPlainTextEdit(TsObservaciones);
  MemoObs->setObjectName("MemoObs");
  (new QVBoxLayout(TsObservaciones))->addWidget(MemoObs);

  // "Documentos"
  FrArchivos = new TfrArchivos(TsDocumentos);
  FrArchivos->ColumnasVisita();
  // Deleting a document from the frame goes through EliminaDocumento, which adds the log text for
  // this patient.
  FrArchivos->OnDelDoc = [this] { EliminaDocumento(); };
  (new QVBoxLayout(TsDocumentos))->addWidget(FrArchivos);
  // The viewport filter lets eventFilter give the lock column its own tooltip; mouse tracking is
  // turned on for the viewport.
  FrArchivos->DbGridDoc->viewport()->installEventFilter(this);
  FrArchivos->DbGridDoc->viewport()->setMouseTracking(true);

  // "Etiquetas"
  BbEtiquetas = MakePushButton(TsEtiquetas, "BbEtiquetas", QStringLiteral("Imprimir Etiquetas de paciente"));
  {
    auto* v = new QVBoxLayout(TsEtiquetas);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(BbEtiquetas);
    h->addStretch();
    v->addStretch();
    v->addLayout(h);
    v->addStretch();
  }

  // "Foto"
  ImgFoto = new QLabel(TsFoto);
  ImgFoto->setObjectName("ImgFoto");
  ImgFoto->setAlignment(Qt::AlignCenter);
  // An Ignored size policy keeps a large picture from growing the dialog, while the minimum size
  // keeps room for it.
  ImgFoto->setMinimumSize(335, 187);
  ImgFoto->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  BbSelFoto = MakePushButton(TsFoto, "BbSelFoto", QStringLiteral("Seleccionar foto"));
  BbBorrarFoto = MakePushButton(TsFoto, "BbBorrarFoto", QStringLiteral("Eliminar foto"));
  {
    auto* v = new QVBoxLayout(TsFoto);
    v->addWidget(ImgFoto, 1);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(BbSelFoto);
    h->addWidget(BbBorrarFoto);
    v->addLayout(h);
  }

  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  BbCp = MakePushButton(this, "BbCp", QStringLiteral("C.P."));
  BbCp->setToolTip(QStringLiteral("Campos personalizados"));
  auto* foot = new QHBoxLayout;
  foot->addWidget(BbCp);
  foot->addStretch();
  foot->addWidget(BbGuardar);
  foot->addWidget(BbSalir);
  setTabOrder(BbCp, BbGuardar);  // in the order they are shown
  setTabOrder(BbGuardar, BbSalir);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1, 1);
  lay->addLayout(foot);
  resize(720, 640);

  // Documents are loaded only when their tab becomes current, and CargaDocumentos skips the query
  // when the same history is already loaded.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == TsDocumentos) CargaDocumentos();
  });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { acGuardarExecute(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  connect(BbCp, &QPushButton::clicked, this, [this] { BbCpClick(); });
  connect(SbSms, &QToolButton::clicked, this, [this] {
    Guarded([this] {
      // The SMS log names the patient by the stored number; a new one has none yet.
      if (swAlta || !dm_.IbdPac.Active() || dm_.IbdPac.IsEmpty()) {
        QApplication::beep();
        ShowMessage(QStringLiteral("Debe guardar este paciente antes de poder enviar un SMS"), QStringLiteral("Info SMS"),
                    MsgIcon::Information);
        return;
      }
      AbreSmsPaciente(this, EdMovil->text(), QStringLiteral("HIS"), dm_.IbdPac.FieldByName("HISTORIA").AsInt(), 0);
    });
  });
  connect(BbEtiquetas, &QPushButton::clicked, this, [this] { BbEtiquetasClick(); });
  connect(BbSelFoto, &QPushButton::clicked, this, [this] { SeleccionaFoto({}); });
  connect(BbBorrarFoto, &QPushButton::clicked, this, [this] { BbBorrarFotoClick(); });
  // Ignored while loading_ so that filling the list in FormShow does not mark a change; a user
  // choice reloads the tariffs, which resets the baremo selection.
  connect(CbSeguro, &TklComboBox::OnChange, this, [this] {
    if (loading_) return;
    Modificado();
    CargaTarifas(CbSeguro->GetKeyInt());
  });
  connect(CbBaremo, &TklComboBox::OnChange, this, [this] { Modificado(); });
  // findChildren finds every QLineEdit created so far, including those inside the documents frame;
  // textEdited fires only on typing, not on setText, so loading fields never marks the form
  // modified.
  for (QLineEdit* e : findChildren<QLineEdit*>())
    connect(e, &QLineEdit::textEdited, this, [this] { Modificado(); });
  for (QComboBox* c : {CbSexo, CbGs1, CbGs2})
    connect(c, &QComboBox::activated, this, [this] { Modificado(); });
  for (QCheckBox* c : {CbLopd, CbLopdno, CbDesactivado})
    connect(c, &QCheckBox::clicked, this, [this] { Modificado(); });
  // textChanged also fires on setPlainText, so only the loading_ test in Modificado keeps
  // CargaCampos from marking a change here.
  connect(MemoObs, &QPlainTextEdit::textChanged, this, [this] { Modificado(); });
  // The warning appears only when the box is ticked, not when it is cleared.
  connect(CbLopdno, &QCheckBox::clicked, this, [](bool checked) {
    if (checked)
      ShowMessage(QStringLiteral("Si marca esta casilla, TODOS los datos de este paciente se ocultarán para todos los "
                                 "usuarios excepto el Administrador"),
                  QStringLiteral("Atención"), MsgIcon::Information);
  });
  // The age label is recomputed when the date editor is left, not on every keystroke.
  connect(EdFnaci, &TklEdFecha::OnExit, this, [this] { ActualizaEdad(); });
  // The filter checks the typed history on focus out, in eventFilter.
  EdHistoria->installEventFilter(this);
}

TfPacientes2::~TfPacientes2() = default;

// While loading_ is set, programmatic changes that still raise signals are not counted as user
// changes.
void TfPacientes2::Modificado() {
  if (!loading_) swModificado = true;
}

// The dialog is prepared once; prepared_ keeps a hide and reshow from reloading the fields over
// unsaved edits.
void TfPacientes2::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!prepared_) FormShow();
}

// swAlta must be set before the first show, because it is read only here.
void TfPacientes2::FormShow() {
  if (prepared_) return;
  prepared_ = true;
  TklFormUtils(FormsIniPath()).LoadFormPosition(this, 0);
  TklFormUtils(FormsIniPath()).LoadGridColumns(this, FrArchivos->DbGridDoc, 2);
  swModificado = false;
  // loading_ brackets LoadAll so the insurance list's OnChange neither marks a change nor reloads
  // tariffs.
  loading_ = true;
  CbSeguro->LoadAll(dm_.IbqSeguros, QStringLiteral("NOMBRE"), QString(), QStringLiteral("ID"));
  loading_ = false;
  PageControl1->setCurrentWidget(TsPaciente);
  if (swAlta) {
    MuestraPestanas(false);
    LimpiaCampos();
    EdHistoria->setEnabled(true);
    EdHistoria->SetAsInteger(Tdmpax::SiguienteHistoria());
    EdHistoria->setFocus();
  } else {
    MuestraPestanas(true);
    CargaCampos();
    EdHistoria->setEnabled(false);
    EdNombre->setFocus();
  }
  // Resetting to 0 forces the next CargaDocumentos to query, even for the history loaded last
  // time.
  idDocumentosCargados = 0;
  FrArchivos->CargaEtiquetas();
}

// Every tab but Paciente is hidden while swAlta holds; acGuardarExecute shows them again once the
// insert succeeds.
void TfPacientes2::MuestraPestanas(bool todas) {
  for (QWidget* t : {TsObservaciones, TsDocumentos, TsEtiquetas, TsFoto})
    PageControl1->setTabVisible(PageControl1->indexOf(t), todas);
}

// Clears every field under loading_, so nothing counts as a change.
void TfPacientes2::LimpiaCampos() {
  loading_ = true;
  EdHistoria->SetAsInteger(0);
  for (const auto& [e, f] : CamposTexto()) e->clear();
  // 1899-12-30 is the value this dialog uses for no date, here, in CargaCampos and in
  // GuardaCampos.
  EdFnaci->SetAsDate(QDate(1899, 12, 30));
  for (QComboBox* c : {CbSexo, CbGs1, CbGs2}) c->setCurrentIndex(-1);
  for (QCheckBox* c : {CbLopd, CbLopdno, CbDesactivado}) c->setChecked(false);
  MemoObs->clear();
  ImgFoto->clear();
  // Key 0 for insurance, then the tariffs for insurance 0, which also resets and possibly hides
  // the baremo list.
  CbSeguro->SetKeyInt(0);
  CargaTarifas(0);
  LbEdad->setText(QStringLiteral("Edad actual"));
  loading_ = false;
}

// One table of edit-to-column pairs serves clearing, loading, saving and the refresh after an
// insert, so a text field added here is handled by all four.
std::vector<std::pair<QLineEdit*, const char*>> TfPacientes2::CamposTexto() const {
  return {{EdNombre, "NOMBRE"},       {EdApp1, "APP1"},           {EdApp2, "APP2"},
          {EdDni, "DNI"},             {EdProfesion, "PROFESION"}, {EdDireccion, "DIRECCION"},
          {EdDireccion2, "DIRECCION2"}, {EdCp, "CP"},             {EdPoblacion, "POBLACION"},
          {EdProvincia, "PROVINCIA"}, {EdTelefono, "TELEFONO"},   {EdMovil, "MOVIL"},
          {EdEmail, "EMAIL"},         {EdPoliza, "POLIZA"}};
}

// Reads the dataset's current row into the widgets under loading_; swModificado is cleared only at
// the very end, after any document load.
void TfPacientes2::CargaCampos() {
  db::DataSet& ds = dm_.IbdPac;
  loading_ = true;
  auto text = [&ds](const char* f) { return ds.FieldByName(f).AsString(); };
  setWindowTitle(QStringLiteral("Historia %1 - %2").arg(ds.FieldByName("HISTORIA").AsInt()).arg(text("APPNOM")));
  EdHistoria->SetAsInteger(ds.FieldByName("HISTORIA").AsInt());
  for (const auto& [e, f] : CamposTexto()) e->setText(text(f));
  const QDate fnaci = ds.FieldByName("FNACI").AsDate();
  EdFnaci->SetAsDate(fnaci.isValid() ? fnaci : QDate(1899, 12, 30));
  // The lists' entries hold the stored text, padding included ("A ").
  SelectText(CbSexo, text("SEXO"));
  // A stored "A" becomes "A " to match the list entry; "AB" is two characters and is searched
  // unchanged.
  SelectText(CbGs1, text("GS1").size() == 1 ? text("GS1") + QLatin1Char(' ') : text("GS1"));
  SelectText(CbGs2, text("GS2"));
  // Only "S", after trimming, ticks a box; any other value, empty included, leaves it clear.
  CbLopd->setChecked(text("LOPD").trimmed() == QLatin1String("S"));
  CbLopdno->setChecked(text("LOPDNO").trimmed() == QLatin1String("S"));
  CbDesactivado->setChecked(text("DESACTIVADO").trimmed() == QLatin1String("S"));
  MemoObs->setPlainText(text("OBS"));
  CbSeguro->SetKeyInt(ds.FieldByName("SEGURO").AsInt());
  // CargaTarifas resets the baremo selection, so TARIFA must be applied after it, not before.
  CargaTarifas(ds.FieldByName("SEGURO").AsInt());
  CbBaremo->SetKeyInt(ds.FieldByName("TARIFA").AsInt());
  ActualizaEdad();
  // A picture that cannot be read leaves the photo area empty rather than stopping the load of the
  // other fields.
  try {
    LoadJpegFromBlob(ImgFoto, ds.FieldByName("FOTO"));
  } catch (const std::exception&) {
    ImgFoto->clear();
  }
  loading_ = false;
  if (PageControl1->currentWidget() == TsDocumentos) CargaDocumentos();
  swModificado = false;
}

// With no active or non-empty row the history is 0 and nothing is queried, only repainted; opening
// the tab twice for history 42 queries once.
void TfPacientes2::CargaDocumentos() {
  const int historia = dm_.IbdPac.Active() && !dm_.IbdPac.IsEmpty() ? dm_.IbdPac.FieldByName("HISTORIA").AsInt() : 0;
  if (historia == 0 || historia == idDocumentosCargados) {
    FrArchivos->DbGridDoc->viewport()->update();
    return;
  }
  // Recorded before loading, so the log text built in EliminaDocumento names this history.
  idDocumentosCargados = historia;
  TdmArchivos& d = FrArchivos->Dm();
  d.pubTipo = QStringLiteral("PAX");
  d.pubIdtipo1 = historia;
  d.pubIdtipo2 = d.pubIdtipo3 = 0;
  FrArchivos->CargaDocumentos(0);
}

// Comments are cleared so only the text built below describes the deleted document; for history 42
// it reads "HIST=42 FECHA=… ARCH=… DES=…".
void TfPacientes2::EliminaDocumento() {
  TdmArchivos& d = FrArchivos->Dm();
  d.pubPreComentario.clear();
  d.pubPostComentario.clear();
  FrArchivos->EliminaBloqueable(28, [this](const QString& fecha, const QString& archivo, const QString& descripcion) {
    return QStringLiteral("HIST=%1 FECHA=%2 ARCH=%3 DES=%4").arg(idDocumentosCargados).arg(fecha, archivo, descripcion);
  });
}

// Saves and restores loading_, so a call from CargaCampos or LimpiaCampos stays in loading mode,
// and a call from the insurance list's OnChange does not let the baremo list's own OnChange mark a
// change.
void TfPacientes2::CargaTarifas(int seguro) {
  const bool wasLoading = loading_;
  loading_ = true;
  dm_.CargaTarifas(seguro);
  CbBaremo->LoadAll(dm_.IbqTarifas, QStringLiteral("NOMBRE"), QStringLiteral("PREDETERMINADA"), QStringLiteral("ID"));
  CbBaremo->SetKeyInt(0);
  // The baremo row appears only with two or more entries; a list of one is hidden.
  const bool visible = CbBaremo->count() > 1;
  LbBaremo->setVisible(visible);
  CbBaremo->setVisible(visible);
  loading_ = wasLoading;
}

// The age is measured from the editor's date to today.
void TfPacientes2::ActualizaEdad() {
  LbEdad->setText(QStringLiteral("Edad actual ") + AgeText(EdFnaci->AsDate(), QDate::currentDate()));
}

// AsInteger throws std::invalid_argument on text that is no number; such input gives 0, which
// CompruebaHistoria refuses.
int TfPacientes2::HistoriaTecleada() const {
  try {
    return EdHistoria->AsInteger();
  } catch (const std::invalid_argument&) {
    return 0;  // a lone "-" is no number: refused like zero
  }
}

// True only for a positive history not yet stored; otherwise it explains why (0 gives "mayor que
// cero", a taken number "ya existe") and proposes the next free one.
bool TfPacientes2::CompruebaHistoria() {
  const int historia = HistoriaTecleada();
  if (historia > 0 && !Tdmpax::ExisteHistoria(historia)) return true;
  MsgInfo(historia > 0 ? QStringLiteral("Este nº de historia ya existe. Seleccione otro.")
                       : QStringLiteral("El nº de historia debe ser mayor que cero."));
  ProponeHistoria();
  return false;
}

void TfPacientes2::ProponeHistoria() {
  EdHistoria->SetAsInteger(Tdmpax::SiguienteHistoria());
  // Focus is requested through the event loop because this runs from a FocusOut filter, so it
  // lands after the focus change in progress ends.
  QTimer::singleShot(0, EdHistoria, [e = EdHistoria] { e->setFocus(); });
}

// Fills the row from the widgets, putting the dataset into edit mode if it is in neither edit nor
// insert.
void TfPacientes2::GuardaCampos(db::DataSet& ds) {
  if (ds.State() != db::DsState::Edit && ds.State() != db::DsState::Insert) ds.Edit();
  // An edit sets only what differs from what CargaCampos showed: an empty column read as NULL
  // stays NULL instead of becoming '' over another workstation's value.
  const bool alta = ds.State() == db::DsState::Insert;
  const auto texto = [&ds, alta](const char* f, const QString& v) {
    db::DsField d = ds.FieldByName(f);
    if (alta || d.AsString() != v) d.SetString(v);
  };
  const auto entero = [&ds, alta](const char* f, int v) {
    db::DsField d = ds.FieldByName(f);
    if (alta || d.AsInt() != v) d.SetInt(v);
  };
  // The history is written unconditionally, unlike the columns below that are compared first.
  ds.FieldByName("HISTORIA").SetInt(EdHistoria->AsInteger());
  for (const auto& [e, f] : CamposTexto()) texto(f, e == EdCp ? e->text() : Trimmed(e));  // the postcode as typed
  const QDate sinFecha(1899, 12, 30);
  const QDate fnaci = EdFnaci->AsDate().isValid() ? EdFnaci->AsDate() : sinFecha;
  db::DsField fnaciField = ds.FieldByName("FNACI");
  // A NULL stored date compares as the no-date value, so an empty date left untouched keeps the
  // column NULL.
  if (alta || (fnaciField.IsNull() ? sinFecha : fnaciField.AsDate()) != fnaci) fnaciField.SetDate(fnaci);
  // An unselected list, index -1, is stored as an empty string.
  texto("SEXO", CbSexo->currentIndex() >= 0 ? CbSexo->currentText() : QString());
  texto("GS1", CbGs1->currentIndex() >= 0 ? CbGs1->currentText() : QString());
  texto("GS2", CbGs2->currentIndex() >= 0 ? CbGs2->currentText() : QString());
  entero("SEGURO", CbSeguro->GetKeyInt());
  entero("TARIFA", CbBaremo->GetKeyInt());
  // Boxes are stored as "S" or "N", the values CargaCampos reads back.
  auto sn = [](const QCheckBox* c) { return c->isChecked() ? QStringLiteral("S") : QStringLiteral("N"); };
  texto("LOPD", sn(CbLopd));
  texto("LOPDNO", sn(CbLopdno));
  texto("DESACTIVADO", sn(CbDesactivado));
  texto("OBS", MemoObs->toPlainText());
  // Again on every attempt: a refused save cancels the row and with it the picture put there.
  if (fotoCambiada_) {
    if (ImgFoto->pixmap().isNull())
      ds.FieldByName("FOTO").Clear();
    else
      SaveImageToBlob(ImgFoto, ds.FieldByName("FOTO"));
  }
}

// Returns true once stored; the name is checked first, and neither insert nor update starts if it
// is refused.
bool TfPacientes2::acGuardarExecute() {
  QString error;
  if (!Tdmpax::CompruebaNombre(EdNombre->text(), EdApp1->text(), &error)) {
    MsgAtencion(error);
    return false;
  }
  if (swAlta) {
    bool ocupada = false;
    // ocupada tells a taken history apart from other failures: the first proposes a new number,
    // the rest show the data module's error.
    if (!dm_.AltaPaciente(HistoriaTecleada(), [this](db::DataSet& ds) { GuardaCampos(ds); }, &ocupada, &error)) {
      if (ocupada) {
        MsgInfo(error);
        ProponeHistoria();
      } else {
        ShowMessage(error, QApplication::applicationName(), MsgIcon::None);
      }
      return false;
    }
    // After an insert the dialog stays open in edit mode with the number locked, so the other tabs
    // can be used for the new patient.
    swAlta = false;
    loading_ = true;  // the edits show what was stored (trimmed)
    for (const auto& [e, f] : CamposTexto()) e->setText(dm_.IbdPac.FieldByName(f).AsString());
    loading_ = false;
    // Set to true after the stored texts are shown, so the form still counts as changed after this
    // insert.
    swModificado = true;
    EdHistoria->setEnabled(false);
    setWindowTitle(QStringLiteral("Historia %1 - %2")
                       .arg(EdHistoria->AsInteger())
                       .arg(dm_.IbdPac.FieldByName("APPNOM").AsString()));
    MuestraPestanas(true);
    return true;
  }
  // Editing an existing patient closes the dialog with accept once stored.
  if (!dm_.GuardaPaciente([this](db::DataSet& ds) { GuardaCampos(ds); }, &error)) {
    MsgError(error);
    return false;
  }
  fotoCambiada_ = false;
  accept();
  return true;
}

// Needs the patient list open with custom fields defined, and a stored patient, since the custom
// fields are keyed by its history number.
void TfPacientes2::BbCpClick() {
  if (!fPacientes || !fPacientes->swCpPax) {
    MsgSinCamposPaciente();
    return;
  }
  if (swAlta) {
    MsgInfo(QStringLiteral("Antes de poder introducir los campos personalizados debe guardar el paciente."));
    return;
  }
  TfIntrocp cp(this);
  cp.setWindowTitle(QStringLiteral("Campos personalizados de ") + dm_.IbdPac.FieldByName("APPNOM").AsString());
  cp.FiltroTabla = QStringLiteral("HIST");
  cp.ParamId1 = EdHistoria->AsInteger();
  cp.exec();
}

// An empty address or one AbreCorreo refuses gives a warning instead.
void TfPacientes2::LbEmailClick() {
  const QString email = Trimmed(EdEmail);
  if (email.isEmpty()) {
    MsgAtencion(QStringLiteral("Debe introducir el correo electrónico del paciente."));
    return;
  }
  if (!AbreCorreo(email)) MsgAtencion(QStringLiteral("La dirección de correo electrónico del paciente no es válida."));
}

// Zero copies means the prompt was cancelled.
void TfPacientes2::BbEtiquetasClick() {
  const int copias = PideNumeroEtiquetas(this, klIni.CopiasEtiPac);
  if (copias == 0) return;

  // The stored values, not those being edited.
  db::DataSet& ds = dm_.IbdPac;
  // Values are read from the dataset row at RecNo, so unsaved edits are not printed.
  const int row = ds.RecNo();
  report::MemTable cds = NewCdsEtiPac();
  const int r = cds.Append();
  for (const char* f : {"HISTORIA", "NOMBRE", "APP1", "APP2", "APELLIDOS", "APPNOM", "FNACI", "SEXO", "GS1", "GS2",
                        "DNI", "PROFESION", "DIRECCION", "DIRECCION2", "POBLACION", "CP", "TELEFONO", "MOVIL", "EMAIL"}) {
    const QVariant v = ds.RowValue(row, ds.FieldIndex(QLatin1String(f)));
    cds.SetValue(r, QLatin1String(f), v);
  }
  report::PrintOptions options;
  options.copies = copias;
  options.showDialog = true;
  options.printerIndex = klIni.ImpEtiPac;
  options.docName = QStringLiteral("Etiquetas");
  ImprimirEtiquetas(klIni.Fr3Folder() + QStringLiteral("EtiquetaPaciente.fr3"), cds, options, this);
}

// With no file name a file dialog asks for one; cancelling it or failing to load the image returns
// false and changes nothing.
bool TfPacientes2::SeleccionaFoto(const QString& fileName) {
  QString f = fileName;
  if (f.isEmpty())
    f = AskOpenFile(this, QStringLiteral("Seleccione foto"),
                    QStringLiteral("Imágenes (*.jpg *.jpeg *.bmp);;Imagen JPEG (*.jpeg);;Imagen JPEG (*.jpg);;"
                                   "Imagen BMP (*.bmp)"));
  if (f.isEmpty() || !LoadImageFile(ImgFoto, f)) return false;
  db::DataSet& ds = dm_.IbdPac;
  if (ds.State() != db::DsState::Edit && ds.State() != db::DsState::Insert) ds.Edit();
  // The picture goes into the blob at once, and fotoCambiada_ makes GuardaCampos write it again in
  // case a refused save cancels the row.
  if (!SaveImageToBlob(ImgFoto, ds.FieldByName("FOTO"))) return false;
  fotoCambiada_ = true;
  swModificado = true;
  return true;
}

// Only a Yes clears the field and the label; fotoCambiada_ lets GuardaCampos clear the blob again
// when saving.
void TfPacientes2::BbBorrarFotoClick() {
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar la foto ?"), QStringLiteral("Atención"),
                  MsgIcon::Question, mbYes | mbNo) != mbYes)
    return;
  db::DataSet& ds = dm_.IbdPac;
  if (ds.State() != db::DsState::Edit && ds.State() != db::DsState::Insert) ds.Edit();
  ds.FieldByName("FOTO").Clear();
  ImgFoto->clear();
  fotoCambiada_ = true;
  swModificado = true;
}

// The email label and the grid tooltip events are consumed; the history focus check lets the event
// go on to the base class.
bool TfPacientes2::eventFilter(QObject* o, QEvent* e) {
  if (o == LbEmail && e->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    LbEmailClick();
    return true;
  }
  if (o == FrArchivos->DbGridDoc->viewport() && e->type() == QEvent::ToolTip) {
    auto* he = static_cast<QHelpEvent*>(e);
    const QModelIndex idx = FrArchivos->DbGridDoc->indexAt(he->pos());
    const auto& cols = FrArchivos->DbGridDoc->DataModel()->Columns();
    // Only the CALCBLOQUEADO column gets the lock explanation; any other cell hides a tooltip left
    // showing.
    if (idx.isValid() && cols.at(size_t(idx.column())).field == QLatin1String("CALCBLOQUEADO"))
      QToolTip::showText(he->globalPos(),
                         QStringLiteral("Un icono indica que debido a la configuración\r\nde seguridad este "
                                        "documento no se puede borrar."),
                         FrArchivos->DbGridDoc);
    else
      QToolTip::hideText();
    return true;
  }
  // The check is skipped while the pointer is over Salir, so leaving a new patient through Salir
  // does not first complain about the number.
  if (o == EdHistoria && e->type() == QEvent::FocusOut && swAlta && EdHistoria->isEnabled() && isVisible() &&
      !BbSalir->underMouse())
    CompruebaHistoria();
  return QDialog::eventFilter(o, e);
}

// Every close path, accept, reject or Escape, passes here, so a pending edit or insert is always
// cancelled before the dialog goes.
void TfPacientes2::done(int r) {
  // Changes not saved (a photo chosen, say) are dropped.
  db::DataSet& ds = dm_.IbdPac;
  if (ds.State() == db::DsState::Edit || ds.State() == db::DsState::Insert) ds.Cancel();
  TklFormUtils(FormsIniPath()).SaveFormPosition(this, 0);
  TklFormUtils(FormsIniPath()).SaveGridColumns(this, FrArchivos->DbGridDoc, 2);
  QDialog::done(r);
}
