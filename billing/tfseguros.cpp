/*
 * Lists the insurers of dm.Ibds and edits one in a tabbed dialog. The list adds a "Doc" marker for
 * insurers with documents and paints each insurer's appointment colour, with AGCOLOR 0 standing
 * for TdmSeguros::kColorDefecto. TfSeguros2 works on the current record of the same data set.
 * Colour changes are written at once through dm_.PonerColor, while the other fields are written
 * when Guardar is pressed. A new record shows only the data tab, and record ID 1 hides the data
 * tab.
 */
#include "billing/tfseguros.h"

#include "billing/tdmempresas.h"
#include "billing/tdmlistas.h"

#include "billing/tflistamaestro.h"

#include <QColorDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/widgets/marcodocumentos.h"
#include "core/widgets/tkldbcontrols.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tkldbrichedit.h"

TfSeguros::TfSeguros(QWidget* parent) : TfListaMaestro(parent, "TfSeguros", QStringLiteral("Seguros")) {
  Lista(dm.Ibds);
  // CALCCOLOR is never given text. The column exists so that the OnDrawCellBackground handler has
  // a cell to paint.
  dm.Ibds.AddCalcField("CALCDOC");
  dm.Ibds.AddCalcField("CALCCOLOR");
  // Each record asks TdmSeguros for its document count, and "Doc" appears when the count is above
  // zero.
  dm.Ibds.OnCalcFields = [](db::DataSet& ds) {
    ds.FieldByName("CALCDOC").SetString(TdmSeguros::CuentaDocumentos(ds.FieldByName("ID").AsInt()) > 0 ? QStringLiteral("Doc")
                                                                                                      : QString());
  };
  DBGrid1->DataModel()->SetColumns({{"NOMBRE", QStringLiteral("Nombre")},
                                    {"CALCDOC", QStringLiteral("Doc"), Qt::AlignCenter},
                                    {"AGDIAS", QStringLiteral("Dias"), Qt::AlignRight | Qt::AlignVCenter},
                                    {"CALCCOLOR", QStringLiteral("Color")}});
  DBGrid1->setColumnWidth(0, 340);
  connect(DBGrid1, &TklDBGrid::OnDrawCellBackground, this,
          [this](QPainter* p, const QRect& r, const QColor&, QStyle::State, int col, int row) {
            // Column 3 is CALCCOLOR in the list set above. The swatch is inset by 2 pixels on each
            // side.
            if (col != 3) return;
            const int c = dm.Ibds.RowValue(row, dm.Ibds.FieldIndex("AGCOLOR")).toInt();
            p->fillRect(r.adjusted(2, 2, -2, -2), ColorDeEntero(c == 0 ? TdmSeguros::kColorDefecto : c));
          });
}

void TfSeguros::TrasEditor() { TdmEmpresas::Termina(); }

void TfSeguros::Nuevo() {
  dm.Nuevo();
  AbreEditor<TfSeguros2>(dm, QStringLiteral("Nuevo seguro"));
}

void TfSeguros::Editar() {
  if (dm.Ibds.IsEmpty()) return;
  AbreEditor<TfSeguros2>(dm, QStringLiteral("Editar ") + dm.Ibds.FieldByName("NOMBRE").AsString());
}

void TfSeguros::Borrar() {
  if (dm.Ibds.IsEmpty()) return;
  const int id = dm.Ibds.FieldByName("ID").AsInt();
  // A non-empty reason from CompruebaBorrar refuses the delete. Insurer 1 gets a warning and
  // others an information box.
  if (const QString r = TdmSeguros::CompruebaBorrar(id); !r.isEmpty()) {
    if (id == 1)
      ShowMessage(r, QStringLiteral("Atención"), MsgIcon::Warning);
    else
      ShowMessage(r + QLatin1Char('\n'), QStringLiteral("Info"), MsgIcon::Information);
    return;
  }
  // The delete asks for confirmation, with No as the default.
  if (MsgAtencionPregunta(QStringLiteral("¿ Seguro que quiere borrar el seguro %1 ?").arg(dm.Ibds.FieldByName("NOMBRE").AsString()),
                          mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  if (!dm.Eliminar(id, &error)) MsgError(error);
}

// Expects dm.Ibds to be already in insert state for a new insurer, or positioned on the insurer
// being edited.
TfSeguros2::TfSeguros2(TdmSeguros& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName("TfSeguros2");
  db::DataSet& ds = dm.Ibds;
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  TsDatos = Named(new QWidget(PageControl1), "TsDatos");
  auto* form = new QFormLayout(TsDatos);
  QWidget* nombre = CampoTexto(form, TsDatos, ds, "NOMBRE", QStringLiteral("Nombre"), 50, true);
  CamposDireccion(form, TsDatos, ds);
  CampoTexto(form, TsDatos, ds, "CONTACTO", QStringLiteral("Contacto"), 50);
  CampoTexto(form, TsDatos, ds, "NIF", QStringLiteral("NIF"), 20, true);
  DbCbFormap = Named(new TklDBLookupCombo(TsDatos, &ds, "FORMAP"), "DbCbFormap");
  // The combo is filled with id and name pairs from the payment methods list, then set to the
  // record's FORMAP.
  for (const auto& [id, nombre] : Listas::FormasPago(Tdm->Ibt)) DbCbFormap->LoadInt(nombre, id);
  DbCbFormap->SetKeyInt(ds.FieldByName("FORMAP").AsInt());
  form->addRow(QStringLiteral("Forma de pago predeterminada"), DbCbFormap);

  TsObservaciones = Named(new QWidget(PageControl1), "TsObservaciones");
  DbRichObs = Named(new TklDBRichEdit(TsObservaciones), "DbRichObs");
  DbRichObs->SetDataSource(&ds);
  DbRichObs->SetDataField(QStringLiteral("OBS"));
  (new QVBoxLayout(TsObservaciones))->addWidget(DbRichObs);

  TsDocumentos = Named(new QWidget(PageControl1), "TsDocumentos");
  // The documents frame may not be created. In that case the tab stays empty, and the later
  // documents code checks for null.
  FrDocumentos = MarcoDocumentosDe(TsDocumentos, 31, [this] {
    return QStringLiteral("SEG=") + dm_.Ibds.FieldByName("NOMBRE").AsString();
  });
  if (FrDocumentos) (new QVBoxLayout(TsDocumentos))->addWidget(FrDocumentos);

  TsAgenda = Named(new QWidget(PageControl1), "TsAgenda");
  PnColor = Named(new QFrame(TsAgenda), "PnColor");
  PnColor->setFrameShape(QFrame::Box);
  PnColor->setMinimumSize(220, 60);
  PnColor->setAutoFillBackground(true);
  PnColor->setCursor(Qt::PointingHandCursor);
  PnColor->installEventFilter(this);
  auto* pl = new QVBoxLayout(PnColor);
  pl->addWidget(new QLabel(QStringLiteral("Clic aqui para cambiar el color."), PnColor), 0, Qt::AlignCenter);
  BbRestablecer = MakePushButton(TsAgenda, "BbRestablecer", QStringLiteral("Restablecer el color predeterminado"));
  EdDias = Named(new QSpinBox(TsAgenda), "EdDias");
  EdDias->setRange(0, 9999);
  EdDias->setValue(ds.FieldByName("AGDIAS").AsInt());
  auto* al = new QFormLayout(TsAgenda);
  al->addRow(QStringLiteral("Color de las citas"), PnColor);
  al->addRow(QString(), BbRestablecer);
  al->addRow(QStringLiteral("Aviso de segunda visita (días)"), EdDias);

  PageControl1->addTab(TsDatos, QStringLiteral("Datos"));
  PageControl1->addTab(TsObservaciones, QStringLiteral("Observaciones"));
  PageControl1->addTab(TsDocumentos, QStringLiteral("Documentos"));
  PageControl1->addTab(TsAgenda, QStringLiteral("Agenda"));

  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1);
  lay->addLayout(FilaBotones({BbGuardar, BbSalir}));
  resize(560, 520);
  PintaColor();

  // A record still in insert state hides the tabs that need a stored insurer: documents,
  // observations and agenda.
  const bool nuevo = ds.State() == db::DsState::Insert;
  if (nuevo) {
    for (QWidget* p : {TsDocumentos, TsObservaciones, TsAgenda}) PageControl1->setTabVisible(PageControl1->indexOf(p), false);
    nombre->setFocus();
  } else {
    BbGuardar->setFocus();
  }
  if (ds.FieldByName("ID").AsInt() == 1) {  // PRIVADO keeps its name and data
    PageControl1->setTabVisible(PageControl1->indexOf(TsDatos), false);
    PageControl1->setCurrentWidget(TsObservaciones);
  }
  // Documents load lazily when their tab is shown, and again only when the record id differs from
  // the last one loaded.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    Guarded([this] {
      const int id = dm_.Ibds.FieldByName("ID").AsInt();
      if (PageControl1->currentWidget() == TsDocumentos && FrDocumentos && idDocumentos_ != id) {
        FrDocumentos->Muestra(QStringLiteral("SEG"), id, 0, 0);
        idDocumentos_ = id;
      }
    });
  });
  // Colour 0 stands for the default colour, so restoring writes 0 rather than kColorDefecto.
  connect(BbRestablecer, &QPushButton::clicked, this, [this] { Guarded([this] { PonerColor(0); }); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

// A click released on the colour panel opens a colour picker seeded with the current colour, or
// with the default when AGCOLOR is 0.
bool TfSeguros2::eventFilter(QObject* o, QEvent* e) {
  if (o == PnColor && e->type() == QEvent::MouseButtonRelease) {
    const int actual = dm_.Ibds.FieldByName("AGCOLOR").AsInt();
    // A cancelled picker returns an invalid colour and nothing is written.
    const QColor c = QColorDialog::getColor(ColorDeEntero(actual == 0 ? TdmSeguros::kColorDefecto : actual), this);
    if (c.isValid()) Guarded([&] { PonerColor(EnteroDeColor(c)); });
    // The release is consumed whether or not a colour was chosen.
    return true;
  }
  return QDialog::eventFilter(o, e);
}

void TfSeguros2::PintaColor() {
  const int c = dm_.Ibds.FieldByName("AGCOLOR").AsInt();
  QPalette pal = PnColor->palette();
  pal.setColor(QPalette::Window, ColorDeEntero(c == 0 ? TdmSeguros::kColorDefecto : c));
  PnColor->setPalette(pal);
}

// The panel is repainted from the field even when writing fails, so it always shows the stored
// value.
void TfSeguros2::PonerColor(int color) {
  QString error;
  if (!dm_.PonerColor(color, &error)) MsgError(error);
  PintaColor();
}

// EscribeControles copies the bound controls into the record. EdDias is not bound, so its value is
// written by hand.
void TfSeguros2::BbGuardarClick() {
  EscribeControles(this);
  // Edit is called only from Browse, so a record already in insert or edit state keeps that state.
  if (dm_.Ibds.State() == db::DsState::Browse) dm_.Ibds.Edit();
  dm_.Ibds.FieldByName("AGDIAS").SetInt(EdDias->value());
  QString error;
  // On failure the dialog stays open with the error shown, so the user can correct it and save
  // again.
  if (!dm_.Guardar(&error)) {
    MsgAtencion(error);
    return;
  }
  accept();
}
