/*
 * Builds and runs the common body of the entry forms: for each generic column a label, a marker
 * and an editor bound to ds1. buildColumnControls makes them hidden; LayoutFieldEditors places and
 * shows those that S_FIELD displays, and can run again when the definitions change. Input reaches
 * the row through editorLeft or takeInput, is tested by CheckRequiredFields and is posted by the
 * derived form's btnSaveClick. A derived form must call buildCommandRow in good time, since
 * showStatus and FormClose use the strip and timer made there. The lookups share Qry, so results
 * are copied out before it is used again.
 */
#include "entry_form.h"

#include "core/app_icons.h"
#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/class_codes.h"
#include "core/settings_services.h"
#include "core/win_color.h"
#include "db/db_error.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"
#include "widgets/db_field_link.h"
#include "widgets/db_memo.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QTimer>
#include <cmath>

namespace {

// Counted from zero in the order of genericColumnName. The column at this place gets a memo in
// place of a one-line box.
constexpr int kLongTextIndex = 15; // S50 among the 38 generic columns

const QString kNoSetRight = QStringLiteral("您现登录的帐号无<设置>权限,请找管理员在用户设置在增加<设置>权限");

void paintBase(QWidget *w, int bgr)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, fromWinColor(bgr));
    w->setPalette(p);
}

} // namespace

EntryForm::EntryForm(Category category, QChar level, QWidget *parent)
    : Tfrm_base_dbform(parent), ds1(new db::DataSource(nullptr, this)), m_category(category), m_level(level)
{
    ds1->setObjectName(QStringLiteral("ds1"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    // Needs ds1 and m_level to be set already: the editors are bound to the one, and the column
    // names begin with the other.
    buildColumnControls();

    actOK = new QAction(this);
    actOK->setObjectName(QStringLiteral("actOK"));
    actOK->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // With the window context the shortcut works whichever control of the form has the focus;
    // actExit below is set up the same way.
    actOK->setShortcutContext(Qt::WindowShortcut);
    addAction(actOK);
    connect(actOK, &QAction::triggered, this, &EntryForm::actOKExecute);
    actExit = new QAction(this);
    actExit->setObjectName(QStringLiteral("actExit"));
    actExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    actExit->setShortcutContext(Qt::WindowShortcut);
    addAction(actExit);
    connect(actExit, &QAction::triggered, this, &EntryForm::actExitExecute);
}

QString EntryForm::tableCode() const
{
    return QString(categoryPrefix(m_category)) + QLatin1Char('_') + m_level;
}

// On level A the column AS15 has two editors, its own text box and dbcbAS15. Layout, focus,
// defaults and remembered values ask this one test, so that they agree on which of the two stands
// for the column.
bool EntryForm::usesClassCombo() const
{
    return m_level == QLatin1Char('A') && Globals().ClassMode[std::size_t(m_category)];
}

// Fills the form's lists from combos that are already loaded, which saves a query for each list.
// Lines are appended and nothing is cleared first, so a second call would add them again.
void EntryForm::copyCombos(const CodeListCombos &codeCombos, DbComboBox *classCombo)
{
    for (int n = 0; n < 10; ++n) {
        if (!codeCombos[std::size_t(n)])
            continue;
        // Slot n belongs to code column n + 1 with two digits: on level A slot 0 is AC01 and slot
        // 9 is AC10.
        const ColumnControls *c = column(m_level + QStringLiteral("C%1").arg(n + 1, 2, 10, QLatin1Char('0')));
        if (!c || !c->combo)
            continue;
        for (const QString &line : codeCombos[std::size_t(n)]->items())
            c->combo->addItem(line);
    }
    if (classCombo && dbcbAS15)
        for (const QString &line : classCombo->items())
            dbcbAS15->addItem(line);
}

// Accepts a name in any case and with blanks around it, and gives null for one that is not a
// generic column of this level. The pointer leads into the form's own array, so it must not
// outlive the form.
const EntryForm::ColumnControls *EntryForm::column(const QString &field) const
{
    const int index = genericColumnIndex(m_level, field.trimmed().toUpper());
    return index < 0 ? nullptr : &columns[std::size_t(index)];
}

// Works in two passes. The first creates the controls by type and learns the edit height from the
// first one-line box; the second binds and sizes them, which needs that height for the columns
// made before that box too.
void EntryForm::buildColumnControls()
{
    // The row height follows the edit box's height in the form's font.
    int editHeight = 0;
    for (int i = 0; i < kGenericColumnCount; ++i) {
        ColumnControls &c = columns[std::size_t(i)];
        c.field = genericColumnName(m_level, i);
        // The type letter of the name decides which control is built: AS15 gives S.
        // LayoutFieldEditors goes by the type stored in S_FIELD instead and has to cope when the
        // two differ.
        c.type = c.field.at(1);

        c.label = new QLabel(c.field, this);
        c.label->setObjectName(QStringLiteral("lbl") + c.field);
        c.label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        c.marker = new QLabel(QStringLiteral("*"), this);
        c.marker->setObjectName(QStringLiteral("lbl%1X").arg(c.field));
        c.marker->setStyleSheet(QStringLiteral("color: red;"));
        // m_tagged gathers the controls that belong to columns, so that LayoutFieldEditors can
        // hide them together before it shows those in use. A control left out of it would stay on
        // screen after its column is switched off.
        m_tagged << c.label << c.marker;

        if (c.type == QLatin1Char('C')) {
            c.combo = new DbComboBox(this);
            c.combo->setObjectName(QStringLiteral("dbcb") + c.field);
            c.combo->setMapList(true);
            c.combo->setMaxVisibleItems(8);
            // One of combo, date, memo and edit is created for a column, and editor repeats it as
            // a plain widget, so that sizing, focus and colour code need not ask which.
            c.editor = c.combo;
        } else if (c.type == QLatin1Char('D')) {
            c.date = new DbDateTimePicker(this);
            c.date->setObjectName(QStringLiteral("dbdts") + c.field);
            c.editor = c.date;
        } else if (i == kLongTextIndex) {
            c.memo = new DbMemo(this);
            c.memo->setObjectName(QStringLiteral("dbed") + c.field);
            // Tab moves on to the next editor, as in the one-line boxes, and does not type a tab
            // character.
            c.memo->setTabChangesFocus(true);
            c.editor = c.memo;
        } else {
            // The patterns set below leave each part optional, so an empty box or a lone minus can
            // stand while the clerk is typing. For an F column -12.5 fits, while 1e5 and 1.2.3 are
            // refused.
            c.edit = new DbEdit(this);
            c.edit->setObjectName(QStringLiteral("dbed") + c.field);
            c.editor = c.edit;
            // Integer and number columns take only what their column can hold, typed or pasted.
            if (c.type == QLatin1Char('I'))
                c.edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,15}")), c.edit));
            else if (c.type == QLatin1Char('F'))
                c.edit->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("-?\\d{0,15}(\\.\\d{0,10})?")), c.edit));
            if (editHeight == 0)
                editHeight = c.edit->sizeHint().height();
        }
        if (c.type == QLatin1Char('S') || c.type == QLatin1Char('C')) {
            c.button = new QPushButton(c.type == QLatin1Char('S') ? QStringLiteral("E") : QStringLiteral("…"), this);
            c.button->setObjectName(QStringLiteral("btn") + c.field);
            c.button->setAutoDefault(false);
            c.button->setFocusPolicy(Qt::ClickFocus);
            // A copy for the lambdas below: they run at a later click, when the loop's reference c
            // is gone.
            const QString field = c.field;
            if (c.type == QLatin1Char('S'))
                connect(c.button, &QPushButton::clicked, this, [this, field] { btnEasyClick(field); });
            else
                connect(c.button, &QPushButton::clicked, this, [this, field] { btnCodeClick(field); });
            m_tagged << c.button;
        }
        m_tagged << c.editor;
    }
    if (m_level == QLatin1Char('A')) {
        // Made on level A whatever the mode, beside the text box of AS15; usesClassCombo picks one
        // of them later. Other levels make none, hence the null tests on it.
        dbcbAS15 = new DbComboBox(this);
        dbcbAS15->setObjectName(QStringLiteral("dbcbAS15"));
        dbcbAS15->setMapList(true);
        dbcbAS15->setMaxVisibleItems(8);
        m_tagged << dbcbAS15;
    }

    for (ColumnControls &c : columns) {
        if (c.edit)
            c.edit->setDataSource(ds1), c.edit->setDataField(c.field);
        else if (c.memo)
            c.memo->setDataSource(ds1), c.memo->setDataField(c.field);
        else if (c.combo)
            c.combo->setDataSource(ds1), c.combo->setDataField(c.field);
        else if (c.date)
            c.date->setDataSource(ds1), c.date->setDataField(c.field);
        // The memo gets the height of a single row here as well. LayoutFieldEditors enlarges it
        // when it is displayed.
        c.editor->setFixedHeight(editHeight);
        if (c.button)
            c.button->setFixedSize(EntryMeasures::kButtonWidth, editHeight);
        c.label->setFixedSize(EntryMeasures::kLabelWidth, editHeight - 3);
        c.marker->setFixedSize(12, editHeight - 3);
        bindKeyP(c.editor);
        bindKeyD(c.editor);
    }
    if (dbcbAS15) {
        dbcbAS15->setDataSource(ds1);
        dbcbAS15->setDataField(QStringLiteral("AS15"));
        dbcbAS15->setFixedHeight(editHeight);
        bindKeyP(dbcbAS15);
        bindKeyD(dbcbAS15);
    }
    for (QWidget *w : std::as_const(m_tagged))
        w->hide();
}

void EntryForm::setEditorColor(int bgr)
{
    for (ColumnControls &c : columns)
        paintBase(c.editor, bgr);
    if (dbcbAS15)
        paintBase(dbcbAS15, bgr);
}

// Of the position given here only left lasts: LayoutFieldEditors keeps a button's x and moves it
// to the command row's own height.
QPushButton *EntryForm::addCommandButton(const char *name, const QString &caption, int left)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setGeometry(left, 30, 140, 30);
    return b;
}

QPushButton *EntryForm::addCloseButton()
{
    QPushButton *b = addCommandButton("btnClose", QStringLiteral("关闭(Ctrl+Q)"), 680);
    // A click does not take the focus: the box being typed in is not checked on the way out,
    // so a value its column refuses is discarded with the rest, as Ctrl+Q does.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QPushButton *EntryForm::addSettingsButton()
{
    QPushButton *b = addCommandButton("btnSet", QStringLiteral("设置字段"), 8);
    b->setFlat(true);
    b->setIcon(AppIcon(QStringLiteral("settings")));
    return b;
}

// btnSet, btnSave and btnClose must be assigned before this call, because they are connected here
// by name and not through row. The order of row becomes the tab order after the last editor.
void EntryForm::buildCommandRow(const QList<QPushButton *> &row, const QRect &infoGeometry, int timerMs)
{
    m_commandRow = row;
    // Enter moves on from a command button as from a field; it never presses one.
    for (QPushButton *b : row)
        bindKeyP(b);
    connect(btnSet, &QPushButton::clicked, this, &EntryForm::btnSetClick);
    // Goes through actOKExecute and not straight to btnSaveClick, so a click commits the editor
    // being left and restores the focus just as Ctrl+S does.
    connect(btnSave, &QPushButton::clicked, this, [this] { actOKExecute(); });
    connect(btnClose, &QPushButton::clicked, this, &EntryForm::btnCloseClick);

    pnlinfo = new QLabel(QStringLiteral("新增记录"), this);
    pnlinfo->setObjectName(QStringLiteral("pnlinfo"));
    pnlinfo->setGeometry(infoGeometry);
    pnlinfo->setAlignment(Qt::AlignCenter);
    pnlinfo->setAutoFillBackground(true);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(24);
    f.setBold(true);
    pnlinfo->setFont(f);
    QPalette p = pnlinfo->palette();
    p.setColor(QPalette::WindowText, QColor(0, 128, 128)); // teal
    pnlinfo->setPalette(p);
    pnlinfo->hide();

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(timerMs);
    connect(tmr1, &QTimer::timeout, this, &EntryForm::tmr1Timer);
    // A provisional size without any field rows; LayoutFieldEditors sets the real one.
    setFixedSize(EntryMeasures::kFormWidth, EntryMeasures::formHeight(0, 0));
}

void EntryForm::showStatus(const QString &text)
{
    QPalette p = pnlinfo->palette();
    p.setColor(QPalette::Window, m_statusOnButtonFace ? QApplication::palette().color(QPalette::Button)
                                                      : palette().color(QPalette::Window));
    pnlinfo->setPalette(p);
    pnlinfo->setText(text);
    pnlinfo->show();
    pnlinfo->raise();
    // Painted at once, because the caller may go straight on to a save that keeps the event loop
    // from painting until it is over.
    pnlinfo->repaint();
}

// A QTimer repeats unless told otherwise, so it is stopped at its first timeout. The strip thus
// stays for one interval, 600 ms in the edit form.
void EntryForm::tmr1Timer()
{
    tmr1->stop();
    pnlinfo->hide();
}

void EntryForm::SetFieldCaptions()
{
    // The cached captions stand in the same order as columns, so one index serves both.
    const CategoryCache &cache = Globals().Cache[std::size_t(m_category)];
    const auto &captions = m_level == QLatin1Char('A') ? cache.Captions : cache.CaptionsB;
    db::Query *data = dataSet();
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const ColumnControls &c = columns[std::size_t(i)];
        c.label->setText(captions[std::size_t(i)]);
        // Messages about a refused value name the column as the label does.
        if (data)
            data->setFieldCaption(c.field, captions[std::size_t(i)]);
    }
}

// Hides the column controls, reads the displayed columns from S_FIELD, has ComputeEntryLayout
// assign their slots, then places the controls, links the tab order and fits the form's height. A
// failed query leaves the list empty, so no editor is shown and the command row remains.
void EntryForm::LayoutFieldEditors()
{
    using namespace EntryMeasures;
    for (QWidget *w : std::as_const(m_tagged))
        w->hide();
    const int editHeight = columns[0].editor->height();
    // The distance from one row to the next: an edit height of 26 gives 28, leaving two pixels
    // between editors.
    const int h = editHeight + 2;

    QList<EntryLayoutColumn> displayed;
    if (OpenQuery(*Qry,
                  QStringLiteral("select ino,sfield,sfieldtype,ieasy,INOTNULL from S_FIELD where idisplay=1 and "
                                 "STABLE=:stable order by ino"),
                  {{QStringLiteral("stable"), tableCode()}})) {
        const QString classField = RequiredClassField(m_category, m_level);
        for (; !Qry->eof(); Qry->next()) {
            EntryLayoutColumn c;
            c.field = Qry->field(1).asString().trimmed().toUpper();
            if (genericColumnIndex(m_level, c.field) < 0)
                continue; // no controls stand for it
            c.type = Qry->field(2).asString().trimmed().toUpper();
            c.easy = Qry->field(3).asInteger() == 1;
            // The class column is starred for a restricted user even where S_FIELD does not demand
            // it, in step with CheckRequiredFields, which will insist on it.
            c.required = Qry->field(4).asInteger() == 1 || (!classField.isEmpty() && c.field == classField);
            displayed << c;
        }
    }
    Qry->close();
    m_layout = ComputeEntryLayout(displayed, QString(m_level) + QStringLiteral("S50"));

    QList<QWidget *> tabChain;
    for (int i = 0; i < displayed.size(); ++i) {
        const EntryLayoutColumn &d = displayed[i];
        // places runs parallel to displayed, so entry i of both is the same column.
        const EntrySlot &s = m_layout.places[i];
        // The index cannot be negative here, as names without controls were skipped while reading.
        ColumnControls &c = columns[std::size_t(genericColumnIndex(m_level, d.field))];
        const int x0 = columnEdge(s.right);
        c.label->move(x0, labelTop(s.row, h));
        c.label->show();
        if (d.required) {
            c.marker->move(x0 + kMarkerLeft, labelTop(s.row, h));
            c.marker->show();
        }
        QWidget *editor = nullptr;
        // The type here comes from S_FIELD, the control from the column's name. A column declared
        // S whose control is a combo has neither edit nor memo, so it gets its label and no
        // editor.
        if (d.type == QLatin1String("I") || d.type == QLatin1String("F") || d.type == QLatin1String("S")) {
            if (c.edit || c.memo) {
                editor = c.editor;
                if (d.easy && d.type == QLatin1String("S") && c.button) {
                    c.button->move(x0 + kButtonLeft, editorTop(s.row, h));
                    c.button->show();
                }
            }
        } else if (d.type == QLatin1String("D")) {
            editor = c.date;
        } else if (d.type == QLatin1String("C")) {
            editor = c.combo;
            if (c.button) {
                c.button->move(x0 + kButtonLeft, editorTop(s.row, h));
                c.button->show();
            }
        }
        // Comes after the type branches so that it can overrule them: the text box chosen for AS15
        // gives way to the class list, and the quick-word button, which serves the text box, is
        // hidden again.
        if (usesClassCombo() && d.field == QLatin1String("AS15")) {
            if (c.button)
                c.button->hide();
            editor = dbcbAS15;
        }
        if (!editor)
            continue; // a type without an editor: the label only
        editor->setGeometry(x0 + kLabelWidth, editorTop(s.row, h), kEditorWidth, editHeight);
        // The memo covers three rows: with an edit height of 26 and a distance of 28 it becomes 26
        // + 2 * 28 = 82 high.
        if (editor == c.memo)
            editor->setFixedHeight(editHeight + 2 * h);
        editor->show();
        tabChain << editor;
    }
    for (QPushButton *b : std::as_const(m_commandRow)) {
        b->move(b->x(), commandTop(m_layout.lastRow, h));
        tabChain << b;
    }
    // Linked in pairs from front to back. setTabOrder moves its second widget behind the first, so
    // another order of calls could break links already made.
    for (int i = 1; i < tabChain.size(); ++i)
        setTabOrder(tabChain[i - 1], tabChain[i]);
    setFixedSize(kFormWidth, formHeight(m_layout.lastRow, h));
}

QWidget *EntryForm::editorFor(const QString &field) const
{
    const ColumnControls *c = column(field);
    if (!c)
        return nullptr;
    if (usesClassCombo() && c->field == QLatin1String("AS15"))
        return dbcbAS15;
    return c->editor;
}

void EntryForm::focusEditor(QWidget *editor)
{
    // isVisibleTo asks whether the editor is hidden within this form, so the test also holds while
    // the form itself is not yet on screen.
    if (editor && editor->isVisibleTo(this))
        editor->setFocus(Qt::OtherFocusReason);
}

void EntryForm::focusFirstEditor()
{
    if (m_layout.places.isEmpty())
        return;
    focusEditor(editorFor(m_layout.places.first().field));
}

// Tests the row and not the editors, so takeInput must have run first or text still in an editor
// is missed. It stops at the first column that fails, warns and puts the focus there. No open data
// set, or a failed query, counts as a failure and so holds back the save.
bool EntryForm::CheckRequiredFields()
{
    db::Query *data = dataSet();
    if (!data || !data->isActive())
        return false;
    struct Required {
        QString field, name;
    };
    QList<Required> required;
    // A user restricted to some classes must give every row one of them, as a required column;
    // "AS15" then comes with the required columns in its display place (no column is named "").
    const QString classField = RequiredClassField(m_category, m_level);
    if (!OpenQuery(*Qry,
                   QStringLiteral("select sfield, sfieldname1, sfieldtype from S_FIELD where stable=:stable and "
                                  "idisplay=1 and (inotnull=1 or sfield=:classfield) order by ino"),
                   {{QStringLiteral("stable"), tableCode()}, {QStringLiteral("classfield"), classField}}))
        return false;
    // Copied out first, so that Qry is closed before a warning opens and focus moves, which may
    // start lookups of their own.
    for (; !Qry->eof(); Qry->next())
        required << Required{Qry->field(0).asString().trimmed().toUpper(), Qry->field(1).asString()};
    Qry->close();
    // Notes whether the loop has met the class column. If it has not, the test after the loop must
    // look at the value, or a row without a permitted class would get through.
    bool classChecked = false;
    for (const Required &r : std::as_const(required)) {
        const db::Field f = data->findField(r.field);
        if (!f.isValid())
            continue;
        const bool isClass = !classField.isEmpty() && r.field == classField;
        classChecked = classChecked || isClass;
        // The class box shows only the user's classes: any other value is as empty as it looks.
        if (isClass ? ClassAllowed(m_category, f.asString()) && !f.asString().isEmpty() : !f.asString().isEmpty())
            continue;
        ShowWarning(r.name + QStringLiteral("不能为空!"));
        focusEditor(editorFor(r.field));
        return false;
    }
    // Not displayed, the class can only come from a default or the class clicked last; without
    // one the row would leave the user's view all the same.
    if (!classField.isEmpty() && !classChecked) {
        const QString value = data->fieldByName(classField).asString();
        if (value.isEmpty() || !ClassAllowed(m_category, value)) {
            // S_FIELD gave no name for the column in this case, so the warning takes its caption
            // from the cache.
            const int index = genericColumnIndex(QLatin1Char('A'), classField);
            ShowWarning(Globals().cache(m_category).Captions[std::size_t(index)] + QStringLiteral("不能为空!"));
            return false;
        }
    }
    return true;
}

// Replaces a quick word with its full text from s_easy. The whole trimmed content of the editor
// must be the word: a word inside a longer text is not looked up, and without a match the input
// stays as typed.
void EntryForm::EasyValue(QWidget *textEditor)
{
    db::Query *data = dataSet();
    if (!data || !data->isActive())
        return;
    const ColumnControls *c = nullptr;
    // Just the text boxes and the memo of S columns match here. For a combo, a date, a number or
    // the class list c stays null and nothing is replaced.
    for (const ColumnControls &each : columns)
        if (each.editor == textEditor && (each.edit || each.memo) && each.type == QLatin1Char('S'))
            c = &each;
    if (!c)
        return;
    const QString typed = (c->edit ? c->edit->text() : c->memo->toPlainText()).trimmed();
    if (typed.isEmpty())
        return;
    if (!OpenQuery(*Qry,
                   QStringLiteral("select svalue from s_easy where sfield=:sfield and seasy=:seasy and  STABLE=:stable"),
                   {{QStringLiteral("sfield"), c->field},
                    {QStringLiteral("seasy"), typed},
                    {QStringLiteral("stable"), tableCode()}}))
        return;
    // Kept in variables because the row can no longer be read once Qry is closed.
    const bool found = !Qry->eof();
    const QString text = found ? Qry->field(0).asString() : QString();
    Qry->close();
    if (!found)
        return;
    try {
        if (c->edit)
            c->edit->setValue(text);
        else
            c->memo->setValue(text);
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
}

QString EntryForm::DefaultFromRule(const QString &newType, const QString &fieldType, const QString &value)
{
    if (value.isEmpty())
        return QString();
    const QString rule = newType.trimmed();
    const QString type = fieldType.trimmed().toUpper();
    if (rule == QLatin1String("3"))
        return QString();
    if (rule == QLatin1String("2") && (type == QLatin1String("S") || type == QLatin1String("I"))) {
        bool ok = false;
        const qint64 n = value.trimmed().toLongLong(&ok);
        return ok ? QString::number(n + 1) : QString();
    }
    return value;
}

// Pairs each column's rule in S_FIELD with the value remembered for the current user in
// S_NEWVALUE. The row must already be in edit state; otherwise nothing happens.
void EntryForm::ApplyDefaultValues()
{
    db::Query *data = dataSet();
    if (!data || !data->isEditing())
        return;
    struct Rule {
        QString newType, value, type;
    };
    QHash<QString, Rule> rules;
    if (!OpenQuery(*Qry,
                   QStringLiteral("select a.sfield, a.inewtype, b.snewvalue, a.sfieldtype from S_FIELD a ,S_NEWVALUE b "
                                  "where a.STABLE=b.STABLE and a.SFIELD=B.SFIELD and a.STABLE=:stable and "
                                  "b.SUSERID=:suserid"),
                   {{QStringLiteral("stable"), tableCode()}, {QStringLiteral("suserid"), Globals().CurUserID}}))
        return;
    for (; !Qry->eof(); Qry->next()) {
        const QString field = Qry->field(0).asString().trimmed().toUpper();
        if (!rules.contains(field)) // the first row of a column counts
            rules.insert(field, Rule{Qry->field(1).asString(), Qry->field(2).asString(), Qry->field(3).asString()});
    }
    Qry->close();
    // Going through the form's columns and not through the rules leaves out rules for names that
    // are not generic columns.
    for (const ColumnControls &c : columns) {
        const auto it = rules.constFind(c.field);
        if (it == rules.constEnd())
            continue;
        const QString value = DefaultFromRule(it->newType, it->type, it->value);
        if (value.isEmpty())
            continue;
        // The user's last class may have been taken from them since.
        if (usesClassCombo() && c.field == QLatin1String("AS15") && !ClassAllowed(m_category, value))
            continue;
        db::Field f = data->findField(c.field);
        if (!f.isValid())
            continue;
        // Caught inside the loop, so that one refused default does not keep the remaining columns
        // from getting theirs.
        try {
            if (c.date) {
                bool ok = false;
                // Dates are remembered as numbers: 45000.75 is set as 45000, and text that is no
                // number leaves the date unset.
                const double serial = value.trimmed().toDouble(&ok);
                if (ok) // a date is a whole day
                    f.setValue(std::floor(serial));
            } else {
                f.setValue(value);
            }
        } catch (const db::DbError &) {
            // A remembered value that no longer fits its column (its type was changed) is no default.
        }
    }
}

// Reads the editor and not the row, as text that ApplyDefaultValues can take back later. The class
// list must be asked before c.edit, because AS15 also has a text box, which is not the one in use
// then.
QString EntryForm::storedValue(const ColumnControls &c) const
{
    if (c.field == QLatin1String("AS15") && usesClassCombo())
        return dbcbAS15->value();
    if (c.edit)
        return c.edit->text().trimmed();
    if (c.memo)
        return c.memo->toPlainText().trimmed();
    if (c.combo)
        return c.combo->value();
    const QDate day = c.date->date();
    return day.isValid() ? DateToSqlNumber(QStringLiteral("0"), QDateTime(day, QTime(0, 0))) : QString();
}

// Updates and never inserts, so without an S_NEWVALUE row for this user, table and column nothing
// is kept. Empty text is stored as null, which later gives no default.
void EntryForm::rememberOne(const QString &field, const QString &value)
{
    ExecQuery(*Qry,
              QStringLiteral("update S_NEWVALUE set snewvalue=:snewvalue where sfield=:sfield and SUSERID=:suserid "
                             "and STABLE=:stable"),
              {{QStringLiteral("snewvalue"), value.isEmpty() ? QVariant() : QVariant(value)},
               {QStringLiteral("sfield"), field},
               {QStringLiteral("suserid"), Globals().CurUserID},
               {QStringLiteral("stable"), tableCode()}});
}

// Covers the columns that are not displayed too, with one update for each, so an empty editor also
// clears what was remembered before.
void EntryForm::RememberLastValues()
{
    for (int i = kGenericColumnCount - 1; i >= 0; --i) {
        const ColumnControls &c = columns[std::size_t(i)];
        rememberOne(c.field, storedValue(c));
    }
}

int EntryForm::settingsDialogColor() const
{
    // The colour of the first code-list editor, else of the first editor.
    const QWidget *sample = nullptr;
    for (const ColumnControls &c : columns) {
        if (c.combo) {
            sample = c.combo;
            break;
        }
        if (!sample && c.editor)
            sample = c.editor;
    }
    return sample ? toWinColor(sample->palette().color(QPalette::Base)) : formColor();
}

// Tells the user itself when the right is missing, so callers simply return.
bool EntryForm::checkSetRight() const
{
    if (Globals().UserRights.irset == 1)
        return true;
    ShowInfo(kNoSetRight);
    return false;
}

void EntryForm::btnSetClick()
{
    if (!checkSetRight())
        return;
    ShowFieldDefinitions(formColor(), settingsDialogColor(), tableCode());
    // Whatever was changed there: the editors and labels are laid out again.
    afterFieldDefinitions();
}

void EntryForm::afterFieldDefinitions()
{
    // The number of field rows may have changed. The form is centred again only if its size did,
    // so otherwise it stays where the user put it.
    const QSize before = size();
    LayoutFieldEditors();
    if (size() != before)
        centreOnScreen();
    SetFieldCaptions();
    m_columnsChanged = true;
}

void EntryForm::btnEasyClick(const QString &field)
{
    if (!checkSetRight())
        return;
    // Nothing is reloaded afterwards: the words are read at each use.
    ShowQuickEntry(formColor(), settingsDialogColor(), tableCode(), field.toUpper());
}

// Table and column names cannot be bound as parameters, so they are put into the text; field must
// therefore be a name taken from columns. With prefix N, BC02 reads BC02 and BC02NAME from N_BC02
// in the order of BC02ORDER.
QString EntryForm::codeListSql(const QString &field) const
{
    const QString f = field.toUpper();
    const QString p = categoryPrefix(m_category);
    if (m_level == QLatin1Char('A'))
        return QStringLiteral("select %1,%1name from %2_%1 order by %1ORDER").arg(f, p);
    return QStringLiteral("select %1, %1NAME from %2_%1 order by %1ORDER").arg(f, p);
}

void EntryForm::btnCodeClick(const QString &field)
{
    if (!checkSetRight())
        return;
    const ColumnControls *c = column(field);
    if (!c || !c->combo)
        return;
    // Records and volumes edit the short codes that the archive number uses; items have none.
    if (m_level == QLatin1Char('A'))
        ShowCodeTable(formColor(), settingsDialogColor(), tableCode(), c->field);
    else
        ShowCodeTableNoCodeColumn(formColor(), settingsDialogColor(), tableCode(), c->field);
    // Then the form's own combo is loaded again; the row keeps its code, shown while the list
    // still has it.
    FillCombo(*Qry, codeListSql(c->field), c->combo, true);
}

// Runs one query for each code column, for a form that is not given filled lists through
// copyCombos.
void EntryForm::loadOwnCodeLists()
{
    for (const ColumnControls &c : columns)
        if (c.combo)
            FillCombo(*Qry, codeListSql(c.field), c.combo, true);
}

// The focus may sit on a child inside an editor, so ancestors count as well. Anything else, such
// as a command button, gives null, which callers take as no editor being left.
QWidget *EntryForm::fieldEditorOf(const QWidget *widget) const
{
    if (!widget)
        return nullptr;
    for (const ColumnControls &c : columns)
        if (c.editor == widget || c.editor->isAncestorOf(widget))
            return c.editor;
    if (dbcbAS15 && (dbcbAS15 == widget || dbcbAS15->isAncestorOf(widget)))
        return dbcbAS15;
    return nullptr;
}

// Commits the editor's input to the row and then runs onEditorLeft; false means that the input was
// refused. ShowError moves the focus and so raises further focus events: the flag makes a nested
// call return true at once, or the same refusal would be reported again.
bool EntryForm::editorLeft(QWidget *editor)
{
    if (m_inExitHandler || !editor)
        return true;
    m_inExitHandler = true;
    bool taken = true;
    try {
        if (DbFieldLink *link = DbFieldLink::of(editor))
            link->commitInput();
        onEditorLeft(editor);
    } catch (const db::DbError &e) {
        taken = false;
        ShowError(e.message());
    }
    m_inExitHandler = false;
    return taken;
}

// Has the data set collect what the bound editors still hold. On a refusal the error names the
// control, which may be a child of an editor, so fieldEditorOf finds the one to focus.
bool EntryForm::takeInput()
{
    try {
        if (db::Query *data = dataSet())
            data->updateRecord();
    } catch (const db::DbError &e) {
        ShowError(e.message());
        focusEditor(fieldEditorOf(qobject_cast<QWidget *>(e.control())));
        return false;
    }
    return true;
}

// Waits for the event loop, because a focus change is still under way when this is called and
// would undo a direct setFocus. The QPointer covers an editor deleted in the meantime.
void EntryForm::returnFocusTo(QWidget *editor)
{
    QPointer<QWidget> target(editor);
    QTimer::singleShot(0, this, [this, target] {
        if (target && isVisible())
            focusQuietly(target);
    });
}

void EntryForm::focusQuietly(QWidget *widget)
{
    if (!widget || !widget->isVisibleTo(this))
        return;
    // While the flag is set, eventFilter and editorLeft skip their work for the editor losing the
    // focus. The earlier value comes back afterwards, so a call from inside an exit handler does
    // not clear the flag too soon.
    const QScopedValueRollback quiet(m_inExitHandler, true);
    widget->setFocus(Qt::OtherFocusReason);
}

void EntryForm::onEditorLeft(QWidget *editor)
{
    // Runs after the input has reached the row. A DbError that leaves it is caught in editorLeft
    // and counts as a refusal.
    if (m_quickWords)
        EasyValue(editor);
}

bool EntryForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // Kept for actOKExecute, which brings the focus back here after a save.
        if (QWidget *editor = fieldEditorOf(qobject_cast<QWidget *>(watched)))
            m_lastEditor = editor;
    } else if (event->type() == QEvent::FocusOut && !m_inExitHandler) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Qt has already recorded the new focus widget when it sends FocusOut, so this is where
        // the focus is going.
        QWidget *now = QApplication::focusWidget();
        // In the condition below editorLeft stands last because it has effects: it must run only
        // once the other tests have shown a real move within the form.
        QWidget *editor = fieldEditorOf(qobject_cast<QWidget *>(watched));
        // Only a move to another control of this form; never a message box, a popup or
        // another window taking the focus.
        if (editor && editor == watched && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
            && now && now != watched && now->window() == this && !editorLeft(editor)) {
            // The refused input stays in its editor, which keeps the focus; the editor's own
            // focus-out would only refuse it a second time.
            returnFocusTo(editor);
            return true;
        }
    }
    return Tfrm_base_dbform::eventFilter(watched, event);
}

void EntryForm::actOKExecute()
{
    // The editor being left hands its input to the row and runs its exit handler first, as
    // if the focus had moved to the save button; input the column refuses stops the save there.
    if (QWidget *editor = fieldEditorOf(focusWidget()); editor && !editorLeft(editor))
        return;
    // The editor was handled just above, so the focus moves quietly; a normal move would run its
    // exit handler a second time.
    focusQuietly(btnSave);
    if (btnSave->isEnabled())
        btnSaveClick();
    // Typing and the paging keys go on where the clerk was, unless the save put the focus
    // somewhere itself (the first editor of the next row, an empty required column).
    if (focusWidget() == btnSave)
        focusQuietly(m_lastEditor);
}

void EntryForm::actExitExecute()
{
    // The shortcut still fires while the button is disabled, so the state is tested here.
    if (btnClose->isEnabled())
        btnCloseClick();
}

void EntryForm::btnCloseClick()
{
    done(QDialog::Rejected);
}

void EntryForm::FormClose()
{
    // Whatever was typed and not saved is dropped; saved rows stay.
    tmr1->stop();
    // Without the cancel the data set would stay in edit state with the dropped input still
    // pending.
    db::Query *data = dataSet();
    if (data && data->isEditing())
        data->cancel();
}
