#pragma once

#include "core/base_dbsingle.h"
#include "core/base_var.h"

class DbComboBox;
class QLabel;

// The statistics window of one category ("Tfrm_W_A_sum", …): groups the category's record
// table (volumes in N and O) by up to three shown columns and gives per group the number of
// rows and the sums of up to two number columns. It reads the whole table; only the user's
// classification codes restrict it in a category in class mode.
class Tfrm_A_sum : public Tfrm_base_dbsingle {
    Q_OBJECT
public:
    explicit Tfrm_A_sum(Category category, QWidget *parent = nullptr);

    Category category() const { return m_category; }
    // "W_A", "N_A", …
    QString tableCode() const;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    DbComboBox *dbcbClass1, *dbcbClass2, *dbcbClass3; // grouping
    DbComboBox *dbcbClass4, *dbcbClass5;              // sums
    DbComboBox *dbcbAS15;                             // classification names, never shown

    // The value of a chooser: the code of the first line whose name is the chooser's text
    // (Latin letters in any case); empty when none is.
    static QString ChooserValue(const DbComboBox *chooser);
    // Set: a value that is neither empty nor "null".
    static bool ChooserSet(const DbComboBox *chooser);

    // The grouped statement of the choosers as they stand, with its bound values; empty when
    // no grouping chooser is set.
    QString SummarySql(QVariantMap *params) const;

public slots:
    void actDoQueryExecute() override;
    void actPrintExecute() override;
    void actPrintTableExecute() override;
    void actExportMSExcelExecute() override;
    void actExportWPSExcelExecute() override;
    void dbgrid1TitleBtnClick(int column, DbGridColumn *gridColumn) override;

protected:
    void FormCreate() override;

private:
    void buildConditionPanel();
    void presentColumns();
    void printGrid();

    Category m_category;
};
