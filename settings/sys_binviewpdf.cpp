/*
 * Shows a local PDF file in a view supplied by a loadable control. The constructor obtains the
 * control and its view, LoadDocument opens the file in it, and ShowPdfViewer runs both steps and
 * shows the window only if they succeed.
 */
#include "sys_binviewpdf.h"

#include "core/attachment_services.h"
#include "core/base_var.h"
#include "pdfview/pdf_view_control.h"

#include <QApplication>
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

    m_control = PdfView::control(Globals().AppDir, &m_controlProblem);
    // Without a control the window stays empty and PdfView1 null. LoadDocument and PageCount test
    // m_control first and then answer false and 0.
    if (!m_control)
        return;
    PdfView1 = m_control->createView(this);
    PdfView1->setObjectName(QStringLiteral("PdfView1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PdfView1);
}

bool Tfrm_sys_binviewpdf::LoadDocument()
{
    return m_control && m_control->open(PdfView1, localFilePath);
}

int Tfrm_sys_binviewpdf::PageCount() const
{
    return m_control ? m_control->pageCount(PdfView1) : 0;
}

bool ShowPdfViewer(const QString &localFilePath, QString *viewerProblem)
{
    Tfrm_sys_binviewpdf viewer(localFilePath, QApplication::activeWindow());
    // Copied before loading, so that after a false result the caller can tell a control that is
    // unavailable from a file that did not open. The pointer may be null.
    if (viewerProblem)
        *viewerProblem = viewer.ControlProblem();
    if (!viewer.LoadDocument())
        return false;
    viewer.setWindowState(Qt::WindowMaximized);
    viewer.exec();
    return true;
}
