// The category window's naming and print-name commands: the dialog, then the rows read back
// into the global state (a missing row inserted with its default) and the window refreshed.

#include "category_window.h"
#include "naming_dialogs.h"

#include "core/base_dm.h"
#include "core/base_func.h"
#include "db/db_error.h"
#include "db/query.h"

namespace {

// The naming command's own default title: W's differs from the start-up default.
QString namingTitleDefault(Category c)
{
    return c == Category::W ? QStringLiteral("沐衡文书档案管理系统V13.0") : DefaultCategoryTitle(c);
}

} // namespace

bool CategoryWindow::ReadSetting(const QString &key, const QString &defaultValue, QString &value)
{
    // A failed read is shown and ends the command: the row may well be there.
    if (!OpenQuery(*Qry, QStringLiteral("select SVALUE from S_SET where SNAME=:key"), {{QStringLiteral("key"), key}}))
        return false;
    if (!Qry->eof()) {
        value = Qry->field(0).asString();
        Qry->close();
        return true;
    }
    Qry->close();
    try {
        ExecQuery(*Qry, QStringLiteral("insert into S_SET(SNAME,SVALUE) values(:key,:value)"),
                  {{QStringLiteral("key"), key}, {QStringLiteral("value"), defaultValue}});
    } catch (const db::DbError &) {
        return false; // shown
    }
    value = defaultValue;
    return true;
}

void CategoryWindow::actSetSysnameExecute()
{
    if (!granted(actSetSysname))
        return;
    ShowSysNameForm(m_category, themeFormColor(), themeControlColor());

    AppGlobals &g = Globals();
    const std::size_t i = std::size_t(m_category);
    const QString p = categoryPrefix(m_category);
    QString title, module;
    if (!ReadSetting(p + QStringLiteral("_SYS"), namingTitleDefault(m_category), title))
        return;
    g.CategoryTitle[i] = title;
    if (!ReadSetting(p + QStringLiteral("_MOD"), DefaultModuleName(m_category), module))
        return;
    g.ModuleName[i] = module;
    ApplyWindowTitle();
}

void CategoryWindow::actPrintTableExecute()
{
    if (!granted(actPrintTable))
        return;
    Tfrm_base_dbsingle::actPrintTableExecute(); // a pending edit of Qry1 is settled first
    ShowPrintNameForm(m_category, themeFormColor(), themeControlColor());

    auto &names = Globals().PrintNames[std::size_t(m_category)];
    const QString p = categoryPrefix(m_category);
    for (int k = 1; k <= 8; ++k) {
        QString name;
        if (!ReadSetting(p + QStringLiteral("_PRINT%1").arg(k), DefaultPrintName(m_category, k), name))
            return;
        names[std::size_t(k - 1)] = name;
    }
    ApplyUserRights();
}
