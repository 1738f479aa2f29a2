/*
 * Shows the document labels from the ETIQUETAS table with their colours and lets the user add,
 * rename, delete and recolour them. Each action takes the current label's ID, asks for input
 * through the replaceable PideNombre or PideColor hooks, and calls a TdmArchivos routine that
 * reports failure through an error string. After a successful change Carga reopens the list and
 * puts the cursor back on the label by name. The second grid column is an empty calculated field
 * whose cell is painted with the row's COLOR. Window position and grid columns are read from and
 * saved to forms.ini in the program folder.
 */
#include "patients/tfdocumentosetiquetas.h"

#include <QApplication>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/release.h"
#include "core/tdm.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklformutils.h"
#include "patients/tdmarchivos.h"

namespace {
// The constructor and the destructor both use this path, so the position and columns saved on
// close are the ones read on the next open.
QString FormsIniComun() { return ProgramFolder() + QStringLiteral("forms.ini"); }
}  // namespace

// Returns a function-local static by reference, so assigning to it replaces the prompt for every
// later call in the process. The default shows the current name, accepts at most 50 characters and
// returns an empty string on cancel. Callers trim the answer and do nothing when it is empty.
std::function<QString(QWidget*, const QString&, const QString&)>& TfDocumentosEtiquetas::PideNombre() {
  static std::function<QString(QWidget*, const QString&, const QString&)> f = [](QWidget* parent, const QString& caption,
                                                                               const QString& texto) {
    TfInputbox box(parent);
    box.setWindowTitle(caption);
    box.Label1->setText(QStringLiteral("Introduzca el nombre"));
    box.SetCharCase(TEditCharCase::Normal);
    box.Edit1->setMaxLength(50);
    box.Edit1->setText(texto);
    return box.exec() == QDialog::Accepted ? box.Edit1->text() : QString();
  };
  return f;
}

// Same replaceable static. The default QColorDialog result is an invalid colour on cancel, and
// SbColorClick stops on that.
std::function<QColor(QWidget*, const QColor&)>& TfDocumentosEtiquetas::PideColor() {
  static std::function<QColor(QWidget*, const QColor&)> f = [](QWidget* parent, const QColor& actual) {
    return QColorDialog::getColor(actual, parent);
  };
  return f;
}

// IbqEtiquetas is bound to the Tdm->IbtDoc connection with the table ETIQUETAS and ID.
TfDocumentosEtiquetas::TfDocumentosEtiquetas(QWidget* parent)
    : QDialog(parent), IbqEtiquetas(Tdm->IbtDoc, QStringLiteral("ETIQUETAS"), QStringLiteral("ID")) {
  setObjectName("TfDocumentosEtiquetas");
  setWindowTitle(QStringLiteral("Etiquetas de documentos"));
  SbNuevo = MakeToolButton(this, "SbNuevo", QStringLiteral("Nuevo"));
  SbEditar = MakeToolButton(this, "SbEditar", QStringLiteral("Editar"));
  SbEliminar = MakeToolButton(this, "SbEliminar", QStringLiteral("Eliminar"));
  SbSalir = MakeToolButton(this, "SbSalir", QStringLiteral("Salir"));
  SbColor = MakeToolButton(this, "SbColor", QStringLiteral("Color"));
  DbGrid = new TklDBGrid(this);
  DbGrid->setObjectName("DbGrid");
  DbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  DbGrid->SetDataSource(&IbqEtiquetas);
  DbGrid->DataModel()->SetColumns({{QStringLiteral("NOMBRE"), QStringLiteral("Etiqueta")},
                                   {QStringLiteral("CALCCOLOR"), QStringLiteral("Color")}});
  // CALCCOLOR exists only to give the grid its second column. OnCalcFields leaves it empty, so the
  // painted background is all that shows.
  IbqEtiquetas.AddCalcField(QStringLiteral("CALCCOLOR"), db::FieldType::VarChar);
  IbqEtiquetas.OnCalcFields = [](db::DataSet& ds) { ds.FieldByName("CALCCOLOR").SetString(QString()); };
  // The colour cell shows the colour and no text.
  connect(DbGrid, &TklDBGrid::OnDrawCellBackground, this,
          [this](QPainter* p, const QRect& r, const QColor&, QStyle::State, int col, int row) {
            // Only column 1, the CALCCOLOR column, is painted. The colour is read from the row's
            // COLOR field, not from the cell, and a null COLOR keeps the default background. The
            // rectangle is shrunk by one pixel on each side so the grid lines stay visible.
            if (col != 1) return;
            const QVariant c = IbqEtiquetas.RowValue(row, IbqEtiquetas.FieldIndex(QStringLiteral("COLOR")));
            if (c.isNull()) return;
            p->fillRect(r.adjusted(1, 1, -1, -1), QColor::fromRgb(TdmArchivos::ColorPintado(c.toInt())));
          });

  auto* barra = new QHBoxLayout;
  for (QToolButton* b : {SbNuevo, SbEditar, SbEliminar, SbSalir, SbColor}) barra->addWidget(b);
  barra->addStretch();
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(barra);
  lay->addWidget(DbGrid, 1);
  resize(420, 420);

  connect(SbNuevo, &QToolButton::clicked, this, [this] { SbNuevoClick(); });
  connect(SbEditar, &QToolButton::clicked, this, [this] { SbEditarClick(); });
  connect(SbEliminar, &QToolButton::clicked, this, [this] { SbEliminarClick(); });
  connect(SbSalir, &QToolButton::clicked, this, &QDialog::reject);
  connect(SbColor, &QToolButton::clicked, this, [this] { SbColorClick(); });
  // A double-click recolours the label; it does not rename it.
  connect(DbGrid, &QTableView::doubleClicked, this, [this] { SbColorClick(); });

  // Position and columns are restored before Carga fills the grid.
  TklFormUtils utils(FormsIniComun());
  utils.LoadFormPosition(this, 0);
  utils.LoadGridColumns(this, DbGrid, 0);
  Carga();
}

TfDocumentosEtiquetas::~TfDocumentosEtiquetas() {
  Guarded(ReleaseDocs);  // an exception must not leave a destructor
  TklFormUtils utils(FormsIniComun());
  utils.SaveFormPosition(this, 0);
  utils.SaveGridColumns(this, DbGrid, 0);
}

// With a name given, the cursor moves to the row whose NOMBRE matches. Errors from opening or
// locating are shown as a message and are not passed to the caller.
void TfDocumentosEtiquetas::Carga(const QString& seleccion) {
  try {
    TdmArchivos::AbreEtiquetas(IbqEtiquetas);
    if (!seleccion.isEmpty()) IbqEtiquetas.Locate(QStringLiteral("NOMBRE"), seleccion);
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
  }
}

// 0 means there is no current label, either because the dataset is closed or because it is empty.
// Every action returns early on it.
int TfDocumentosEtiquetas::IdActual() {
  return IbqEtiquetas.Active() && !IbqEtiquetas.IsEmpty() ? IbqEtiquetas.FieldByName("ID").AsInt() : 0;
}

void TfDocumentosEtiquetas::SbNuevoClick() {
  const QString nombre = PideNombre()(this, QStringLiteral("Nueva etiqueta"), QString()).trimmed();
  if (nombre.isEmpty()) return;
  QString error;
  // On failure the message from TdmArchivos is shown and the grid is not reloaded.
  if (!TdmArchivos::NuevaEtiqueta(nombre, nullptr, &error)) return MsgError(error);
  Carga(nombre);
}

void TfDocumentosEtiquetas::SbEditarClick() {
  const int id = IdActual();
  if (id == 0) return;
  const QString actual = IbqEtiquetas.FieldByName("NOMBRE").AsString();
  const QString nombre = PideNombre()(this, QStringLiteral("Renombrar etiqueta"), actual).trimmed();
  // A name that is unchanged after trimming skips the database call. For example "Urgente "
  // against the current "Urgente" does nothing.
  if (nombre.isEmpty() || nombre == actual) return;
  QString error;
  if (!TdmArchivos::RenombraEtiqueta(id, nombre, &error)) return MsgError(error);
  Carga(nombre);
}

void TfDocumentosEtiquetas::SbEliminarClick() {
  const int id = IdActual();
  if (id == 0) return;
  const QString nombre = IbqEtiquetas.FieldByName("NOMBRE").AsString();
  // The default button is No, so pressing Enter does not delete.
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar la etiqueta %1 ?").arg(nombre), QStringLiteral("¿ ?"),
                  MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  if (!TdmArchivos::EliminaEtiqueta(id, &error)) return MsgError(error);
  Carga();
}

void TfDocumentosEtiquetas::SbColorClick() {
  const int id = IdActual();
  if (id == 0) return;
  // COLOR goes through TdmArchivos::ColorPintado, the same conversion the grid painter uses, so
  // the dialog opens on the colour the user sees.
  const QColor actual = QColor::fromRgb(TdmArchivos::ColorPintado(IbqEtiquetas.FieldByName("COLOR").AsInt()));
  const QColor c = PideColor()(this, actual);
  if (!c.isValid()) return;
  QString error;
  // c.rgb() packs the colour as a QRgb with opaque alpha.
  if (!TdmArchivos::ColorEtiqueta(id, c.rgb(), &error)) return MsgError(error);
  // The label is reselected by the NOMBRE of the row the cursor is on.
  Carga(IbqEtiquetas.FieldByName("NOMBRE").AsString());
}

void TfDocumentosEtiquetas::keyPressEvent(QKeyEvent* e) {
  // RunListKey is given the new, delete and edit actions in that order. Keys it does not take fall
  // through to QDialog's default handling.
  if (!RunListKey(e->key(), {[this] { SbNuevoClick(); }, [this] { SbEliminarClick(); }, [this] { SbEditarClick(); }}))
    QDialog::keyPressEvent(e);
}
