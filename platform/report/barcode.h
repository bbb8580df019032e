#pragma once

#include "report_template.h"

#include <QRectF>
#include <vector>

namespace report {

struct BarcodeModules {
    std::vector<QRectF> bars; // dark modules in millimetres, relative to the box
    QString error;            // why the text could not be encoded; empty on success
};

// What the element's symbol holds for a text: the text itself (a QR code as UTF-8, ECI 26),
// with "·" as "." in a Code 128 that asks for it.
QString barcodeContent(const Element &e, const QString &text);

// The dark modules of a bar code holding the text as given, fitted into a box of the given
// size: a Code 128 stretched over the box, a QR code square and centred.
BarcodeModules makeBarcode(BarcodeKind kind, const QString &text, const QSizeF &box);

} // namespace report
