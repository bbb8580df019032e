#include "sys_main.h"

#include "app_icons.h"
#include "archive_application.h"
#include "base_dm.h"
#include "base_func.h"
#include "builtin_pictures.h"
#include "catalogue_services.h"
#include "color_carrier.h"
#include "main_window_parts.h"
#include "settings_services.h"
#include "startup.h"
#include "sys_about.h"
#include "sys_login.h"
#include "D_sysname.h"
#include "about_services.h"
#include "status_panels.h"
#include "win_color.h"
#include "db/query.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// The system's colour of an application's empty workspace.
QColor workspaceColor()
{
    return QApplication::palette().color(QPalette::Dark);
}

QAction *menuItem(QMenu *menu, const QString &name, const QString &caption, const QString &icon = QString())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    action->setStatusTip(caption);
    action->setToolTip(caption);
    if (!icon.isEmpty())
        action->setIcon(AppIcon(icon));
    return action;
}

} // namespace

Tfrm_sys_main::Tfrm_sys_main(QWidget *parent)
    : Tfrm_base_form(parent),
      PropStorageEh1(this, Globals().UiIniPath, QStringLiteral("Tfrm_sys_main"))
{
    setObjectName(QStringLiteral("Tfrm_sys_main"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setFormColor(toWinColor(workspaceColor()));

    Qry = new db::Query(frm_base_dm ? &frm_base_dm->conPublic : nullptr, this);
    Qry->setObjectName(QStringLiteral("Qry"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();
    buildClientArea();
    stbMain = new StatusPanels({150, 200, 100}, this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbMain->setDrawPanel([this](QPainter &painter, int panel, const QRect &rect) {
        DrawStatusPanel(painter, stbMain, panel, rect, fromWinColor(edtColorbg2->color()));
    });
    connect(edtColorbg2, &ColorCarrier::colorChanged, stbMain, qOverload<>(&QWidget::update));
    layout->addWidget(pnlToolBar);
    layout->addWidget(pnlClient, 1);
    layout->addWidget(stbMain);
    buildMenus();

    odlg1 = new PictureOpenDialog(QStringLiteral("odlg1"), this);
    odlg1->title = QStringLiteral("请选择背景图片文件");
    odlg1->nameFilters = {QStringLiteral("图片文件 (*.JPG *.JPEG *.JPE *.BMP *.jpg *.jpeg *.jpe *.bmp)")};

    PropStorageEh1.addProperty(QStringLiteral("odlg1"), QStringLiteral("fileName"));
    PropStorageEh1.addProperty(QStringLiteral("pnlClient/edtColorbg1"), QStringLiteral("color"));
    PropStorageEh1.addProperty(QStringLiteral("pnlClient/edtColorbg2"), QStringLiteral("color"));
    PropStorageEh1.addProperty(QStringLiteral("pnlClient/edtColorS"), QStringLiteral("color"));
    PropStorageEh1.addProperty(QStringLiteral("pnlClient/Panel1/edBgImage"), QStringLiteral("text"));
    PropStorageEh1.addProperty(QStringLiteral("pnlToolBar"), QStringLiteral("color"));
    PropStorageEh1.addProperty(QStringLiteral("pnlToolBar/tb2"), QStringLiteral("showCaptions"));
    ShowLayoutFileFailures(PropStorageEh1);

    // Placed by the system; maximised when shown. The normal size is for un-maximising.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        resize(available.width() * 4 / 5, available.height() * 4 / 5);
        move(available.center() - rect().center());
    }
}

Tfrm_sys_main::~Tfrm_sys_main() = default;

void Tfrm_sys_main::buildToolBar()
{
    pnlToolBar = new ColorPanel(QStringLiteral("pnlToolBar"), ColorCarrier::kFormDesign, this);
    auto *row = new QHBoxLayout(pnlToolBar);
    row->setContentsMargins(4, 1, 4, 1);
    row->setSpacing(8);

    tb1 = new FlatToolBar(QStringLiteral("tb1"), FlatToolBar::CaptionPlace::Beside, 28, pnlToolBar);
    tlbSYS1 = tb1->addButton(QStringLiteral("tlbSYS1"), DefaultModuleName(Category::W));
    tlbSYS4 = tb1->addButton(QStringLiteral("tlbSYS4"), DefaultModuleName(Category::Z));
    tlbSYS2 = tb1->addButton(QStringLiteral("tlbSYS2"), DefaultModuleName(Category::N));
    tlbSYS5 = tb1->addButton(QStringLiteral("tlbSYS5"), DefaultModuleName(Category::O));
    tlbSYS3 = tb1->addButton(QStringLiteral("tlbSYS3"), DefaultModuleName(Category::X));
    tlbSYS6 = tb1->addButton(QStringLiteral("tlbSYS6"), DefaultModuleName(Category::Y));
    mnuSystem = tb1->addButton(QStringLiteral("mnuSystem"), QStringLiteral("系统设置"));
    mnuHelps = tb1->addButton(QStringLiteral("mnuHelps"), QStringLiteral("帮助"));
    for (Category c : kAllCategories) {
        QToolButton *button = categoryButton(c);
        button->setIcon(AppIcon(QStringLiteral("folder")));
        connect(button, &QToolButton::clicked, this, [this, c] { tlbSYSClick(c); });
    }
    mnuSystem->setIcon(AppIcon(QStringLiteral("settings")));
    mnuHelps->setIcon(AppIcon(QStringLiteral("help")));
    for (QToolButton *button : {mnuSystem, mnuHelps}) {
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    for (Category c : kAllCategories)
        categoryButton(c)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    tb2 = new FlatToolBar(QStringLiteral("tb2"), FlatToolBar::CaptionPlace::Under, 43, pnlToolBar);
    tlb3 = tb2->addButton(QStringLiteral("tlb3"), QStringLiteral("注销"), 37);
    tlb3->setIcon(AppIcon(QStringLiteral("logout")));
    tb2->addSeparator(QStringLiteral("tlb4"));
    tbexit = tb2->addButton(QStringLiteral("tbexit"), QStringLiteral("退出"), 37);
    tbexit->setIcon(AppIcon(QStringLiteral("exit")));
    tbexit->setToolTip(QStringLiteral("系统退出"));
    tb2->setShowCaptions(true);
    connect(tlb3, &QToolButton::clicked, this, &Tfrm_sys_main::tlb3Click);
    connect(tbexit, &QToolButton::clicked, this, &Tfrm_sys_main::mnuexitClick);

    row->addWidget(tb1, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(tb2, 0, Qt::AlignVCenter);
}

void Tfrm_sys_main::buildClientArea()
{
    pnlClient = new QFrame(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    pnlClient->setFrameShape(QFrame::StyledPanel);
    pnlClient->setFrameShadow(QFrame::Sunken);
    QPalette workspace = pnlClient->palette();
    workspace.setColor(QPalette::Window, workspaceColor());
    pnlClient->setPalette(workspace);
    pnlClient->setAutoFillBackground(true);
    auto *fill = new QVBoxLayout(pnlClient);
    fill->setContentsMargins(0, 0, 0, 0);

    imgBg = new PictureBox(QStringLiteral("imgBg"), pnlClient);
    imgBg->setPicture(BuiltinPictures::background());
    imgBg->setContextMenuPolicy(Qt::CustomContextMenu);
    fill->addWidget(imgBg);

    Panel1 = new QFrame(pnlClient);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setFixedSize(716, 199);
    Panel1->setAutoFillBackground(true);
    QPalette face = Panel1->palette();
    face.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    Panel1->setPalette(face);
    Panel1->hide();

    Panel2 = new QLabel(QStringLiteral(" 背景图片设置"), Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, 716, 36);
    Panel2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel2->setAutoFillBackground(true);
    QPalette title = Panel2->palette();
    title.setColor(QPalette::Window, QColor(0x1f, 0x5a, 0xb0));
    title.setColor(QPalette::WindowText, Qt::white);
    Panel2->setPalette(title);
    QFont titleFont(QStringLiteral("宋体"));
    titleFont.setPixelSize(21);
    titleFont.setBold(true);
    Panel2->setFont(titleFont);

    Label1 = new QLabel(QStringLiteral("图片路径"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(24, 66, 72, 28);
    edBgImage = new QLineEdit(Panel1);
    edBgImage->setObjectName(QStringLiteral("edBgImage"));
    edBgImage->setReadOnly(true);
    edBgImage->setGeometry(100, 66, 548, 28);
    btnBrowse = new QPushButton(QStringLiteral("…"), Panel1);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setGeometry(652, 66, 40, 28);
    btnClear = new QPushButton(QStringLiteral("消除背景"), Panel1);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setGeometry(173, 132, 110, 32);
    btnApply = new QPushButton(QStringLiteral("图片应用"), Panel1);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setGeometry(303, 132, 110, 32);
    btnClose = new QPushButton(QStringLiteral("设置关闭"), Panel1);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(433, 132, 110, 32);
    connect(btnBrowse, &QPushButton::clicked, this, &Tfrm_sys_main::btnBrowseClick);
    connect(btnClear, &QPushButton::clicked, this, &Tfrm_sys_main::btnClearClick);
    connect(btnApply, &QPushButton::clicked, this, &Tfrm_sys_main::btnApplyClick);
    connect(btnClose, &QPushButton::clicked, this, &Tfrm_sys_main::btnCloseClick);

    edtColorbg1 = new ColorCarrier(QStringLiteral("edtColorbg1"), ColorCarrier::kFormDesign, pnlClient);
    edtColorbg2 = new ColorCarrier(QStringLiteral("edtColorbg2"), ColorCarrier::kControlDesign, pnlClient);
    edtColorS = new ColorCarrier(QStringLiteral("edtColorS"), ColorCarrier::kSelectedDesign, pnlClient);

    pnlClient->installEventFilter(this);
}

void Tfrm_sys_main::buildMenus()
{
    pmSystem = new QMenu(this);
    pmSystem->setObjectName(QStringLiteral("pmSystem"));
    mnuSetSYSNAME = menuItem(pmSystem, QStringLiteral("mnuSetSYSNAME"), QStringLiteral("设置系统自定义名称"));
    mnuBak = menuItem(pmSystem, QStringLiteral("mnuBak"), QStringLiteral("备份恢复数据"), QStringLiteral("backup"));
    pmSystem->addSeparator();
    mnuUser = menuItem(pmSystem, QStringLiteral("mnuUser"), QStringLiteral("用户设置"), QStringLiteral("user"));
    mnuPassWord =
        menuItem(pmSystem, QStringLiteral("mnuPassWord"), QStringLiteral("密码设置"), QStringLiteral("password"));
    pmSystem->addSeparator();
    mnuSysSet =
        menuItem(pmSystem, QStringLiteral("mnuSysSet"), QStringLiteral("设置主题字体与颜色"), QStringLiteral("colors"));
    mnuBgset2 =
        menuItem(pmSystem, QStringLiteral("mnuBgset2"), QStringLiteral("背景图片设置"), QStringLiteral("picture"));
    pmSystem->addSeparator();
    mnuexit = menuItem(pmSystem, QStringLiteral("mnuexit"), QStringLiteral("系统退出"), QStringLiteral("exit"));
    mnuSystem->setMenu(pmSystem);
    LowerWhenMenuCloses(mnuSystem, pmSystem);

    pmHelp = new QMenu(this);
    pmHelp->setObjectName(QStringLiteral("pmHelp"));
    mnuAbout = menuItem(pmHelp, QStringLiteral("mnuAbout"), QStringLiteral("关于"), QStringLiteral("about"));
    mnuHelps->setMenu(pmHelp);
    LowerWhenMenuCloses(mnuHelps, pmHelp);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    mnuBgset = menuItem(PopupMenu1, QStringLiteral("mnuBgset"), QStringLiteral("背景图片设置"), QStringLiteral("picture"));
    PopupMenu1->addSeparator();
    mniN11 = menuItem(PopupMenu1, QStringLiteral("mniN11"), QStringLiteral("设置主题字体与颜色"), QStringLiteral("colors"));
    connect(imgBg, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(imgBg->mapToGlobal(at)); });

    connect(mnuSetSYSNAME, &QAction::triggered, this, &Tfrm_sys_main::mnuSetSYSNAMEClick);
    connect(mnuBak, &QAction::triggered, this, &Tfrm_sys_main::mnuBakClick);
    connect(mnuUser, &QAction::triggered, this, &Tfrm_sys_main::mnuUserClick);
    connect(mnuPassWord, &QAction::triggered, this, &Tfrm_sys_main::mnuPassWordClick);
    connect(mnuSysSet, &QAction::triggered, this, &Tfrm_sys_main::mnuSysSetClick);
    connect(mnuBgset2, &QAction::triggered, this, &Tfrm_sys_main::mnuBgsetClick);
    connect(mnuexit, &QAction::triggered, this, &Tfrm_sys_main::mnuexitClick);
    connect(mnuAbout, &QAction::triggered, this, &Tfrm_sys_main::mnuAboutClick);
    connect(mnuBgset, &QAction::triggered, this, &Tfrm_sys_main::mnuBgsetClick);
    connect(mniN11, &QAction::triggered, this, &Tfrm_sys_main::mnuSysSetClick);
}

QToolButton *Tfrm_sys_main::categoryButton(Category c) const
{
    switch (c) {
    case Category::W: return tlbSYS1;
    case Category::Z: return tlbSYS4;
    case Category::N: return tlbSYS2;
    case Category::O: return tlbSYS5;
    case Category::X: return tlbSYS3;
    case Category::Y: return tlbSYS6;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------

void Tfrm_sys_main::FormShow()
{
    RefreshCaptions();

    Panel1->setAutoFillBackground(true);
    Panel2->setAutoFillBackground(true);

    // A third and a sixth of the bar; the widths stay when the window is resized later.
    int width = stbMain->width();
    if (isMaximized() && screen())
        width = qMax(width, screen()->availableGeometry().width());
    stbMain->setPanelWidth(0, width / 3);
    stbMain->setPanelWidth(1, width / 6);
    stbMain->setPanelText(1, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    stbMain->setPanelText(2, Globals().CurUserName);

    UpdateCommands();

    // Shown again after "消除背景" (a re-login): the design picture comes back.
    if (!imgBg->hasPicture())
        imgBg->setPicture(BuiltinPictures::background());
    const QString defaultPicture = Globals().AppDir + QStringLiteral("/背景.jpg");
    if (edBgImage->text().isEmpty() && !Globals().AppDir.isEmpty() && QFileInfo::exists(defaultPicture))
        loadBackground(defaultPicture);
    if (!edBgImage->text().isEmpty() && QFileInfo::exists(edBgImage->text()))
        loadBackground(edBgImage->text());
}

bool Tfrm_sys_main::FormCloseQuery()
{
    return Confirm(QStringLiteral("确认要退出系统吗?"));
}

void Tfrm_sys_main::FormClose()
{
    TerminateApplication();
}

bool Tfrm_sys_main::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnlClient && event->type() == QEvent::Resize && Panel1->isVisible())
        placePanel1();
    return Tfrm_base_form::eventFilter(watched, event);
}

void Tfrm_sys_main::RefreshCaptions()
{
    const AppGlobals &g = Globals();
    setWindowTitle(g.SysTitle);
    SetApplicationTitle(g.SysTitle);
    for (Category c : kAllCategories)
        categoryButton(c)->setText(g.ModuleName[std::size_t(c)]);
}

void Tfrm_sys_main::UpdateCommands()
{
    const AppGlobals &g = Globals();
    mnuUser->setEnabled(g.CurUserID == QLatin1String("0000"));
    const UserRights &r = g.UserRights;
    const std::pair<Category, int> flags[] = {{Category::W, r.irw}, {Category::Z, r.irz}, {Category::N, r.irn},
                                              {Category::O, r.iro}, {Category::X, r.irx}, {Category::Y, r.iry}};
    for (const auto &[c, flag] : flags) {
        categoryButton(c)->setEnabled(flag != 0);
        categoryButton(c)->setVisible(flag != 0);
    }
}

void Tfrm_sys_main::tlbSYSClick(Category c)
{
    ShowCategoryWindow(c, this);
}

void Tfrm_sys_main::mnuSetSYSNAMEClick()
{
    const QPalette standard = QApplication::palette();
    ShowSysNameDialog(toWinColor(standard.color(QPalette::Button)), toWinColor(standard.color(QPalette::Base)));

    AppGlobals &g = Globals();
    struct Name {
        QString key;
        QString defaultValue;
        QString *member;
    };
    const Name names[] = {
        {QStringLiteral("D_SYS"), DefaultSysTitle(), &g.SysTitle},
        {QStringLiteral("Z_MOD"), DefaultModuleName(Category::Z), &g.ModuleName[std::size_t(Category::Z)]},
        {QStringLiteral("W_MOD"), DefaultModuleName(Category::W), &g.ModuleName[std::size_t(Category::W)]},
        {QStringLiteral("X_MOD"), DefaultModuleName(Category::X), &g.ModuleName[std::size_t(Category::X)]},
        {QStringLiteral("Y_MOD"), DefaultModuleName(Category::Y), &g.ModuleName[std::size_t(Category::Y)]},
        {QStringLiteral("N_MOD"), DefaultModuleName(Category::N), &g.ModuleName[std::size_t(Category::N)]},
        {QStringLiteral("O_MOD"), DefaultModuleName(Category::O), &g.ModuleName[std::size_t(Category::O)]},
    };
    for (const Name &name : names) {
        OpenQuery(*Qry, QStringLiteral("select SVALUE from S_SET where SNAME='%1'").arg(name.key));
        if (Qry->isActive() && !Qry->eof()) {
            *name.member = Qry->field(0).asString();
        } else {
            *name.member = name.defaultValue;
            ExecQuery(*Qry,
                      QStringLiteral("insert into S_SET(SNAME,SVALUE) VALUES('%1','%2')").arg(name.key, name.defaultValue));
        }
    }
    Qry->close();
    for (Category c : kAllCategories)
        g.CategoryTitle[std::size_t(c)] = g.SysTitle;
    RefreshCaptions();
}

void Tfrm_sys_main::mnuBakClick()
{
    ShowBackupHelp();
}

void Tfrm_sys_main::mnuUserClick()
{
    ShowUsers(edtColorbg1->color(), edtColorbg2->color());
}

void Tfrm_sys_main::mnuPassWordClick()
{
    ShowChangePassword();
}

void Tfrm_sys_main::mnuSysSetClick()
{
    ShowMainUISettings(pnlToolBar, edtColorS, edtColorbg1, edtColorbg2);
    // The two button rows are transparent and show the panel's colour.
    pnlToolBar->setColor(edtColorbg1->color());
}

void Tfrm_sys_main::mnuBgsetClick()
{
    placePanel1();
    Panel1->show();
    Panel1->raise();
}

void Tfrm_sys_main::placePanel1()
{
    const QRect area = pnlClient->contentsRect();
    Panel1->move(area.left() + qMax(0, (area.width() - Panel1->width()) / 2),
                 area.top() + qMax(0, (area.height() - Panel1->height()) / 2));
}

void Tfrm_sys_main::mnuexitClick()
{
    if (Confirm(QStringLiteral("确认要退出系统吗?")))
        TerminateApplication();
}

void Tfrm_sys_main::mnuAboutClick()
{
    ShowAbout();
}

void Tfrm_sys_main::tlb3Click()
{
    hide();
    {
        Tfrm_sys_login login;
        login.exec();
    }
    if (ApplicationTerminated())
        return;
    // Showing again reads the stored layout back and runs FormShow for the new user.
    show();
}

void Tfrm_sys_main::btnBrowseClick()
{
    odlg1->initialDir = Globals().AppDir;
    if (odlg1->execute(this))
        edBgImage->setText(odlg1->fileName());
}

void Tfrm_sys_main::btnApplyClick()
{
    if (!edBgImage->text().isEmpty() && QFileInfo::exists(edBgImage->text()))
        loadBackground(edBgImage->text());
}

void Tfrm_sys_main::btnClearClick()
{
    edBgImage->clear();
    imgBg->clearPicture();
}

void Tfrm_sys_main::btnCloseClick()
{
    Panel1->hide();
    btnApplyClick();
}

void Tfrm_sys_main::loadBackground(const QString &path)
{
    try {
        imgBg->setPicture(LoadPictureFile(path));
    } catch (...) {
        ReportEscapedException(std::current_exception());
    }
}
