#include "catalogue_tree.h"

#include "catalogue_query.h"
#include "query_panel.h"

#include "app_icons.h"
#include "base_fillers.h"
#include "base_func.h"
#include "base_var.h"
#include "db/dates.h"
#include "db/query.h"
#include "widgets/db_combo_box.h"

#include <QFrame>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kMaxClassLength = 12;
constexpr int kMaxLevels = 5;

// A day serial number of 1899-12-30 as SQLite's Julian day: date(x + this) is the day of a
// stored date as "yyyy-mm-dd".
const QString kJulianOffset = QStringLiteral("2415018.5");

QString placeholders(SqlConditions &bound, const QStringList &values)
{
    QStringList names;
    for (const QString &v : values)
        names << bound.bind(v);
    return names.join(QLatin1Char(','));
}

} // namespace

CatalogueTree::CatalogueTree(QTreeWidget *tree, Category category, db::Query &work, QueryPanel &panel)
    : m_tree(tree), m_category(category), m_work(work), m_panel(panel)
{
}

void CatalogueTree::SetImages(QTreeWidget *tree)
{
    SetTreeImages(tree, {AppIcon(QStringLiteral("folder")), AppIcon(QStringLiteral("folder-open")),
                         AppIcon(QStringLiteral("document")), AppIcon(QStringLiteral("edit"))});
}

QFrame *CatalogueTree::MakePanel(QWidget *parent, QTreeWidget *&tree)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("pnlTree"));
    panel->setFrameShape(QFrame::NoFrame);
    tree = new QTreeWidget(panel);
    tree->setObjectName(QStringLiteral("tv1"));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setIndentation(19);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setToolTip(QStringLiteral("点击树型层次节点进行相应查询"));
    tree->setUniformRowHeights(true);
    // The selected node keeps its highlight while the tree has no focus.
    QPalette p = tree->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::Window));
    p.setColor(QPalette::Active, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::Window));
    tree->setPalette(p);
    SetImages(tree);
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(tree);
    return panel;
}

bool CatalogueTree::classMode() const
{
    return Globals().ClassMode[std::size_t(m_category)];
}

QList<CatalogueTree::Level> CatalogueTree::levels() const
{
    QList<Level> result;
    for (const TreeLevelDef &def : Globals().Cache[std::size_t(m_category)].TreeLevels) {
        // Only generic columns of the record level are ever put into a statement.
        const QString field = def.Field.trimmed().toUpper();
        const QChar type = GenericColumnType(QLatin1Char('A'), field);
        if (type.isNull())
            break;
        result << Level{field, type};
    }
    return result;
}

int CatalogueTree::Depth(const QTreeWidgetItem *node)
{
    int depth = 0;
    for (const QTreeWidgetItem *p = node ? node->parent() : nullptr; p; p = p->parent())
        ++depth;
    return depth;
}

void CatalogueTree::BuildTreeRoot()
{
    m_tree->clear();
    if (classMode())
        buildClassRoot();
    else
        buildLevelRoot();
}

void CatalogueTree::Expand(QTreeWidgetItem *node)
{
    if (!node || node->childCount() != 1 || !IsPlaceholder(node->child(0)))
        return; // read already
    if (classMode())
        expandClass(node);
    else
        expandLevel(node);
}

// --- classification tree ------------------------------------------------------------------

void CatalogueTree::buildClassRoot()
{
    const QString table = QString(categoryPrefix(m_category)) + QStringLiteral("_as15");
    const QStringList allowed = ParseQuotedList(Globals().AllowedClassCodes[std::size_t(m_category)]);
    SqlConditions bound;
    QString sql = QStringLiteral("select a.as15name,a.as15,a.as15code from %1 a where len(a.as15)=2").arg(table);
    if (!allowed.isEmpty()) {
        // The first level of every permitted code that exists.
        sql += QStringLiteral(" and a.as15 in (select mid(as15,1,2) from %1 where as15 in (%2))")
                   .arg(table, placeholders(bound, allowed));
    }
    sql += QStringLiteral(" order by a.as15");
    FillTreeCodeLevel(m_tree, nullptr, m_work, sql, true, 0, 1, false, bound.params);
}

void CatalogueTree::expandClass(QTreeWidgetItem *node)
{
    const QString code = NodeRec(node).Value1;
    const int length = int(code.size()) + 2;
    if (length > kMaxClassLength) {
        delete node->takeChild(0);
        return;
    }
    const QString table = QString(categoryPrefix(m_category)) + QStringLiteral("_as15");
    const QStringList allowed = ParseQuotedList(Globals().AllowedClassCodes[std::size_t(m_category)]);
    SqlConditions bound;
    QString sql = QStringLiteral("select a.as15name,a.as15,a.as15code from %1 a where len(a.as15)=%2 and mid(a.as15,1,%3)=%4")
                      .arg(table)
                      .arg(length)
                      .arg(code.size())
                      .arg(bound.bind(code));
    if (!allowed.isEmpty()) {
        // Only codes on the way to a permitted code longer than the node's own.
        sql += QStringLiteral(" and a.as15 in (select mid(as15,1,%2) from %1 where len(as15)>%3 and as15 in (%4))")
                   .arg(table)
                   .arg(length)
                   .arg(length - 2)
                   .arg(placeholders(bound, allowed));
    }
    sql += QStringLiteral(" order by a.as15");
    const bool leaf = length == kMaxClassLength;
    FillTreeCodeLevel(m_tree, node, m_work, sql, true, leaf ? 2 : 0, leaf ? 3 : 1, leaf, bound.params);
}

void CatalogueTree::SelectClassNode(const QString &code)
{
    if (!classMode() || code.isEmpty())
        return;
    QTreeWidgetItem *found = nullptr;
    for (int length = 2; length <= code.size() && length <= kMaxClassLength; length += 2) {
        const QString prefix = code.left(length);
        QTreeWidgetItem *next = nullptr;
        const int count = found ? found->childCount() : m_tree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem *child = found ? found->child(i) : m_tree->topLevelItem(i);
            if (!IsPlaceholder(child) && NodeRec(child).Value1 == prefix)
                next = child;
        }
        if (!next)
            break;
        if (found)
            found->setExpanded(true);
        found = next;
        if (length < code.size())
            Expand(found);
    }
    if (found)
        m_tree->setCurrentItem(found);
}

// --- level tree ---------------------------------------------------------------------------

QString CatalogueTree::levelStatement(int level, const QStringList &path, QVariantMap &params) const
{
    const QList<Level> all = levels();
    const QString p = categoryPrefix(m_category);
    const QString f = all.at(level).field;
    SqlConditions bound;

    QString caption, value, from = p + QStringLiteral("_A a"), order, extra;
    QStringList where;
    switch (all.at(level).type.unicode()) {
    case 'C':
        // The code list gives the caption and the order; a code without an entry is left out.
        caption = QStringLiteral("b.") + f + QStringLiteral("NAME");
        value = QStringLiteral("a.") + f;
        from += QStringLiteral(", ") + p + QLatin1Char('_') + f + QStringLiteral(" b");
        where << QStringLiteral("a.%1=b.%1").arg(f);
        order = QStringLiteral("b.") + f + QStringLiteral("ORDER");
        extra = QStringLiteral(",") + order;
        break;
    case 'D':
        // One node per day, whatever the time of day stored.
        caption = value = QStringLiteral("date(a.%1+%2)").arg(f, kJulianOffset);
        where << QStringLiteral("a.%1 is not null").arg(f);
        order = caption;
        break;
    case 'S':
        caption = value = QStringLiteral("a.") + f;
        where << QStringLiteral("a.%1 is not null").arg(f) << QStringLiteral("a.%1<>''").arg(f);
        order = value;
        break;
    default:
        caption = value = QStringLiteral("a.") + f;
        where << QStringLiteral("a.%1 is not null").arg(f);
        order = value;
        break;
    }

    QStringList columns{caption};
    for (int i = 0; i < kMaxLevels; ++i) {
        if (i < level)
            columns << bound.bind(path.at(i));
        else if (i == level)
            columns << value;
        else
            columns << QStringLiteral("'null'");
    }

    // The node's path, each value compared as its column's type.
    for (int i = 0; i < level; ++i) {
        const Level &l = all.at(i);
        const QString text = path.at(i);
        const QString column = QStringLiteral("a.") + l.field;
        bool ok = false;
        switch (l.type.unicode()) {
        case 'I':
        case 'C': {
            const qint64 n = text.toLongLong(&ok);
            where << column + QStringLiteral("=") + bound.bind(ok ? QVariant(n) : QVariant(text));
            break;
        }
        case 'F': {
            const double d = text.toDouble(&ok);
            where << column + QStringLiteral("=") + bound.bind(ok ? QVariant(d) : QVariant(text));
            break;
        }
        case 'D': {
            const auto serial = db::parseDateText(text);
            if (serial) {
                const double day = std::floor(*serial);
                where << column + QStringLiteral(">=") + bound.bind(day);
                where << column + QStringLiteral("<") + bound.bind(day + 1.0);
            } else {
                where << QStringLiteral("1<>1");
            }
            break;
        }
        default:
            where << column + QStringLiteral("=") + bound.bind(text);
            break;
        }
    }

    params = bound.params;
    return QStringLiteral("select distinct ") + columns.join(QLatin1Char(',')) + extra + QStringLiteral(" from ") + from
           + QStringLiteral(" where ") + where.join(QStringLiteral(" and ")) + QStringLiteral(" order by ") + order;
}

void CatalogueTree::buildLevelRoot()
{
    const QList<Level> all = levels();
    if (all.isEmpty())
        return;
    QVariantMap params;
    const QString sql = levelStatement(0, {}, params);
    const bool last = all.size() == 1;
    FillTreeLevel(m_tree, nullptr, m_work, sql, true, last ? 2 : 0, last ? 3 : 1, false, params);
    if (last) {
        // No level below: the nodes show no expand mark.
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
            delete m_tree->topLevelItem(i)->takeChild(0);
    }
}

void CatalogueTree::expandLevel(QTreeWidgetItem *node)
{
    const QList<Level> all = levels();
    const int level = Depth(node) + 1; // the level of the children
    if (level >= all.size()) {
        delete node->takeChild(0);
        return;
    }
    const TGRec rec = NodeRec(node);
    const QStringList values{rec.Value1, rec.Value2, rec.Value3, rec.Value4, rec.Value5};
    QVariantMap params;
    const QString sql = levelStatement(level, values.mid(0, level), params);
    const bool leaf = level == all.size() - 1;
    FillTreeLevel(m_tree, node, m_work, sql, true, leaf ? 2 : 0, leaf ? 3 : 1, leaf, params);
}

// --- click --------------------------------------------------------------------------------

bool CatalogueTree::ApplyNode(QTreeWidgetItem *node)
{
    if (!node || IsPlaceholder(node))
        return false;
    const TGRec rec = NodeRec(node);
    AppGlobals &g = Globals();
    if (classMode()) {
        if (m_classCodeSink) {
            if (!rec.Value1.isEmpty())
                m_panel.dbcbAS15->setValue(rec.Value1);
            m_classCodeSink(rec.Value1, rec.Value2);
            return true;
        }
        g.CurAS15.clear();
        g.CurAS15Code.clear();
        g.CurAS15Category = int(m_category);
        if (!rec.Value1.isEmpty()) {
            m_panel.dbcbAS15->setValue(rec.Value1);
            g.CurAS15 = rec.Value1;
            g.CurAS15Code = rec.Value2;
        }
        return true;
    }

    // The node's own path, level 1 to its depth; every tree level's field empty first.
    const QList<Level> all = levels();
    const int depth = Depth(node) + 1;
    const QStringList values{rec.Value1, rec.Value2, rec.Value3, rec.Value4, rec.Value5};
    for (const Level &l : all)
        m_panel.clearColumn(genericColumnIndex(QLatin1Char('A'), l.field));
    for (int i = 0; i < depth && i < all.size(); ++i) {
        if (values.at(i).isEmpty())
            continue;
        m_panel.setColumnValue(genericColumnIndex(QLatin1Char('A'), all.at(i).field), values.at(i));
    }
    return true;
}
