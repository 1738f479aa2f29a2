/*
 * A dialog that takes the code of one diagnosis and, when the catalogue marks it as carrying a
 * value, that value. BuscaCodigo looks the typed code up into diag_ and remembers the looked-up
 * text in buscado_, so later steps repeat the lookup only when the text has changed. On show, the
 * title follows swAlta, a preset code is looked up, and when editing a valued code its NUM is read
 * from the current IbdCiepax row. BbGuardarClick takes the visit and history ids from IbdVisitas
 * and passes the code and value to cie::GuardaDiagnostico. It closes the dialog only on success.
 */
#include "visit/tfdiagcodnuevo.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/guard.h"
#include "core/msgbox.h"
#include "visit/tdmv.h"

TfDiagcodnuevo::TfDiagcodnuevo(Tdmv& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName(QStringLiteral("fDiagcodnuevo"));
  setWindowTitle(QStringLiteral("Nuevo diagnóstico"));
  EdCodigo = new QLineEdit(this);
  EdCodigo->setObjectName(QStringLiteral("EdCodigo"));
  EdCodigo->setMaxLength(10);
  LbDescripcion = new QLabel(this);
  LbDescripcion->setObjectName(QStringLiteral("LbDescripcion"));
  LbDescripcion->setWordWrap(true);
  LbDescripcion->setMinimumWidth(360);
  LbValor = new QLabel(QStringLiteral("Valor"), this);
  LbValor->setObjectName(QStringLiteral("LbValor"));
  EdValor = new QLineEdit(this);
  EdValor->setObjectName(QStringLiteral("EdValor"));
  // Only integers can be typed into the value box.
  EdValor->setValidator(new QIntValidator(EdValor));
  BbGuardar = new QPushButton(QStringLiteral("Guardar"), this);
  BbGuardar->setObjectName(QStringLiteral("BbGuardar"));
  BbGuardar->setDefault(true);
  BbCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  BbCancelar->setObjectName(QStringLiteral("BbCancelar"));

  auto* nota = new QLabel(QStringLiteral("Si no sabe el código del diagnóstico vuelva a la pantalla anterior y utilice la "
                                         "opción de búsqueda. Una vez encontrado el diagnóstico haga un doble clic sobre "
                                         "él para guardarlo."),
                          this);
  nota->setObjectName(QStringLiteral("LbNota"));
  nota->setWordWrap(true);
  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Código"), EdCodigo);
  f->addRow(QString(), LbDescripcion);
  f->addRow(LbValor, EdValor);
  auto* b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(BbGuardar);
  b->addWidget(BbCancelar);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(nota);
  lay->addLayout(f);
  lay->addLayout(b);
  // The value row stays hidden until a looked-up code says it carries a value.
  MuestraValor(false);

  connect(EdCodigo, &QLineEdit::editingFinished, this, [this] {
    // The lookup runs only for a non-empty text that differs from the last one looked up. Leaving
    // the field again does not repeat the lookup or its "No existe" box.
    if (EdCodigo->text().trimmed() != buscado_ && !EdCodigo->text().trimmed().isEmpty()) BuscaCodigo();
  });
  // Leaving the value box checks it against the range, unless towards "Cancelar".
  connect(EdValor, &QLineEdit::editingFinished, this, [this] {
    if (!diag_.conValor || BbCancelar->hasFocus() || !EdValor->isVisible()) return;
    // CompruebaValor returns an empty text when the value is acceptable; otherwise focus goes back
    // to the value box.
    if (const QString aviso = cie::CompruebaValor(diag_, EdValor->text()); !aviso.isEmpty()) {
      MsgInfo(aviso);
      EdValor->setFocus();
    }
  });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfDiagcodnuevo::SetCodigo(const QString& codigo) { EdCodigo->setText(codigo.trimmed()); }

void TfDiagcodnuevo::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The title is set at show time because swAlta is assigned after construction.
  setWindowTitle(swAlta ? QStringLiteral("Nuevo diagnóstico") : QStringLiteral("Editar diagnóstico"));
  // The value is read from IbdCiepax only when editing, when the code exists, and when it carries
  // a value.
  if (!EdCodigo->text().trimmed().isEmpty() && BuscaCodigo() && !swAlta && diag_.conValor)
    Guarded([this] { EdValor->setText(dm_.IbdCiepax.FieldByName("NUM").AsString()); });
  (diag_.conValor ? EdValor : EdCodigo)->setFocus();
}

void TfDiagcodnuevo::MuestraValor(bool visible) {
  LbValor->setVisible(visible);
  EdValor->setVisible(visible);
}

bool TfDiagcodnuevo::BuscaCodigo() {
  buscado_ = EdCodigo->text().trimmed();
  // diag_ is reset first, so if the lookup does not complete, the code counts as not existing and
  // the value row is hidden.
  diag_ = {};
  Guarded([this] { diag_ = cie::DiagnosticoPorCodigo(dm_, buscado_); });
  LbDescripcion->setText(diag_.desc);
  MuestraValor(diag_.conValor);
  // For example, minimo 0 and maximo 300 give the label "Valor (0 - 300)".
  if (diag_.conValor) LbValor->setText(QStringLiteral("Valor (%1 - %2)").arg(diag_.minimo).arg(diag_.maximo));
  if (!diag_.existe) MsgInfo(QStringLiteral("No existe este diagnóstico."));
  return diag_.existe;
}

void TfDiagcodnuevo::BbGuardarClick() {
  int visita = 0, historia = 0;
  Guarded([&] {
    // With no active or non-empty visits dataset, both ids stay 0 and are still passed on.
    if (!dm_.IbdVisitas.Active() || dm_.IbdVisitas.IsEmpty()) return;
    visita = dm_.IbdVisitas.FieldByName("ID").AsInt();
    historia = dm_.IbdVisitas.FieldByName("HISTORIA").AsInt();
  });
  // Catches a code changed since the last lookup, so diag_ matches the text that is saved.
  if (EdCodigo->text().trimmed() != buscado_ && !EdCodigo->text().trimmed().isEmpty()) BuscaCodigo();
  const cie::Resultado r = cie::GuardaDiagnostico(dm_, swAlta, EdCodigo->text(), EdValor->text(), visita, historia);
  if (!r.aviso.isEmpty()) {
    MsgInfo(r.aviso);
    (r.aviso.startsWith(QLatin1String("El valor")) ? EdValor : EdCodigo)->setFocus();
    return;
  }
  if (!r.ok) {
    MsgError(r.error);
    return;
  }
  accept();
}
