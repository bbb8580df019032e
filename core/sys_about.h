#pragma once

#include "base_form.h"

class PictureBox;

// The about box ("关于"): a picture, closed by a click on it or by the close box. The file
// "Z_login.jpg" in the program folder replaces the built-in picture, and the box takes its
// size. Raises std::runtime_error when that file cannot be read.
class Tfrm_sys_about : public Tfrm_base_form {
    Q_OBJECT
public:
    explicit Tfrm_sys_about(QWidget *parent = nullptr);

    PictureBox *img1;

    void img1Click();

private:
    void FormCreate();
};
