#pragma once

#include "core/base_dbform.h"
#include "widgets/plain_text_box.h"


// "备份与恢复数据": how to back up and restore this installation, naming its actual folder and
// files. It only shows text.
class Tfrm_sys_bakdoc : public Tfrm_base_dbform {
    Q_OBJECT
public:
    explicit Tfrm_sys_bakdoc(QWidget *parent = nullptr);

    PlainTextBox *Memo1;

    void setMemoColor(int bgr);

    // The instructions for the program folder and layout file of the global state, one line
    // each.
    static QStringList instructionLines();

private:
    void FormCreate();
};
