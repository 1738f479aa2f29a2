/*
 * Encodes text as EAN or Code 128 with zint, renders a vector buffer and copies its bar rectangles
 * into a shared shape. Empty text or any zint error gives null.
 */
#include "core/report/barcode.h"

#include <zint.h>

namespace report {

std::shared_ptr<const BarcodeShape> EncodeBarcode(Symbology symbology, const QString& text) {
  if (text.isEmpty()) return nullptr;
  zint_symbol* sym = ZBarcode_Create();
  if (!sym) return nullptr;
  sym->symbology = symbology == Symbology::Ean ? BARCODE_EANX : BARCODE_CODE128;
  sym->input_mode = UNICODE_MODE;
  // zint draws no human-readable text; the caller prints its own.
  sym->show_hrt = 0;
  const QByteArray data = text.toUtf8();
  std::shared_ptr<BarcodeShape> shape;
  if (ZBarcode_Encode(sym, reinterpret_cast<const unsigned char*>(data.constData()), int(data.size())) < ZINT_ERROR &&
      ZBarcode_Buffer_Vector(sym, 0) < ZINT_ERROR && sym->vector) {
    shape = std::make_shared<BarcodeShape>();
    shape->width = sym->vector->width;
    shape->height = sym->vector->height;
    for (const zint_vector_rect* r = sym->vector->rectangles; r; r = r->next)
      if (r->colour == -1) shape->bars.emplace_back(r->x, r->y, r->width, r->height);
  }
  // The symbol is freed whether encoding succeeded or not.
  ZBarcode_Delete(sym);
  return shape;
}

}  // namespace report
