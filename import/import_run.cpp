#include "import_run.h"

#include "core/base_dm.h"
#include "core/base_func.h"
#include "core/catalogue_query.h"
#include "core/class_codes.h"
#include "db/connection.h"
#include "db/dates.h"
#include "db/db_error.h"
#include "db/query.h"
#include "db/value_text.h"

#include "sheet_reader_process.h"
#include "spreadsheet/utf8_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QProgressDialog>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <sqlcipher/sqlite3.h>

const QString kNoImportChoice = QStringLiteral("不导入此字段");

namespace {

const QString kOpenFailed = QStringLiteral(
    "打开EXCEL数据文件失败，检查文件是否被其它程序打开，或文件格式不对先用EXCEL打开保存一下！");
// When the read failed for a reason not known to be the file's (the reader program could
// not be run or failed, the read took too long), the first line blames nothing.
const QString kReaderFailed = QStringLiteral("打开EXCEL数据文件失败！");

constexpr int kProgressRows = 1000;

// 1900-01-01, the first day of a workbook's dates, as a day serial.
constexpr double kFirstWorkbookDay = 2.0;

bool isChosen(const QString &choice)
{
    return !choice.isEmpty() && choice != kNoImportChoice;
}

// What the database said, in Chinese, with the engine's own words after it.
QString engineWords(const db::DbError &error)
{
    const QString reason = db::ReasonText(error);
    return error.engineText().isEmpty() || error.engineText() == reason ? reason
                                                                        : reason + QStringLiteral("(%1)").arg(error.engineText());
}

} // namespace

ImportMapping MakeImportMapping(QChar level)
{
    ImportMapping mapping;
    for (int i = 0; i < kGenericColumnCount; ++i) {
        mapping[std::size_t(i)].Field = genericColumnName(level, i);
        mapping[std::size_t(i)].FieldType = mapping[std::size_t(i)].Field.at(1);
    }
    return mapping;
}

// --- the sheet ----------------------------------------------------------------------------

namespace {
QString g_readerProgram;
int g_readerTimeout = 180000;
int g_readerCpuSeconds = 120;

// Bytes of one cell of the table beyond its text: its word, its text's place, a column.
constexpr std::uint64_t kCellBytes = 12;
// What any sheet may hold beyond its rows: a first row of 16 384 long headings fits.
constexpr std::uint64_t kFloorBytes = std::uint64_t(32) << 20;

} // namespace

QString ImportSheet::ReaderProgram()
{
    return g_readerProgram.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/tolm-sheetreader")
                                     : g_readerProgram;
}

void ImportSheet::SetReaderProgram(const QString &path)
{
    g_readerProgram = path;
}

void ImportSheet::SetReaderTimeout(int milliseconds)
{
    g_readerTimeout = milliseconds;
}

void ImportSheet::SetReaderCpuSeconds(int seconds)
{
    g_readerCpuSeconds = seconds;
}

spreadsheet::SheetLimits ImportSheet::Limits(int longestText)
{
    spreadsheet::SheetLimits limits;
    limits.cutChars = std::uint32_t(longestText + 1);
    limits.floorBytes = kFloorBytes;
    // A row holds at most what the columns an import maps can store: a text of the longest
    // column in each of them (a Chinese character takes three bytes). The sheet may be
    // wider; its other cells share that room.
    limits.cellBytes = 3 * limits.cutChars + kCellBytes;
    limits.countedColumns = kGenericColumnCount;
    return limits;
}

namespace {

// Opens `query` on the columns of a record, volume or item table ("W_A", "N_B"), without
// rows, and reads the characters each generic text column takes (VARCHAR(n)): 0 where any
// length goes, and for the columns of other types. False when the statement fails, which
// OpenQuery has reported.
bool describeTextColumns(db::Query &query, const QString &table, std::array<int, kGenericColumnCount> &lengths)
{
    lengths.fill(0);
    if (!OpenQuery(query, QStringLiteral("select * from %1 where 1<>1 ").arg(table)))
        return false;
    const QChar level = table.back();
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const int field = query.fieldIndex(genericColumnName(level, i));
        if (field >= 0 && query.fieldDef(field).kind == db::FieldKind::Text)
            lengths[std::size_t(i)] = query.fieldDef(field).maxLength;
    }
    return true;
}

} // namespace

int ImportSheet::LongestText(db::Query &query, const QString &table)
{
    std::array<int, kGenericColumnCount> lengths;
    int longest = 0;
    if (describeTextColumns(query, table, lengths)) {
        longest = *std::max_element(lengths.begin(), lengths.end());
        query.close();
    }
    return longest > 0 ? longest : int(spreadsheet::SheetTable::kMaxCellChars) - 1;
}

ImportSheet::Outcome ImportSheet::load(const QString &path, int longestText, QWidget *parent)
{
    loaded = false;
    columns.clear();
    table = spreadsheet::SheetTable();
    SheetReaderProcess reader(ReaderProgram(), g_readerTimeout, g_readerCpuSeconds);
    const Outcome outcome = reader.read(path, Limits(longestText), parent);
    if (outcome == Outcome::Failed) {
        const QString &first = reader.fileNotToBlame() ? kReaderFailed : kOpenFailed;
        ShowError(reader.reason().isEmpty() ? first : first + db::DetailsLine(reader.reason()));
    }
    if (outcome != Outcome::Read)
        return outcome;
    table = std::move(reader.table());
    columns = table.columnNames();
    loaded = true;
    return outcome;
}

int ImportSheet::columnOf(const QString &name) const
{
    const int exact = int(columns.indexOf(name));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// --- the run ------------------------------------------------------------------------------

ImportRun::ImportRun(Category category, QChar level, db::Query &work, db::Query &append)
    : m_category(category), m_level(level), m_prefix(categoryPrefix(category)), m_work(work), m_append(append)
{
}

QString ImportRun::tableName() const
{
    return m_prefix + QLatin1Char('_') + m_level;
}

bool ImportRun::requiredColumnsMapped(const ImportMapping &mapping)
{
    // A user restricted to some classes must give every record one of them: the class column
    // is then required in its display place (no column is named "").
    if (!OpenQuery(m_work,
                   QStringLiteral("select sfield,sfieldname1 from s_field a where stable=:stable and idisplay=1 "
                                  "and (inotnull=1 or sfield=:classfield) order by a.ino"),
                   {{QStringLiteral("stable"), tableName()},
                    {QStringLiteral("classfield"), RequiredClassField(m_category, m_level)}}))
        return false;
    for (; !m_work.eof(); m_work.next()) {
        const int index = genericColumnIndex(m_level, m_work.field(0).asString().toUpper());
        if (index < 0)
            continue;
        if (!isChosen(mapping[std::size_t(index)].SheetColumn)) {
            ShowWarning(m_work.field(1).asString() + QStringLiteral("必须导入!"));
            return false;
        }
    }
    return true;
}

bool ImportRun::execute(const ImportSheet &sheet, const ImportMapping &mapping)
{
    m_dropped.clear();
    if (sheet.dataRowCount() == 0)
        return false;
    const bool byVolumeColumn = m_level == QLatin1Char('B') && mode == QLatin1String("2");
    if (byVolumeColumn) {
        const int field = genericColumnIndex(QLatin1Char('A'), volumeMatch.Field);
        if (volumeMatch.SheetColumn.isEmpty() || field < 0 || volumeMatch.Field.at(1) != QLatin1Char('S')) {
            ShowWarning(QStringLiteral("导入多个案卷的文件记录，必须指定案卷唯一无重复字段！"));
            return false;
        }
    }
    if (!requiredColumnsMapped(mapping))
        return false;
    if (!Confirm(QStringLiteral("确定导入吗?")))
        return false;

    // The sheet column of every mapped row: -1 imports nothing, -2 names no column of the sheet.
    std::vector<int> columns(kGenericColumnCount, -1);
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const QString &choice = mapping[std::size_t(i)].SheetColumn;
        if (isChosen(choice)) {
            const int column = sheet.columnOf(choice);
            columns[std::size_t(i)] = column < 0 ? -2 : column;
        }
    }
    int keyColumn = -1;
    if (byVolumeColumn) {
        const int column = sheet.columnOf(volumeMatch.SheetColumn);
        keyColumn = column < 0 ? -2 : column;
    }
    if (!rowClassesAllowed(sheet, columns))
        return false;

    // The append data set; the longest text each text column takes, for the messages of
    // texts that exceed it. A failure here is no row's (OpenQuery has shown the statement's).
    if (!describeTextColumns(m_append, tableName(), m_longest)) {
        showRunFailure(QStringLiteral("数据表 %1 无法打开").arg(tableName()));
        return false;
    }
    for (auto &codes : m_codes)
        codes.clear();
    db::Connection *connection = m_append.connection();
    QStringList names, places;
    for (const ImportMappingRow &m : mapping) {
        names << m.Field;
        places << QStringLiteral("?");
    }
    if (m_level == QLatin1Char('B')) {
        names << QStringLiteral("AIID");
        places << QStringLiteral("?");
    }
    const QString insert = QStringLiteral("insert into %1 (%2) values (%3)")
                               .arg(tableName(), names.join(QLatin1Char(',')), places.join(QLatin1Char(',')));
    m_insert = nullptr;
    if (sqlite3_prepare16_v2(connection->handle(), insert.utf16(), -1, &m_insert, nullptr) != SQLITE_OK) {
        try {
            connection->raise(insert);
        } catch (const db::DbError &e) {
            showRunFailure(QStringLiteral("向数据表 %1 写入记录的语句无法执行：%2").arg(tableName(), engineWords(e)));
        }
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
        return false;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalizer(m_insert, sqlite3_finalize);
    bool committed = false;
    bool cancelled = false;
    // Long imports show their progress; cancelling rolls everything back.
    std::unique_ptr<QProgressDialog> progress;
    if (sheet.dataRowCount() >= kProgressRows) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("正在导入..."), QStringLiteral("取消"), 0,
                                                     sheet.dataRowCount());
        progress->setWindowTitle(QStringLiteral("导入"));
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(500);
    }
    // The sheet row being imported, counting from 1 with the header; 0 once the rows are done.
    int row = 1;
    std::optional<db::DbError> commitFailure;
    connection->beginTrans();
    try {
        for (row = 1; row < sheet.table.rowCount(); ++row) {
            if (progress && row % 200 == 0) {
                progress->setValue(row);
                progress->setLabelText(QStringLiteral("正在导入第%1行，共%2行...").arg(row).arg(sheet.dataRowCount()));
                if (progress->wasCanceled()) {
                    cancelled = true;
                    throw RowFailure();
                }
            }
            importRow(sheet, row, mapping, columns, keyColumn);
        }
        row = 0;
        connection->commitTrans();
        committed = true;
    } catch (const RowFailure &) {
    } catch (const db::DbError &e) {
        if (row == 0)
            commitFailure = e;
    }
    progress.reset();
    if (!committed) {
        if (connection->inTransaction())
            connection->rollbackTrans();
        m_dropped.clear();
        if (cancelled) {
            ShowInfo(QStringLiteral("导入已取消，没有导入任何记录。"));
            return false;
        }
        if (commitFailure)
            showRunFailure(QStringLiteral("导入的记录无法存入数据表 %1：%2").arg(tableName(), engineWords(*commitFailure)));
        else
            ShowInfo(QStringLiteral("系统尝试在导入") + filePath + QStringLiteral("表格第") + QString::number(row + 1) +
                     QStringLiteral("行导入失败,请检查此行数据！"));
        return false;
    }
    ShowInfo(QStringLiteral("导入成功！"));
    if (!m_dropped.isEmpty())
        ShowWarning(DroppedCellsReport(m_dropped));
    return true;
}

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A number the way QString reads one (in the C locale, around blanks), from the UTF-8 text:
// plain forms straight from the bytes, anything else through QString, so that both agree.
template<typename T>
bool readNumber(std::string_view text, T &value)
{
    std::string_view plain = spreadsheet::trimmedAscii(text);
    if (plain.size() > 1 && plain.front() == '+' && plain[1] != '-')
        plain.remove_prefix(1);
    if (!plain.empty()) {
        const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
        if (ec == std::errc() && end == plain.data() + plain.size())
            return true;
    }
    bool ok = false;
    if constexpr (std::is_same_v<T, int>)
        value = fromUtf8(text).trimmed().toInt(&ok);
    else
        value = fromUtf8(text).trimmed().toDouble(&ok);
    return ok;
}

} // namespace

void ImportRun::importRow(const ImportSheet &sheet, int row, const ImportMapping &mapping,
                          const std::vector<int> &columns, int keyColumn)
{
    using spreadsheet::CellKind;
    const int sheetRow = row + 1;
    std::array<spreadsheet::CellValue, kGenericColumnCount> cells;
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const int column = columns[std::size_t(i)];
        if (column == -2)
            throw RowFailure();
        if (column >= 0)
            cells[std::size_t(i)] = sheet.table.value(row, column);
    }

    // Conversions by the type letter; a cell that does not convert, or holds an error, is
    // left empty and noted.
    // Numbers and dates come as they are, texts are read; what a cell shows is its text.
    enum class Kind { Null, Integer, Real };
    struct Value {
        Kind kind = Kind::Null;
        qint64 integer = 0;
        double real = 0;
    };
    std::array<Value, kGenericColumnCount> converted;
    std::array<std::string_view, kGenericColumnCount> texts;
    std::array<spreadsheet::CellText, kGenericColumnCount> rooms;
    std::array<std::string, kGenericColumnCount> cleaned; // texts stored without their control characters
    // A text as it may be stored: a cell's with control characters comes without them, noted.
    const auto storable = [&](int i, std::string_view shown) -> std::string_view {
        if (!db::hasDroppedControls(shown))
            return shown;
        std::string &kept = cleaned[std::size_t(i)];
        kept = db::withoutDroppedControls(shown);
        const ImportMappingRow &m = mapping[std::size_t(i)];
        m_dropped.append({sheetRow, m.Caption.isEmpty() ? m.Field : m.Caption, fromUtf8(kept), true});
        return kept;
    };
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const ImportMappingRow &m = mapping[std::size_t(i)];
        const spreadsheet::CellValue &cell = cells[std::size_t(i)];
        if (cell.kind == CellKind::Empty)
            continue;
        if (cell.kind == CellKind::Error) {
            // A formula that failed, or whose result the file does not hold: no value to store.
            m_dropped.append({sheetRow, m.Caption.isEmpty() ? m.Field : m.Caption,
                              cell.text.empty() ? QStringLiteral("（公式没有计算结果）") : fromUtf8(cell.text)});
            continue;
        }
        const auto text = [&] { return spreadsheet::textOf(cell, rooms[std::size_t(i)]); };
        const bool number = cell.kind == CellKind::Integer || cell.kind == CellKind::Number;
        const bool date =
            cell.kind == CellKind::Date || cell.kind == CellKind::DateTime || cell.kind == CellKind::DateShownAsTime;
        Value &value = converted[std::size_t(i)];
        bool ok = true;
        switch (m.FieldType.unicode()) {
        case 'S': {
            std::string_view shown = text();
            if (i == m_classIndex) {
                // A class given by its name is stored as its code.
                if (const auto code = m_classByName.find(shown); code != m_classByName.end())
                    shown = code->second;
            }
            shown = storable(i, shown);
            texts[std::size_t(i)] = shown;
            // Only a text of more bytes than the column has characters can be too long.
            const int longest = m_longest[std::size_t(i)];
            if (longest > 0 && shown.size() > std::size_t(longest) && spreadsheet::utf8Chars(shown) > std::size_t(longest))
                failTooLong(sheetRow, m, longest);
            continue;
        }
        case 'C': {
            // A name of nothing but control characters names no code.
            const std::string_view name = storable(i, text());
            if (!name.empty())
                value = {Kind::Integer, codeOf(i, name, sheetRow, m), 0};
            break;
        }
        case 'I': {
            // A whole number in 32-bit range, as its text reads.
            int whole = 0;
            if (number) {
                ok = cell.number == std::trunc(cell.number) && cell.number >= double(INT32_MIN)
                     && cell.number <= double(INT32_MAX);
                whole = ok ? int(cell.number) : 0;
            } else {
                ok = !date && readNumber(text(), whole);
            }
            if (ok)
                value = {Kind::Integer, whole, 0};
            break;
        }
        case 'F': {
            double real = cell.number;
            ok = number || (!date && readNumber(text(), real) && std::isfinite(real));
            if (ok)
                value = {Kind::Real, 0, real};
            break;
        }
        case 'D': {
            // A date cell before 1900, which only some spreadsheet programs show, is no date
            // of a workbook: a text column takes it as shown, a date column not.
            double serial = cell.number;
            ok = date ? serial >= kFirstWorkbookDay
                      : ReadDateSerial(QStringView(fromUtf8(text())).trimmed(), serial) == DateReading::Date;
            if (ok)
                value = {Kind::Real, 0, serial};
            break;
        }
        default:
            break;
        }
        if (!ok)
            m_dropped.append({sheetRow, m.Caption.isEmpty() ? m.Field : m.Caption, fromUtf8(text())});
    }

    // The volume of an item: the one handed in, or the one the row's key names.
    qint64 volume = 0;
    if (m_level == QLatin1Char('B')) {
        if (keyColumn == -1) {
            volume = volumeAIID.toLongLong();
        } else {
            if (keyColumn == -2)
                throw RowFailure();
            const QString key = sheet.table.cell(row, keyColumn);
            if (key.isEmpty()) {
                ShowInfo(volumeMatch.Caption +
                         QStringLiteral("有数据为空值,请检查此字段是否有空值或表格后是否有多余的空行!"));
                throw RowFailure();
            }
            volume = volumeOf(key);
        }
    }

    // One prepared insert of every generic column (and the volume of an item), values bound;
    // the texts stay where the sheet (or the row's room for shown numbers) holds them until
    // the row is written.
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const int place = i + 1;
        if (mapping[std::size_t(i)].FieldType == QLatin1Char('S')) {
            // Every text column is assigned, an empty text included.
            const std::string_view text = texts[std::size_t(i)];
            sqlite3_bind_text(m_insert, place, text.empty() ? "" : text.data(), int(text.size()), SQLITE_STATIC);
            continue;
        }
        const Value &value = converted[std::size_t(i)];
        switch (value.kind) {
        case Kind::Null:
            sqlite3_bind_null(m_insert, place);
            break;
        case Kind::Integer:
            sqlite3_bind_int64(m_insert, place, value.integer);
            break;
        case Kind::Real:
            sqlite3_bind_double(m_insert, place, value.real);
            break;
        }
    }
    if (m_level == QLatin1Char('B'))
        sqlite3_bind_int64(m_insert, kGenericColumnCount + 1, volume);
    const int rc = sqlite3_step(m_insert);
    sqlite3_reset(m_insert);
    if (rc != SQLITE_DONE) {
        // A row the database refuses for a reason the checks above do not know.
        ShowError(QStringLiteral("表格第%1行的数据无法写入数据库：\n").arg(sheetRow) +
                  QString::fromUtf8(sqlite3_errmsg(m_append.connection()->handle())));
        throw RowFailure();
    }
}

void ImportRun::failTooLong(int sheetRow, const ImportMappingRow &m, int longest)
{
    ShowError(QStringLiteral("表格第%1行: %2 最多 %3 个字符")
                  .arg(sheetRow)
                  .arg(m.Caption.isEmpty() ? m.Field : m.Caption)
                  .arg(longest));
    throw RowFailure();
}

void ImportRun::showRunFailure(const QString &what) const
{
    ShowError(QStringLiteral("导入数据出错！")
              + db::DetailsLine(QStringLiteral("%1，没有从 %2 导入任何记录。").arg(what, QDir::toNativeSeparators(filePath))));
}

qint64 ImportRun::codeOf(int index, std::string_view name, int sheetRow, const ImportMappingRow &m)
{
    // The name as the NOCASE name column compares it: only the Latin letters A-Z fold.
    std::string folded;
    std::string_view key = name;
    if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        folded.assign(name);
        for (char &c : folded) {
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
        }
        key = folded;
    }
    auto &known = m_codes[std::size_t(index)];
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    const qint64 code = lookUpCode(index, fromUtf8(name), sheetRow, m);
    known.emplace(std::string(key), code);
    return code;
}

qint64 ImportRun::lookUpCode(int index, const QString &name, int sheetRow, const ImportMappingRow &m)
{
    const QString column = genericColumnName(m_level, index);
    const QString table = m_prefix + QLatin1Char('_') + column;
    const QVariantMap params{{QStringLiteral("name"), name}};
    // The name column ignores letter case; of several equal names the lowest code counts.
    const QString find =
        QStringLiteral("select %1, %1NAME from %2 where %1NAME=:name order by %1").arg(column, table);
    if (!OpenQuery(m_work, find, params))
        throw RowFailure();
    if (m_work.eof()) {
        // A name longer than the code list takes is said as such, not as the engine's refusal.
        const int longest = m_work.fieldDef(1).maxLength;
        if (longest > 0 && name.size() > longest && name.toUcs4().size() > longest)
            failTooLong(sheetRow, m, longest);
        ExecQuery(m_work, QStringLiteral("insert into %1 (%2NAME) values (:name)").arg(table, column), params);
        if (!OpenQuery(m_work, find, params) || m_work.eof())
            throw RowFailure();
    }
    return m_work.field(0).asLargeInt();
}

qint64 ImportRun::volumeOf(const QString &key)
{
    // The column comes from the list of the volume table's text columns, never from typed text.
    // Only a volume the user's window shows takes items: in class mode one of the user's classes.
    SqlConditions where;
    AddClassConditions(m_category, QString(), where);
    where.params.insert(QStringLiteral("key"), key);
    const QString sql = QStringLiteral("select AIID from %1_A where %2=:key%3 order by AIID")
                            .arg(m_prefix, volumeMatch.Field, where.text);
    if (!OpenQuery(m_work, sql, where.params) || m_work.eof()) {
        ShowInfo(volumeMatch.Caption + QLatin1Char(':') + key +
                 QStringLiteral(" 文件记录在案卷记录中找不到对应案卷,请检查核对此记录!"));
        throw RowFailure();
    }
    return m_work.field(0).asLargeInt();
}

namespace {

// One line per cell, "第<row>行 <caption>：<text>", the first 50 of them, then how many there are.
QString cellLines(const QList<DroppedCell> &cells, const QString &unit)
{
    QString text;
    const int shown = std::min<int>(int(cells.size()), 50);
    for (int i = 0; i < shown; ++i) {
        const DroppedCell &c = cells.at(i);
        text += QStringLiteral("\n第%1行 %2：%3").arg(c.sheetRow).arg(c.caption, c.text);
    }
    if (cells.size() > shown)
        text += QStringLiteral("\n……（共%1%2）").arg(cells.size()).arg(unit);
    return text;
}

} // namespace

QString ImportRun::DroppedCellsReport(const QList<DroppedCell> &cells)
{
    QList<DroppedCell> empty, cleaned;
    for (const DroppedCell &c : cells)
        (c.cleaned ? cleaned : empty).append(c);
    QStringList parts;
    if (!empty.isEmpty())
        parts << QStringLiteral("以下%1个单元格的内容不是其字段的类型（整数、数值或日期）或是公式的错误值，已留空：")
                         .arg(empty.size()) +
                     cellLines(empty, QStringLiteral("个"));
    if (!cleaned.isEmpty())
        parts << QStringLiteral("以下%1个单元格的文字含有控制字符，已去掉这些字符后导入：").arg(cleaned.size()) +
                     cellLines(cleaned, QStringLiteral("个"));
    return parts.join(QLatin1Char('\n'));
}

QString ImportRun::RefusedClassesReport(const QList<DroppedCell> &rows)
{
    const QString caption = rows.isEmpty() ? QString() : rows.first().caption;
    return QStringLiteral("以下%1行的%2不是您可以使用的分类，没有导入任何记录：").arg(rows.size()).arg(caption) +
           cellLines(rows, QStringLiteral("行"));
}

bool ImportRun::rowClassesAllowed(const ImportSheet &sheet, const std::vector<int> &columns)
{
    m_classIndex = -1;
    m_classByName.clear();
    const QString classField = RequiredClassField(m_category, m_level);
    if (classField.isEmpty())
        return true;
    m_classIndex = genericColumnIndex(m_level, classField);
    const int column = columns[std::size_t(m_classIndex)];
    if (column == -2)
        return true; // names no sheet column: the run fails at its first row
    const QString caption = Globals().cache(m_category).Captions[std::size_t(m_classIndex)];
    // What each text of the column is stored as: itself when it is one of the user's codes, the
    // code of the user's class that it names, or nothing (refused).
    QHash<QString, QString> storedAs;
    QList<DroppedCell> refused;
    for (int row = 1; row < sheet.table.rowCount(); ++row) {
        const QString text = column >= 0 ? sheet.table.cell(row, column) : QString();
        auto known = storedAs.constFind(text);
        if (known == storedAs.constEnd()) {
            QString code;
            if (!text.isEmpty())
                code = ClassTableSpelling(m_work, m_category, AllowedClassCode(m_category, text));
            if (!text.isEmpty() && code.isEmpty())
                code = classNamed(text);
            known = storedAs.insert(text, code);
            if (!code.isEmpty() && code != text)
                m_classByName.emplace(text.toStdString(), code.toStdString());
        }
        if (known->isEmpty())
            refused.append({row + 1, caption, text.isEmpty() ? QStringLiteral("(空白)") : text});
    }
    if (refused.isEmpty())
        return true;
    m_classByName.clear();
    ShowWarning(RefusedClassesReport(refused));
    return false;
}

QString ImportRun::classNamed(const QString &name)
{
    // Only a name that one class has, and that class the user's.
    if (!OpenQuery(m_work, QStringLiteral("select AS15 from %1_AS15 where AS15NAME=:name").arg(m_prefix),
                   {{QStringLiteral("name"), name}}))
        return QString();
    QString code;
    if (!m_work.eof()) {
        code = m_work.field(0).asString();
        m_work.next();
        if (!m_work.eof())
            code.clear();
    }
    m_work.close();
    return !code.isEmpty() && ClassAllowed(m_category, code) ? code : QString();
}
