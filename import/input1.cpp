/*
 * Shows the first window of a spreadsheet import, in a record or volume form (level 'A') and a
 * wider item form (level 'B'). Two paths start from it. The template path asks where to save,
 * reads the shown columns from S_FIELD, writes them as the header row of a workbook and opens that
 * in a spreadsheet program. The import path takes the chosen file's path, hides the window and
 * hands over to step 2. Category and level, fixed at construction, select both the S_FIELD rows
 * and the step 2 that runs.
 */
#include "input1.h"

#include "core/base_func.h"
#include "core/import_services.h"
#include "core/win_color.h"
#include "db/db_error.h"
#include "db/query.h"
#include "spreadsheet/spreadsheet_error.h"
#include "spreadsheet/spreadsheet_launcher.h"
#include "spreadsheet/xlsx_table_writer.h"
#include "widgets/file_dialog.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// Held as a replaceable function, so the template path can come from something other than a
// dialog. An empty result means that no template is wanted.
std::function<QString(QWidget *)> Tfrm_input1::ChooseTemplatePath = [](QWidget *parent) {
    return FileDialog::getSaveFileName(parent, QStringLiteral("保存导入模板"), QStringLiteral("导入模板.xlsx"),
                                       QStringLiteral("EXCEL文件 (*.xlsx)"));
};

// rb1, rb2 and Label8 are created for level 'B' only and stay null otherwise, so code outside the
// items branch must test them before use.
Tfrm_input1::Tfrm_input1(Category category, QChar level, const QString &volumeAIID, QWidget *parent)
    : Tfrm_base_dbform(parent), m_category(category), m_level(level), m_volumeAIID(volumeAIID)
{
    const bool items = level == QLatin1Char('B');
    setObjectName(QStringLiteral("Tfrm_%1_input1").arg(tableCode()));
    setWindowTitle(items ? QStringLiteral("文件记录导入-[选择导入文件]") : QStringLiteral("导入-[选择导入文件]"));
    // Must come before the layout below, which is computed from width(). For items, 827 gives a
    // path field from 30 to 627 and buttons from 637 to 797.
    setFixedSize(items ? QSize(827, 443) : QSize(686, 375));

    const auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    const auto button = [this](const char *name, const QString &text, void (Tfrm_input1::*handler)()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };

    const int frameHeight = items ? 375 : 310;
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::StyledPanel);
    Bevel1->setGeometry(10, 10, width() - 20, frameHeight);

    Label1 = label("Label1", QStringLiteral("选择要导入的EXCEL数据文件"));
    Label1->move(30, 28);
    edtInput = new QLineEdit(this);
    edtInput->setObjectName(QStringLiteral("edtInput"));
    // At level 'A' the path can be set only through the browse button; at level 'B' it can also be
    // typed.
    edtInput->setReadOnly(!items);
    edtInput->setGeometry(30, 52, width() - 230, 24);
    btnBrowse = button("btnBrowse", QStringLiteral("浏览..."), &Tfrm_input1::btnBrowseClick);
    btnBrowse->setGeometry(width() - 190, 51, 160, 26);
    Button1 = button("Button1", QStringLiteral("下载模板(MS EXCEL)"), &Tfrm_input1::Button1Click);
    Button1->setGeometry(width() - 190, 85, 160, 26);
    Button4 = button("Button4", QStringLiteral("下载模板(WPS EXCEL)"), &Tfrm_input1::Button4Click);
    Button4->setGeometry(width() - 190, 119, 160, 26);

    int hintsTop = 160;
    if (items) {
        rb1 = new QRadioButton(QStringLiteral("导入一个案卷（主界面选定行案卷）的文件记录"), this);
        rb1->setObjectName(QStringLiteral("rb1"));
        // The two radio buttons share this window as parent, so Qt keeps them exclusive, and
        // importMode() starts at "1".
        rb1->setChecked(true);
        rb1->setGeometry(30, 90, 560, 22);
        rb2 = new QRadioButton(QStringLiteral("导入多个案卷的文件记录，但需要指定唯一无重复的案卷字段（例案卷编号）"), this);
        rb2->setObjectName(QStringLiteral("rb2"));
        rb2->setGeometry(30, 118, 580, 22);
        Label8 = label("Label8", QStringLiteral("并且EXCEL数据文件中有此列数据，才能将文件记录挂到相应案卷上"));
        Label8->move(50, 144);
        hintsTop = 200;
    }
    Label2 = label("Label2", QStringLiteral("温馨提示："));
    Label2->move(30, hintsTop);
    // The template is written by the program itself, as an .xlsx file: no office suite is needed.
    Label3 = label("Label3", QStringLiteral("● 导入前先点下载模板(保存为.xlsx文件,用电子表格程序填写)"));
    Label3->move(40, hintsTop + 28);
    // The reader takes both workbook formats, so no conversion is asked of the user.
    Label6 = label("Label6", QStringLiteral("● 可导入EXCEL97-2003(.xls)或EXCEL2007以上(.xlsx)格式的文件"));
    Label6->move(40, hintsTop + 54);
    Label4 = label("Label4", QStringLiteral("● 模板中红色字段列为必填项"));
    Label4->move(40, hintsTop + 80);
    Label5 = label("Label5", QStringLiteral("● 日期格式必须为8位数字(YYYYMMDD)或与操作系统日期格式相符的字符串"));
    Label5->move(40, hintsTop + 106);

    Button2 = button("Button2", QStringLiteral("下一步"), &Tfrm_input1::Button2Click);
    Button3 = button("Button3", QStringLiteral("关闭"), &Tfrm_input1::Button3Click);
    // The frame starts at 10, so the buttons begin 12 below its lower edge. For items that is 397
    // to 425 in a window 443 high, otherwise 332 to 360 in 375.
    const int buttonsTop = frameHeight + 22;
    Button2->setGeometry(width() / 2 - 100, buttonsTop, 90, 28);
    Button3->setGeometry(width() / 2 + 10, buttonsTop, 90, 28);

    // Each call places its second widget after its first, so the calls must follow the chain in
    // order.
    if (items) {
        setTabOrder(edtInput, btnBrowse);
        setTabOrder(btnBrowse, Button2);
        setTabOrder(Button2, Button3);
        setTabOrder(Button3, rb1);
        setTabOrder(rb1, rb2);
        setTabOrder(rb2, Button1);
        setTabOrder(Button1, Button4);
    } else {
        setTabOrder(btnBrowse, Button2);
        setTabOrder(Button2, Button3);
        setTabOrder(Button3, Button1);
        setTabOrder(Button1, Button4);
        setTabOrder(Button4, edtInput);
    }
}

QString Tfrm_input1::tableCode() const
{
    return QString(categoryPrefix(m_category)) + QLatin1Char('_') + m_level;
}

// Level 'A' has no radio buttons, so the null test makes its mode "1".
QString Tfrm_input1::importMode() const
{
    return rb1 && !rb1->isChecked() ? QStringLiteral("2") : QStringLiteral("1");
}

void Tfrm_input1::btnBrowseClick()
{
    const QString path = FileDialog::getOpenFileName(this, QString(), QString(),
                                                     QStringLiteral("EXCEL文件 (*.xls *.xlsx *.XLS *.XLSX)"));
    // A cancelled dialog gives an empty path, and the earlier choice stays.
    if (!path.isEmpty())
        edtInput->setText(path);
}

// Runs on the window's shared query Qry and leaves it at its end. A failed query gives an empty
// list.
QList<Tfrm_input1::TemplateColumn> Tfrm_input1::TemplateColumns()
{
    QList<TemplateColumn> columns;
    if (!OpenQuery(*Qry, QStringLiteral("select * from S_FIELD where STABLE=:stable and IDISPLAY=1 order by ino"),
                   {{QStringLiteral("stable"), tableCode()}}))
        return columns;
    // The class heading applies to level 'A' only, and the setting is kept per category.
    const bool classMode = m_level == QLatin1Char('A') && Globals().ClassMode[std::size_t(m_category)];
    for (; !Qry->eof(); Qry->next()) {
        TemplateColumn column;
        column.header = Qry->fieldByName(QStringLiteral("SFIELDNAME1")).asString();
        if (classMode && Qry->fieldByName(QStringLiteral("SFIELD")).asString() == QLatin1String("AS15"))
            column.header = QStringLiteral("分类编号");
        // Compared as text: a value other than "1" leaves the column optional.
        column.required = Qry->fieldByName(QStringLiteral("INOTNULL")).asString() == QLatin1String("1");
        columns << column;
    }
    return columns;
}

bool Tfrm_input1::WriteTemplate(const QString &path)
{
    const QList<TemplateColumn> columns = TemplateColumns();
    QStringList headers;
    QList<QColor> colors;
    for (const TemplateColumn &column : columns) {
        headers << column.header;
        // Filled in step with headers, so entry i colours heading i. Red is what the hint in
        // Label4 tells the user to look for.
        colors << (column.required ? QColor(255, 0, 0) : QColor(0, 0, 0));
    }
    try {
        spreadsheet::XlsxTableWriter writer(path);
        // With no columns the row is skipped, and the workbook is closed without headings.
        if (!headers.isEmpty())
            writer.writeRow(headers, colors);
        // Kept inside the try, so a SpreadsheetError raised while closing also ends in the message
        // and false.
        writer.close();
    } catch (const spreadsheet::SpreadsheetError &e) {
        // The message names the file and the system's reason.
        ShowInfo(QStringLiteral("导入数据出错！") + db::DetailsLine(QStringLiteral("导入模板没有保存。") + e.message()));
        return false;
    }
    return true;
}

void Tfrm_input1::downloadTemplate(bool wps)
{
    using spreadsheet::SpreadsheetLauncher;
    const auto program = wps ? SpreadsheetLauncher::Program::Wps : SpreadsheetLauncher::Program::Default;
    // Calling an empty std::function would throw, so a missing chooser counts as a cancelled one.
    QString path = ChooseTemplatePath ? ChooseTemplatePath(this) : QString();
    if (path.isEmpty())
        return;
    // "a.XLSX" stays as it is, "a" becomes "a.xlsx" and "a.xls" becomes "a.xls.xlsx".
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    if (!WriteTemplate(path))
        return;
    // The template is there all the same: say where.
    if (!SpreadsheetLauncher::open(program, path))
        ShowInfo(SpreadsheetLauncher::failureText(program) + QStringLiteral("！\n模板已保存在 ")
                 + QDir::toNativeSeparators(path));
}

void Tfrm_input1::Button1Click()
{
    downloadTemplate(false);
}

void Tfrm_input1::Button4Click()
{
    downloadTemplate(true);
}

void Tfrm_input1::Button2Click()
{
    const QString mode = importMode();
    const QString path = edtInput->text();
    // Without a path the window stays open and nothing happens.
    if (path.isEmpty())
        return;
    hide();
    // Only the item import needs the target volume and the mode; both go along even in mode "2".
    if (m_level == QLatin1Char('A'))
        ShowImportStep2(m_category, formColor(), path);
    else
        ShowItemImportStep2(m_category, formColor(), path, m_volumeAIID, mode);
    // Comes after the step 2 call has returned. This handler runs inside exec(), so the window
    // object, a local of the function that opened it, outlives that call.
    accept();
}

void Tfrm_input1::Button3Click()
{
    reject();
}

void ShowImportStep1(Category c, int formColor, int controlColor)
{
    Tfrm_input1 window(c, QLatin1Char('A'));
    window.setFormColor(formColor);
    // palette() is a copy to change and set back, so only the field's background differs.
    QPalette p = window.edtInput->palette();
    p.setColor(QPalette::Base, fromWinColor(controlColor));
    window.edtInput->setPalette(p);
    window.exec();
}

void ShowItemImportStep1(Category c, int formColor, int controlColor, const QString &volumeAIID)
{
    // Items exist only under two-level categories; for others no window is opened.
    if (!isTwoLevel(c))
        return;
    Tfrm_input1 window(c, QLatin1Char('B'), volumeAIID);
    window.setFormColor(formColor);
    QPalette p = window.edtInput->palette();
    p.setColor(QPalette::Base, fromWinColor(controlColor));
    window.edtInput->setPalette(p);
    window.exec();
}
