/*
 * A frame that lists the stored files of the object Muestra names, given as a type and up to three
 * ids. The grid is filtered by the label combo. Files are added, edited, saved as a copy, opened,
 * deleted and relabelled through the TdmArchivos it owns. Actions on a row first check that a
 * current row exists and that the user is permitted, and most reload through CargaDocumentos with
 * the id to keep current. Long transfers show PbProgreso through the callback Progreso returns,
 * and the frame stays disabled until FinProgreso. Dropped local files take the same add path as
 * the toolbar button.
 */
#include "patients/tfrarchivos.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/filedialogs.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/tdm.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklprogressbar.h"
#include "patients/tfanadirarchivo.h"
#include "patients/tfdocumentospermisos.h"
#include "patients/tfscanner.h"

namespace {

void SinPermiso() {
  ShowMessage(TdmArchivos::MensajeSinPermiso(), QStringLiteral("Info"), MsgIcon::Information);
}

void Aviso(const QString& text) { ShowMessage(text, QStringLiteral("!"), MsgIcon::Warning); }

// Icons are cached per lower-case suffix for the life of the process, so "A.PDF" and "b.pdf" share
// one lookup. The MIME type is judged from the name alone. A theme with neither icon falls back to
// the generic file icon.
QIcon IconoExtension(const QString& archivo) {
  static QHash<QString, QIcon> cache;
  const QString ext = QFileInfo(archivo).suffix().toLower();
  auto it = cache.find(ext);
  if (it != cache.end()) return *it;
  const QMimeType mt = QMimeDatabase().mimeTypeForFile(archivo, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(mt.iconName(), QIcon::fromTheme(mt.genericIconName()));
  if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::File);
  cache.insert(ext, icon);
  return icon;
}

// Draws a padlock at the cell's left. Its height is the cell height minus 2, capped at 14, and its
// width is three quarters of that. A 20-pixel row gives a 10×14 lock: the shackle is an upper
// half-arc over the middle three fifths, and the body fills the lower three fifths from y+5.
void PintaCandado(QPainter* p, const QRect& cell) {
  const int h = std::min(cell.height() - 2, 14);
  const QRect r(cell.left() + 2, cell.top() + 1, h * 3 / 4, h);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(QPen(QColor(90, 90, 90), 1.5));
  const QRect arco(r.left() + r.width() / 5, r.top(), r.width() * 3 / 5, r.height() * 3 / 4);
  p->drawArc(arco, 0, 180 * 16);
  p->setBrush(QColor(200, 160, 40));
  p->drawRect(QRect(r.left(), r.top() + r.height() * 2 / 5, r.width(), r.height() * 3 / 5));
  p->restore();
}

// Silver text for a row the user may not open, the label's colour, the file icon, the padlock.
class ArchivosDelegate : public QStyledItemDelegate {
 public:
  // The data set and the patient's sex are read through pointers at paint time, so a change shows
  // on the next repaint; the grid owns the delegate.
  ArchivosDelegate(TklDBGrid* grid, db::DataSet* ds, const QString* sexo)
      : QStyledItemDelegate(grid), grid_(grid), ds_(ds), sexo_(sexo) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const int row = index.row();
    // Cells are told apart by their column's field, not by position, so the columns ColumnasVisita
    // inserts need no index bookkeeping.
    const QString campo = grid_->DataModel()->Columns().at(size_t(index.column())).field;
    auto valor = [&](const char* f) { return ds_->RowValue(row, ds_->FieldIndex(QString::fromLatin1(f))); };
    const bool seleccionada = opt.state & QStyle::State_Selected;
    // A selected row keeps the normal highlight text even without permission.
    if (!seleccionada && !valor("CALCSWPERMISO").toBool()) {
      opt.palette.setColor(QPalette::Text, QColor(Qt::lightGray));
      opt.palette.setColor(QPalette::WindowText, QColor(Qt::lightGray));
    }
    if (campo == QLatin1String("NOMBRE")) {
      const QVariant c = valor("COLOR");
      // A null colour or white (0xFFFFFF) means no tint, and a row without a label name is never
      // tinted.
      if (!valor("NOMBRE").isNull() && !c.isNull() && c.toInt() != 0xFFFFFF)
        opt.backgroundBrush = QColor::fromRgb(TdmArchivos::ColorPintado(c.toInt()));
    } else if (campo == QLatin1String("ARCHIVO")) {
      opt.icon = IconoExtension(opt.text);
      opt.features |= QStyleOptionViewItem::HasDecoration;
      // The file icon is sized to the row height minus 2.
      opt.decorationSize = QSize(opt.rect.height() - 2, opt.rect.height() - 2);
    } else if (campo == QLatin1String("CALCBLOQUEADO")) {
      // The B column shows no text; its padlock is painted after the base drawing so that it lies
      // on top.
      opt.text.clear();
    } else if (campo == QLatin1String("IDTIPO2") && valor("IDTIPO2").toInt() == 0) {
      opt.text.clear();
      opt.icon = QIcon(TfrArchivos::IconoPaciente(sexo_ ? *sexo_ : QString()));
      opt.features |= QStyleOptionViewItem::HasDecoration;
      opt.decorationAlignment = Qt::AlignCenter;
      opt.displayAlignment = Qt::AlignCenter;
    }
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
    if (campo == QLatin1String("CALCBLOQUEADO") && valor("CALCBLOQUEADO").toBool()) PintaCandado(p, opt.rect);
  }

 private:
  TklDBGrid* grid_;
  db::DataSet* ds_;
  const QString* sexo_;
};

}  // namespace

QString TfrArchivos::PreguntaGuardar(QWidget* parent, const QString& archivo) {
  // ConfirmaReemplazo asks about an existing file once the suffix is settled.
  return AskSaveFile(parent, QStringLiteral("Guardar como"), archivo, FiltroGuardar(archivo), false);
}

TfrArchivos::TfrArchivos(QWidget* parent) : MarcoDocumentos(parent), dm_(std::make_unique<TdmArchivos>()) {
  setObjectName("TfrArchivos");
  setAcceptDrops(true);
  SbAddArch = MakeToolButton(this, "SbAddArch", QStringLiteral("Añadir archivo"));
  SbAddScan = MakeToolButton(this, "SbAddScan", QStringLiteral("Añadir escáner"));
  SbGuardarComo = MakeToolButton(this, "SbGuardarComo", QStringLiteral("Guardar"));
  SbEditar = MakeToolButton(this, "SbEditar", QStringLiteral("Editar"));
  SbDelDoc = MakeToolButton(this, "SbDelDoc", QStringLiteral("Eliminar"));
  SbPermisos = MakeToolButton(this, "SbPermisos", QStringLiteral("Permisos"));
  CbEtiquetas = new TklComboBox(this);
  CbEtiquetas->setObjectName("CbEtiquetas");
  CbEtiquetas->setMaxVisibleItems(25);
  CbEtiquetas->setMinimumContentsLength(16);

  DbGridDoc = new TklDBGrid(this);
  DbGridDoc->setObjectName("DbGridDoc");
  // The grid never edits in place; changes go through the dialogs.
  DbGridDoc->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DbGridDoc->setSelectionBehavior(QAbstractItemView::SelectRows);
  DbGridDoc->setSelectionMode(QAbstractItemView::SingleSelection);
  DbGridDoc->setContextMenuPolicy(Qt::CustomContextMenu);
  DbGridDoc->SetDataSource(&dm_->IbqDocumentos);
  DbGridDoc->DataModel()->SetColumns({{QStringLiteral("ORIGEN"), QStringLiteral("Origen")},
                                      {QStringLiteral("ARCHIVO"), QStringLiteral("Archivo")},
                                      {QStringLiteral("DESCRIPCION"), QStringLiteral("Descripción")},
                                      {QStringLiteral("FECHA"), QStringLiteral("Fecha")},
                                      {QStringLiteral("CALCDESCPERMISO"), QStringLiteral("Permisos")},
                                      {QStringLiteral("NOMBRE"), QStringLiteral("Etiqueta")}});
  DbGridDoc->setItemDelegate(new ArchivosDelegate(DbGridDoc, &dm_->IbqDocumentos, &dm_->SexoPaciente));
  MemoDescripcion = new QPlainTextEdit(this);
  MemoDescripcion->setObjectName("MemoDescripcion");
  MemoDescripcion->setReadOnly(true);
  MemoDescripcion->setMaximumHeight(54);
  PbProgreso = new TklProgressBar(this);
  PbProgreso->setObjectName("PbProgreso");
  PbProgreso->setVisible(false);

  PmEtiquetas = new QMenu(this);
  PmEtiquetas->setObjectName("PmEtiquetas");
  miEliminarEtiqueta = PmEtiquetas->addAction(QStringLiteral("Eliminar etiqueta"));
  miEliminarEtiqueta->setObjectName("miEliminarEtiqueta");
  PmEtiquetas->addSeparator();

  auto* barra = new QHBoxLayout;
  for (QToolButton* b : {SbAddArch, SbAddScan, SbGuardarComo, SbEditar, SbDelDoc, SbPermisos}) barra->addWidget(b);
  barra->addWidget(CbEtiquetas);
  barra->addStretch();
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addLayout(barra);
  lay->addWidget(DbGridDoc, 1);
  lay->addWidget(new QLabel(QStringLiteral("Descripción"), this));
  lay->addWidget(MemoDescripcion);
  lay->addWidget(PbProgreso);

  // The buttons and drops call these members rather than the methods, so whatever is assigned to
  // them later is what runs.
  OnDelDoc = [this] { SbDelDocClick(); };
  OnAddArch = [this](const QStringList& files) { SbAddArchClick(files); };
  OnAddScan = [this] { SbAddScanClick(); };
  connect(SbAddArch, &QToolButton::clicked, this, [this] { OnAddArch({}); });
  connect(SbAddScan, &QToolButton::clicked, this, [this] { OnAddScan(); });
  connect(SbGuardarComo, &QToolButton::clicked, this, [this] { SbGuardarComoClick(); });
  connect(SbEditar, &QToolButton::clicked, this, [this] { SbEditarClick(); });
  connect(SbDelDoc, &QToolButton::clicked, this, [this] { OnDelDoc(); });
  connect(SbPermisos, &QToolButton::clicked, this, [this] { SbPermisosClick(); });
  connect(DbGridDoc, &QTableView::doubleClicked, this, [this] { DbGridDocDblClick(); });
  // Choosing a label reloads with 0, so no particular row is kept current.
  connect(CbEtiquetas, &TklComboBox::OnCloseUp, this, [this] {
    CargaDocumentos(0);
    DbGridDoc->setFocus();
  });
  connect(DbGridDoc, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // An empty list shows no menu; PreparaMenu reads the current row's label.
    if (!dm_->HayFila()) return;
    PreparaMenu();
    PmEtiquetas->popup(DbGridDoc->viewport()->mapToGlobal(pos));
  });
  connect(miEliminarEtiqueta, &QAction::triggered, this, [this] { AsignaEtiqueta(0); });
  // The description box follows the current row.
  connect(DbGridDoc->DataModel(), &db::DataSetModel::CurrentRowChanged, this, [this] {
    MemoDescripcion->setPlainText(dm_->HayFila() ? dm_->IbqDocumentos.FieldByName("DESCRIPCION").AsString() : QString());
  });
}

TfrArchivos::~TfrArchivos() = default;

// Turns the six base columns into eight: Visita goes first and B goes to index 3, giving Visita,
// Origen, Archivo, B, Descripción, Fecha, Permisos, Etiqueta.
void TfrArchivos::ColumnasVisita() {
  auto cols = DbGridDoc->DataModel()->Columns();
  cols.insert(cols.begin(), {QStringLiteral("IDTIPO2"), QStringLiteral("Visita")});
  cols.insert(cols.begin() + 3, {QStringLiteral("CALCBLOQUEADO"), QStringLiteral("B")});
  DbGridDoc->DataModel()->SetColumns(cols);
}

void TfrArchivos::CargaDocumentos(int vId) {
  dm_->FiltroEtiqueta = CbEtiquetas->currentIndex() > 0 ? CbEtiquetas->GetKeyInt() : 0;
  QString error;
  // The columns and the description are refreshed even after a failed load.
  if (!dm_->CargaDocumentos(vId, &error)) MsgError(error);
  AjustaColumnas();
  MemoDescripcion->setPlainText(dm_->HayFila() ? dm_->IbqDocumentos.FieldByName("DESCRIPCION").AsString() : QString());
}

void TfrArchivos::AjustaColumnas() {
  // Widths the user or the stored layout chose stay; untouched columns fit what they show and the
  // file name takes the room left.
  QHeaderView* h = DbGridDoc->horizontalHeader();
  // An empty list gives the columns nothing to fit, so the widths wait for a later load.
  if (!dm_->HayFila()) return;
  // A single column off the default width counts as a chosen layout, and nothing is changed.
  for (int c = 0; c < h->count(); ++c)
    if (h->sectionSize(c) != h->defaultSectionSize()) return;
  // Each column is fitted, then capped at 320 pixels. If the sum falls short of the viewport,
  // Archivo gets the difference. Example: Origen 80, Archivo 200, the rest 150, total 430 in a
  // 700-pixel viewport, gives Archivo 470.
  DbGridDoc->resizeColumnsToContents();
  int total = 0;
  for (int c = 0; c < h->count(); ++c) {
    h->resizeSection(c, std::min(h->sectionSize(c), 320));
    total += h->sectionSize(c);
  }
  const auto& cols = DbGridDoc->DataModel()->Columns();
  for (int c = 0; c < int(cols.size()); ++c)
    if (cols[size_t(c)].field == QLatin1String("ARCHIVO") && total < DbGridDoc->viewport()->width())
      h->resizeSection(c, h->sectionSize(c) + DbGridDoc->viewport()->width() - total);
}

void TfrArchivos::LlenaEtiquetas(TklComboBox* cb, QMenu* menu, QObject* ctx, const std::function<void(int)>& asigna) {
  cb->Zap();
  cb->LoadInt(QStringLiteral(" TODOS"), 0);
  const QList<QAction*> acciones = menu->actions();
  for (int i = 2; i < acciones.size(); ++i) {
    menu->removeAction(acciones[i]);
    delete acciones[i];
  }
  try {
    for (const auto& [id, nombre] : TdmArchivos::Etiquetas()) {
      QAction* a = menu->addAction(nombre.trimmed());
      a->setCheckable(true);
      a->setData(id);
      // Using ctx as the context ends the connection when ctx is destroyed.
      QObject::connect(a, &QAction::triggered, ctx, [asigna, id] { asigna(id); });
      cb->LoadInt(nombre, id);
    }
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
  }
  cb->setCurrentIndex(0);
}

// For a row without a label (actual 0), Eliminar and its separator are hidden. A label entry is
// checked only when its id equals actual.
void TfrArchivos::MarcaEtiqueta(QMenu* menu, QAction* eliminar, int actual) {
  const QList<QAction*> acciones = menu->actions();
  eliminar->setVisible(actual != 0);
  acciones.value(1)->setVisible(actual != 0);
  for (int i = 2; i < acciones.size(); ++i) acciones[i]->setChecked(acciones[i]->data().toInt() == actual);
}

QString TfrArchivos::FiltroGuardar(const QString& archivo) {
  const QString suf = QFileInfo(archivo).suffix();
  const QString ext = suf.isEmpty() ? QString() : QLatin1Char('.') + suf;
  return QStringLiteral("Fichero %1 (*%1);;Todos los ficheros (*.*)").arg(ext);
}

// True when the file does not exist or the user answers Yes; No is the default.
bool TfrArchivos::ConfirmaReemplazo(const QString& nombre) {
  return !QFileInfo::exists(nombre) ||
         ShowMessage(QStringLiteral("El fichero %1 ya existe.\n\n¿ Desea reemplazarlo ?").arg(nombre),
                     QStringLiteral("Atención"), MsgIcon::Question, mbYes | mbNo, mbNo) == mbYes;
}

void TfrArchivos::CargaEtiquetas() {
  LlenaEtiquetas(CbEtiquetas, PmEtiquetas, this, [this](int id) { AsignaEtiqueta(id); });
}

void TfrArchivos::PreparaMenu() {
  MarcaEtiqueta(PmEtiquetas, miEliminarEtiqueta, dm_->IbqDocumentos.FieldByName("IDETIQUETA").AsInt());
}

// Adding needs an object to attach to; when dm_ refuses, its reason is shown as a warning.
bool TfrArchivos::CompruebaObjeto() {
  QString error;
  if (dm_->CompruebaObjeto(&error)) return true;
  ShowMessage(error, QStringLiteral("Documentos"), MsgIcon::Warning);
  return false;
}

// Fills d from the current row's id after checking that a row exists and permission is granted.
// Each refusal has already been told to the user when false is returned.
bool TfrArchivos::DocumentoAccesible(TDocumento* d) {
  if (!dm_->HayFila()) return false;
  if (!dm_->PermitidoActual()) {
    SinPermiso();
    return false;
  }
  QString error;
  if (!dm_->LocalizaDocumento(dm_->DocumentoActual().id, d, &error)) {
    Aviso(error);
    return false;
  }
  return true;
}

// Shows the bar at 0 of 1000, disables the frame and returns the transfer callback. Callback
// copies share one timer. The callback redraws at most every 100 ms, except when hecho reaches
// total, and works in thousandths: 3 MB of 12 MB gives 250, shown as 25%. A total of 0 shows the
// bar full. processEvents repaints the bar while user input stays blocked.
TdmArchivos::Progreso TfrArchivos::Progreso() {
  PbProgreso->setRange(0, 1000);
  PbProgreso->setValue(0);
  PbProgreso->setFormat(QStringLiteral("%p%"));
  PbProgreso->setVisible(true);
  PbProgreso->Start();
  setEnabled(false);
  auto reloj = std::make_shared<QElapsedTimer>();
  reloj->start();
  return [this, reloj](qint64 hecho, qint64 total) {
    if (reloj->elapsed() < 100 && hecho < total) return;
    reloj->restart();
    PbProgreso->setValue(total > 0 ? int(hecho * 1000 / total) : 1000);
    PbProgreso->setFormat(QStringLiteral("%p%  ") + PbProgreso->TiempoRestante());
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
}

// Must follow each Progreso, failures included, or the frame stays disabled.
void TfrArchivos::FinProgreso() {
  PbProgreso->setVisible(false);
  setEnabled(true);
}

void TfrArchivos::SbAddArchClick(const QStringList& files) {
  if (!CompruebaObjeto()) return;
  TfDocumentosPermisos permisos(this);
  permisos.Situacion = QStringLiteral("NUEVO");
  QStringList rutas;
  QString descripcion;
  int etiqueta = 0;
  {
    // The dialog lives in its own scope, so it is gone before the transfer starts; only its
    // results are kept.
    TfAnadirArchivo dlg(&permisos, true, this);
    // Dropped files are prefilled, joined with " ; ".
    if (!files.isEmpty()) dlg.EdArchivos->setText(files.join(QStringLiteral(" ; ")));
    if (dlg.exec() != QDialog::Accepted || !dlg.swGuardar) return;
    rutas = dlg.ListaArchivos;  // the names the dialog refused are left out
    descripcion = dlg.EdDescripcion->text();
    etiqueta = dlg.CbEtiqueta->GetKeyInt();
  }
  QString error;
  bool ok;
  {
    HourGlass hg;
    const auto progreso = Progreso();
    ok = dm_->AnadirArchivos(rutas, descripcion, etiqueta, permisos.Elegidos(), &error, progreso);
    FinProgreso();
  }
  // swLastActionOk records the outcome. The list is reloaded before any error is shown.
  swLastActionOk = ok;
  CargaDocumentos(0);
  if (!ok) ShowMessage(error, QStringLiteral("Error"), MsgIcon::Error);
}

void TfrArchivos::SbAddScanClick() {
  if (!CompruebaObjeto()) return;
  // Stays false unless a scanned page is saved through GuardarEscaner.
  swLastActionOk = false;
  Tfscanner scanner(this);
  connect(&scanner, &Tfscanner::GuardarArchivo, this,
          [this](const QImage& picture, const QString& nombre, const QString& descripcion) {
            // A zero-height image counts as nothing scanned and arrives as an empty blob.
            GuardarEscaner(picture.height() > 0 ? Tfscanner::JpgToBlob(picture) : QByteArray(), nombre, descripcion);
          });
  scanner.exec();
}

// An id of 0 from dm_ means failure; any other id is reloaded as the current row.
bool TfrArchivos::GuardarEscaner(const QByteArray& jpeg, const QString& nombre, const QString& descripcion) {
  if (jpeg.isEmpty()) {
    MsgInfo(QStringLiteral("No hay ningún documento para guardar."));
    return false;
  }
  QString error;
  int id;
  {
    HourGlass hg;
    id = dm_->GuardarEscaner(jpeg, nombre, descripcion, &error);
  }
  if (id == 0) {
    ShowMessage(error, QStringLiteral("Error"), MsgIcon::Error);
    return false;
  }
  CargaDocumentos(id);
  swLastActionOk = true;
  MsgInfo(QStringLiteral("Documento guardado correctamente."));
  return true;
}

// Unlike the other save paths, this neither reloads the list nor sets swLastActionOk.
bool TfrArchivos::GuardarArchivo(const QString& archivo, const QString& descripcion) {
  QString error;
  if (dm_->GuardarArchivo(archivo, descripcion, &error) == 0) {
    ShowMessage(error, QStringLiteral("Error"), MsgIcon::Error);
    return false;
  }
  return true;
}

// swLastActionOk turns true only after the deletion and the reload; every early exit leaves it
// false. accionLog and comentarioLog pass unchanged to Eliminar.
void TfrArchivos::SbDelDocClick(int accionLog, const QString& comentarioLog) {
  swLastActionOk = false;
  TDocumento d;
  if (!dm_->HayFila()) return;
  if (!dm_->PermitidoActual()) return SinPermiso();
  if (MsgAtencionPregunta(QStringLiteral("¿ Seguro que quiere eliminar este documento ?"), mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  // The current row is resolved to its stored document only after the user confirms.
  if (!dm_->LocalizaDocumento(dm_->DocumentoActual().id, &d, &error)) return Aviso(error);
  if (!dm_->Eliminar(d.id, accionLog, comentarioLog, &error)) return MsgError(error);
  CargaDocumentos(0);
  swLastActionOk = true;
}

// Deletes the current row only when PuedeEliminar accepts its lock state. The caller's function
// builds the log comment from the row's date (as FechaLog formats it), file name and description.
// SbDelDocClick still checks permission and asks for confirmation.
void TfrArchivos::EliminaBloqueable(
    int accionLog, const std::function<QString(const QString& fecha, const QString& archivo, const QString& descripcion)>& comentario) {
  swLastActionOk = false;
  if (!dm_->HayFila()) return;
  QString error;
  if (!TdmArchivos::PuedeEliminar(dm_->BloqueadoActual(), &error)) return MsgInfo(error);
  const TDocumento d = dm_->DocumentoActual();
  SbDelDocClick(accionLog, comentario(TdmArchivos::FechaLog(d.Fecha), d.Archivo, d.Descripcion));
}

// Sets the object whose documents are listed, then reloads with no row to keep current.
void TfrArchivos::Muestra(const QString& tipo, int id1, int id2, int id3) {
  dm_->pubTipo = tipo;
  dm_->pubIdtipo1 = id1;
  dm_->pubIdtipo2 = id2;
  dm_->pubIdtipo3 = id3;
  CargaDocumentos(0);
}

// Repaints only; nothing is reloaded.
void TfrArchivos::Repinta() { DbGridDoc->viewport()->update(); }

void TfrArchivos::SbEditarClick() {
  TDocumento d;
  if (!DocumentoAccesible(&d)) return;
  TfDocumentosPermisos permisos(this);
  permisos.Situacion = QStringLiteral("EDITAR");
  permisos.Documento = d;
  QString error;
  if (!permisos.CargaPermisos(&error)) return MsgError(error);
  // The permissions before the dialog, so Editar receives both the old and the chosen ones.
  const TPermisos viejos{permisos.PermisosOldTipo, permisos.PermisosOldUsuarios};
  TfAnadirArchivo dlg(&permisos, false, this);
  dlg.EdArchivos->setText(d.Archivo);
  // Only the description, label and permissions can change here, not the file.
  dlg.EdArchivos->setReadOnly(true);
  dlg.EdDescripcion->setText(d.Descripcion);
  dlg.CbEtiqueta->SetKeyInt(d.IdEtiqueta);
  if (dlg.exec() != QDialog::Accepted || !dlg.swGuardar) return;
  HourGlass hg;
  if (!dm_->Editar(d, dlg.EdDescripcion->text(), dlg.CbEtiqueta->GetKeyInt(), permisos.Elegidos(), viejos, &error))
    return MsgError(error);
  CargaDocumentos(d.id);
}

void TfrArchivos::SbGuardarComoClick() {
  TDocumento d;
  if (!DocumentoAccesible(&d)) return;
  QString nombre = PreguntaGuardar(this, d.Archivo);
  // An empty name means the user cancelled.
  if (nombre.isEmpty()) return;
  // NombreGuardarComo settles the final name before the overwrite question, so the question
  // concerns the file that will really be written.
  nombre = TdmArchivos::NombreGuardarComo(nombre, d.Archivo);
  if (!ConfirmaReemplazo(nombre)) return;
  QString error;
  bool ok;
  {
    HourGlass hg;
    // Progreso() runs as an argument, before GuardarComo starts.
    ok = dm_->GuardarComo(d.id, nombre, &error, Progreso());
    FinProgreso();
  }
  if (!ok) MsgError(error);
}

void TfrArchivos::SbPermisosClick() {
  TDocumento d;
  if (!dm_->HayFila()) return;
  if (!dm_->PermitidoActual()) return SinPermiso();
  d = dm_->DocumentoActual();
  TfDocumentosPermisos permisos(this);
  permisos.Situacion = QStringLiteral("MENU");
  permisos.Documento = d;
  permisos.exec();
  // Reloads only when the permissions dialog reports a change, keeping the same document current.
  if (permisos.swModificado) CargaDocumentos(d.id);
}

void TfrArchivos::DbGridDocDblClick() {
  TDocumento d;
  if (!DocumentoAccesible(&d)) return;
  QString error, ruta;
  {
    HourGlass hg;
    // The document is written to a local path, which AbreConPrograma then opens; an empty path
    // means failure, with error saying why.
    ruta = dm_->AbreDocumento(d.id, &error, Progreso());
    FinProgreso();
  }
  if (ruta.isEmpty()) return Aviso(error);
  AbreConPrograma(ruta);
}

QIcon TfrArchivos::IconoArchivo(const QString& archivo) { return IconoExtension(archivo); }

// Painted once: a grid of many rows shares them.
QIcon TfrArchivos::IconoCandado() {
  // A 16-pixel cell gives h = 14, so a 10×14 padlock at offset (2,1).
  static const QIcon icono = [] {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    PintaCandado(&p, QRect(0, 0, 16, 16));
    p.end();
    return QIcon(pm);
  }();
  return icono;
}

// Caches one 16×16 badge per letter and colour, alpha included in the key: a bold white 11-pixel
// letter centred on a rounded square of that colour.
QIcon TfrArchivos::Insignia(QChar letra, const QColor& color) {
  static QHash<QPair<char16_t, QRgb>, QIcon> cache;
  const QPair<char16_t, QRgb> clave(letra.unicode(), color.rgba());
  auto it = cache.find(clave);
  if (it != cache.end()) return *it;
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(11);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letra));
  p.end();
  return *cache.insert(clave, QIcon(pm));
}

// "M" picks the female icon, "H" the male one, and any other value, empty included, the generic
// document icon.
QString TfrArchivos::IconoPaciente(const QString& sexo) {
  if (sexo == QLatin1String("M")) return QStringLiteral(":/patients/icons/female.svg");
  if (sexo == QLatin1String("H")) return QStringLiteral(":/patients/icons/male.svg");
  return QStringLiteral(":/patients/icons/document.svg");
}

void TfrArchivos::AsignaEtiqueta(int idEtiqueta) {
  if (!dm_->HayFila()) return;
  if (!dm_->PermitidoActual()) return SinPermiso();
  const TDocumento d = dm_->DocumentoActual();
  // Picking the label the row already has does nothing; 0 removes the label.
  if (d.IdEtiqueta == idEtiqueta) return;
  QString error;
  if (!dm_->PonEtiqueta(d.id, idEtiqueta, &error)) return MsgError(error);
  CargaDocumentos(d.id);
}

void TfrArchivos::dragEnterEvent(QDragEnterEvent* e) {
  // Drops are offered only while SbAddArch is enabled, so a disabled frame refuses them too.
  if (e->mimeData()->hasUrls() && SbAddArch->isEnabled()) e->acceptProposedAction();
}

void TfrArchivos::dropEvent(QDropEvent* e) {
  QStringList files;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile() && QFileInfo(u.toLocalFile()).isFile()) files << u.toLocalFile();
  if (files.isEmpty()) return;
  e->acceptProposedAction();
  // Goes through OnAddArch, the same member the button uses.
  OnAddArch(files);
}
