/*
 * Lets the administrator maintain the rows of s_user in a grid, down to deleting a user together
 * with dependent data. The constructor builds the columns, lays two column delegates over the
 * grid's own one and opens the query, so the list is loaded before the dialog is shown. An edit
 * goes from the cell editor into the current row of Qry1; posting that row runs checkCurrentRow,
 * after which Qry1BeforePost trims the code and makes sure the password is a hash. The entry
 * functions at the end check who is logged in before they create the dialog, and set colours and
 * table code before exec.
 */
#include "sys_user.h"

#include "sys_usertree.h"

#include "auth/password_hash.h"
#include "core/base_dm.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "core/settings_services.h"
#include "core/win_color.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// checkCurrentRow refuses this as a user code and administratorOnly demands it of the logged-in
// user. The list query in the constructor repeats it as a literal, so the two must change
// together.
const QString kAdministrator = QStringLiteral("0000");
const QString kPasswordMask = QStringLiteral("******");
// Counted in QChar units. PasswordDelegate applies the same limit to a typed password.
constexpr int kUserCodeLength = 20;

// The twenty flags in grid order with their titles; the six category flags take the
// category's module name instead.
struct FlagColumn {
    const char *field;
    const char *title;
    // Read only when isCategory is true; the other entries carry Category::Z as a filler.
    Category category;
    bool isCategory;
};

// The number of entries fixes the grid layout: three text columns take positions 0 to 2, these
// twenty take 3 to 22, and the filter column lands on 23, the value of kFilterColumn. Adding or
// removing an entry shifts that column, so the constant must follow. Qry1NewRecord also sets every
// field named here, so each must be a field of Qry1.
const FlagColumn kFlags[] = {
    {"IRW", "", Category::W, true},          {"IRZ", "", Category::Z, true},
    {"IRN", "", Category::N, true},          {"IRO", "", Category::O, true},
    {"IRX", "", Category::X, true},          {"IRY", "", Category::Y, true},
    {"IRADD", "增加", Category::Z, false},   {"IRDEL", "删除", Category::Z, false},
    {"IREDIT", "修改", Category::Z, false},  {"IRBATCH", "批量修改", Category::Z, false},
    {"IR4", "批量删除", Category::Z, false}, {"IRINPUT", "导入", Category::Z, false},
    {"IREXPORT", "导出", Category::Z, false}, {"IRPRINT", "打印", Category::Z, false},
    {"IRBORROW", "借阅", Category::Z, false}, {"IRSET", "设置", Category::Z, false},
    {"IRBIN", "附件打开", Category::Z, false}, {"IR1", "附件另存", Category::Z, false},
    {"IR2", "附件增加", Category::Z, false},  {"IR3", "附件删除", Category::Z, false},
};

// Hands everything to the grid's own delegate; the cells of one column can then change
// what they need.
class ForwardingDelegate : public QStyledItemDelegate {
public:
    ForwardingDelegate(QAbstractItemDelegate *inner, QObject *parent) : QStyledItemDelegate(parent), m_inner(inner) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_inner->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return m_inner->sizeHint(option, index);
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return m_inner->createEditor(parent, option, index);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        m_inner->setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        m_inner->setModelData(editor, model, index);
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override
    {
        m_inner->updateEditorGeometry(editor, option, index);
    }
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        return m_inner->editorEvent(event, model, option, index);
    }

protected:
    // Borrowed and not deleted here, so the grid's delegate must outlive this one.
    QAbstractItemDelegate *m_inner;
};

// The user-code cells take no more characters than a user code may have.
class UserCodeDelegate : public ForwardingDelegate {
public:
    using ForwardingDelegate::ForwardingDelegate;

    // Lets the inner delegate build the editor and then limits it if it is a QLineEdit; another
    // kind of editor, or a null one, passes through unchanged. The limit counts surrounding
    // blanks, which checkCurrentRow trims before measuring.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = ForwardingDelegate::createEditor(parent, option, index);
        if (auto *edit = qobject_cast<QLineEdit *>(editor))
            edit->setMaxLength(kUserCodeLength);
        return editor;
    }
};

// The password cells: every row shows the same mask, whatever is stored; editing starts
// from an empty, masked entry, and a typed password goes into the row as its hash. An entry
// left untouched changes nothing.
class PasswordDelegate : public ForwardingDelegate {
public:
    // The arguments come in the opposite order to UserCodeDelegate: the grid is first and doubles
    // as the parent.
    PasswordDelegate(DbGrid *grid, QAbstractItemDelegate *inner) : ForwardingDelegate(inner, grid), m_grid(grid) {}

    // Draws the whole cell without calling the inner delegate, so background, selection and focus
    // frame have to be reproduced here. The cell's value is not read; index supplies only the row
    // number.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QColor background;
        QColor foreground = option.palette.color(QPalette::Text);
        if (option.state & QStyle::State_Selected) {
            // A valid selected-row colour of the grid wins and gets black text. Otherwise the
            // active highlight pair of the palette is used, even while the window is inactive.
            if (m_grid->selectedRowColor().isValid()) {
                background = m_grid->selectedRowColor();
                foreground = Qt::black;
            } else {
                background = option.palette.color(QPalette::Active, QPalette::Highlight);
                foreground = option.palette.color(QPalette::Active, QPalette::HighlightedText);
            }
        } else {
            // Model rows count from 0 but the colour names count from 1: row 0 is the first row
            // and takes the odd colour, row 1 the even one.
            background = index.row() % 2 == 0 ? m_grid->oddRowColor() : m_grid->evenRowColor();
        }
        painter->fillRect(option.rect, background);
        painter->save();
        painter->setFont(option.font);
        painter->setPen(foreground);
        painter->drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, kPasswordMask);
        painter->restore();
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = option.rect.adjusted(1, 1, -1, -1);
            // Some styles draw the focus frame only when this flag says that focus came from the
            // keyboard.
            focus.state = QStyle::State_KeyboardFocusChange;
            focus.backgroundColor = background;
            focus.palette = option.palette;
            m_grid->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_grid);
        }
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(kUserCodeLength);
        edit->setAlignment(Qt::AlignCenter);
        return edit;
    }
    void setEditorData(QWidget *editor, const QModelIndex &) const override
    {
        if (auto *edit = qobject_cast<QLineEdit *>(editor))
            edit->clear();
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(editor);
        if (!edit || !edit->isModified())
            return;
        model->setData(index, PasswordHash::hash(edit->text()), Qt::EditRole);
        // A second commit of the same editor then finds nothing modified and returns early instead
        // of writing again.
        edit->setModified(false);
    }
    // Returning false reports the event as unhandled, and the inner delegate does not get to see
    // it through this column.
    bool editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &) override
    {
        return false;
    }

private:
    DbGrid *m_grid;
};

} // namespace

Tfrm_sys_user::Tfrm_sys_user(QWidget *parent) : Tfrm_base_dbdialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_user"));
    setWindowTitle(QStringLiteral("用户设置"));

    Panel111 = new QLabel(QStringLiteral(" 提示：为避免误删用户进不了系统问题，0000 超级管理用户不在此设置，只能在主界面[设置.设置密码]中修改密码。"),
                          this);
    Panel111->setObjectName(QStringLiteral("Panel111"));
    Panel111->setFixedHeight(40);
    Panel111->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Index 1 places the notice after the first item of the layout. The cast is unchecked and
    // relies on the base dialog using a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, Panel111);

    auto addText = [this](const char *field, const char *title) {
        DbGridColumn *c = dbgrid1->addColumn(QLatin1String(field), QString::fromUtf8(title), 70);
        c->setAlignment(Qt::AlignHCenter);
        c->setTitleAlignment(Qt::AlignHCenter);
        return c;
    };
    // These three must stay first and in this order, because the delegates below are attached by
    // position: 0 for the code and kPasswordColumn, which is 2, for the password.
    addText("SUSERID", "用户编号");
    addText("SUSERNAME", "用户名称");
    addText("SPASSWORD", "密码")->setSecret(kPasswordMask);
    for (const FlagColumn &flag : kFlags) {
        DbGridColumn *c = dbgrid1->addColumn(QLatin1String(flag.field), QString::fromUtf8(flag.title),
                                             flag.isCategory ? 20 : 22);
        c->setCheckBox(true);
        c->setWordWrap(true);
        if (!flag.isCategory)
            c->setAlignment(Qt::AlignHCenter);
        c->setTitleAlignment(Qt::AlignHCenter);
    }
    // Has no field name because it shows nothing from s_user; it exists for its button and stays
    // hidden until setTreeCodeFilter is called.
    m_filterColumn = dbgrid1->addColumn(
        QString(),
        QStringLiteral("分类数据过滤设置(点...按钮对每个用户进行设置，例：增加了“办公室” "
                       "分类，表示显示分类为”办公室”数据记录，不增加任何数据表示显示所数据)"),
        240);
    m_filterColumn->setEditButton(true);
    m_filterColumn->setReadOnly(true);
    m_filterColumn->setVisible(false);

    QAbstractItemDelegate *cells = dbgrid1->itemDelegate();
    dbgrid1->setItemDelegateForColumn(0, new UserCodeDelegate(cells, dbgrid1));
    dbgrid1->setItemDelegateForColumn(kPasswordColumn, new PasswordDelegate(dbgrid1, cells));

    dbgrid1->setTitleHeight(160);
    dbgrid1->setDefaultRowHeight(25);
    dbgrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    connect(Qry1, &db::Query::newRecord, this, &Tfrm_sys_user::Qry1NewRecord);
    connect(Qry1, &db::Query::beforePost, this, &Tfrm_sys_user::Qry1BeforePost);
    connect(dbgrid1, &DbGrid::editButtonClick, this, [this](int, DbGridColumn *column) {
        if (column == m_filterColumn)
            dbgrid1Columns13EditButtons0Click();
    });

    setFixedSize(852, 624);

    // The category columns carry the names under which the main window shows the categories.
    for (DbGridColumn *c : dbgrid1->columns())
        for (const FlagColumn &flag : kFlags)
            if (flag.isCategory && c->fieldName().toUpper() == QLatin1String(flag.field))
                c->setTitle(Globals().ModuleName[std::size_t(categoryIndex(flag.category))]);

    OpenQuery(*Qry1, QStringLiteral("select * from s_user where SUSERID<> '0000'"));
}

void Tfrm_sys_user::FormShow()
{
    // Names Tfrm_base_dbform instead of the direct base, so anything Tfrm_base_dbdialog adds when
    // showing is bypassed; the query is already open by then.
    Tfrm_base_dbform::FormShow();
}

void Tfrm_sys_user::setTreeCodeFilter(const QString &tableCode)
{
    TableCode = tableCode;
    m_filterColumn->setVisible(true);
}

// A new user starts with every category and every right switched on; the administrator unticks
// what should not apply.
void Tfrm_sys_user::Qry1NewRecord()
{
    for (const FlagColumn &flag : kFlags)
        Qry1->fieldByName(QLatin1String(flag.field)).setValue(1);
}

// Tests run from cheap to costly and stop at the first problem, so the database is asked only
// about a code that is filled in, short enough and not reserved. A row that is not being edited
// passes at once.
bool Tfrm_sys_user::checkCurrentRow()
{
    if (!Qry1->isActive() || !Qry1->isEditing())
        return true;
    const QString code = Qry1->fieldByName(QStringLiteral("SUSERID")).asString().trimmed();
    QString problem;
    if (code.isEmpty()) {
        problem = QStringLiteral("用户编号不能为空！");
    } else if (code.size() > kUserCodeLength) {
        problem = QStringLiteral("用户编号不能超过%1个字符！").arg(kUserCodeLength);
    } else if (code == kAdministrator) {
        problem = QStringLiteral("0000 是超级管理员的编号，不能增加此编号的用户，也不能把用户编号改为 0000！");
    } else {
        const db::Field key = Qry1->fieldByName(QStringLiteral("IID"));
        // Counts other rows with the same code. Saving the row with IID 7 under its own code finds
        // 0 others and passes. A new row has no IID yet and sends -1, because a comparison with
        // NULL is never true in SQL and would let a duplicate through.
        const QVariant found = Qry1->connection()->scalar(
            QStringLiteral("select count(*) from s_user where suserid = :code and IID <> :iid"),
            {{QStringLiteral("code"), code}, {QStringLiteral("iid"), key.isNull() ? QVariant(-1) : key.value()}});
        if (found.toInt() > 0)
            problem = QStringLiteral("用户编号 %1 已经存在，请换一个编号！").arg(code);
    }
    if (!problem.isEmpty()) {
        ShowWarning(problem);
        return false;
    }
    return true;
}

// The slot has no return value, so the exception is what carries a refusal back to the post.
void Tfrm_sys_user::Qry1BeforePost()
{
    // Also the posts that a move to another row starts: a row that fails stays in edit.
    if (!checkCurrentRow())
        throw SilentAbort();
    db::Field code = Qry1->fieldByName(QStringLiteral("SUSERID"));
    if (code.asString() != code.asString().trimmed())
        code.setValue(code.asString().trimmed());
    // Only a hash is written: a new row without a typed password gets the hash of the empty
    // one, and anything else that is not a hash is replaced by its hash.
    db::Field password = Qry1->fieldByName(QStringLiteral("SPASSWORD"));
    // A password typed in the grid is already a hash at this point; hashing it again would store
    // something the typed password no longer matches.
    if (!PasswordHash::isHash(password.asString()))
        password.setValue(PasswordHash::hash(password.asString()));
}

void Tfrm_sys_user::tlbSaveClick()
{
    // Stops a faulty row before the base class starts saving. Qry1BeforePost repeats the check for
    // posts that do not come through this button.
    if (!checkCurrentRow())
        return;
    Tfrm_base_dbdialog::tlbSaveClick();
}

void Tfrm_sys_user::dbgrid1Columns13EditButtons0Click()
{
    if (TableCode.isEmpty() || !Qry1->isActive() || Qry1->currentRow() < 0)
        return;
    const QString code = Qry1->fieldByName(QStringLiteral("SUSERID")).asString().trimmed();
    if (code.isEmpty()) {
        ShowWarning(QStringLiteral("用户编号不能为空！"));
        return;
    }
    // The list holds no such row, but the code is read from the current row, where an unsaved edit
    // may have put it.
    if (code == kAdministrator) {
        ShowWarning(QStringLiteral("0000 是超级管理员的编号，不能在此设置！"));
        return;
    }
    ShowUserTreeFilter(toWinColor(tbmain->palette().color(QPalette::Window)), toWinColor(dbgrid1->color()),
                       TableCode, code);
}

void Tfrm_sys_user::tlbDelClick()
{
    if (!Qry1->isActive() || Qry1->currentRow() < 0)
        return;
    if (!Confirm(QStringLiteral("删除后将不能再恢复，确认要删除吗？")))
        return;
    if (Qry1->state() == db::DataSetState::Insert) {
        Qry1->cancel(); // the row was never written
        return;
    }
    // Drops unsaved edits before the code is read. If A01 had been changed to B02 without saving,
    // the statements below would otherwise remove the filters and default values of B02.
    Qry1->cancel();
    const QString code = Qry1->fieldByName(QStringLiteral("SUSERID")).asString();
    const QVariantMap params{{QStringLiteral("suserid"), code}};
    // The user's classification filters and default values go with the user, at once or not at all.
    db::Connection *con = Qry1->connection();
    // Begun outside the try block, so a failure to start the transaction does not lead to a
    // rollback of one that never began.
    con->beginTrans();
    try {
        ExecQuery(*Qry, QStringLiteral("delete from S_USERTREE where SUSERID = :suserid"), params);
        ExecQuery(*Qry, QStringLiteral("delete from S_NEWVALUE where SUSERID = :suserid"), params);
        Qry1->deleteRecord();
        con->commitTrans();
    } catch (...) {
        con->rollbackTrans();
        // Passes the error on after the rollback, so the caller still learns that the deletion
        // failed.
        throw;
    }
}

namespace {

bool administratorOnly()
{
    if (Globals().CurUserID == kAdministrator)
        return true;
    ShowWarning(QStringLiteral("只有超级管理员(0000)才能设置用户！"));
    return false;
}

} // namespace

void ShowUsers(int formColor, int gridColor)
{
    // Checked before the dialog is created, because its constructor already reads the user list.
    if (!administratorOnly())
        return;
    Tfrm_sys_user dialog;
    dialog.applyColors(formColor, gridColor);
    dialog.exec();
}

void ShowUsersWithTreeCodeFilter(int formColor, int gridColor, const QString &tableCode)
{
    if (!administratorOnly())
        return;
    Tfrm_sys_user dialog;
    dialog.applyColors(formColor, gridColor);
    // Must come before exec, which returns only when the dialog is closed.
    dialog.setTreeCodeFilter(tableCode);
    dialog.exec();
}
