#pragma once

#include "core/base_form.h"

#include <QFont>
#include <QStringList>

class QCheckBox;
class QColorDialog;
class QComboBox;
class QFontDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class ColorCarrier;
class DbGrid;
class DlgEditBox;

namespace db {
class Query;
}

// "设置主题字体与颜色": the look of the opener's grid, its three theme colours and the system
// font, with five ready-made themes that fill in the colours.
class Tfrm_sys_uiset : public Tfrm_base_form {
    Q_OBJECT
public:
    explicit Tfrm_sys_uiset(QWidget *parent = nullptr);

    struct Theme {
        QString name;
        int titleAndForm;   // title cells, form background
        int rowsAndControl; // odd and even rows, sum row, control background
        int selectedRow;
    };
    // The themes in the order of dbcb1.
    static const QList<Theme> &themes();

    // Loading from the opener.
    void LoadCarriers(ColorCarrier *selectedRow, ColorCarrier *form, ColorCarrier *control);
    void LoadSystemFont();
    void LoadFromGrid(DbGrid *grid);

    // Confirming. The list windows' form: the system font (in memory and in S_SET), the grid
    // and the three carriers; false when storing the font failed (already reported), in which
    // case neither the grid nor the carriers changed.
    bool ConfirmUISettings(DbGrid *grid, ColorCarrier *selectedRow, ColorCarrier *form, ColorCarrier *control);
    // The main window's form: only the three colours, and the tool panel in the form colour.
    void ConfirmMainUISettings(QWidget *toolPanel, ColorCarrier *selectedRow, ColorCarrier *form,
                               ColorCarrier *control);
    void ApplyToGrid(DbGrid *grid) const;

    // The fonts behind the three font boxes.
    QFont titleFont() const { return m_fontTT; }
    QFont contentFont() const { return m_fontTC; }
    QFont systemFont() const { return m_fontSYS; }
    void setTitleFont(const QFont &font);
    void setContentFont(const QFont &font);
    void setSystemFont(const QFont &font);

    // What a font box shows: the name, "_" and the point size.
    QString fontBoxText(const QFont &font) const;
    int pointSizeOf(const QFont &font) const;

    QGroupBox *grp1;
    QLabel *Label8, *Label10, *Label15;
    QComboBox *dbcb1;
    DlgEditBox *dbdlgColorTT, *dbdlgColorTO, *dbdlgColorTE, *dbdlgColorTS, *dbdlgColorTSum;
    DlgEditBox *dbdlgColorbg1, *dbdlgColorbg2;
    DlgEditBox *dbdlgFontTT, *dbdlgFontTC, *dbdlgFontSYS;
    QSpinBox *dbspHeight;
    QCheckBox *chkT, *chkT3D, *chkTsum, *chkTno;
    QPushButton *btn1, *btn2;

    QColorDialog *dlgColor1;
    QFontDialog *dlgFontTT, *dlgFontTC, *dlgFontSYS;
    db::Query *Qry;

public slots:
    void dbcb1Change(int index);
    void dbdlgColorTTCustomDlg();
    void dbdlgColorTOCustomDlg();
    void dbdlgColorTECustomDlg();
    void dbdlgColorTSCustomDlg();
    void dbdlgColorTSumCustomDlg();
    void dbdlgColorbg1CustomDlg();
    void dbdlgColorbg2CustomDlg();
    void dbdlgFontTTCustomDlg();
    void dbdlgFontTCCustomDlg();
    void dbdlgFontSYSCustomDlg();
    void btn1Click();
    void btn2Click();

private:
    void chooseColor(DlgEditBox *box);
    bool chooseFont(QFontDialog *dialog, QFont &font, DlgEditBox *box);

    QFont m_fontTT, m_fontTC, m_fontSYS;
};
