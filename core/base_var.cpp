/*
 * Converts categories to letters and generic column names to indices and back, and holds the
 * process-wide settings. Both column functions walk the same group table, so a name and its index
 * stay inverse to each other. The class getters compare the stored category with the caller's,
 * which makes a click in one category read as empty in another.
 */
#include "base_var.h"

namespace {
// Indexed by the enum's value, so the letters must stay in the order of Category.
const char kPrefixes[kCategoryCount] = {'Z', 'W', 'X', 'Y', 'N', 'O'};

struct ColumnGroup {
    char type;
    int first;
    int count;
};
// S01..S15, S50, I01..I04, F01..F04, C01..C10, D01..D04
const ColumnGroup kGroups[] = {{'S', 1, 15}, {'S', 50, 1}, {'I', 1, 4}, {'F', 1, 4}, {'C', 1, 10}, {'D', 1, 4}};
} // namespace

QChar categoryPrefix(Category c)
{
    return QLatin1Char(kPrefixes[int(c)]);
}

int categoryIndex(QChar prefix)
{
    for (int i = 0; i < kCategoryCount; ++i)
        if (prefix == QLatin1Char(kPrefixes[i]))
            return i;
    return -1;
}

bool isTwoLevel(Category c)
{
    return c == Category::N || c == Category::O;
}

QString genericColumnName(QChar level, int index)
{
    int i = index;
    for (const ColumnGroup &g : kGroups) {
        if (i < g.count)
            return QString(level) + QLatin1Char(g.type) + QStringLiteral("%1").arg(g.first + i, 2, 10, QLatin1Char('0'));
        i -= g.count;
    }
    return QString();
}

int genericColumnIndex(QChar level, const QString &name)
{
    // Read straight from the name (level, type letter, two digits): the start-up matches
    // every column definition against these names.
    if (name.size() != 4 || name.at(0) != level)
        return -1;
    const char16_t tens = name.at(2).unicode();
    const char16_t ones = name.at(3).unicode();
    if (tens < u'0' || tens > u'9' || ones < u'0' || ones > u'9')
        return -1;
    const int number = (tens - u'0') * 10 + (ones - u'0');
    int index = 0;
    // "AF02" passes S, S50 and I (15 + 1 + 4 = 20) and gives 20 + 2 - 1 = 21.
    for (const ColumnGroup &g : kGroups) {
        if (name.at(1) == QLatin1Char(g.type) && number >= g.first && number < g.first + g.count)
            return index + number - g.first;
        index += g.count;
    }
    return -1;
}

AppGlobals &AppGlobals::instance()
{
    static AppGlobals globals;
    return globals;
}

void AppGlobals::reset()
{
    SysFontName.clear();
    SysFontSize = 0;
    CategoryTitle = {};
    ModuleName = {};
    SysTitle.clear();
    PrintNames = {};
    ClassMode = {};
    AllowedClassCodes = {};
    clearCurrentClass();
    AppDir.clear();
    HelpPath.clear();
    UiIniPath.clear();
    CurUserID.clear();
    CurUserName.clear();
    CurUserPassword.clear();
    DbMode.clear();
    // The member hides the type of the same name, hence the leading "::".
    UserRights = ::UserRights();
    Cache = {};
}

QString AppGlobals::curAS15For(Category c) const
{
    return CurAS15Category == int(c) ? CurAS15 : QString();
}

QString AppGlobals::curAS15CodeFor(Category c) const
{
    return CurAS15Category == int(c) ? CurAS15Code : QString();
}

void AppGlobals::clearCurrentClass()
{
    CurAS15.clear();
    CurAS15Code.clear();
    // -1 equals no category, so both getters return empty text.
    CurAS15Category = -1;
}
