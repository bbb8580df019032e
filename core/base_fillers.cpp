#include "base_fillers.h"

#include "attachment_store.h"
#include "base_func.h"
#include "db/db_error.h"
#include "widgets/db_combo_box.h"
#include "widgets/dbgrid_column.h"

#include <QListWidget>
#include <QTreeWidget>

namespace {
const char *kImagesProperty = "treeImages";

void setNodeImage(QTreeWidgetItem *node, int imageIndex, int selectedIndex)
{
    node->setData(0, TreeImageRole, imageIndex);
    const auto images = node->treeWidget() ? node->treeWidget()->property(kImagesProperty).value<QList<QIcon>>()
                                           : QList<QIcon>();
    if (imageIndex < 0 || imageIndex >= images.size())
        return;
    QIcon icon = images.at(imageIndex);
    if (selectedIndex >= 0 && selectedIndex < images.size())
        for (const QSize &size : images.at(selectedIndex).availableSizes())
            icon.addPixmap(images.at(selectedIndex).pixmap(size), QIcon::Selected);
    node->setIcon(0, icon);
}

void addPlaceholder(QTreeWidgetItem *node)
{
    new QTreeWidgetItem(node); // empty caption, no record
}

// Runs the level's statement and adds one node per row under the parent (top level when none).
template <typename MakeRec>
void fillLevel(QTreeWidget *tree, QTreeWidgetItem *parent, db::Query &query, const QString &sql, bool withImage,
               int imageIndex, int selectedIndex, bool leaf, const QVariantMap &params, MakeRec makeRec)
{
    if (parent) {
        if (parent->childCount() != 1 || !IsPlaceholder(parent->child(0)))
            return;
        delete parent->takeChild(0);
    }
    OpenQuery(query, sql, params);
    for (; query.isActive() && !query.eof(); query.next()) {
        const TGRec rec = makeRec(query);
        QTreeWidgetItem *node = AddTreeNode(tree, parent, query.field(0).asString(), rec.Value1, rec.Value2,
                                            rec.Value3, rec.Value4, rec.Value5, withImage, imageIndex, selectedIndex);
        if (!parent || !leaf)
            addPlaceholder(node);
    }
}

QString column(db::Query &q, int i)
{
    return i < q.fieldCount() ? q.field(i).asString() : QString();
}
} // namespace

bool FillCombo(db::Query &query, const QString &sql, DbComboBox *combo, bool mapList, const QVariantMap &params)
{
    const bool opened = OpenQuery(query, sql, params);
    combo->clearItems();
    combo->setMapList(mapList);
    QStringList lines;
    try {
        for (; query.isActive() && !query.eof(); query.next()) {
            const QString code = column(query, 0);
            if (mapList)
                lines << column(query, 1) + QLatin1Char('\t') + code;
            else
                lines << (code.isEmpty() ? QStringLiteral("(空白)") : code);
        }
    } catch (const db::DbError &e) {
        ShowError(e.message());
        combo->setItems(lines);
        return false;
    }
    combo->setItems(lines);
    return opened;
}

bool FillComboTreeCode(db::Query &query, const QString &sql, DbComboBox *combo, bool mapList,
                       const QVariantMap &params)
{
    const bool opened = OpenQuery(query, sql, params);
    combo->clearItems();
    combo->setMapList(mapList);
    QStringList lines;
    // The code and name last read at each level.
    QString levelCodes[6];
    QString levelNames[6];
    try {
        for (; query.isActive() && !query.eof(); query.next()) {
            const QString code = column(query, 0);
            const QString name = column(query, 1);
            const int length = int(code.size());
            // A code that is no whole number of levels has no path: it is named by itself.
            QString display = name;
            if (length >= 2 && length <= 12 && length % 2 == 0) {
                const int level = length / 2;
                levelCodes[level - 1] = code;
                levelNames[level - 1] = name;
                // A level read last may belong to another branch (the rows skipped this code's
                // parent): a class is named by its whole path only when every parent is its own,
                // else by its own name.
                QStringList path;
                for (int i = 0; i < level; ++i) {
                    if (levelCodes[i] != code.left(2 * (i + 1))) {
                        path = QStringList{name};
                        break;
                    }
                    path << levelNames[i];
                }
                display = path.join(QLatin1Char('.'));
            }
            lines << display + QLatin1Char('\t') + code;
        }
    } catch (const db::DbError &e) {
        ShowError(e.message());
        combo->setItems(lines);
        return false;
    }
    combo->setItems(lines);
    return opened;
}

void FillColumnPickList(DbGridColumn *gridColumn, db::Query &query, const QString &sql, const QVariantMap &params)
{
    OpenQuery(query, sql, params);
    QStringList keys, picks;
    for (; query.isActive() && !query.eof(); query.next()) {
        keys << column(query, 0).trimmed();
        picks << column(query, 1).trimmed();
    }
    gridColumn->setPickEntries(keys, picks);
}

void FillColumnPickListFromStrings(DbGridColumn *column, const QStringList &lines)
{
    QStringList keys, picks;
    for (const QString &line : lines) {
        const int tab = int(line.lastIndexOf(QLatin1Char('\t'))); // the code follows the last tab
        picks << (tab < 0 ? QString() : line.left(tab));
        keys << (tab < 0 ? line : line.mid(tab + 1));
    }
    column->setPickEntries(keys, picks);
}

void SetTreeImages(QTreeWidget *tree, const QList<QIcon> &images)
{
    tree->setProperty(kImagesProperty, QVariant::fromValue(images));
}

TGRec NodeRec(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).value<TGRec>() : TGRec();
}

bool IsPlaceholder(const QTreeWidgetItem *node)
{
    return node && node->text(0).isEmpty() && !node->data(0, Qt::UserRole).isValid();
}

QTreeWidgetItem *AddTreeNode(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &caption, const QString &v1,
                             const QString &v2, const QString &v3, const QString &v4, const QString &v5,
                             bool withImage, int imageIndex, int selectedIndex)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    node->setText(0, caption);
    node->setData(0, Qt::UserRole, QVariant::fromValue(TGRec{v1, v2, v3, v4, v5}));
    if (withImage)
        setNodeImage(node, imageIndex, selectedIndex);
    return node;
}

void FillTreeLevel(QTreeWidget *tree, QTreeWidgetItem *parent, db::Query &query, const QString &sql, bool withImage,
                   int imageIndex, int selectedIndex, bool leaf, const QVariantMap &params)
{
    fillLevel(tree, parent, query, sql, withImage, imageIndex, selectedIndex, leaf, params, [](db::Query &q) {
        return TGRec{column(q, 1), column(q, 2), column(q, 3), column(q, 4), column(q, 5)};
    });
}

void FillTreeCodeLevel(QTreeWidget *tree, QTreeWidgetItem *parent, db::Query &query, const QString &sql,
                       bool withImage, int imageIndex, int selectedIndex, bool leaf, const QVariantMap &params)
{
    fillLevel(tree, parent, query, sql, withImage, imageIndex, selectedIndex, leaf, params, [](db::Query &q) {
        const QString code = column(q, 1);
        return TGRec{code, column(q, 2), code, code, code};
    });
}

int AttachmentImageIndex(const QString &extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String(".doc") || e == QLatin1String(".docx"))
        return 0;
    if (e == QLatin1String(".xls") || e == QLatin1String(".xlsx"))
        return 1;
    if (e == QLatin1String(".ppt") || e == QLatin1String(".pptx"))
        return 2;
    if (e == QLatin1String(".jpg") || e == QLatin1String(".bmp") || e == QLatin1String(".gif"))
        return 3;
    if (e == QLatin1String(".rar") || e == QLatin1String(".zip"))
        return 4;
    if (e == QLatin1String(".pdf"))
        return 5;
    if (e == QLatin1String(".dwg"))
        return 6;
    return 7;
}

void SetAttachmentImages(QListWidget *list, const QList<QIcon> &images)
{
    list->setProperty(kImagesProperty, QVariant::fromValue(images));
}

void ListAttachments(QListWidget *list, db::Query &record, db::Query &work, const QString &binTable)
{
    list->clear();
    if (!record.isActive() || record.isEmpty())
        return;
    const bool itemLevel = binTable.compare(QLatin1String("N_BIN"), Qt::CaseInsensitive) == 0
                           || binTable.compare(QLatin1String("O_BIN"), Qt::CaseInsensitive) == 0;
    ListAttachments(list, record.fieldByName(itemLevel ? QStringLiteral("BIID") : QStringLiteral("AIID")).asInteger(),
                    work, binTable);
}

void ListAttachments(QListWidget *list, qint64 owner, db::Query &work, const QString &binTable)
{
    list->clear();
    const QList<Attachment> rows = AttachmentStore(work.connection(), binTable, QString()).list(work, owner);
    const auto images = list->property(kImagesProperty).value<QList<QIcon>>();
    list->setUpdatesEnabled(false);
    for (const Attachment &a : rows) {
        auto *item = new QListWidgetItem(a.fileName, list);
        item->setToolTip(a.fileName); // the whole name where the icon view shortens it
        item->setData(AttachmentIdRole, a.iid);
        const int image = AttachmentImageIndex(a.extension);
        item->setData(TreeImageRole, image);
        if (image < images.size())
            item->setIcon(images.at(image));
    }
    list->setUpdatesEnabled(true);
}
