#pragma once

#include <QChar>
#include <QString>
#include <array>

// The archive categories, in the order every per-category member is kept.
enum class Category { Z = 0, W, X, Y, N, O };
constexpr int kCategoryCount = 6;
constexpr std::array<Category, kCategoryCount> kAllCategories = {Category::Z, Category::W, Category::X,
                                                                 Category::Y, Category::N, Category::O};

QChar categoryPrefix(Category c);
// -1 when the letter names no category.
int categoryIndex(QChar prefix);
inline int categoryIndex(Category c) { return int(c); }
bool isTwoLevel(Category c);

// The 38 generic columns of a level ('A' or 'B') in caption order: S01..S15, S50, I01..I04,
// F01..F04, C01..C10, D01..D04.
constexpr int kGenericColumnCount = 38;
QString genericColumnName(QChar level, int index);
// Index 0..37 of a generic column name (exact letter case), or -1.
int genericColumnIndex(QChar level, const QString &name);

struct TreeLevelDef {
    QString Field;     // generic column shown at the level, e.g. "AS03"
    QString FieldType; // its type letter: "S", "I", "F", "C" or "D"
};

// The record hung on every navigation-tree node.
struct TGRec {
    QString Value1, Value2, Value3, Value4, Value5;
};

struct UserRights {
    int irn = 0, iro = 0, irw = 0, irx = 0, iry = 0, irz = 0;
    int iradd = 0, irdel = 0, iredit = 0, irborrow = 0, irbin = 0, irprint = 0, irinput = 0, irexport = 0,
        irbatch = 0, irset = 0, ir1 = 0, ir2 = 0, ir3 = 0, ir4 = 0;
};

struct CategoryCache {
    QString UploadDir;
    QString OrderBy;
    QString OrderByB;  // two-level categories only
    QString OrderByAB; // two-level categories only
    std::array<TreeLevelDef, 5> TreeLevels;
    std::array<QString, kGenericColumnCount> Captions;
    std::array<QString, kGenericColumnCount> CaptionsB; // two-level categories only
};

// The one process-wide state: settings, metadata caches, paths, the logged-in user.
class AppGlobals {
public:
    static AppGlobals &instance();
    AppGlobals(const AppGlobals &) = delete;
    AppGlobals &operator=(const AppGlobals &) = delete;

    // Back to the state before the start-up loading (every text empty, every number 0).
    void reset();

    QString SysFontName;
    int SysFontSize = 0;
    std::array<QString, kCategoryCount> CategoryTitle;
    std::array<QString, kCategoryCount> ModuleName;
    QString SysTitle;
    std::array<std::array<QString, 8>, kCategoryCount> PrintNames;
    std::array<bool, kCategoryCount> ClassMode{};
    std::array<QString, kCategoryCount> AllowedClassCodes;
    // The classification node clicked last, and the category it was clicked in: another
    // category treats it as empty.
    QString CurAS15;
    QString CurAS15Code;
    int CurAS15Category = -1;
    QString AppDir;
    QString HelpPath;
    QString UiIniPath;
    QString CurUserID;
    QString CurUserName;
    // The logged-in user's stored password hash (never a clear password).
    QString CurUserPassword;
    QString DbMode;
    ::UserRights UserRights;
    std::array<CategoryCache, kCategoryCount> Cache;

    CategoryCache &cache(Category c) { return Cache[std::size_t(c)]; }
    // CurAS15 and CurAS15Code as seen from a window of the given category.
    QString curAS15For(Category c) const;
    QString curAS15CodeFor(Category c) const;
    // No classification node clicked: "清除条件", and every login, so that a user never starts
    // from another user's class.
    void clearCurrentClass();

private:
    AppGlobals() = default;
};

inline AppGlobals &Globals() { return AppGlobals::instance(); }
