#include "base_dm.h"

#include "base_func.h"
#include "base_var.h"
#include "db/database_key.h"
#include "db/db_error.h"
#include "db/guarded_files.h"
#include "widgets/file_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <algorithm>
#include <exception>
#include <future>

Tfrm_base_dm *frm_base_dm = nullptr;

namespace {

struct SettingDef {
    QString key;
    QString defaultValue;
};

const QString kSingleLevelPrints[8] = {
    QStringLiteral("收文处理单打印"), QStringLiteral("发文处理单打印"), QStringLiteral("归档文件目录打印"),
    QStringLiteral("归档文件目录打印(2015版)"), QStringLiteral("归档文件目录封面打印"), QStringLiteral("打印六"),
    QStringLiteral("打印七"), QStringLiteral("打印八")};
const QString kTwoLevelPrints[8] = {QStringLiteral("卷内目录一打印"), QStringLiteral("卷内目录二打印"),
                                    QStringLiteral("案卷封面打印"), QStringLiteral("一维码打印"),
                                    QStringLiteral("二维码打印"), QString(), QString(), QString()};

} // namespace

QString DefaultCategoryTitle(Category c)
{
    switch (c) {
    case Category::Z: return QStringLiteral("沐衡rizurizeZ12.0");
    case Category::W: return QStringLiteral("沐衡文书档案管理系统V12.0");
    case Category::X: return QStringLiteral("沐衡会计档案管理系统V12.0");
    case Category::Y: return QStringLiteral("沐衡其它档案管理系统V12.0");
    case Category::N: return QStringLiteral("沐衡科技档案管理系统V12.0");
    case Category::O: return QStringLiteral("沐衡工程项目档案管理系统V12.0");
    }
    return QString();
}

QString DefaultPrintName(Category c, int k)
{
    if (k < 1 || k > 8)
        return QString();
    return (isTwoLevel(c) ? kTwoLevelPrints : kSingleLevelPrints)[k - 1];
}

QString DefaultModuleName(Category c)
{
    switch (c) {
    case Category::Z: return QStringLiteral("文件档案管理");
    case Category::W: return QStringLiteral("文书档案管理");
    case Category::X: return QStringLiteral("会计档案管理");
    case Category::Y: return QStringLiteral("其它档案管理");
    case Category::N: return QStringLiteral("科技档案管理");
    case Category::O: return QStringLiteral("工程项目档案管理");
    }
    return QString();
}

QString NetworkFolderWarning(const QString &appDir)
{
    return QStringLiteral("程序文件夹 %1 在网络文件系统(共享文件夹)上。\n"
                          "请不要在几台计算机上同时使用这个程序文件夹,否则数据库可能损坏;"
                          "最好把程序文件夹放在本机磁盘上。")
        .arg(QDir::toNativeSeparators(appDir));
}

QString DefaultSysFontName()
{
    return QStringLiteral("宋体");
}

QString DefaultSysTitle()
{
    return QStringLiteral("沐衡综合档案管理系统V13.0");
}

Tfrm_base_dm::Tfrm_base_dm(const QString &appDir, QObject *parent)
    : QObject(parent), Qry(&conPublic), m_appDir(appDir)
{
    frm_base_dm = this;
}

Tfrm_base_dm::~Tfrm_base_dm()
{
    Qry.close();
    db::GuardedFiles::release(this);
    if (frm_base_dm == this)
        frm_base_dm = nullptr;
}

QStringList Tfrm_base_dm::settingKeys()
{
    QStringList keys = {QStringLiteral("SYSFONTNAME"), QStringLiteral("SYSFONTSIZE"), QStringLiteral("D_SYS")};
    for (Category c : kAllCategories) {
        const QString p = categoryPrefix(c);
        keys << p + QStringLiteral("_SYS") << p + QStringLiteral("_MOD");
        for (int i = 1; i <= 8; ++i)
            keys << p + QStringLiteral("_PRINT%1").arg(i);
    }
    return keys;
}

void Tfrm_base_dm::DataModuleCreate()
{
    AppGlobals &g = Globals();
    g.DbMode = QStringLiteral("0");
    for (Category c : kAllCategories)
        g.ClassMode[std::size_t(c)] = c == Category::Z || c == Category::Y || c == Category::O;
    // Dates are shown and read as "yyyy-mm-dd" everywhere (the data layer's format).
    const QString dir = m_appDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_appDir;
    g.AppDir = QDir::cleanPath(dir);
    g.HelpPath = g.AppDir + QStringLiteral("/tolm130.doc");
    g.UiIniPath = g.AppDir + QStringLiteral("/tolm130.ini");

    const QString path = g.AppDir + QStringLiteral("/data130.dbf");
    // The file dialogs refuse the open database's files with the program's own warning box.
    SetFileChoiceWarning([](const QString &text) { ShowWarning(text); });
    m_openFailure.clear();
    try {
        openDatabase(path);
    } catch (const db::DbError &e) {
        m_openFailure = e.message();
        throw;
    }
    if (conPublic.isOnNetworkFileSystem())
        ShowWarning(NetworkFolderWarning(g.AppDir));

    loadCategoryCaches();
    loadSettings();
    for (Category c : kAllCategories)
        g.CategoryTitle[std::size_t(c)] = g.SysTitle;
}

void Tfrm_base_dm::openDatabase(const QString &path)
{
    const AppGlobals &g = Globals();
    if (m_whileOpening) {
        // The connection is handed over only when the opening has ended; its error is
        // raised here as it would be without the thread. The key setting is read here: reading
        // a key from the environment removes it from the environment, which must not change
        // while the other work (the fonts' lookup) reads it.
        std::exception_ptr keyError;
        db::DatabaseKey::Setting key;
        try {
            key = db::DatabaseKey::load(g.AppDir);
        } catch (...) {
            keyError = std::current_exception();
        }
        std::future<void> opening = std::async(std::launch::async, [this, path, dir = g.AppDir, key, keyError] {
            if (keyError)
                std::rethrow_exception(keyError);
            db::OpenKeyedDatabase(conPublic, path, dir, key, QStringLiteral("s_user"));
        });
        m_whileOpening();
        opening.get();
    } else {
        db::OpenKeyedDatabase(conPublic, path, g.AppDir, QStringLiteral("s_user"));
    }
}

void Tfrm_base_dm::loadCategoryCaches()
{
    AppGlobals &g = Globals();
    QStringList uploadDirs;
    for (Category c : kAllCategories) {
        CategoryCache &cache = g.cache(c);
        const QString p = categoryPrefix(c);
        const QString table = p + QStringLiteral("_A");
        cache.UploadDir = g.AppDir + QStringLiteral("/%1_UPFILE").arg(p);
        uploadDirs << cache.UploadDir;
        cache.OrderBy = BuildOrderBy(Qry, table);
        if (isTwoLevel(c)) {
            cache.OrderByB = BuildOrderBy(Qry, p + QStringLiteral("_B"));
            cache.OrderByAB = BuildOrderBy(Qry, p + QStringLiteral("_AB"));
        }

        LoadTreeLevels(Qry, c);

        auto loadCaptions = [this](const QString &tableCode, QChar level,
                                   std::array<QString, kGenericColumnCount> &captions) {
            OpenQuery(Qry, QStringLiteral("select SFIELD,SFIELDNAME1 from S_FIELD where stable='%1'").arg(tableCode));
            for (; Qry.isActive() && !Qry.eof(); Qry.next()) {
                const int i = genericColumnIndex(level, Qry.field(0).asString());
                if (i >= 0)
                    captions[std::size_t(i)] = Qry.field(1).asString();
            }
        };
        loadCaptions(table, QLatin1Char('A'), cache.Captions);
        if (isTwoLevel(c))
            loadCaptions(p + QStringLiteral("_B"), QLatin1Char('B'), cache.CaptionsB);
    }
    Qry.close();
    // The stored attachments are the archive's as its database is: no save may replace one.
    db::GuardedFiles::release(this);
    db::GuardedFiles::guardFolders(this, uploadDirs);
}

void LoadTreeLevels(db::Query &query, Category c)
{
    CategoryCache &cache = Globals().cache(c);
    for (TreeLevelDef &level : cache.TreeLevels)
        level = TreeLevelDef();
    const QString table = QString(categoryPrefix(c)) + QStringLiteral("_A");
    OpenQuery(query, QStringLiteral("select a.INO,a.SFIELD,b.SFIELDTYPE from S_TREE a, S_FIELD b "
                                    "where a.SFIELD=b.SFIELD and a.STABLE='%1' and b.stable='%1'")
                         .arg(table));
    for (; query.isActive() && !query.eof(); query.next()) {
        bool ok = false;
        const int level = query.field(0).asString().trimmed().toInt(&ok);
        if (!ok || level < 1 || level > 5)
            continue;
        cache.TreeLevels[std::size_t(level - 1)].Field = query.field(1).asString();
        cache.TreeLevels[std::size_t(level - 1)].FieldType = query.field(2).asString();
    }
    query.close();
}

QString Tfrm_base_dm::readSetting(const QString &key, const QString &defaultValue, bool numeric)
{
    OpenQuery(Qry, QStringLiteral("select SVALUE from S_SET where SNAME='%1'").arg(key));
    if (Qry.isActive() && !Qry.eof())
        return Qry.field(0).asString();
    const QString value = numeric ? defaultValue : QStringLiteral("'%1'").arg(defaultValue);
    ExecQuery(Qry, QStringLiteral("insert into S_SET(SNAME,SVALUE) VALUES('%1',%2)").arg(key, value));
    return defaultValue;
}

void Tfrm_base_dm::loadSettings()
{
    AppGlobals &g = Globals();
    g.SysFontName = readSetting(QStringLiteral("SYSFONTNAME"), DefaultSysFontName(), false);
    const QString size = readSetting(QStringLiteral("SYSFONTSIZE"), QString::number(kDefaultSysFontSize), true);
    bool ok = false;
    const int points = size.trimmed().toInt(&ok);
    if (!ok)
        throw db::DbError(QStringLiteral("'%1' 不是有效的整数值").arg(size));
    g.SysFontSize = std::clamp(points, kMinSysFontSize, kMaxSysFontSize);
    g.SysTitle = readSetting(QStringLiteral("D_SYS"), DefaultSysTitle(), false);
    for (Category c : kAllCategories) {
        const std::size_t i = std::size_t(c);
        const QString p = categoryPrefix(c);
        g.CategoryTitle[i] = readSetting(p + QStringLiteral("_SYS"), DefaultCategoryTitle(c), false);
        g.ModuleName[i] = readSetting(p + QStringLiteral("_MOD"), DefaultModuleName(c), false);
        SetApplicationTitle(g.CategoryTitle[i]);
        const QString *defaults = isTwoLevel(c) ? kTwoLevelPrints : kSingleLevelPrints;
        for (int n = 0; n < 8; ++n)
            g.PrintNames[i][std::size_t(n)] =
                readSetting(p + QStringLiteral("_PRINT%1").arg(n + 1), defaults[n], false);
    }
    Qry.close();
}
