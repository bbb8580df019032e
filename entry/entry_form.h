#pragma once

#include "entry_layout.h"

#include "core/base_dbform.h"
#include "core/base_var.h"
#include "core/entry_services.h"
#include "db/data_source.h"

#include <QList>
#include <QPointer>
#include <array>

class DbComboBox;
class DbDateTimePicker;
class DbEdit;
class DbMemo;
class QAction;
class QLabel;
class QPushButton;
class QTimer;

// What the four entry forms share: one set of controls for the 38 generic columns of their
// level (A: records and volumes, B: items), laid out from the column definitions; the labels'
// captions; the required check; quick-entry words; the user's default values; the settings
// buttons with their right check; the status strip and its timer; the command row.
//
// Controls of column F: lbl<F>, the required marker lbl<F>X, the editor (dbed<F> for text,
// integer and number columns, the long text box dbed<F> for S50, dbcb<F> for code columns,
// dbdts<F> for date columns) and btn<F> ("E" on text columns, "…" on code columns). The A level
// also has the classification combo dbcbAS15. These are the layout's components: it hides them
// all before it shows what the definitions display.
class EntryForm : public Tfrm_base_dbform {
    Q_OBJECT
public:
    struct ColumnControls {
        QString field; // "AS01" …
        QChar type;    // its kind: S, I, F, C or D
        QLabel *label = nullptr;
        QLabel *marker = nullptr;
        QWidget *editor = nullptr; // one of the four below
        DbEdit *edit = nullptr;
        DbMemo *memo = nullptr;
        DbComboBox *combo = nullptr;
        DbDateTimePicker *date = nullptr;
        QPushButton *button = nullptr;
    };

    Category category() const { return m_category; }
    QChar level() const { return m_level; }
    // "W_A", "N_B", …
    QString tableCode() const;
    // The A-level form of a category in classification mode edits AS15 with dbcbAS15.
    bool usesClassCombo() const;

    std::array<ColumnControls, kGenericColumnCount> columns;
    const ColumnControls *column(const QString &field) const; // any letter case; null for none
    DbComboBox *dbcbAS15 = nullptr; // A level only
    // The window's code lists into the code columns' combos, and its classification codes
    // into dbcbAS15 where the form has it, so the form reads no list again.
    void copyCombos(const CodeListCombos &codeCombos, DbComboBox *classCombo);

    db::DataSource *ds1;
    QPushButton *btnSet, *btnSave, *btnClose;
    QAction *actOK, *actExit; // Ctrl+S, Ctrl+Q
    QLabel *pnlinfo;          // the status strip
    QTimer *tmr1;             // hides the status strip

    // Paints the 38 editors and the classification combo.
    void setEditorColor(int bgr);
    // The columns-changed flag (the edit and item forms' result; the record add form adds saves).
    bool columnsChanged() const { return m_columnsChanged; }

    // The labels take the category's display names (Captions, or CaptionsB at the B level).
    void SetFieldCaptions();
    // Places the columns that the definitions display; see entry_layout.h.
    void LayoutFieldEditors();
    // The displayed placement of the last layout.
    const EntryLayout &layout() const { return m_layout; }
    // The first displayed required column that is empty: its warning, the focus on its editor,
    // false. True when every one holds a value. The class of a user restricted to some classes
    // is required (displayed or not) and must be one of theirs.
    bool CheckRequiredFields();
    // The editor of a column that the layout shows for it (dbcbAS15 in place of dbedAS15).
    QWidget *editorFor(const QString &field) const;

    // Quick entry: the text box's word replaced by its S_EASY text of this column and table.
    void EasyValue(QWidget *textEditor);
    // Every column of the new row (displayed or not) gets the user's default (S_NEWVALUE and
    // the column's INEWTYPE).
    void ApplyDefaultValues();
    // The default text of a remembered value by its rule; empty for none.
    static QString DefaultFromRule(const QString &newType, const QString &fieldType, const QString &value);
    // Stores the value of every editor as the user's default of its column. Raises DbError
    // (reported by ExecQuery) when an update fails.
    void RememberLastValues();

    // The settings buttons: the column definitions, the quick-entry words and the code list of
    // a column. Each needs the settings right.
    virtual void btnSetClick();
    void btnEasyClick(const QString &field);
    void btnCodeClick(const QString &field);

    // Ctrl+S and Ctrl+Q.
    void actOKExecute();
    void actExitExecute();
    virtual void btnSaveClick() = 0;
    void btnCloseClick();

    // The focus leaves a control of the form for another of its controls (not another window):
    // the editor hands its input to the row and its exit handlers run. Input the column refuses
    // is reported and nothing else runs: false.
    bool editorLeft(QWidget *editor);
    // Hands what every editor still holds to the row. Input a column refuses (a date box holding
    // no date, a number beyond its column) is reported and its editor takes the focus: false,
    // and the command that asked saves nothing.
    bool takeInput();

    // After the column definitions closed: layout first, captions second, the flag.
    void afterFieldDefinitions();
    // The second colour handed to the settings dialogs the form opens.
    int settingsDialogColor() const;

protected:
    EntryForm(Category category, QChar level, QWidget *parent = nullptr);

    // Builds the command row's buttons, the status strip and the timer; then the form's size.
    void buildCommandRow(const QList<QPushButton *> &row, const QRect &infoGeometry, int timerMs);
    QPushButton *addCommandButton(const char *name, const QString &caption, int left);
    QPushButton *addSettingsButton(); // btnSet "设置字段", flat, with its picture
    QPushButton *addCloseButton();   // btnClose "关闭(Ctrl+Q)", which a click leaves the focus where it is
    void showStatus(const QString &text); // shows the strip with the text, painted at once
    // The strip shows on the button-face colour instead of the form's.
    void setStatusOnButtonFace(bool on) { m_statusOnButtonFace = on; }
    void tmr1Timer();

    // Exit handlers of the editors, run by editorLeft. The base replaces quick-entry words when
    // the form does.
    virtual void onEditorLeft(QWidget *editor);
    void setQuickWords(bool on) { m_quickWords = on; }

    // The code list statement of a code column of this form's table.
    QString codeListSql(const QString &field) const;
    // Loads dbcb<F> of every code column from the form's own code tables.
    void loadOwnCodeLists();
    // Whether the settings right is there; shows the refusal when not.
    bool checkSetRight() const;
    void focusEditor(QWidget *editor);
    void focusFirstEditor();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void FormClose() override;
    db::Query *dataSet() const { return ds1->dataSet(); }

    bool m_columnsChanged = false;

private:
    void buildColumnControls();
    // The column editor (or dbcbAS15) that is or holds the widget; null for any other.
    QWidget *fieldEditorOf(const QWidget *widget) const;
    // Gives the focus back to an editor once the focus change under way is done, running no
    // exit handler of the control passed by.
    void returnFocusTo(QWidget *editor);
    // Moves the focus to a shown widget without the exit handling of the editor it leaves.
    void focusQuietly(QWidget *widget);
    void rememberOne(const QString &field, const QString &value);
    QString storedValue(const ColumnControls &c) const;

    Category m_category;
    QChar m_level;
    EntryLayout m_layout;
    QList<QWidget *> m_tagged; // the components the layout hides and shows
    QList<QPushButton *> m_commandRow;
    bool m_quickWords = false;
    bool m_inExitHandler = false;
    bool m_statusOnButtonFace = false;
    QPointer<QWidget> m_lastEditor; // the editor that had the focus last
};
