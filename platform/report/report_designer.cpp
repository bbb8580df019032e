/*
 * Lets the user edit a report template in a modal dialog, where a tree, a property table and a
 * millimetre canvas all show one template and one selection. Most edits pass through change(),
 * which works on a copy and pushes before and after snapshots; the push itself runs
 * applySnapshot(), which installs the copy and refreshes the views. Mouse drags instead install
 * snapshots directly while the mouse moves and push one undo step on release. The selection is a
 * band path plus an element index, where an empty path means the page and index -1 means the band
 * itself, so it must be checked again whenever the template is replaced.
 */
#include "report_designer.h"

#include "barcode.h"
#include "report_document.h"
#include "template_io.h"

#include "shell/picture_file.h"
#include "widgets/file_dialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <cmath>

namespace report {

namespace {

// Caption strips and gaps exist on the canvas only and are not part of a band's height. With a top
// margin of 10, a first band 20 mm high has its area at 15 to 35, and the next caption starts at
// 36.5.
constexpr double kCaptionMm = 5; // the strip above each band that names it
constexpr double kGapMm = 1.5;

// One step of the undo stack: the whole template before and after. Templates are small,
// and a snapshot restores every change exactly, whatever it touched.
class SnapshotCommand : public QUndoCommand {
public:
    SnapshotCommand(TemplateDesigner *d, Template before, Template after, const QString &text)
        : QUndoCommand(text), m_d(d), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    // Goes through applySnapshot() so that the selection is checked against the restored template
    // and the views follow.
    void undo() override { m_d->applySnapshot(m_before); }
    // QUndoStack::push() calls this at once, so pushing a command is also what makes its edit take
    // effect. Code that pushes must not install the new template a second time.
    void redo() override { m_d->applySnapshot(m_after); }

private:
    // Not owned. The stack that holds the commands is a child of the designer, so commands do not
    // outlive their use of it.
    TemplateDesigner *m_d;
    Template m_before, m_after;
};

// The design order of bands: each data band between its header and its footer, with its
// nested data bands after it.
void collectBand(const Band &b, const BandPath &p, std::vector<BandPath> &out)
{
    // Visits the children whose type passes `keep`, in stored order. Each path holds the child's
    // index in `children`, so it stays valid for bandAt() although the visiting order differs from
    // the stored one.
    auto children = [&](auto keep) {
        for (int c = 0; c < int(b.children.size()); ++c)
            if (keep(b.children[std::size_t(c)].type)) {
                BandPath q = p;
                q.push_back(c);
                collectBand(b.children[std::size_t(c)], q, out);
            }
    };
    // Only data bands are searched for children; a band of another type is a leaf in this order.
    if (b.type != BandType::Data) {
        out.push_back(p);
        return;
    }
    // For a data band at {0} whose children are stored as footer, data, header, the result is
    // {0,2}, {0}, {0,1}, {0,0}.
    children([](BandType t) { return t == BandType::Header; });
    out.push_back(p);
    children([](BandType t) { return t == BandType::Data; });
    children([](BandType t) { return t == BandType::Footer; });
}

// Appends the paths of all top-level bands and what collectBand() finds below them. The tree and
// the canvas both use this list, which keeps their order the same.
void collect(const std::vector<Band> &bands, std::vector<BandPath> &out)
{
    for (int i = 0; i < int(bands.size()); ++i)
        collectBand(bands[std::size_t(i)], {i}, out);
}

// A line may be stored with a negative width or height, which records the direction it runs in.
// Areas for hit tests and frames need the corners in order, so only lines are normalized here;
// painting uses the stored rectangle.
QRectF normalizedRect(const Element &e)
{
    return e.type == ElementType::Line ? e.rect.normalized() : e.rect;
}

// The order is fixed: the combo box index is the property value, and it must agree with hIndex()
// and the flag array in setItemProperty(). The same holds for the vertical names below.
const char *const kAlignH[] = {"左", "中", "右"};
const char *const kAlignV[] = {"上", "中", "下"};

// Anything that is neither centred nor right-aligned, including no horizontal flag at all, counts
// as index 0, left.
int hIndex(Qt::Alignment a) { return a & Qt::AlignHCenter ? 1 : a & Qt::AlignRight ? 2 : 0; }
int vIndex(Qt::Alignment a) { return a & Qt::AlignVCenter ? 1 : a & Qt::AlignBottom ? 2 : 0; }

// Gives the sides in the fixed order L, T, R, B: left and bottom give "LB", no sides give an empty
// string. setItemProperty() reads the letters back in any order and case.
QString frameText(const Frame &f)
{
    QString s;
    if (f.left) s += u'L';
    if (f.top) s += u'T';
    if (f.right) s += u'R';
    if (f.bottom) s += u'B';
    return s;
}

} // namespace

Template newTemplate()
{
    Template t;
    t.page = PageSetup(); // A4 portrait, 10 mm margins
    t.font.family = QStringLiteral("宋体");
    // This gives 9.75 points.
    t.font.size = 13 * 72.0 / 96.0; // 13 pixels at 96 dpi
    return t;
}

// --- designer ------------------------------------------------------------------------------

TemplateDesigner::TemplateDesigner(Template tpl, const QString &expectedPath, DesignerHooks hooks, QWidget *parent)
    : QDialog(parent), m_tpl(std::move(tpl)), m_expectedPath(expectedPath), m_hooks(std::move(hooks))
{
    // From here on m_path is where save() writes. m_expectedPath is only a proposal for a template
    // that has no path.
    m_path = m_tpl.sourcePath;
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setModal(true);
    resize(1200, 800);

    m_undo = new QUndoStack(this);
    actUndo = m_undo->createUndoAction(this, QStringLiteral("撤销"));
    actUndo->setShortcut(QKeySequence::Undo);
    actRedo = m_undo->createRedoAction(this, QStringLiteral("重做"));
    actRedo->setShortcut(QKeySequence::Redo);
    // The slot type is generic so that a lambda may take the checked state, as the snap action
    // does, or no argument.
    auto addAction = [this](const QString &text, auto slot) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    actSave = addAction(QStringLiteral("保存"), [this] { save(); });
    actSave->setShortcut(QKeySequence::Save);
    actPreview = addAction(QStringLiteral("预览"), [this] { preview(); });
    actDelete = addAction(QStringLiteral("删除"), [this] { deleteSelection(); });
    actDelete->setShortcut(QKeySequence::Delete);
    actSnap = addAction(QStringLiteral("对齐网格"), [this](bool on) { m_snap = on; });
    actSnap->setCheckable(true);
    // setChecked() does not emit triggered, so the slot above does not run here and m_snap must
    // already start out in agreement with the checked state.
    actSnap->setChecked(true);
    // Closing takes the route of reject(), so the question about unsaved changes is asked here
    // too.
    actClose = addAction(QStringLiteral("关闭"), [this] { reject(); });
    actText = addAction(QStringLiteral("文本"), [this] { insertElement(ElementType::Text, QStringLiteral("文本")); });
    actField = addAction(QStringLiteral("数据字段"), [this] { chooseField(); });
    actVariable = addAction(QStringLiteral("变量"), [this] { chooseVariable(); });
    actLine = addAction(QStringLiteral("直线"), [this] { insertElement(ElementType::Line); });
    actRect = addAction(QStringLiteral("矩形"), [this] { insertElement(ElementType::Rect); });
    actImage = addAction(QStringLiteral("图片"), [this] { chooseImage(); });
    actBarcode = addAction(QStringLiteral("条码"), [this] { insertElement(ElementType::Barcode, QString(), BarcodeKind::Code128); });
    actQrCode = addAction(QStringLiteral("二维码"), [this] { insertElement(ElementType::Barcode, QString(), BarcodeKind::QrCode); });
    // The local addAction lambda hides the member function of that name, hence the qualified call.
    for (QAction *a : {actSave, actUndo, actRedo, actDelete})
        QWidget::addAction(a); // shortcuts work wherever the focus is

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({actSave, actPreview});
    bar->addSeparator();
    bar->addActions({actUndo, actRedo, actDelete, actSnap});
    bar->addSeparator();
    bar->addActions({actText, actField, actVariable, actLine, actRect, actImage, actBarcode, actQrCode});
    bar->addSeparator();
    auto *bandMenu = new QMenu(this);
    const std::pair<const char *, BandType> bandKinds[] = {
        {"标题区", BandType::Title},   {"页眉", BandType::PageHeader}, {"数据区", BandType::Data},
        {"表头", BandType::Header},    {"表尾", BandType::Footer},     {"汇总区", BandType::Summary},
        {"页脚", BandType::PageFooter}};
    for (const auto &[name, type] : bandKinds) {
        // A plain copy for the lambda to capture, since a structured binding cannot be captured
        // before C++20.
        const BandType t = type;
        bandMenu->addAction(QString::fromUtf8(name), this, [this, t] { addBand(t); });
    }
    // The second argument asks for a data band inside another data band; the plain data entry
    // above adds one at the top level.
    bandMenu->addAction(QStringLiteral("明细数据区"), this, [this] { addBand(BandType::Data, true); });
    auto *bandButton = new QToolButton(bar);
    bandButton->setText(QStringLiteral("添加区"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(bandButton);
    bar->addSeparator();
    // Both zoom actions multiply or divide by the same factor, so one undoes the other until
    // setScale() hits its limits.
    bar->addAction(QStringLiteral("放大"), this, [this] { m_canvas->setScale(m_canvas->pxPerMm() * 1.25); });
    bar->addAction(QStringLiteral("缩小"), this, [this] { m_canvas->setScale(m_canvas->pxPerMm() / 1.25); });
    bar->addSeparator();
    bar->addAction(actClose);

    m_tree = new QTreeWidget(this);
    m_tree->setHeaderLabel(QStringLiteral("区与元素"));
    // Turns a click or key move in the tree into a selection. Item data holds the band path in
    // UserRole and the element index, or -1 for the band, in the role after it. While
    // rebuildTree() fills the tree, m_updating keeps its own changes from being taken for the
    // user's.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (m_updating || !item)
            return;
        BandPath p;
        for (const QVariant &v : item->data(0, Qt::UserRole).toList())
            p.push_back(v.toInt());
        // The tree keeps its items while its own signal runs.
        m_selectingInTree = true;
        // The root item has an empty path and stands for the page.
        if (p.empty())
            clearSelection();
        else
            select(p, item->data(0, Qt::UserRole + 1).toInt());
        m_selectingInTree = false;
    });

    m_props = new QTableWidget(0, 2, this);
    m_props->setHorizontalHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    m_props->verticalHeader()->hide();
    m_props->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    m_props->horizontalHeader()->setStretchLastSection(true);
    // cellChanged also fires when code fills the table, which is why rebuildProperties() blocks
    // signals.
    connect(m_props, &QTableWidget::cellChanged, this, &TemplateDesigner::propertyEdited);

    m_canvas = new DesignerCanvas(this);
    auto *scroll = m_scroll = new QScrollArea(this);
    scroll->setWidget(m_canvas);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setBackgroundRole(QPalette::Dark);

    auto *side = new QSplitter(Qt::Vertical, this);
    side->addWidget(m_tree);
    side->addWidget(m_props);
    auto *split = new QSplitter(this);
    split->addWidget(side);
    split->addWidget(scroll);
    split->setStretchFactor(1, 1);
    split->setSizes({330, 870});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(split, 1);

    // The title's asterisk follows the stack's clean state, so it also disappears when undo leads
    // back to the saved step.
    connect(m_undo, &QUndoStack::cleanChanged, this, [this] { updateTitle(); });
    // This has to come last in the setup, because the refresh touches the canvas, the tree and the
    // property table.
    refreshViews();
    updateTitle();
}

TemplateDesigner::~TemplateDesigner()
{
    // The stack is a child and is deleted by the QObject base, after this class's own members are
    // gone. Clearing it then can emit cleanChanged, which must no longer reach updateTitle().
    m_undo->disconnect(this);
}

void TemplateDesigner::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show event can arrive more than once; the flag keeps a zoom the user has chosen since
    // then.
    if (m_fitted)
        return;
    // The page's width fits the view when the designer first shows.
    m_fitted = true;
    // The viewport has its laid-out width only once the dialog is shown. The 24 pixels leave some
    // room beside the page: a viewport of 843 pixels and a page 210 mm wide give (843 - 24) / 210
    // = 3.9 pixels per millimetre.
    m_canvas->setScale((m_scroll->viewport()->width() - 24) / m_tpl.page.width);
}

void TemplateDesigner::updateTitle()
{
    const QString name = m_path.isEmpty() ? QStringLiteral("新模板") : QDir::toNativeSeparators(m_path);
    setWindowTitle(QStringLiteral("报表模板设计 - ") + name + (isModified() ? QStringLiteral(" *") : QString()));
}

bool TemplateDesigner::isModified() const
{
    // There is no separate flag to maintain: undoing back to the last saved step makes the
    // template unmodified again.
    return !m_undo->isClean();
}

double TemplateDesigner::snapped(double mm) const
{
    return m_snap ? std::round(mm / gridStep()) * gridStep() : std::round(mm * 10) / 10;
}

// Follows the path one child index at a time. An empty path and an index out of range both give
// null, and callers read null as "the page is selected". The pointer goes into the band vectors of
// `t`, so it is lost when one of them grows or the template is replaced.
Band *TemplateDesigner::bandAt(Template &t, const BandPath &path) const
{
    std::vector<Band> *list = &t.bands;
    Band *b = nullptr;
    for (int i : path) {
        if (i < 0 || i >= int(list->size()))
            return nullptr;
        b = &(*list)[std::size_t(i)];
        list = &b->children;
    }
    return b;
}

const Band *TemplateDesigner::bandAt(const BandPath &path) const
{
    // The cast only lets the lookup above be shared: that function changes nothing, and the result
    // is handed out as const.
    return bandAt(const_cast<Template &>(m_tpl), path);
}

// Looks up the selection in the template it is given, not in m_tpl, so that an edit callback gets
// a pointer into the copy it is meant to change.
Element *TemplateDesigner::selectedElementIn(Template &t) const
{
    Band *b = bandAt(t, m_band);
    if (!b || m_element < 0 || m_element >= int(b->elements.size()))
        return nullptr;
    return &b->elements[std::size_t(m_element)];
}

// Stores only a valid selection: a path without a band selects the page, and an element index out
// of range selects the band itself. Other methods index `elements` with m_element relying on this.
void TemplateDesigner::select(const BandPath &band, int element)
{
    const Band *b = bandAt(band);
    if (!b) {
        clearSelection();
        return;
    }
    m_band = band;
    m_element = element >= 0 && element < int(b->elements.size()) ? element : -1;
    refreshViews();
}

void TemplateDesigner::clearSelection()
{
    m_band.clear();
    m_element = -1;
    refreshViews();
}

// Replaces the template, for undo, redo and each step of a drag. Afterwards the old selection may
// point past the end, so it falls back to the band or to the page. Only the range is checked: the
// same path may now name a different band or element, and callers that care select again
// themselves.
void TemplateDesigner::applySnapshot(const Template &tpl)
{
    m_tpl = tpl;
    const Band *b = bandAt(m_band);
    if (!b) {
        m_band.clear();
        m_element = -1;
    } else if (m_element >= int(b->elements.size())) {
        m_element = -1;
    }
    refreshViews();
}

// The way for an edit to become an undo step. The callback gets a copy and returns false to
// abandon it, in which case m_tpl and the stack stay as they were.
void TemplateDesigner::change(const QString &what, const std::function<bool(Template &)> &edit)
{
    Template after = m_tpl;
    if (!edit(after))
        return;
    // Templates are compared in their written form, so setting a property to the value it already
    // has adds no step. A difference that writeTemplate() does not write would count as no change.
    if (writeTemplate(after) == writeTemplate(m_tpl))
        return; // nothing changed: no step to undo
    // The push runs redo() immediately. When it returns, m_tpl has been replaced, the views are
    // refreshed, and pointers into the old template are no longer valid.
    m_undo->push(new SnapshotCommand(this, m_tpl, std::move(after), what));
}

// At the end of a drag m_tpl already holds the result, so `before` has to come from the caller.
// The push installs the same state once more, which does no harm. Dragging something back to where
// it started leaves no step.
void TemplateDesigner::commitDrag(const Template &before, const QString &what)
{
    if (writeTemplate(before) == writeTemplate(m_tpl))
        return;
    m_undo->push(new SnapshotCommand(this, before, m_tpl, what));
}

bool TemplateDesigner::moveSelectionBy(double dx, double dy)
{
    if (m_element < 0)
        return false;
    // The test of m_element is enough here, because select() and applySnapshot() keep the index
    // within the band's elements.
    const Element *e = selectedElementIn(m_tpl);
    QRectF r = e->rect;
    // Moving onto the grid: the top-left corner lands on a grid point.
    const QRectF n = normalizedRect(*e);
    // The shift is worked out from the normalized corner but applied to the stored rectangle, so a
    // line keeps its direction. With a step of 1, a left edge at 3.2 and dx of 1, snapped(4.2) is
    // 4 and the shift is 0.8. The axis with no movement is snapped as well.
    const double nx = snapped(n.left() + dx) - n.left(), ny = snapped(n.top() + dy) - n.top();
    r.translate(nx, ny);
    return setSelectionRect(r, QStringLiteral("移动"));
}

// Stores the rectangle as given, without snapping or normalizing. True means an element was there
// to set, even when the rectangle was the same and no undo step came of it.
bool TemplateDesigner::setSelectionRect(const QRectF &rect, const QString &what)
{
    if (m_element < 0)
        return false;
    bool done = false;
    change(what.isEmpty() ? QStringLiteral("位置和大小") : what, [&](Template &t) {
        Element *e = selectedElementIn(t);
        if (!e)
            return false;
        e->rect = rect;
        done = true;
        return true;
    });
    return done;
}

// Answers for whatever is selected: the page, a band or an element. The same key can mean
// different things, as "height" does for a band and an element and "left" does for the page
// margin. The type of the result matters too, since propertyEdited() uses it to decide whether
// typed text must be a number.
QVariant TemplateDesigner::itemProperty(const QString &key) const
{
    const Band *b = bandAt(m_band);
    if (!b) {
        const PageSetup &p = m_tpl.page;
        if (key == u"templateName") return m_tpl.name;
        if (key == u"pageWidth") return p.width;
        if (key == u"pageHeight") return p.height;
        if (key == u"left") return p.left;
        if (key == u"top") return p.top;
        if (key == u"right") return p.right;
        if (key == u"bottom") return p.bottom;
        if (key == u"fontFamily") return m_tpl.font.family;
        if (key == u"fontSize") return m_tpl.font.size;
        return {};
    }
    if (m_element < 0) {
        if (key == u"name") return b->name;
        if (key == u"height") return b->height;
        if (key == u"alias") return b->alias;
        if (key == u"newPagePerRow") return b->newPagePerRow;
        if (key == u"restartPageNumbers") return b->restartPageNumbers;
        if (key == u"fillPage") return b->fillPage;
        if (key == u"columns") return b->columns;
        if (key == u"repeatOnNewPage") return b->repeatOnNewPage;
        return {};
    }
    const Element &e = b->elements[std::size_t(m_element)];
    // An element without a font of its own shows the template's font, the one it is drawn with.
    const FontSpec &f = e.ownFont ? e.font : m_tpl.font;
    if (key == u"name") return e.name;
    if (key == u"x") return e.rect.x();
    if (key == u"y") return e.rect.y();
    if (key == u"width") return e.rect.width();
    if (key == u"height") return e.rect.height();
    if (key == u"text") return e.text;
    if (key == u"fontFamily") return f.family;
    if (key == u"fontSize") return f.size;
    if (key == u"bold") return f.bold;
    if (key == u"italic") return f.italic;
    if (key == u"underline") return f.underline;
    // Alignments are passed as combo box indexes 0 to 2, not as Qt flags.
    if (key == u"hAlign") return hIndex(e.align);
    if (key == u"vAlign") return vIndex(e.align);
    if (key == u"frame") return frameText(e.frame);
    if (key == u"frameWidth") return e.frame.width;
    if (key == u"wordWrap") return e.wordWrap;
    if (key == u"grow") return e.grow;
    if (key == u"stretch") return e.stretch;
    if (key == u"lineWidth") return e.lineWidth;
    if (key == u"showText") return e.showText;
    if (key == u"middleDotAsPeriod") return e.middleDotAsPeriod;
    return {};
}

// Counterpart of itemProperty() with the same three cases, so a new property needs an entry in
// both. The result says whether the key is known for the selection, not whether anything changed;
// an unknown key makes the callback return false, which drops the copy.
bool TemplateDesigner::setItemProperty(const QString &key, const QVariant &value)
{
    bool known = true;
    change(QStringLiteral("属性"), [&](Template &t) {
        Band *b = bandAt(t, m_band);
        if (!b) {
            PageSetup &p = t.page;
            if (key == u"templateName") t.name = value.toString();
            else if (key == u"pageWidth") p.width = value.toDouble();
            else if (key == u"pageHeight") p.height = value.toDouble();
            else if (key == u"left") p.left = value.toDouble();
            else if (key == u"top") p.top = value.toDouble();
            else if (key == u"right") p.right = value.toDouble();
            else if (key == u"bottom") p.bottom = value.toDouble();
            else if (key == u"fontFamily") t.font.family = value.toString();
            else if (key == u"fontSize") t.font.size = value.toDouble();
            else known = false;
            return known;
        }
        if (m_element < 0) {
            // Band height is kept at 1 mm or more and the column count at 1 or more, whatever is
            // entered.
            if (key == u"name") b->name = value.toString();
            else if (key == u"height") b->height = std::max(1.0, value.toDouble());
            else if (key == u"alias") b->alias = value.toString().trimmed();
            else if (key == u"newPagePerRow") b->newPagePerRow = value.toBool();
            else if (key == u"restartPageNumbers") b->restartPageNumbers = value.toBool();
            else if (key == u"fillPage") b->fillPage = value.toBool();
            else if (key == u"columns") b->columns = std::max(1, value.toInt());
            else if (key == u"repeatOnNewPage") b->repeatOnNewPage = value.toBool();
            else known = false;
            return known;
        }
        Element &e = b->elements[std::size_t(m_element)];
        // The first change to any font attribute gives the element its own copy of the template's
        // font, so the other attributes keep their look: setting bold under a 9.75 point font
        // gives 9.75 point bold. After that, changes to the template's font no longer reach it. It
        // is called only in the font branches, so other edits leave the element with the shared
        // font.
        auto font = [&]() -> FontSpec & {
            if (!e.ownFont) {
                e.font = t.font;
                e.ownFont = true;
            }
            return e.font;
        };
        // Setting x or y moves the rectangle and keeps its size; setting width or height keeps the
        // top-left corner.
        if (key == u"name") e.name = value.toString();
        else if (key == u"x") e.rect.moveLeft(value.toDouble());
        else if (key == u"y") e.rect.moveTop(value.toDouble());
        else if (key == u"width") e.rect.setWidth(value.toDouble());
        else if (key == u"height") e.rect.setHeight(value.toDouble());
        else if (key == u"text") e.text = value.toString();
        else if (key == u"fontFamily") font().family = value.toString();
        else if (key == u"fontSize") font().size = std::max(1.0, value.toDouble());
        else if (key == u"bold") font().bold = value.toBool();
        else if (key == u"italic") font().italic = value.toBool();
        else if (key == u"underline") font().underline = value.toBool();
        else if (key == u"hAlign") {
            // The mask keeps the vertical bits while the horizontal ones are replaced, and the
            // clamp keeps the index inside the array.
            static const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
            e.align = (e.align & Qt::AlignVertical_Mask) | h[std::clamp(value.toInt(), 0, 2)];
        } else if (key == u"vAlign") {
            static const Qt::Alignment v[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
            e.align = (e.align & Qt::AlignHorizontal_Mask) | v[std::clamp(value.toInt(), 0, 2)];
        } else if (key == u"frame") {
            // Only the presence of each letter counts, so "bl" sets left and bottom, clears the
            // other two sides, and other characters are ignored.
            const QString s = value.toString().toUpper();
            e.frame.left = s.contains(u'L');
            e.frame.top = s.contains(u'T');
            e.frame.right = s.contains(u'R');
            e.frame.bottom = s.contains(u'B');
        } else if (key == u"frameWidth") e.frame.width = value.toDouble();
        else if (key == u"wordWrap") e.wordWrap = value.toBool();
        else if (key == u"grow") e.grow = value.toBool();
        else if (key == u"stretch") e.stretch = value.toBool();
        else if (key == u"lineWidth") e.lineWidth = value.toDouble();
        else if (key == u"showText") e.showText = value.toBool();
        else if (key == u"middleDotAsPeriod") e.middleDotAsPeriod = value.toBool();
        else known = false;
        return known;
    });
    return known;
}

// Chooses where a new element goes: the selected band, also when one of its elements is selected,
// then the first top-level data band, then the first band of all. An empty path means that the
// template has no bands.
BandPath TemplateDesigner::insertionBand() const
{
    if (bandAt(m_band))
        return m_band;
    for (int i = 0; i < int(m_tpl.bands.size()); ++i)
        if (m_tpl.bands[std::size_t(i)].type == BandType::Data)
            return {i};
    if (!m_tpl.bands.empty())
        return {0};
    return {};
}

bool TemplateDesigner::insertElement(ElementType type, const QString &text, BarcodeKind kind)
{
    // Found before the edit and used again after it, since the same path is valid in the copy and
    // in the template that replaces it.
    const BandPath target = insertionBand();
    if (target.empty()) {
        if (m_hooks.showError)
            m_hooks.showError(QStringLiteral("请先添加一个区。"));
        return false;
    }
    Element e;
    e.type = type;
    e.text = text;
    switch (type) {
    // Starting sizes in millimetres, at the top-left corner of the band. A line starts with no
    // height, which makes it horizontal.
    case ElementType::Text: e.rect = QRectF(0, 0, 30, 6); break;
    case ElementType::Line: e.rect = QRectF(0, 0, 40, 0); break;
    case ElementType::Rect: e.rect = QRectF(0, 0, 30, 15); break;
    case ElementType::Image: e.rect = QRectF(0, 0, 20, 20); break;
    case ElementType::Barcode:
        e.barcode = kind;
        e.rect = kind == BarcodeKind::QrCode ? QRectF(0, 0, 20, 20) : QRectF(0, 0, 40, 12);
        // A barcode always starts with some text, so a sample can be drawn from it.
        if (e.text.isEmpty())
            e.text = QStringLiteral("0000");
        break;
    }
    int index = -1;
    change(QStringLiteral("插入"), [&](Template &t) {
        // Cannot be null: the path was checked against m_tpl, and `t` is a copy of it. The element
        // is appended, so it is painted after, and above, the others of its band.
        Band *b = bandAt(t, target);
        b->elements.push_back(e);
        index = int(b->elements.size()) - 1;
        return true;
    });
    // Installing the snapshot kept the old selection, so the new element has to be selected
    // explicitly.
    select(target, index);
    return true;
}

bool TemplateDesigner::insertDataField(const QString &alias, const QString &field)
{
    // Both values are filled in with one arg() call, so a percent sign in the alias is not taken
    // for the second placeholder.
    return insertElement(ElementType::Text, QStringLiteral("[%1.%2]").arg(alias, field));
}

bool TemplateDesigner::insertVariable(const QString &name)
{
    return insertElement(ElementType::Text, QStringLiteral("[%1]").arg(name));
}

bool TemplateDesigner::addBand(BandType type, bool nested)
{
    Band band;
    band.type = type;
    band.height = 10;
    BandPath added;
    // Finds the data band that a header, a footer or a nested data band will belong to. It climbs
    // from the selection: with a header selected at {1,0}, the band at {1} is chosen. If no band
    // on the way is a data band, the first top-level one is used, and an empty path means there is
    // none.
    auto dataBand = [&](const Template &t) -> BandPath {
        BandPath p = m_band;
        while (!p.empty()) {
            const Band *b = bandAt(const_cast<Template &>(t), p);
            if (b && b->type == BandType::Data)
                return p;
            p.pop_back();
        }
        for (int i = 0; i < int(t.bands.size()); ++i)
            if (t.bands[std::size_t(i)].type == BandType::Data)
                return {i};
        return {};
    };
    bool ok = false;
    change(QStringLiteral("添加区"), [&](Template &t) {
        if (type == BandType::Header || type == BandType::Footer || (type == BandType::Data && nested)) {
            const BandPath owner = dataBand(t);
            Band *d = bandAt(t, owner);
            // A data band takes one header and one footer, but any number of nested data bands up
            // to the depth limit.
            if (!d || (type != BandType::Data && d->child(type)))
                return false;
            // The path length is the owner's depth, and the new band would lie one level below it.
            if (type == BandType::Data && int(owner.size()) >= kMaxBandDepth)
                return false; // deeper than a template may be read back

            if (type == BandType::Data) {
                // The proposal is the first field alias that differs from the owner's, as a detail
                // band walks other rows than its master. The fixed name remains when no such alias
                // is offered; the user can change it in the property table.
                band.alias = QStringLiteral("TB");
                for (const DesignerField &f : m_hooks.fields)
                    if (f.alias != d->alias) {
                        band.alias = f.alias;
                        break;
                    }
            }
            d->children.push_back(band);
            // The path is noted here because the new index is only known after the append.
            added = owner;
            added.push_back(int(d->children.size()) - 1);
            return ok = true;
        }
        if (type == BandType::Data) {
            // Several top-level data bands are allowed, so there is no check for an existing one.
            band.alias = m_hooks.fields.empty() ? QStringLiteral("T") : m_hooks.fields.front().alias;
        } else {
            for (const Band &b : t.bands)
                if (b.type == type)
                    return false; // one of each
        }
        // Title and page header go first, summary and page footer last, data before them.
        int at = int(t.bands.size());
        // With title, data, summary and page footer present, a page header goes to 1, a second
        // data band to 2 before the summary, and the index for a page footer stays at the end. A
        // summary stops only at the page footer and otherwise goes last.
        if (type == BandType::Title)
            at = 0;
        else if (type == BandType::PageHeader)
            at = !t.bands.empty() && t.bands.front().type == BandType::Title ? 1 : 0;
        else if (type != BandType::PageFooter)
            for (int i = 0; i < int(t.bands.size()); ++i) {
                const BandType there = t.bands[std::size_t(i)].type;
                if (there == BandType::PageFooter || (type == BandType::Data && there == BandType::Summary)) {
                    at = i;
                    break;
                }
            }
        t.bands.insert(t.bands.begin() + at, band);
        added = {at};
        return ok = true;
    });
    // Done after the edit, when the new path exists in m_tpl. A refused addition leaves the
    // selection alone.
    if (ok)
        select(added);
    return ok;
}

bool TemplateDesigner::deleteSelection()
{
    if (m_band.empty())
        return false;
    // Copied first, because installing the edited template can reset m_band and m_element before
    // this method is done with them.
    const BandPath band = m_band;
    const int element = m_element;
    change(QStringLiteral("删除"), [&](Template &t) {
        Band *b = bandAt(t, band);
        if (!b)
            return false;
        if (element >= 0) {
            b->elements.erase(b->elements.begin() + element);
        } else {
            // The last index names the band within its parent's list, and an empty parent path
            // means the top-level list. Erasing a band takes its elements and nested bands along.
            BandPath parent = band;
            parent.pop_back();
            std::vector<Band> &list = parent.empty() ? t.bands : bandAt(t, parent)->children;
            list.erase(list.begin() + band.back());
        }
        return true;
    });
    // The old indexes may now name a neighbour that moved up. After an element is deleted its band
    // is selected, after a band the page, so pressing Delete again does not remove the neighbour.
    if (element >= 0)
        select(band);
    else
        clearSelection();
    return true;
}

bool TemplateDesigner::save()
{
    // An existing file is written again without asking. If the path is empty or its file is gone,
    // a path is asked for, and an empty answer cancels the save.
    QString path = m_path;
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        // A template that did not exist yet: the print command's own path is proposed.
        const QString proposed = path.isEmpty() ? m_expectedPath : path;
        path = m_hooks.chooseSavePath ? m_hooks.chooseSavePath(proposed)
                                      : FileDialog::getSaveFileName(this, QStringLiteral("保存模板"), proposed,
                                                                    QStringLiteral("报表模板 (*.fr3)"));
        if (path.isEmpty())
            return false;
        // The folder of the proposed path may not exist yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
    }
    // On failure the method leaves before m_path and the clean mark are touched, so the template
    // still counts as modified.
    try {
        saveTemplate(m_tpl, path);
    } catch (const TemplateError &e) {
        if (m_hooks.showError)
            m_hooks.showError(e.message());
        return false;
    }
    m_path = path;
    m_tpl.sourcePath = path;
    // Emits cleanChanged only if the state really changes, so the title is updated separately to
    // show a path that was just chosen.
    m_undo->setClean();
    updateTitle();
    return true;
}

void TemplateDesigner::preview()
{
    // Hands over the template as it is now, unsaved changes included.
    if (m_hooks.preview)
        m_hooks.preview(m_tpl);
}

// The close action, Escape and the window's close button all arrive here. Without a confirm hook,
// or when the answer is no, the dialog closes and the changes are dropped.
void TemplateDesigner::reject()
{
    if (isModified() && m_hooks.confirm && m_hooks.confirm(QStringLiteral("模板已修改，是否保存？"))) {
        if (!save())
            return; // the template stays open with its changes
    }
    QDialog::reject();
}

void TemplateDesigner::keyPressEvent(QKeyEvent *event)
{
    // Arrows nudge by a grid step (a tenth of a millimetre with Ctrl, snapping off);
    // with Shift they change the size.
    const bool fine = event->modifiers() & Qt::ControlModifier;
    const double step = fine ? 0.1 : gridStep();
    double dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    // Other keys keep their usual meaning in a dialog, such as Escape for closing.
    default: QDialog::keyPressEvent(event); return;
    }
    // With only a band or the page selected, the arrows are swallowed.
    if (m_element < 0)
        return;
    if (event->modifiers() & Qt::ShiftModifier) {
        QRectF r = bandAt(m_band)->elements[std::size_t(m_element)].rect;
        // A size cannot go below zero. Unlike a move, the new size is not snapped to the grid: one
        // step is added to whatever it was.
        r.setWidth(std::max(0.0, r.width() + dx));
        r.setHeight(std::max(0.0, r.height() + dy));
        setSelectionRect(r, QStringLiteral("大小"));
    } else if (fine) {
        // With snapping left on, a tenth of a millimetre would be rounded straight back to the
        // grid point it came from. Each key press is an undo step of its own, because the commands
        // do not merge.
        const bool was = m_snap;
        m_snap = false;
        moveSelectionBy(dx, dy);
        m_snap = was;
    } else {
        moveSelectionBy(dx, dy);
    }
}

// Called after every change of template or selection. The tree and the table are left alone while
// one of their own signals is being handled, since rebuilding would delete the item in use; after
// a property edit a queued call rebuilds the table later.
void TemplateDesigner::refreshViews()
{
    m_canvas->relayout();
    if (!m_selectingInTree)
        rebuildTree();
    if (!m_editingProperty)
        rebuildProperties();
}

void TemplateDesigner::rebuildTree()
{
    // Clearing the tree and setting its current item both emit currentItemChanged; the flag keeps
    // the handler from changing the selection in response.
    m_updating = true;
    m_tree->clear();
    auto *root = new QTreeWidgetItem(m_tree, {m_tpl.name.isEmpty() ? QStringLiteral("页面") : m_tpl.name});
    root->setData(0, Qt::UserRole, QVariantList());
    QTreeWidgetItem *current = m_band.empty() ? root : nullptr;
    std::vector<BandPath> order;
    collect(m_tpl.bands, order);
    // All bands are placed directly under the root in design order, nested ones too; their real
    // place is only in the stored path.
    for (const BandPath &p : order) {
        const Band *b = bandAt(p);
        QVariantList path;
        for (int i : p)
            path << i;
        auto *bandItem = new QTreeWidgetItem(root, {bandDisplayName(*b)});
        bandItem->setData(0, Qt::UserRole, path);
        // -1 makes the band item select the band rather than one of its elements.
        bandItem->setData(0, Qt::UserRole + 1, -1);
        if (p == m_band && m_element < 0)
            current = bandItem;
        for (int i = 0; i < int(b->elements.size()); ++i) {
            const Element &e = b->elements[std::size_t(i)];
            QString label = elementDisplayName(e, i);
            // Unnamed text elements are easier to tell apart by their text, of which the first 30
            // characters are shown.
            if (e.type == ElementType::Text && e.name.isEmpty())
                label = e.text.left(30);
            auto *item = new QTreeWidgetItem(bandItem, {label});
            item->setData(0, Qt::UserRole, path);
            item->setData(0, Qt::UserRole + 1, i);
            if (p == m_band && i == m_element)
                current = item;
        }
    }
    m_tree->expandAll();
    if (current)
        m_tree->setCurrentItem(current);
    m_updating = false;
}

void TemplateDesigner::rebuildProperties()
{
    // One line of the table: the key for itemProperty() and setItemProperty(), the label, and the
    // kind of editor the value gets.
    struct Row {
        const char *key;
        const char *label;
        enum Kind { Text, Number, Bool, HAlign, VAlign } kind;
    };
    std::vector<Row> rows;
    const Band *b = bandAt(m_band);
    // The three cases are the ones in itemProperty(). A key listed here must be known there and in
    // setItemProperty(), or the row would stay empty and refuse edits.
    if (!b) {
        rows = {{"templateName", "模板名称", Row::Text}, {"pageWidth", "纸宽(毫米)", Row::Number},
                {"pageHeight", "纸高(毫米)", Row::Number}, {"left", "左边距", Row::Number},
                {"top", "上边距", Row::Number},           {"right", "右边距", Row::Number},
                {"bottom", "下边距", Row::Number},        {"fontFamily", "字体", Row::Text},
                {"fontSize", "字号(磅)", Row::Number}};
    } else if (m_element < 0) {
        rows = {{"name", "名称", Row::Text}, {"height", "高度(毫米)", Row::Number}};
        // These settings are shown for data bands alone, although setItemProperty() accepts them
        // for a band of any type.
        if (b->type == BandType::Data)
            rows.insert(rows.end(), {{"alias", "数据别名", Row::Text},
                                     {"newPagePerRow", "每条记录一页", Row::Bool},
                                     {"restartPageNumbers", "每条记录重新编页码", Row::Bool},
                                     {"fillPage", "空行填满页面", Row::Bool},
                                     {"columns", "每行列数", Row::Number}});
        if (b->type == BandType::Header)
            rows.push_back({"repeatOnNewPage", "每页重复", Row::Bool});
    } else {
        const Element &e = b->elements[std::size_t(m_element)];
        rows = {{"name", "名称", Row::Text}, {"x", "左(毫米)", Row::Number}, {"y", "上(毫米)", Row::Number},
                {"width", "宽(毫米)", Row::Number}, {"height", "高(毫米)", Row::Number}};
        if (e.type == ElementType::Text || e.type == ElementType::Barcode)
            rows.push_back({"text", "表达式文本", Row::Text});
        if (e.type == ElementType::Text)
            rows.insert(rows.end(), {{"fontFamily", "字体", Row::Text},
                                     {"fontSize", "字号(磅)", Row::Number},
                                     {"bold", "粗体", Row::Bool},
                                     {"italic", "斜体", Row::Bool},
                                     {"underline", "下划线", Row::Bool},
                                     {"hAlign", "水平对齐", Row::HAlign},
                                     {"vAlign", "垂直对齐", Row::VAlign},
                                     {"frame", "边框(LTRB)", Row::Text},
                                     {"frameWidth", "边框线宽", Row::Number},
                                     {"wordWrap", "自动换行", Row::Bool},
                                     {"grow", "随内容增高", Row::Bool},
                                     {"stretch", "随区伸展", Row::Bool}});
        if (e.type == ElementType::Line || e.type == ElementType::Rect)
            rows.push_back({"lineWidth", "线宽", Row::Number});
        if (e.type == ElementType::Barcode && e.barcode == BarcodeKind::Code128)
            rows.insert(rows.end(), {{"showText", "显示文字", Row::Bool}, {"middleDotAsPeriod", "条码中“·”记作“.”", Row::Bool}});
    }

    m_updating = true;
    // Without this, every setItem() below would report a change to propertyEdited() and be taken
    // for user input.
    m_props->blockSignals(true);
    m_props->clearContents();
    m_props->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const Row &row = rows[std::size_t(r)];
        const QString key = QString::fromLatin1(row.key);
        auto *label = new QTableWidgetItem(QString::fromUtf8(row.label));
        label->setFlags(Qt::ItemIsEnabled);
        // The key travels with the label item, so propertyEdited() does not depend on the order of
        // the rows.
        label->setData(Qt::UserRole, key);
        m_props->setItem(r, 0, label);
        const QVariant v = itemProperty(key);
        auto *value = new QTableWidgetItem;
        // The check state makes the cell a tick box, and propertyEdited() recognises Boolean rows
        // by it.
        if (row.kind == Row::Bool) {
            value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            value->setCheckState(v.toBool() ? Qt::Checked : Qt::Unchecked);
        } else if (row.kind == Row::HAlign || row.kind == Row::VAlign) {
            value->setFlags(Qt::ItemIsEnabled);
            auto *combo = new QComboBox(m_props);
            for (const char *t : row.kind == Row::HAlign ? kAlignH : kAlignV)
                combo->addItem(QString::fromUtf8(t));
            combo->setCurrentIndex(v.toInt());
            // `activated` is sent only for a choice by the user, so setCurrentIndex() above does
            // not trigger an edit. The rebuild is queued because it would replace the combo box
            // while its signal is still running.
            connect(combo, &QComboBox::activated, this, [this, key](int i) {
                m_editingProperty = true;
                setItemProperty(key, i);
                m_editingProperty = false;
                QMetaObject::invokeMethod(this, [this] { rebuildProperties(); }, Qt::QueuedConnection);
            });
            m_props->setCellWidget(r, 1, combo);
        } else {
            // Ten significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3, and 9.75
            // stays 9.75.
            value->setText(row.kind == Row::Number ? QString::number(v.toDouble(), 'g', 10) : v.toString());
        }
        m_props->setItem(r, 1, value);
    }
    m_props->resizeColumnToContents(0);
    m_props->blockSignals(false);
    m_updating = false;
}

void TemplateDesigner::propertyEdited(int row, int column)
{
    if (m_updating || column != 1)
        return;
    const QString key = m_props->item(row, 0)->data(Qt::UserRole).toString();
    QTableWidgetItem *item = m_props->item(row, 1);
    // Only tick box cells carry a check state; for the rest the typed text is the value.
    const QVariant value = item->data(Qt::CheckStateRole).isValid() ? QVariant(item->checkState() == Qt::Checked)
                                                                   : QVariant(item->text());
    bool number = true;
    const QMetaType::Type type = QMetaType::Type(itemProperty(key).typeId());
    if (type == QMetaType::Double || type == QMetaType::Int)
        value.toString().toDouble(&number);
    // The edit applies to the selection it was made on, at once; the table is rebuilt
    // afterwards, since rebuilding it inside its own signal would delete the edited item.
    if (number) {
        m_editingProperty = true;
        setItemProperty(key, value);
        m_editingProperty = false;
    }
    QMetaObject::invokeMethod(this, [this] { rebuildProperties(); }, Qt::QueuedConnection);
}

void TemplateDesigner::chooseField()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("选择数据字段"));
    auto *list = new QListWidget(&dialog);
    for (const DesignerField &f : m_hooks.fields) {
        auto *item = new QListWidgetItem(QStringLiteral("%1    [%2.%3]").arg(f.caption, f.alias, f.field), list);
        // Alias and field are kept as separate data, so they need not be cut out of the displayed
        // text.
        item->setData(Qt::UserRole, f.alias);
        item->setData(Qt::UserRole + 1, f.field);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog.resize(360, 480);
    // Confirming with no row chosen inserts nothing.
    if (dialog.exec() == QDialog::Accepted && list->currentItem())
        insertDataField(list->currentItem()->data(Qt::UserRole).toString(),
                        list->currentItem()->data(Qt::UserRole + 1).toString());
}

void TemplateDesigner::chooseVariable()
{
    QStringList names;
    for (const Variable &v : m_tpl.variables)
        names << v.name;
    // Offered in this order: the template's own variables, those supplied by the caller, then four
    // fixed names. Duplicates are not removed.
    names << m_hooks.variables << QStringLiteral("PAGE") << QStringLiteral("TOTALPAGES") << QStringLiteral("LINE")
          << QStringLiteral("DATE");
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("插入变量"));
    dialog.setLabelText(QStringLiteral("变量:"));
    dialog.setComboBoxItems(names);
    // A name that is not in the list can be typed; surrounding blanks are trimmed, and a blank
    // name inserts nothing.
    dialog.setComboBoxEditable(true);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() == QDialog::Accepted && !dialog.textValue().trimmed().isEmpty())
        insertVariable(dialog.textValue().trimmed());
}

void TemplateDesigner::chooseImage()
{
    const QString file = FileDialog::getOpenFileName(this, QStringLiteral("选择图片"), QFileInfo(m_path).absolutePath(),
                                                     QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
    if (file.isEmpty())
        return;
    // The picture is loaded before the template is touched, so a file that cannot be read leaves
    // no empty element behind.
    QImage image;
    try {
        image = LoadPictureFile(file);
    } catch (const std::runtime_error &e) {
        if (m_hooks.showError)
            m_hooks.showError(QString::fromStdString(e.what()));
        return;
    }
    if (!insertElement(ElementType::Image))
        return;
    // The picture is kept in the template, so the template can be copied alone.
    const int index = m_element;
    // Index and path are saved because the undo below takes the element away and with it the
    // selection.
    const BandPath band = m_band;
    // Despite its name, this is the template with the new element in it, still without its
    // picture. It serves as the base for the final state.
    Template before = m_tpl;
    // Takes back the step that insertElement() pushed and replaces it with one that holds both the
    // element and its picture. A single undo then removes the whole, and never leaves an empty
    // frame. After this call m_tpl is the state from before the insertion.
    m_undo->undo();
    m_undo->push(new SnapshotCommand(this, m_tpl, [&] {
        Template t = before;
        Element &e = bandAt(t, band)->elements[std::size_t(index)];
        e.image = image;
        // The starting width stays and the height follows the picture: 20 mm wide and 400 by 300
        // pixels gives 15 mm. The lower bound of 1 prevents a division by zero.
        e.rect.setHeight(e.rect.width() * image.height() / std::max(1, image.width()));
        return t;
    }(), QStringLiteral("插入")));
    select(band, index);
}

// --- canvas --------------------------------------------------------------------------------

DesignerCanvas::DesignerCanvas(TemplateDesigner *designer) : QWidget(designer), m_d(designer)
{
    // The canvas needs the focus to receive the arrow keys, which it passes on to the designer.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
    // Move events are wanted without a pressed button too, for the cursor shapes over handles and
    // band edges.
    setMouseTracking(true);
}

// Stacks the bands from the top margin down in design order and records where each begins, in
// millimetres. It must run after any change of band, height or page, since painting and hit tests
// find bands through these slots.
void DesignerCanvas::relayout()
{
    const Template &t = m_d->currentTemplate();
    std::vector<BandPath> order;
    collect(t.bands, order);
    m_slots.clear();
    double y = t.page.top;
    for (const BandPath &p : order) {
        Slot s;
        s.path = p;
        s.captionTop = y;
        s.top = y + kCaptionMm;
        y = s.top + m_d->bandAt(p)->height + kGapMm;
        m_slots.push_back(s);
    }
    // Even a template without bands gets 20 mm between its margins.
    m_height = std::max(y + t.page.bottom, t.page.top + t.page.bottom + 20);
    // The scroll area does not resize its widget by default, so the canvas does it. sizeHint()
    // uses m_height, which therefore has to be set first.
    resize(sizeHint());
    update();
}

void DesignerCanvas::setScale(double pxPerMm)
{
    // However far the user zooms, the scale stays between 1.5 and 12 pixels per millimetre.
    m_pxPerMm = std::clamp(pxPerMm, 1.5, 12.0);
    relayout();
}

QSize DesignerCanvas::sizeHint() const
{
    const Template &t = m_d->currentTemplate();
    return QSize(int(t.page.width * m_pxPerMm) + 1, int(m_height * m_pxPerMm) + 1);
}

// The band's area in widget pixels, without its caption strip. An empty rectangle means that the
// path is not among the laid-out bands.
QRectF DesignerCanvas::bandArea(const BandPath &path) const
{
    const Template &t = m_d->currentTemplate();
    for (const Slot &s : m_slots)
        if (s.path == path)
            return QRectF(t.page.left * m_pxPerMm, s.top * m_pxPerMm, t.page.contentWidth() * m_pxPerMm,
                          m_d->bandAt(path)->height * m_pxPerMm);
    return {};
}

QRectF DesignerCanvas::elementArea(const BandPath &path, int element) const
{
    const QRectF band = bandArea(path);
    const Band *b = m_d->bandAt(path);
    if (band.isNull() || !b || element < 0 || element >= int(b->elements.size()))
        return {};
    // Element positions count from the band's top-left corner. At 4 pixels per millimetre, with a
    // left margin of 10 and a band area starting at 15, an element at (5, 2) has its corner at
    // (60, 68).
    const QRectF r = normalizedRect(b->elements[std::size_t(element)]);
    return QRectF(band.left() + r.left() * m_pxPerMm, band.top() + r.top() * m_pxPerMm, r.width() * m_pxPerMm,
                  r.height() * m_pxPerMm);
}

void DesignerCanvas::paintEvent(QPaintEvent *)
{
    const Template &t = m_d->currentTemplate();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m_pxPerMm;
    p.fillRect(rect(), Qt::white);

    // The millimetre grid, every fifth line a little darker, inside the margins.
    const QRectF content(t.page.left * s, 0, t.page.contentWidth() * s, height());
    for (const Slot &slot : m_slots) {
        const QRectF area = bandArea(slot.path);
        const Band *b = m_d->bandAt(slot.path);
        // The strip is highlighted only when the band itself is selected, not when one of its
        // elements is.
        p.fillRect(QRectF(content.left(), slot.captionTop * s, content.width(), kCaptionMm * s),
                   slot.path == m_d->selectedBand() && m_d->selectedElement() < 0 ? QColor(170, 200, 240)
                                                                                   : QColor(225, 230, 238));
        p.setPen(QColor(60, 70, 90));
        QFont captionFont = font();
        captionFont.setPixelSize(int(3.2 * s));
        p.setFont(captionFont);
        QString caption = bandDisplayName(*b);
        if (b->type == BandType::Data && !b->name.isEmpty())
            caption += QStringLiteral("  (%1)").arg(b->alias);
        p.drawText(QRectF(content.left() + 2, slot.captionTop * s, content.width(), kCaptionMm * s),
                   Qt::AlignVCenter | Qt::AlignLeft, caption);
        p.save();
        // The dot loops run slightly past the band, and the clip cuts off what lies outside it.
        p.setClipRect(area);
        // Every fifth row has a dot each millimetre and the rows between have one each fifth
        // millimetre, which together look like squares of 5 mm. Dots where two such lines cross
        // are darker.
        for (int i = 0; i <= int(b->height) + 1; ++i)
            for (int x = 0; x <= int(t.page.contentWidth()); x += (i % 5 == 0 ? 1 : 5)) {
                if (i % 5 && x % 5)
                    continue;
                p.setPen(QColor(i % 5 == 0 && x % 5 == 0 ? 205 : 228, 228, 236));
                p.drawPoint(QPointF(area.left() + x * s, area.top() + i * s));
            }
        p.restore();
        p.setPen(QPen(QColor(150, 160, 180), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(area);

        for (int i = 0; i < int(b->elements.size()); ++i) {
            const Element &e = b->elements[std::size_t(i)];
            // The stored rectangle, not the normalized one: a line is drawn from its top-left to
            // its bottom-right corner, and a negative width is what makes it slope the other way.
            const QRectF r(area.left() + e.rect.left() * s, area.top() + e.rect.top() * s, e.rect.width() * s,
                           e.rect.height() * s);
            p.save();
            switch (e.type) {
            case ElementType::Text: {
                QFont f = makeFont(e.ownFont ? e.font : t.font);
                // Dividing by kFontUnitsPerMm turns the font's pixel size into millimetres, which
                // are then scaled like everything else, so text grows with the zoom. Pixel sizes
                // must be above zero, hence the minimum.
                f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() / kFontUnitsPerMm * s))));
                p.setFont(f);
                p.setPen(e.color);
                int flags = int(e.align);
                if (e.wordWrap)
                    flags |= Qt::TextWordWrap;
                p.setClipRect(r.adjusted(-1, -1, 1, 1));
                // The text appears as typed, placeholders included, half a millimetre in from the
                // sides.
                p.drawText(r.adjusted(0.5 * s, 0, -0.5 * s, 0), flags, e.text);
                // The frame is drawn on the edge of the rectangle, and the clip for the text would
                // cut into thick lines.
                p.setClipping(false);
                // Thin frames are at least one pixel wide, or they would fade out at small scales.
                const double w = std::max(1.0, e.frame.width * s);
                p.setPen(QPen(Qt::black, w));
                if (e.frame.left) p.drawLine(r.topLeft(), r.bottomLeft());
                if (e.frame.top) p.drawLine(r.topLeft(), r.topRight());
                if (e.frame.right) p.drawLine(r.topRight(), r.bottomRight());
                if (e.frame.bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
                // A text without a frame gets a faint outline here so that it can be found and
                // grabbed; no frame is stored for it.
                if (!e.frame.any()) {
                    p.setPen(QPen(QColor(190, 190, 200), 1, Qt::DotLine));
                    p.drawRect(r);
                }
                break;
            }
            case ElementType::Line:
                p.setPen(QPen(e.color, std::max(1.0, e.lineWidth * s)));
                p.drawLine(r.topLeft(), r.bottomRight());
                break;
            case ElementType::Rect:
                p.setPen(QPen(e.color, std::max(1.0, e.lineWidth * s)));
                p.setBrush(e.fillColor.isValid() ? QBrush(e.fillColor) : Qt::NoBrush);
                p.drawRect(r);
                break;
            case ElementType::Image:
                // An element without picture data is shown as a box with its file name, or with a
                // general word when it has none.
                if (!e.image.isNull()) {
                    p.drawImage(r, e.image);
                } else {
                    p.setPen(QPen(QColor(120, 120, 140), 1, Qt::DashLine));
                    p.drawRect(r);
                    p.drawText(r, Qt::AlignCenter, e.imageFile.isEmpty() ? QStringLiteral("图片") : e.imageFile);
                }
                break;
            case ElementType::Barcode: {
                // A sample of the code: the placeholders are only known when printing.
                const BarcodeModules m = makeBarcode(e.barcode, e.barcode == BarcodeKind::QrCode ? e.text : QStringLiteral("0123456789"),
                                                     e.rect.size());
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(40, 40, 40));
                // The bars come in millimetres from the element's corner, since the size passed in
                // was in millimetres.
                for (const QRectF &bar : m.bars)
                    p.drawRect(QRectF(r.left() + bar.left() * s, r.top() + bar.top() * s, bar.width() * s, bar.height() * s));
                p.setPen(QPen(QColor(190, 190, 200), 1, Qt::DotLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
                break;
            }
            }
            p.restore();
            if (slot.path == m_d->selectedBand() && i == m_d->selectedElement()) {
                // Its own pen and brush, given back: the elements painted after it keep theirs.
                p.save();
                const QColor selection(30, 110, 230);
                const QRectF sel = elementArea(slot.path, i);
                p.setBrush(Qt::NoBrush);
                if (e.type == ElementType::Line) {
                    // A line's area is as thin as the line: a frame on it would hide it under
                    // a bar. The line stays as it is, framed at a distance, its ends marked.
                    p.setPen(QPen(selection, 1, Qt::DashLine));
                    p.drawRect(sel.adjusted(-4, -4, 4, 4));
                    p.setPen(Qt::NoPen);
                    p.setBrush(selection);
                    // The end marks need the true ends, so they come from the stored rectangle,
                    // not from the normalized area in `sel`.
                    const QPointF a(area.left() + e.rect.left() * s, area.top() + e.rect.top() * s);
                    const QPointF b(area.left() + e.rect.right() * s, area.top() + e.rect.bottom() * s);
                    for (const QPointF &end : {a, b})
                        p.drawRect(QRectF(end - QPointF(3, 3), QSizeF(6, 6)));
                } else {
                    p.setPen(QPen(selection, 1.5));
                    p.drawRect(sel.adjusted(-1, -1, 1, 1));
                    p.setBrush(selection);
                    // The visible handle is 6 pixels wide; the area that mousePressEvent() accepts
                    // around the same corner is 10 pixels wide, so it is easier to hit.
                    p.drawRect(QRectF(sel.bottomRight() - QPointF(3, 3), QSizeF(6, 6)));
                }
                p.restore();
            }
        }
    }
    // The paper's margins.
    p.setPen(QPen(QColor(200, 120, 120), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(t.page.left * s, 0), QPointF(t.page.left * s, height()));
    p.drawLine(QPointF((t.page.width - t.page.right) * s, 0), QPointF((t.page.width - t.page.right) * s, height()));
}

// Decides what a press starts, in order of priority: resizing the selected element, changing a
// band's height, moving an element, or only selecting. It also records the starting state that the
// move and release handlers work from.
void DesignerCanvas::mousePressEvent(QMouseEvent *e)
{
    setFocus();
    if (e->button() != Qt::LeftButton)
        return;
    const QPointF pos = e->position();
    m_drag = Drag::None;
    // The selected element's resize handle first, then the topmost element under the mouse.
    if (m_d->selectedElement() >= 0) {
        const QRectF sel = elementArea(m_d->selectedBand(), m_d->selectedElement());
        // The handle is tested before anything else, so it can be grabbed even where another
        // element lies over it.
        if (QRectF(sel.bottomRight() - QPointF(5, 5), QSizeF(10, 10)).contains(pos))
            m_drag = Drag::Resize;
    }
    if (m_drag == Drag::None) {
        // A band's lower edge sets its height.
        for (const Slot &slot : m_slots) {
            const QRectF area = bandArea(slot.path);
            // Within 3 pixels of the edge the band wins over its elements, so an element that ends
            // exactly there has to be picked up further inside.
            if (std::abs(pos.y() - area.bottom()) <= 3 && pos.x() >= area.left() && pos.x() <= area.right()) {
                m_d->select(slot.path);
                m_drag = Drag::BandHeight;
                m_bandPath = slot.path;
                m_before = m_d->currentTemplate();
                m_pressMm = pos / m_pxPerMm;
                // Only the height is used for this kind of drag; the rectangle merely carries it.
                m_startRect = QRectF(0, 0, 0, m_d->bandAt(slot.path)->height);
                m_moved = false;
                return;
            }
        }
    }
    if (m_drag == Drag::None) {
        bool found = false;
        for (const Slot &slot : m_slots) {
            const Band *b = m_d->bandAt(slot.path);
            // Runs backwards because the last element is painted on top. The 3 pixels of slack on
            // each side make a line, whose area has no height, possible to click.
            for (int i = int(b->elements.size()) - 1; i >= 0 && !found; --i)
                if (elementArea(slot.path, i).adjusted(-3, -3, 3, 3).contains(pos)) {
                    m_d->select(slot.path, i);
                    found = true;
                    m_drag = Drag::Move;
                }
            if (found)
                break;
            const QRectF area = bandArea(slot.path);
            // A click on the caption strip or on an empty part of the band selects the band and
            // starts no drag.
            if (QRectF(area.left(), slot.captionTop * m_pxPerMm, area.width(), area.bottom() - slot.captionTop * m_pxPerMm)
                    .contains(pos)) {
                m_d->select(slot.path);
                found = true;
                break;
            }
        }
        // Margins and the gaps between bands belong to nothing, so a click there selects the page.
        if (!found)
            m_d->clearSelection();
    }
    // Only a move or a resize gets this far with a drag set, so an element is sure to be selected.
    if (m_drag != Drag::None) {
        m_before = m_d->currentTemplate();
        m_pressMm = pos / m_pxPerMm;
        m_startRect = m_d->bandAt(m_d->selectedBand())->elements[std::size_t(m_d->selectedElement())].rect;
        m_moved = false;
    }
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *e)
{
    if (m_drag == Drag::None) {
        const int el = m_d->selectedElement();
        const QRectF sel = el >= 0 ? elementArea(m_d->selectedBand(), el) : QRectF();
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (!sel.isNull() && QRectF(sel.bottomRight() - QPointF(5, 5), QSizeF(10, 10)).contains(e->position()))
            shape = Qt::SizeFDiagCursor;
        else
            for (const Slot &slot : m_slots)
                if (std::abs(e->position().y() - bandArea(slot.path).bottom()) <= 3)
                    shape = Qt::SizeVerCursor;
        setCursor(shape);
        return;
    }
    // The distance is measured from the press, not from the previous event, and is applied to the
    // starting rectangle. Rounding to the grid therefore does not add up over many small moves.
    const QPointF d = e->position() / m_pxPerMm - m_pressMm;
    if (m_drag == Drag::BandHeight) {
        const double h = std::max(1.0, m_d->snapped(m_startRect.height() + d.y()));
        Template t = m_d->currentTemplate();
        std::vector<Band> *list = &t.bands;
        Band *b = nullptr;
        for (int i : m_bandPath) {
            b = &(*list)[std::size_t(i)];
            list = &b->children;
        }
        // Many moves end on the same snapped height; stopping here saves a rebuild of all views.
        if (b->height == h)
            return;
        b->height = h;
        m_moved = true;
        // Installs the state without an undo step. Only the release pushes one, so a long drag is
        // undone at once.
        m_d->applySnapshot(t);
        return;
    }
    QRectF r = m_startRect;
    if (m_drag == Drag::Move) {
        const double x = m_d->snapped(r.left() + d.x()), y = m_d->snapped(r.top() + d.y());
        r.moveTo(x, y);
    } else {
        // The left and top edges stay, while the right and bottom edges each go to the grid. An
        // element whose left edge is off the grid thus ends on it, though its width may be no
        // multiple of the step.
        r.setRight(m_d->snapped(r.right() + d.x()));
        r.setBottom(m_d->snapped(r.bottom() + d.y()));
        // The width may turn negative only if the rectangle began with no height, as a level line
        // does; that line then runs to the left. Anything else stops at zero width when its edge
        // is dragged past the opposite one. The height follows the same rule for upright lines.
        if (r.width() < 0 && m_startRect.height() != 0)
            r.setWidth(0);
        if (r.height() < 0 && m_startRect.width() != 0)
            r.setHeight(0);
    }
    Template t = m_d->currentTemplate();
    BandPath path = m_d->selectedBand();
    std::vector<Band> *list = &t.bands;
    Band *b = nullptr;
    for (int i : path) {
        b = &(*list)[std::size_t(i)];
        list = &b->children;
    }
    if (b->elements[std::size_t(m_d->selectedElement())].rect == r)
        return;
    b->elements[std::size_t(m_d->selectedElement())].rect = r;
    m_moved = true;
    m_d->applySnapshot(t);
}

// Every key is sent on, not only the arrows; the designer passes those it does not use to the
// dialog.
void DesignerCanvas::keyPressEvent(QKeyEvent *e)
{
    // The arrows nudge the selection instead of scrolling the page.
    QCoreApplication::sendEvent(m_d, e);
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *)
{
    // A click without movement pushes nothing, because m_moved is set only when a position or size
    // really changed. The kind of drag names the undo step, so it is reset afterwards.
    if (m_drag != Drag::None && m_moved)
        m_d->commitDrag(m_before, m_drag == Drag::Move ? QStringLiteral("移动")
                                  : m_drag == Drag::Resize ? QStringLiteral("大小")
                                                           : QStringLiteral("区高度"));
    m_drag = Drag::None;
}

bool designTemplate(const Template &tpl, const QString &expectedPath, const DesignerHooks &hooks, QWidget *parent)
{
    // The designer works on its own copy, so the caller's template stays as it was; an edited
    // template leaves the dialog through its saved file or the preview hook.
    TemplateDesigner designer(tpl, expectedPath, hooks, parent);
    designer.setWindowState(designer.windowState() | Qt::WindowMaximized);
    bool saved = false;
    QObject::connect(designer.undoStack(), &QUndoStack::cleanChanged, &designer, [&](bool clean) {
        if (clean)
            saved = true;
    });
    designer.exec();
    return saved;
}

} // namespace report
