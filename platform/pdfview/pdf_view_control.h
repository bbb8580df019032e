#pragma once

#include <QString>
#include <QtPlugin>

class QWidget;

// The PDF viewer control: a module of the program, "tolm-pdfviewer.so" in the program folder,
// loaded when a PDF is first shown. The PDF library it is built on, and the network and
// security libraries that library brings with it, stay out of the program until then.
class PdfViewControl {
public:
    virtual ~PdfViewControl() = default;

    // A view that shows its document page after page, fitted to its width.
    virtual QWidget *createView(QWidget *parent) = 0;
    // Reads the PDF file at `path` into a view made by createView; false when it is no PDF
    // document with pages.
    virtual bool open(QWidget *view, const QString &path) = 0;
    virtual int pageCount(const QWidget *view) const = 0;
};

#define PdfViewControl_iid "tolm.PdfViewControl/1"
Q_DECLARE_INTERFACE(PdfViewControl, PdfViewControl_iid)

namespace PdfView {

// The module's file name in the program folder.
QString moduleFileName();

// The control of the module in `programFolder`, loaded there the first time and kept for the
// rest of the run. Null when the module is missing or cannot be loaded; `problem` then holds
// what to tell the user.
PdfViewControl *control(const QString &programFolder, QString *problem = nullptr);

} // namespace PdfView
