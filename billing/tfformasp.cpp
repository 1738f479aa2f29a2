/*
 * Lists payment methods in a TfListaMaestro grid with a calculated Tipo column, and edits them in
 * TfFormasp2, which writes its controls into the current dataset record. Nuevo and Editar prepare
 * that record, through dm.Nuevo or Ibds.Edit, before the editor opens on it. Deletion refuses
 * method 1, then asks TdmFormasp::CompruebaBorrar, then asks the user.
 */
#include "billing/tfformasp.h"

#include "billing/tflistamaestro.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/widgets/tkldbcontrols.h"
#include "core/widgets/tkldbgrid.h"

TfFormasp::TfFormasp(QWidget* parent)
    : TfListaMaestro(parent, "TfFormasp", QStringLiteral("Formas de pago"), QStringLiteral("Eliminar")) {
  Lista(dm.Ibds);
  // CALCTIPO is computed for each row. ID 1 or TIPO "P" gives Privado, and anything else gives
  // Seguro. For example, ID 4 with TIPO "S" shows Seguro.
  dm.Ibds.AddCalcField("CALCTIPO");
  dm.Ibds.OnCalcFields = [](db::DataSet& ds) {
    const bool privado = ds.FieldByName("ID").AsInt() == 1 || ds.FieldByName("TIPO").AsString() == QLatin1String("P");
    ds.FieldByName("CALCTIPO").SetString(privado ? QStringLiteral("Privado") : QStringLiteral("Seguro"));
  };
  DBGrid1->DataModel()->SetColumns({{"NOMBRE", QStringLiteral("Nombre")}, {"CALCTIPO", QStringLiteral("Tipo")}});
  DBGrid1->setColumnWidth(0, 400);
}

void TfFormasp::Nuevo() {
  dm.Nuevo();
  AbreEditor<TfFormasp2>(dm, QStringLiteral("Nueva forma de pago"));
}

void TfFormasp::Editar() {
  if (dm.Ibds.IsEmpty()) return;
  // CompruebaEditar returns the reason to refuse. An empty string allows editing.
  if (const QString r = TdmFormasp::CompruebaEditar(dm.Ibds.FieldByName("ID").AsInt()); !r.isEmpty()) {
    ShowMessage(r, QStringLiteral("Atención"), MsgIcon::Warning);
    return;
  }
  dm.Ibds.Edit();
  AbreEditor<TfFormasp2>(dm, QStringLiteral("Modificar forma de pago"));
}

void TfFormasp::Borrar() {
  if (dm.Ibds.IsEmpty()) return;
  const int id = dm.Ibds.FieldByName("ID").AsInt();
  // Method 1 is never deleted. The message shown is the one CompruebaEditar returns for it.
  if (id == 1) {
    ShowMessage(TdmFormasp::CompruebaEditar(id), QStringLiteral("Atención"), MsgIcon::Warning);
    return;
  }
  if (const QString r = TdmFormasp::CompruebaBorrar(id); !r.isEmpty()) {
    MsgInfo(r);
    return;
  }
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar la forma de pago %1 ?").arg(dm.Ibds.FieldByName("NOMBRE").AsString()),
                  QStringLiteral("¿ ?"), MsgIcon::Question, mbYes | mbNo, mbYes) != mbYes)
    return;
  QString error;
  if (!dm.Eliminar(id, &error)) MsgError(error);
}

TfFormasp2::TfFormasp2(TdmFormasp& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName("TfFormasp2");
  DbEdNombre = Named(new TklDBEdit(this, &dm.Ibds, "NOMBRE", 1), "DbEdNombre");
  DbEdNombre->setMaxLength(30);
  auto* grupo = new QGroupBox(QStringLiteral("Para pacientes"), this);
  RbPrivados = Named(new QRadioButton(QStringLiteral("Privados"), grupo), "RbPrivados");
  RbSeguros = Named(new QRadioButton(QStringLiteral("Seguros"), grupo), "RbSeguros");
  auto* gl = new QHBoxLayout(grupo);
  gl->addWidget(RbPrivados);
  gl->addWidget(RbSeguros);
  const QString tipo = dm.Ibds.FieldByName("TIPO").AsString();
  // A TIPO other than P or S is set to S, so exactly one radio button starts checked.
  if (tipo != QLatin1String("P") && tipo != QLatin1String("S")) dm.Ibds.FieldByName("TIPO").SetString(QStringLiteral("S"));
  (dm.Ibds.FieldByName("TIPO").AsString() == QLatin1String("P") ? RbPrivados : RbSeguros)->setChecked(true);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"), {true, true, true});
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Nombre"), DbEdNombre);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(grupo);
  lay->addLayout(FilaBotones({BbGuardar, BbSalir}));
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfFormasp2::BbGuardarClick() {
  EscribeControles(this);
  // This runs after EscribeControles has stored the name, and it turns the checked radio into P or
  // S.
  if (RbPrivados->isChecked() || RbSeguros->isChecked())
    dm_.Ibds.FieldByName("TIPO").SetString(RbPrivados->isChecked() ? QStringLiteral("P") : QStringLiteral("S"));
  QString error;
  // If Guardar fails, its message is shown and the dialog stays open.
  if (!dm_.Guardar(&error)) {
    ShowMessage(error, QStringLiteral("Atención"), MsgIcon::Warning);
    return;
  }
  accept();
}
