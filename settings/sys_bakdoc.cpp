/*
 * Shows a fixed help text about backup and restore, filled with the paths of the running
 * installation. The constructor builds the memo and calls FormCreate, which joins the lines from
 * instructionLines. ShowBackupHelp runs the dialog modally, with or without the opener's colours.
 */
#include "sys_bakdoc.h"

#include "core/base_var.h"
#include "core/settings_services.h"
#include "core/win_color.h"
#include "db/database_key.h"

#include <QApplication>
#include <QVBoxLayout>

Tfrm_sys_bakdoc::Tfrm_sys_bakdoc(QWidget *parent) : Tfrm_base_dbform(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_bakdoc"));
    setWindowTitle(QStringLiteral("备份与恢复数据"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);

    Memo1 = new PlainTextBox(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFixedSize(745, 393);
    // The button-face colour unless the opener gives another.
    QPalette p = Memo1->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
    Memo1->setPalette(p);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 18, 24);
    layout->addWidget(Memo1);
    // The window is the memo plus the layout margins: 745 + 16 + 18 = 779 wide and 393 + 16 + 24 =
    // 433 high. A change to one of these figures needs the matching change here.
    setFixedSize(779, 433);

    // Must come after Memo1 exists, since it writes into it.
    FormCreate();
}

void Tfrm_sys_bakdoc::FormCreate()
{
    Memo1->clear();
    Memo1->setPlainText(instructionLines().join(QLatin1Char('\n')));
}

void Tfrm_sys_bakdoc::setMemoColor(int bgr)
{
    QPalette p = Memo1->palette();
    p.setColor(QPalette::Base, fromWinColor(bgr));
    Memo1->setPalette(p);
}

// Being static and reading only the global state, the text can be had without opening a dialog.
// The key file name and the name of the environment setting come from DatabaseKey, so they follow
// any change there. The database name is written out here and has to match the one DatabaseBuilder
// uses.
QStringList Tfrm_sys_bakdoc::instructionLines()
{
    const AppGlobals &g = Globals();
    const QString folder = g.AppDir;
    const QString keyFile = folder + QLatin1Char('/') + db::DatabaseKey::fileName();
    const QString keySetting = QString::fromLatin1(db::DatabaseKey::environmentVariable());
    // Each comma ends one displayed line; pieces joined with + form a single line, and an empty
    // QString gives a blank one.
    return {
        QStringLiteral("〖说明〗"),
        QStringLiteral(" 系统是绿色软件,系统文件夹复制到其它装有同样运行库的Linux计算机上就能运行。"),
        QString(),
        QStringLiteral("〖备份〗"),
        QStringLiteral(" 退出系统后，把当前系统文件夹") + folder,
        QStringLiteral(" 复制到其它计算机、优盘，或刻录到光盘，最好记录个备份日期。"),
        QString(),
        QStringLiteral("〖恢复〗"),
        QStringLiteral(" 把备份好的系统文件夹复制过来即可，覆盖时先要对原系统文件夹作个一个备份"),
        QString(),
        QStringLiteral("〖提示〗"),
        QStringLiteral(" ") + folder + QStringLiteral("/tolm为系统运行文件, 可桌面上作个快捷方式。"),
        QStringLiteral(" ") + folder + QStringLiteral("/data130.dbf为系统数据库文件。"),
        QStringLiteral(" ") + keyFile
            + QStringLiteral("为数据库密钥文件，无此文件数据库无法打开，须随文件夹复制并妥善保管。"),
        QStringLiteral(" 此密钥文件不可外传，须仅所有者可读写(chmod 600)，否则系统拒绝打开数据库。"),
        QStringLiteral(" 若密钥由") + keySetting
            + QStringLiteral("设置提供而不在系统文件夹中，恢复后须同样提供此设置。"),
        QStringLiteral(" ") + folder + QStringLiteral("/*_UPFILE目录为系统附件存放文件夹。"),
        QStringLiteral(" ") + g.UiIniPath + QStringLiteral("为界面设置文件，删除此文件可初始化系统界面。"),
        QStringLiteral(" 更多问题可联系我们！"),
    };
}

// ---------------------------------------------------------------------------------------

int ShowBackupHelp()
{
    Tfrm_sys_bakdoc dialog;
    return dialog.exec();
}

int ShowBackupHelp(int formColor, int memoColor)
{
    Tfrm_sys_bakdoc dialog;
    // Both colours are set before exec, so the dialog first appears in them; the memo colour
    // replaces the constructor's default.
    dialog.setFormColor(formColor);
    dialog.setMemoColor(memoColor);
    return dialog.exec();
}
