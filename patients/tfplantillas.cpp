/*
 * Manages the templates attached to each paragraph type. A combo picks the paragraph, the grid
 * lists that paragraph's templates from dm.IbdPlantillas, and the rich editor shows the current
 * template's TEXTO. The editor stays read-only until it gains focus with a paragraph selected and
 * a template present; then EntraTexto puts the template into edit, and losing focus posts it
 * through SaleTexto. Button actions also post first. avisadoBoton_ and avisadoError_ record the
 * refusal already shown as focus left the editor, so MuestraError skips repeating it. Changing
 * paragraph and closing post first as well.
 */
#include "patients/tfplantillas.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/tdm.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tkldbrichedit.h"
#include "core/widgets/tklformutils.h"

// If the catalogue query throws, the message is shown and the empty-catalogue notice is skipped;
// that notice appears only after a successful load with zero items.
void CargaComboParrafos(TklComboBox* combo) {
  try {
    combo->LoadAll(TdmParrafos::Parrafos(), QString());
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
    return;
  }
  if (combo->count() > 0) return;
  const QString salto = QStringLiteral("\n\r\n\r");
  ShowMessage(QStringLiteral("No tiene definido ningún párrafo.") + salto +
                  QStringLiteral("Sin párrafos no podrá introducir el informe médico.") + salto +
                  QStringLiteral("Para crear párrafos vaya al menú Maestros -> Párrafos"),
              QStringLiteral("Info"), MsgIcon::Information);
}

TfPlantillas::TfPlantillas(QWidget* parent) : QDialog(parent) {
  setObjectName("TfPlantillas");
  setWindowTitle(QStringLiteral("Plantillas"));

  auto* lbParrafo = new QLabel(QStringLiteral("Seleccione un párrafo"), this);
  CbParrafos = new TklComboBox(this);
  CbParrafos->setObjectName("CbParrafos");
  lbParrafo->setBuddy(CbParrafos);
  auto* lbPlantillas = new QLabel(QStringLiteral("Plantillas asociadas al párrafo seleccionado"), this);
  DBGrid1 = new TklDBGrid(this);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->SetDataSource(&dm.IbdPlantillas);
  DBGrid1->DataModel()->SetColumns({{"NOMBRE", QStringLiteral("Nombre")}});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->horizontalHeader()->hide();
  DBGrid1->horizontalHeader()->setStretchLastSection(true);  // the only column fills the grid
  auto* lbTexto = new QLabel(QStringLiteral("Texto de la plantilla"), this);
  DBRichEdit1 = new TklDBRichEdit(this);
  DBRichEdit1->setObjectName("DBRichEdit1");
  DBRichEdit1->SetDataSource(&dm.IbdPlantillas);
  DBRichEdit1->SetDataField(QStringLiteral("TEXTO"));
  // Read-only at start; only EntraTexto makes it editable.
  DBRichEdit1->SetReadOnly(true);
  // The dialog watches the editor's focus events to start and end editing of the current template.
  DBRichEdit1->installEventFilter(this);
  lbTexto->setBuddy(DBRichEdit1);
  LbNota = new QLabel(QStringLiteral("Cada párrafo puede tener varias plantillas. En el momento de escribir en un "
                                     "párrafo podrá insertar una plantilla mediante la tecla F9."),
                      this);
  LbNota->setObjectName("LbNota");
  LbNota->setWordWrap(true);

  BtNueva = MakePushButton(this, "BtNueva", QStringLiteral("Nueva plantilla"));
  BtRenombrar = MakePushButton(this, "BtRenombrar", QStringLiteral("Renombrar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  BtEliminar = MakePushButton(this, "BtEliminar", QStringLiteral("Eliminar"));
  BtDuplicar = MakePushButton(this, "BtDuplicar", QStringLiteral("Duplicar"));

  auto* grid = new QGridLayout;
  grid->addWidget(lbParrafo, 0, 0);
  grid->addWidget(CbParrafos, 1, 0);
  grid->addWidget(lbPlantillas, 2, 0);
  grid->addWidget(DBGrid1, 3, 0);
  grid->addWidget(lbTexto, 0, 1);
  grid->addWidget(DBRichEdit1, 1, 1, 3, 1);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 3);
  grid->setRowStretch(3, 1);
  auto* botones = new QHBoxLayout;
  for (QPushButton* b : {BtNueva, BtRenombrar, BtDuplicar, BtEliminar}) botones->addWidget(b);
  botones->addStretch();
  botones->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(grid, 1);
  lay->addWidget(LbNota);
  lay->addLayout(botones);
  resize(760, 520);

  connect(CbParrafos, &TklComboBox::OnSelect, this, [this] { CbParrafosSelect(); });
  const std::pair<QPushButton*, void (TfPlantillas::*)()> clics[] = {{BtNueva, &TfPlantillas::BtNuevaClick},
                                                                     {BtRenombrar, &TfPlantillas::BtRenombrarClick},
                                                                     {BtDuplicar, &TfPlantillas::BtDuplicarClick},
                                                                     {BtEliminar, &TfPlantillas::BtEliminarClick}};
  // Each of the four buttons runs its handler through a member pointer and then forgets the
  // remembered refusal, so a later click shows its errors again.
  for (const auto& [boton, clic] : clics)
    connect(boton, &QPushButton::clicked, this, [this, clic = clic] {
      (this->*clic)();
      avisadoBoton_ = nullptr;
    });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);

  // Restores size, position and grid column widths stored under index 0; done saves them back.
  TklFormUtils fu(FormsIniPath());
  fu.LoadFormPosition(this, 0);
  fu.LoadGridColumns(this, DBGrid1, 0);
}

TfPlantillas::~TfPlantillas() {
  // The filter goes before the editor is deleted, so its destruction reaches no eventFilter. Both
  // data-bound widgets are deleted in the destructor body, while the member dm still exists; as
  // QObject children they would otherwise be destroyed only after dm.
  DBRichEdit1->removeEventFilter(this);
  delete DBRichEdit1;
  delete DBGrid1;
}

void TfPlantillas::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // showEvent runs on every show; the combo is filled only on the first.
  if (shown_) return;
  shown_ = true;
  CargaComboParrafos(CbParrafos);
}


void TfPlantillas::CbParrafosSelect() {
  // With nothing selected, the grid and editor keep the previous paragraph's templates.
  if (!CbParrafos->Selected()) return;
  QString error;
  // The current template is posted before the grid is reloaded for the new paragraph.
  if (!dm.PostPlantilla(&error)) {
    // The unsaved text stays on screen with its paragraph.
    MsgError(error);
    // Puts the combo back on the paragraph whose templates are still loaded, so the combo and the
    // grid agree.
    CbParrafos->SetKeyInt(dm.ParrafoPlantillas());
    return;
  }
  if (!dm.CargaPlantillas(CbParrafos->GetKeyInt(), &error)) MsgError(error);
}

void TfPlantillas::EntraTexto() {
  // A new visit to the editor forgets any refusal remembered from the last time it lost focus.
  avisadoBoton_ = nullptr;
  QString error;
  // The check short-circuits: EditaPlantilla runs only with a paragraph selected and a template
  // present. Any error it fills is shown, and the editor stays read-only.
  const bool editable = CbParrafos->Selected() && dm.HayPlantilla() && dm.EditaPlantilla(&error);
  if (!error.isEmpty()) MsgError(error);
  DBRichEdit1->SetReadOnly(!editable);
}

void TfPlantillas::SaleTexto() {
  QString error;
  if (dm.PostPlantilla(&error)) return;
  // Remembers the button, if any, that took the focus, so that button's own save can skip this
  // same message; focus moving to anything else leaves it null.
  avisadoBoton_ = qobject_cast<QPushButton*>(QApplication::focusWidget());
  avisadoError_ = error;
  MsgError(error);
}

void TfPlantillas::MuestraError(QPushButton* boton, const QString& error) {
  // Example: leaving the editor for Renombrar shows error X. If RenombraPlantilla then fails with
  // the same X, nothing more is shown; a different text, or a different button, is shown.
  if (error.isEmpty() || (boton == avisadoBoton_ && error == avisadoError_)) return;
  MsgError(error);
}

bool TfPlantillas::eventFilter(QObject* o, QEvent* e) {
  if (o == DBRichEdit1) {
    // Entering the editor may put the template into edit.
    if (e->type() == QEvent::FocusIn) EntraTexto();
    // Posting writes the edit's pending text first.
    if (e->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) SaleTexto();
  }
  // The event is never consumed, so the editor still receives it.
  return QDialog::eventFilter(o, e);
}

void TfPlantillas::BtNuevaClick() {
  // A new template needs a paragraph to belong to.
  if (!CbParrafos->Selected()) {
    MsgInfo(QStringLiteral("Seleccione un párrafo"));
    return;
  }
  TfInputbox box(this);
  box.setWindowTitle(QStringLiteral("Nueva plantilla ") + CbParrafos->currentText());
  box.Label1->setText(QStringLiteral("Introduzca el nombre"));
  // Names are forced to upper case and at most 90 characters, as in Renombrar.
  box.SetCharCase(TEditCharCase::UpperCase);
  box.Edit1->setMaxLength(90);
  box.Edit1->clear();
  box.exec();
  QString error;
  if (!dm.NuevaPlantilla(CbParrafos->GetKeyInt(), box.Edit1->text(), &error)) {
    MuestraError(BtNueva, error);
    return;
  }
  // On success the focus moves to the editor, whose FocusIn puts the new template into edit.
  DBRichEdit1->setFocus();
}

void TfPlantillas::BtRenombrarClick() {
  if (!dm.HayPlantilla()) return;
  TfInputbox box(this);
  box.setWindowTitle(QStringLiteral("Renombrar plantilla"));
  box.Label1->setText(QStringLiteral("Introduzca el nuevo nombre"));
  box.SetCharCase(TEditCharCase::UpperCase);
  box.Edit1->setMaxLength(90);
  // The box starts from the current name.
  box.Edit1->setText(dm.IbdPlantillas.FieldByName("NOMBRE").AsString());
  box.exec();
  QString error;
  if (!dm.RenombraPlantilla(box.Edit1->text(), &error)) MuestraError(BtRenombrar, error);
}

void TfPlantillas::BtDuplicarClick() {
  if (!CbParrafos->Selected() || !dm.HayPlantilla()) return;
  QString error;
  if (!dm.DuplicaPlantilla(&error)) {
    MuestraError(BtDuplicar, error);
    return;
  }
  // After duplicating, the rename box opens on whatever row is then current in IbdPlantillas.
  BtRenombrarClick();
}

void TfPlantillas::BtEliminarClick() {
  if (!dm.HayPlantilla()) return;
  // The answer defaults to No.
  if (MsgAtencionPregunta(QStringLiteral("¿ Seguro que quiere eliminar la plantilla ") +
                              dm.IbdPlantillas.FieldByName("NOMBRE").AsString() + QStringLiteral(" ?"),
                          mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  if (!dm.EliminaPlantilla(&error)) MsgError(error);
}

void TfPlantillas::done(int r) {
  QString error;
  // Closing posts first. If that fails, the user either stays (the dialog remains open) or leaves,
  // which cancels the template's changes.
  if (!dm.PostPlantilla(&error)) {
    MuestraError(BbSalir, error);
    // Cleared so that a second attempt to close shows the error again.
    avisadoBoton_ = nullptr;
    if (!MsgConfirm(QStringLiteral("¿ Desea salir sin guardar los cambios de la plantilla ?"))) return;
    dm.CancelaPlantilla();
  }
  // Position and grid columns are saved only when the dialog really closes.
  Guarded(ReleaseMain);
  TklFormUtils fu(FormsIniPath());
  fu.SaveFormPosition(this, 0);
  fu.SaveGridColumns(this, DBGrid1, 0);
  QDialog::done(r);
}
