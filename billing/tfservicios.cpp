/*
 * Implements the service catalogue window and its editor. The list shows TdmServicios' dataset
 * with a computed VAT column, a search box and a Baremos button in the toolbar. Clicking a header
 * changes the sort key kept in orden and reloads through Cargar. New and edit open TfServicios2 on
 * the same data module, and it saves through dm.Guardar with the VAT class taken from its combo.
 * Delete checks where the service is used before asking.
 */
#include "billing/tfservicios.h"

#include "billing/tflistamaestro.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "billing/tdmf.h"
#include "billing/tfservicios3.h"
#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/widgets/tkldbcontrols.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tkldbgrid.h"

TfServicios::TfServicios(QWidget* parent) : TfListaMaestro(parent, "TfServicios", QStringLiteral("Servicios")) {
  Lista(dm.Ibds);
  // CALCIVA is the VAT class shown as text, blank for class 0 so the narrow column stays empty:
  // IVA 2 shows "2", IVA 0 shows nothing.
  dm.Ibds.AddCalcField("CALCIVA");
  dm.Ibds.OnCalcFields = [](db::DataSet& ds) {
    const int c = ds.FieldByName("IVA").AsInt();
    ds.FieldByName("CALCIVA").SetString(c == 0 ? QString() : QString::number(c));
  };
  DBGrid1->DataModel()->SetColumns({{"NOMBRE", QStringLiteral("Nombre")},
                                    {"CODIGO", QStringLiteral("Código")},
                                    {"CALCIVA", QString(), Qt::AlignCenter}});
  DBGrid1->setColumnWidth(0, 380);
  // Column 2 is the computed VAT column, hence the narrow width.
  DBGrid1->setColumnWidth(2, 30);
  EdBuscar = Named(new QLineEdit(this), "EdBuscar");
  EdBuscar->setPlaceholderText(QStringLiteral("Buscar por nombre"));
  // The search box goes in first at 4 and the button then at 3, so the button ends up just before
  // the search box.
  barra_->insertWidget(4, EdBuscar);
  SbBaremos = MakeToolButton(this, "SbBaremos", QStringLiteral("Baremos"));
  barra_->insertWidget(3, SbBaremos);
  connect(SbBaremos, &QToolButton::clicked, this, [this] { Guarded([this] { Baremos(); }); });
  // Pressing Enter in the search box reloads, using its text as the filter.
  connect(EdBuscar, &QLineEdit::returnPressed, this, [this] { Guarded([this] { Cargar(); }); });
  DBGrid1->horizontalHeader()->setSectionsClickable(true);
  DBGrid1->horizontalHeader()->viewport()->setCursor(Qt::PointingHandCursor);
  connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
    // Column 1 sorts by CODIGO, column 2 by the stored IVA, and any other column by NOMBRE.
    orden = col == 1 ? QStringLiteral("CODIGO") : col == 2 ? QStringLiteral("IVA") : QStringLiteral("NOMBRE");
    Guarded([this] { Cargar(); });
  });
}

void TfServicios::Cargar() {
  dm.Cargar(EdBuscar->text(), orden);
  // The grid shows CALCIVA rather than IVA, so sorting by IVA highlights the computed column.
  ResaltaColGrid(DBGrid1, orden == QLatin1String("IVA") ? QStringLiteral("CALCIVA") : orden);
}

void TfServicios::Nuevo() {
  dm.Nuevo();
  AbreEditor<TfServicios2>(dm, QStringLiteral("Nuevo servicio"));
}

void TfServicios::Editar() {
  // On an empty list there is nothing to edit, and this returns silently; Baremos and Borrar do
  // the same.
  if (dm.Ibds.IsEmpty()) return;
  AbreEditor<TfServicios2>(dm, QStringLiteral("Editar servicio"));
}

void TfServicios::Baremos() {
  if (dm.Ibds.IsEmpty()) return;
  // Opens the per-insurer price window modally for the current row's code and name.
  TfServicios3 w(dm.Ibds.FieldByName("CODIGO").AsString(), dm.Ibds.FieldByName("NOMBRE").AsString(), this);
  w.exec();
}

void TfServicios::Borrar() {
  if (dm.Ibds.IsEmpty()) return;
  const QString codigo = dm.Ibds.FieldByName("CODIGO").AsString();
  const TdmServicios::UsoServicio uso = TdmServicios::Uso(codigo);
  // A service that appears in any invoice cannot be deleted at all.
  if (uso.facturas > 0) {
    MsgAtencion(QStringLiteral("Este servicio aparece en %1 facturas\n\ny por lo tanto no se puede borrar").arg(uso.facturas));
    return;
  }
  // Uninvoiced uses only warn: if the user confirms below, the deletion goes ahead and removes
  // them too.
  if (uso.pendientes > 0)
    MsgAtencion(QStringLiteral("Este servicio aparece sin facturar en %1 visitas.\n\nSe borrarán también esos servicios sin facturar.")
                    .arg(uso.pendientes));
  if (MsgAtencionPregunta(QStringLiteral("Se borrará este servicio de todos los seguros.\n\n¿ Desea borrar este servicio ?"),
                          mbYes | mbNo) != mbYes)
    return;
  QString error;
  // On failure only the reason given by Eliminar is shown.
  if (!dm.Eliminar(codigo, &error)) MsgAtencion(error);
}

TfServicios2::TfServicios2(TdmServicios& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName("TfServicios2");
  auto* form = new QFormLayout;
  DbEdCodigo = Named(new TklDBEdit(this, &dm.Ibds, "CODIGO", 1), "DbEdCodigo");
  DbEdCodigo->setMaxLength(10);
  // The code can be edited only while the dataset is inserting, so an existing service keeps its
  // code.
  DbEdCodigo->setEnabled(dm.Ibds.State() == db::DsState::Insert);
  DbEdNombre = Named(new TklDBEdit(this, &dm.Ibds, "NOMBRE", 1), "DbEdNombre");
  DbEdNombre->setMaxLength(80);
  CbIva = Named(new QComboBox(this), "CbIva");
  Tdmf f;
  // The percentages shown are the ones in force today, read through Tdmf.
  const TiposIva tipos = Tdmf::IvaEnFecha(f.IbtFactRo, QDate::currentDate());
  CbIva->addItem(QStringLiteral("Exento"));
  // The combo index equals the VAT class: 0 is exempt and 1–3 are the three rates, e.g. class 2
  // shows tipos.por[2].
  for (int c = 1; c <= 3; ++c) CbIva->addItem(QStringLiteral("Tipo %1 (%2%)").arg(c).arg(tipos.por[size_t(c)]));
  // Stored values outside 0–3 are clamped: 5 shows as class 3, -1 as exempt.
  CbIva->setCurrentIndex(std::clamp(dm.Ibds.FieldByName("IVA").AsInt(), 0, 3));
  form->addRow(QStringLiteral("Código"), DbEdCodigo);
  form->addRow(QStringLiteral("Nombre"), DbEdNombre);
  form->addRow(QStringLiteral("Tipo de IVA"), CbIva);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"), {true, true, true});
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(FilaBotones({BbGuardar, BbCancelar}));
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarClick(); }); });
  connect(BbCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfServicios2::BbGuardarClick() {
  EscribeControles(this);
  QString error, foco;
  // The combo is not bound to the dataset, so its index is passed to Guardar as the VAT class.
  if (!dm_.Guardar(CbIva->currentIndex(), &error, &foco)) {
    MsgAtencion(error);
    (foco == QLatin1String("CODIGO") ? DbEdCodigo : DbEdNombre)->setFocus();
    return;
  }
  accept();
}
