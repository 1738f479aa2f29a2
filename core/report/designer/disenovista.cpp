/*
 * Draws the template being designed with Qt's graphics view and turns mouse and keyboard input
 * into model commands. EscenaDiseno lays the pages out one below the other in millimetre scene
 * units, with a rectangle per band and an ItemObjeto per object; it rebuilds everything on
 * EstructuraCambiada and refreshes one item on ObjetoCambiado. Each ItemObjeto reads its object
 * from the model through its RefObjeto on every paint. VistaDiseno scales mm to pixels by zoom and
 * screen DPI, draws the grid, and during a drag moves items only on screen; on release it calls
 * Mueve or Redimensiona, whose commands change the model and through its signals update the items.
 */
#include "core/report/designer/disenovista.h"

#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGraphicsItem>
#include <QWheelEvent>
#include <cmath>

#include "core/report/barcode.h"
#include "core/report/prepared.h"

namespace diseno {

using report::ObjectType;
using report::ReportObject;

namespace {

// Font sizes and line widths are in points; this turns them into mm at 72 points per inch.
constexpr double kMmPorPt = report::kMmPerInch / 72.0;
constexpr double kEntrePaginas = 15;  // mm between pages
constexpr double kAsaPx = 7;          // handle size on screen
constexpr int kMargenAjuste = 8;      // pixels around a page fitted to the view
constexpr double kHuecoRotulo = 4;    // pixels between a band's name and the page

Qt::PenStyle Estilo(report::LineStyle s) {
  switch (s) {
    case report::LineStyle::Dash: return Qt::DashLine;
    case report::LineStyle::Dot: return Qt::DotLine;
    default: return Qt::SolidLine;
  }
}

// Builds Qt alignment flags from both axes; any value not listed falls back to left and top.
int Alineacion(const ReportObject& o) {
  int a = 0;
  switch (o.hAlign) {
    case report::HAlign::Center: a |= Qt::AlignHCenter; break;
    case report::HAlign::Right: a |= Qt::AlignRight; break;
    case report::HAlign::Justify: a |= Qt::AlignJustify; break;
    default: a |= Qt::AlignLeft; break;
  }
  switch (o.vAlign) {
    case report::VAlign::Center: a |= Qt::AlignVCenter; break;
    case report::VAlign::Bottom: a |= Qt::AlignBottom; break;
    default: a |= Qt::AlignTop; break;
  }
  return a;
}

// Text in a box of w x h mm, drawn in tenths of a mm so that the font keeps its size.
void Texto(QPainter& p, const ReportObject& o, const QString& texto, double w, double h) {
  p.save();
  // For 90 the origin moves to the bottom-left and the axes turn so the text runs upward; w and h
  // swap so the layout uses the turned box, so a 10 x 40 mm box lays out as 40 x 10.
  if (o.rotation == 90) {
    p.translate(0, h);
    p.rotate(-90);
    std::swap(w, h);
  } else if (o.rotation == 270) {
    p.translate(w, 0);
    p.rotate(90);
    std::swap(w, h);
  } else if (o.rotation == 180) {
    p.translate(w, h);
    p.rotate(180);
  }
  // Font pixel sizes are whole numbers; at mm scale a font about 3.5 mm high would round to 4, but
  // in tenths it is 35, so the rect and font are scaled by 10 to match.
  p.scale(0.1, 0.1);
  QFont f(o.fontName);
  // At least 1, so a zero or tiny font size still gives a valid pixel size.
  f.setPixelSize(std::max(1, int(std::lround(o.fontSize * kMmPorPt * 10))));
  f.setBold(o.fontStyle & report::fnBold);
  f.setItalic(o.fontStyle & report::fnItalic);
  f.setUnderline(o.fontStyle & report::fnUnderline);
  f.setStrikeOut(o.fontStyle & report::fnStrikeOut);
  p.setFont(f);
  p.setPen(o.color);
  const QRectF r(0, 0, w * 10, h * 10);
  // Clipped so long text does not spill outside the object's box.
  p.setClipRect(r);
  p.drawText(r, Alineacion(o) | (o.wordWrap ? Qt::TextWordWrap : 0), texto);
  p.restore();
}

// Fills first, then strokes each side whose flag is set in frame, with a width given in points.
void Marco(QPainter& p, const ReportObject& o, const QRectF& r) {
  if (o.fill.isValid()) p.fillRect(r, o.fill);
  if (!o.frame) return;
  p.setPen(QPen(o.frameColor, o.frameWidth * kMmPorPt));
  if (o.frame & report::fsLeft) p.drawLine(r.topLeft(), r.bottomLeft());
  if (o.frame & report::fsTop) p.drawLine(r.topLeft(), r.topRight());
  if (o.frame & report::fsRight) p.drawLine(r.topRight(), r.bottomRight());
  if (o.frame & report::fsBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

// What a placeholder shows when the content only exists at print time: the dataset and field, else
// the file, else the object's name.
QString Referencia(const ReportObject& o) {
  if (!o.dataSet.isEmpty()) return QStringLiteral("[%1.\"%2\"]").arg(o.dataSet, o.field);
  if (!o.file.isEmpty()) return o.file;
  return o.name;
}

}  // namespace

// ---- ItemObjeto ----

ItemObjeto::ItemObjeto(DisenoPlantilla& modelo, const RefObjeto& ref, QPointF origenBanda)
    : m_(modelo), ref_(ref), origen_(origenBanda) {
  setFlag(ItemIsSelectable);
  // Later objects of a band sit above earlier ones, and all above the paper, margin, band and
  // label items, which use z values -1 to 3.
  setZValue(10 + ref.objeto);
  Actualiza();
}

void ItemObjeto::Actualiza() {
  // The bounding rect depends on the object's size, which may just have changed, so the scene must
  // hear of it first.
  prepareGeometryChange();
  const ReportObject* o = m_.Objeto(ref_);
  // The band's top-left plus the object's offset, in mm; with a stale ref the item stays where it
  // is.
  if (o) setPos(origen_ + QPointF(o->left, o->top));
  update();
}

// The object's rect in scene mm; width or height is negative for a line running left or up.
QRectF ItemObjeto::RectMm() const {
  const ReportObject* o = m_.Objeto(ref_);
  if (!o) return {};
  return QRectF(pos(), QSizeF(o->width, o->height));
}

// Handles go clockwise from the top-left: 0 top-left, 1 top middle, 2 top-right, 3 right middle, 4
// bottom-right, 5 bottom middle, 6 bottom-left, 7 left middle.
QPointF ItemObjeto::PuntoAsa(const QRectF& r, int asa) {
  const double x0 = r.left(), x1 = r.left() + r.width() / 2, x2 = r.left() + r.width();
  const double y0 = r.top(), y1 = r.top() + r.height() / 2, y2 = r.top() + r.height();
  const QPointF puntos[8] = {{x0, y0}, {x1, y0}, {x2, y0}, {x2, y1}, {x2, y2}, {x1, y2}, {x0, y2}, {x0, y1}};
  return puntos[asa];
}

// The first handle within kAsaPx pixels of the point on both axes, converted to mm by mmPorPixel;
// -1 when none. Lines offer only 0 and 4, their two ends.
int ItemObjeto::Asa(const QPointF& escena, double mmPorPixel) const {
  const ReportObject* o = m_.Objeto(ref_);
  if (!o) return -1;
  const double tol = kAsaPx * mmPorPixel;
  const QRectF r = RectMm();
  for (int i = 0; i < 8; ++i) {
    if (o->type == ObjectType::Line && i != 0 && i != 4) continue;
    const QPointF d = PuntoAsa(r, i) - escena;
    if (std::abs(d.x()) <= tol && std::abs(d.y()) <= tol) return i;
  }
  return -1;
}

QRectF ItemObjeto::boundingRect() const {
  const ReportObject* o = m_.Objeto(ref_);
  if (!o) return {};
  // Room for the handles at any zoom down to 1 px per mm.
  return QRectF(0, 0, o->width, o->height).normalized().adjusted(-kAsaPx, -kAsaPx, kAsaPx, kAsaPx);
}

void ItemObjeto::paint(QPainter* p, const QStyleOptionGraphicsItem* opt, QWidget*) {
  const ReportObject* o = m_.Objeto(ref_);
  if (!o) return;
  const QRectF r(0, 0, o->width, o->height);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  switch (o->type) {
    case ObjectType::Text:
      Marco(*p, *o, r);
      Texto(*p, *o, o->text, o->width, o->height);
      break;
    case ObjectType::RichText:
      Marco(*p, *o, r);
      // Only static RTF, with no dataset and text starting with the RTF header, is rendered;
      // anything else shows its placeholder reference.
      if (o->dataSet.isEmpty() && o->text.startsWith(QLatin1String("{\\rtf"))) {
        // Laid out in report units at the object's width, then drawn after scaling back to mm, cut
        // at the object's height.
        const report::RichDoc doc(o->text.toLatin1(), o->width * report::kUnitsPerMm);
        p->save();
        p->setClipRect(r);
        p->scale(1 / report::kUnitsPerMm, 1 / report::kUnitsPerMm);
        doc.Draw(*p, 0, std::min(doc.Height(), o->height * report::kUnitsPerMm));
        p->restore();
      } else {
        Texto(*p, *o, Referencia(*o), o->width, o->height);
      }
      break;
    case ObjectType::Picture: {
      Marco(*p, *o, r);
      // The image bytes are decoded on every paint; when missing or unreadable, a gray crossed box
      // with the reference stands in.
      const QImage img = o->data.isEmpty() ? QImage() : QImage::fromData(o->data);
      if (!img.isNull()) {
        QSizeF s = img.size();
        // Scaled to the box, keeping proportions when keepAspect is set, and centred or placed at
        // the top-left.
        s.scale(r.size(), o->keepAspect ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio);
        const QPointF at = o->center ? r.center() - QPointF(s.width() / 2, s.height() / 2) : r.topLeft();
        p->drawImage(QRectF(at, s), img);
      } else {
        p->setPen(QPen(Qt::gray, 0));
        p->drawRect(r);
        p->drawLine(r.topLeft(), r.bottomRight());
        p->drawLine(r.topRight(), r.bottomLeft());
        ReportObject etiqueta = *o;
        etiqueta.fontSize = 7;
        etiqueta.hAlign = report::HAlign::Center;
        etiqueta.vAlign = report::VAlign::Center;
        Texto(*p, etiqueta, Referencia(*o), o->width, o->height);
      }
      break;
    }
    case ObjectType::Line:
      p->setPen(QPen(Qt::black, o->lineWidth * kMmPorPt, Estilo(o->lineStyle)));
      // From the item's origin to (width, height), so a negative size draws the line left or up.
      p->drawLine(QPointF(0, 0), QPointF(o->width, o->height));
      break;
    case ObjectType::Shape:
      p->setPen(QPen(o->frameColor, o->lineWidth * kMmPorPt, Estilo(o->lineStyle)));
      // Shapes draw their outline with lineWidth, while Marco uses frameWidth.
      p->setBrush(o->fill.isValid() ? QBrush(o->fill) : Qt::NoBrush);
      if (o->shape == report::ShapeKind::Ellipse)
        p->drawEllipse(r);
      else if (o->shape == report::ShapeKind::RoundRect)
        p->drawRoundedRect(r, 2, 2);
      else
        p->drawRect(r);
      break;
    case ObjectType::Barcode: {
      Marco(*p, *o, r);
      // The text is usually a reference: the bars of a sample stand for it.
      const auto forma = report::EncodeBarcode(report::Symbology::Code128, QStringLiteral("0123456789"));
      // With the text shown the bars take the top three quarters: a 20 mm high barcode gets 15 mm
      // of bars and 5 mm of label.
      const double alto = o->showText ? o->height * 0.75 : o->height;
      if (forma && forma->width > 0) {
        p->save();
        p->translate(0, 0);
        // Stretches the sample's bars to the object's width and bar height; max(1, ...) keeps the
        // divisor from being zero.
        p->scale(o->width / forma->width, alto / std::max(1.0, forma->height));
        for (const QRectF& b : forma->bars) p->fillRect(b, o->color);
        p->restore();
      }
      if (o->showText) {
        ReportObject etiqueta = *o;
        etiqueta.hAlign = report::HAlign::Center;
        // Label centred and at most 8 pt, drawn in the strip under the bars.
        etiqueta.fontSize = std::min(o->fontSize, 8.0);
        p->translate(0, alto);
        Texto(*p, etiqueta, o->text, o->width, o->height - alto);
      }
      break;
    }
    case ObjectType::Chart:
      p->setPen(QPen(Qt::darkGray, 0, Qt::DashLine));
      p->drawRect(r);
      Texto(*p, *o, QStringLiteral("Gráfico ") + o->name, o->width, o->height);
      break;
  }
  p->restore();

  // Level of detail is pixels per scene unit, that is pixels per mm; the 0.01 floor keeps the
  // inverse finite.
  const double mmPorPixel = 1 / std::max(0.01, opt->levelOfDetailFromTransform(p->worldTransform()));
  if (isSelected()) {
    p->setPen(QPen(QColor(0, 90, 200), 0, Qt::DashLine));
    p->setBrush(Qt::NoBrush);
    p->drawRect(r.normalized());
    // A handle is kAsaPx pixels wide on screen whatever the zoom.
    const double s = kAsaPx * mmPorPixel;
    p->setPen(QPen(Qt::black, 0));
    p->setBrush(Qt::white);
    for (int i = 0; i < 8; ++i) {
      if (o->type == ObjectType::Line && i != 0 && i != 4) continue;
      p->drawRect(QRectF(PuntoAsa(r, i) - QPointF(s / 2, s / 2), QSizeF(s, s)));
    }
  } else if (o->type == ObjectType::Text && !o->frame) {
    // The bounds of a frameless text, faintly.
    p->setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
    p->setBrush(Qt::NoBrush);
    p->drawRect(r);
  }
}

// ---- EscenaDiseno ----

EscenaDiseno::EscenaDiseno(DisenoPlantilla& modelo, QObject* parent) : QGraphicsScene(parent), m_(modelo) {
  setBackgroundBrush(QColor(128, 128, 128));
  // Adding or removing objects shifts indices, so every item is rebuilt; a change of geometry or
  // look only moves and repaints one item.
  connect(&m_, &DisenoPlantilla::EstructuraCambiada, this, &EscenaDiseno::Reconstruye);
  connect(&m_, &DisenoPlantilla::ObjetoCambiado, this, [this](const RefObjeto& r) {
    if (ItemObjeto* it = Item(r)) it->Actualiza();
  });
  Reconstruye();
}

// Emptied first, as before clear() in Reconstruye.
EscenaDiseno::~EscenaDiseno() { items_.clear(); }

void EscenaDiseno::Reconstruye() {
  // The selection is kept as refs and reapplied at the end; after a removal a ref may name the
  // object that took its index, which is then selected.
  const std::vector<RefObjeto> antes = Seleccion();
  items_.clear();  // before clear(), which tells of the selection it loses
  clear();
  hojas_.clear();
  bandas_.clear();
  const auto& paginas = m_.Plantilla().pages;
  double y = 0;
  anchoRotulos_ = 0;
  for (int pi = 0; pi < int(paginas.size()); ++pi) {
    const report::ReportPage& pg = paginas[pi];
    // The paper is the taller of the nominal page and margins plus all bands, so bands that
    // overflow still show: 300 mm of bands with 10 mm margins on a 297 mm page gives 320.
    double alto = pg.topMargin + pg.bottomMargin;
    for (const auto& b : pg.bands) alto += b.height;
    alto = std::max(alto, pg.height);
    hojas_.push_back({QRectF(0, y, pg.width, alto), QPointF(pg.leftMargin, y + pg.topMargin)});
    auto* hoja = addRect(hojas_.back().papel, QPen(Qt::black, 0));
    hoja->setZValue(0);
    // Gray room around the paper, so that the view can scroll it clear of its edges.
    addRect(hojas_.back().papel.adjusted(-kEntrePaginas, -kEntrePaginas, kEntrePaginas, kEntrePaginas), Qt::NoPen)->setZValue(-1);
    // The dotted printable area uses the nominal page height, even when the paper drawn is taller.
    auto* margen = addRect(QRectF(pg.leftMargin, y + pg.topMargin, pg.width - pg.leftMargin - pg.rightMargin,
                                  pg.height - pg.topMargin - pg.bottomMargin),
                           QPen(QColor(160, 160, 255), 0, Qt::DotLine));
    margen->setZValue(1);
    double yb = y + pg.topMargin;
    for (int bi = 0; bi < int(pg.bands.size()); ++bi) {
      const report::ReportBand& b = pg.bands[bi];
      const QRectF zona(pg.leftMargin, yb, pg.width - pg.leftMargin - pg.rightMargin, b.height);
      auto* banda = addRect(zona, QPen(QColor(120, 150, 200), 0));
      banda->setZValue(2);
      QString rotulo = b.name;
      if (!b.dataSet.isEmpty()) rotulo += QStringLiteral(": ") + b.dataSet;
      // The band's name in the gutter left of the page, at the screen font's size whatever the zoom:
      // the view widens the gutter to hold it.
      auto* t = addSimpleText(rotulo, font());
      t->setBrush(QColor(235, 240, 255));
      // Kept at screen size; translating by its own width in pixels puts its right end
      // kHuecoRotulo pixels left of the page's left edge, in the gutter the view adds.
      t->setFlag(QGraphicsItem::ItemIgnoresTransformations);
      t->setPos(0, zona.top());
      const double ancho = t->boundingRect().width();
      t->setTransform(QTransform::fromTranslate(-ancho - kHuecoRotulo, 0));
      t->setZValue(3);
      // The gutter width, in pixels, the view needs for the widest label.
      anchoRotulos_ = std::max(anchoRotulos_, ancho + 2 * kHuecoRotulo);
      bandas_.push_back({pi, bi, zona});
      for (int oi = 0; oi < int(b.objects.size()); ++oi) {
        // The item gets the band's corner, so object coordinates stay band-relative.
        auto* it = new ItemObjeto(m_, {pi, bi, oi}, zona.topLeft());
        addItem(it);
        items_.push_back(it);
      }
      yb += b.height;
    }
    y += alto + kEntrePaginas;
  }
  marco_ = QRectF();
  // All pages with their gray room, used by the view for its scene rect.
  for (const Hoja& h : hojas_) marco_ |= h.papel.adjusted(-kEntrePaginas, -kEntrePaginas, kEntrePaginas, kEntrePaginas);
  for (const RefObjeto& r : antes)
    if (ItemObjeto* it = Item(r)) it->setSelected(true);
}

void EscenaDiseno::drawBackground(QPainter* p, const QRectF& rect) {
  QGraphicsScene::drawBackground(p, rect);
  for (const Hoja& h : hojas_)
    if (h.papel.intersects(rect)) p->fillRect(h.papel, Qt::white);
  for (const Zona& z : bandas_)
    if (z.rect.intersects(rect)) p->fillRect(z.rect, QColor(235, 242, 252));
}

// Linear search by ref; null when no item has it.
ItemObjeto* EscenaDiseno::Item(const RefObjeto& ref) const {
  for (ItemObjeto* it : items_)
    if (it->Ref() == ref) return it;
  return nullptr;
}

std::vector<RefObjeto> EscenaDiseno::Seleccion() const {
  std::vector<RefObjeto> out;
  for (ItemObjeto* it : items_)
    if (it->isSelected()) out.push_back(it->Ref());
  return out;
}

void EscenaDiseno::Selecciona(const RefObjeto& ref) {
  clearSelection();
  if (ItemObjeto* it = Item(ref)) it->setSelected(true);
}

// The band containing the point, else the band whose top or bottom edge is nearest in y, ignoring
// x; the first wins a tie. False only when there are no bands. The offset may be negative or past
// the band's end, and all three out-pointers must be valid.
bool EscenaDiseno::BandaEn(const QPointF& escena, int* pagina, int* banda, QPointF* enBanda) const {
  const Zona* mejor = nullptr;
  double distancia = 0;
  for (const Zona& z : bandas_) {
    const double d = z.rect.contains(escena) ? 0
                                             : std::min(std::abs(escena.y() - z.rect.top()), std::abs(escena.y() - z.rect.bottom()));
    if (!mejor || d < distancia) {
      mejor = &z;
      distancia = d;
    }
  }
  if (!mejor) return false;
  *pagina = mejor->pagina;
  *banda = mejor->banda;
  *enBanda = escena - mejor->rect.topLeft();
  return true;
}

// (0,0) when no such band was laid out.
QPointF EscenaDiseno::OrigenBanda(int pagina, int banda) const {
  for (const Zona& z : bandas_)
    if (z.pagina == pagina && z.banda == banda) return z.rect.topLeft();
  return {};
}

// ---- VistaDiseno ----

VistaDiseno::VistaDiseno(DisenoPlantilla& modelo, EscenaDiseno* escena, QWidget* parent)
    : QGraphicsView(escena, parent), m_(modelo), escena_(escena) {
  setObjectName(QStringLiteral("VistaDiseno"));
  setRenderHint(QPainter::Antialiasing);
  setDragMode(NoDrag);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFocusPolicy(Qt::StrongFocus);
  // Objects added or removed get new items: a drag under way ends with them.
  connect(&m_, &DisenoPlantilla::EstructuraCambiada, this, [this] {
    modo_ = Modo::Nada;
    activo_ = nullptr;
    arrastrados_.clear();
    AjustaEscena();
  });
  // Zoom 1 is real size, so this starts at one and a half times that.
  SetZoom(1.5);
}

// The smallest of 1, 5 or 10 mm whose lines are at least 4 pixels apart: at 3 px per mm, 1 mm
// gives 3 px, too dense, and 5 mm gives 15, so 5; at 0.5 px per mm even 5 gives 2.5, so 10.
int VistaDiseno::PasoRejilla(double pixelesPorMm) {
  for (int paso : {1, 5})
    if (paso * pixelesPorMm >= 4) return paso;
  return 10;
}

void VistaDiseno::drawBackground(QPainter* p, const QRectF& rect) {
  QGraphicsView::drawBackground(p, rect);
  if (!rejilla_) return;
  const int paso = PasoRejilla();
  const QPen fina(QColor(222, 222, 222), 0), decena(QColor(198, 198, 198), 0);
  p->save();
  p->setRenderHint(QPainter::Antialiasing, false);
  const auto& hojas = escena_->Hojas();
  for (int pi = 0; pi < int(hojas.size()); ++pi) {
    const EscenaDiseno::Hoja& h = hojas[pi];
    if (!h.papel.intersects(rect)) continue;
    // Each band's stripe from the band's own corner, as objects snap; the first reaches up to the
    // paper's top edge and the last down to its bottom edge.
    std::vector<std::pair<QRectF, QPointF>> tramos;
    for (const EscenaDiseno::Zona& z : escena_->Bandas())
      if (z.pagina == pi) tramos.push_back({QRectF(h.papel.left(), z.rect.top(), h.papel.width(), z.rect.height()), z.rect.topLeft()});
    // A page without bands gets one stripe over the whole paper from its printable corner.
    if (tramos.empty()) {
      tramos.push_back({h.papel, h.origen});
    } else {
      // The first and last stripes stretch to the paper's edges so the grid also covers the
      // margins.
      tramos.front().first.setTop(h.papel.top());
      tramos.back().first.setBottom(h.papel.bottom());
    }
    for (const auto& [tramo, origen] : tramos) {
      // Only the part of the stripe on paper and in the area being repainted.
      const QRectF r = tramo & h.papel & rect;
      if (r.isEmpty()) continue;
      // k is the offset in mm from the stripe's corner, starting at the first multiple of paso at
      // or after the exposed edge: corner 20, edge 33, step 5 gives ceil(13/5) = 3, k = 15, x =
      // 35. Every multiple of 10 is drawn darker.
      for (long k = std::lround(std::ceil((r.left() - origen.x()) / paso)) * paso;; k += paso) {
        const double x = origen.x() + k;
        if (x > r.right()) break;
        p->setPen(k % 10 == 0 ? decena : fina);
        p->drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
      }
      for (long k = std::lround(std::ceil((r.top() - origen.y()) / paso)) * paso;; k += paso) {
        const double y = origen.y() + k;
        if (y > r.bottom()) break;
        p->setPen(k % 10 == 0 ? decena : fina);
        p->drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
      }
    }
  }
  p->restore();
}

// Scales logical DPI by zoom, so zoom 2 gives twice the pixels per mm of zoom 1 on the same
// screen.
double VistaDiseno::PixelesPorMm(double zoom) const { return zoom * logicalDpiX() / report::kMmPerInch; }

void VistaDiseno::Aplica(double zoom) {
  // Clamped first; the signal fires only when the clamped zoom differs.
  zoom = std::clamp(zoom, kZoomMin, kZoomMax);
  const bool cambia = zoom != zoom_;
  zoom_ = zoom;
  const double px = PixelesPorMm(zoom_);
  setTransform(QTransform::fromScale(px, px));
  // The gutter is measured in pixels, so the scene rect depends on the scale just set.
  AjustaEscena();
  if (cambia) Q_EMIT ZoomCambiado(zoom_);
}

// The pages with their gray room, and on their left a gutter as wide on screen as the widest band name.
void VistaDiseno::AjustaEscena() {
  const QRectF marco = escena_->Marco();
  const double px = transform().m11();
  if (marco.isEmpty() || px <= 0) return;
  // Extends left only by the gutter beyond the gray room: marco starts at -kEntrePaginas, -15 mm,
  // so a 60 px gutter at 4 px per mm gives min(0, -15 + 15) = 0, while 120 px gives -15 mm more.
  setSceneRect(marco.adjusted(std::min(0.0, -escena_->AnchoRotulos() / px - marco.left()), 0, 0, 0));
}

void VistaDiseno::SetZoom(double zoom) {
  // A chosen zoom ends any fit mode, so resizing no longer refits.
  ajuste_ = Ajuste::Ninguno;
  Aplica(zoom);
}

// Scrolls so the scene point shows at that viewport point, as far as the scroll bars allow.
void VistaDiseno::Coloca(const QPointF& escena, const QPointF& enVista) {
  const QPoint d = mapFromScene(escena) - enVista.toPoint();
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() + d.x());
  verticalScrollBar()->setValue(verticalScrollBar()->value() + d.y());
}

// Keeps the scene point under the cursor in place across the zoom change.
void VistaDiseno::ZoomEn(double zoom, const QPointF& enVista) {
  const QPointF escena = mapToScene(enVista.toPoint());
  SetZoom(zoom);
  Coloca(escena, enVista);
}

// The viewport's room as if both scroll bars showed, so that a fit does not change when they come
// and go.
QSizeF VistaDiseno::Disponible(bool ventana) const {
  // The window fit also leaves room for the horizontal bar; the width fit only for the vertical
  // one.
  const int barra = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const QSize s = maximumViewportSize();
  return QSizeF(s.width() - barra - 2 * kMargenAjuste, s.height() - (ventana ? barra : 0) - 2 * kMargenAjuste);
}

// The first page whose bottom is below the viewport's centre, the last when the centre is past
// them all, -1 with no pages.
int VistaDiseno::HojaActual() const {
  const auto& hojas = escena_->Hojas();
  if (hojas.empty()) return -1;
  const double y = mapToScene(viewport()->rect().center()).y();
  for (int i = 0; i < int(hojas.size()); ++i)
    if (y < hojas[i].papel.bottom()) return i;
  return int(hojas.size()) - 1;
}

void VistaDiseno::AjustaVentana() {
  const int i = HojaActual();
  if (i < 0) return;
  const QRectF papel = escena_->Hojas()[i].papel;
  const QSizeF d = Disponible(true);
  // Pixels per mm that fit both sides, divided by pixels per mm at zoom 1: a 210 x 297 mm page in
  // 800 x 600 px of room gives min(3.81, 2.02) = 2.02 px per mm.
  Aplica(std::min(d.width() / papel.width(), d.height() / papel.height()) / PixelesPorMm(1));
  // Set after Aplica so that resizeEvent keeps refitting.
  ajuste_ = Ajuste::Ventana;
  Coloca(papel.center(), QRectF(viewport()->rect()).center());
}

void VistaDiseno::AjustaAncho() {
  const int i = HojaActual();
  if (i < 0) return;
  const QRectF papel = escena_->Hojas()[i].papel;
  // The scene y at the top is read before zooming so the same height stays at the top afterwards.
  const double arriba = mapToScene(QPoint(0, 0)).y();
  Aplica(Disponible(false).width() / papel.width() / PixelesPorMm(1));
  ajuste_ = Ajuste::Ancho;
  Coloca(QPointF(papel.left(), arriba), QPointF(kMargenAjuste, 0));
}

void VistaDiseno::ZoomInicial() {
  const auto& hojas = escena_->Hojas();
  SetZoom(1.5);
  // Keeps 1.5 when the first page fits in width; otherwise fits the width and shows that page's
  // top-left corner.
  if (hojas.empty() || hojas[0].papel.width() * PixelesPorMm(1.5) <= Disponible(false).width()) return;
  AjustaAncho();
  Coloca(hojas[0].papel.topLeft(), QPointF(kMargenAjuste, kMargenAjuste));
}

void VistaDiseno::resizeEvent(QResizeEvent* e) {
  QGraphicsView::resizeEvent(e);
  if (ajuste_ == Ajuste::Ventana)
    AjustaVentana();
  else if (ajuste_ == Ajuste::Ancho)
    AjustaAncho();
}

void VistaDiseno::wheelEvent(QWheelEvent* e) {
  if (!(e->modifiers() & Qt::ControlModifier)) return QGraphicsView::wheelEvent(e);
  // One wheel notch, 120 units, multiplies the zoom by kPasoZoom, a notch back divides by it, and
  // half a notch applies its square root; without Ctrl the wheel scrolls.
  ZoomEn(zoom_ * std::pow(kPasoZoom, e->angleDelta().y() / 120.0), e->position());
  e->accept();
}

void VistaDiseno::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QGraphicsView::mousePressEvent(e);
  setFocus();
  presion_ = e->position().toPoint();
  const QPointF en = mapToScene(presion_);
  const double mmPorPixel = 1 / transform().m11();
  modo_ = Modo::Nada;
  arrastrados_.clear();
  // A handle of the one selected object first.
  const auto sel = escena_->Seleccion();
  if (sel.size() == 1) {
    // A handle counts only when exactly one object is selected, and it wins over whatever lies
    // below it.
    if (ItemObjeto* it = escena_->Item(sel[0]); it && (asa_ = it->Asa(en, mmPorPixel)) >= 0) {
      modo_ = Modo::Redimensionar;
      activo_ = it;
      inicio_ = en;
      return;
    }
  }
  ItemObjeto* tocado = nullptr;
  // The scene also returns paper and band rectangles, and an item's bounding rect includes handle
  // room; so only an object whose rect, grown by 2 pixels, holds the point counts, which lets a
  // flat line be hit. The topmost such object wins.
  for (QGraphicsItem* gi : scene()->items(en))
    if (auto* it = dynamic_cast<ItemObjeto*>(gi); it && it->RectMm().normalized().adjusted(-mmPorPixel * 2, -mmPorPixel * 2,
                                                                                           mmPorPixel * 2, mmPorPixel * 2).contains(en)) {
      tocado = it;
      break;
    }
  if (!tocado) {
    scene()->clearSelection();
    return;
  }
  // Ctrl or Shift toggles that object's selection and starts no drag.
  if (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
    tocado->setSelected(!tocado->isSelected());
    return;
  }
  // Clicking an object already selected keeps the rest of the selection, so all of it drags
  // together.
  if (!tocado->isSelected()) {
    scene()->clearSelection();
    tocado->setSelected(true);
  }
  modo_ = Modo::Mover;
  inicio_ = en;
  for (const RefObjeto& r : escena_->Seleccion())
    if (ItemObjeto* it = escena_->Item(r)) arrastrados_.push_back({it, it->pos()});
}

void VistaDiseno::mouseMoveEvent(QMouseEvent* e) {
  const QPointF en = mapToScene(e->position().toPoint());
  const QPointF d = en - inicio_;
  if (modo_ == Modo::Mover) {
    // Back on the pressed pixel, every item returns to where it started.
    const bool quieto = e->position().toPoint() == presion_;
    for (auto& [it, desde] : arrastrados_) {
      if (quieto) {
        it->setPos(desde);
        continue;
      }
      const ReportObject* o = m_.Objeto(it->Ref());
      if (!o) continue;
      // Where the command will put it.
      const double left = std::max(0.0, Redondea(o->left + d.x(), Rejilla())), top = std::max(0.0, Redondea(o->top + d.y(), Rejilla()));
      it->setPos(desde + QPointF(left - o->left, top - o->top));
    }
  } else if (modo_ == Modo::Redimensionar) {
    // Resizing shows no live outline; the view is only repainted.
    viewport()->update();
  } else {
    const double mmPorPixel = 1 / transform().m11();
    const auto sel = escena_->Seleccion();
    int asa = -1;
    if (sel.size() == 1)
      if (ItemObjeto* it = escena_->Item(sel[0])) asa = it->Asa(en, mmPorPixel);
    // Corners get diagonal cursors and side middles vertical or horizontal ones, by handle number.
    static const Qt::CursorShape cursores[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                               Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    viewport()->setCursor(asa >= 0 ? cursores[asa] : Qt::ArrowCursor);
  }
}

void VistaDiseno::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || modo_ == Modo::Nada) return QGraphicsView::mouseReleaseEvent(e);
  const QPointF d = mapToScene(e->position().toPoint()) - inicio_;
  // Released on the pressed pixel counts as a click and changes nothing.
  const bool clic = e->position().toPoint() == presion_;
  const Modo modo = modo_;
  modo_ = Modo::Nada;
  if (modo == Modo::Mover) {
    std::vector<RefObjeto> refs;
    for (auto& [it, desde] : arrastrados_) {
      refs.push_back(it->Ref());
      // Items go back to their starting place; the command then moves them through ObjetoCambiado.
      it->setPos(desde);
    }
    arrastrados_.clear();
    if (!clic) m_.Mueve(refs, d.x(), d.y(), Rejilla());
  } else if (activo_) {
    const ReportObject* o = m_.Objeto(activo_->Ref());
    if (!o || clic) {
      activo_ = nullptr;
      return;
    }
    // Only the edges the handle drags move, onto the grid when it is on.
    const double g = Rejilla();
    double x0 = o->left, y0 = o->top, x1 = o->left + o->width, y1 = o->top + o->height;
    // Handles 0, 6, 7 move the left edge; 2, 3, 4 the right; 0, 1, 2 the top; 4, 5, 6 the bottom.
    // Dragging 4 by (3.2, -1) on a 5 mm grid on a box at 10,10 of 20 x 10 gives x1 = 35, y1 = 20,
    // so 25 x 10.
    if (asa_ == 0 || asa_ == 6 || asa_ == 7) x0 = Redondea(x0 + d.x(), g);
    if (asa_ == 2 || asa_ == 3 || asa_ == 4) x1 = Redondea(x1 + d.x(), g);
    if (asa_ == 0 || asa_ == 1 || asa_ == 2) y0 = Redondea(y0 + d.y(), g);
    if (asa_ == 4 || asa_ == 5 || asa_ == 6) y1 = Redondea(y1 + d.y(), g);
    // A box dragged past its opposite edge is flipped; lines keep reversed ends as negative sizes.
    if (o->type != ObjectType::Line) {
      if (x1 < x0) std::swap(x0, x1);
      if (y1 < y0) std::swap(y0, y1);
    }
    const QRectF r(x0, y0, x1 - x0, y1 - y0);
    // Edges are already snapped, so no grid is passed; the minimum box size is then 1 mm.
    m_.Redimensiona(activo_->Ref(), r, 0);
    activo_ = nullptr;
  }
}

void VistaDiseno::keyPressEvent(QKeyEvent* e) {
  const auto sel = escena_->Seleccion();
  // Ctrl gives 0.1 mm steps; arrow keys move without snapping, and an empty selection pushes
  // nothing.
  const double paso = (e->modifiers() & Qt::ControlModifier) ? 0.1 : 1.0;
  switch (e->key()) {
    case Qt::Key_Delete: m_.Borra(sel); return;
    case Qt::Key_Left: m_.Mueve(sel, -paso, 0); return;
    case Qt::Key_Right: m_.Mueve(sel, paso, 0); return;
    case Qt::Key_Up: m_.Mueve(sel, 0, -paso); return;
    case Qt::Key_Down: m_.Mueve(sel, 0, paso); return;
    default: QGraphicsView::keyPressEvent(e);
  }
}

}  // namespace diseno
