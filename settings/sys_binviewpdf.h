#pragma once

#include "core/base_form.h"

class PdfViewControl;

// "附件在线预览": one PDF file (a copy in the temporary folder) shown page after page in the
// PDF viewer control, whose view fills the window. It never touches the attachment folder or
// the database.
class Tfrm_sys_binviewpdf : public Tfrm_base_form {
    Q_OBJECT
public:
    explicit Tfrm_sys_binviewpdf(const QString &localFilePath, QWidget *parent = nullptr);

    QString localFilePath;
    // The control's view; null when the control's module is missing or cannot be loaded
    // (ControlProblem says why).
    QWidget *PdfView1 = nullptr;

    QString ControlProblem() const { return m_controlProblem; }
    // Reads the file; false when it is no PDF document that can be shown, or there is no control.
    bool LoadDocument();
    int PageCount() const;

private:
    PdfViewControl *m_control = nullptr;
    QString m_controlProblem;
};
