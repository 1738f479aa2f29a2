/*
 * Hosts the template designer: a dialog joining the drawing view, the properties panel, a preview
 * of the first page and toolbars whose actions call into the template model. The model is the hub:
 * its selection and structure signals refresh the panel, its change signal restarts a short timer
 * that rebuilds the preview, and its undo stack's clean state drives the Guardar action and the
 * title's asterisk. Abre loads a file, fills the panel's dataset list and builds the preview at
 * once. Closing goes through reject, which asks about unsaved changes, and the preview runs the
 * report engine on the caller's bindings with each dataset cut to its current row.
 */
#include "core/report/designer/tfdisenador.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/msgbox.h"
#include "core/report/designer/disenovista.h"
#include "core/report/designer/panelpropiedades.h"
#include "core/report/reportengine.h"
#include "core/report/tklreport.h"

using diseno::RefObjeto;
using report::ObjectType;

namespace {

// The current row of a dataset as its only row: the preview shows one real record.
class UnaFila : public report::ReportData {
 public:
  // The wrapped dataset is not owned and must outlive the wrapper.
  explicit UnaFila(const report::ReportData* d) : d_(d) {}
  // A dataset with no rows stays empty; any other shows exactly one row.
  int RowCount() const override { return std::min(1, d_->RowCount()); }
  bool HasField(const QString& field) const override { return d_->HasField(field); }
  // The row asked for is ignored: every read comes from the wrapped dataset's current row.
  QVariant Value(int, const QString& field) const override { return d_->Value(d_->CurrentRow(), field); }

 private:
  const report::ReportData* d_;
};

// The size handed to RenderPageImage when drawing the preview of the first page.
constexpr int kAnchoPrevia = 360;

// The desktop's keys for a command and the usual ones, whatever the desktop says.
QList<QKeySequence> Teclas(QKeySequence::StandardKey k, const QStringList& usuales) {
  // For Redo with Ctrl+Y and Ctrl+Shift+Z, whatever the desktop binds is kept and each of the two
  // it lacks is added, so both work everywhere and neither appears twice.
  QList<QKeySequence> teclas = QKeySequence::keyBindings(k);
  for (const QString& u : usuales)
    if (!teclas.contains(QKeySequence(u))) teclas << QKeySequence(u);
  return teclas;
}

}  // namespace

TfDisenador::TfDisenador(TklReport* informe, QWidget* parent) : QDialog(parent), informe_(informe) {
  setObjectName(QStringLiteral("TfDisenador"));
  setWindowTitle(QStringLiteral("Diseñador de plantillas"));
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  ResizeWithinScreen(this, {1200, 780});

  // The scene is parented to the dialog; the view and the panel get their parents when the layout
  // and the scroll area take them.
  escena_ = new diseno::EscenaDiseno(modelo_, this);
  vista_ = new diseno::VistaDiseno(modelo_, escena_);
  panel_ = new diseno::PanelPropiedades(modelo_);

  auto* barra = new QToolBar;
  barra->setObjectName(QStringLiteral("TbDisenador"));
  barra->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Actions made by Accion are also added to the dialog, so their shortcuts work wherever focus is
  // in it.
  QAction* guardar = Accion(QStringLiteral("acGuardar"), QStringLiteral("Guardar"), QStringLiteral("Ctrl+S"));
  barra->addAction(guardar);
  barra->addSeparator();
  // The stack's action enables itself only while there is something to undo and names the command
  // it would undo.
  QAction* deshacer = modelo_.Pila()->createUndoAction(this, QStringLiteral("Deshacer"));
  deshacer->setObjectName(QStringLiteral("acDeshacer"));
  deshacer->setShortcuts(Teclas(QKeySequence::Undo, {QStringLiteral("Ctrl+Z")}));
  QAction* rehacer = modelo_.Pila()->createRedoAction(this, QStringLiteral("Rehacer"));
  rehacer->setObjectName(QStringLiteral("acRehacer"));
  rehacer->setShortcuts(Teclas(QKeySequence::Redo, {QStringLiteral("Ctrl+Y"), QStringLiteral("Ctrl+Shift+Z")}));
  barra->addAction(deshacer);
  barra->addAction(rehacer);
  barra->addSeparator();
  struct Nuevo {
    const char* nombre;
    QString texto;
    ObjectType tipo;
    bool campo;
  };
  // Campo adds a text object holding a placeholder field reference, built in Anade.
  const Nuevo nuevos[] = {
      {"acTexto", QStringLiteral("Texto"), ObjectType::Text, false},
      {"acCampo", QStringLiteral("Campo"), ObjectType::Text, true},
      {"acImagen", QStringLiteral("Imagen"), ObjectType::Picture, false},
      {"acLinea", QStringLiteral("Línea"), ObjectType::Line, false},
      {"acForma", QStringLiteral("Forma"), ObjectType::Shape, false},
      {"acCodigoBarras", QStringLiteral("Código de barras"), ObjectType::Barcode, false},
  };
  for (const Nuevo& n : nuevos) {
    QAction* a = Accion(QString::fromLatin1(n.nombre), n.texto);
    a->setToolTip(QStringLiteral("Añadir: ") + n.texto);
    connect(a, &QAction::triggered, this, [this, tipo = n.tipo, campo = n.campo] { Anade(tipo, campo); });
    barra->addAction(a);
  }
  QAction* borrar = Accion(QStringLiteral("acBorrar"), QStringLiteral("Borrar"));
  barra->addAction(borrar);
  barra->addSeparator();
  QAction* rejilla = Accion(QStringLiteral("acRejilla"), QStringLiteral("Ajustar a la rejilla"));
  rejilla->setCheckable(true);
  // Starts checked to match the view, whose grid is on by default.
  rejilla->setChecked(true);
  barra->addAction(rejilla);
  QAction* zoomMas = Accion(QStringLiteral("acZoomMas"), QStringLiteral("Acercar"), QStringLiteral("Ctrl++"));
  // Ctrl+= as well, since + needs Shift on many keyboards.
  zoomMas->setShortcuts({QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+="))});
  QAction* zoomMenos = Accion(QStringLiteral("acZoomMenos"), QStringLiteral("Alejar"), QStringLiteral("Ctrl+-"));
  QAction* tamanoReal = Accion(QStringLiteral("acTamanoReal"), QStringLiteral("Tamaño real"));
  QAction* ajustaVentana = Accion(QStringLiteral("acAjustarVentana"), QStringLiteral("Ajustar a la ventana"));
  QAction* ajustaAncho = Accion(QStringLiteral("acAjustarAncho"), QStringLiteral("Ajustar al ancho"));
  zoom_ = new QComboBox;
  zoom_->setObjectName(QStringLiteral("CbZoom"));
  zoom_->setToolTip(QStringLiteral("Zoom"));
  zoom_->setEditable(true);
  // NoInsert keeps typed values out of the list; the validator takes one to three digits with an
  // optional space and percent sign, such as 150, 150% or 150 %.
  zoom_->setInsertPolicy(QComboBox::NoInsert);
  for (int z : {25, 50, 75, 100, 150, 200, 300, 400, 800}) zoom_->addItem(QStringLiteral("%1 %").arg(z));
  zoom_->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,3} ?%?")), zoom_));
  // The zoom over the drawing, on a bar of its own: the main one has no room left.
  auto* barraZoom = new QToolBar;
  barraZoom->setObjectName(QStringLiteral("TbZoom"));
  barraZoom->setToolButtonStyle(Qt::ToolButtonTextOnly);
  barraZoom->addAction(zoomMenos);
  barraZoom->addWidget(zoom_);
  barraZoom->addAction(zoomMas);
  barraZoom->addSeparator();
  barraZoom->addAction(tamanoReal);
  barraZoom->addAction(ajustaVentana);
  barraZoom->addAction(ajustaAncho);
  barra->addSeparator();
  QAction* cerrar = Accion(QStringLiteral("acCerrar"), QStringLiteral("Cerrar"));
  barra->addAction(cerrar);

  // The panel scrolls inside this area; its wheel filter lets the wheel reach it.
  auto* desplazable = new QScrollArea;
  desplazable->setWidget(panel_);
  desplazable->setWidgetResizable(true);
  previa_ = new QLabel;
  previa_->setObjectName(QStringLiteral("LbVistaPrevia"));
  previa_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  auto* zonaPrevia = new QScrollArea;
  zonaPrevia->setWidget(previa_);
  zonaPrevia->setWidgetResizable(true);
  // The title tells whether a report supplies data for the preview.
  auto* tituloPrevia = new QLabel(informe_ ? QStringLiteral("Vista previa (primer registro)") : QStringLiteral("Vista previa (sin datos)"));
  auto* cajaPrevia = new QWidget;
  auto* vp = new QVBoxLayout(cajaPrevia);
  vp->setContentsMargins(0, 0, 0, 0);
  vp->addWidget(tituloPrevia);
  vp->addWidget(zonaPrevia, 1);

  auto* derecha = new QSplitter(Qt::Vertical);
  derecha->addWidget(desplazable);
  derecha->addWidget(cajaPrevia);
  derecha->setSizes({420, 340});
  auto* division = new QSplitter(Qt::Horizontal);
  auto* dibujo = new QWidget;
  auto* vd = new QVBoxLayout(dibujo);
  vd->setContentsMargins(0, 0, 0, 0);
  vd->setSpacing(0);
  vd->addWidget(barraZoom);
  vd->addWidget(vista_, 1);
  division->addWidget(dibujo);
  division->addWidget(derecha);
  // Factors 3 to 1 give the drawing three quarters of any extra width.
  division->setStretchFactor(0, 3);
  division->setStretchFactor(1, 1);
  division->setSizes({800, 400});

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(2, 2, 2, 2);
  raiz->addWidget(barra);
  raiz->addWidget(division, 1);

  temporizador_ = new QTimer(this);
  temporizador_->setSingleShot(true);
  // Each model change restarts the single-shot timer, so a burst of changes, as while dragging,
  // rebuilds the preview once, 200 ms after the last.
  temporizador_->setInterval(200);
  connect(temporizador_, &QTimer::timeout, this, &TfDisenador::ActualizaVistaPrevia);
  connect(&modelo_, &diseno::DisenoPlantilla::Cambiado, temporizador_, qOverload<>(&QTimer::start));
  // The panel shows an object only when exactly one is selected; none or several leave it blank.
  connect(escena_, &QGraphicsScene::selectionChanged, this, [this] {
    const auto sel = escena_->Seleccion();
    panel_->SetObjeto(sel.size() == 1 ? sel[0] : RefObjeto{});
  });
  // The same choice is made again when the model signals EstructuraCambiada, reading the
  // selection's references afresh.
  connect(&modelo_, &diseno::DisenoPlantilla::EstructuraCambiada, this, [this] {
    const auto sel = escena_->Seleccion();
    panel_->SetObjeto(sel.size() == 1 ? sel[0] : RefObjeto{});
  });
  connect(guardar, &QAction::triggered, this, &TfDisenador::Guardar);
  connect(borrar, &QAction::triggered, this, [this] { modelo_.Borra(escena_->Seleccion()); });
  connect(rejilla, &QAction::toggled, vista_, &diseno::VistaDiseno::SetRejilla);
  // Each step multiplies or divides by kPasoZoom, taking 100 % to 125 % and back.
  connect(zoomMas, &QAction::triggered, this, [this] { vista_->SetZoom(vista_->Zoom() * diseno::VistaDiseno::kPasoZoom); });
  connect(zoomMenos, &QAction::triggered, this, [this] { vista_->SetZoom(vista_->Zoom() / diseno::VistaDiseno::kPasoZoom); });
  connect(tamanoReal, &QAction::triggered, this, [this] { vista_->SetZoom(1); });
  connect(ajustaVentana, &QAction::triggered, vista_, &diseno::VistaDiseno::AjustaVentana);
  connect(ajustaAncho, &QAction::triggered, vista_, &diseno::VistaDiseno::AjustaAncho);
  connect(vista_, &diseno::VistaDiseno::ZoomCambiado, this,
          [this](double z) { zoom_->setEditText(QStringLiteral("%1 %").arg(std::lround(z * 100))); });
  connect(zoom_, &QComboBox::activated, this, &TfDisenador::ZoomEscrito);
  connect(zoom_->lineEdit(), &QLineEdit::returnPressed, this, &TfDisenador::ZoomEscrito);
  zoom_->setEditText(QStringLiteral("%1 %").arg(std::lround(vista_->Zoom() * 100)));
  connect(cerrar, &QAction::triggered, this, &TfDisenador::reject);
  // cleanChanged fires when the stack reaches or leaves its saved state, so undoing back to the
  // save disables Guardar and drops the asterisk.
  connect(modelo_.Pila(), &QUndoStack::cleanChanged, this, [this, guardar](bool limpio) {
    guardar->setEnabled(!limpio);
    setWindowTitle(QStringLiteral("Diseñador de plantillas - ") + QFileInfo(modelo_.Fichero()).fileName() + (limpio ? QString() : QStringLiteral(" *")));
  });
  // Nothing to save before the first edit.
  guardar->setEnabled(false);
}

TfDisenador::~TfDisenador() {
  // Hiding the dialog from its base's destructor takes the focus from the zoom box, which then
  // reports its text: nothing of this window may answer by then.
  disconnect(escena_, nullptr, this, nullptr);
  disconnect(zoom_, nullptr, this, nullptr);
  disconnect(zoom_->lineEdit(), nullptr, this, nullptr);
  disconnect(vista_, nullptr, this, nullptr);
}

QAction* TfDisenador::Accion(const QString& nombre, const QString& texto, const QString& atajo) {
  auto* a = new QAction(texto, this);
  a->setObjectName(nombre);
  // An empty shortcut leaves the action without one.
  if (!atajo.isEmpty()) a->setShortcut(QKeySequence(atajo));
  addAction(a);
  return a;
}

void TfDisenador::ZoomEscrito() {
  // 150 % becomes 150 and then 1.5; text that does not parse, or 0, leaves the zoom unchanged.
  const QString cifras = zoom_->currentText().remove(QLatin1Char('%')).trimmed();
  bool ok = false;
  const int z = cifras.toInt(&ok);
  if (ok && z > 0) vista_->SetZoom(z / 100.0);
  // Back to the zoom in force: a clamped or refused value shows what the view did.
  zoom_->setEditText(QStringLiteral("%1 %").arg(std::lround(vista_->Zoom() * 100)));
  // Focus goes back to the drawing so keys act on it.
  vista_->setFocus();
}

void TfDisenador::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only the first show sets the zoom; a later show after a hide keeps what the user chose.
  // ZoomInicial measures the viewport, so it waits for the show instead of running in the
  // constructor.
  if (mostrado_) return;
  mostrado_ = true;
  vista_->ZoomInicial();
}

bool TfDisenador::Abre(const QString& fichero, QString* error) {
  // On failure the error comes from the model's Carga and nothing else here runs.
  if (!modelo_.Carga(fichero, error)) return false;
  setWindowTitle(QStringLiteral("Diseñador de plantillas - ") + QFileInfo(fichero).fileName());
  QStringList conjuntos;
  // Each band's dataset name once, in page and band order, blanks skipped, for the panel's field
  // box.
  for (const auto& p : modelo_.Plantilla().pages)
    for (const auto& b : p.bands)
      if (!b.dataSet.isEmpty() && !conjuntos.contains(b.dataSet)) conjuntos << b.dataSet;
  panel_->SetDataSets(conjuntos);
  // Any pending timed refresh is dropped and the preview built at once.
  temporizador_->stop();
  ActualizaVistaPrevia();
  // Before the first show, showEvent does this instead.
  if (mostrado_) vista_->ZoomInicial();
  return true;
}

bool TfDisenador::Guardar() {
  QString error;
  // A failed save shows the error with the file name and returns false, which PuedeCerrar passes
  // on to keep the dialog open.
  if (modelo_.Guarda(&error)) return true;
  MsgError(QStringLiteral("No se ha podido guardar la plantilla ") + modelo_.Fichero() + QStringLiteral(": ") + error);
  return false;
}

report::PreparedReport TfDisenador::VistaPrevia() const {
  report::ReportBindings datos;
  // filas owns the one-row wrappers while datos holds raw pointers to them, so filas must live
  // until RunReport returns.
  std::vector<std::unique_ptr<UnaFila>> filas;
  // Without a report the bindings stay empty and the preview runs with no data.
  if (informe_) {
    const report::ReportBindings& b = informe_->Bindings();
    datos.variables = b.variables;
    datos.pictures = b.pictures;
    datos.drawings = b.drawings;
    for (auto it = b.dataSets.cbegin(); it != b.dataSets.cend(); ++it) {
      filas.push_back(std::make_unique<UnaFila>(it.value()));
      datos.dataSets.insert(it.key(), filas.back().get());
    }
  }
  report::PreparedReport hecho;
  report::RunReport(modelo_.Plantilla(), datos, hecho);
  return hecho;
}

QImage TfDisenador::ActualizaVistaPrevia() {
  const report::PreparedReport hecho = VistaPrevia();
  QImage img;
  // A report with no pages leaves a null image, which clears the label.
  if (!hecho.pages.empty()) img = report::RenderPageImage(hecho.pages.front(), kAnchoPrevia);
  previa_->setPixmap(img.isNull() ? QPixmap() : QPixmap::fromImage(img));
  return img;
}

void TfDisenador::Anade(ObjectType tipo, bool campo) {
  int pagina = 0, banda = 0;
  QPointF en(2, 2);
  const auto sel = escena_->Seleccion();
  if (!sel.empty()) {
    // Next to the selected object, in its band.
    pagina = sel[0].pagina;
    banda = sel[0].banda;
    // The new object goes 1 mm below the selected one at the same left; abs covers a line with
    // negative height, so top 10 and height -5 give y 16. No object behind the reference keeps (2,
    // 2).
    if (const report::ReportObject* o = modelo_.Objeto(sel[0])) en = QPointF(o->left, o->top + std::abs(o->height) + 1);
  } else {
    // In the band at the middle of what the view shows.
    escena_->BandaEn(vista_->mapToScene(vista_->viewport()->rect().center()), &pagina, &banda, &en);
    en = QPointF(2, 2);
  }
  const report::ReportBand* b = modelo_.Banda(pagina, banda);
  // No such band: nothing is added.
  if (!b) return;
  // A point below the band moves up to 6 mm above its bottom, never above 0: in a 20 mm band y 25
  // becomes 14, in a 4 mm band 0.
  if (en.y() >= b->height) en.setY(std::max(0.0, b->height - 6));
  // g is 1 with the grid on and 0 with it off.
  const double g = vista_->Rejilla();
  // Rounded before and after SitioLibre, so the point given to Anade lies on the grid.
  en = modelo_.SitioLibre(pagina, banda, tipo, QPointF(diseno::Redondea(en.x(), g), diseno::Redondea(en.y(), g)), g);
  QString texto;
  // A field gets a placeholder reference to the band's dataset, or to the word DataSet when the
  // band has none, for the user to edit.
  if (campo) texto = QStringLiteral("[%1.\"CAMPO\"]").arg(b->dataSet.isEmpty() ? QStringLiteral("DataSet") : b->dataSet);
  const RefObjeto ref = modelo_.Anade(pagina, banda, tipo, diseno::Redondea(en.x(), g), diseno::Redondea(en.y(), g), texto);
  // Selecting the new object also loads it into the panel through selectionChanged.
  escena_->Selecciona(ref);
}

bool TfDisenador::PuedeCerrar() {
  // Nothing unsaved: the dialog closes without asking.
  if (!modelo_.Modificado()) return true;
  switch (ShowMessage(QStringLiteral("¿Desea guardar los cambios de la plantilla?"), QStringLiteral("Confirmación"), MsgIcon::Question,
                      mbYes | mbNo | mbCancel, mbYes)) {
    // A failed save keeps the dialog open; Cancel, or closing the question box, returns false.
    case mbYes: return Guardar();
    case mbNo: return true;
    default: return false;
  }
}

void TfDisenador::reject() {
  // Escape and the Cerrar action both end here, so each of them asks before closing.
  if (PuedeCerrar()) QDialog::reject();
}
