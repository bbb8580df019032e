#pragma once

#include "core/base_dbdialog.h"

#include <QStringList>

class DbComboBox;
class DbGridColumn;
class QFrame;
class QLabel;

// The grid-editor kit of the metadata dialogs (column definitions, tree levels, classification
// codes, query fields, sort order, code lists, quick-entry words, row colours): the grid's row
// and title heights, the kinds of columns they use, the band under the
// toolbar, and the modal showing in the opener's colours. Cells edit the rows in place; moving
// to another row posts the pending edit, and a failed post keeps the row current and in edit.
class SettingsGridDialog : public Tfrm_base_dbdialog {
    Q_OBJECT
public:
    explicit SettingsGridDialog(QWidget *parent = nullptr);

    // The table code (a sort key, or a classification table name) the dialog was opened for;
    // every statement is built from it.
    QString TableCode;

    // Paints the dialog in the opener's colours and shows it modally.
    void showModal(int formColor, int gridColor);

public slots:
    // "增加": appends a row, unless the new-row handler refused it (refuseNewRow), and puts the
    // keyboard focus on its first editable cell.
    void tlbAddClick() override;

protected:
    // Plain text cells; their editor takes no more characters than the column holds.
    DbGridColumn *addTextColumn(const QString &field, const QString &title, int width,
                                Qt::Alignment alignment = Qt::AlignLeft);
    // A tick box: ticked exactly when the value is 1; toggling stores 1 or 0.
    DbGridColumn *addCheckColumn(const QString &field, const QString &title, int width);
    // Shows the name of each key and stores the key; the drop-down button is always shown.
    DbGridColumn *addPickColumn(const QString &field, const QString &title, int width,
                                const QStringList &keys = {}, const QStringList &names = {});
    // Read-only cells in the button-face colour.
    DbGridColumn *addReadOnlyColumn(const QString &field, const QString &title, int width);

    // A band between the toolbar and the grid.
    void addBand(QWidget *band);
    // A hint band of the given height: its text, then a picture of the given size beside it.
    struct PictureBand {
        QFrame *panel = nullptr; // Panel1
        QLabel *image = nullptr; // Image1
    };
    PictureBand addPictureBand(int height, const QString &text, const QPixmap &picture, const QSize &pictureSize);
    // The column-choice band of the code-list and quick-entry dialogs: "选择字段", a
    // display-to-value combo of the given width (eight rows dropped, typing allowed), and a hint
    // line below. The band is added under the toolbar.
    struct ChoiceBand {
        QFrame *panel;
        QLabel *label;
        DbComboBox *combo;
        QLabel *hint;
    };
    ChoiceBand addChoiceBand(int height, int comboWidth, const QString &hint);
    // The height of the rows and of the title row, in pixels.
    void setRowHeights(int rowHeight, int titleHeight);
    // Hides a toolbar button (and disables it, so its shortcut cannot run it either).
    static void hideButton(QAction *button, bool disable = true);

    // The key list (codes) and pick list (display names) of a column from the shown columns
    // (IDISPLAY 1) of the table codes, in position order, table by table.
    void fillShownColumns(DbGridColumn *column, const QStringList &tableCodes);

    // For a new-row handler that cannot fill the row: the appended row is dropped again.
    void refuseNewRow() { m_newRowRefused = true; }
    // The next position of a code list: the largest of the column plus one, or 1 in an empty
    // list. False (reported) when it cannot be read.
    bool nextPosition(const QString &orderColumn, const QString &table, QString &position);

    // Posts a pending edit; false (the row stays in edit) when the post failed and was reported.
    bool postPending();

    // The first two characters of a record, volume or item table code followed by a code
    // column of its level ("W_A" + "AC03" gives "W_AC03"); empty when either is not one of
    // the known names.
    static QString codeTableName(const QString &tableCode, const QString &codeColumn);
    // Whether the text is one of the eight table codes W_A … O_A, N_B, O_B.
    static bool isTableCode(const QString &tableCode);

private:
    bool m_newRowRefused = false;
};

// The settings commands need the settings right: true when the logged-in user holds it; else
// the information box says so and the result is false.
bool HasSettingsRight();
