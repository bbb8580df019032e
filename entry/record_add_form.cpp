/*
 * Enters new records one after another into the data set handed to setRecords. AppendWithDefaults
 * starts a row from the user's defaults, then adds the class and the start of the archive number.
 * Leaving the AI02 editor rebuilds that number in AS14 from other columns of the row and the short
 * codes of two code columns. Saving posts the row first, stores the new defaults second, and only
 * then appends the next row. The class of the last save attempt is carried into the next row
 * through m_rememberedClass.
 */
#include "record_add_form.h"

#include "core/base_func.h"
#include "core/class_codes.h"
#include "db/db_error.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_edit.h"
#include "widgets/db_memo.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

RecordAddForm::RecordAddForm(Category category, QWidget *parent) : EntryForm(category, QLatin1Char('A'), parent)
{
    setObjectName(QStringLiteral("Tfrm_%1_A_add").arg(categoryPrefix(category)));
    setWindowTitle(QStringLiteral("增加"));
    setQuickWords(true);
    btnSet = addSettingsButton();
    btnSave = addCommandButton("btnSave", QStringLiteral("保存(Ctrl+S)"), 520);
    btnClose = addCloseButton();
    const int infoLeft = isTwoLevel(category) ? 239 : 279;
    buildCommandRow({btnSet, btnSave, btnClose}, QRect(infoLeft, 121, 362, 94), 1000);
    // The volumes' long text stays on one line; the records' wraps.
    columns[15].memo->setLineWrapMode(isTwoLevel(category) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    // Starts as the class held in the globals for this category; btnSaveClick later replaces it
    // with the class of the row being saved.
    m_rememberedClass = Globals().curAS15For(category);
}

// Must be called before the form is shown, because FormShow appends to this set at once and does
// nothing there without one.
void RecordAddForm::setRecords(db::Query *records)
{
    ds1->setDataSet(records);
}

void RecordAddForm::FormShow()
{
    EntryForm::FormShow();
    SetFieldCaptions();
    // The layout has to be done before the append, which ends by focusing the first editor.
    LayoutFieldEditors();
    AppendWithDefaults();
}

void RecordAddForm::AppendWithDefaults()
{
    db::Query *records = dataSet();
    if (!records || !records->isActive())
        return;
    try {
        records->append();
        // The defaults go in first, so the class, the archive number and AISE set below replace
        // whatever they supplied.
        ApplyDefaultValues();
        const Category c = category();
        // A class the user may not see is never a new record's: it would vanish from their view.
        if (usesClassCombo() && !m_rememberedClass.isEmpty() && m_rememberedClass != QLatin1String("00")
            && ClassAllowed(c, m_rememberedClass))
            records->fieldByName(QStringLiteral("AS15")).setValue(m_rememberedClass);
        // The archive number starts with the clicked node's short code, the same way.
        const QString classShortCode = Globals().curAS15CodeFor(c);
        // Only two-level categories get this prefix: a short code "K1" puts "K1." into AS14.
        if (isTwoLevel(c) && usesClassCombo() && !m_rememberedClass.isEmpty() && !classShortCode.isEmpty()
            && ClassAllowed(c, Globals().curAS15For(c)))
            records->fieldByName(QStringLiteral("AS14")).setValue(classShortCode + QLatin1Char('.'));
        records->fieldByName(QStringLiteral("AISE")).setValue(0);
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    focusFirstEditor();
}

void RecordAddForm::btnSaveClick()
{
    db::Query *records = dataSet();
    if (!records || !records->isActive())
        return;
    if (!takeInput() || !CheckRequiredFields())
        return;
    // Read before the post and before the next append, while the data set still stands on this
    // row.
    m_rememberedClass = records->fieldByName(QStringLiteral("AS15")).asString();
    showStatus(QStringLiteral("正在保存数据记录..."));
    try {
        // The row may have left the edit state, for instance when it was posted but storing the
        // defaults failed and the user saves again.
        if (!records->isEditing())
            records->edit();
        records->post();
    } catch (const db::DbError &e) {
        // Nothing was stored; the row stays with what the user typed.
        ShowError(e.message());
        return;
    }
    // The post isn't undone if this fails: the record is kept, and no new row is appended.
    try {
        RememberLastValues();
    } catch (const db::DbError &) {
        return; // reported by ExecQuery; the saved row stays current
    }
    showStatus(QStringLiteral("保存成功,继续录入..."));
    m_saved = true;
    tmr1->start();
    AppendWithDefaults();
}

// Gives the short code of the value chosen in a code column, with a dash after it. For AC03 under
// prefix W it reads AC03CODE from W_AC03. An empty combo gives an empty text without a dash, while
// a code that has no row gives the dash alone.
QString RecordAddForm::shortCode(const QString &field)
{
    const ColumnControls *c = column(field);
    const QString code = c->combo->value();
    if (code.isEmpty())
        return QString();
    bool isNumber = false;
    // Text that reads as a whole number is bound as a number, so "007" is looked up as 7; other
    // codes are bound as text.
    const qint64 key = code.toLongLong(&isNumber);
    const QString sql = QStringLiteral("select %1CODE from %2_%1 where %1=:code").arg(field, QString(categoryPrefix(category())));
    QString result;
    if (OpenQuery(*Qry, sql, {{QStringLiteral("code"), isNumber ? QVariant(key) : QVariant(code)}}) && !Qry->eof())
        result = Qry->field(0).asString();
    Qry->close();
    return result + QLatin1Char('-');
}

// Builds the archive number and overwrites AS14 with it. With AS07 "2020", AI01 "Y", short codes
// "A" (AC03) and "B" (AC02) and AI02 "12", the result is "2020-WS·Y-A-B-0012". An empty AS07 drops
// its part together with its dash.
void RecordAddForm::dbedAI02Exit()
{
    db::Query *records = dataSet();
    if (!records || !records->isActive() || !records->isEditing())
        return;
    QString s = records->fieldByName(QStringLiteral("AS07")).asString();
    if (!s.isEmpty())
        s += QLatin1Char('-');
    s += QStringLiteral("WS\u00B7") + records->fieldByName(QStringLiteral("AI01")).asString() + QLatin1Char('-');
    s += shortCode(QStringLiteral("AC03"));
    s += shortCode(QStringLiteral("AC02"));
    const QString number = column(QStringLiteral("AI02"))->edit->text();
    // Pads to four characters; the lower bound of 0 leaves longer numbers such as "12345" as they
    // are.
    if (!number.isEmpty())
        s += QString(std::max<qsizetype>(0, 4 - number.size()), QLatin1Char('0')) + number;
    try {
        records->fieldByName(QStringLiteral("AS14")).setValue(s);
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
}

void RecordAddForm::onEditorLeft(QWidget *editor)
{
    // The base handler goes first, so a quick-entry word is replaced before AI02 is read. Leaving
    // other editors doesn't rebuild AS14, so a later change to AS07 shows there only after AI02 is
    // left again.
    EntryForm::onEditorLeft(editor);
    if (editor == column(QStringLiteral("AI02"))->editor)
        dbedAI02Exit();
}
