#pragma once

#include "attachment_store.h"
#include "base_var.h"

#include <QObject>
#include <QStyledItemDelegate>
#include <QStringList>
#include <functional>

class QAction;
class QListWidget;
class QProgressBar;
class Tfrm_base_dbsingle;
class QListWidgetItem;
namespace db {
class Query;
}

// How lv1 draws an attachment in its large-icon view: the picture, and under it the file name
// wrapped over at most two lines, the second cut with "…" at its end when the name is longer.
// The other views draw as usual, a name no wider than a cell of the view's grid.
class AttachmentCaptionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kCaptionLines = 2;

    // The height of a caption's line in the font, Chinese characters included.
    static int LineHeight(const QFont &font);
    // The height of a cell with a picture of that height and the caption's lines under it.
    static int CellHeight(int pictureHeight, const QFont &font);
    // The lines of a caption in the given width.
    static QStringList CaptionLines(const QString &text, const QFont &font, int width);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The attachment list lv1 of a list window and its commands: the list follows the owner (the
// current record, or in N and O the current item), and add, scan, delete, open and save a copy
// work on the selected attachment through the category's attachment store. The window's
// actions call these; the panel knows the window's controls but not its shape. The category
// windows use every command; the combined query only opens and saves copies.
class AttachmentPanel : public QObject {
    Q_OBJECT
public:
    enum class ViewStyle { LargeIcons, SmallIcons, List };

    // The window's controls the panel works with.
    struct Controls {
        QAction *showToggle = nullptr;        // "显示文件附件"
        QList<QAction *> selectionCommands;   // enabled only with a selected attachment
        QWidget *panel = nullptr;             // pnlfj, shown with the toggle
        QWidget *splitter = nullptr;          // spl1, shown with the toggle
        QWidget *progressPanel = nullptr;     // Panel1, the upload progress (adding only)
        QProgressBar *progressBar = nullptr;  // PBar1
    };

    AttachmentPanel(Tfrm_base_dbsingle &window, Category category, QListWidget *list);
    // For a window whose controls exist only once it is fully constructed.
    void setControls(const Controls &controls) { m_controls = controls; }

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
    // The view of whichever of the three radio items is marked (as the layout stored them);
    // large icons, marked, when none is.
    void SetViewStyleFromMarks(QAction *largeIcons, QAction *smallIcons, QAction *list);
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

    Tfrm_base_dbsingle &m_window;
    Controls m_controls;
    QListWidget *m_list;
    AttachmentStore m_store;
    db::Query *m_owner = nullptr;
    QString m_keyField;
    qint64 m_listedOwner = 0;
    ViewStyle m_style = ViewStyle::LargeIcons;
    bool m_stale = false;
};
