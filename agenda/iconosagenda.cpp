/*
 * Paints the appointment book's 16 by 16 icons with QPainter when first asked for, and caches each
 * one by id. Dibuja renders one id onto a transparent, antialiased pixmap. IconoAgenda looks the
 * id up in a static map and calls Dibuja only when the id is not yet there, so each picture is
 * painted at most once.
 */
#include "agenda/iconosagenda.h"

#include <QPainter>
#include <QPainterPath>
#include <map>

namespace {

QPixmap Dibuja(int icono) {
  QPixmap px(16, 16);
  px.fill(Qt::transparent);
  QPainter p(&px);
  p.setRenderHint(QPainter::Antialiasing);
  // Draws a filled circle with a bold 10-pixel character centred on it, in white unless another
  // ink is given. The lettered icons all share this shape and differ only in character and colour.
  const auto letra = [&p](const QString& t, const QColor& fondo, const QColor& tinta = Qt::white) {
    p.setPen(Qt::NoPen);
    p.setBrush(fondo);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(tinta);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, t);
  };
  // An id outside the enumeration falls to default and yields a fully transparent pixmap, which is
  // cached like any other.
  switch (icono) {
    case kIcObs:  // a sheet with lines
      p.setPen(QColor(0x40, 0x40, 0x40));
      p.setBrush(QColor(0xFF, 0xFF, 0xE0));
      p.drawRect(QRectF(3, 1.5, 10, 13));
      // Three text lines, at y 5, 8 and 11.
      for (int y = 5; y <= 11; y += 3) p.drawLine(5, y, 11, y);
      break;
    case kIcPrimera: letra(QStringLiteral("1"), QColor(0x00, 0x80, 0x00)); break;
    case kIcSms:  // a speech bubble
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x1E, 0x6F, 0xD0));
      p.drawRoundedRect(QRectF(1, 2, 14, 9), 3, 3);
      p.drawPolygon(QPolygonF({QPointF(4, 10), QPointF(8, 10), QPointF(3, 15)}));
      break;
    case kIcEmail:  // an envelope
      p.setPen(QColor(0x60, 0x40, 0x00));
      p.setBrush(QColor(0xFF, 0xE0, 0x90));
      p.drawRect(QRectF(1.5, 3.5, 13, 9));
      p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
      break;
    case kIcDescolocao: letra(QStringLiteral("!"), QColor(0xD0, 0x20, 0x20)); break;
    case kIcOnline: letra(QStringLiteral("@"), QColor(0x6A, 0x1B, 0x9A)); break;
    case kIcPegar:  // a clipboard
      p.setPen(QColor(0x50, 0x30, 0x10));
      p.setBrush(QColor(0xC8, 0x96, 0x5A));
      p.drawRect(QRectF(2.5, 2.5, 11, 12));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5.5, 1.5, 5, 3));
      break;
    case kIcHoy:  // a calendar sheet
      p.setPen(QColor(0x30, 0x30, 0x30));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 2.5, 13, 12));
      p.fillRect(QRectF(2, 3, 12, 3), QColor(0xD0, 0x20, 0x20));
      break;
    case kIcDesdeVisitas: letra(QStringLiteral("P"), QColor(0x00, 0x70, 0xA0)); break;
    case kIcSyncOn: letra(QStringLiteral("W"), QColor(0x00, 0x90, 0x40)); break;
    case kIcSyncOff: letra(QStringLiteral("W"), QColor(0x90, 0x90, 0x90)); break;
    case kIcSemanal:  // seven columns
      p.setPen(Qt::NoPen);
      // The bars start at x 1, 3, ..., 13 and are 1.4 wide, so the seventh ends at 14.4, inside
      // the 16-pixel width.
      for (int i = 0; i < 7; ++i) p.fillRect(QRectF(1 + i * 2, 3, 1.4, 10), QColor(0x1E, 0x6F, 0xD0));
      break;
    default: break;
  }
  return px;
}

}  // namespace

QPixmap IconoAgenda(int icono) {
  // The function-local static map is built on first use and lives for the rest of the program.
  static std::map<int, QPixmap> cache;
  auto it = cache.find(icono);
  if (it == cache.end()) it = cache.emplace(icono, Dibuja(icono)).first;
  // Returns a copy of the cached pixmap; QPixmap shares its data implicitly, so the copy is cheap.
  return it->second;
}
