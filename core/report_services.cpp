#include "report_services.h"

#include "base_func.h"

#include "db/freed_memory.h"
#include "report/report_document.h"
#include "report/report_layout.h"
#include "report/report_preview.h"
#include "report/template_io.h"
#include "widgets/file_dialog.h"

#include <QDir>
#include <QFileInfo>

namespace {

ReportPresenter &presenter()
{
    static ReportPresenter p;
    return p;
}

// Says what the layout met: expressions it could not compute, a limit it stopped at.
void tellLayoutIssues(const report::ReportDocument &doc)
{
    QStringList said;
    if (!doc.issues.empty())
        said << doc.issueMessage();
    if (!doc.stopMessage.isEmpty())
        said << doc.stopMessage;
    if (!said.isEmpty())
        ShowWarning(said.join(QStringLiteral("\n\n")));
}

// Lays the report out and shows it: in the preview, which opens with the first pages of a
// long report while the rest is laid out, or to the presenter a test has set, with the
// whole document. A report given `turnPage` may be laid out again there for the other page.
void present(const report::Template &tpl, const report::ReportData &data, QWidget *parent, const QString &title,
             const report::LayoutOptions &layout = {},
             std::function<report::Template(QPageLayout::Orientation)> turnPage = {})
{
    if (presenter()) {
        const report::ReportDocument doc = report::layoutReport(tpl, data, layout);
        tellLayoutIssues(doc);
        presenter()(doc, parent, title);
        return;
    }
    report::PreviewHooks hooks;
    hooks.ended = tellLayoutIssues;
    hooks.showError = [](const QString &message) { ShowError(message); };
    hooks.showWarning = [](const QString &message) { ShowWarning(message); };
    hooks.turnPage = std::move(turnPage);
    report::previewReport(tpl, data, parent, title, hooks, layout);
    // The closed preview's pages are freed: a long report's memory goes back to the system
    // rather than staying with the program.
    db::releaseFreedMemory();
}

TemplatePathChooser &pathChooser()
{
    static TemplatePathChooser c;
    return c;
}

} // namespace

QString PrintTemplatePath(Category c, int k)
{
    const QString folder = QStringLiteral("%1_PRINT").arg(categoryPrefix(c));
    return Globals().AppDir + u'/' + folder + u'/' + folder + QString::number(k) + QStringLiteral(".fr3");
}

ReportPresenter SetReportPresenter(ReportPresenter p)
{
    ReportPresenter previous = std::move(presenter());
    presenter() = std::move(p);
    return previous;
}

void ShowTemplateReport(const QString &templatePath, const report::ReportData &data, QWidget *parent,
                        const report::LayoutOptions &layout)
{
    report::Template tpl;
    if (!QFileInfo::exists(templatePath)) {
        ShowWarning(QStringLiteral("找不到打印模板文件\n%1\n预览将是空白的。").arg(QDir::toNativeSeparators(templatePath)));
        tpl.sourcePath = templatePath;
    } else {
        try {
            tpl = report::loadTemplate(templatePath);
        } catch (const report::TemplateError &e) {
            ShowError(e.message());
            return;
        }
    }
    present(tpl, data, parent, tpl.name.isEmpty() ? QFileInfo(templatePath).completeBaseName() : tpl.name, layout);
}

void PrintGrid(const DbGrid &grid, const report::GridPrintOptions &options, QWidget *parent)
{
    // Grid printouts share one page orientation: one that sets none keeps the last one set,
    // be it set by a command or by the clerk turning a printout's page.
    using O = report::GridPrintOptions::Orientation;
    static O shared = O::Portrait;
    report::GridPrintOptions o = options;
    if (o.orientation == O::Unchanged)
        o.orientation = shared;
    else if (o.orientation != O::Auto)
        shared = o.orientation;
    const report::GridReport r = report::buildGridReport(grid, o);
    present(r.tpl, r.data, parent, o.heading, {},
            [turned = report::gridPageTurner(grid, o)](QPageLayout::Orientation orientation) {
                shared = orientation == QPageLayout::Landscape ? O::Landscape : O::Portrait;
                return turned(orientation);
            });
}

void PrintGrid(const DbGrid &grid, const QString &heading, QWidget *parent)
{
    report::GridPrintOptions o;
    o.heading = heading;
    PrintGrid(grid, o, parent);
}

TemplatePathChooser SetTemplatePathChooser(TemplatePathChooser chooser)
{
    TemplatePathChooser previous = std::move(pathChooser());
    pathChooser() = std::move(chooser);
    return previous;
}

bool DesignTemplateReport(const QString &templatePath, const report::ReportData &data,
                          const std::vector<report::DesignerField> &fields, const QStringList &variables,
                          QWidget *parent)
{
    report::Template tpl = report::newTemplate();
    if (QFileInfo::exists(templatePath)) {
        try {
            tpl = report::loadTemplate(templatePath);
        } catch (const report::TemplateError &e) {
            ShowError(e.message());
            return false;
        }
    }
    report::DesignerHooks hooks;
    hooks.fields = fields;
    hooks.variables = variables;
    hooks.preview = [data, parent](const report::Template &t) { present(t, data, parent, t.name); };
    hooks.chooseSavePath = [parent](const QString &proposed) {
        if (pathChooser())
            return pathChooser()(proposed);
        return FileDialog::getSaveFileName(parent, QStringLiteral("保存模板"), proposed,
                                           QStringLiteral("报表模板 (*.fr3)"));
    };
    hooks.confirm = [](const QString &question) { return Confirm(question); };
    hooks.showError = [](const QString &message) { ShowError(message); };
    return report::designTemplate(tpl, templatePath, hooks, parent);
}
