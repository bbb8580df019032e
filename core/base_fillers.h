#pragma once

#include "base_var.h"
#include "db/query.h"

#include <QIcon>
#include <QList>
#include <QMetaType>

class DbComboBox;
class DbGridColumn;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

Q_DECLARE_METATYPE(TGRec)

// Fillers of code-list combos, classification combos, navigation-tree levels and the
// attachment list. Statements run through OpenQuery on the caller's query; a failing
// statement has been reported there and yields no rows here.

// Lines from (code, name) rows: with mapList "name\tcode", else the code, or "(空白)" when
// it is empty.
bool FillCombo(db::Query &query, const QString &sql, DbComboBox *combo, bool mapList,
               const QVariantMap &params = {});
// Lines from (classification code, name) rows in code order, each named by the names of its
// levels joined with "."; a class whose parent is not among the rows, or whose code is no whole
// number of two-digit levels, by its own name alone.
bool FillComboTreeCode(db::Query &query, const QString &sql, DbComboBox *combo, bool mapList,
                       const QVariantMap &params = {});

// A grid column's key list (codes) and pick list (names) from (key, text) rows, trimmed.
void FillColumnPickList(DbGridColumn *column, db::Query &query, const QString &sql, const QVariantMap &params = {});
// The same from combo lines "name\tcode" (a line without a tab: empty name, the line as key).
void FillColumnPickListFromStrings(DbGridColumn *column, const QStringList &lines);

// Tree nodes carry a TGRec (data role Qt::UserRole) and an image index (TreeImageRole). The
// pictures come from the list set on the tree with SetTreeImages.
constexpr int TreeImageRole = Qt::UserRole + 1;
void SetTreeImages(QTreeWidget *tree, const QList<QIcon> &images);
TGRec NodeRec(const QTreeWidgetItem *node);
bool IsPlaceholder(const QTreeWidgetItem *node);

QTreeWidgetItem *AddTreeNode(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &caption, const QString &v1,
                             const QString &v2, const QString &v3, const QString &v4, const QString &v5,
                             bool withImage, int imageIndex, int selectedIndex);
// The top level (no parent), or a node's children once: only while the node holds just its
// placeholder. Rows: caption, then values 1 to 5.
void FillTreeLevel(QTreeWidget *tree, QTreeWidgetItem *parent, db::Query &query, const QString &sql, bool withImage,
                   int imageIndex, int selectedIndex, bool leaf, const QVariantMap &params = {});
// The same for classification rows: AS15NAME, AS15, AS15CODE.
void FillTreeCodeLevel(QTreeWidget *tree, QTreeWidgetItem *parent, db::Query &query, const QString &sql,
                       bool withImage, int imageIndex, int selectedIndex, bool leaf, const QVariantMap &params = {});

// The attachment list: one item per attachment of the record query's current row (AIID, or
// BIID for "N_BIN" and "O_BIN"), ordered by name: its text the file name, AttachmentIdRole the
// iid, TreeImageRole the picture's index by the extension (AttachmentImageIndex), its icon
// from the list's images (SetAttachmentImages). A closed or empty record query leaves the list
// empty and runs no statement.
constexpr int AttachmentIdRole = Qt::UserRole + 2;
void SetAttachmentImages(QListWidget *list, const QList<QIcon> &images);
void ListAttachments(QListWidget *list, db::Query &record, db::Query &work, const QString &binTable);
// The same for an owner given by its key.
void ListAttachments(QListWidget *list, qint64 owner, db::Query &work, const QString &binTable);
int AttachmentImageIndex(const QString &extension);
