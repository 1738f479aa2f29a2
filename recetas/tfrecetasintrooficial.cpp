/*
 * Creates or edits one prescription. The constructor lays out the patient and prescriber blocks,
 * the entry fields and the notes, copies the given TReceta into them, looks up the patient,
 * prescriber and medicine list, and may lock the form. Guardar copies receta_, overlays the edited
 * fields through Lee, checks the doctor's required fields against comprueba_ and saves through
 * TdmRecetas, storing the resulting id in idActual. F4 in the prescription text is caught by
 * eventFilter and opens the medicine picker.
 */
#include "recetas/tfrecetasintrooficial.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/widgets/tkledfecha.h"
#include "recetas/botones.h"
#include "recetas/tfwinmedicamentos.h"

namespace {

QLineEdit* Linea(QWidget* parent, const char* name, int max) {
  auto* e = Named(new QLineEdit(parent), name);
  e->setMaxLength(max);
  return e;
}

// Tab moves the focus instead of inserting a tab character, so the whole form can be crossed from
// the keyboard.
QPlainTextEdit* Memo(QWidget* parent, const char* name, bool soloLectura = false) {
  auto* m = Named(new QPlainTextEdit(parent), name);
  m->setReadOnly(soloLectura);
  m->setTabChangesFocus(true);
  return m;
}

// Wraps a single widget in a titled group box.
QGroupBox* Caja(QWidget* parent, const QString& titulo, QWidget* w) {
  auto* g = new QGroupBox(titulo, parent);
  (new QVBoxLayout(g))->addWidget(w);
  return g;
}

}  // namespace

TfRecetasIntroOficial::TfRecetasIntroOficial(QWidget* parent, const TReceta& receta, bool oficial, bool bloqueado,
                                             const QString& autor)
    : QDialog(parent), receta_(receta), oficial_(oficial) {
  // The HourGlass lives for the whole constructor, including the database lookups at its end.
  HourGlass reloj;
  setObjectName("fRecetasIntroOficial");
  setWindowTitle(receta.id == 0 ? "Nueva receta" : "Editando receta");
  auto* l = new QVBoxLayout(this);

  auto* cabecera = new QHBoxLayout;
  MePaciente = Memo(this, "MePaciente", true);
  MePrescriptor = Memo(this, "MePrescriptor", true);
  // The prescriber block has seven lines.
  for (QPlainTextEdit* m : {MePaciente, MePrescriptor})
    m->setMinimumHeight(m->fontMetrics().lineSpacing() * 7 + 2 * m->frameWidth() + 8);
  cabecera->addWidget(Caja(this, "Paciente", MePaciente));
  cabecera->addWidget(Caja(this, "Prescriptor", MePrescriptor));
  l->addLayout(cabecera);

  auto* f = new QFormLayout;
  EdEnvases = Named(new QSpinBox(this), "EdEnvases");
  EdEnvases->setRange(0, 9999);
  f->addRow("Nº de envases/unidades", EdEnvases);
  DBMemo1 = Memo(this, "DBMemo1");
  // The filter sends key presses in the prescription text to eventFilter, where F4 is handled.
  DBMemo1->installEventFilter(this);
  SbAyuda = Named(new QToolButton(this), "SbAyuda");
  SbAyuda->setText("?");
  auto* prescripcion = new QHBoxLayout;
  prescripcion->addWidget(DBMemo1);
  prescripcion->addWidget(SbAyuda, 0, Qt::AlignTop);
  f->addRow("Prescripción", prescripcion);
  EdDuracion = Linea(this, "EdDuracion", 25);
  f->addRow("Duración del tratamiento", EdDuracion);
  EdPosologia = Linea(this, "EdPosologia", 25);
  f->addRow("Posología", EdPosologia);
  EdUnidades = Linea(this, "EdUnidades", 12);
  f->addRow("Unidades", EdUnidades);
  EdPauta = Linea(this, "EdPauta", 12);
  f->addRow("Pauta", EdPauta);
  EdFecha = Named(new TklEdFecha(this), "EdFecha");
  f->addRow("Fecha de la prescripción", EdFecha);
  l->addLayout(f);
  MeInfoFarmaceutico = Memo(this, "MeInfoFarmaceutico");
  MeInfoPax = Memo(this, "MeInfoPax");
  EdDiagnostico = Linea(this, "EdDiagnostico", 100);
  l->addWidget(Caja(this, " Información al farmacéutico ", MeInfoFarmaceutico));
  l->addWidget(Caja(this, " Instrucciones al paciente ", MeInfoPax));
  l->addWidget(Caja(this, " Diagnóstico ", EdDiagnostico));

  LbBloqueo = Named(new QLabel(this), "LbBloqueo");
  LbBloqueo->setStyleSheet("color: red;");
  LbBloqueo->setWordWrap(true);
  LbBloqueo->hide();
  l->addWidget(LbBloqueo);
  l->addLayout(BotonesGuardarSalir(this, &BbGuardar, &BbSalir));
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([this] { Guardar(); }); });
  connect(SbAyuda, &QToolButton::clicked, this, [this] {
    MsgInfo(
        "Cuando el cursor está situado en el cuadro de introducción de la medicación puede utilizar las siguientes "
        "teclas:\r\n\r\nF4 : Ventana de medicamentos\r\n");
    DBMemo1->setFocus();
  });

  EdEnvases->setValue(receta.envases);
  DBMemo1->setPlainText(receta.prescripcion);
  EdDuracion->setText(receta.duracion);
  EdPosologia->setText(receta.posologia);
  EdUnidades->setText(receta.posUni);
  EdPauta->setText(receta.posPauta);
  // An invalid date leaves EdFecha at its own default.
  if (receta.fecha.isValid()) EdFecha->SetAsDate(receta.fecha);
  MeInfoFarmaceutico->setPlainText(receta.infoFarmaceutico);
  MeInfoPax->setPlainText(receta.infoPax);
  EdDiagnostico->setText(receta.diagnostico);

  QString error;
  // All lookups write into the same error string, which is checked once after the form is built.
  const QString paciente = TdmRecetas::DatosPaciente(receta.idVisita, &error);
  MePaciente->setPlainText(paciente);
  // A new official prescription shows the batch its number will most likely come from.
  const int lote = receta.id == 0 && oficial ? TdmRecetas::PrimerLote(receta.idMedico, &error) : receta.idImp;
  MePrescriptor->setPlainText(TdmRecetas::DatosPrescriptor(lote, receta.idMedico, &DatosPrescriptor, &error));
  TdmRecetas::Medicamentos(klConfig->Usuario.Id, &medicamentos_, &error);
  // The cases are tested in order. A new prescription is never locked. An existing one is locked
  // first for bloqueado, otherwise when the user id is nonzero and differs from the prescription's
  // doctor. A user id of 0 can edit any prescription.
  if (receta.id == 0) {
    EdEnvases->selectAll();
  } else if (bloqueado) {
    SoloLectura("Debido a la configuración de seguridad esta receta no se puede editar");
  } else if (klConfig->Usuario.Id != 0 && receta.idMedico != klConfig->Usuario.Id) {
    SoloLectura("Sólo el médico que ha creado la receta (" + autor + ") puede modificarla.");
  }
  // comprueba_ is passed to Faltan in Guardar to decide which fields are required.
  comprueba_ = TdmRecetas::Comprueba(receta.idMedico);
  // The missing-patient warning appears only when the lookup returned empty without an error.
  if (paciente.isEmpty() && error.isEmpty()) MsgAtencion("No se ha encontrado el paciente.", MsgIcon::Error);
  if (!error.isEmpty()) MsgError(error);
}

void TfRecetasIntroOficial::SoloLectura(const QString& motivo) {
  for (QWidget* w : findChildren<QWidget*>()) {
    // findChildren walks every descendant; group boxes and labels stay enabled so they remain
    // readable, and Salir stays usable to close the form.
    if (w == BbSalir || w == LbBloqueo || qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w)) continue;
    // Disabling DBMemo1 also makes Medicamento ignore F4.
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QSpinBox*>(w) ||
        qobject_cast<QAbstractButton*>(w))
      w->setEnabled(false);
  }
  BbGuardar->hide();
  LbBloqueo->setText(motivo);
  LbBloqueo->show();
}

void TfRecetasIntroOficial::Lee(TReceta& r) const {
  r.envases = EdEnvases->value();
  r.prescripcion = DBMemo1->toPlainText();
  r.duracion = EdDuracion->text();
  r.posologia = EdPosologia->text();
  r.posUni = EdUnidades->text();
  r.posPauta = EdPauta->text();
  r.fecha = EdFecha->AsDate();
  r.infoFarmaceutico = MeInfoFarmaceutico->toPlainText();
  r.infoPax = MeInfoPax->toPlainText();
  r.diagnostico = EdDiagnostico->text();
}

void TfRecetasIntroOficial::Guardar() {
  // Starting from a copy of receta_ keeps the fields the form does not show, such as the ids, and
  // leaves receta_ untouched if the save fails.
  TReceta r = receta_;
  Lee(r);
  const QString faltan = TdmRecetas::Faltan(r, comprueba_);
  // A nonempty Faltan result names the missing data and keeps the form open.
  if (!faltan.isEmpty()) {
    MsgInfo(faltan);
    return;
  }
  QString error;
  bool ok;
  {
    HourGlass reloj;
    ok = TdmRecetas::Guarda(r, oficial_, QDateTime::currentDateTime(), &error);
  }
  if (!ok) {
    // An error equal to kSinRecetas is shown as a warning and any other as an error; either way
    // the form stays open.
    if (error == kSinRecetas)
      MsgAtencion(error);
    else
      MsgError(error);
    return;
  }
  // idActual is read from r after Guarda, so it holds the id that Guarda leaves there.
  idActual = r.id;
  accept();
}

bool TfRecetasIntroOficial::eventFilter(QObject* o, QEvent* e) {
  // Only F4 in DBMemo1 is consumed; every other event goes to the base filter, so typing is
  // unaffected.
  if (o == DBMemo1 && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F4) {
    Medicamento();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

// The chosen name and a blank go in at the caret, over any selection; the clipboard is not used.
void TfRecetasIntroOficial::Medicamento() {
  // A locked form ignores F4.
  if (DBMemo1->isReadOnly() || !DBMemo1->isEnabled()) return;
  TfWinmedicamentos picker(this, medicamentos_);
  picker.exec();
  // An empty selection means the picker was closed without a choice.
  if (picker.TextoSeleccionado.isEmpty()) return;
  QTextCursor c = DBMemo1->textCursor();
  c.insertText(picker.TextoSeleccionado + " ");
  DBMemo1->setTextCursor(c);
  DBMemo1->setFocus();
}
