/*
 * The editor of one paragraph type, working directly on the current row of the module's
 * IbdParrafos. The name and the two boxes are copied from the row when it is built and written
 * back on save, while the memo is bound to the MEMO field and edits it live. Saving checks the
 * name, trims the rich text's tail, writes the fields and calls GuardaParrafo, and the dialog is
 * accepted only on success. Any other way out goes through done, which cancels the row through the
 * module.
 */
#include "patients/tfparrafos2.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/hourglass.h"
#include "core/imagehelpers.h"
#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/widgets/tkldbrichedit.h"
#include "patients/tdmparrafos.h"

TfParrafos2::TfParrafos2(TdmParrafos& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName("TfParrafos2");

  auto* lbNombre = new QLabel(QStringLiteral("Nombre del párrafo"), this);
  EdNombre = new QLineEdit(this);
  EdNombre->setObjectName("EdNombre");
  EdNombre->setMaxLength(50);
  ForceEditCase(EdNombre, true);
  lbNombre->setBuddy(EdNombre);
  LbRecupera = new QLabel(QStringLiteral(
                              "Si quiere que este párrafo se rellene automáticamente con el contenido  de este mismo "
                              "párrafo en la última visita del paciente, marque la casilla siguiente (ej: Antecedentes)"),
                          this);
  LbRecupera->setObjectName("LbRecupera");
  LbRecupera->setWordWrap(true);
  CbRecupera = new QCheckBox(QStringLiteral("Recuperar automáticamente de la última visita"), this);
  CbRecupera->setObjectName("CbRecupera");
  CbAler = new QCheckBox(QStringLiteral("Párrafo de tipo alergias"), this);
  CbAler->setObjectName("CbAler");

  GbMemo = new QGroupBox(QStringLiteral("Contenido predeterminado del párrafo. (Opcional)"), this);
  GbMemo->setObjectName("GbMemo");
  DBRichEdit1 = new TklDBRichEdit(GbMemo);
  DBRichEdit1->setObjectName("DBRichEdit1");
  // Memo edits go straight into the row's MEMO field; they are not copied at save.
  DBRichEdit1->SetDataSource(&dm_.IbdParrafos);
  DBRichEdit1->SetDataField(QStringLiteral("MEMO"));
  LbAtencion = new QLabel(QStringLiteral("Atención : tenga en cuenta que si introduce un texto predeterminado en un "
                                         "párrafo, al no estar vacío, este siempre se imprimirá."),
                          GbMemo);
  LbAtencion->setObjectName("LbAtencion");
  LbAtencion->setWordWrap(true);
  auto* memo = new QVBoxLayout(GbMemo);
  memo->addWidget(DBRichEdit1, 1);
  memo->addWidget(LbAtencion);

  LbAyuda = new QLabel(QStringLiteral("<a href=\"parrafos\">Consultar la ayuda sobre los párrafos</a>"), this);
  LbAyuda->setObjectName("LbAyuda");
  // The link's own target is ignored; the click always opens the "parrafos" help page.
  connect(LbAyuda, &QLabel::linkActivated, this, [] { AbreAyudaWeb(QStringLiteral("parrafos")); });

  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"), {.isDefault = true});
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbCancelar, &QPushButton::clicked, this, &QDialog::reject);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(lbNombre);
  lay->addWidget(EdNombre);
  lay->addWidget(LbRecupera);
  lay->addWidget(CbRecupera);
  lay->addWidget(CbAler);
  lay->addWidget(GbMemo, 1);
  auto* pie = new QHBoxLayout;
  pie->addWidget(LbAyuda);
  pie->addStretch();
  pie->addWidget(BbGuardar);
  pie->addWidget(BbCancelar);
  lay->addLayout(pie);
  resize(560, 520);

  // The controls are filled only when there is a current row; otherwise they keep their blank,
  // unchecked defaults.
  if (dm_.IbdParrafos.Active() && !dm_.IbdParrafos.IsEmpty()) {
    EdNombre->setText(dm_.IbdParrafos.FieldByName("NOMBRE").AsString());
    CbRecupera->setChecked(dm_.IbdParrafos.FieldByName("RECUPERA").AsString() == QLatin1String("S"));
    CbAler->setChecked(dm_.IbdParrafos.FieldByName("ALER").AsString() == QLatin1String("S"));
  }
}

TfParrafos2::~TfParrafos2() = default;

void TfParrafos2::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The name gets the focus each time the dialog is shown.
  EdNombre->setFocus();
}

// The name and boxes into the row, which goes into Edit only for a value that changed.
void TfParrafos2::PasaAlRegistro() {
  db::DataSet& ds = dm_.IbdParrafos;
  // A null field is always written, so a new row gets "." for an unchecked box. A field already
  // holding the same text is skipped, e.g. RECUPERA "." with the box unchecked puts nothing into
  // Edit.
  auto set = [&ds](const char* field, const QString& v) {
    db::DsField f = ds.FieldByName(QString::fromLatin1(field));
    if (!f.IsNull() && f.AsString() == v) return;
    // Only a browsing row is put into Edit; a row already in Insert or Edit stays in that state.
    if (ds.State() == db::DsState::Browse) ds.Edit();
    f.SetString(v);
  };
  set("NOMBRE", EdNombre->text());
  set("RECUPERA", CbRecupera->isChecked() ? QStringLiteral("S") : QStringLiteral("."));
  set("ALER", CbAler->isChecked() ? QStringLiteral("S") : QStringLiteral("."));
}

void TfParrafos2::BbGuardarClick() {
  // A name of only spaces is refused before the row is touched.
  if (EdNombre->text().trimmed().isEmpty()) {
    MsgAtencion(QStringLiteral("Debe introducir un nombre de párrafo"), MsgIcon::Information);
    return;
  }
  QString error;
  TdmParrafos::Guardado r;
  {
    HourGlass hg;
    // An exception from trimming or from writing the fields shows its message and keeps the dialog
    // open, possibly with the row already in Edit.
    try {
      TrimRichEditTail(DBRichEdit1);
      PasaAlRegistro();
    } catch (const std::exception& e) {
      MsgError(QString::fromUtf8(e.what()));
      return;
    }
    r = dm_.GuardaParrafo(&error);
  }
  // SinNombre is shown as information with the module's text, and the dialog stays open for
  // correction; Fallo is shown as an error and also keeps it open.
  if (r == TdmParrafos::Guardado::SinNombre) {
    MsgAtencion(error, MsgIcon::Information);
    return;
  }
  if (r == TdmParrafos::Guardado::Fallo) {
    MsgError(error);
    return;
  }
  accept();
}

// Cancelar, Escape and closing the window all end here without Accepted and discard the row's
// changes through CancelaParrafo; only a successful save reaches accept.
void TfParrafos2::done(int r) {
  if (r != QDialog::Accepted) dm_.CancelaParrafo();
  QDialog::done(r);
}
