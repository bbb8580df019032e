/*
 * Shows a modal box that is exactly as large as its picture and closes when the picture is
 * clicked.
 */
#include "sys_about.h"

#include "about_services.h"

#include "base_var.h"
#include "base_dm.h"
#include "builtin_pictures.h"
#include "main_window_parts.h"

#include <QFileInfo>

Tfrm_sys_about::Tfrm_sys_about(QWidget *parent) : Tfrm_base_form(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_about"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("关于"));
    img1 = new PictureBox(QStringLiteral("img1"), this);
    img1->setCursor(Qt::PointingHandCursor);
    connect(img1, &PictureBox::clicked, this, &Tfrm_sys_about::img1Click);
    // Must follow the creation of img1, which FormCreate fills and resizes.
    FormCreate();
}

void Tfrm_sys_about::FormCreate()
{
    const AppGlobals &g = Globals();
    const QString file = g.AppDir + QStringLiteral("/Z_login.jpg");
    // With an empty AppDir the path would point at the file system's root, so the built-in picture
    // is used without looking there.
    const QImage picture = !g.AppDir.isEmpty() && QFileInfo::exists(file)
                               ? LoadPictureFile(file)
                               : BuiltinPictures::about(g.SysTitle.isEmpty() ? DefaultSysTitle() : g.SysTitle);
    img1->setPicture(picture);
    img1->setGeometry(0, 0, picture.width(), picture.height());
    setFixedSize(picture.size());
}

void Tfrm_sys_about::img1Click()
{
    accept();
}

void ShowAbout()
{
    // Lives on the stack: exec() blocks until the box closes, then it is destroyed.
    Tfrm_sys_about about;
    about.exec();
}
