#include "help_viewer.h"

#include "base_func.h"
#include "shell/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The desktop opens the guide only with a program of its own for the guide's type: asking
// it to open a type it has no program for starts nothing the user would see.
bool openOnDesktop(const QString &path)
{
    const std::optional<QString> program = Shell::defaultApplication(QMimeDatabase().mimeTypeForFile(path).name());
    if (program && program->isEmpty())
        return false;
    return Shell::openDocument(path);
}

HelpDocumentOpener &opener()
{
    static HelpDocumentOpener current = openOnDesktop;
    return current;
}

} // namespace

HelpDocumentOpener SetHelpDocumentOpener(HelpDocumentOpener opener_)
{
    HelpDocumentOpener previous = std::move(opener());
    opener() = opener_ ? std::move(opener_) : HelpDocumentOpener(openOnDesktop);
    return previous;
}

HelpViewer::HelpViewer(const QString &path, QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    txtHelp = new QTextBrowser(this);
    txtHelp->setObjectName(QStringLiteral("txtHelp"));
    txtHelp->setOpenExternalLinks(true);
    // The guide is HTML whatever its file is called.
    txtHelp->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), QTextDocument::HtmlResource);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(txtHelp);

    const QString title = txtHelp->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("帮助") : title);
    QSize size(900, 700);
    if (const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
}

void ShowHelpDocument(const QString &path, QWidget *owner)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo(path).isFile()) {
        ShowInfo(QStringLiteral("找不到帮助文件 %1").arg(shown));
        return;
    }
    if (opener()(path))
        return;
    HelpViewer *viewer = owner ? owner->findChild<HelpViewer *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!viewer) {
        if (!QFile(path).open(QIODevice::ReadOnly)) {
            ShowInfo(QStringLiteral("无法读取帮助文件 %1").arg(shown));
            return;
        }
        viewer = new HelpViewer(path, owner);
    }
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

// The meta-object code lives with the class, as the list window's does.
#include "moc_help_viewer.cpp"
