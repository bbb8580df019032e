// The PDF viewer control module (tolm-pdfviewer.so): QtPdf's document and view behind the
// program's PdfViewControl.

#include "pdfview/pdf_view_control.h"

#include <QObject>
#include <QPdfDocument>
#include <QPdfView>

namespace {

// A view of its own document; it lets go of the document before the document goes, which
// tells its views that it has closed.
class DocumentView : public QPdfView {
public:
    explicit DocumentView(QWidget *parent) : QPdfView(parent)
    {
        setPageMode(QPdfView::PageMode::MultiPage);
        setZoomMode(QPdfView::ZoomMode::FitToWidth);
        setDocument(&m_document);
    }
    ~DocumentView() override { setDocument(nullptr); }

    QPdfDocument m_document;
};

} // namespace

class PdfViewModule : public QObject, public PdfViewControl {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PdfViewControl_iid)
    Q_INTERFACES(PdfViewControl)

public:
    QWidget *createView(QWidget *parent) override { return new DocumentView(parent); }

    bool open(QWidget *view, const QString &path) override
    {
        QPdfDocument &document = static_cast<DocumentView *>(view)->m_document;
        return document.load(path) == QPdfDocument::Error::None && document.pageCount() > 0;
    }

    int pageCount(const QWidget *view) const override
    {
        return static_cast<const DocumentView *>(view)->m_document.pageCount();
    }
};

#include "pdf_view_module.moc"
