#include "xlsx_cells.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>

#include <zip.h>

QByteArray ZipEntry(const QString &path, const char *name)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    QByteArray data;
    if (zip_file_t *file = zip_fopen(zip, name, 0)) {
        char buffer[4096];
        zip_int64_t n;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            data.append(buffer, qsizetype(n));
        zip_fclose(file);
    }
    zip_discard(zip);
    return data;
}

namespace {

// The number format code of each cell style, by the style's index.
QStringList styleFormats(const QByteArray &styles)
{
    QHash<int, QString> codes = {{0, QStringLiteral("General")}, {14, QStringLiteral("m/d/yyyy")}};
    QStringList formats;
    QXmlStreamReader xml(styles);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"numFmt")
            codes.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                         xml.attributes().value(QLatin1String("formatCode")).toString());
        else if (xml.isStartElement() && xml.name() == u"cellXfs")
            inCellXfs = true;
        else if (xml.isEndElement() && xml.name() == u"cellXfs")
            inCellXfs = false;
        else if (inCellXfs && xml.isStartElement() && xml.name() == u"xf") {
            const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
            formats << codes.value(id, QStringLiteral("builtin %1").arg(id));
        }
    }
    return formats;
}

QStringList sharedStrings(const QByteArray &part)
{
    QStringList strings;
    QXmlStreamReader xml(part);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si")
            strings << QString();
        else if (xml.isStartElement() && xml.name() == u"t" && !strings.isEmpty())
            strings.last() += xml.readElementText();
    }
    return strings;
}

} // namespace

QMap<QString, XlsxCell> ReadXlsxCells(const QString &path)
{
    const QStringList formats = styleFormats(ZipEntry(path, "xl/styles.xml"));
    const QStringList shared = sharedStrings(ZipEntry(path, "xl/sharedStrings.xml"));
    QMap<QString, XlsxCell> cells;
    QXmlStreamReader xml(ZipEntry(path, "xl/worksheets/sheet1.xml"));
    QString ref, type;
    XlsxCell cell;
    bool hasValue = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"c") {
            ref = xml.attributes().value(QLatin1String("r")).toString();
            type = xml.attributes().value(QLatin1String("t")).toString();
            const int style = xml.attributes().value(QLatin1String("s")).toInt();
            cell = XlsxCell();
            cell.kind = type.isEmpty() || type == u"n" ? XlsxCell::Number : XlsxCell::Text;
            cell.numberFormat = formats.value(style, QStringLiteral("General"));
            hasValue = false;
        } else if (xml.isStartElement() && (xml.name() == u"v" || xml.name() == u"t")) {
            const QString text = xml.readElementText();
            cell.value += type == u"s" ? shared.value(text.toInt()) : text;
            hasValue = true;
        } else if (xml.isEndElement() && xml.name() == u"c" && hasValue) {
            cells.insert(ref, cell);
        }
    }
    return cells;
}
