#pragma once

#include "core/base_dbform.h"
#include "core/base_var.h"

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Step 1 of a spreadsheet import: the import template and the choice of the filled file.
// Level 'A' imports records or volumes ("Tfrm_W_A_input1", …, caption "导入-[选择导入文件]");
// level 'B' the items of N and O ("Tfrm_N_B_input1", caption "文件记录导入-[选择导入文件]"),
// into the volume selected in the category window (rb1) or into the volumes a column names
// (rb2). "下一步" hides this window, runs step 2 and closes.
class Tfrm_input1 : public Tfrm_base_dbform {
    Q_OBJECT
public:
    Tfrm_input1(Category category, QChar level, const QString &volumeAIID = QString(), QWidget *parent = nullptr);

    Category category() const { return m_category; }
    QChar level() const { return m_level; }
    // "W_A", "N_B", …: the table whose shown columns the template heads.
    QString tableCode() const;
    // The import mode of the item window: "1" (rb1) or "2" (rb2).
    QString importMode() const;

    QFrame *Bevel1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QLineEdit *edtInput;
    QPushButton *btnBrowse, *Button1, *Button4, *Button2, *Button3;
    QRadioButton *rb1 = nullptr, *rb2 = nullptr;
    QLabel *Label8 = nullptr;

    // The header row of the template: the shown columns' names in display order ("分类编号"
    // for AS15 of a record table in class mode) and whether each is required.
    struct TemplateColumn {
        QString header;
        bool required = false;
    };
    QList<TemplateColumn> TemplateColumns();
    // Writes the template to a new .xlsx; false after "导入数据出错！".
    bool WriteTemplate(const QString &path);

    // Where the template goes: a save dialog; tests put their own chooser in its place.
    static std::function<QString(QWidget *parent)> ChooseTemplatePath;

public slots:
    void btnBrowseClick();
    void Button1Click(); // template, desktop's spreadsheet program
    void Button4Click(); // template, WPS
    void Button2Click(); // 下一步
    void Button3Click(); // 关闭

private:
    void downloadTemplate(bool wps);

    Category m_category;
    QChar m_level;
    QString m_volumeAIID;
};
