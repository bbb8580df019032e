/*
 * Turns a role word into a picture through a table that gives each role its theme names and one
 * standard picture of the widget style. AppIcon tries the names in order, falls back on the style
 * and keeps the result for the rest of the run. InitAppIcons therefore belongs before the first
 * AppIcon call: a fallback chosen under another theme would stay in the cache.
 */
#include "app_icons.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QStyle>

namespace {

// The names are tried from first to last, and the fallback counts only when none of them gives a
// picture.
struct IconChoice {
    QStringList themeNames;
    QStyle::StandardPixmap fallback;
};

// Built at the first call and shared by the later ones. Roles may have the same fallback: save,
// export and saveas all end at SP_DialogSaveButton, so they look alike when the theme has none of
// their names.
const QHash<QString, IconChoice> &choices()
{
    static const QHash<QString, IconChoice> map = {
        {"add", {{"list-add", "document-new"}, QStyle::SP_FileIcon}},
        {"edit", {{"document-edit", "edit-entry"}, QStyle::SP_FileDialogDetailedView}},
        {"delete", {{"edit-delete", "list-remove"}, QStyle::SP_TrashIcon}},
        {"save", {{"document-save"}, QStyle::SP_DialogSaveButton}},
        {"undo", {{"edit-undo"}, QStyle::SP_ArrowBack}},
        {"close", {{"window-close", "dialog-close"}, QStyle::SP_DialogCloseButton}},
        {"print", {{"document-print"}, QStyle::SP_FileDialogContentsView}},
        {"export", {{"document-export", "x-office-spreadsheet"}, QStyle::SP_DialogSaveButton}},
        {"settings", {{"configure", "preferences-system"}, QStyle::SP_FileDialogListView}},
        {"help", {{"help-contents", "help-browser"}, QStyle::SP_DialogHelpButton}},
        {"query", {{"edit-find", "system-search"}, QStyle::SP_FileDialogContentsView}},
        {"clear", {{"edit-clear", "edit-clear-all"}, QStyle::SP_DialogResetButton}},
        {"refresh", {{"view-refresh"}, QStyle::SP_BrowserReload}},
        {"attach", {{"mail-attachment"}, QStyle::SP_FileLinkIcon}},
        {"scan", {{"scanner"}, QStyle::SP_DriveCDIcon}},
        {"open", {{"document-open"}, QStyle::SP_DialogOpenButton}},
        {"saveas", {{"document-save-as"}, QStyle::SP_DialogSaveButton}},
        {"lend", {{"go-next", "mail-send"}, QStyle::SP_ArrowForward}},
        {"return", {{"go-previous", "mail-receive"}, QStyle::SP_ArrowBack}},
        {"history", {{"view-history", "document-open-recent"}, QStyle::SP_FileDialogInfoView}},
        {"import", {{"document-import"}, QStyle::SP_DialogOpenButton}},
        {"statistics", {{"office-chart-bar", "view-statistics"}, QStyle::SP_FileDialogDetailedView}},
        {"folder", {{"folder"}, QStyle::SP_DirClosedIcon}},
        {"folder-open", {{"folder-open"}, QStyle::SP_DirOpenIcon}},
        {"document", {{"text-x-generic", "document-new"}, QStyle::SP_FileIcon}},
        {"user", {{"system-users", "user-identity"}, QStyle::SP_DirHomeIcon}},
        {"password", {{"dialog-password", "password-copy"}, QStyle::SP_MessageBoxWarning}},
        {"backup", {{"document-save-all", "drive-harddisk"}, QStyle::SP_DriveHDIcon}},
        {"about", {{"help-about"}, QStyle::SP_MessageBoxInformation}},
        {"exit", {{"application-exit", "system-shutdown"}, QStyle::SP_DialogCloseButton}},
        {"logout", {{"system-log-out", "system-switch-user"}, QStyle::SP_BrowserStop}},
        {"picture", {{"image-x-generic", "viewimage"}, QStyle::SP_DesktopIcon}},
        {"colors", {{"preferences-desktop-color", "color-management"}, QStyle::SP_DesktopIcon}},
        {"tree", {{"view-list-tree"}, QStyle::SP_DirIcon}},
        {"up", {{"go-up", "arrow-up"}, QStyle::SP_ArrowUp}},
        {"down", {{"go-down", "arrow-down"}, QStyle::SP_ArrowDown}},
        {"first", {{"go-first"}, QStyle::SP_MediaSkipBackward}},
        {"prior", {{"go-previous"}, QStyle::SP_MediaSeekBackward}},
        {"next", {{"go-next"}, QStyle::SP_MediaSeekForward}},
        {"last", {{"go-last"}, QStyle::SP_MediaSkipForward}},
        {"zoom-in", {{"zoom-in"}, QStyle::SP_ArrowUp}},
        {"zoom-out", {{"zoom-out"}, QStyle::SP_ArrowDown}},
        {"zoom-original", {{"zoom-original", "zoom-fit-best"}, QStyle::SP_BrowserReload}},
    };
    return map;
}

} // namespace

// Only the theme's folder under /usr/share/icons is looked for, and the first one found wins. With
// neither there, the theme Qt already uses stays in force.
void InitAppIcons()
{
    for (const char *theme : {"breeze", "Adwaita"}) {
        if (QDir(QStringLiteral("/usr/share/icons/") + QLatin1String(theme)).exists()) {
            QIcon::setThemeName(QLatin1String(theme));
            return;
        }
    }
}

// A role that is not in the table gives a null icon, which is cached like a found one, so the
// table is searched once per role.
QIcon AppIcon(const QString &role)
{
    static QHash<QString, QIcon> cache;
    const auto cached = cache.constFind(role);
    if (cached != cache.cend())
        return cached.value();
    QIcon icon;
    const auto it = choices().constFind(role);
    if (it != choices().cend()) {
        // For "edit", document-edit is tried first and edit-entry only if that is null;
        // SP_FileDialogDetailedView stands in when both are.
        for (const QString &name : it->themeNames) {
            icon = QIcon::fromTheme(name);
            if (!icon.isNull())
                break;
        }
        // The style is reached through the application object, so without one the icon stays null.
        if (icon.isNull() && qApp)
            icon = qApp->style()->standardIcon(it->fallback);
    }
    cache.insert(role, icon);
    return icon;
}
