#include "opener_look.h"

#include "core/base_var.h"
#include "widgets/dbgrid.h"

#include <QFile>
#include <QTest>

std::unique_ptr<CategoryWindow> ShowCategoryWindowWithLook(Category category, const QColor &oddRows)
{
    std::unique_ptr<CategoryWindow> window(CreateCategoryWindow(category));
    window->setPanelScreenWidth(1366);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    DbGrid *look = window->dbgrid1;
    look->setFooterRowCount(1);
    look->setSumListActive(true);
    look->setOddRowColor(oddRows);
    return window;
}

TakenLook TakenLookOf(const DbGrid *grid)
{
    return {grid->sumListActive(), grid->footerRowCount(), grid->oddRowColor()};
}

QString StoredLayoutSection(const QString &section)
{
    QFile ini(Globals().UiIniPath);
    if (!ini.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(ini.readAll());
    const qsizetype start = text.indexOf(QLatin1Char('[') + section + QLatin1Char(']'));
    if (start < 0)
        return QString();
    return text.mid(start, text.indexOf(QStringLiteral("\n["), start + 1) - start);
}
