#include "category_window.h"
#include "two_level_window.h"

#include "core/base_func.h"

#include "db/query.h"
#include "widgets/dbgrid.h"
#include "widgets/dbgrid_column.h"

namespace {

// The text a grid column shows for a value: its pick-list name when the column has a key
// list, else the value itself.
std::optional<QVariant> columnName(const DbGrid *grid, const QString &field, const QVariant &value)
{
    const DbGridColumn *column = grid ? grid->columnByFieldName(field) : nullptr;
    if (!column)
        return std::nullopt;
    return QVariant(column->pickText(value.isNull() ? QString() : value.toString()));
}

// "AC01NAME" … "AC10NAME" (level B: "BC01NAME" …). Asked for every row a page heading or a
// list names a code in, so without a pattern match.
bool isCodeName(const QString &name, QChar level)
{
    if (name.size() != 8 || name.at(0) != level || name.at(1) != u'C' || !name.endsWith(QLatin1String("NAME")))
        return false;
    const char16_t tens = name.at(2).unicode(), ones = name.at(3).unicode();
    return (tens == u'0' && ones >= u'1' && ones <= u'9') || (tens == u'1' && ones == u'0');
}

std::vector<report::DesignerField> gridFields(const DbGrid *grid, const QString &alias)
{
    std::vector<report::DesignerField> fields;
    for (int i = 0; grid && i < grid->columnCount(); ++i) {
        const DbGridColumn *c = grid->column(i);
        fields.push_back({alias, c->fieldName(), c->titleOrFieldName()});
    }
    return fields;
}

} // namespace

std::vector<report::DesignerField> CategoryWindow::designerFields() const
{
    return gridFields(dbgrid1, twoLevel() ? QStringLiteral("TA") : QStringLiteral("T"));
}

std::vector<report::DesignerField> TwoLevelWindow::designerFields() const
{
    std::vector<report::DesignerField> fields = CategoryWindow::designerFields();
    for (report::DesignerField &f : gridFields(dbgrid2, QStringLiteral("TB")))
        fields.push_back(std::move(f));
    return fields;
}

report::ReportData CategoryWindow::printData() const
{
    report::ReportData data;
    data.addTable(QStringLiteral("T"), std::make_shared<report::QueryTable>(Qry1));
    data.setVariableCallback([this](const QString &name, const report::RowContext &rows) {
        return frxReport1GetValue(name, rows);
    });
    return data;
}

std::optional<QVariant> CategoryWindow::frxReport1GetValue(const QString &name, const report::RowContext &rows) const
{
    if (!isCodeName(name, u'A') && name != QLatin1String("AS15NAME"))
        return std::nullopt;
    const QString field = name.left(4);
    const QString alias = twoLevel() ? QStringLiteral("TA") : QStringLiteral("T");
    return columnName(dbgrid1, field, rows.value(alias, field));
}

report::ReportData TwoLevelWindow::printData() const
{
    report::ReportData data;
    data.addTable(QStringLiteral("TA"), std::make_shared<report::QueryTable>(Qry1));
    // Each volume's items in the item grid's order, read by a query of their own so that
    // neither the volume nor the item data set moves.
    const int key = Qry1->fieldIndex(QStringLiteral("AIID"));
    const QString sql = ItemBaseSql + QStringLiteral(" and a.AIID=:aiid") + Globals().Cache[std::size_t(category())].OrderByB;
    db::Connection *connection = Qry2->connection();
    const db::Query *volumes = Qry1;
    data.addDetail(QStringLiteral("TB"), QStringLiteral("TA"), [=](int row) -> std::shared_ptr<report::DataTable> {
        auto items = std::make_shared<db::Query>(connection);
        if (key >= 0)
            OpenQuery(*items, sql, {{QStringLiteral("aiid"), volumes->valueAt(row, key)}});
        return std::make_shared<report::QueryTable>(std::move(items));
    });
    data.setVariableCallback([this](const QString &name, const report::RowContext &rows) {
        return frxReport1GetValue(name, rows);
    });
    return data;
}

std::optional<QVariant> TwoLevelWindow::frxReport1GetValue(const QString &name, const report::RowContext &rows) const
{
    if (isCodeName(name, u'B')) {
        const QString field = name.left(4);
        return columnName(dbgrid2, field, rows.value(QStringLiteral("TB"), field));
    }
    return CategoryWindow::frxReport1GetValue(name, rows);
}
