#pragma once

#include "import_run.h"

#include "core/base_dbform.h"

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// Step 2 of a spreadsheet import, the mapping window: one row per shown column of the target
// table, each choosing the sheet column that fills it, pre-set by caption. Level 'A' maps the
// records or volumes ("Tfrm_W_A_input2", …, caption "导入-[选择导入项]"); level 'B' the items
// of N and O ("Tfrm_N_B_input2", caption "文件记录导入-[选择导入项]"), in mode "2" with a
// first row that matches each sheet row to its volume. "导入" runs ImportRun; the window
// stays open and may import again.
class Tfrm_input2 : public Tfrm_base_dbform {
    Q_OBJECT
public:
    Tfrm_input2(Category category, QChar level, const QString &filePath, const QString &volumeAIID = QString(),
                const QString &mode = QStringLiteral("1"), QWidget *parent = nullptr);
    ~Tfrm_input2() override;

    Category category() const { return m_category; }
    QChar level() const { return m_level; }
    QString filePath() const { return m_path; }

    QLabel *Label4, *Label5;
    QPushButton *btnInput, *btnClose;
    // The mapping rows, under the headers; they scroll when the screen is too low for them.
    QScrollArea *scrRows;
    QWidget *pnlRows;
    // The four controls of each generic column, in caption order: dbcbAS01, lblAS01A, edtAS01, lblAS01X.
    std::array<QComboBox *, kGenericColumnCount> dbcb{};
    std::array<QLabel *, kGenericColumnCount> lblArrow{};
    std::array<QLineEdit *, kGenericColumnCount> edt{};
    std::array<QLabel *, kGenericColumnCount> lblRequired{};
    // The volume match of the item window (shown in mode "2").
    QComboBox *dbcbExcel = nullptr;
    QLabel *lblA = nullptr;
    QComboBox *dbcbA = nullptr; // display name shown, column name as item data
    QLabel *lblsb = nullptr;

    // The mapping as the controls stand.
    ImportMapping mapping() const;
    VolumeMatch volumeMatch() const;
    const ImportSheet &sheet() const { return m_sheet; }
    // The rows laid out (shown columns, plus the volume row in mode "2").
    int layoutRows() const { return m_rows; }

public slots:
    void btnInputClick();
    void btnCloseClick();

protected:
    void FormShow() override;

private:
    void buildControls();
    // Lays out the buttons under `rows` rows and sizes the window to them, within the
    // screen's available height, centred on the screen.
    void fitToScreen(int rows);
    QString tableCode() const;
    const std::array<QString, kGenericColumnCount> &captions() const;

    Category m_category;
    QChar m_level;
    QString m_path;
    QString m_volumeAIID;
    QString m_mode;
    ImportMapping m_mapping;
    ImportSheet m_sheet;
    db::Query *Qry2;
    int m_rows = 0;
    bool m_prepared = false;
};
