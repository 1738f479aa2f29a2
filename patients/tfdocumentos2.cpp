/*
 * Lists the criteria window's Filas in an eight-column table, optionally narrowed to one tag.
 * Toolbar buttons and a context menu view, save, delete, change permissions or tag the current
 * document. ids_ holds the document id of each shown row in row order, and Actual finds the entry
 * in Filas by that id, so each action works on the criteria window's list. After each change
 * (delete, tag, permissions) the code patches or reloads Filas and calls Rellena with the id to
 * keep selected, which rebuilds the table.
 */
#include "patients/tfdocumentos2.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/tdm.h"
#include "core/widgets/tklcombobox.h"
#include "patients/tfdocumentospermisos.h"
#include "patients/tfrarchivos.h"

namespace {

QToolButton* Boton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

// The message shown when Accesible refuses an action.
void SinPermiso() { ShowMessage(TdmArchivos::MensajeSinPermiso(), QStringLiteral("Info"), MsgIcon::Information); }

// The owner kind and the origin as pictures, their words as the hint.
QIcon IconoTipo(const QString& tipo, QString* texto) {
  // The comma operator stores the hint text and then returns the badge. An unknown kind keeps its
  // raw code as the hint and gets a grey '?'.
  if (tipo == QLatin1String("PAX")) return *texto = QStringLiteral("Paciente"), TfrArchivos::Insignia(u'P', QColor(40, 90, 180));
  if (tipo == QLatin1String("VIS")) return *texto = QStringLiteral("Visita"), TfrArchivos::Insignia(u'V', QColor(40, 140, 70));
  if (tipo == QLatin1String("EMP")) return *texto = QStringLiteral("Empresa"), TfrArchivos::Insignia(u'E', QColor(200, 110, 20));
  if (tipo == QLatin1String("SEG")) return *texto = QStringLiteral("Seguro"), TfrArchivos::Insignia(u'S', QColor(130, 60, 160));
  *texto = tipo;
  return TfrArchivos::Insignia(u'?', QColor(128, 128, 128));
}

QIcon IconoOrigen(const QString& origen) {
  if (origen == QLatin1String("Archivo")) return TfrArchivos::Insignia(u'A', QColor(70, 110, 150));
  if (origen == QLatin1String("Escaner")) return TfrArchivos::Insignia(u'E', QColor(20, 130, 130));
  return TfrArchivos::Insignia(u'?', QColor(128, 128, 128));
}

}  // namespace

// The parent is the criteria window, whose Filas this window shows and changes.
TfDocumentos2::TfDocumentos2(TfDocumentos* criterios) : QDialog(criterios), crit_(criterios) {
  setObjectName("fDocumentos2");
  setWindowTitle(QStringLiteral("Documentos"));
  auto* lay = new QVBoxLayout(this);
  auto* barra = new QHBoxLayout;
  SbGuardarComo = Boton(this, "SbGuardarComo", QStringLiteral("Guardar como"));
  SbEliminar = Boton(this, "SbEliminar", QStringLiteral("Eliminar"));
  SbPermisos = Boton(this, "SbPermisos", QStringLiteral("Permisos"));
  SbVer = Boton(this, "SbVer", QStringLiteral("Ver"));
  SbSalir = Boton(this, "SbSalir", QStringLiteral("Salir"));
  CbEtiquetas = new TklComboBox(this);
  CbEtiquetas->setObjectName("CbEtiquetas");
  for (QToolButton* b : {SbGuardarComo, SbEliminar, SbPermisos, SbVer, SbSalir}) barra->addWidget(b);
  barra->addWidget(CbEtiquetas);
  barra->addStretch();
  lay->addLayout(barra);

  DbGrid1 = new QTableWidget(this);
  DbGrid1->setObjectName("DbGrid1");
  DbGrid1->setColumnCount(8);
  DbGrid1->setHorizontalHeaderLabels({QStringLiteral("Tipo"), QStringLiteral("Fecha"), QStringLiteral("Origen"),
                                      QStringLiteral("Archivo"), QStringLiteral("B"), QStringLiteral("Descripción"),
                                      QStringLiteral("Permisos"), QStringLiteral("Etiqueta")});
  DbGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DbGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DbGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DbGrid1->verticalHeader()->hide();
  DbGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  lay->addWidget(DbGrid1, 1);

  auto* gb = new QGroupBox(QStringLiteral("  Este documento pertenece a  "), this);
  auto* lg = new QVBoxLayout(gb);
  LbTipo = new QLabel(gb);
  LbTipo->setObjectName("LbTipo");
  LbNombre = new QLabel(gb);
  LbNombre->setObjectName("LbNombre");
  MemoDescripcion = new QPlainTextEdit(gb);
  MemoDescripcion->setObjectName("MemoDescripcion");
  MemoDescripcion->setReadOnly(true);
  lg->addWidget(LbTipo);
  lg->addWidget(LbNombre);
  lg->addWidget(MemoDescripcion);
  lay->addWidget(gb);

  PmGrid = new QMenu(this);
  PmGrid->setObjectName("PmGrid");
  connect(PmGrid->addAction(QStringLiteral("Ver")), &QAction::triggered, this, [this] { SbVerClick(); });
  connect(PmGrid->addAction(QStringLiteral("Guardar como")), &QAction::triggered, this, [this] { SbGuardarComoClick(); });
  connect(PmGrid->addAction(QStringLiteral("Eliminar")), &QAction::triggered, this, [this] { SbEliminarClick(); });
  connect(PmGrid->addAction(QStringLiteral("Permisos")), &QAction::triggered, this, [this] { SbPermisosClick(); });
  PmEtiquetas = PmGrid->addMenu(QStringLiteral("Etiqueta"));
  PmEtiquetas->setObjectName("PmEtiquetas");
  miEliminarEtiqueta = PmEtiquetas->addAction(QStringLiteral("Eliminar etiqueta"));
  miEliminarEtiqueta->setObjectName("miEliminarEtiqueta");
  PmEtiquetas->addSeparator();
  // Tag id 0 stands for removing the tag.
  connect(miEliminarEtiqueta, &QAction::triggered, this, [this] { AsignaEtiqueta(0); });

  // LlenaEtiquetas fills both the combo and the tag submenu; choosing a tag calls back with its
  // id.
  TfrArchivos::LlenaEtiquetas(CbEtiquetas, PmEtiquetas, this, [this](int id) { AsignaEtiqueta(id); });

  connect(SbVer, &QToolButton::clicked, this, [this] { SbVerClick(); });
  connect(SbGuardarComo, &QToolButton::clicked, this, [this] { SbGuardarComoClick(); });
  connect(SbEliminar, &QToolButton::clicked, this, [this] { SbEliminarClick(); });
  connect(SbPermisos, &QToolButton::clicked, this, [this] { SbPermisosClick(); });
  connect(SbSalir, &QToolButton::clicked, this, &QDialog::reject);
  connect(DbGrid1, &QTableWidget::cellDoubleClicked, this, [this] { SbVerClick(); });
  connect(DbGrid1, &QTableWidget::currentCellChanged, this, [this] { MuestraActual(); });
  // The combo's first item gives filter 0, showing all rows; any other item filters by its key.
  connect(CbEtiquetas, &TklComboBox::OnCloseUp, this, [this] {
    FiltraEtiqueta(CbEtiquetas->currentIndex() > 0 ? CbEtiquetas->GetKeyInt() : 0);
    DbGrid1->setFocus();
  });
  // PreparaMenu marks the current document's tag in the submenu before it pops up.
  connect(DbGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    PreparaMenu();
    PmGrid->popup(DbGrid1->viewport()->mapToGlobal(pos));
  });
  // With 0, unless a row has id 0, the first row gets selected.
  Rellena(0);
  resize(900, 550);
}

TfDocumentos2::~TfDocumentos2() = default;

// Filter 0 keeps every row. The pointers point into Filas and are used by Rellena before Filas can
// change.
QList<TDocBuscado*> TfDocumentos2::Visibles() {
  QList<TDocBuscado*> r;
  for (TDocBuscado& f : crit_->Filas)
    if (filtro_ == 0 || f.Doc.IdEtiqueta == filtro_) r << &f;
  return r;
}

// Gives null when there is no current row or when that row's id is no longer in Filas.
TDocBuscado* TfDocumentos2::Actual() {
  const int row = DbGrid1->currentRow();
  if (row < 0 || row >= ids_.size()) return nullptr;
  for (TDocBuscado& f : crit_->Filas)
    if (f.Doc.id == ids_[row]) return &f;
  return nullptr;
}

// Returns false, leaving the selection alone, when the id is not among the shown rows.
bool TfDocumentos2::SeleccionaId(int id) {
  const int row = int(ids_.indexOf(id));
  if (row < 0) return false;
  DbGrid1->selectRow(row);
  DbGrid1->setCurrentCell(row, 0);
  return true;
}

// The refill selects the first shown row, since 0 is passed.
void TfDocumentos2::FiltraEtiqueta(int idEtiqueta) {
  filtro_ = idEtiqueta;
  Rellena(0);
}

// Clearing to zero rows first drops every old item before the new count is set. Columns 0, 2 and 4
// carry only an icon and a hint. Rows without permission are grey. MuestraActual runs at the end
// because an empty table changes no current cell.
void TfDocumentos2::Rellena(int idSeleccion) {
  const QList<TDocBuscado*> filas = Visibles();
  ids_.clear();
  DbGrid1->setRowCount(0);
  DbGrid1->setRowCount(int(filas.size()));
  for (int r = 0; r < filas.size(); ++r) {
    const TDocBuscado& f = *filas[r];
    ids_ << f.Doc.id;
    const QStringList textos{QString(),
                             f.Doc.Fecha.toString(QStringLiteral("dd/MM/yyyy hh:mm")),
                             QString(),
                             f.Doc.Archivo,
                             QString(),
                             f.Doc.Descripcion,
                             f.DescPermiso,
                             f.NombreEtiqueta};
    for (int c = 0; c < textos.size(); ++c) {
      auto* it = new QTableWidgetItem(textos[c]);
      if (!f.Permitido) it->setForeground(QColor(Qt::lightGray));
      if (c == 0) {
        QString texto;
        it->setIcon(IconoTipo(f.Doc.Tipo, &texto));
        it->setToolTip(texto);
      } else if (c == 2) {
        it->setIcon(IconoOrigen(f.Origen));
        it->setToolTip(f.Origen);
      } else if (c == 3) {
        it->setIcon(TfrArchivos::IconoArchivo(f.Doc.Archivo));
      } else if (c == 4) {
        if (f.Bloqueado) it->setIcon(TfrArchivos::IconoCandado());
        it->setToolTip(QStringLiteral("Un icono indica que debido a la configuración\n"
                                      "de seguridad este documento no se puede borrar."));
      }
      // The tag column is painted only when the row has a tag name and a colour other than
      // 0xFFFFFF.
      if (c == 7 && !f.NombreEtiqueta.isEmpty() && f.Color != 0xFFFFFF)
        it->setBackground(QColor::fromRgb(TdmArchivos::ColorPintado(f.Color)));
      DbGrid1->setItem(r, c, it);
    }
  }
  AjustaColumnas();
  if (!SeleccionaId(idSeleccion) && !ids_.isEmpty()) SeleccionaId(ids_.first());
  MuestraActual();
}

// For example, a description 500 px wide is cut to 320, while column 3 then stretches over the
// remaining width.
void TfDocumentos2::AjustaColumnas() {
  // Each column as wide as what it shows (long texts within reason); the file name takes the rest.
  QHeaderView* h = DbGrid1->horizontalHeader();
  h->setSectionResizeMode(QHeaderView::Interactive);
  DbGrid1->resizeColumnsToContents();
  for (int c = 0; c < DbGrid1->columnCount(); ++c) h->resizeSection(c, std::min(h->sectionSize(c), 320));
  h->setSectionResizeMode(3, QHeaderView::Stretch);
}

void TfDocumentos2::MuestraActual() {
  const TDocBuscado* f = Actual();
  LbTipo->setText(f ? f->CalcTipo : QString());
  LbNombre->setText(f ? f->CalcNombre : QString());
  MemoDescripcion->setPlainText(f ? f->Doc.Descripcion : QString());
}

// Shows the no-permission message and gives null both without a current row and for rows without
// Permitido.
TDocBuscado* TfDocumentos2::Accesible() {
  TDocBuscado* f = Actual();
  if (!f || !f->Permitido) {
    SinPermiso();
    return nullptr;
  }
  return f;
}

// The temporary copy and the log entry (action 37) happen under the hourglass; the log is written
// only when a path came back. The file then opens with its associated program.
void TfDocumentos2::SbVerClick() {
  TDocBuscado* f = Accesible();
  if (!f) return;
  QString error, ruta;
  {
    HourGlass hg;
    TdmArchivos dm;
    ruta = dm.CopiaTemporal(f->Doc.id, f->Doc.Archivo, &error);
    if (!ruta.isEmpty()) TdmArchivos::Log(37, TfDocumentos::ComentarioLog(*f));
  }
  if (ruta.isEmpty()) {
    ShowMessage(error, QStringLiteral("!"), MsgIcon::Warning);
    return;
  }
  AbreConPrograma(ruta);
}

// Asks for a target name and confirms replacing it, then writes the document. Action 38 is logged
// only when the write succeeds.
void TfDocumentos2::SbGuardarComoClick() {
  TDocBuscado* f = Accesible();
  if (!f) return;
  const QString nombre = TfrArchivos::PreguntaGuardar(this, f->Doc.Archivo);
  if (nombre.isEmpty()) return;
  if (!TfrArchivos::ConfirmaReemplazo(nombre)) return;
  QString error;
  bool ok;
  {
    HourGlass hg;
    TdmArchivos dm;
    ok = dm.EscribeDocumento(f->Doc.id, nombre, &error);
    if (ok) TdmArchivos::Log(38, TfDocumentos::ComentarioLog(*f));
  }
  if (!ok) MsgError(error);
}

// PuedeEliminar decides from the lock flag; the question defaults to No. The id is copied before
// removeIf, which can leave f dangling. The new selection is the id of the next old row, else the
// previous one. Example: deleting row 2 of 5 selects what was row 3, deleting the last selects the
// one before, and with no rows left ids_.value gives 0.
void TfDocumentos2::SbEliminarClick() {
  TDocBuscado* f = Accesible();
  if (!f) return;
  QString error;
  if (!TdmArchivos::PuedeEliminar(f->Bloqueado, &error)) {
    ShowMessage(error, QStringLiteral("Info"), MsgIcon::Information);
    return;
  }
  if (MsgAtencionPregunta(QStringLiteral("¿ Seguro que quiere eliminar este documento ?"), mbYes | mbNo, mbNo) != mbYes)
    return;
  TdmArchivos dm;
  if (!dm.Eliminar(f->Doc.id, TfDocumentos::AccionEliminar(f->Doc.Tipo), TfDocumentos::ComentarioLog(*f), &error))
    return MsgError(error);
  const int id = f->Doc.id;
  const int row = DbGrid1->currentRow();
  crit_->Filas.removeIf([id](const TDocBuscado& x) { return x.Doc.id == id; });
  Rellena(ids_.value(row + 1, ids_.value(row - 1)));
}

// The permissions window gets a copy of the document. When it reports a change, the last search
// runs again so DescPermiso and Permitido are refilled. The id is copied first because Recarga
// rebuilds Filas. The table is refilled before any error is shown.
void TfDocumentos2::SbPermisosClick() {
  TDocBuscado* f = Accesible();
  if (!f) return;
  const int id = f->Doc.id;
  TfDocumentosPermisos permisos(this);
  permisos.Situacion = QStringLiteral("MENU");
  permisos.Documento = f->Doc;
  permisos.exec();
  if (!permisos.swModificado) return;
  QString error;
  bool ok;
  {
    HourGlass hg;
    ok = crit_->Recarga(&error);
  }
  Rellena(id);
  if (!ok) MsgError(error);
}

void TfDocumentos2::PreparaMenu() {
  const TDocBuscado* f = Actual();
  TfrArchivos::MarcaEtiqueta(PmEtiquetas, miEliminarEtiqueta, f ? f->Doc.IdEtiqueta : 0);
}

// Nothing happens when the tag is already set. After the database change the entry is patched
// locally: name and colour are cleared, then read back for a nonzero tag. A failed read is shown,
// but the table still refreshes with the entry kept selected.
void TfDocumentos2::AsignaEtiqueta(int idEtiqueta) {
  TDocBuscado* f = Accesible();
  if (!f || f->Doc.IdEtiqueta == idEtiqueta) return;
  TdmArchivos dm;
  QString error;
  if (!dm.PonEtiqueta(f->Doc.id, idEtiqueta, &error)) return MsgError(error);
  f->Doc.IdEtiqueta = idEtiqueta;
  f->NombreEtiqueta.clear();
  f->Color = 0;
  if (idEtiqueta != 0) {
    try {
      TdmArchivos::LeeEtiqueta(idEtiqueta, &f->Color, &f->NombreEtiqueta);
    } catch (const std::exception& e) {
      MsgError(QString::fromUtf8(e.what()));
    }
  }
  Rellena(f->Doc.id);
}
