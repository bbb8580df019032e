/*
 * Supplies the shared parts from which the metadata grid dialogs are assembled: column kinds,
 * bands above the grid, and helpers for adding and posting rows. A dialog builds its columns and
 * bands on the inherited dbgrid1 and layout, then runs through showModal. Rows are edited in Qry1,
 * while Qry serves the short lookups and is reused by each of them, so no result may be expected
 * to stay open in it across these calls.
 */
#include "settings_grid_dialog.h"

#include "core/archive_application.h"
#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "widgets/dbgrid.h"

#include "widgets/db_combo_box.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QToolBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The third character is the level that codeTableName reads, so each code must be at least three
// characters long.
const char *const kTableCodes[] = {"W_A", "Z_A", "X_A", "Y_A", "N_A", "O_A", "N_B", "O_B"};

} // namespace

SettingsGridDialog::SettingsGridDialog(QWidget *parent) : Tfrm_base_dbdialog(parent)
{
    dbgrid1->setOption(DbGrid::ColumnMove, false);
}

void SettingsGridDialog::showModal(int formColor, int gridColor)
{
    applyColors(formColor, gridColor);
    exec();
}

DbGridColumn *SettingsGridDialog::addTextColumn(const QString &field, const QString &title, int width,
                                                Qt::Alignment alignment)
{
    DbGridColumn *column = dbgrid1->addColumn(field, title, width);
    column->setAlignment(alignment);
    column->setWordWrap(true);
    return column;
}

DbGridColumn *SettingsGridDialog::addCheckColumn(const QString &field, const QString &title, int width)
{
    DbGridColumn *column = dbgrid1->addColumn(field, title, width);
    column->setCheckBox(true);
    column->setAlignment(Qt::AlignHCenter);
    return column;
}

// The two lists run in parallel: names[i] is shown where keys[i] is stored. Both may be left empty
// and set later, as fillShownColumns does.
DbGridColumn *SettingsGridDialog::addPickColumn(const QString &field, const QString &title, int width,
                                                const QStringList &keys, const QStringList &names)
{
    DbGridColumn *column = dbgrid1->addColumn(field, title, width);
    column->setPickEntries(keys, names);
    column->setAlwaysShowDropDown(true);
    column->setAlignment(Qt::AlignLeft); // names, even where the stored keys are numbers
    return column;
}

DbGridColumn *SettingsGridDialog::addReadOnlyColumn(const QString &field, const QString &title, int width)
{
    DbGridColumn *column = dbgrid1->addColumn(field, title, width);
    column->setReadOnly(true);
    column->setColor(QApplication::palette().color(QPalette::Button));
    column->setWordWrap(true);
    return column;
}

void SettingsGridDialog::addBand(QWidget *band)
{
    // The cast relies on the base dialog using a QVBoxLayout. Inserting at the grid's own index
    // pushes the grid down by one, so several bands stack in the order in which they were added.
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->insertWidget(box->indexOf(dbgrid1), band);
}

SettingsGridDialog::PictureBand SettingsGridDialog::addPictureBand(int height, const QString &text,
                                                                   const QPixmap &picture, const QSize &pictureSize)
{
    PictureBand band;
    band.panel = new QFrame(this);
    band.panel->setObjectName(QStringLiteral("Panel1"));
    band.panel->setFixedHeight(height);
    auto *label = new QLabel(text, band.panel);
    band.image = new QLabel(band.panel);
    band.image->setObjectName(QStringLiteral("Image1"));
    band.image->setPixmap(picture);
    // The label does not scale its pixmap, so the size given here should match the picture.
    band.image->setFixedSize(pictureSize);
    auto *row = new QHBoxLayout(band.panel);
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(label);
    row->addWidget(band.image);
    // The stretch takes up the spare width and keeps the text and picture together at the left.
    row->addStretch(1);
    addBand(band.panel);
    return band;
}

// The combo comes back without entries; the caller fills it and connects it. The widgets belong to
// the panel and the panel to the dialog, so the returned pointers must not be deleted separately.
SettingsGridDialog::ChoiceBand SettingsGridDialog::addChoiceBand(int height, int comboWidth, const QString &hint)
{
    ChoiceBand band;
    band.panel = new QFrame(this);
    band.panel->setObjectName(QStringLiteral("pnl111"));
    band.panel->setFixedHeight(height);
    band.panel->setFrameShape(QFrame::NoFrame);
    band.label = new QLabel(QStringLiteral("选择字段"), band.panel);
    band.label->setObjectName(QStringLiteral("Label1"));
    band.combo = new DbComboBox(band.panel);
    band.combo->setObjectName(QStringLiteral("dbcb1"));
    band.combo->setMapList(true);
    band.combo->setEditable(true);
    band.combo->setMaxVisibleItems(8);
    band.combo->setFixedWidth(comboWidth);
    band.hint = new QLabel(hint, band.panel);
    band.hint->setObjectName(QStringLiteral("Label2"));
    auto *grid = new QGridLayout(band.panel);
    grid->setContentsMargins(12, 6, 12, 6);
    grid->addWidget(band.label, 0, 0);
    grid->addWidget(band.combo, 0, 1, Qt::AlignLeft);
    // The hint spans all three columns. The third is otherwise empty and takes the spare width,
    // which keeps the combo next to its label.
    grid->addWidget(band.hint, 1, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    addBand(band.panel);
    return band;
}

void SettingsGridDialog::setRowHeights(int rowHeight, int titleHeight)
{
    dbgrid1->setDefaultRowHeight(rowHeight);
    dbgrid1->setTitleHeight(titleHeight);
}

void SettingsGridDialog::hideButton(QAction *button, bool disable)
{
    button->setVisible(false);
    if (disable)
        button->setEnabled(false);
}

void SettingsGridDialog::fillShownColumns(DbGridColumn *column, const QStringList &tableCodes)
{
    QStringList keys, names;
    for (const QString &code : tableCodes) {
        FillColumnPickList(column, *Qry,
                           QStringLiteral("select sfield,sfieldname1 from s_field where stable=:stable and idisplay=1 "
                                          "order by ino"),
                           {{QStringLiteral("stable"), code}});
        // The helper fills the column itself, so its lists are copied out after each table. The
        // collected lists are set once at the end, when the column holds only the last table's
        // entries.
        keys += column->keyList();
        names += column->pickList();
    }
    column->setPickEntries(keys, names);
}

void SettingsGridDialog::tlbAddClick()
{
    // Cleared before the base class appends the row, because the new-row handler may call
    // refuseNewRow during that call. It is cleared again at the end so that a refusal does not
    // carry over to a later row.
    m_newRowRefused = false;
    Tfrm_base_dbdialog::tlbAddClick();
    // The state is checked as well as the flag, so cancel runs only when there really is an
    // appended row to drop.
    if (m_newRowRefused && Qry1->state() == db::DataSetState::Insert)
        Qry1->cancel();
    else if (Qry1->state() == db::DataSetState::Insert)
        dbgrid1->focusFirstEditableCell(); // what is typed next fills the new row
    m_newRowRefused = false;
}

bool SettingsGridDialog::nextPosition(const QString &orderColumn, const QString &table, QString &position)
{
    // Column and table names cannot be bound as parameters, so they go straight into the statement
    // and must be names the program itself supplies. Positions 1, 2 and 7 give 8: gaps are not
    // refilled.
    if (!OpenQuery(*Qry, QStringLiteral("select max(%1)+1 from %2").arg(orderColumn, table)))
        return false;
    position = Qry->field(0).asString();
    Qry->close();
    // max over an empty table is null and so is null plus one; it arrives here as empty text.
    if (position.isEmpty())
        position = QStringLiteral("1");
    return true;
}

bool SettingsGridDialog::postPending()
{
    if (!Qry1->isActive() || !Qry1->isEditing())
        return true;
    // The exception ends here: it is reported, and callers need only test the result before they
    // close or move on. With no edit pending the answer is true at once.
    try {
        Qry1->post();
    } catch (...) {
        ReportEscapedException(std::current_exception());
        return false;
    }
    return true;
}

bool SettingsGridDialog::isTableCode(const QString &tableCode)
{
    for (const char *code : kTableCodes)
        if (tableCode == QLatin1String(code))
            return true;
    return false;
}

QString SettingsGridDialog::codeTableName(const QString &tableCode, const QString &codeColumn)
{
    // This check also guarantees that the character at index 2 exists.
    if (!isTableCode(tableCode))
        return QString();
    const QChar level = tableCode.at(2);
    const int index = genericColumnIndex(level, codeColumn);
    // The code columns are C01 … C10 of the level.
    if (index < 0 || codeColumn.at(1) != QLatin1Char('C'))
        return QString();
    return tableCode.left(2) + codeColumn;
}

bool HasSettingsRight()
{
    // Only the exact value 1 grants the right.
    if (Globals().UserRights.irset == 1)
        return true;
    ShowInfo(QStringLiteral("您现登录的帐号无<设置>权限,请找管理员在用户设置在增加<设置>权限"));
    return false;
}
