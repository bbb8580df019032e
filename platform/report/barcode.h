#pragma once

#include "report_template.h"

#include <QRectF>
#include <vector>

namespace report {

struct BarcodeModules {
    std::vector<QRectF> bars; // dark modules in millimetres, relative to the box
    QString error;            // why the text could not be encoded; empty on success
};

// The dark modules of a bar code for the text, fitted into a box of the given size: a
// Code 128 stretched over the box, a QR code square and centred (texts as UTF-8).
BarcodeModules makeBarcode(BarcodeKind kind, const QString &text, const QSizeF &box);

} // namespace report
