#include "report_preview.h"

#include "report_painter.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

namespace report {

namespace {

bool isOneOf(const QAction *action, std::initializer_list<const char *> texts)
{
    const QString text = action->text();
    for (const char *t : texts)
        if (text == QString::fromLatin1(t) || text == QCoreApplication::translate("QPrintPreviewDialog", t))
            return true;
    return false;
}

void setActualSize(QPrintPreviewDialog &dialog)
{
    if (auto *view = dialog.findChild<QPrintPreviewWidget *>()) {
        view->setZoomMode(QPrintPreviewWidget::CustomZoom);
        view->setZoomFactor(1.0);
    }
    // Neither fitting button is pressed at a zoom of its own.
    for (QToolBar *bar : dialog.findChildren<QToolBar *>())
        for (QAction *a : bar->actions())
            if (a->isChecked() && isOneOf(a, {"Fit width", "Fit page"})) {
                QActionGroup *group = a->actionGroup();
                const bool exclusive = group && group->isExclusive();
                if (group)
                    group->setExclusive(false);
                a->setChecked(false);
                if (group)
                    group->setExclusive(exclusive);
            }
}

} // namespace

void showPreview(const ReportDocument &doc, QWidget *parent, const QString &title)
{
    QPrinter printer(QPrinter::HighResolution);
    const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
    if (!defaultPrinter.isEmpty())
        printer.setPrinterName(defaultPrinter);
    applyPageSetup(printer, doc.page);
    printer.setFullPage(true);
    if (!title.isEmpty())
        printer.setDocName(title);

    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title.isEmpty() ? QStringLiteral("打印预览") : QStringLiteral("打印预览 - ") + title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&doc](QPrinter *p) { printDocument(doc, *p); });
    for (QToolBar *bar : dialog.findChildren<QToolBar *>())
        for (QAction *a : bar->actions())
            if (isOneOf(a, {"Portrait", "Landscape", "Page setup"}))
                a->setVisible(false);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Maximised; its normal size fills the screen too, for desktops that do not maximise.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dialog.setGeometry(screen->availableGeometry());
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    setActualSize(dialog);
    QTimer::singleShot(0, &dialog, [&dialog] { setActualSize(dialog); });
    dialog.exec();
}

} // namespace report
