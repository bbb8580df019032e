#include "base_export.h"

#include "base_func.h"
#include "base_var.h"
#include "db/query.h"
#include "spreadsheet/row_write_pipeline.h"
#include "spreadsheet/spreadsheet_launcher.h"
#include "spreadsheet/xlsx_table_writer.h"
#include "widgets/dbgrid.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QFileInfo>
#include <QProgressDialog>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using spreadsheet::SpreadsheetLauncher;

namespace {

// Rows from which a progress window is worth its cost, and how often it is moved on.
constexpr int kProgressRows = 20000;
constexpr int kProgressStep = 2000;

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    void restore()
    {
        if (m_active) {
            m_active = false;
            QApplication::restoreOverrideCursor();
        }
    }

private:
    bool m_active = true;
};

// Keeps the data set's controls quiet while its rows are read, and its row afterwards.
class KeepRow {
public:
    explicit KeepRow(db::Query *q) : m_query(q && q->isActive() ? q : nullptr)
    {
        if (!m_query)
            return;
        if (!m_query->isEmpty() && m_query->currentRow() >= 0)
            m_bookmark = m_query->bookmark();
        m_query->disableControls();
    }
    ~KeepRow()
    {
        if (!m_query)
            return;
        m_query->enableControls();
        if (m_bookmark >= 0 && m_query->bookmark() != m_bookmark && m_query->bookmarkValid(m_bookmark))
            m_query->gotoBookmark(m_bookmark);
    }
    KeepRow(const KeepRow &) = delete;
    KeepRow &operator=(const KeepRow &) = delete;

private:
    db::Query *m_query;
    db::Query::Bookmark m_bookmark = -1;
};

QString cellText(const QString &text)
{
    return text.contains(QLatin1Char('\r')) ? StripCR(text) : text;
}

// Exported workbooks are the user's: they go to the documents folder, which outlasts the
// program, under a name that says what they hold and when ("文书档案_20261216_143000.xlsx").
QString exportStem(const DbGrid *grid)
{
    static const QRegularExpression categoryWindow(QStringLiteral("^Tfrm_([A-Z])_A_main$"));
    const QWidget *window = grid->window();
    const QRegularExpressionMatch m = categoryWindow.match(window ? window->objectName() : QString());
    if (m.hasMatch()) {
        for (Category c : kAllCategories) {
            if (categoryPrefix(c) == m.captured(1)) {
                QString name = Globals().ModuleName[std::size_t(c)].trimmed();
                if (name.endsWith(QStringLiteral("管理")))
                    name.chop(2);
                // Only what a file name can hold.
                name.remove(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")));
                if (!name.isEmpty())
                    return name;
            }
        }
    }
    return QStringLiteral("表格导出");
}

QString newExportPath(const DbGrid *grid)
{
    QString folder = ExportFolder();
    if (!QDir().mkpath(folder))
        folder = QDir::homePath();
    const QString stem = exportStem(grid) + QLatin1Char('_')
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".xlsx"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(stem + QStringLiteral("_%1.xlsx").arg(n));
    return path;
}

// One exported column: each cell as the spreadsheet should hold it, read straight from the
// data set's row store. A column shown through a code list holds the names (looked up once
// per distinct code) and a text column its texts, so an archive number "0001" keeps its
// zeros; integer, number and computed columns hold numbers and date columns dates, so that
// a clerk can add them up and sort them.
class ExportColumn {
public:
    ExportColumn(const DbGridColumn *column, const db::Query *q) : m_column(column), m_query(q)
    {
        if (!q || column->fieldIndex() < 0 || column->fieldIndex() >= q->fieldCount())
            return;
        m_field = column->fieldIndex();
        if (!column->keyList().isEmpty()) {
            m_as = As::Names;
            return;
        }
        switch (q->fieldDef(m_field).kind) {
        case db::FieldKind::Text:
        case db::FieldKind::Blob:
            m_as = As::Text;
            break;
        case db::FieldKind::Date:
            m_as = As::Date;
            break;
        case db::FieldKind::Float:
            m_as = As::Number;
            break;
        case db::FieldKind::Integer:
        case db::FieldKind::Unknown:
            m_as = As::Number;
            m_wholeNumbers = true;
            break;
        }
    }

    void cell(int row, spreadsheet::TableCell &out)
    {
        out.kind = spreadsheet::TableCell::Text;
        out.text.clear();
        if (m_field < 0)
            return;
        double number = 0;
        if ((m_as == As::Number || m_as == As::Date) && m_query->numberAt(row, m_field, number)
            && !(m_wholeNumbers && std::fabs(number) >= kExactDigitsLimit)) {
            out.kind = m_as == As::Date ? spreadsheet::TableCell::Date : spreadsheet::TableCell::Number;
            out.number = number;
            return;
        }
        // Texts, and whatever else a cell holds: the text the grid shows, CRs removed.
        std::string &text = out.text;
        m_query->displayTextUtf8At(row, m_field, text);
        if (m_as == As::Names) {
            auto it = m_names.find(text);
            if (it == m_names.end()) {
                const QByteArray name =
                    m_column->pickText(QString::fromUtf8(text.data(), qsizetype(text.size()))).toUtf8();
                it = m_names.emplace(text, std::string(name.constData(), std::size_t(name.size()))).first;
            }
            text = it->second;
        }
        if (text.find('\r') != std::string::npos)
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    }

private:
    enum class As { Text, Names, Number, Date };
    // A spreadsheet keeps 15 significant digits: longer whole numbers go as their text.
    static constexpr double kExactDigitsLimit = 1e15;

    const DbGridColumn *m_column;
    const db::Query *m_query;
    int m_field = -1;
    As m_as = As::Text;
    bool m_wholeNumbers = false;
    std::unordered_map<std::string, std::string> m_names;
};

void writeTable(DbGrid *grid, const QString &path)
{
    const QList<DbGridColumn *> columns = grid->visibleColumns();
    db::Query *q = grid->dataSet();
    KeepRow keep(q);

    spreadsheet::XlsxTableWriter writer(path);
    QStringList titles;
    titles.reserve(columns.size());
    for (const DbGridColumn *c : columns)
        titles << cellText(c->titleOrFieldName());
    writer.writeRow(titles);

    const int rows = q && q->isActive() ? q->recordCount() : 0;
    std::unique_ptr<QProgressDialog> progress;
    if (rows >= kProgressRows) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("正在导出表格数据..."), QString(), 0, rows,
                                                     grid->window());
        progress->setWindowTitle(QStringLiteral("表格导出"));
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setCancelButton(nullptr);
        progress->setMinimumDuration(500);
        progress->setValue(0);
    }
    std::vector<ExportColumn> exported;
    exported.reserve(std::size_t(columns.size()));
    for (const DbGridColumn *c : columns)
        exported.emplace_back(c, q);
    // The cells are read here, on the data set's own thread, while the pipeline writes the
    // rows read before.
    spreadsheet::RowWritePipeline pipeline(writer, int(exported.size()));
    for (int row = 0; row < rows; ++row) {
        std::vector<spreadsheet::TableCell> &cells = pipeline.nextRow();
        for (std::size_t i = 0; i < exported.size(); ++i)
            exported[i].cell(row, cells[i]);
        pipeline.commitRow();
        if (progress && row % kProgressStep == 0)
            progress->setValue(row);
    }
    pipeline.finish();
    writer.close();
}

// failure: the first line of the message when the workbook could not be shown; empty for
// why the program failed.
void exportGrid(DbGrid *grid, const QString &fileName, SpreadsheetLauncher::Program program, QString failure)
{
    if (!grid)
        return;
    WaitCursor cursor;
    const bool show = fileName.isEmpty();
    const QString path = show ? newExportPath(grid) : fileName;
    try {
        writeTable(grid, path);
    } catch (const spreadsheet::RefusedFileError &e) {
        // A documents folder that leads where the archive keeps its files: refused as the
        // save dialogs refuse it.
        cursor.restore();
        ShowWarning(e.message());
        return;
    }
    if (show && !SpreadsheetLauncher::open(program, path)) {
        cursor.restore();
        if (failure.isEmpty())
            failure = QStringLiteral("EXCEL打开失败：%1。").arg(SpreadsheetLauncher::failureText(program));
        // The workbook is there all the same: say where.
        ShowInfo(failure + QStringLiteral("\n表格已保存在 ") + QDir::toNativeSeparators(path));
    }
}

} // namespace

QString ExportFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

void ExportGridToMSExcel(DbGrid *grid, const QString &fileName)
{
    // No office suite is asked for: any program for .xlsx files will do.
    exportGrid(grid, fileName, SpreadsheetLauncher::Program::Default, QString());
}

void ExportGridToWPS(DbGrid *grid, const QString &fileName)
{
    exportGrid(grid, fileName, SpreadsheetLauncher::Program::Wps, QStringLiteral("EXCEL打开失败，请安装完整版的WPS!"));
}
