#pragma once
// Reads Code 128 barcodes back from a PDF page, as a scanner would: the page rendered at 300 dpi,
// rows of pixels across each box measured into bars and spaces, the symbols and checksum decoded.
#include <QRectF>
#include <QString>
#include <QStringList>

// The text of a row of bar and space widths (starting with a bar); "" when it is no valid symbol.
QString DecodeCode128(const std::vector<double>& runs);
// One text per box (millimetres on the page, from its top-left corner); "" where none decodes.
QStringList Code128EnPdf(const QString& pdf, int page, const QList<QRectF>& cajasMm);
