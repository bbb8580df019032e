#pragma once

#include "report_template.h"

#include <QRectF>
#include <vector>

namespace report {

struct BarcodeModules {
    std::vector<QRectF> bars; // dark modules in millimetres, relative to the box
    QString error;            // why the text could not be encoded; empty on success
};

// What the symbol holds for a text: a QR code the text itself (as UTF-8, ECI 26); a
// Code 128 the text with the middle dot "·" (U+00B7, as in "WS·2024") as ".", so that
// every reader decodes it alike.
QString barcodeContent(BarcodeKind kind, const QString &text);

// The dark modules of a bar code for the text, fitted into a box of the given size: a
// Code 128 stretched over the box, a QR code square and centred.
BarcodeModules makeBarcode(BarcodeKind kind, const QString &text, const QSizeF &box);

} // namespace report
