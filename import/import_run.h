#pragma once

#include "core/base_var.h"
#include "sheet_reader_process.h"
#include "spreadsheet/sheet_table.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

class QWidget;

namespace db {
class Query;
}

// The choice of a mapping row that imports nothing; item 0 of every choice list.
extern const QString kNoImportChoice; // "不导入此字段"

// One generic column of the target table and the sheet column chosen for it.
struct ImportMappingRow {
    QString Field;     // "AS01" … "AD04" or "BS01" … "BD04"
    QChar FieldType;   // S, I, F, C or D, the second letter of Field
    bool Shown = false;
    bool Required = false;
    QString Caption;
    QString SheetColumn; // kNoImportChoice, a sheet column's name, typed text, or empty
};
using ImportMapping = std::array<ImportMappingRow, kGenericColumnCount>;

// The 38 rows of a level ('A' or 'B') with their fields and type letters; nothing chosen.
ImportMapping MakeImportMapping(QChar level);

// The first worksheet of an import file: the column names of its first row and its cells.
// Interior blank rows are kept, so data row k (from 1) is worksheet row k + 1.
struct ImportSheet {
    bool loaded = false;
    QStringList columns;
    spreadsheet::SheetTable table;

    int dataRowCount() const { return loaded && table.rowCount() > 1 ? table.rowCount() - 1 : 0; }
    // Reads the file (.xls or .xlsx, told by content) for a table whose longest text column
    // takes `longestText` characters. The reader process is waited for with the event loop
    // running, under a progress dialog (on `parent`) whose "取消" ends it. A failed read shows
    // the open-failure message, with the reason on a line of details (a reader that could not
    // be run or failed, and a read out of time, are not blamed on the file); a cancelled one
    // shows nothing. Either way the sheet stays unloaded.
    using Outcome = SheetReaderProcess::Outcome;
    Outcome load(const QString &path, int longestText, QWidget *parent = nullptr);
    // The column of a name: exact first, then ignoring letter case; -1 when there is none.
    int columnOf(const QString &name) const;

    // What the reader may hand over: a text longer than any column takes is cut to one
    // character more than that (so that it is still refused as too long, naming its row),
    // and the whole no more than a floor plus, for each row, a cell of such a text in each
    // of the columns an import can map (38), however wide the sheet is.
    static spreadsheet::SheetLimits Limits(int longestText);
    // The most characters a text column of the table takes (VARCHAR(n)).
    static int LongestText(db::Query &query, const QString &table);

    // The file is parsed by the reader process (tolm-sheetreader beside the program), under
    // memory, processor-time and time limits; a reader that fails, crashes or overruns
    // gives the open failure.
    static QString ReaderProgram();
    static void SetReaderProgram(const QString &path); // empty: beside the program
    static void SetReaderTimeout(int milliseconds);
    static void SetReaderCpuSeconds(int seconds);
};

// The volume match of the item import's mode "2".
struct VolumeMatch {
    QString SheetColumn; // the sheet column holding each row's key
    QString Field;       // a shown text column of the volume table, or empty
    QString Caption;     // its caption as chosen, for the messages
};

// A cell that did not convert to its column's type, or a formula's error, left empty; or, when
// cleaned, a text that came in without its control characters (the text as stored).
struct DroppedCell {
    int sheetRow = 0;
    QString caption;
    QString text;
    bool cleaned = false;
};

// One run of "导入": the checks, the confirmation, and all rows of the sheet appended to the
// record, volume or item table in one transaction on the shared connection, code-list names
// looked up and added as they come. Messages as the user sees them; true when committed.
class ImportRun {
public:
    ImportRun(Category category, QChar level, db::Query &work, db::Query &append);

    QString filePath;
    // Item import only.
    QString mode = QStringLiteral("1");
    QString volumeAIID;
    VolumeMatch volumeMatch;

    bool execute(const ImportSheet &sheet, const ImportMapping &mapping);

    // The cells left empty or cleaned by the last run (all of them; the report shows the first
    // 50 of each).
    const QList<DroppedCell> &droppedCells() const { return m_dropped; }
    // The report shown after a successful run that left cells empty or cleaned them.
    static QString DroppedCellsReport(const QList<DroppedCell> &cells);
    // The report of a run refused for rows whose class is not one of the user's.
    static QString RefusedClassesReport(const QList<DroppedCell> &rows);

private:
    struct RowFailure {};
    QString tableName() const;
    bool requiredColumnsMapped(const ImportMapping &mapping);
    // Shows that the run failed, not at a row of the sheet: what happened, and that nothing
    // was imported.
    void showRunFailure(const QString &what) const;
    // For a user restricted to some classes, before anything is written: every row's class is
    // one of theirs, given by its code or by the name only that class has (kept to be stored as
    // its code). Else the rows refused are reported, each with its row number, and false.
    bool rowClassesAllowed(const ImportSheet &sheet, const std::vector<int> &columns);
    // The code of the one class of that name when it is the user's; empty otherwise.
    QString classNamed(const QString &name);
    void importRow(const ImportSheet &sheet, int row, const ImportMapping &mapping, const std::vector<int> &columns,
                   int keyColumn);
    // Shows that a text of the row is longer than its column (or code list) takes, and fails the row.
    [[noreturn]] void failTooLong(int sheetRow, const ImportMappingRow &m, int longest);
    qint64 codeOf(int index, std::string_view name, int sheetRow, const ImportMappingRow &m);
    qint64 lookUpCode(int index, const QString &name, int sheetRow, const ImportMappingRow &m);
    qint64 volumeOf(const QString &key);

    Category m_category;
    QChar m_level;
    QString m_prefix;
    db::Query &m_work;
    db::Query &m_append;
    QList<DroppedCell> m_dropped;
    // Codes found or added during the run, per code column, by name as the name column
    // compares it (Latin letters in any case). The run's transaction is the only writer.
    // Looked up by the cell's text in place, without making a string of it.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    using CodesByName = std::unordered_map<std::string, qint64, NameHash, std::equal_to<>>;
    std::array<CodesByName, kGenericColumnCount> m_codes;
    std::array<int, kGenericColumnCount> m_longest{}; // characters a text column takes; 0: any
    // The class column of a restricted user's run (-1 otherwise) and the class names its cells
    // give, with the codes they are stored as.
    int m_classIndex = -1;
    std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> m_classByName;
    struct sqlite3_stmt *m_insert = nullptr; // the run's prepared insert
};
