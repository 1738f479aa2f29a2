/*
 * A dialog that lists the objects of type Tipo as check boxes, ticked unless they are in the
 * user's hidden set, and saves the unticked ones. Loading waits for the first show, so the opener
 * can set Tipo after construction. The enabled state of "Guardar" doubles as the unsaved-changes
 * flag: any tick or bulk change enables it, while loading and saving disable it. done() offers to
 * save while it is still enabled.
 */
#include "visit/tfparrafospers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/widgets/tklchecklistbox.h"
#include "visit/tdmv.h"

TfParrafosPers::TfParrafosPers(Tdmv& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName(QStringLiteral("fParrafosPers"));
  setWindowTitle(QStringLiteral("Personalizar párrafos"));
  LbNota = new QLabel(this);
  LbNota->setObjectName(QStringLiteral("LbNota"));
  LbNota->setWordWrap(true);
  CklObjetos = new TklCheckListBox(this);
  CklObjetos->setObjectName(QStringLiteral("CklObjetos"));
  BbMarcar = MakePushButton(this, "BbMarcar", QStringLiteral("Marcar todos"));
  BbDesmarcar = MakePushButton(this, "BbDesmarcar", QStringLiteral("Desmarcar todos"));
  BbInvertir = MakePushButton(this, "BbInvertir", QStringLiteral("Invertir"));
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  BbGuardar->setEnabled(false);
  auto* botones = new QHBoxLayout;
  for (QPushButton* b : {BbMarcar, BbDesmarcar, BbInvertir}) botones->addWidget(b);
  botones->addStretch();
  botones->addWidget(BbGuardar);
  botones->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LbNota);
  lay->addWidget(CklObjetos, 1);
  lay->addLayout(botones);
  resize(420, 520);

  // Every change path enables "Guardar", marking unsaved changes.
  const auto cambia = [this] { BbGuardar->setEnabled(true); };
  connect(CklObjetos, &TklCheckListBox::OnClickCheck, this, cambia);
  connect(BbMarcar, &QPushButton::clicked, this, [this, cambia] {
    CklObjetos->CheckAll();
    cambia();
  });
  connect(BbDesmarcar, &QPushButton::clicked, this, [this, cambia] {
    CklObjetos->CheckNone();
    cambia();
  });
  connect(BbInvertir, &QPushButton::clicked, this, [this, cambia] {
    CklObjetos->CheckInvert();
    cambia();
  });
  connect(BbGuardar, &QPushButton::clicked, this, [this] {
    // The dialog closes only when the save succeeded; on failure it stays open after the error
    // box.
    if (Guardar()) accept();
  });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfParrafosPers::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // showEvent fires again each time the dialog is re-shown. Reloading then would throw away
  // unsaved ticks.
  if (shown_) return;
  shown_ = true;
  Guarded([this] { Carga(); });
}

void TfParrafosPers::Carga() {
  HourGlass wait;
  // Any Tipo other than "PAR" gets the clinical-history texts.
  const bool par = Tipo == QLatin1String("PAR");
  // Without klConfig the title ends with an empty user name.
  const QString usuario = klConfig ? klConfig->Usuario.Nombre : QString();
  setWindowTitle((par ? QStringLiteral("Personalizar párrafos de ") : QStringLiteral("Personalizar historias clínicas de ")) +
                 usuario);
  LbNota->setText(par ? QStringLiteral("Esta opción le permite seleccionar los párrafos que desea ver en el cuadro de "
                                       "párrafos. Si hay párrafos que usted no usa puede desactivarlos.")
                      : QStringLiteral("Esta opción le permite seleccionar las historias clínicas que desea ver en el "
                                       "cuadro de historias clínicas. Si hay historias clínicas que usted no usa puede "
                                       "desactivarlas."));
  db::DataSet& q = dm_.ObjetosPersonalizables(Tipo);
  const std::set<int> ocultos = dm_.Ocultos(Tdmv::UsuarioId(), Tipo);
  // objetos_ and the list rows are appended in the same order, so row i matches objetos_[i].
  objetos_.clear();
  CklObjetos->clear();
  const int fid = q.FieldIndex(QStringLiteral("ID")), fnom = q.FieldIndex(QStringLiteral("NOMBRE"));
  for (int r = 0; r < q.RecordCount(); ++r) {
    const int id = q.RowValue(r, fid).toInt();
    objetos_.emplace_back(id, q.RowText(r, fnom));
    CklObjetos->addItem(q.RowText(r, fnom));
    // Ticked unless the id is among the user's hidden ones.
    CklObjetos->SetChecked(CklObjetos->count() - 1, !ocultos.count(id));
  }
  // Loading counts as no change.
  BbGuardar->setEnabled(false);
}

bool TfParrafosPers::Guardar() {
  HourGlass wait;
  QStringList desmarcados, noEncontrados;
  // Unticked rows are collected by displayed name. Names that GuardaPersonalizado cannot match
  // come back in noEncontrados, and each one gets its own warning.
  for (int i = 0; i < CklObjetos->count(); ++i)
    if (!CklObjetos->Checked(i)) desmarcados << CklObjetos->item(i)->text();
  QString error;
  if (!Tdmv::GuardaPersonalizado(Tipo, Tdmv::UsuarioId(), objetos_, desmarcados, &noEncontrados, &error)) {
    MsgError(error);
    return false;
  }
  for (const QString& n : noEncontrados)
    ShowMessage(QStringLiteral("No se ha encontrado el párrafo ") + n, QStringLiteral("!"), MsgIcon::Warning);
  BbGuardar->setEnabled(false);
  return true;
}

// accept, reject and Escape all end here. After a successful "Guardar" the button is disabled, so
// there is no prompt. The dialog closes whether or not this save works.
void TfParrafosPers::done(int r) {
  if (BbGuardar->isEnabled() &&
      ShowMessage(QStringLiteral("¿ Desea guardar los cambios antes de salir ?"), QStringLiteral("¿ ?"),
                  MsgIcon::Question, mbYes | mbNo) == mbYes)
    Guardar();
  QDialog::done(r);
}
