/*
 * Shows each stored patient situation as a coloured bar stacked inside PanelBarras, kept in step
 * with lstPaneles, whose order is both the display and the save order. showEvent loads the rows
 * through dm once, and AnadePanel builds each bar with a label and three tool buttons that call
 * EditarClick, ColorClick or EliminarClick with the bar's name. ColocaPaneles lays all bars out
 * again after each change or resize, and the event filter turns dragging one bar onto another into
 * Arrastra. Every change enables BbGuardar, which BbGuardarClick and done treat as the
 * unsaved-changes flag.
 */
#include "patients/tfsituacionpax.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDrag>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/syshelpers.h"
#include "core/widgets/tfinputbox.h"

namespace {

// Drag format that identifies one of these bars. Its data is the dragged bar's object name.
const char* const kMimePanel = "application/x-kalvendra-situacion";
const QColor kClSilver(0xC0, 0xC0, 0xC0);

void Mensaje(const QString& texto) { ShowMessage(texto, QString(), MsgIcon::None); }

}  // namespace

TfSituacionPax::TfSituacionPax(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fSituacionPax"));
  setWindowTitle(QStringLiteral("Situación de pacientes"));
  EligeColor = [this](const QColor& actual) { return QColorDialog::getColor(actual, this); };

  PanelBarras = new QWidget(this);
  PanelBarras->setObjectName(QStringLiteral("PanelBarras"));
  PanelBarras->setMinimumSize(360, 300);
  // PanelBarras has no layout, so its resize is caught here to place the bars again.
  PanelBarras->installEventFilter(this);

  LbAyuda = new QLabel(QStringLiteral("Para consultar la ayuda sobre la situación de pacientes haga clic aquí (la ayuda "
                                      "se abrirá en su navegador)"),
                       this);
  LbAyuda->setObjectName(QStringLiteral("LbAyuda"));
  LbAyuda->setWordWrap(true);
  LbAyuda->setCursor(Qt::PointingHandCursor);
  // The label works as a link: its mouse release is handled in eventFilter.
  LbAyuda->installEventFilter(this);
  BbNueva = MakePushButton(this, "BbNueva", QStringLiteral("Nueva situación"));
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar cambios"));
  BbGuardar->setEnabled(false);
  CbActivar = new QCheckBox(QStringLiteral("Activar situación de pacientes"), this);
  CbActivar->setObjectName(QStringLiteral("CbActivar"));

  auto* derecha = new QVBoxLayout;
  derecha->addWidget(LbAyuda);
  derecha->addSpacing(12);
  derecha->addWidget(BbNueva);
  derecha->addWidget(BbGuardar);
  derecha->addSpacing(12);
  derecha->addWidget(CbActivar);
  derecha->addStretch();
  auto* lay = new QHBoxLayout(this);
  lay->addWidget(PanelBarras, 1);
  lay->addLayout(derecha);
  resize(640, 420);

  connect(BbNueva, &QPushButton::clicked, this, [this] { BbNuevaClick(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(CbActivar, &QCheckBox::clicked, this, [this] { CbActivarClick(); });
}

TfSituacionPax::~TfSituacionPax() = default;

// Colours are stored as integers with red in the lowest byte, green next and blue above. For
// example 0x0000FF is (255,0,0) and 0xFFFFFF is white. ColorAEntero is the inverse.
QColor TfSituacionPax::ColorDesdeEntero(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int TfSituacionPax::ColorAEntero(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// Integer division leaves the remainder to the last bar. For n=3 and h=100, alto is 33, the bars
// start at 0, 33 and 66, and the last is 100-66=34 high.
std::pair<int, int> TfSituacionPax::Franja(int i, int n, int h) {
  const int alto = n > 0 ? h / n : 0;
  return {alto * i, i == n - 1 ? h - alto * (n - 1) : alto};
}

void TfSituacionPax::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Rows are loaded only on the first show, so a later show keeps the edits in progress.
  if (shown_) return;
  shown_ = true;
  NumPanel = 0;
  lstPaneles.clear();
  QString error;
  bool activada = false;
  // An error reading the switch is reported, the switch stays unchecked, and the bars are still
  // loaded.
  if (!dm.Activada(&activada, &error)) MsgError(error);
  {
    QSignalBlocker b(CbActivar);
    CbActivar->setChecked(activada);
  }
  if (!dm.Abre(&error)) {
    MsgError(error);
  } else {
    db::DataSet& ds = dm.IbdSituacion;
    // A null COLOR loads as white.
    for (ds.First(); !ds.Eof(); ds.Next())
      AnadePanel(ds.FieldByName(QStringLiteral("ID")).AsInt(), ds.FieldByName(QStringLiteral("DESCRIPCION")).AsString(),
                 ColorDesdeEntero(ds.FieldByName(QStringLiteral("COLOR")).IsNull()
                                      ? 0xFFFFFF
                                      : ds.FieldByName(QStringLiteral("COLOR")).AsInt()));
  }
  ColocaPaneles();
  // AnadePanel enables saving for each bar it adds; it is disabled again here because loaded bars
  // are not a change.
  BbGuardar->setEnabled(false);
}

void TfSituacionPax::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  ColocaPaneles();
}

QFrame* TfSituacionPax::Panel(const QString& nombre) const {
  return PanelBarras->findChild<QFrame*>(nombre, Qt::FindDirectChildrenOnly);
}

int TfSituacionPax::Indice(const QString& nombre) const {
  for (size_t i = 0; i < lstPaneles.size(); ++i)
    if (lstPaneles[i].NomCom == nombre) return int(i);
  return -1;
}

void TfSituacionPax::AnadePanel(int id, const QString& descripcion, const QColor& color) {
  ++NumPanel;
  // The name is "pn" plus a six-digit counter, e.g. pn000003. NumPanel only grows after the first
  // show, so names are not reused after a delete, and button lambdas holding a name keep reaching
  // their own bar.
  const QString nombre = QStringLiteral("pn%1").arg(NumPanel, 6, 10, QLatin1Char('0'));
  lstPaneles.push_back({id, nombre, descripcion, color});

  auto* pn = new QFrame(PanelBarras);
  pn->setObjectName(nombre);
  pn->setAutoFillBackground(true);
  QPalette pal = pn->palette();
  pal.setColor(QPalette::Window, color);
  pn->setPalette(pal);
  pn->setFrameShape(QFrame::Panel);
  pn->setFrameShadow(QFrame::Raised);
  // Each bar accepts drops and is filtered, so eventFilter handles both the start of a drag from
  // it and a drop onto it.
  pn->setAcceptDrops(true);
  pn->installEventFilter(this);
  auto* lb = new QLabel(descripcion, pn);
  lb->setObjectName(QStringLiteral("Lb") + nombre);
  QFont f = lb->font();
  f.setPointSize(12);
  lb->setFont(f);
  lb->move(5, 5);
  lb->adjustSize();
  // Mouse events pass through the label to the bar, so pressing on the text still starts a drag.
  lb->setAttribute(Qt::WA_TransparentForMouseEvents);
  const struct {
    const char* nombre;
    const char* hint;
    QStyle::StandardPixmap icono;
    // desde is the distance from the bar's right edge to the button's left edge. The values 36, 72
    // and 108 put the three 24-pixel buttons in a row with 12-pixel gaps, with Editar rightmost
    // and Eliminar leftmost.
    int desde;
    void (TfSituacionPax::*accion)(const QString&);
  } botones[] = {{"SbEditar", "Editar", QStyle::SP_FileDialogDetailedView, 36, &TfSituacionPax::EditarClick},
                 {"SbColor", "Color de fondo", QStyle::SP_DesktopIcon, 72, &TfSituacionPax::ColorClick},
                 {"SbEliminar", "Eliminar", QStyle::SP_TrashIcon, 108, &TfSituacionPax::EliminarClick}};
  for (const auto& b : botones) {
    auto* sb = new QToolButton(pn);
    sb->setObjectName(QLatin1String(b.nombre) + nombre);
    sb->setAutoRaise(true);
    sb->setFixedSize(24, 24);
    sb->setToolTip(QString::fromUtf8(b.hint));
    sb->setIcon(style()->standardIcon(b.icono));
    sb->setProperty("desde", b.desde);
    // The captured value is the bar's name, not its index, so the action still finds the right
    // entry after reorders and deletes.
    connect(sb, &QToolButton::clicked, this, [this, nombre, accion = b.accion] { (this->*accion)(nombre); });
  }
  pn->show();
  BbGuardar->setEnabled(true);
}

void TfSituacionPax::ColocaPaneles() {
  const int n = int(lstPaneles.size());
  const int ancho = PanelBarras->width(), alto = PanelBarras->height();
  for (int i = 0; i < n; ++i) {
    QFrame* pn = Panel(lstPaneles[size_t(i)].NomCom);
    if (!pn) {
      // A missing bar is reported and skipped, and the others are still placed.
      Mensaje(QStringLiteral("No se encuentra el panel ") + lstPaneles[size_t(i)].NomCom);
      continue;
    }
    const auto [y, h] = Franja(i, n, alto);
    pn->setGeometry(0, y, ancho, h);
    for (QToolButton* sb : pn->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
      sb->move(ancho - sb->property("desde").toInt(), 5);
  }
}

void TfSituacionPax::BbNuevaClick() {
  // A new bar starts with id 0 and silver grey, and goes last.
  AnadePanel(0, QStringLiteral("Nueva situación"), kClSilver);
  ColocaPaneles();
}

void TfSituacionPax::EditarClick(const QString& nombre) {
  const int i = Indice(nombre);
  if (i < 0) {
    Mensaje(QStringLiteral("No se encuentra el panel ") + nombre);
    return;
  }
  TfInputbox box(this);
  box.setWindowTitle(QStringLiteral("Editar descripción"));
  box.Label1->setText(QStringLiteral("Nueva descripción"));
  box.SetCharCase(TEditCharCase::Normal);
  box.Edit1->setMaxLength(45);
  box.Edit1->setText(lstPaneles[size_t(i)].Descripcion);
  // Whatever text the box holds once it closes is taken; only an empty text leaves the description
  // unchanged.
  box.exec();
  const QString texto = box.Edit1->text();
  if (texto.isEmpty()) return;
  lstPaneles[size_t(i)].Descripcion = texto;
  QFrame* pn = Panel(nombre);
  QLabel* lb = pn ? pn->findChild<QLabel*>(QStringLiteral("Lb") + nombre) : nullptr;
  if (!lb) {
    Mensaje(QStringLiteral("No se encuentra el label Lb") + nombre);
  } else {
    lb->setText(texto);
    lb->adjustSize();
  }
  BbGuardar->setEnabled(true);
}

void TfSituacionPax::ColorClick(const QString& nombre) {
  const int i = Indice(nombre);
  QFrame* pn = Panel(nombre);
  if (i < 0 || !pn) {
    Mensaje(QStringLiteral("No se encuentra el panel ") + nombre);
    return;
  }
  // The picker opens on the bar's current colour.
  const QColor c = EligeColor(lstPaneles[size_t(i)].Color);
  if (!c.isValid()) return;
  lstPaneles[size_t(i)].Color = c;
  QPalette pal = pn->palette();
  pal.setColor(QPalette::Window, c);
  pn->setPalette(pal);
  BbGuardar->setEnabled(true);
}

void TfSituacionPax::EliminarClick(const QString& nombre) {
  const int i = Indice(nombre);
  if (i < 0) {
    MsgAtencion(QStringLiteral("No se encuentra el panel ") + nombre, MsgIcon::Error);
    return;
  }
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar la situación ") + lstPaneles[size_t(i)].Descripcion +
                      QStringLiteral(" ?"),
                  QStringLiteral("¿?"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  // The bar is hidden and its name cleared at once, so lookups by name in Panel and ColocaPaneles
  // no longer find it before deleteLater removes it.
  if (QFrame* pn = Panel(nombre)) {
    pn->hide();
    pn->setObjectName(QString());
    pn->deleteLater();
  }
  lstPaneles.erase(lstPaneles.begin() + i);
  BbGuardar->setEnabled(true);
  ColocaPaneles();
}

void TfSituacionPax::Arrastra(const QString& origen, const QString& destino) {
  const int from = Indice(origen), to = Indice(destino);
  // Unknown names, or a bar dropped on itself, change nothing. Example: dragging A onto C in
  // [A,B,C] erases A to give [B,C], then inserting at 2 gives [B,C,A].
  if (from < 0 || to < 0 || from == to) return;
  TSituacion s = lstPaneles[size_t(from)];
  lstPaneles.erase(lstPaneles.begin() + from);
  lstPaneles.insert(lstPaneles.begin() + to, s);
  BbGuardar->setEnabled(true);
  ColocaPaneles();
}

void TfSituacionPax::BbGuardarClick() {
  HourGlass wait;
  std::vector<TdmSituacion::Entrada> entradas;
  // Entries are built in display order, with colours converted back to integers.
  for (const TSituacion& s : lstPaneles) entradas.push_back({s.Id, s.Descripcion, ColorAEntero(s.Color)});
  int perdidas = 0;
  QString error;
  if (!dm.Guarda(entradas, &perdidas, &error)) {
    MsgError(error);
    return;
  }
  // perdidas comes from dm.Guarda, and one message is shown for each entry it reports lost.
  for (int i = 0; i < perdidas; ++i) Mensaje(QStringLiteral("Error grave : no se encuentra la situacion."));
  BbGuardar->setEnabled(false);
  // Saving is disabled before close, so done does not ask about unsaved changes again.
  close();
}

void TfSituacionPax::CbActivarClick() {
  QString error;
  // The switch is stored at each click. If storing fails, the checkbox is set back to its previous
  // state and the error is shown.
  if (dm.Activa(CbActivar->isChecked(), &error)) return;
  const QSignalBlocker bloqueo(CbActivar);
  CbActivar->setChecked(!CbActivar->isChecked());  // as stored
  MsgError(error);
}

void TfSituacionPax::done(int r) {
  // An enabled BbGuardar means there are unsaved changes. Every way of closing a QDialog passes
  // through done.
  if (BbGuardar->isEnabled()) {
    const int respuesta = MsgAtencionPregunta(
        QStringLiteral("Tiene cambios sin guardar.\n\n¿ Desea guardar los cambios antes de salir ?"), mbYes | mbNo, 0,
        MsgIcon::Warning);
    if (respuesta == mbYes) {
      BbGuardarClick();
      if (BbGuardar->isEnabled()) return;  // the save failed: stay
    }
  }
  QDialog::done(r);
}

bool TfSituacionPax::eventFilter(QObject* o, QEvent* e) {
  if (o == PanelBarras && e->type() == QEvent::Resize) {
    ColocaPaneles();
    // Returning false lets PanelBarras still process its own resize.
    return false;
  }
  if (o == LbAyuda && e->type() == QEvent::MouseButtonRelease) {
    AbreAyudaWeb(QStringLiteral("situacionPacientes"));
    return true;
  }
  auto* pn = qobject_cast<QFrame*>(o);
  // Only frames that are direct children of PanelBarras, i.e. the bars, are handled below.
  if (!pn || pn->parentWidget() != PanelBarras) return QDialog::eventFilter(o, e);
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      // The press position is kept to measure the drag distance. Returning false lets the press go
      // on as usual.
      inicioArrastre_ = static_cast<QMouseEvent*>(e)->position().toPoint();
      return false;
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(e);
      // A drag starts only while the left button is held and the mouse has moved at least the
      // platform's drag distance.
      if (!(me->buttons() & Qt::LeftButton) ||
          (me->position().toPoint() - inicioArrastre_).manhattanLength() < QApplication::startDragDistance())
        return false;
      auto* drag = new QDrag(pn);
      auto* mime = new QMimeData;
      mime->setData(QLatin1String(kMimePanel), pn->objectName().toUtf8());
      drag->setMimeData(mime);
      drag->exec(Qt::MoveAction);
      return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* de = static_cast<QDragMoveEvent*>(e);
      if (de->mimeData()->hasFormat(QLatin1String(kMimePanel))) de->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* de = static_cast<QDropEvent*>(e);
      if (!de->mimeData()->hasFormat(QLatin1String(kMimePanel))) return false;
      de->acceptProposedAction();
      const QString origen = QString::fromUtf8(de->mimeData()->data(QLatin1String(kMimePanel)));
      const QString destino = pn->objectName();
      // The reorder is queued, so it runs from the event loop after this drop event has been
      // handled.
      QMetaObject::invokeMethod(this, [this, origen, destino] { Arrastra(origen, destino); }, Qt::QueuedConnection);
      return true;
    }
    default: return QDialog::eventFilter(o, e);
  }
}
