#pragma once

#include "connection.h"
#include "field.h"
#include "row_sort.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace db {

class RowStore;

enum class DataSetState { Inactive, Browse, Edit, Insert };

struct SortKey {
    QString field;
    bool descending = false;
};

// The data set of the windows: a statement with named parameters, its rows fetched into a
// compact store, a cursor, an edit buffer, and writes of single rows to the statement's one
// base table by its key.
class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(Connection *connection = nullptr, QObject *parent = nullptr);
    ~Query() override;

    void setConnection(Connection *connection);
    Connection *connection() const { return m_connection; }

    // Statement and parameters. Setting the statement closes the data set and forgets the
    // parameters.
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }
    void setParam(const QString &name, const QVariant &value);
    void setParams(const QVariantMap &params);
    QVariantMap params() const { return m_params; }

    void open();
    void close();
    int execSql(); // runs a statement that returns no rows; the number of rows changed
    void requery(); // runs the statement again and stays on the same key when it can
    bool isActive() const { return m_state != DataSetState::Inactive; }

    // Cursor. Positions are 0-based rows of the current order; recNo is 1-based.
    void first();
    void last();
    void next();
    void prior();
    void moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const;
    int recNo() const { return m_current < 0 ? 0 : m_current + 1; }
    void setRecNo(int recNo);
    int currentRow() const { return m_current; }
    bool locate(const QString &fieldName, const QVariant &value);

    using Bookmark = qint64;
    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark bookmark) const;
    void gotoBookmark(Bookmark bookmark);

    // While controls are disabled, the views and controls are not told of moves and changes;
    // enabling them again makes them read everything afresh. Events still fire.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Fields.
    int fieldCount() const { return int(m_fields.size()); }
    const FieldDef &fieldDef(int index) const { return m_fields[std::size_t(index)]; }
    int fieldIndex(const QString &name) const; // -1 when there is none; case-insensitive
    Field field(int index) { return Field(this, index); }
    Field fieldByName(const QString &name); // raises DbError when there is none
    Field findField(const QString &name);   // an invalid handle when there is none
    // The name users know a field by, which the messages about its values use ("题名" for
    // AS50). Kept for the field's name while the statement is run again or replaced.
    void setFieldCaption(const QString &name, const QString &caption);

    // Editing.
    DataSetState state() const { return m_state; }
    bool isEditing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    bool modified() const { return m_modified; }
    // Takes a value that the database already holds (written by a statement of the caller's
    // own, after its commit) into the current row without writing it again, so that the views
    // show it at once. Only while browsing; DbError for a closed or empty data set, a row
    // being edited or a field that does not take the value.
    void assumeFieldValue(const QString &name, const QVariant &value);
    // Asks the controls of the row being edited to hand over input they still hold; post()
    // and the post or cancel before a move call it first. Nothing happens while browsing.
    void updateRecord();
    // The table that posts and deletes write to; by default the one base table of the statement.
    void setUpdateTable(const QString &table);
    QString updateTable() const { return m_updateTable; }
    QString keyField() const;

    // Client-side order of the fetched rows; an empty list restores the fetched order.
    void sortBy(const QList<SortKey> &keys);
    QList<SortKey> sortKeys() const { return m_sortKeys; }

    // Row access for views, without moving the cursor (the current row reads its edit buffer).
    QVariant valueAt(int row, int col) const;
    QString displayTextAt(int row, int col) const;
    // The same text as UTF-8 into `out`, made from the stored value without a QString.
    void displayTextUtf8At(int row, int col, std::string &out) const;
    bool isNullAt(int row, int col) const;
    // The stored value as a number into `out` when it is one (an integer or a real; a date
    // as its day serial); false for null, text and blobs. Without a QVariant.
    bool numberAt(int row, int col, double &out) const;

    // Bytes held by the fetched rows and the working storage of their sorts.
    std::size_t memoryBytes() const;

    // Field access used by Field.
    QVariant fieldValue(int col) const;
    void setFieldValue(int col, const QVariant &value);
    QString formatValue(int col, const QVariant &value) const;

    // Called by the connection.
    void undoTransactionLevel(int level);
    void releaseTransactionLevel(int level);
    void forgetTransaction();

    enum class Change { Reset, RowInserted, RowRemoved, RowChanged };

signals:
    void afterOpen();
    void afterClose();
    void afterScroll();
    void updateRecordRequested();
    void beforePost();
    void afterPost();
    void beforeDelete();
    void afterDelete();
    void afterCancel();
    void newRecord();
    void stateChanged();
    void fieldChanged(int col);
    // For views and controls; not sent while controls are disabled.
    void dataChanged(db::Query::Change change, int row);
    void currentRowChanged(int row);

private:
    // What a post or delete inside an open transaction changed, so a rollback can undo it.
    struct UndoEntry {
        enum Kind { Posted, Deleted } kind = Posted;
        int level = 0;
        int physical = -1;
        int position = -1;
        bool wasInsert = false;
        std::vector<QVariant> before;     // stored values before the post
        std::vector<QVariant> userValues; // the edit buffer as it was posted
        std::vector<bool> assigned;
    };

    void requireActive() const;
    void requireBrowse();
    void checkBrowseMode(); // posts a pending edit before the cursor moves
    void moveTo(int row, bool forceScroll = false);
    void setState(DataSetState state);
    void notify(Change change, int row);
    void fetch(sqlite3_stmt *stmt);
    void describeColumns(sqlite3_stmt *stmt);
    void resolveUpdateTable();
    QVariant storedValue(int physical, int col) const;
    QVariant convertForField(int col, const QVariant &value) const;
    void writeRow(int physical, const std::vector<QVariant> &values);
    qint64 locateRowId(const std::vector<QVariant> &values) const;
    void insertRowAt(int position);
    void postInsert();
    void postEdit();
    void recordUndo(UndoEntry entry);
    void removeFromOrder(int position);
    void applySort();
    void sortRows(const QList<SortKey> &keys);

    QPointer<Connection> m_connection;
    QString m_sql;
    QVariantMap m_params;
    std::vector<FieldDef> m_fields;
    std::unique_ptr<RowStore> m_store;
    std::vector<int> m_order;  // position -> physical row
    QList<SortKey> m_sortKeys;
    QHash<QString, QString> m_captions; // upper-case field name -> caption
    std::vector<int> m_baseRank; // physical row -> its place in the statement's order
    // Kept from one sort to the next, given back with the rows.
    std::vector<int> m_rankSlots; // rows placed by their rank in the statement's order
    SortWorkspace m_sortWorkspace;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    DataSetState m_state = DataSetState::Inactive;
    std::vector<QVariant> m_buffer;   // the row being edited or inserted
    std::vector<QVariant> m_original; // its values before the edit
    std::vector<bool> m_assigned;     // fields given a value in the buffer
    bool m_modified = false;
    QString m_updateTable;
    bool m_updateTableExplicit = false;
    int m_keyIndex = -1;
    int m_disableCount = 0;
    bool m_pendingReset = false;
    std::vector<UndoEntry> m_undoLog;
};

} // namespace db
