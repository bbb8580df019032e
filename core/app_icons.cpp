#include "app_icons.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QPainter>
#include <QPolygonF>
#include <QStyle>

namespace {

struct IconChoice {
    QStringList themeNames;
    QStyle::StandardPixmap fallback;
};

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

// Icons drawn here for commands whose theme or style pictures read as error signs (a red
// lifebuoy for help, a warning triangle for the password, a stop sign for logging out).
QPixmap drawnIcon(const QString &role, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    const QColor blue(0x2c, 0x73, 0xb9);
    if (role == QLatin1String("help")) {
        // A blue disc with a white question mark.
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawEllipse(QRectF(2, 2, 28, 28));
        QFont f = QApplication::font();
        f.setPixelSize(22);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, QStringLiteral("?"));
    } else if (role == QLatin1String("password")) {
        // A golden key.
        const QColor gold(0xd4, 0xa0, 0x17), dark(0x8a, 0x64, 0x0a);
        p.setPen(QPen(dark, 1.5));
        p.setBrush(gold);
        p.drawEllipse(QRectF(3, 9, 14, 14));
        p.drawRect(QRectF(16, 13.5, 13, 5));
        p.drawRect(QRectF(23, 18.5, 3, 5));
        p.drawRect(QRectF(27, 18.5, 2.5, 4));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(7, 13, 5, 5));
    } else if (role == QLatin1String("logout")) {
        // A door, left open, and an arrow going out of it.
        const QColor wood(0x7a, 0x52, 0x30);
        p.setPen(QPen(wood, 2));
        p.setBrush(QColor(0xf2, 0xe6, 0xd0));
        p.drawRect(QRectF(4, 3, 15, 26));
        p.setBrush(QColor(0xa8, 0x74, 0x45));
        p.drawPolygon(QPolygonF({QPointF(4, 3), QPointF(13, 7), QPointF(13, 31), QPointF(4, 29)}));
        p.setPen(QPen(blue, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(16, 16), QPointF(28, 16));
        p.drawPolyline(QPolygonF({QPointF(23, 11), QPointF(28, 16), QPointF(23, 21)}));
    }
    return pixmap;
}

QIcon drawnIcon(const QString &role)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48})
        icon.addPixmap(drawnIcon(role, size));
    return icon;
}

} // namespace

void InitAppIcons()
{
    for (const char *theme : {"breeze", "Adwaita"}) {
        if (QDir(QStringLiteral("/usr/share/icons/") + QLatin1String(theme)).exists()) {
            QIcon::setThemeName(QLatin1String(theme));
            return;
        }
    }
}

QIcon AppIcon(const QString &role)
{
    static QHash<QString, QIcon> cache;
    const auto cached = cache.constFind(role);
    if (cached != cache.cend())
        return cached.value();
    QIcon icon;
    const auto it = choices().constFind(role);
    if (role == QLatin1String("help") || role == QLatin1String("password") || role == QLatin1String("logout")) {
        if (qApp)
            icon = drawnIcon(role);
    } else if (it != choices().cend()) {
        for (const QString &name : it->themeNames) {
            icon = QIcon::fromTheme(name);
            if (!icon.isNull())
                break;
        }
        if (icon.isNull() && qApp)
            icon = qApp->style()->standardIcon(it->fallback);
    }
    cache.insert(role, icon);
    return icon;
}
