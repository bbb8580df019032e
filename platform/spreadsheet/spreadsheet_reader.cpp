#include "spreadsheet_reader.h"

#include "cell_text.h"
#include "spreadsheet_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <vector>

namespace spreadsheet {

namespace {

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void failDamaged(const QString &path, const QString &reason)
{
    throw SpreadsheetError(QStringLiteral("无法读取 Excel 工作簿 %1：%2").arg(nativePath(path), reason));
}

// ---------------------------------------------------------------------------------------
// .xlsx: a zip of XML parts

// One entry of the zip as a sequential device, so that the XML is parsed as it is
// inflated and never held whole in memory.
class ZipEntryDevice : public QIODevice {
public:
    explicit ZipEntryDevice(zip_file_t *file) : m_file(file) { open(QIODevice::ReadOnly); }
    ~ZipEntryDevice() override
    {
        close();
        zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }
    QString failure() const { return m_failure; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n < 0) {
            m_failure = QString::fromUtf8(zip_file_strerror(m_file));
            return -1;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
    QString m_failure;
};

struct Relationship {
    QString type;
    QString target; // part name inside the zip
};

// The attribute of that local name, whatever its namespace prefix.
QStringView attribute(const QXmlStreamAttributes &attributes, QStringView localName)
{
    for (const QXmlStreamAttribute &a : attributes) {
        if (a.name() == localName)
            return a.value();
    }
    return {};
}

bool isTrue(QStringView value)
{
    return value == u"1" || value == u"true";
}

// "AB12" -> column 27, row 11 (both from 0). False for anything else.
bool parseCellReference(QStringView ref, int &row, int &column)
{
    qsizetype i = 0;
    int col = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - u'A' + 1);
        if (col > 16384)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const int r = ref.sliced(i).toInt(&ok);
    if (!ok || r < 1 || r > 1048576)
        return false;
    row = r - 1;
    column = col - 1;
    return true;
}

class XlsxBook {
public:
    explicit XlsxBook(const QString &path) : m_path(path)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!m_zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            const QString reason = QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            failDamaged(path, reason);
        }
        try {
            readStructure();
        } catch (...) {
            zip_discard(m_zip);
            throw;
        }
    }
    ~XlsxBook() { zip_discard(m_zip); }

    QStringList sheetNames() const { return m_sheetNames; }

    SheetTable readSheet(int index) const
    {
        SheetTableBuilder builder;
        std::vector<SheetTableBuilder::Cell> sharedStrings;
        std::vector<bool> dateStyles;
        if (!m_sharedStringsPart.isEmpty())
            readSharedStrings(builder, sharedStrings);
        if (!m_stylesPart.isEmpty())
            readStyles(dateStyles);
        readCells(m_sheetParts.at(index), builder, sharedStrings, dateStyles);
        return builder.finish();
    }

private:
    // Opens a part; nullptr when the zip does not hold it and it may be missing.
    std::unique_ptr<ZipEntryDevice> openPart(const QString &name, bool required) const
    {
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0) {
            if (required)
                failDamaged(m_path, QStringLiteral("缺少 %1").arg(name));
            return nullptr;
        }
        zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file)
            failDamaged(m_path, QString::fromUtf8(zip_strerror(m_zip)));
        return std::make_unique<ZipEntryDevice>(file);
    }

    [[noreturn]] void failXml(const QString &part, const QXmlStreamReader &xml, const ZipEntryDevice &device) const
    {
        const QString reason = device.failure().isEmpty()
                                   ? xml.errorString()
                                   : QStringLiteral("压缩数据已损坏（%1）").arg(device.failure());
        failDamaged(m_path, QStringLiteral("%1 第 %2 行：%3").arg(part).arg(xml.lineNumber()).arg(reason));
    }

    static QString folderOf(const QString &part)
    {
        const qsizetype slash = part.lastIndexOf(u'/');
        return slash < 0 ? QString() : part.left(slash + 1);
    }

    static QString resolve(const QString &folder, const QString &target)
    {
        QString name = target.startsWith(u'/') ? target.mid(1) : folder + target;
        name = QDir::cleanPath(name);
        return name;
    }

    QHash<QString, Relationship> readRelationships(const QString &part, const QString &sourceFolder) const
    {
        QHash<QString, Relationship> rels;
        auto device = openPart(part, false);
        if (!device)
            return rels;
        QXmlStreamReader xml(device.get());
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
                continue;
            const auto attrs = xml.attributes();
            if (attribute(attrs, u"TargetMode") == u"External")
                continue;
            rels.insert(attribute(attrs, u"Id").toString(),
                        {attribute(attrs, u"Type").toString(),
                         resolve(sourceFolder, attribute(attrs, u"Target").toString())});
        }
        if (xml.hasError())
            failXml(part, xml, *device);
        return rels;
    }

    void readStructure()
    {
        QString workbookPart = QStringLiteral("xl/workbook.xml");
        for (const Relationship &rel : readRelationships(QStringLiteral("_rels/.rels"), QString())) {
            if (rel.type.endsWith(u"/officeDocument"))
                workbookPart = rel.target;
        }
        const QString folder = folderOf(workbookPart);
        const QString relsPart = folder + QStringLiteral("_rels/")
                                 + workbookPart.mid(folder.size()) + QStringLiteral(".rels");
        const QHash<QString, Relationship> rels = readRelationships(relsPart, folder);
        for (const Relationship &rel : rels) {
            if (rel.type.endsWith(u"/sharedStrings"))
                m_sharedStringsPart = rel.target;
            else if (rel.type.endsWith(u"/styles"))
                m_stylesPart = rel.target;
        }

        auto device = openPart(workbookPart, true);
        QXmlStreamReader xml(device.get());
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"workbookPr") {
                m_date1904 = isTrue(attribute(xml.attributes(), u"date1904"));
            } else if (xml.name() == u"sheet") {
                const auto attrs = xml.attributes();
                const auto rel = rels.constFind(attribute(attrs, u"id").toString());
                if (rel == rels.constEnd() || !rel->type.endsWith(u"/worksheet"))
                    continue; // chart sheets and the like hold no cells
                m_sheetNames.append(attribute(attrs, u"name").toString());
                m_sheetParts.append(rel->target);
            }
        }
        if (xml.hasError())
            failXml(workbookPart, xml, *device);
    }

    // The plain text of a string item (<si> or <is>), from its start tag to its end tag:
    // the text of its <t> elements, rich-text runs joined, phonetic hints left out.
    static QString readStringItem(QXmlStreamReader &xml)
    {
        QString text;
        int depth = 1;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == u"t")
                    text += xml.readElementText();
                else if (xml.name() == u"rPh")
                    xml.skipCurrentElement();
                else
                    ++depth;
            } else if (token == QXmlStreamReader::EndElement) {
                if (--depth == 0)
                    break;
            }
        }
        return detail::decodeEscapes(text);
    }

    void readSharedStrings(SheetTableBuilder &builder, std::vector<SheetTableBuilder::Cell> &strings) const
    {
        auto device = openPart(m_sharedStringsPart, false);
        if (!device)
            return;
        QXmlStreamReader xml(device.get());
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"si") {
                strings.push_back(builder.store(readStringItem(xml)));
            } else if (xml.name() == u"sst") {
                const uint count = attribute(xml.attributes(), u"uniqueCount").toUInt();
                strings.reserve(std::min<uint>(count, 1u << 24));
            }
        }
        if (xml.hasError())
            failXml(m_sharedStringsPart, xml, *device);
    }

    void readStyles(std::vector<bool> &dateStyles) const
    {
        auto device = openPart(m_stylesPart, false);
        if (!device)
            return;
        QHash<int, bool> userFormats; // numFmtId -> shows a date or time
        std::vector<int> xfFormats;
        bool inCellXfs = false;
        QXmlStreamReader xml(device.get());
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
                inCellXfs = false;
            } else if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == u"numFmt") {
                    const auto attrs = xml.attributes();
                    userFormats.insert(attribute(attrs, u"numFmtId").toInt(),
                                       detail::isDateFormatCode(attribute(attrs, u"formatCode")));
                } else if (xml.name() == u"cellXfs") {
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == u"xf") {
                    xfFormats.push_back(attribute(xml.attributes(), u"numFmtId").toInt());
                }
            }
        }
        if (xml.hasError())
            failXml(m_stylesPart, xml, *device);
        dateStyles.reserve(xfFormats.size());
        for (int id : xfFormats) {
            const auto user = userFormats.constFind(id);
            dateStyles.push_back(user != userFormats.constEnd() ? user.value() : detail::isBuiltInDateFormat(id));
        }
    }

    void readCells(const QString &part, SheetTableBuilder &builder,
                   const std::vector<SheetTableBuilder::Cell> &sharedStrings,
                   const std::vector<bool> &dateStyles) const
    {
        auto device = openPart(part, true);
        QXmlStreamReader xml(device.get());
        int row = -1;
        int nextColumn = 0;
        auto badSheet = [&](const QString &why) {
            failDamaged(m_path, QStringLiteral("%1 第 %2 行：%3").arg(part).arg(xml.lineNumber()).arg(why));
        };
        auto goToRow = [&](int r) {
            if (!builder.beginRow(r))
                badSheet(QStringLiteral("行的次序不对"));
            if (r != row)
                nextColumn = 0;
            row = r;
        };

        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == u"sheetData")
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"row") {
                const QStringView r = attribute(xml.attributes(), u"r");
                bool ok = true;
                const int number = r.isEmpty() ? row + 2 : r.toInt(&ok);
                if (!ok || number < 1 || number > 1048576)
                    badSheet(QStringLiteral("行号 %1 无效").arg(r));
                goToRow(number - 1);
                continue;
            }
            if (xml.name() != u"c")
                continue;

            const auto attrs = xml.attributes();
            const QStringView ref = attribute(attrs, u"r");
            int column = nextColumn;
            if (!ref.isEmpty()) {
                int refRow = 0;
                if (!parseCellReference(ref, refRow, column))
                    badSheet(QStringLiteral("单元格地址 %1 无效").arg(ref));
                if (refRow != row)
                    goToRow(refRow);
            } else if (row < 0) {
                goToRow(0);
            }
            if (column >= 16384)
                badSheet(QStringLiteral("列数超过 16384"));
            const QStringView type = attribute(attrs, u"t"); // attrs keeps the text alive
            const int style = attribute(attrs, u"s").toInt();

            QString value;
            bool inlineText = false;
            while (!xml.atEnd()) {
                const auto t = xml.readNext();
                if (t == QXmlStreamReader::EndElement)
                    break; // </c>
                if (t != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == u"v") {
                    value = xml.readElementText();
                } else if (xml.name() == u"is") {
                    value = readStringItem(xml);
                    inlineText = true;
                } else {
                    xml.skipCurrentElement(); // the formula and extensions
                }
            }
            if (xml.hasError())
                break;
            nextColumn = column + 1;

            if (type == u"s") {
                bool ok = false;
                const qulonglong index = value.toULongLong(&ok);
                if (value.isEmpty()) {
                    builder.setCell(column, SheetTableBuilder::Cell{});
                } else if (!ok || index >= sharedStrings.size()) {
                    badSheet(QStringLiteral("共享字符串 %1 不存在").arg(value));
                } else {
                    builder.setCell(column, sharedStrings[index]);
                }
            } else if (inlineText || type == u"inlineStr") {
                builder.setCell(column, value);
            } else if (type == u"str" || type == u"e") {
                builder.setCell(column, detail::decodeEscapes(value));
            } else if (type == u"b") {
                if (!value.isEmpty())
                    builder.setCell(column, value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                else
                    builder.setCell(column, SheetTableBuilder::Cell{});
            } else if (type == u"d") {
                builder.setCell(column, isoDateText(value));
            } else if (value.isEmpty()) {
                builder.setCell(column, SheetTableBuilder::Cell{}); // a formatted empty cell
            } else {
                bool ok = false;
                const double number = value.toDouble(&ok);
                if (!ok)
                    builder.setCell(column, value);
                else if (style >= 0 && std::size_t(style) < dateStyles.size() && dateStyles[std::size_t(style)])
                    builder.setCell(column, detail::serialDateText(number, m_date1904));
                else
                    builder.setCell(column, detail::numberText(number));
            }
        }
        if (xml.hasError())
            failXml(part, xml, *device);
    }

    // A cell of type "d" holds an ISO 8601 date and time.
    static QString isoDateText(const QString &value)
    {
        QDateTime dt = QDateTime::fromString(value, Qt::ISODateWithMs);
        if (!dt.isValid()) {
            const QDate date = QDate::fromString(value, Qt::ISODate);
            if (!date.isValid())
                return value;
            return date.toString(QStringLiteral("yyyy-MM-dd"));
        }
        if (dt.time().msecsSinceStartOfDay() == 0)
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }

    QString m_path;
    zip_t *m_zip = nullptr;
    QStringList m_sheetNames;
    QStringList m_sheetParts;
    QString m_sharedStringsPart;
    QString m_stylesPart;
    bool m_date1904 = false;
};

// ---------------------------------------------------------------------------------------
// .xls: BIFF in a compound file, through FreeXL

QString freeXlReason(int code)
{
    switch (code) {
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("文字编码无法识别");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("文件中没有工作簿");
    default:
        return QStringLiteral("文件已损坏或格式不对（错误 %1）").arg(code);
    }
}

class XlsBook {
public:
    explicit XlsBook(const QString &path) : m_path(path)
    {
        const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        if (rc != FREEXL_OK) {
            close();
            failDamaged(path, freeXlReason(rc));
        }
        unsigned int info = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
            close();
            throw SpreadsheetError(QStringLiteral("Excel 工作簿 %1 设有密码，无法读取").arg(nativePath(path)));
        }
        unsigned int count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            count = 0;
        for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
            const char *name = nullptr;
            const int nrc = freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name);
            if (nrc != FREEXL_OK) {
                close();
                failDamaged(path, freeXlReason(nrc));
            }
            m_sheetNames.append(QString::fromUtf8(name ? name : ""));
        }
    }
    ~XlsBook() { close(); }

    QStringList sheetNames() const { return m_sheetNames; }

    SheetTable readSheet(int index) const
    {
        int rc = freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (rc == FREEXL_OK)
            rc = freexl_worksheet_dimensions(m_handle, &rows, &columns);
        if (rc != FREEXL_OK)
            failDamaged(m_path, freeXlReason(rc));

        SheetTableBuilder builder;
        for (unsigned int r = 0; r < rows; ++r) {
            builder.beginRow(int(r));
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                rc = freexl_get_cell_value(m_handle, r, c, &value);
                if (rc != FREEXL_OK)
                    failDamaged(m_path, freeXlReason(rc));
                switch (value.type) {
                case FREEXL_CELL_INT:
                    builder.setCell(c, QString::number(value.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    builder.setCell(c, detail::numberText(value.value.double_value));
                    break;
                case FREEXL_CELL_DATETIME: {
                    // Midnight shows as the date alone, as in .xlsx files.
                    QString text = QString::fromUtf8(value.value.text_value);
                    if (text.endsWith(u" 00:00:00"))
                        text.chop(9);
                    builder.setCell(c, text);
                    break;
                }
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_TIME:
                    builder.setCell(c, QString::fromUtf8(value.value.text_value));
                    break;
                default:
                    // Empty. Stored all the same: the table spans the sheet's used range,
                    // blank rows at its end included.
                    builder.setCell(c, SheetTableBuilder::Cell{});
                    break;
                }
            }
        }
        return builder.finish();
    }

private:
    void close()
    {
        if (m_handle)
            freexl_close(m_handle);
        m_handle = nullptr;
    }

    QString m_path;
    const void *m_handle = nullptr;
    QStringList m_sheetNames;
};

} // namespace

// ---------------------------------------------------------------------------------------

struct SpreadsheetReader::Impl {
    QString path;
    Format format = Format::Xlsx;
    std::unique_ptr<XlsxBook> xlsx;
    std::unique_ptr<XlsBook> xls;
};

SpreadsheetReader::SpreadsheetReader(const QString &path) : d(std::make_unique<Impl>())
{
    d->path = path;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw SpreadsheetError(QStringLiteral("无法打开文件：%1").arg(nativePath(path)));
    const QByteArray magic = file.read(8);
    file.close();

    static const QByteArray kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (magic == kCompoundFile) {
        d->format = Format::Xls;
        d->xls = std::make_unique<XlsBook>(path);
    } else if (magic.startsWith("PK\x03\x04") || magic.startsWith("PK\x05\x06")) {
        d->format = Format::Xlsx;
        d->xlsx = std::make_unique<XlsxBook>(path);
    } else {
        throw SpreadsheetError(QStringLiteral("%1 不是 Excel 工作簿（.xls 或 .xlsx）").arg(nativePath(path)));
    }
}

SpreadsheetReader::~SpreadsheetReader() = default;

QString SpreadsheetReader::path() const
{
    return d->path;
}

SpreadsheetReader::Format SpreadsheetReader::format() const
{
    return d->format;
}

QStringList SpreadsheetReader::sheetNames() const
{
    return d->xls ? d->xls->sheetNames() : d->xlsx->sheetNames();
}

SheetTable SpreadsheetReader::readSheet(int index) const
{
    if (index < 0 || index >= sheetNames().size())
        throw SpreadsheetError(QStringLiteral("Excel 工作簿 %1 中没有第 %2 个工作表")
                                   .arg(nativePath(d->path))
                                   .arg(index + 1));
    try {
        return d->xls ? d->xls->readSheet(index) : d->xlsx->readSheet(index);
    } catch (const SpreadsheetError &e) {
        // The table's limits say what passed them; the message names the file as well.
        if (!e.message().contains(nativePath(d->path)))
            failDamaged(d->path, e.message());
        throw;
    }
}

} // namespace spreadsheet
