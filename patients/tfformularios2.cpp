/*
 * Edits one form of the catalogue in a dialog. The constructor builds the widgets and fills the
 * type list from dm_.Tipos. When dm_.HayFormulario() is true it also loads the current row's type,
 * name, flags and RTF text; otherwise the fields stay empty for a new form. Any edit after loading
 * enables "Guardar" through Cambio, and edits to the text also set textoCambiado_, so
 * BbGuardarClick re-encodes the RTF only when the text changed. "Ver" previews the unsaved text
 * through frxReportFormulario. Closing goes through done, which offers to save pending changes and
 * calls dm_.Cancela on any close that is not an accept.
 */
#include "patients/tfformularios2.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/richtext/rtf.h"
#include "core/widgets/tkldbrichedit.h"
#include "core/report/camposformulario.h"
#include "core/tdmformularios.h"

namespace {

// Item data role that holds a field's key, kept apart from the shown text so the key survives
// sorting and is read back on double-click.
constexpr int kClaveRole = Qt::UserRole;

}  // namespace

TfFormularios2::TfFormularios2(TdmFormularios& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  HourGlass hg;
  setObjectName("TfFormularios2");

  auto* lbTipo = new QLabel(QStringLiteral("Tipo"), this);
  CbTipo = new QComboBox(this);
  CbTipo->setObjectName("CbTipo");
  CbTipo->setEditable(true);
  CbTipo->setInsertPolicy(QComboBox::NoInsert);
  // With NoInsert, Enter never adds typed text to the list; a new type joins the list only after a
  // successful save.
  CbTipo->lineEdit()->setMaxLength(TdmFormularios::kLargoTipo);
  ForceEditCase(CbTipo->lineEdit(), true);
  lbTipo->setBuddy(CbTipo);
  auto* lbNombre = new QLabel(QStringLiteral("Nombre del formulario"), this);
  EdNombre = new QLineEdit(this);
  EdNombre->setObjectName("EdNombre");
  EdNombre->setMaxLength(TdmFormularios::kLargoNombre);
  ForceEditCase(EdNombre, true);
  lbNombre->setBuddy(EdNombre);

  DbMemo = new TklDBRichEdit(this);
  DbMemo->setObjectName("DbMemo");
  // The filter records the caret on focus-out, so a field double-clicked in the list goes where
  // the user was typing rather than at the start.
  DbMemo->installEventFilter(this);
  CbPie = new QCheckBox(QStringLiteral("Imprimir con pie de página"), this);
  CbPie->setObjectName("CbPie");
  CbLogo = new QCheckBox(QStringLiteral("Imprimir logo (reserve el espacio necesario)"), this);
  CbLogo->setObjectName("CbLogo");

  GbCampos = new QGroupBox(QStringLiteral("Insertar en el formulario (doble clic)"), this);
  GbCampos->setObjectName("GbCampos");
  LbCampos = new QListWidget(GbCampos);
  LbCampos->setObjectName("LbCampos");
  // Each entry shows its description followed by its marker, so sortItems orders the list by
  // description.
  for (const CampoFormulario& c : CamposFormulario()) {
    const QString clave = QString::fromLatin1(c.clave);
    auto* it = new QListWidgetItem(QString::fromUtf8(c.descripcion) + QStringLiteral("   ") + MarcaCampo(clave));
    it->setData(kClaveRole, clave);
    LbCampos->addItem(it);
  }
  LbCampos->sortItems();
  auto* campos = new QVBoxLayout(GbCampos);
  campos->addWidget(LbCampos);
  connect(LbCampos, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* it) { InsertaCampo(it->data(kClaveRole).toString()); });

  BbVer = MakePushButton(this, "BbVer", QStringLiteral("Ver"));
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  connect(BbVer, &QPushButton::clicked, this, [this] { BbVerClick(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);

  auto* arriba = new QHBoxLayout;
  auto* tipo = new QVBoxLayout;
  tipo->addWidget(lbTipo);
  tipo->addWidget(CbTipo);
  auto* nombre = new QVBoxLayout;
  nombre->addWidget(lbNombre);
  nombre->addWidget(EdNombre);
  arriba->addLayout(tipo, 1);
  arriba->addLayout(nombre, 2);
  auto* izquierda = new QVBoxLayout;
  izquierda->addLayout(arriba);
  izquierda->addWidget(DbMemo, 1);
  izquierda->addWidget(CbPie);
  izquierda->addWidget(CbLogo);
  auto* centro = new QHBoxLayout;
  centro->addLayout(izquierda, 3);
  centro->addWidget(GbCampos, 1);
  auto* botones = new QHBoxLayout;
  botones->addWidget(BbVer);
  botones->addStretch();
  botones->addWidget(BbGuardar);
  botones->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(centro, 1);
  lay->addLayout(botones);
  resize(900, 600);

  QString error;
  CbTipo->addItems(dm_.Tipos(&error));
  if (dm_.HayFormulario()) {
    db::DataSet& ds = dm_.Ibds;
    CbTipo->setEditText(ds.FieldByName("TIPO").AsString().trimmed());
    EdNombre->setText(ds.FieldByName("NOMBRE").AsString());
    CbPie->setChecked(ds.FieldByName("PIE").AsString() == QLatin1String("S"));
    CbLogo->setChecked(ds.FieldByName("LOGO").AsString() == QLatin1String("S"));
    // Runs while cargando_ is still true and before any change signal is connected, so loading the
    // text neither sets textoCambiado_ nor enables Guardar.
    ReadRtf(ds.FieldByName("TEXTO").AsBytes(), *DbMemo->document());
    DbMemo->moveCursor(QTextCursor::Start);
  }
  // The dialog starts with nothing to save, whether it holds a loaded form or a new empty one.
  BbGuardar->setEnabled(false);
  cargando_ = false;
  // An error from Tipos is shown only after the form is filled; the editor stays usable with
  // whatever types were returned.
  if (!error.isEmpty()) MsgError(error);

  // Connected only after loading, so setting the initial values above reaches no Cambio.
  connect(CbTipo, &QComboBox::editTextChanged, this, [this] { Cambio(); });
  connect(EdNombre, &QLineEdit::textChanged, this, [this] { Cambio(); });
  connect(CbPie, &QCheckBox::toggled, this, [this] { Cambio(); });
  connect(CbLogo, &QCheckBox::toggled, this, [this] { Cambio(); });
  connect(DbMemo, &QTextEdit::textChanged, this, [this] {
    if (cargando_) return;
    textoCambiado_ = true;
    Cambio();
  });
}

// Removing the filter keeps events sent during teardown from reaching eventFilter, which reads
// DbMemo.
TfFormularios2::~TfFormularios2() { DbMemo->removeEventFilter(this); }

void TfFormularios2::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  EdNombre->setFocus();
}

void TfFormularios2::Cambio() {
  if (!cargando_) BbGuardar->setEnabled(true);
}

bool TfFormularios2::eventFilter(QObject* o, QEvent* e) {
  // Poscursor is the only caret memory InsertaCampo uses, because clicking the list moves the
  // focus out of the text first.
  if (o == DbMemo && e->type() == QEvent::FocusOut) Poscursor = DbMemo->textCursor().position();
  return QDialog::eventFilter(o, e);
}

void TfFormularios2::InsertaCampo(const QString& clave) {
  QTextCursor c(DbMemo->document());
  // characterCount includes the final paragraph separator, so the last valid position is count -
  // 1. For example, with text "abc" the count is 4, and a stale Poscursor of 10 is clamped to 3,
  // the end.
  c.setPosition(qBound(0, Poscursor, DbMemo->document()->characterCount() - 1));
  // The insertion fires textChanged, which sets textoCambiado_ so the new marker is saved.
  c.insertText(MarcaCampo(clave));
  DbMemo->setTextCursor(c);
  DbMemo->setFocus();
  BbGuardar->setEnabled(true);
}

bool TfFormularios2::BbGuardarClick() {
  TdmFormularios::Cambios c;
  c.nombre = EdNombre->text();
  c.tipo = CbTipo->currentText();
  c.pie = CbPie->isChecked();
  c.logo = CbLogo->isChecked();
  // c.texto is set only when the text was edited since loading or the last save.
  if (textoCambiado_) c.texto = WriteRtf(*DbMemo->document());
  QString error;
  TdmFormularios::Resultado r;
  {
    HourGlass hg;
    r = dm_.Guarda(c, &error);
  }
  // An invalid name keeps the dialog open with focus back on the name, and lists the characters
  // that are not allowed.
  if (r == TdmFormularios::Resultado::NombreNoValido) {
    MsgAtencion(QStringLiteral("El nombre de los formularios no puede estar vacio y no puede contener los siguientes "
                               "caracteres :\n\n") +
                    TdmFormularios::CaracteresNoValidos(),
                MsgIcon::Information);
    EdNombre->setFocus();
    return false;
  }
  if (r == TdmFormularios::Resultado::Fallo) {
    MsgError(error);
    return false;
  }
  // The list gets the saved type trimmed and in upper case, unless it is empty or already listed.
  const QString tipo = c.tipo.trimmed().toUpper();
  if (!tipo.isEmpty() && CbTipo->findText(tipo) < 0) CbTipo->addItem(tipo);
  textoCambiado_ = false;
  BbGuardar->setEnabled(false);
  // Accepting makes done skip both the save prompt and dm_.Cancela.
  accept();
  return true;
}

bool TfFormularios2::PreparaVista() {
  QString error;
  bool ok;
  {
    HourGlass hg;
    // The preview uses the current document and check boxes, not the stored row.
    ok = frxReportFormulario.Prepara(WriteRtf(*DbMemo->document()), CbLogo->isChecked(), CbPie->isChecked(), &error);
  }
  if (!ok) MsgError(error);
  return ok;
}

void TfFormularios2::BbVerClick() {
  // Guardar's state is captured here and restored at the end, so previewing neither enables nor
  // disables saving.
  const bool guardar = BbGuardar->isEnabled();
  ConfigurarVistaPrevia(frxReportFormulario.Report);
  ConfigurarPdfExport(SharedPdfExport(), QStringLiteral("Formulario ") + EdNombre->text());
  if (PreparaVista()) frxReportFormulario.Report.ShowPreparedReport(this);
  // The PDF export settings are cleared whether or not the preview was prepared.
  LimpiarPdfExport(SharedPdfExport());
  BbGuardar->setEnabled(guardar);
}

void TfFormularios2::done(int r) {
  // Any close other than an accept, with changes pending, asks first. Cancel keeps the editor
  // open. Yes saves; a successful save accepts and re-enters done, while a failed one leaves the
  // editor open. No falls through and closes without saving.
  if (r != QDialog::Accepted && BbGuardar->isEnabled()) {
    const int a = ShowMessage(QStringLiteral("¿ Desea guardar los cambios antes de salir ?"), QStringLiteral("¿ Guardar ?"),
                              MsgIcon::Question, mbYes | mbNo | mbCancel);
    if (a == mbCancel) return;
    if (a == mbYes) {
      BbGuardarClick();  // closes the editor when it saved
      return;
    }
  }
  // A rejected close calls dm_.Cancela on the dataset.
  if (r != QDialog::Accepted) dm_.Cancela();
  QDialog::done(r);
}
