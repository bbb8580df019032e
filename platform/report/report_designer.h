#pragma once

#include "report_template.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QTableWidget;
class QScrollArea;
class QTreeWidget;
class QUndoStack;

namespace report {

// A field the designer offers for data fields: the alias and field the template names, and
// the caption the user knows the column by.
struct DesignerField {
    QString alias;
    QString field;
    QString caption;
};

// What the designer needs of its caller: the fields and variables on offer, the preview over
// the caller's data, and the questions and messages, so that the caller's message boxes (or a
// test's) answer them.
struct DesignerHooks {
    std::vector<DesignerField> fields;
    QStringList variables;
    std::function<void(const Template &)> preview;
    std::function<QString(const QString &proposed)> chooseSavePath; // empty: cancelled
    std::function<bool(const QString &question)> confirm;
    std::function<void(const QString &message)> showError;
};

// What a newly made template starts with: A4 portrait, 10 mm margins, a 13-pixel CJK font.
Template newTemplate();

// A band is addressed by its index among the top-level bands, then among the children.
using BandPath = std::vector<int>;

class DesignerCanvas;

// The modal designer over one template. Every change goes through the undo stack; saving
// writes to the path the template came from, or (for a template that did not exist yet)
// to the path the user confirms, proposed as the print command's own path.
class TemplateDesigner : public QDialog {
    Q_OBJECT
public:
    TemplateDesigner(Template tpl, const QString &expectedPath, DesignerHooks hooks, QWidget *parent = nullptr);
    ~TemplateDesigner() override;

    const Template &currentTemplate() const { return m_tpl; }
    QString savePath() const { return m_path; }
    bool isModified() const;
    QUndoStack *undoStack() const { return m_undo; }
    DesignerCanvas *canvas() const { return m_canvas; }
    QTreeWidget *tree() const { return m_tree; }
    QTableWidget *propertyTable() const { return m_props; }

    // Selection: a band, or an element of it (element -1: the band itself).
    void select(const BandPath &band, int element = -1);
    void clearSelection();
    const BandPath &selectedBand() const { return m_band; }
    int selectedElement() const { return m_element; }
    const Band *bandAt(const BandPath &path) const;

    // Grid snapping, in millimetres.
    bool snapToGrid() const { return m_snap; }
    void setSnapToGrid(bool on) { m_snap = on; }
    double gridStep() const { return 1.0; }
    double snapped(double mm) const;

    // The designer's commands; each is one step of the undo stack. False when nothing
    // was selected that the command applies to.
    bool moveSelectionBy(double dxMm, double dyMm);
    bool setSelectionRect(const QRectF &rectMm, const QString &what = QString());
    bool setItemProperty(const QString &key, const QVariant &value);
    QVariant itemProperty(const QString &key) const;
    bool insertElement(ElementType type, const QString &text = QString(), BarcodeKind kind = BarcodeKind::Code128);
    bool insertDataField(const QString &alias, const QString &field);
    bool insertVariable(const QString &name);
    bool addBand(BandType type, bool nested = false);
    bool deleteSelection();

    bool save();
    void preview();

    // The change recorded by the canvas after a drag: the template as it was before.
    void commitDrag(const Template &before, const QString &what);
    // Applies a template without recording it (the canvas's live drag, undo and redo).
    void applySnapshot(const Template &tpl);

    QAction *actSave = nullptr, *actUndo = nullptr, *actRedo = nullptr, *actPreview = nullptr,
            *actDelete = nullptr, *actSnap = nullptr, *actClose = nullptr;
    QAction *actText = nullptr, *actField = nullptr, *actVariable = nullptr, *actLine = nullptr,
            *actRect = nullptr, *actImage = nullptr, *actBarcode = nullptr, *actQrCode = nullptr;

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void change(const QString &what, const std::function<bool(Template &)> &edit);
    Band *bandAt(Template &t, const BandPath &path) const;
    Element *selectedElementIn(Template &t) const;
    BandPath insertionBand() const;
    void refreshViews();
    void rebuildTree();
    void rebuildProperties();
    void propertyEdited(int row, int column);
    void chooseField();
    void chooseVariable();
    void chooseImage();
    void updateTitle();

    Template m_tpl;
    QString m_path;         // where a save writes; empty until known
    QString m_expectedPath; // the print command's path, proposed for a new template
    DesignerHooks m_hooks;
    BandPath m_band;
    int m_element = -1;
    bool m_snap = true;
    bool m_updating = false;
    bool m_editingProperty = false;
    bool m_selectingInTree = false;
    QUndoStack *m_undo = nullptr;
    DesignerCanvas *m_canvas = nullptr;
    QScrollArea *m_scroll = nullptr;
    bool m_fitted = false;
    QTreeWidget *m_tree = nullptr;
    QTableWidget *m_props = nullptr;
};

// The page at scale: the bands one under the other, each under a caption strip, with their
// elements; the mouse selects, moves and resizes.
class DesignerCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignerCanvas(TemplateDesigner *designer);

    double pxPerMm() const { return m_pxPerMm; }
    void relayout();
    void setScale(double pxPerMm);
    // Where a band's area starts on the canvas (pixels), for the tests and the mouse.
    QRectF bandArea(const BandPath &path) const;
    QRectF elementArea(const BandPath &path, int element) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    struct Slot {
        BandPath path;
        double captionTop = 0; // mm from the canvas top
        double top = 0;        // the band's area
    };
    TemplateDesigner *m_d;
    std::vector<Slot> m_slots;
    double m_pxPerMm = 96 / 25.4 * 1.25;
    double m_height = 0;
    // Dragging
    enum class Drag { None, Move, Resize, BandHeight } m_drag = Drag::None;
    BandPath m_bandPath;
    QPointF m_pressMm;
    QRectF m_startRect;
    Template m_before;
    bool m_moved = false;
};

// Opens the designer modally; returns whether the template was saved.
bool designTemplate(const Template &tpl, const QString &expectedPath, const DesignerHooks &hooks, QWidget *parent);

} // namespace report
