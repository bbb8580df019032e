#pragma once

#include "base_form.h"
#include "base_var.h"
#include "formstate/form_state_storage.h"

#include <functional>

class ColorCarrier;
class ColorPanel;
class FlatToolBar;
class PictureBox;
class PictureOpenDialog;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class StatusPanels;

namespace db {
class Query;
}

// The program's main window: a button per category the user may use, the system menu, the
// about box, re-login and exit, the status bar with the date and the user, and a background
// picture. Its colours, picture path and toolbar captions are kept in the layout file, in
// the section "Tfrm_sys_main". Closing it ends the program.
class Tfrm_sys_main : public Tfrm_base_form {
    Q_OBJECT
public:
    explicit Tfrm_sys_main(QWidget *parent = nullptr);
    ~Tfrm_sys_main() override;

    // The users dialog ("用户设置", for the administrator only), given the form and the

    // Controls.
    ColorPanel *pnlToolBar;
    FlatToolBar *tb1;
    QToolButton *tlbSYS1, *tlbSYS4, *tlbSYS2, *tlbSYS5, *tlbSYS3, *tlbSYS6;
    QToolButton *mnuSystem;
    QToolButton *mnuHelps;
    FlatToolBar *tb2;
    QToolButton *tlb3;
    QToolButton *tbexit;
    QFrame *pnlClient;
    PictureBox *imgBg;
    QFrame *Panel1;
    QLabel *Panel2;
    QLabel *Label1;
    QLineEdit *edBgImage;
    QPushButton *btnBrowse, *btnClear, *btnApply, *btnClose;
    ColorCarrier *edtColorbg1; // form colour
    ColorCarrier *edtColorbg2; // control colour
    ColorCarrier *edtColorS;   // selected-row colour
    StatusPanels *stbMain;
    PictureOpenDialog *odlg1;
    db::Query *Qry;

    // Menus and their items.
    QMenu *pmSystem;
    QAction *mnuSetSYSNAME, *mnuBak, *mnuUser, *mnuPassWord, *mnuSysSet, *mnuBgset2, *mnuexit;
    QMenu *pmHelp;
    QAction *mnuAbout;
    QMenu *PopupMenu1;
    QAction *mnuBgset, *mniN11;

    // The category button of a category.
    QToolButton *categoryButton(Category c) const;

    // The window's layout storage.
    FormStateStorage PropStorageEh1;

    // Routines and handlers.
    void RefreshCaptions();
    void UpdateCommands();
    void tlbSYSClick(Category c);
    void mnuSetSYSNAMEClick();
    void mnuBakClick();
    void mnuUserClick();
    void mnuPassWordClick();
    void mnuSysSetClick();
    void mnuBgsetClick();
    void mnuexitClick();
    void mnuAboutClick();
    void tlb3Click();
    void btnBrowseClick();
    void btnApplyClick();
    void btnClearClick();
    void btnCloseClick();

protected:
    void FormShow() override;
    bool FormCloseQuery() override;
    void FormClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar();
    void buildClientArea();
    void buildMenus();
    void placePanel1();
    // Loads the picture file into imgBg; an unreadable file is reported and the picture stays.
    void loadBackground(const QString &path);
};
