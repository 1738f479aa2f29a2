#pragma once
// Barcodes drawn by zint as bars, to be scaled into a box (the text under them is ours).
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

#include "core/report/reportmodel.h"

namespace report {

struct BarcodeShape {
  double width = 0, height = 0;  // zint's units
  std::vector<QRectF> bars;
};

// Null when the text cannot be encoded (an EAN with letters, an empty text).
std::shared_ptr<const BarcodeShape> EncodeBarcode(Symbology symbology, const QString& text);

}  // namespace report
