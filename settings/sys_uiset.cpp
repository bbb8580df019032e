#include "sys_uiset.h"

#include "core/base_dm.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "core/color_carrier.h"
#include "core/settings_services.h"
#include "core/win_color.h"
#include "db/db_error.h"
#include "db/query.h"
#include "dlg_edit_box.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QCheckBox *checkBox(const QString &name, const QString &text, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

} // namespace

const QList<Tfrm_sys_uiset::Theme> &Tfrm_sys_uiset::themes()
{
    static const QList<Theme> list = {
        {QStringLiteral("Windows经典"), 0xF0F0F0, 0xFFFFFF, 0xF0F0F0},
        {QStringLiteral("天空蓝"), 0xECD5BC, 0xFAF2EB, 0xF5EADC},
        {QStringLiteral("护眼绿"), 0xA9DCCB, 0xEDFAF5, 0xCAEADF},
        {QStringLiteral("公主粉"), 0xDBDBFF, 0xFAFAFF, 0xF2F2FF},
        {QStringLiteral("蓝灰色"), 0xF1E2DC, 0xFAF5F3, 0xFFE6E6},
    };
    return list;
}

Tfrm_sys_uiset::Tfrm_sys_uiset(QWidget *parent) : Tfrm_base_form(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_uiset"));
    setWindowTitle(QStringLiteral("设置主题字体与颜色"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setEscapeCloses(true);

    Qry = new db::Query(frm_base_dm ? &frm_base_dm->conPublic : nullptr, this);
    Qry->setObjectName(QStringLiteral("Qry"));

    grp1 = new QGroupBox(QStringLiteral(" 界面主题 "), this);
    grp1->setObjectName(QStringLiteral("grp1"));

    Label8 = new QLabel(QStringLiteral("请选择界面的显示风格，应用不同的主题将会有不同的配置方案，您也可在"), grp1);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label10 = new QLabel(QStringLiteral("方案上进行修改。Win10建议设置好窗口标题颜色，系统会更美观。"), grp1);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label15 = new QLabel(QStringLiteral("注意：系统字体调整后，需要退出软件重新进入才生效！"), grp1);
    Label15->setObjectName(QStringLiteral("Label15"));

    dbcb1 = new QComboBox(grp1);
    dbcb1->setObjectName(QStringLiteral("dbcb1"));
    for (const Theme &theme : themes())
        dbcb1->addItem(theme.name);
    dbcb1->setCurrentIndex(-1);

    dbdlgColorTT = new DlgEditBox(QStringLiteral("dbdlgColorTT"), grp1);
    dbdlgColorTO = new DlgEditBox(QStringLiteral("dbdlgColorTO"), grp1);
    dbdlgColorTE = new DlgEditBox(QStringLiteral("dbdlgColorTE"), grp1);
    dbdlgColorTS = new DlgEditBox(QStringLiteral("dbdlgColorTS"), grp1);
    dbdlgColorTSum = new DlgEditBox(QStringLiteral("dbdlgColorTSum"), grp1);
    dbdlgColorbg1 = new DlgEditBox(QStringLiteral("dbdlgColorbg1"), grp1);
    dbdlgColorbg2 = new DlgEditBox(QStringLiteral("dbdlgColorbg2"), grp1);
    dbdlgFontTT = new DlgEditBox(QStringLiteral("dbdlgFontTT"), grp1);
    dbdlgFontTC = new DlgEditBox(QStringLiteral("dbdlgFontTC"), grp1);
    dbdlgFontSYS = new DlgEditBox(QStringLiteral("dbdlgFontSYS"), grp1);

    dbspHeight = new QSpinBox(grp1);
    dbspHeight->setObjectName(QStringLiteral("dbspHeight"));
    dbspHeight->setRange(0, 80);
    dbspHeight->setSingleStep(1);
    dbspHeight->setValue(25);

    chkT = checkBox(QStringLiteral("chkT"), QStringLiteral("表格平面风格"), grp1);
    chkT3D = checkBox(QStringLiteral("chkT3D"), QStringLiteral("表格标题3D风格"), grp1);
    chkTsum = checkBox(QStringLiteral("chkTsum"), QStringLiteral("表格显示求和行"), grp1);
    chkTno = checkBox(QStringLiteral("chkTno"), QStringLiteral("表格显示序号列"), grp1);

    btn1 = new QPushButton(QStringLiteral("确定"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setAutoDefault(false);
    btn2 = new QPushButton(QStringLiteral("取消"), this);
    btn2->setObjectName(QStringLiteral("btn2"));
    btn2->setAutoDefault(false);

    dlgColor1 = new QColorDialog(this);
    dlgColor1->setObjectName(QStringLiteral("dlgColor1"));
    dlgFontTT = new QFontDialog(this);
    dlgFontTT->setObjectName(QStringLiteral("dlgFontTT"));
    dlgFontTC = new QFontDialog(this);
    dlgFontTC->setObjectName(QStringLiteral("dlgFontTC"));
    dlgFontSYS = new QFontDialog(this);
    dlgFontSYS->setObjectName(QStringLiteral("dlgFontSYS"));

    // Two columns of labelled boxes under the explanation and the theme.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnMinimumWidth(2, 100);
    auto addRow = [&](int row, int column, const QString &text, QWidget *field) {
        if (!text.isEmpty())
            grid->addWidget(caption(text, grp1), row, column);
        grid->addWidget(field, row, column + 1);
    };
    addRow(0, 0, QStringLiteral("选择界面主题"), dbcb1);
    addRow(1, 0, QStringLiteral("表格标题颜色"), dbdlgColorTT);
    addRow(2, 0, QStringLiteral("表格奇行颜色"), dbdlgColorTO);
    addRow(3, 0, QStringLiteral("表格偶行颜色"), dbdlgColorTE);
    addRow(4, 0, QStringLiteral("选中记录颜色"), dbdlgColorTS);
    addRow(5, 0, QStringLiteral("表格标题字体"), dbdlgFontTT);
    addRow(6, 0, QStringLiteral("表格内容字体"), dbdlgFontTC);
    addRow(7, 0, QStringLiteral("表格标题高度"), dbspHeight);
    addRow(1, 2, QStringLiteral("表格求和行颜色"), dbdlgColorTSum);
    addRow(2, 2, QStringLiteral("窗体背景颜色"), dbdlgColorbg1);
    addRow(3, 2, QStringLiteral("窗体控件颜色"), dbdlgColorbg2);
    addRow(4, 2, QStringLiteral("系统字体"), dbdlgFontSYS);
    grid->addWidget(chkT, 5, 3);
    grid->addWidget(chkT3D, 6, 3);
    grid->addWidget(chkTsum, 7, 3);
    grid->addWidget(chkTno, 8, 3);

    auto *group = new QVBoxLayout(grp1);
    group->setContentsMargins(24, 20, 24, 16);
    group->setSpacing(6);
    group->addWidget(Label8);
    group->addWidget(Label10);
    group->addSpacing(10);
    group->addLayout(grid);
    group->addStretch(1);
    group->addWidget(Label15);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn1);
    buttons->addSpacing(12);
    buttons->addWidget(btn2);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 12);
    outer->setSpacing(10);
    outer->addWidget(grp1, 1);
    outer->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(651, 501)));

    connect(dbcb1, &QComboBox::currentIndexChanged, this, &Tfrm_sys_uiset::dbcb1Change);
    connect(dbdlgColorTT, &DlgEditBox::customDlg, this, &Tfrm_sys_uiset::dbdlgColorTTCustomDlg);
    connect(dbdlgColorTO, &DlgEditBox::customDlg, this, &Tfrm_sys_uiset::dbdlgColorTOCustomDlg);
    connect(dbdlgColorTE, &DlgEditBox::customDlg, this, &Tfrm_sys_uiset::dbdlgColorTECustomDlg);
    connect(dbdlgColorTS, &DlgEditBox::customDlg, this, &Tfrm_sys_uiset::dbdlgColorTSCustomDlg);
    connect(dbdlgColorTSum, &DlgEditBox::customDlg, this, &Tfrm_sys_uiset::dbdlgColorTSumCustomDlg);
    connect(dbdlgColorbg1, &DlgEditBox::customDlg, this, &Tfrm_sys_uiset::dbdlgColorbg1CustomDlg);
    connect(dbdlgColorbg2, &DlgEditBox::customDlg, this, &Tfrm_sys_uiset::dbdlgColorbg2CustomDlg);
    connect(dbdlgFontTT, &DlgEditBox::customDlg, this, &Tfrm_sys_uiset::dbdlgFontTTCustomDlg);
    connect(dbdlgFontTC, &DlgEditBox::customDlg, this, &Tfrm_sys_uiset::dbdlgFontTCCustomDlg);
    connect(dbdlgFontSYS, &DlgEditBox::customDlg, this, &Tfrm_sys_uiset::dbdlgFontSYSCustomDlg);
    connect(btn1, &QPushButton::clicked, this, &Tfrm_sys_uiset::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &Tfrm_sys_uiset::btn2Click);
}

// ---------------------------------------------------------------------------------------
// Fonts

int Tfrm_sys_uiset::pointSizeOf(const QFont &font) const
{
    if (font.pointSize() > 0)
        return font.pointSize();
    if (font.pixelSize() > 0)
        return qRound(font.pixelSize() * 72.0 / logicalDpiY());
    return 0;
}

QString Tfrm_sys_uiset::fontBoxText(const QFont &font) const
{
    return font.family() + QLatin1Char('_') + QString::number(pointSizeOf(font));
}

void Tfrm_sys_uiset::setTitleFont(const QFont &font)
{
    m_fontTT = font;
    dbdlgFontTT->setText(fontBoxText(font));
}

void Tfrm_sys_uiset::setContentFont(const QFont &font)
{
    m_fontTC = font;
    dbdlgFontTC->setText(fontBoxText(font));
}

void Tfrm_sys_uiset::setSystemFont(const QFont &font)
{
    m_fontSYS = font;
    dbdlgFontSYS->setText(fontBoxText(font));
}

// ---------------------------------------------------------------------------------------
// Loading

void Tfrm_sys_uiset::LoadCarriers(ColorCarrier *selectedRow, ColorCarrier *form, ColorCarrier *control)
{
    if (form) {
        setFormColor(form->color());
        dbdlgColorbg1->setColor(form->color());
    }
    if (selectedRow)
        dbdlgColorTS->setColor(selectedRow->color());
    if (control)
        dbdlgColorbg2->setColor(control->color());
}

void Tfrm_sys_uiset::LoadSystemFont()
{
    const AppGlobals &g = Globals();
    QFont font(g.SysFontName);
    if (g.SysFontSize > 0)
        font.setPointSize(g.SysFontSize);
    setSystemFont(font);
}

// ---------------------------------------------------------------------------------------
// Themes and the boxes' dialogs

void Tfrm_sys_uiset::dbcb1Change(int index)
{
    if (index < 0 || index >= themes().size())
        return;
    const Theme &theme = themes().at(index);
    dbdlgColorTT->setColor(theme.titleAndForm);
    dbdlgColorbg1->setColor(theme.titleAndForm);
    for (DlgEditBox *box : {dbdlgColorTO, dbdlgColorTE, dbdlgColorTSum, dbdlgColorbg2})
        box->setColor(theme.rowsAndControl);
    dbdlgColorTS->setColor(theme.selectedRow);
    chkT->setChecked(true);
    chkT3D->setChecked(false);
}

void Tfrm_sys_uiset::chooseColor(DlgEditBox *box)
{
    dlgColor1->setCurrentColor(fromWinColor(box->color()));
    if (dlgColor1->exec() == QDialog::Accepted)
        box->setColor(toWinColor(dlgColor1->selectedColor()));
}

bool Tfrm_sys_uiset::chooseFont(QFontDialog *dialog, QFont &font, DlgEditBox *box)
{
    dialog->setCurrentFont(font);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    font = dialog->selectedFont();
    box->setText(fontBoxText(font));
    return true;
}

void Tfrm_sys_uiset::dbdlgColorTTCustomDlg() { chooseColor(dbdlgColorTT); }
void Tfrm_sys_uiset::dbdlgColorTOCustomDlg() { chooseColor(dbdlgColorTO); }
void Tfrm_sys_uiset::dbdlgColorTECustomDlg() { chooseColor(dbdlgColorTE); }
void Tfrm_sys_uiset::dbdlgColorTSCustomDlg() { chooseColor(dbdlgColorTS); }
void Tfrm_sys_uiset::dbdlgColorTSumCustomDlg() { chooseColor(dbdlgColorTSum); }
void Tfrm_sys_uiset::dbdlgColorbg1CustomDlg() { chooseColor(dbdlgColorbg1); }
void Tfrm_sys_uiset::dbdlgColorbg2CustomDlg() { chooseColor(dbdlgColorbg2); }
void Tfrm_sys_uiset::dbdlgFontTTCustomDlg() { chooseFont(dlgFontTT, m_fontTT, dbdlgFontTT); }
void Tfrm_sys_uiset::dbdlgFontTCCustomDlg() { chooseFont(dlgFontTC, m_fontTC, dbdlgFontTC); }
void Tfrm_sys_uiset::dbdlgFontSYSCustomDlg() { chooseFont(dlgFontSYS, m_fontSYS, dbdlgFontSYS); }

void Tfrm_sys_uiset::btn1Click()
{
    accept();
}

void Tfrm_sys_uiset::btn2Click()
{
    reject();
}

// ---------------------------------------------------------------------------------------
// Confirming

bool Tfrm_sys_uiset::ConfirmUISettings(DbGrid *grid, ColorCarrier *selectedRow, ColorCarrier *form,
                                       ColorCarrier *control)
{
    AppGlobals &g = Globals();
    g.SysFontName = m_fontSYS.family();
    g.SysFontSize = pointSizeOf(m_fontSYS);
    const QString update = QStringLiteral("update S_SET set SVALUE=:SVALUE where SNAME=:SNAME");
    try {
        ExecQuery(*Qry, update,
                  {{QStringLiteral("SVALUE"), g.SysFontName}, {QStringLiteral("SNAME"), QStringLiteral("SYSFONTNAME")}});
        ExecQuery(*Qry, update,
                  {{QStringLiteral("SVALUE"), QString::number(g.SysFontSize)},
                   {QStringLiteral("SNAME"), QStringLiteral("SYSFONTSIZE")}});
    } catch (const db::DbError &) {
        return false; // ExecQuery has reported it
    }
    if (grid)
        ApplyToGrid(grid);
    if (selectedRow)
        selectedRow->setColor(dbdlgColorTS->color());
    if (control)
        control->setColor(dbdlgColorbg2->color());
    if (form) {
        form->setColor(dbdlgColorbg1->color());
        form->setFont(m_fontSYS); // the form colour's box carries the system font too
    }
    return true;
}

void Tfrm_sys_uiset::ConfirmMainUISettings(QWidget *toolPanel, ColorCarrier *selectedRow, ColorCarrier *form,
                                           ColorCarrier *control)
{
    const int formColor = dbdlgColorbg1->color();
    if (toolPanel) {
        QPalette p = toolPanel->palette();
        p.setColor(QPalette::Window, fromWinColor(formColor));
        toolPanel->setPalette(p);
        toolPanel->setAutoFillBackground(true);
    }
    if (form)
        form->setColor(formColor);
    if (selectedRow)
        selectedRow->setColor(dbdlgColorTS->color());
    if (control)
        control->setColor(dbdlgColorbg2->color());
}

// ---------------------------------------------------------------------------------------

void ShowMainUISettings(QWidget *toolPanel, ColorCarrier *selectedRow, ColorCarrier *form, ColorCarrier *control)
{
    Tfrm_sys_uiset dialog;
    dialog.LoadCarriers(selectedRow, form, control);
    if (dialog.exec() == QDialog::Accepted)
        dialog.ConfirmMainUISettings(toolPanel, selectedRow, form, control);
}

void ShowUISettings(QWidget *toolPanel, DbGrid *grid, ColorCarrier *selectedRow, ColorCarrier *form,
                    ColorCarrier *control)
{
    Q_UNUSED(toolPanel); // the opener repaints its own tool panel afterwards
    Tfrm_sys_uiset dialog;
    dialog.LoadCarriers(selectedRow, form, control);
    if (grid)
        dialog.LoadFromGrid(grid);
    dialog.LoadSystemFont();
    if (dialog.exec() == QDialog::Accepted)
        dialog.ConfirmUISettings(grid, selectedRow, form, control);
}
