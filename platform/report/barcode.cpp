/*
 * Turns a text into the dark rectangles of a bar code by letting Zint encode it and scaling its
 * vector output to the box. The encoder takes the text as given, so the middle-dot replacement has
 * to be applied by the caller beforehand. Empty text or an empty box gives neither bars nor an
 * error.
 */
#include "barcode.h"

#include <zint.h>

namespace report {

QString barcodeContent(const Element &e, const QString &text)
{
    if (e.barcode != BarcodeKind::Code128 || !e.middleDotAsPeriod)
        return text;
    QString ascii = text;
    ascii.replace(QChar(0x00B7), QLatin1Char('.'));
    return ascii;
}

BarcodeModules makeBarcode(BarcodeKind kind, const QString &text, const QSizeF &box)
{
    BarcodeModules out;
    if (text.isEmpty() || box.isEmpty())
        return out;
    zint_symbol *symbol = ZBarcode_Create();
    if (!symbol) {
        out.error = QStringLiteral("条码库无法创建条码。");
        return out;
    }
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    if (kind == BarcodeKind::QrCode) {
        symbol->symbology = BARCODE_QRCODE;
        symbol->eci = 26; // UTF-8, so Chinese titles read back as written
        symbol->option_1 = 2; // error correction level M
    } else {
        symbol->symbology = BARCODE_CODE128;
    }
    const QByteArray utf8 = text.toUtf8();
    int rc = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(utf8.constData()), utf8.size());
    // Zint's warnings rank below ZINT_ERROR and still leave a usable symbol, so only real errors
    // stop here.
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(symbol, 0);
    if (rc >= ZINT_ERROR || !symbol->vector) {
        out.error = QStringLiteral("条码内容 \"%1\" 无法编码: %2").arg(text, QString::fromLatin1(symbol->errtxt));
        ZBarcode_Delete(symbol);
        return out;
    }
    const zint_vector *v = symbol->vector;
    double sx = box.width() / v->width, sy = box.height() / v->height;
    double ox = 0, oy = 0;
    // One scale for both axes keeps the modules square: a 50 by 50 symbol in a 40 by 20 box gets
    // 0.4, and ox = 10 centres it.
    if (kind == BarcodeKind::QrCode) {
        sx = sy = std::min(sx, sy);
        ox = (box.width() - v->width * sx) / 2;
        oy = (box.height() - v->height * sy) / 2;
    }
    for (const zint_vector_rect *r = v->rectangles; r; r = r->next)
        out.bars.emplace_back(ox + r->x * sx, oy + r->y * sy, r->width * sx, r->height * sy);
    // The rectangles belong to the symbol; bars already holds scaled copies.
    ZBarcode_Delete(symbol);
    return out;
}

} // namespace report
