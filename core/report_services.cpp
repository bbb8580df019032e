#include "report_services.h"

#include "base_func.h"

#include "report/report_layout.h"
#include "report/report_preview.h"
#include "report/template_io.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

ReportPresenter &presenter()
{
    static ReportPresenter p;
    return p;
}

void present(const report::ReportDocument &doc, QWidget *parent, const QString &title)
{
    if (presenter())
        presenter()(doc, parent, title);
    else
        report::showPreview(doc, parent, title);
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

void ShowTemplateReport(const QString &templatePath, const report::ReportData &data, QWidget *parent)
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
    const report::ReportDocument doc = report::layoutReport(tpl, data);
    if (!doc.issues.empty())
        ShowWarning(doc.issueMessage());
    present(doc, parent, tpl.name.isEmpty() ? QFileInfo(templatePath).completeBaseName() : tpl.name);
}

void PrintGrid(const DbGrid &grid, const report::GridPrintOptions &options, QWidget *parent)
{
    // Grid printouts share one page orientation: one that sets none keeps the last one set.
    using O = report::GridPrintOptions::Orientation;
    static O shared = O::Portrait;
    report::GridPrintOptions o = options;
    if (o.orientation == O::Unchanged)
        o.orientation = shared;
    else if (o.orientation != O::Auto)
        shared = o.orientation;
    const report::GridReport r = report::buildGridReport(grid, o);
    present(report::layoutReport(r.tpl, r.data), parent, o.heading);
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
    hooks.preview = [data, parent](const report::Template &t) {
        const report::ReportDocument doc = report::layoutReport(t, data);
        if (!doc.issues.empty())
            ShowWarning(doc.issueMessage());
        present(doc, parent, t.name);
    };
    hooks.chooseSavePath = [parent](const QString &proposed) {
        if (pathChooser())
            return pathChooser()(proposed);
        return QFileDialog::getSaveFileName(parent, QStringLiteral("保存模板"), proposed,
                                            QStringLiteral("报表模板 (*.fr3)"));
    };
    hooks.confirm = [](const QString &question) { return Confirm(question); };
    hooks.showError = [](const QString &message) { ShowError(message); };
    return report::designTemplate(tpl, templatePath, hooks, parent);
}
