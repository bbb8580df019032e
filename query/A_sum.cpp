/*
 * Lets the user group one category's record table by chosen columns and see a row count and
 * optional sums for each group. The constructor builds the choosers and FormCreate fills them from
 * S_FIELD with lines made of a name, a tab and a code. On a query, SummarySql turns the choosers
 * into a grouped statement, Qry1 holds its result and presentColumns rebuilds the grid to match.
 * Lookup lists go through Qry instead, so they leave the result open in Qry1.
 * ShowSummaryStatistics runs the whole window modally with colours handed in by the caller.
 */
#include "A_sum.h"

#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/class_codes.h"
#include "core/query_services.h"
#include "core/report_services.h"
#include "core/win_color.h"
#include "widgets/db_combo_box.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <memory>

namespace {

// The code behind the "空字段" line; ChooserSet counts it as nothing chosen.
const QString kNullField = QStringLiteral("null");
const QString kEmptyFieldLine = QStringLiteral("空字段\tnull");
// Result columns that carry no column code: fixed aliases, titled on the grid.
const QString kCountAlias = QStringLiteral("CNT");
// The number is the position of the sum chooser, 1 or 2, and not a running count of the sums
// selected.
const QString kSumAlias = QStringLiteral("SUM%1");

// Splits at the last tab, so a name may itself contain tabs. A line without a tab serves as both
// name and code.
QString lineName(const QString &line)
{
    const qsizetype tab = line.lastIndexOf(QLatin1Char('\t'));
    return tab < 0 ? line : line.left(tab);
}

QString lineCode(const QString &line)
{
    const qsizetype tab = line.lastIndexOf(QLatin1Char('\t'));
    return tab < 0 ? line : line.mid(tab + 1);
}

} // namespace

Tfrm_A_sum::Tfrm_A_sum(Category category, QWidget *parent) : Tfrm_base_dbsingle(parent), m_category(category)
{
    setObjectName(QStringLiteral("Tfrm_%1_A_sum").arg(categoryPrefix(category)));
    mnuEdit->setText(QStringLiteral("分类汇总统计"));

    // Commands of the list window this one does not offer.
    for (QAction *a : {actAdd, actEdit, actDel, actClearQuery, actSetOrder, actSetDoQuery, actSetUser,
                       actSetPassword, actBakDoc})
        a->setVisible(false);
    // The action stays only in two-level categories.
    actSetUI->setVisible(isTwoLevel(category));
    actDoQuery->setText(QStringLiteral("分类汇总"));
    actDoQuery->setIconText(QStringLiteral("分类汇总"));

    PrintWithoutMenu();
    const UserRights &rights = Globals().UserRights;
    for (QAction *a : {actPrint, actPrintTable})
        a->setVisible(rights.irprint == 1);
    // Hiding is only half of the rights check: printGrid and the export slots test the same rights
    // again before they act.
    for (QAction *a : {actExport, actExportMSExcel, actExportWPSExcel})
        a->setVisible(rights.irexport == 1);

    buildConditionPanel();

    dbgrid1->setDefaultRowHeight(25);
    dbgrid1->setOption(DbGrid::RowSelect);
}

QString Tfrm_A_sum::tableCode() const
{
    return QStringLiteral("%1_A").arg(categoryPrefix(m_category));
}

void Tfrm_A_sum::buildConditionPanel()
{
    auto *row = new QHBoxLayout(pnlQuery);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    // The label and box pointers are taken by reference because the lambda assigns the members
    // themselves; each call appends one label and box pair to the row.
    auto chooser = [this, row](QLabel *&label, const char *labelName, const QString &caption, DbComboBox *&box,
                               const char *boxName) {
        label = new QLabel(caption, pnlQuery);
        label->setObjectName(QLatin1String(labelName));
        box = new DbComboBox(pnlQuery);
        box->setObjectName(QLatin1String(boxName));
        box->setMapList(true);
        box->setMaxVisibleItems(8);
        box->setMinimumWidth(100);
        row->addWidget(label);
        row->addWidget(box);
    };
    chooser(Label1, "Label1", QStringLiteral("分类一"), dbcbClass1, "dbcbClass1");
    chooser(Label2, "Label2", QStringLiteral("分类二"), dbcbClass2, "dbcbClass2");
    chooser(Label3, "Label3", QStringLiteral("分类三"), dbcbClass3, "dbcbClass3");
    chooser(Label4, "Label4", QStringLiteral("求和"), dbcbClass4, "dbcbClass4");
    chooser(Label5, "Label5", QStringLiteral("求和"), dbcbClass5, "dbcbClass5");

    btnDoQuery->setDefaultAction(actDoQuery);
    btnDoQuery->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnClearQuery->hide();
    row->addSpacing(8);
    row->addWidget(btnDoQuery);
    row->addStretch(1);

    // Never placed in the row: it only stores the classification lines that presentColumns hands
    // to the AS15 column as its pick list.
    dbcbAS15 = new DbComboBox(pnlQuery);
    dbcbAS15->setObjectName(QStringLiteral("dbcbAS15"));
    dbcbAS15->setMapList(true);
    dbcbAS15->hide();
}

void Tfrm_A_sum::FormCreate()
{
    Tfrm_base_dbsingle::FormCreate();
    const QString table = tableCode();
    FillCombo(*Qry,
              QStringLiteral("select sfield,sfieldname1 from S_FIELD where stable='%1' and idisplay=1 order by  ino")
                  .arg(table),
              dbcbClass1, true);
    // Added before the items are copied, so the second and third choosers get the empty line as
    // well.
    dbcbClass1->addItem(kEmptyFieldLine);
    dbcbClass2->setItems(dbcbClass1->items());
    dbcbClass3->setItems(dbcbClass1->items());
    // Sums are offered only for shown columns whose sfieldtype is 'F'.
    for (DbComboBox *sum : {dbcbClass4, dbcbClass5}) {
        FillCombo(*Qry,
                  QStringLiteral("select sfield,sfieldname1 from S_FIELD where stable='%1' and idisplay=1 and "
                                 "(sfieldtype='F')  order by  ino")
                      .arg(table),
                  sum, true);
        sum->addItem(kEmptyFieldLine);
    }
    // With every chooser on "null", SummarySql returns an empty text and the query does nothing
    // until a grouping column is picked.
    for (DbComboBox *c : {dbcbClass1, dbcbClass2, dbcbClass3, dbcbClass4, dbcbClass5})
        c->setValue(kNullField);
}

QString Tfrm_A_sum::ChooserValue(const DbComboBox *chooser)
{
    // Works from the displayed text, not from the box's own value, so the lookup depends on the
    // names in the lines.
    const QString text = chooser->currentText();
    for (const QString &line : chooser->items()) {
        if (lineName(line).compare(text, Qt::CaseInsensitive) == 0)
            return lineCode(line);
    }
    return QString();
}

bool Tfrm_A_sum::ChooserSet(const DbComboBox *chooser)
{
    const QString value = ChooserValue(chooser);
    return !value.isEmpty() && value != kNullField;
}

// Example for table W_A with only AS15 chosen, outside class mode: "select AS15 ,count(*) as CNT
// from W_A group by AS15". Column names cannot be bound as parameters, so they are checked against
// the generic columns; classification codes are bound.
QString Tfrm_A_sum::SummarySql(QVariantMap *params) const
{
    // Only generic columns of the table reach the statement text, whatever S_FIELD holds.
    auto column = [](const DbComboBox *chooser) {
        const QString value = ChooserValue(chooser).toUpper();
        return ChooserSet(chooser) && genericColumnIndex(QLatin1Char('A'), value) >= 0 ? value : QString();
    };
    QStringList groups;
    for (const DbComboBox *c : {dbcbClass1, dbcbClass2, dbcbClass3}) {
        const QString field = column(c);
        if (!field.isEmpty())
            groups << field;
    }
    // Returns before params is cleared, so a caller must test the statement before using the
    // values.
    if (groups.isEmpty())
        return QString();

    QString select = groups.join(QLatin1Char(','));
    int sumNo = 0;
    for (const DbComboBox *c : {dbcbClass4, dbcbClass5}) {
        // Counted even when the chooser is unset. With only the second sum chosen the result has
        // SUM2 and no SUM1, which keeps the titles in presentColumns matched to the right chooser.
        ++sumNo;
        const QString field = column(c);
        if (!field.isEmpty())
            select += QStringLiteral(",sum(%1) as %2").arg(field, kSumAlias.arg(sumNo));
    }

    QString where;
    params->clear();
    if (Globals().ClassMode[std::size_t(m_category)]) {
        // An empty list adds no condition. Two codes give " where AS15 in (:c1,:c2)" with c1 and
        // c2 in params.
        const QStringList allowed = ParseQuotedList(Globals().AllowedClassCodes[std::size_t(m_category)]);
        if (!allowed.isEmpty()) {
            QStringList placeholders;
            for (int i = 0; i < allowed.size(); ++i) {
                const QString name = QStringLiteral("c%1").arg(i + 1);
                params->insert(name, allowed.at(i));
                placeholders << QLatin1Char(':') + name;
            }
            where = QStringLiteral(" where AS15 in (%1)").arg(placeholders.join(QLatin1Char(',')));
        }
    }
    return QStringLiteral("select %1 ,count(*) as %2 from %3%4 group by %5")
        .arg(select, kCountAlias, tableCode(), where, groups.join(QLatin1Char(',')));
}

void Tfrm_A_sum::actDoQueryExecute()
{
    QVariantMap params;
    const QString sql = SummarySql(&params);
    if (sql.isEmpty())
        return;
    // When OpenQuery returns false the status bar reports zero records; the columns are still
    // rebuilt below.
    if (!OpenQuery(*Qry1, sql, params))
        stbMain->setPanelText(0, QStringLiteral("符合查询条件的记录共有%1条").arg(0));

    // Must precede presentColumns, which reads the lines of dbcbAS15.
    if (Globals().ClassMode[std::size_t(m_category)])
        FillClassCombo(*Qry, m_category, dbcbAS15, true);
    presentColumns();
}

void Tfrm_A_sum::presentColumns()
{
    // The field list changes with the choosers, so columns of the previous query cannot be kept.
    dbgrid1->clearColumns();
    const auto &captions = Globals().cache(m_category).Captions;
    const QChar prefix = categoryPrefix(m_category);
    const bool classMode = Globals().ClassMode[std::size_t(m_category)];
    const QString sumTitle = QStringLiteral("%1求和");
    for (int i = 0; i < Qry1->fieldCount(); ++i) {
        // Upper case is used for the comparisons only; the grid column keeps the field name as the
        // query reports it.
        const QString name = Qry1->fieldDef(i).name.toUpper();
        DbGridColumn *col = dbgrid1->addColumn(Qry1->fieldDef(i).name);
        col->setAlignment(Qt::AlignLeft);
        col->setTitleAlignment(Qt::AlignLeft);
        if (name.startsWith(QLatin1String("AC")) && genericColumnIndex(QLatin1Char('A'), name) >= 0) {
            // For prefix W and a field AC01 this reads "select AC01, AC01NAME from W_AC01 order by
            // AC01ORDER", so the column can show names for codes.
            FillColumnPickList(col, *Qry,
                               QStringLiteral("select %2, %2NAME from %1_%2 order by %2ORDER").arg(prefix).arg(name));
        } else if (name == QLatin1String("AS15") && classMode) {
            FillColumnPickListFromStrings(col, dbcbAS15->items());
        }
        const int generic = genericColumnIndex(QLatin1Char('A'), name);
        // Generic columns take the category's caption at their index; the aliases are not generic
        // and get fixed titles. Sum titles use the chooser's text at the time of the query.
        if (generic >= 0)
            col->setTitle(captions[std::size_t(generic)]);
        else if (name == kCountAlias)
            col->setTitle(QStringLiteral("计数"));
        else if (name == kSumAlias.arg(1))
            col->setTitle(sumTitle.arg(dbcbClass4->currentText()));
        else if (name == kSumAlias.arg(2))
            col->setTitle(sumTitle.arg(dbcbClass5->currentText()));
    }
}

void Tfrm_A_sum::dbgrid1TitleBtnClick(int, DbGridColumn *)
{
    // The result is not sorted by a title click.
}

void Tfrm_A_sum::actPrintExecute()
{
    printGrid();
}

void Tfrm_A_sum::actPrintTableExecute()
{
    Tfrm_base_dbsingle::actPrintTableExecute();
    printGrid();
}

void Tfrm_A_sum::printGrid()
{
    // Without the print right, an open query or at least one row, nothing is printed.
    if (Globals().UserRights.irprint != 1 || !Qry1->isActive() || Qry1->recordCount() == 0)
        return;
    // The grid scaled to the page's width in the orientation of the last grid printout, a
    // heading and no footer text.
    report::GridPrintOptions options;
    options.heading = QStringLiteral("分类汇总统计");
    options.headingFamily = QStringLiteral("宋体");
    options.headingSize = 12;
    options.fitToPageWidth = true;
    options.orientation = report::GridPrintOptions::Orientation::Unchanged;
    options.margins.setLeft(4);
    options.pageNumbers = false;
    PrintGrid(*dbgrid1, options, this);
}

void Tfrm_A_sum::actExportMSExcelExecute()
{
    if (Globals().UserRights.irexport == 1)
        Tfrm_base_dbsingle::actExportMSExcelExecute();
}

void Tfrm_A_sum::actExportWPSExcelExecute()
{
    if (Globals().UserRights.irexport == 1)
        Tfrm_base_dbsingle::actExportWPSExcelExecute();
}

// Blocks until the window is closed, then destroys it. The colours are Windows colour numbers,
// converted with fromWinColor where Qt needs a colour. A null sourceGrid is allowed and leaves the
// grid's own look.
void ShowSummaryStatistics(Category c, DbGrid *sourceGrid, int formColor, int controlColor, int selectedRowColor)
{
    std::unique_ptr<Tfrm_A_sum> window(new Tfrm_A_sum(c));
    window->ensureCreated();
    window->setFormColor(formColor);
    if (sourceGrid) {
        window->dbgrid1->assignLookFrom(*sourceGrid);
        // Set again after the copy, so the height of 25 holds whatever the source grid uses.
        window->dbgrid1->setDefaultRowHeight(25);
    }
    window->edtColorbg1->setColor(formColor);
    window->edtColorbg2->setColor(controlColor);
    window->edtColorS->setColor(selectedRowColor);
    // Comes after assignLookFrom so that the colour passed in wins over a copied one.
    window->dbgrid1->setSelectedRowColor(fromWinColor(selectedRowColor));
    // The second sum chooser keeps the standard colour of an edit field.
    for (DbComboBox *box : {window->dbcbClass1, window->dbcbClass2, window->dbcbClass3, window->dbcbClass4}) {
        QPalette p = box->palette();
        p.setColor(QPalette::Base, fromWinColor(controlColor));
        box->setPalette(p);
    }
    window->exec();
}
