#pragma once

#include "core/attachment_store.h"
#include "core/base_var.h"

#include <QObject>
#include <QStringList>
#include <functional>

class CategoryWindow;
class QListWidget;
class QListWidgetItem;
namespace db {
class Query;
}

// The attachment list lv1 of a category window and its commands: the list follows the owner
// (the current record, or in N and O the current item), and add, scan, delete, open and save
// a copy work on the selected attachment through the category's attachment store. The window's
// actions call these; the panel knows the window's controls but not its shape.
class AttachmentPanel : public QObject {
    Q_OBJECT
public:
    enum class ViewStyle { LargeIcons, SmallIcons, List };

    AttachmentPanel(CategoryWindow &window, QListWidget *list);

    // The data set whose current row owns the listed attachments and its key column ("AIID",
    // or "BIID" for items). Its moves, opening and closing list again.
    void setOwner(db::Query *owner, const QString &keyField);
    db::Query *owner() const { return m_owner; }
    const AttachmentStore &store() const { return m_store; }

    // Lists the owner's attachments; an owner data set that is closed or has no rows, or a
    // row not yet posted, empties the list.
    void Refresh();
    // The owner key of the rows listed now (0: none).
    qint64 listedOwner() const { return m_listedOwner; }

    void SetViewStyle(ViewStyle style);
    ViewStyle viewStyle() const { return m_style; }

    // The commands.
    void Add();
    void Scan();
    void Delete();
    void Open();
    void SaveCopy();
    // Enables the commands that need a selected attachment (pmBin's OnPopup).
    void UpdateCommands();

    QListWidgetItem *selectedItem() const;

    // Replaceable for tests: the file dialogs and the desktop's "open".
    std::function<QStringList()> chooseFiles;
    std::function<QString(const QString &proposed)> chooseTarget;
    std::function<bool(const QString &path)> openWithDesktop;

    static const QString kFileFilter;

private:
    bool ownerRowShown() const;
    qint64 currentOwnerKey() const;
    bool ensureShown();

    CategoryWindow &m_window;
    QListWidget *m_list;
    AttachmentStore m_store;
    db::Query *m_owner = nullptr;
    QString m_keyField;
    qint64 m_listedOwner = 0;
    ViewStyle m_style = ViewStyle::LargeIcons;
    bool m_stale = false;
};
