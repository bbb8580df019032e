#include "import_run.h"

#include "core/base_dm.h"
#include "core/base_func.h"
#include "db/dates.h"
#include "db/db_error.h"
#include "db/query.h"
#include "spreadsheet/spreadsheet_error.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <memory>
#include <sqlcipher/sqlite3.h>

const QString kNoImportChoice = QStringLiteral("不导入此字段");

namespace {

const QString kOpenFailed = QStringLiteral(
    "打开EXCEL数据文件失败，检查文件是否被其它程序打开，或文件格式不对先用EXCEL打开保存一下！");

constexpr int kProgressRows = 1000;

bool isChosen(const QString &choice)
{
    return !choice.isEmpty() && choice != kNoImportChoice;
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

bool ImportSheet::load(const QString &path)
{
    loaded = false;
    columns.clear();
    table = spreadsheet::SheetTable();
    try {
        // The cells go to a private temporary file, read back in bulk: no pipe buffer grows.
        QTemporaryFile cells(GetTempDir() + QStringLiteral("sheet-XXXXXX"));
        if (!cells.open())
            throw spreadsheet::SpreadsheetError(path);
        QProcess reader;
        reader.setStandardInputFile(QProcess::nullDevice());
        reader.setStandardOutputFile(cells.fileName(), QIODevice::Truncate);
        reader.setStandardErrorFile(QProcess::nullDevice());
        reader.start(ReaderProgram(), {path});
        bool finished = reader.waitForStarted(10000) && reader.waitForFinished(g_readerTimeout);
        if (!finished) {
            reader.kill();
            reader.waitForFinished(5000);
        }
        if (!finished || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
            throw spreadsheet::SpreadsheetError(path);
        cells.seek(0);
        table = spreadsheet::SheetTable::readFrom(cells);
        columns = table.columnNames();
        loaded = true;
    } catch (const spreadsheet::SpreadsheetError &) {
        ShowError(kOpenFailed);
    } catch (const std::bad_alloc &) {
        ShowError(kOpenFailed);
    }
    return loaded;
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
    if (!OpenQuery(m_work,
                   QStringLiteral("select sfield,sfieldname1 from s_field a where stable=:stable and idisplay=1 "
                                  "and inotnull=1 order by a.ino"),
                   {{QStringLiteral("stable"), tableName()}}))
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

    int row = 1; // the sheet's row numbers count from 1, the header being row 1
    if (!OpenQuery(m_append, QStringLiteral("select * from %1 where 1<>1 ").arg(tableName()))) {
        ShowInfo(QStringLiteral("系统尝试在导入") + filePath + QStringLiteral("表格第") + QString::number(row + 1) +
                 QStringLiteral("行导入失败,请检查此行数据！"));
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
        ShowError(QString::fromUtf8(sqlite3_errmsg(connection->handle())) + QStringLiteral("\n\r") + insert);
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
        row = sheet.table.rowCount() - 1;
        connection->commitTrans();
        committed = true;
    } catch (const RowFailure &) {
    } catch (const db::DbError &) {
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
        ShowInfo(QStringLiteral("系统尝试在导入") + filePath + QStringLiteral("表格第") + QString::number(row + 1) +
                 QStringLiteral("行导入失败,请检查此行数据！"));
        return false;
    }
    ShowInfo(QStringLiteral("导入成功！"));
    if (!m_dropped.isEmpty())
        ShowWarning(DroppedCellsReport(m_dropped));
    return true;
}

void ImportRun::importRow(const ImportSheet &sheet, int row, const ImportMapping &mapping,
                          const std::vector<int> &columns, int keyColumn)
{
    const int sheetRow = row + 1;
    std::array<QStringView, kGenericColumnCount> values;
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const int column = columns[std::size_t(i)];
        if (column == -2)
            throw RowFailure();
        if (column >= 0)
            values[std::size_t(i)] = sheet.table.cellView(row, column);
    }

    // Conversions by the type letter; a cell that does not convert is left empty and noted.
    enum class Kind { Null, Integer, Real };
    struct Value {
        Kind kind = Kind::Null;
        qint64 integer = 0;
        double real = 0;
    };
    std::array<Value, kGenericColumnCount> converted;
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const ImportMappingRow &m = mapping[std::size_t(i)];
        const QStringView text = values[std::size_t(i)];
        if (m.FieldType == QLatin1Char('S') || text.isEmpty())
            continue;
        Value &value = converted[std::size_t(i)];
        bool ok = true;
        switch (m.FieldType.unicode()) {
        case 'C':
            value = {Kind::Integer, codeOf(i, text), 0};
            break;
        case 'I': {
            const int number = text.trimmed().toInt(&ok);
            if (ok)
                value = {Kind::Integer, number, 0};
            break;
        }
        case 'F': {
            const double number = text.trimmed().toDouble(&ok);
            ok = ok && std::isfinite(number);
            if (ok)
                value = {Kind::Real, 0, number};
            break;
        }
        case 'D': {
            double serial = 0;
            ok = ReadDateSerial(text.trimmed(), serial) == DateReading::Date;
            if (ok)
                value = {Kind::Real, 0, serial};
            break;
        }
        default:
            break;
        }
        if (!ok)
            m_dropped.append({sheetRow, m.Caption.isEmpty() ? m.Field : m.Caption, text.toString()});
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

    // One prepared insert of every generic column (and the volume of an item), values bound.
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const int place = i + 1;
        if (mapping[std::size_t(i)].FieldType == QLatin1Char('S')) {
            // Every text column is assigned, an empty text included.
            const QStringView text = values[std::size_t(i)];
            sqlite3_bind_text16(m_insert, place, text.isNull() ? u"" : text.utf16(), int(text.size() * 2),
                                SQLITE_TRANSIENT);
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
        // A text longer than its column, or a row the database refuses: the row fails.
        ShowError(QString::fromUtf8(sqlite3_errmsg(m_append.connection()->handle())));
        throw RowFailure();
    }
}

qint64 ImportRun::codeOf(int index, QStringView name)
{
    // The name as the NOCASE name column compares it: only the Latin letters A-Z fold.
    const auto upper = [](QChar ch) { return ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'); };
    std::u16string folded;
    std::u16string_view key(name.utf16(), std::size_t(name.size()));
    if (std::any_of(name.begin(), name.end(), upper)) {
        folded.assign(key);
        for (char16_t &ch : folded) {
            if (ch >= u'A' && ch <= u'Z')
                ch = char16_t(ch + 32);
        }
        key = folded;
    }
    auto &known = m_codes[std::size_t(index)];
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    const qint64 code = lookUpCode(index, name.toString());
    known.emplace(std::u16string(key), code);
    return code;
}

qint64 ImportRun::lookUpCode(int index, const QString &name)
{
    const QString column = genericColumnName(m_level, index);
    const QString table = m_prefix + QLatin1Char('_') + column;
    const QVariantMap params{{QStringLiteral("name"), name}};
    // The name column ignores letter case; of several equal names the lowest code counts.
    const QString find = QStringLiteral("select %1 from %2 where %1NAME=:name order by %1").arg(column, table);
    if (!OpenQuery(m_work, find, params))
        throw RowFailure();
    if (m_work.eof()) {
        ExecQuery(m_work, QStringLiteral("insert into %1 (%2NAME) values (:name)").arg(table, column), params);
        if (!OpenQuery(m_work, find, params) || m_work.eof())
            throw RowFailure();
    }
    return m_work.field(0).asLargeInt();
}

qint64 ImportRun::volumeOf(const QString &key)
{
    // The column comes from the list of the volume table's text columns, never from typed text.
    const QString sql = QStringLiteral("select AIID from %1_A where %2=:key order by AIID").arg(m_prefix, volumeMatch.Field);
    if (!OpenQuery(m_work, sql, {{QStringLiteral("key"), key}}) || m_work.eof()) {
        ShowInfo(volumeMatch.Caption + QLatin1Char(':') + key +
                 QStringLiteral(" 文件记录在案卷记录中找不到对应案卷,请检查核对此记录!"));
        throw RowFailure();
    }
    return m_work.field(0).asLargeInt();
}

QString ImportRun::DroppedCellsReport(const QList<DroppedCell> &cells)
{
    QString text = QStringLiteral("以下%1个单元格的内容不是其字段的类型（整数、数值或日期），已留空：").arg(cells.size());
    const int shown = std::min<int>(int(cells.size()), 50);
    for (int i = 0; i < shown; ++i) {
        const DroppedCell &c = cells.at(i);
        text += QStringLiteral("\n第%1行 %2：%3").arg(c.sheetRow).arg(c.caption, c.text);
    }
    if (cells.size() > shown)
        text += QStringLiteral("\n……（共%1个）").arg(cells.size());
    return text;
}
