#include "sys_binviewpdf.h"

#include "core/attachment_services.h"

#include <QApplication>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

Tfrm_sys_binviewpdf::Tfrm_sys_binviewpdf(const QString &path, QWidget *parent)
    : Tfrm_base_form(parent), localFilePath(path)
{
    setObjectName(QStringLiteral("Tfrm_sys_binviewpdf"));
    setWindowTitle(QStringLiteral("附件在线预览"));
    // The system menu and the maximise button, no minimise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    resize(819, 602);
    FormCreate();

    document = new QPdfDocument(this);
    PdfView1 = new QPdfView(this);
    PdfView1->setObjectName(QStringLiteral("PdfView1"));
    PdfView1->setPageMode(QPdfView::PageMode::MultiPage);
    PdfView1->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    PdfView1->setDocument(document);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PdfView1);
}

bool Tfrm_sys_binviewpdf::LoadDocument()
{
    return document->load(localFilePath) == QPdfDocument::Error::None && document->pageCount() > 0;
}

bool ShowPdfViewer(const QString &localFilePath)
{
    Tfrm_sys_binviewpdf viewer(localFilePath, QApplication::activeWindow());
    if (!viewer.LoadDocument())
        return false;
    viewer.setWindowState(Qt::WindowMaximized);
    viewer.exec();
    return true;
}
