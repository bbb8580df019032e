/*
 * Keeps a list of attachments in step with the current row of an owner query and runs the commands
 * on the selected one. The query's signals lead to Refresh, which reads the row's key and fills
 * the list, or empties it when the key is 0. While the query's controls are off, only a mark is
 * set, and the list is filled once they are on again. The commands take the attachment's id from
 * the selected list item, leave the file work to the store and list again after a change. The
 * delegate and SetViewStyle share CellHeight, so large icons and their grid keep matching heights.
 */
#include "attachment_panel.h"

#include "attachment_services.h"
#include "base_dbsingle.h"
#include "base_fillers.h"
#include "base_func.h"
#include "db/query.h"
#include "shell/shell.h"
#include "widgets/file_dialog.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTextLayout>

#include <cmath>

// Extensions are given in upper and lower case because file names are case-sensitive on Linux.
const QString AttachmentPanel::kFileFilter = QStringLiteral(
    "所有文件 (*);;JPEG图片文件 (*.JPG *.JPEG *.JPE *.jpg *.jpeg *.jpe);;PDF文件 (*.PDF *.pdf);;"
    "WORD文件 (*.DOC *.DOCX *.doc *.docx);;EXCEL文件 (*.XLS *.XLSX *.xls *.xlsx)");

namespace {

// A page with a folded corner and a coloured band naming the kind, drawn at one size.
QPixmap kindPicture(int size, const QColor &colour, const QString &label)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The coordinates below lie on a square of 32 units. At 16 pixels s is 0.5, so the page's
    // right edge at 26.5 units falls on 13.25.
    const qreal s = size / 32.0;
    QPainterPath page;
    page.moveTo(6 * s, 1.5 * s);
    page.lineTo(20 * s, 1.5 * s);
    page.lineTo(26.5 * s, 8 * s);
    page.lineTo(26.5 * s, 30.5 * s);
    page.lineTo(6 * s, 30.5 * s);
    page.closeSubpath();
    p.setPen(QPen(QColor(120, 120, 120), qMax(1.0, s)));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.drawLine(QPointF(20 * s, 1.5 * s), QPointF(20 * s, 8 * s));
    p.drawLine(QPointF(20 * s, 8 * s), QPointF(26.5 * s, 8 * s));
    // The kind for any other file has an empty label and an invalid colour; leaving here gives it
    // a plain page and keeps that colour unused.
    if (label.isEmpty())
        return pixmap;
    const QRectF band(2 * s, 15 * s, 26 * s, 11 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(band, 2 * s, 2 * s);
    QFont font = QApplication::font();
    font.setBold(true);
    // Labels of three letters take 7 units. At 32 pixels that is 7, but at 16 it would be int(3.5)
    // = 3, so the floor of 6 applies.
    font.setPixelSize(qMax(6, int((label.size() > 2 ? 7 : 9) * s)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(band, Qt::AlignCenter, label);
    return pixmap;
}

QList<QIcon> attachmentImages()
{
    // In the order of AttachmentImageIndex: Word, spreadsheet, slides, picture, archive, PDF,
    // drawing, any other file.
    const struct {
        QColor colour;
        const char *label;
    } kinds[8] = {
        {QColor(43, 87, 154), "DOC"}, {QColor(33, 115, 70), "XLS"}, {QColor(183, 71, 42), "PPT"},
        {QColor(142, 68, 173), "IMG"}, {QColor(150, 110, 40), "ZIP"}, {QColor(200, 30, 30), "PDF"},
        {QColor(0, 128, 128), "DWG"}, {QColor(), ""},
    };
    QList<QIcon> icons;
    for (const auto &kind : kinds) {
        QIcon icon;
        // The two sizes are the icon sizes SetViewStyle uses, so each view finds a picture drawn
        // for it and none has to be scaled.
        icon.addPixmap(kindPicture(16, kind.colour, QLatin1String(kind.label)));
        icon.addPixmap(kindPicture(32, kind.colour, QLatin1String(kind.label)));
        icons << icon;
    }
    return icons;
}

// The room around the picture and the caption of a large icon.
constexpr int kIconMargin = 3;

} // namespace

QStringList AttachmentCaptionDelegate::CaptionLines(const QString &text, const QFont &font, int width)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    // Breaks between words where possible and inside a word where necessary, so a long name
    // without spaces still wraps.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line has no extent until its width is set; the text length read below depends on it.
        line.setLineWidth(width);
        // The sum is the number of the line being laid out. If the second line of a name of 30
        // characters starts at 12 and holds 11, it ends at 23, before 30, so everything from 12 on
        // is shortened into it and the loop stops. If it reached 30 it would be taken whole.
        if (lines.size() + 1 == kCaptionLines && line.textStart() + line.textLength() < text.size()) {
            // The last line takes the rest of the name, cut at its end.
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

int AttachmentCaptionDelegate::LineHeight(const QFont &font)
{
    // Chinese characters come from a fallback face that is taller than most Latin faces.
    QTextLayout layout(QStringLiteral("文Ag"), font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    const int height = int(std::ceil(line.height()));
    layout.endLayout();
    return qMax(height, QFontMetrics(font).height());
}

void AttachmentCaptionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    // Fills the copy with the item's text, icon and font. The base class gets the untouched option
    // below, because it does this step itself.
    initStyleOption(&opt, index);
    if (opt.decorationPosition != QStyleOptionViewItem::Top) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The painter is shared with the other cells, so the font and pen set here must be undone at
    // the end.
    painter->save();
    // The style highlights a selected icon's one-line text rectangle only; the caption here
    // runs over two lines under the picture, so the whole cell is highlighted.
    opt.showDecorationSelected = true;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    const QRect area = opt.rect.adjusted(kIconMargin, kIconMargin, -kIconMargin, -kIconMargin);
    // Centred across the area and set at its top: in an area 92 wide, a picture of 32 starts 30
    // from the left.
    const QRect picture(area.left() + (area.width() - opt.decorationSize.width()) / 2, area.top(),
                        opt.decorationSize.width(), opt.decorationSize.height());
    // Disabled is tested first, so a disabled item looks disabled even while it is selected.
    const QIcon::Mode mode = !(opt.state & QStyle::State_Enabled) ? QIcon::Disabled
                             : (opt.state & QStyle::State_Selected) ? QIcon::Selected
                                                                     : QIcon::Normal;
    opt.icon.paint(painter, picture, Qt::AlignCenter, mode);
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(QPalette::Normal, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                              : QPalette::Text));
    const int lineHeight = LineHeight(opt.font);
    // QRect's bottom is the last row inside it, hence the 1. In a cell starting at 0, a picture of
    // 32 covers rows 3 to 34 and the caption starts at 38, in line with the margins CellHeight
    // counts.
    int top = picture.bottom() + 1 + kIconMargin;
    for (const QString &line : CaptionLines(opt.text, opt.font, area.width())) {
        painter->drawText(QRect(area.left(), top, area.width(), lineHeight),
                          Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, line);
        top += lineHeight;
    }
    painter->restore();
}

QSize AttachmentCaptionDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // No wider than a cell of the view's grid, so that a name never runs into its neighbour's;
    // a large icon's caption takes the whole cell.
    const auto *view = qobject_cast<const QListView *>(option.widget);
    // A grid size that is not set is invalid. The List view has none, so its names keep their full
    // width.
    const bool grid = view && view->gridSize().isValid();
    if (option.decorationPosition != QStyleOptionViewItem::Top) {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (grid)
            size.setWidth(qMin(size.width(), view->gridSize().width() - 2));
        return size;
    }
    // With a grid 100 wide the cell is 98. Without one the picture's width is the start, and the
    // two margins raise 32 to 38.
    const int width = grid ? view->gridSize().width() - 2 : option.decorationSize.width();
    return QSize(qMax(width, option.decorationSize.width() + 2 * kIconMargin),
                 CellHeight(option.decorationSize.height(), option.font));
}

// The three margins lie above the picture, between picture and caption, and below the caption. A
// picture of 32 with lines of 16 needs 32 + 32 + 9 = 73. Room for both lines is kept even when a
// name fills only one, so cells are equally high.
int AttachmentCaptionDelegate::CellHeight(int pictureHeight, const QFont &font)
{
    return pictureHeight + kCaptionLines * LineHeight(font) + 3 * kIconMargin;
}

// The panel is a child of the window and is deleted with it. The constructor leaves the list
// without an owner; setOwner and setControls complete the set-up.
AttachmentPanel::AttachmentPanel(Tfrm_base_dbsingle &window, Category category, QListWidget *list)
    : QObject(&window), m_window(window), m_list(list),
      m_store(AttachmentStore::ofCategory(category))
{
    SetAttachmentImages(m_list, attachmentImages());
    // A view does not take ownership of its delegate, so the list is made its parent.
    m_list->setItemDelegate(new AttachmentCaptionDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWrapping(true);
    // Items are laid out 200 at a time, with events handled in between, so a long list does not
    // hold up the window.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    SetViewStyle(ViewStyle::LargeIcons);

    chooseFiles = [this] {
        return FileDialog::getOpenFileNames(&m_window, QStringLiteral("请选择导入文件"), QString(), kFileFilter);
    };
    chooseTarget = [this](const QString &proposed) {
        return FileDialog::getSaveFileName(&m_window, QStringLiteral("请选择下载文件"), proposed, kFileFilter);
    };
    openWithDesktop = [](const QString &path) { return Shell::openDocument(path); };
}

// Does not list by itself: the list is filled at the owner's next signal or by a call of Refresh.
// The query is not owned and has to stay alive as long as the panel refers to it.
void AttachmentPanel::setOwner(db::Query *owner, const QString &keyField)
{
    // Cuts the former owner's signals, which would otherwise go on relisting; it also keeps a
    // second call with the same query from doubling the connections.
    if (m_owner)
        disconnect(m_owner, nullptr, this, nullptr);
    m_owner = owner;
    m_keyField = keyField;
    auto moved = [this] {
        // A walk through the rows with the controls off lists once, at the next move.
        if (m_owner->controlsDisabled()) {
            m_stale = true;
            return;
        }
        Refresh();
    };
    connect(owner, &db::Query::afterScroll, this, moved);
    connect(owner, &db::Query::afterClose, this, moved);
    // Posting and cancelling count as moves because either can change which key is current: a row
    // that had none may have one afterwards.
    connect(owner, &db::Query::afterPost, this, moved);
    connect(owner, &db::Query::afterCancel, this, moved);
    // The data set tells its views its row once the controls are on again (after a batch
    // delete, say): the list follows then.
    connect(owner, &db::Query::currentRowChanged, this, [this] {
        // Without the mark, a row change that has already been listed through the signals above
        // would be listed a second time.
        if (m_stale && !m_owner->controlsDisabled())
            Refresh();
    });
}

// Gives 0 for no owner, a closed or empty query, a missing key column or a null key. The callers
// take 0 as "no row that can hold attachments", so it cannot serve as a real key.
qint64 AttachmentPanel::currentOwnerKey() const
{
    if (!m_owner || !m_owner->isActive() || m_owner->isEmpty())
        return 0;
    const int col = m_owner->fieldIndex(m_keyField);
    if (col < 0 || m_owner->fieldValue(col).isNull())
        return 0;
    return m_owner->fieldValue(col).toLongLong();
}

void AttachmentPanel::Refresh()
{
    // While the toggle is off, nothing is read, and m_listedOwner and m_stale keep their values.
    // Whoever turns it on has to call this again, as ensureShown does. A window without a toggle
    // always lists.
    if (m_controls.showToggle && !m_controls.showToggle->isChecked())
        return;
    m_stale = false;
    m_listedOwner = currentOwnerKey();
    if (m_listedOwner == 0)
        m_list->clear();
    else
        ListAttachments(m_list, m_listedOwner, *m_window.Qry, m_store.binTable());
}

void AttachmentPanel::SetViewStyle(ViewStyle style)
{
    m_style = style;
    // Keeps the half-changed steps of the switch from being painted.
    m_list->setUpdatesEnabled(false);
    switch (style) {
    case ViewStyle::LargeIcons: // big pictures with their names below, in rows
        m_list->setViewMode(QListView::IconMode);
        m_list->setFlow(QListView::LeftToRight);
        m_list->setIconSize(QSize(32, 32));
        // The grid leaves a margin under the cell.
        m_list->setGridSize(QSize(100, AttachmentCaptionDelegate::CellHeight(32, m_list->font()) + kIconMargin));
        break;
    case ViewStyle::SmallIcons: // small pictures with their names beside, in rows
        m_list->setViewMode(QListView::ListMode);
        m_list->setFlow(QListView::LeftToRight);
        m_list->setIconSize(QSize(16, 16));
        m_list->setGridSize(QSize(160, 22));
        m_list->setWordWrap(false);
        // A cut in the middle leaves the extension at the end of the name readable.
        m_list->setTextElideMode(Qt::ElideMiddle);
        break;
    case ViewStyle::List: // small pictures with their names beside, in columns
        m_list->setViewMode(QListView::ListMode);
        m_list->setFlow(QListView::TopToBottom);
        m_list->setIconSize(QSize(16, 16));
        // Clears the grid of the other two views, so each item takes the size of its own name.
        m_list->setGridSize(QSize());
        m_list->setWordWrap(false);
        break;
    }
    m_list->setWrapping(true);
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUpdatesEnabled(true);
}

void AttachmentPanel::SetViewStyleFromMarks(QAction *largeIcons, QAction *smallIcons, QAction *list)
{
    // If more than one mark is set, the list wins over the small icons, and those over the large
    // ones.
    if (list->isChecked()) {
        SetViewStyle(ViewStyle::List);
    } else if (smallIcons->isChecked()) {
        SetViewStyle(ViewStyle::SmallIcons);
    } else {
        largeIcons->setChecked(true);
        SetViewStyle(ViewStyle::LargeIcons);
    }
}

QListWidgetItem *AttachmentPanel::selectedItem() const
{
    const QList<QListWidgetItem *> items = m_list->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void AttachmentPanel::UpdateCommands()
{
    const bool selected = selectedItem() != nullptr;
    // A command that is hidden stays disabled whatever is selected.
    for (QAction *a : m_controls.selectionCommands)
        a->setEnabled(selected && a->isVisible());
}

bool AttachmentPanel::ownerRowShown() const
{
    return currentOwnerKey() != 0;
}

// Makes the attachments visible before a command changes them, so the user sees the result. It
// does nothing when they are shown already or the window has no toggle.
bool AttachmentPanel::ensureShown()
{
    if (!m_controls.showToggle || m_controls.showToggle->isChecked())
        return true;
    // Checking the action in code does not emit triggered, so the panel and the splitter are shown
    // by hand below. It must come before Refresh, which returns at once while the toggle is off.
    m_controls.showToggle->setChecked(true);
    for (QWidget *w : {m_controls.panel, m_controls.splitter})
        if (w)
            w->setVisible(true);
    Refresh();
    return true;
}

void AttachmentPanel::Add()
{
    if (!m_window.Qry1->isActive())
        return;
    // An attachment is stored under its owner's key, so a row without one cannot take files.
    if (!ownerRowShown()) {
        ShowInfo(QStringLiteral("附件是关联在文件上的，请先增加文件！"));
        return;
    }
    ensureShown();
    // The owner is read once: the progress blocks the window, so it cannot change meanwhile.
    const qint64 owner = currentOwnerKey();
    const QStringList files = chooseFiles();
    if (files.isEmpty())
        return;
    // The upload progress, a small window that blocks the category window while files are added.
    QWidget *progress = m_controls.progressPanel;
    QProgressBar *bar = m_controls.progressBar;
    if (!progress || !bar)
        return;
    // Runs at the first use only: once it has the dialog flags, the panel counts as a window and
    // keeps its size and title.
    if (!progress->isWindow()) {
        progress->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        progress->setWindowModality(Qt::WindowModal);
        progress->setWindowTitle(QStringLiteral("增加附件"));
        progress->setFixedSize(400, 100);
    }
    bar->setRange(0, int(files.size()));
    bar->setValue(0);
    // The offset is half of 400 by 100, which puts the progress at the centre of the window.
    progress->move(m_window.mapToGlobal(m_window.rect().center()) - QPoint(200, 50));
    progress->show();
    // The files are added on the thread that also paints, so the progress has to be drawn before
    // the first one starts.
    progress->repaint();
    QCoreApplication::processEvents();
    int handled = 0;
    for (const QString &file : files) {
        QCoreApplication::processEvents();
        QString reason;
        // A result of 0 means the file was not added. The user is told and the loop goes on, so
        // with the second of three files failing the bar still runs 1, 2, 3. A file that was added
        // appears in the list at once.
        if (m_store.addFile(*m_window.Qry, owner, file, &reason) == 0)
            ShowInfo(AttachmentStore::AddFailedText(QFileInfo(Shell::displayPath(file)).fileName(), reason));
        else
            Refresh();
        bar->setValue(++handled);
    }
    progress->hide();
}

void AttachmentPanel::Scan()
{
    if (!m_owner || !m_owner->isActive() || !m_window.Qry1->isActive())
        return;
    if (!ownerRowShown()) {
        ShowInfo(QStringLiteral("附件是关联在文件上的，请先增加文件！"));
        return;
    }
    ensureShown();
    // The scanner gets the table, the owner key and the upload folder, and no result of it is
    // looked at, so the list is read again afterwards in any case.
    ShowScanner(m_window.edtColorbg1->color(), m_window.edtColorbg2->color(), m_store.binTable(),
                QString::number(currentOwnerKey()), m_store.uploadFolder());
    Refresh();
}

void AttachmentPanel::Delete()
{
    QListWidgetItem *item = selectedItem();
    if (!item)
        return;
    const QString name = item->text();
    if (!Confirm(QStringLiteral("确定要删除'") + name + QStringLiteral("'附件吗?")))
        return;
    if (!m_store.remove(*m_window.Qry, item->data(AttachmentIdRole).toLongLong())) {
        ShowInfo(QStringLiteral("删除'") + name + QStringLiteral("'附件失败!"));
        return;
    }
    // Comes last because listing again rebuilds the items, and the pointer taken above must not be
    // used after that.
    Refresh();
}

// The order matters: the stored file must exist, then a working copy is made, and only then does
// the extension decide between the picture viewer, the PDF viewer and the desktop.
void AttachmentPanel::Open()
{
    QListWidgetItem *item = selectedItem();
    if (!item)
        return;
    const QString name = item->text();
    const qint64 iid = item->data(AttachmentIdRole).toLongLong();
    if (!m_store.hasStoredFile(iid)) {
        ShowError(QStringLiteral("'") + name + QStringLiteral("'附件在附件文件夹不存在!"));
        return;
    }
    // The PDF viewer and the desktop are given this copy and not the stored file. An empty path
    // means it could not be made.
    const QString copy = m_store.workingCopy(iid, name);
    const QString failed = QStringLiteral("打开'") + name + QStringLiteral("'附件失败!");
    if (copy.isEmpty()) {
        ShowInfo(failed);
        return;
    }
    // Lower case makes "Photo.JPG" match .jpg. Other picture kinds, such as .png, are not tested
    // for and go on to the desktop.
    const QString kind = AttachmentStore::ExtensionOf(name).toLower();
    if (kind == QLatin1String(".jpg") || kind == QLatin1String(".bmp")) {
        // Passes the owner the list was filled for, which is the one the selected item belongs to,
        // and not the query's current key.
        ShowPictureViewer(m_store.binTable(), QString::number(m_listedOwner), QString::number(iid),
                          m_store.uploadFolder());
        return;
    }
    if (kind == QLatin1String(".pdf")) {
        QString viewerProblem;
        // True ends the command. False with a problem text ends it after both messages; false
        // without one goes on to the desktop after the first.
        if (ShowPdfViewer(copy, &viewerProblem))
            return;
        ShowInfo(failed);
        if (!viewerProblem.isEmpty()) {
            // The installation lacks the viewer: say so, and open nothing.
            ShowInfo(viewerProblem);
            return;
        }
        // A file the viewer cannot show goes to the desktop's program.
    } else if (Shell::isRunnable(copy) || Shell::isRunnable(m_store.storedPath(iid))) {
        // It is enough that either the working copy or the stored file is runnable; a no ends the
        // command before the desktop gets the file.
        if (!Confirm(QStringLiteral("'") + name + QStringLiteral("'是可执行程序或脚本,打开它就会运行它。确定要打开吗?")))
            return;
    }
    if (!openWithDesktop(copy))
        ShowInfo(QStringLiteral("系统中没有可以打开'") + name + QStringLiteral("'附件的程序!"));
}

void AttachmentPanel::SaveCopy()
{
    QListWidgetItem *item = selectedItem();
    if (!item)
        return;
    const QString name = item->text();
    const qint64 iid = item->data(AttachmentIdRole).toLongLong();
    // Tested before the dialog, so the user is not asked for a target when there is nothing to
    // save.
    if (!m_store.hasStoredFile(iid)) {
        ShowError(QStringLiteral("'") + name + QStringLiteral("'附件在附件文件夹不存在!"));
        return;
    }
    // The attachment's own name is proposed. An empty answer means the dialog was cancelled and
    // ends the command without a message.
    const QString target = chooseTarget(name);
    if (target.isEmpty())
        return;
    if (m_store.saveCopy(iid, target))
        ShowInfo(QStringLiteral("另存'") + name + QStringLiteral("'附件成功!"));
    else
        ShowInfo(QStringLiteral("另存'") + name + QStringLiteral("'附件失败!"));
}
