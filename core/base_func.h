#pragma once

// Free helper functions shared by every window: message boxes, the statement helpers,
// value lists, dates and the ORDER BY builder.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <stdexcept>

class QAbstractButton;
class QAction;
class FormStateStorage;

namespace db {
class Query;
}

// ---------------------------------------------------------------------------------------
// Aborting a command

// Thrown to end the running command without any message. The application's event
// dispatch swallows it (ArchiveApplication::notify). Deliberately not a std::exception, so
// that handlers written for errors never swallow it by accident.
class SilentAbort {
};

// A text that should have been a date names an impossible day. Shown in the application's
// standard error box like any other escaped error.
class DateError : public std::runtime_error {
public:
    explicit DateError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// ---------------------------------------------------------------------------------------
// Message boxes

enum class MessageKind { Info, Warning, Error, Confirm };
enum class MessageAnswer { Ok, Cancel };

// Shows one message box and returns the button pressed. The program uses a real
// QMessageBox; tests install a presenter that records the boxes and answers them.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual MessageAnswer present(MessageKind kind, const QString &caption, const QString &text) = 0;
};

// Installs a presenter (not owned); nullptr restores the QMessageBox one. Returns the
// presenter that was installed before.
MessagePresenter *SetMessagePresenter(MessagePresenter *presenter);
MessagePresenter *CurrentMessagePresenter();

void ShowInfo(const QString &text);    // "提示", information icon, OK
void ShowWarning(const QString &text); // "警告", warning icon, OK
void ShowError(const QString &text);   // "错误", error icon, OK

// The application's title (what a taskbar shows for the program). Kept apart from Qt's
// application display name, which the desktop would append to every window title and
// message-box caption.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();
// "确认", question icon, OK and Cancel. True on OK; Escape and the close box count as Cancel.
bool Confirm(const QString &text);

// Shows an error box when the window-layout storage cannot read the layout file (once the
// window is up) or cannot write it: the file's name and the reason. Each layout file's
// trouble is told once per run, not at every window that opens or closes; the windows open
// and close all the same.
void ShowLayoutFileFailures(FormStateStorage &storage);

// ---------------------------------------------------------------------------------------
// Statements

// Closes the query, gives it the statement and its bound values, opens it and moves to the
// first row. On a failure shows the error box (engine message, LF, CR, statement), leaves
// the query closed (no rows, at its end) and returns false; raises nothing.
bool OpenQuery(db::Query &query, const QString &sql, const QVariantMap &params = {});
// Closes the query, gives it the statement and its bound values and executes it. On a
// failure shows the same error box and raises the db::DbError again, so that the caller's
// transaction rolls back and the command ends.
void ExecQuery(db::Query &query, const QString &sql, const QVariantMap &params = {});

// When the data set holds a pending edit or new row, asks "数据已修改，要保存吗?":
// OK posts it, Cancel cancels it. In any other state nothing happens.
void AskSave(db::Query &dataSet);

// The first column of every row as 'quoted' values joined by "," (quotes inside doubled).
// Empty when there is no row or the statement fails.
QString QuotedList(db::Query &query, const QString &sql, const QVariantMap &params = {});
// The codes of such a list ("'01','0102','it''s'" gives 01, 0102 and it's), to bind one by one.
QStringList ParseQuotedList(const QString &list);
// The first column (integer keys) of every row joined by ",". Empty when there is no row
// or the statement fails; a value that is not a whole number is an error (box, empty
// result), a null value is left out.
QString PlainList(db::Query &query, const QString &sql, const QVariantMap &params = {});

// a when the flag is set, else b.
QString Choose(bool flag, const QString &a, const QString &b);

// The program's private folder for temporary copies (readable only by the user), created
// on first use and removed when the program ends; with a trailing "/". Its name is
// TempDirPrefix() + "-XXXXXX" in the system's temporary folder; the start removes those that
// killed runs left (Shell::RemoveAbandonedTempFolders).
QString GetTempDir();
QString TempDirPrefix();

// ---------------------------------------------------------------------------------------
// Dates

// Exactly eight characters are read as YYYYMMDD by position (a part that is no number
// counts as 0, so "2024-1-5" is no date); any other text as "yyyy-mm-dd" with an optional
// time.
enum class DateReading { Date, Impossible, NoDate };
DateReading ReadDateSerial(QStringView text, double &serial);
// ReadDateSerial as a moment: an impossible eight-character date raises DateError, text
// that does not read raises SilentAbort.
QDateTime ParseDate(const QString &text);

// A moment as the decimal text of its day serial number, for a statement. Mode "0" is the
// local database file; mode "1" counts two days less.
QString DateToSqlNumber(const QString &dbMode, const QDateTime &moment);
QString DateToSqlNumber(const QString &dbMode, double serial);

// ---------------------------------------------------------------------------------------
// Sort order

// " order by " and the sort columns of the S_ORDER rows of the sort key (a table code such
// as "W_A" or "N_B", or a combined key "N_AB"/"O_AB"), or empty when no row names a column.
// Only generic columns of the key's level(s) and its key column are taken; any other value
// is skipped.
// A combined key names its columns with their table: "a." for the volume, "b." for the item.
QString BuildOrderBy(db::Query &query, const QString &tableCode);

// ---------------------------------------------------------------------------------------
// Small helpers

// The text with every carriage return removed; line feeds stay.
QString StripCR(const QString &text);

// Enables save and undo exactly while the data set is being edited or inserted into.
void SetSaveUndoEnabled(db::Query &dataSet, QAction *save, QAction *undo);
void SetSaveUndoEnabled(db::Query &dataSet, QAbstractButton *save, QAbstractButton *undo);

// The text of an integer or number field (a query panel editor, for instance) as its value.
// Surrounding blanks are ignored. Text that is not a whole number (resp. a decimal number
// with '.' and no thousands separators) gives a warning naming the field and raises
// SilentAbort.
qint64 CheckedInteger(const QString &text, const QString &fieldName);
double CheckedNumber(const QString &text, const QString &fieldName);
