#pragma once

#include "core/attachment_store.h"
#include "core/base_dbform.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>

class QPainter;
class QPrinter;
class QScrollArea;
class QStatusBar;
class QToolBar;
class QToolButton;

// The picture drawn stretched over its whole size; reports presses and drags to its viewer.
class StretchedImage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }

signals:
    void pressed(QPoint pos);
    void dragged(QPoint pos);
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
};

// Minimises the whole program with one of its windows, and brings every window back when any of
// them comes back from the task bar. Window managers report a window's state in steps (its
// ICCCM state and its EWMH state each bring a report), so a window on its way down can look
// restored for a moment, and some bring a modal window straight back while other windows of the
// program are on the screen. So while the program goes down, a window that reports itself back
// is sent down again; once the reports have been quiet for kSettleMs the program is down, and
// from then on a window that comes back brings all the others with it.
class ProgramMinimiser : public QObject {
    Q_OBJECT
public:
    explicit ProgramMinimiser(QWidget *window);
    ~ProgramMinimiser() override;

    static constexpr int kSettleMs = 250;
    // How often one window is sent down again before the program stays up instead.
    static constexpr int kMaxResends = 5;

    enum class Phase { Up, GoingDown, Down };
    Phase phase() const { return m_phase; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stateChanged(QWidget *w);
    void goDown();
    void settled();
    void comeBack();
    QList<QWidget *> windows() const; // the window and the others, those still there

    QWidget *m_window;
    QList<QPointer<QWidget>> m_others;
    QHash<QWidget *, int> m_resends;
    QTimer m_settle;
    Phase m_phase = Phase::Up;
};

// "图片在线预览": the owner's JPEG and BMP attachments one at a time, fitted to the window,
// with zoom steps, dragging, scrolling by keys, previous and next, and printing. It reads the
// rows and works on copies in the private temporary folder; it changes nothing.
class Tfrm_sys_binviewpic : public Tfrm_base_dbform {
    Q_OBJECT
public:
    // The fifteen zoom factors, step 1 to 15; step 9 is the actual size.
    static constexpr double ZoomSteps[15] = {0.05, 0.07, 0.1, 0.15, 0.2, 0.3, 0.5, 0.7, 1.0, 1.5, 2, 3, 5, 7, 10};

    Tfrm_sys_binviewpic(const QString &binTable, const QString &recordKey, const QString &attachmentId,
                        const QString &uploadFolder, QWidget *parent = nullptr);

    QString binTable, recordKey, attachmentId, uploadFolder;
    int ZoomStep = 9;

    QToolBar *ToolBar1;
    QToolButton *tlbPre, *tlbNext, *tlbZoomIn, *tlbZoomOut, *tlbZoomOrigin, *tlbPrint;
    QScrollArea *ScrollBox1;
    QWidget *Panel1; // the picture's frame
    StretchedImage *Image1;
    QStatusBar *StatusBar1;
    QList<QLabel *> statusPanels; // six

    // The list of the owner's pictures and the row shown.
    QList<Attachment> rows() const { return m_rows; }
    qint64 currentId() const { return m_current >= 0 && m_current < m_rows.size() ? m_rows[m_current].iid : 0; }

    // Loading, fitting and the toolbar commands.
    void FormResize();
    bool LoadPicture(qint64 iid, const QString &ext);
    void ScalePicture(double factor = 0); // 0: actual size
    void FitPicture(int height, int width);
    void tlbZoomInClick();
    void tlbZoomOutClick();
    void tlbZoomOriginClick();
    void tlbPreClick();
    void tlbNextClick();
    void tlbPrintClick();
    // The printed page: the loaded picture stretched over the whole page.
    void PrintTo(QPaintDevice *device, const QRect &page) const;
    void PrintTo(QPainter *painter, const QRect &page) const;
    // Prints the picture over the printer's page; a failure is told.
    void PrintPicture(QPrinter &printer);

    // How a loaded picture is first shown in an area: at actual size (step 9) unless it is
    // larger in both directions; then fitted, with the zoom step nearest to the fit.
    struct Fit {
        bool actualSize = true;
        QSize size;
        int step = 9;
    };
    static Fit FitFor(QSize picture, QSize area);

    // The viewing area's size.
    QSize areaSize() const;

    // Minimising the viewer minimises the whole program.
    ProgramMinimiser minimiser;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeFrame();
    void showZoom();
    void dragTo(QPoint pointer);
    void syncCanvas();
    void showRow();

    AttachmentStore m_store;
    QWidget *m_canvas;
    QList<Attachment> m_rows;
    int m_current = -1;
    bool m_bof = false, m_eof = false;
    QPoint m_anchor;
};
