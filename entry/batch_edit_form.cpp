/*
 * Sets one column to one value in the rows of a category's record table that the given conditions
 * select. Choosing a column in dbcb1 runs dbcb1Change, which shows the one editor of three that
 * suits the column; btn1Click then reads that editor through readValue, builds one update
 * statement and runs it. The column's type is the second letter of its generic name (AC01 is a
 * code, AS15 a text), and dbcb1Change and readValue must judge it alike, or the value would be
 * read from a hidden editor.
 */
#include "batch_edit_form.h"

#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/class_codes.h"
#include "core/win_color.h"
#include "db/db_error.h"
#include "db/field.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"

#include <QLabel>
#include <QPushButton>

namespace {
// The list line that stands for null. dbcb1Change appends it and readValue compares the chosen
// value with it, so both must use this one text.
const QString kBlank = QStringLiteral("(空白)");
}

BatchEditForm::BatchEditForm(Category category, const SqlConditions &conditions, QWidget *parent)
    : Tfrm_base_dbform(parent), m_category(category), m_conditions(conditions)
{
    setObjectName(QStringLiteral("Tfrm_%1_A_batchedit").arg(categoryPrefix(category)));
    setWindowTitle(QStringLiteral("表格字段内容批量修改"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(601, 298);
    setEscapeCloses(true); // closing writes nothing, as the close box

    auto label = [this](const char *name, const QString &text, int x, int y) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    Label4 = label("Label4", QStringLiteral("批量修改范围：主界面表格内所有显示的记录。"), 44, 33);
    Label1 = label("Label1", QStringLiteral("要修改字段"), 49, 93);
    Label3 = label("Label3", QStringLiteral("内容修改为"), 49, 170);

    dbcb1 = new DbComboBox(this);
    dbcb1->setObjectName(QStringLiteral("dbcb1"));
    dbcb1->setMapList(true);
    dbcb1->setGeometry(153, 88, 403, 28);
    // The three value editors share one rectangle, so no two of them may be visible at once. The
    // text box is the one left showing until a column is chosen.
    dbcb3 = new DbComboBox(this);
    dbcb3->setObjectName(QStringLiteral("dbcb3"));
    dbcb3->setMapList(true);
    dbcb3->setGeometry(153, 165, 403, 28);
    dbed3 = new DbEdit(this);
    dbed3->setObjectName(QStringLiteral("dbed3"));
    dbed3->setGeometry(153, 165, 403, 28);
    dbdtp3 = new DbDateTimePicker(this);
    dbdtp3->setObjectName(QStringLiteral("dbdtp3"));
    dbdtp3->setGeometry(153, 165, 403, 28);
    dbdtp3->hide();
    dbcb3->hide();

    btn1 = new QPushButton(QStringLiteral("修改"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setGeometry(195, 230, 121, 30);
    btn1->setAutoDefault(false);
    btn2 = new QPushButton(QStringLiteral("关闭"), this);
    btn2->setObjectName(QStringLiteral("btn2"));
    btn2->setGeometry(396, 230, 121, 30);
    btn2->setAutoDefault(false);
    for (QWidget *w : {static_cast<QWidget *>(dbcb1), static_cast<QWidget *>(dbcb3), static_cast<QWidget *>(dbed3),
                       static_cast<QWidget *>(dbdtp3), static_cast<QWidget *>(btn1), static_cast<QWidget *>(btn2)})
        bindKeyP(w); // Enter moves on; it never presses a button

    connect(dbcb1, &DbComboBox::valueChanged, this, &BatchEditForm::dbcb1Change);
    connect(btn1, &QPushButton::clicked, this, &BatchEditForm::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &BatchEditForm::btn2Click);
}

// Joins the prefix and the level: prefix W gives W_A. The result is both the key into S_FIELD and
// the name of the table that is updated.
QString BatchEditForm::tableCode() const
{
    return QString(categoryPrefix(m_category)) + QStringLiteral("_A");
}

void BatchEditForm::setEditorColor(int bgr)
{
    for (QWidget *w : {static_cast<QWidget *>(dbcb1), static_cast<QWidget *>(dbcb3), static_cast<QWidget *>(dbed3),
                       static_cast<QWidget *>(dbdtp3)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, fromWinColor(bgr));
        w->setPalette(p);
    }
}

void BatchEditForm::FormShow()
{
    Tfrm_base_dbform::FormShow();
    FillCombo(*Qry,
              QStringLiteral("select SFIELD, SFIELDNAME1 from S_FIELD where stable=:stable and  idisplay=1  order by ino"),
              dbcb1, true, {{QStringLiteral("stable"), tableCode()}});
}

QString BatchEditForm::chosenColumn() const
{
    // Later tests compare this name with AS15 and read its second letter, so it must be trimmed
    // and in upper case.
    const QString column = dbcb1->value().trimmed().toUpper();
    // Only a generic column of the record table goes into the statement.
    return genericColumnIndex(QLatin1Char('A'), column) >= 0 ? column : QString();
}

// AS15 is a text column by its name, but in classification mode its value comes from a list. The
// type letter alone therefore cannot choose the editor.
bool BatchEditForm::classCombo(const QString &column) const
{
    return column == QLatin1String("AS15") && Globals().ClassMode[std::size_t(m_category)];
}

void BatchEditForm::dbcb1Change()
{
    const QString column = chosenColumn();
    if (column.isEmpty())
        return;
    // The empty test above has to come first, because at(1) needs a name of at least two letters.
    const QChar type = column.at(1);
    const QString p = categoryPrefix(m_category);
    if (type == QLatin1Char('C')) {
        dbcb3->show();
        dbed3->hide();
        dbdtp3->hide();
        dbcb3->clearItems();
        // Each code column has its own list table named after it: AC03 with prefix W reads AC03
        // and AC03NAME from W_AC03, ordered by AC03ORDER.
        FillCombo(*Qry, QStringLiteral("select   b.%1,b.%1NAME from  %2_%1 b  order by  b.%1ORDER").arg(column, p), dbcb3,
                  true);
        dbcb3->addItem(kBlank);
    } else if (type == QLatin1Char('D')) {
        dbdtp3->show();
        dbcb3->hide();
        dbed3->hide();
        dbdtp3->setDate(QDate::currentDate());
    } else {
        dbed3->show();
        dbcb3->hide();
        dbdtp3->hide();
        dbed3->clear();
        // AS50 takes 250 characters and the other S columns 50. Number columns get a wide limit
        // here, as readValue checks their value.
        dbed3->setMaxLength(type == QLatin1Char('S') ? (column == QLatin1String("AS50") ? 250 : 50) : 32767);
    }
    // Must follow the type branches: for AS15 the last of them has just shown the text box, and
    // this swaps it for the list.
    if (classCombo(column)) {
        dbcb3->show();
        dbed3->hide();
        dbdtp3->hide();
        dbcb3->clearItems();
        // Only the classifications the user may see are offered; a user restricted to some
        // of them cannot empty the class, which would take every row out of their view.
        FillClassCombo(*Qry, m_category, dbcb3, false);
        if (!ClassRestricted(m_category))
            dbcb3->addItem(kBlank);
    }
}

// Returning true with value still invalid means that the column is to be emptied. Codes and
// classes are handled together because both are read from dbcb3.
bool BatchEditForm::readValue(const QString &column, QVariant &value)
{
    const QChar type = column.at(1);
    const QString name = dbcb1->currentText().trimmed();
    value = QVariant();
    if (type == QLatin1Char('C') || classCombo(column)) {
        const QString chosen = dbcb3->value();
        // A code can be emptied through the blank line alone, so that a forgotten choice does not
        // wipe the column. A class may be left unchosen, unless the user is restricted to some
        // classes.
        const bool mustChoose = type == QLatin1Char('C') || ClassRestricted(m_category);
        if (chosen == kBlank)
            return true;
        if (chosen.isEmpty() || (classCombo(column) && !ClassAllowed(m_category, chosen))) {
            if (!mustChoose)
                return true; // no classification chosen: the column is emptied
            ShowWarning(QStringLiteral("请选择\"%1\"要修改为的内容！").arg(name));
            return false;
        }
        // A class goes into its text column as it stands; a code must convert to a whole number
        // below.
        if (classCombo(column)) {
            value = chosen;
            return true;
        }
        bool ok = false;
        const qint64 key = chosen.toLongLong(&ok);
        if (!ok) {
            ShowWarning(QStringLiteral("请选择\"%1\"要修改为的内容！").arg(name));
            return false;
        }
        value = key;
        return true;
    }
    if (type == QLatin1Char('D')) {
        if (dbdtp3->text().trimmed().isEmpty())
            return true;
        const QDate day = dbdtp3->date();
        if (!day.isValid()) {
            ShowWarning(QStringLiteral("\"%1\"的值\"%2\"不是有效的日期！").arg(name, dbdtp3->text()));
            return false;
        }
        // The date is passed as a number at midnight, so it has no time part. An empty DbMode
        // counts as mode 0.
        value = DateToSqlNumber(Globals().DbMode.isEmpty() ? QStringLiteral("0") : Globals().DbMode,
                                QDateTime(day, QTime(0, 0)))
                    .toDouble();
        return true;
    }
    const QString text = dbed3->text();
    if (text.isEmpty())
        return true;
    try {
        if (type == QLatin1Char('I')) {
            // Text that is a proper integer may still be too large for the column, hence the
            // separate range test. Text that is no integer leaves by SilentAbort, caught below.
            const qint64 number = CheckedInteger(text, name);
            if (!db::fitsIntegerColumn(number)) {
                ShowWarning(db::integerRangeMessage(text, name));
                return false;
            }
            value = number;
        } else if (type == QLatin1Char('F')) {
            value = CheckedNumber(text, name);
        } else {
            value = text; // exactly as typed
        }
    } catch (const SilentAbort &) {
        return false; // the warning named the value
    }
    return true;
}

void BatchEditForm::btn1Click()
{
    const QString column = chosenColumn();
    if (column.isEmpty())
        return;
    QVariant value;
    if (!readValue(column, value))
        return;
    const QString table = tableCode();
    // Working on a copy keeps m_conditions unchanged for the next press. The conditions must not
    // use a parameter called newvalue, since the insert would replace it.
    QVariantMap params = m_conditions.params;
    QString sql;
    if (value.isValid()) {
        sql = QStringLiteral("update %1 set %2=:newvalue where 1=1 ").arg(table, column);
        params.insert(QStringLiteral("newvalue"), value);
    } else {
        sql = QStringLiteral("update %1 set %2=null  where 1=1 ").arg(table, column);
    }
    // The text follows 1=1 directly, so it must be empty or go on with something like "and
    // AS03=:x". Empty conditions change the whole table.
    sql += m_conditions.text;
    try {
        ExecQuery(*Qry, sql, params);
    } catch (const db::DbError &) {
        return; // reported with the statement; no row changed
    }
    ShowInfo(QStringLiteral("批量修改成功！"));
    resetChoices();
}

// Clearing dbcb1 as well makes another press of btn1 stop at the empty column until one is picked
// again.
void BatchEditForm::resetChoices()
{
    dbcb1->clear();
    dbcb3->clearItems();
    dbed3->clear();
    dbdtp3->clear();
}

void BatchEditForm::btn2Click()
{
    done(QDialog::Rejected);
}
