#pragma once

#include "core/base_form.h"

class QPdfDocument;
class QPdfView;

// "附件在线预览": one PDF file (a copy in the temporary folder) shown page after page in a
// view that fills the window. It never touches the attachment folder or the database.
class Tfrm_sys_binviewpdf : public Tfrm_base_form {
    Q_OBJECT
public:
    explicit Tfrm_sys_binviewpdf(const QString &localFilePath, QWidget *parent = nullptr);

    QString localFilePath;
    QPdfDocument *document;
    QPdfView *PdfView1;

    // Reads the file; false when it is no PDF document that can be shown.
    bool LoadDocument();
};
