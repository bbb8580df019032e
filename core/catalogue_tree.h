#pragma once

#include "base_var.h"

#include <QList>
#include <QString>
#include <functional>

class QFrame;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class QueryPanel;

namespace db {
class Query;
}

// The navigation tree of a category window, on the window's tree view and work query:
//
// - classification tree (the category's ClassMode on): the codes of {P}_AS15, two digits per
//   level, at most six levels; with permitted codes, only those codes and their ancestors. A
//   click makes the node the category's clicked classification (CurAS15, CurAS15Code), so the
//   query keeps the records whose AS15 begins with its code.
// - level tree (ClassMode off): up to five levels of distinct values of the columns set in
//   S_TREE (the category's TreeLevels), level 1 first. A click writes the path of the node into
//   the query panel, after emptying the fields of every tree level, so that the query shows
//   exactly the records below the node.
//
// The first level is read when the tree is built; each deeper level when its parent is
// expanded for the first time (a placeholder child marks a node not yet read). Path values and
// permitted codes are bound parameters; only generic columns of the record level are taken
// as levels, each compared as its own type (a date level as that whole day).
class CatalogueTree {
public:
    CatalogueTree(QTreeWidget *tree, Category category, db::Query &work, QueryPanel &panel);

    // Where a click on a classification node puts its code and classification number. Unset,
    // they become the category's clicked classification (CurAS15, CurAS15Code); the combined
    // query keeps its own.
    using ClassCodeSink = std::function<void(const QString &code, const QString &number)>;
    void setClassCodeSink(ClassCodeSink sink) { m_classCodeSink = std::move(sink); }

    struct Level {
        QString field; // generic column, e.g. "AI01"
        QChar type;    // 'S', 'I', 'F', 'C' or 'D', from the column name
    };
    // The levels in use: the set levels from level 1 on, up to the first unset one.
    QList<Level> levels() const;
    bool classMode() const;

    // Empties the tree and reads its first level.
    void BuildTreeRoot();
    // Reads the children of a node the first time it is expanded.
    void Expand(QTreeWidgetItem *node);
    // Applies a clicked node (see above); false when there is no node.
    bool ApplyNode(QTreeWidgetItem *node);
    // Opens the classification tree down to the node of the code and selects it, as far as the
    // tree has the code's levels.
    void SelectClassNode(const QString &code);

    // The pictures of the tree: 0 closed folder, 1 open folder, 2 blank page, 3 written page.
    static void SetImages(QTreeWidget *tree);
    // The frame "pnlTree" holding the tree "tv1" as the catalogue windows show it: no header,
    // one column, the node images and hint, the selected node highlighted also without focus.
    static QFrame *MakePanel(QWidget *parent, QTreeWidget *&tree);

    static int Depth(const QTreeWidgetItem *node);

private:
    void buildClassRoot();
    void buildLevelRoot();
    void expandClass(QTreeWidgetItem *node);
    void expandLevel(QTreeWidgetItem *node);
    // The select list, the FROM part, the condition and ORDER BY of a level's rows below a path.
    QString levelStatement(int level, const QStringList &path, QVariantMap &params) const;

    QTreeWidget *m_tree;
    Category m_category;
    db::Query &m_work;
    QueryPanel &m_panel;
    ClassCodeSink m_classCodeSink;
};
