#pragma once

#include "base_dbform.h"
#include "db/data_source.h"

class DbGrid;
class QAction;
class QToolBar;

// The grid-editor dialog: a toolbar of add, edit, delete, save, undo and close over a grid on
// Qry1. Save and undo are enabled exactly while a row is being edited or appended; the query
// opens when the dialog is shown. The grid's titles and footer keep the grid title font
// whatever the system font is.
class Tfrm_base_dbdialog : public Tfrm_base_dbform {
    Q_OBJECT
public:
    explicit Tfrm_base_dbdialog(QWidget *parent = nullptr);

    QToolBar *tbmain;
    QAction *tlbAdd;
    QAction *tlbEdit;
    QAction *tlbDel;
    QAction *tbs1;
    QAction *tlbSave;
    QAction *tlbUndo;
    QAction *tbs33;
    QAction *tbExit;
    DbGrid *dbgrid1;
    db::Query *Qry1;
    db::DataSource *ds1;

    // Paints the window, its toolbar and the grid's fixed cells in the form colour and the
    // grid's rows in the grid colour (0x00BBGGRR), as the openers of the settings dialogs do.
    void applyColors(int formColor, int gridColor);

public slots:
    virtual void tlbAddClick();
    virtual void tlbEditClick();
    virtual void tlbDelClick();
    virtual void tlbSaveClick();
    virtual void tlbUndoClick();
    virtual void tbExitClick();
    virtual void ds1StateChange();

protected:
    void FormShow() override;
};
