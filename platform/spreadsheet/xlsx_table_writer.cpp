#include "xlsx_table_writer.h"

#include "spreadsheet_error.h"
#include "db/dates.h"
#include "shell/shell.h"
#include "shell/staged_file.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringEncoder>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <optional>

namespace spreadsheet {

namespace {

// Day serials here count from 1899-12-30. A workbook's (1900 date system) count from
// 1900-01-01 as day 1 and take 1900-02-29, a day that never was, as day 60: they agree from
// 1900-03-01 (61) on and are one less before. Nothing for a date a workbook cannot hold.
std::optional<double> workbookDateSerial(double daySerial)
{
    if (!std::isfinite(daySerial) || daySerial < 2.0 || daySerial >= 2958466.0)
        return std::nullopt; // before 1900-01-01 or after 9999-12-31
    return daySerial < 61.0 ? daySerial - 1.0 : daySerial;
}

} // namespace

struct XlsxTableWriter::Impl {
    QString path;
    std::unique_ptr<Shell::StagedFile> file; // what the workbook is written to
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *sheet = nullptr;
    int row = 0;
    QHash<QRgb, lxw_format *> formats; // owned by the workbook
    lxw_format *dateFormat = nullptr;     // the same; whole days
    lxw_format *dateTimeFormat = nullptr; // dates with a time of day
    QStringEncoder encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QByteArray buffer;

    lxw_format *formatFor(const QColor &color)
    {
        if (!color.isValid())
            return nullptr;
        const QRgb rgb = color.rgb() & 0xFFFFFF;
        auto it = formats.constFind(rgb);
        if (it != formats.constEnd())
            return it.value();
        lxw_format *format = workbook_add_format(workbook);
        if (!format)
            throw SpreadsheetError(QStringLiteral("写入电子表格文件失败：%1（内存不足）").arg(path));
        format_set_font_color(format, lxw_color_t(rgb));
        formats.insert(rgb, format);
        return format;
    }

    // Dates show as the program shows them: the time only when it is not midnight.
    lxw_format *dateCellFormat(double serial)
    {
        const bool wholeDay = serial == std::floor(serial);
        lxw_format *&format = wholeDay ? dateFormat : dateTimeFormat;
        if (!format) {
            format = workbook_add_format(workbook);
            if (!format)
                throw SpreadsheetError(QStringLiteral("写入电子表格文件失败：%1（内存不足）").arg(path));
            format_set_num_format(format, wholeDay ? "yyyy-mm-dd" : "yyyy-mm-dd hh:mm:ss");
        }
        return format;
    }

    void writeText(lxw_row_t row, lxw_col_t col, const std::string &text)
    {
        if (text.empty())
            return;
        // Texts that may need cutting (no fewer bytes than characters) or escape protection
        // take the general way.
        const bool plain = text.size() <= std::size_t(kMaxCellChars) && text.find("_x") == std::string::npos;
        const char *cell = plain ? text.c_str() : utf8(QString::fromUtf8(text.data(), qsizetype(text.size())));
        check(worksheet_write_string(sheet, row, col, cell, nullptr));
    }

    void writeCell(lxw_row_t row, lxw_col_t col, const TableCell &cell)
    {
        switch (cell.kind) {
        case TableCell::Text:
            writeText(row, col, cell.text);
            return;
        case TableCell::Number:
            if (std::isfinite(cell.number))
                check(worksheet_write_number(sheet, row, col, cell.number, nullptr));
            else
                check(worksheet_write_string(sheet, row, col, utf8(QString::number(cell.number)), nullptr));
            return;
        case TableCell::Date:
            if (const auto serial = workbookDateSerial(cell.number))
                check(worksheet_write_number(sheet, row, col, *serial, dateCellFormat(*serial)));
            else
                check(worksheet_write_string(sheet, row, col, utf8(db::formatDaySerial(cell.number)), nullptr));
            return;
        }
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            fail(error);
    }

    // The cell's text as NUL-terminated UTF-8 in `buffer`, cut to what a cell holds.
    const char *utf8(QStringView text)
    {
        if (text.size() > kMaxCellChars) {
            qsizetype cut = kMaxCellChars;
            if (text.at(cut - 1).isHighSurrogate())
                --cut; // never split a surrogate pair
            text = text.first(cut);
        }
        // The library writes control characters as "_xHHHH_" but leaves text that already
        // looks like such an escape alone; protect its underscore so it reads back as typed.
        QString protectedText;
        if (text.contains(u"_x")) {
            static const QRegularExpression escapeLike(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
            protectedText = text.toString();
            protectedText.replace(escapeLike, QStringLiteral("_x005F_\\1"));
            text = protectedText;
        }
        buffer.resize(encoder.requiredSpace(text.size()) + 1);
        char *end = encoder.appendToBuffer(buffer.data(), text);
        *end = '\0';
        return buffer.constData();
    }

    void checkRow(qsizetype columns) const
    {
        if (!workbook)
            throw SpreadsheetError(QStringLiteral("电子表格文件已经写完：%1").arg(QDir::toNativeSeparators(path)));
        if (row >= kMaxRows)
            throw SpreadsheetError(QStringLiteral("表格超过了电子表格的最大行数 %1，无法写入：%2")
                                       .arg(kMaxRows)
                                       .arg(QDir::toNativeSeparators(path)));
        if (columns > kMaxColumns)
            throw SpreadsheetError(QStringLiteral("表格超过了电子表格的最大列数 %1，无法写入：%2")
                                       .arg(kMaxColumns)
                                       .arg(QDir::toNativeSeparators(path)));
    }

    [[noreturn]] void fail(lxw_error error) const
    {
        throw SpreadsheetError(QStringLiteral("写入电子表格文件失败：%1（%2）")
                                   .arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(error))));
    }
};

XlsxTableWriter::XlsxTableWriter(const QString &path) : d(std::make_unique<Impl>())
{
    d->path = path;
    // The workbook goes to a new file beside the one the path names, put in its place when
    // the workbook is closed; an unusable folder is found now rather than after every row has
    // been written, and the reason said.
    d->file = std::make_unique<Shell::StagedFile>(path);
    const bool opened = !path.isEmpty() && d->file->open();
    if (!opened) {
        const int unusable = path.isEmpty() ? ENOENT : errno;
        if (d->file->refusal() != db::GuardedFiles::Guard::None)
            throw RefusedFileError(db::GuardedFiles::refusalText(d->file->refusal(), path));
        throw SpreadsheetError(QStringLiteral("无法创建电子表格文件：%1（%2）")
                                   .arg(QDir::toNativeSeparators(path), Shell::errorText(unusable)));
    }

    const QByteArray encoded = QFile::encodeName(d->file->writingPath());
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    d->workbook = workbook_new_opt(encoded.constData(), &options);
    if (d->workbook)
        d->sheet = workbook_add_worksheet(d->workbook, nullptr);
    if (!d->workbook || !d->sheet) {
        if (d->workbook)
            lxw_workbook_free(d->workbook);
        d->workbook = nullptr;
        throw SpreadsheetError(
            QStringLiteral("无法创建电子表格文件：%1").arg(QDir::toNativeSeparators(path)));
    }
}

XlsxTableWriter::~XlsxTableWriter()
{
    if (d->workbook)
        lxw_workbook_free(d->workbook); // discards the rows; no file is written
}

void XlsxTableWriter::writeRow(const QStringList &cells)
{
    writeRow(cells, {});
}

void XlsxTableWriter::writeRow(const QStringList &cells, const QList<QColor> &fontColors)
{
    d->checkRow(cells.size());

    const auto row = lxw_row_t(d->row);
    for (qsizetype col = 0; col < cells.size(); ++col) {
        const QString &text = cells.at(col);
        if (text.isEmpty())
            continue;
        lxw_format *format = col < fontColors.size() ? d->formatFor(fontColors.at(col)) : nullptr;
        const lxw_error error = worksheet_write_string(d->sheet, row, lxw_col_t(col), d->utf8(text), format);
        if (error != LXW_NO_ERROR)
            d->fail(error);
    }
    ++d->row;
}

void XlsxTableWriter::writeRowCells(const std::vector<TableCell> &cells)
{
    d->checkRow(qsizetype(cells.size()));
    const auto row = lxw_row_t(d->row);
    for (std::size_t col = 0; col < cells.size(); ++col)
        d->writeCell(row, lxw_col_t(col), cells[col]);
    ++d->row;
}

void XlsxTableWriter::close()
{
    if (!d->workbook)
        return;
    lxw_workbook *workbook = d->workbook;
    d->workbook = nullptr; // freed by workbook_close whatever it returns
    d->sheet = nullptr;
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR) {
        d->file->discard(); // leave no partial file
        d->fail(error);
    }
    if (!d->file->commit()) {
        if (d->file->refusal() != db::GuardedFiles::Guard::None)
            throw RefusedFileError(db::GuardedFiles::refusalText(d->file->refusal(), d->path));
        throw SpreadsheetError(QStringLiteral("写入电子表格文件失败：%1（%2）")
                                   .arg(QDir::toNativeSeparators(d->path), Shell::errorText(errno)));
    }
}

int XlsxTableWriter::rowCount() const
{
    return d->row;
}

QString XlsxTableWriter::path() const
{
    return d->path;
}

} // namespace spreadsheet
