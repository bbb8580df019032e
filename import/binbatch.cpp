/*
 * Runs a batch upload that attaches files to the records their names point to. Chosen files
 * collect in m_files, and the combo box names the record column to compare with. Button2Click then
 * takes the files one by one, has recordOf turn a file's key into a record number and passes the
 * file to the attachment store. The results gather in a RunOutcome, which RunSummary turns into
 * one closing message. The loop handles events between files, so m_running and m_closeAfterRun
 * carry a close request from the window's other handlers into the run.
 */
#include "binbatch.h"

#include "choice_combo.h"

#include "core/attachment_panel.h"
#include "core/attachment_store.h"
#include "core/base_func.h"
#include "core/import_services.h"
#include "core/win_color.h"
#include "db/query.h"
#include "shell/shell.h"
#include "widgets/file_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

Tfrm_A_binbatch::Tfrm_A_binbatch(Category category, QWidget *parent) : Tfrm_base_dbform(parent), m_category(category)
{
    setObjectName(QStringLiteral("Tfrm_%1_A_binbatch").arg(categoryPrefix(category)));
    setWindowTitle(QStringLiteral("按附件文件名对应字段内容批量上传"));
    setFixedSize(688, 585);

    const auto button = [this](const char *name, const QString &text, void (Tfrm_A_binbatch::*handler)()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    lblAC01 = new QLabel(QStringLiteral("附件文件名对应字段"), this);
    lblAC01->setObjectName(QStringLiteral("lblAC01"));
    lblAC01->setGeometry(16, 16, 140, 24);
    dbcbField = choice_combo::Make(this, "dbcbField");
    dbcbField->setGeometry(160, 16, 220, 24);
    btnBrowse = button("btnBrowse", QStringLiteral("选择上传附件"), &Tfrm_A_binbatch::btnBrowseClick);
    btnBrowse->setGeometry(16, 52, 120, 28);
    Button1 = button("Button1", QStringLiteral("清除上传列表"), &Tfrm_A_binbatch::Button1Click);
    Button1->setGeometry(146, 52, 120, 28);
    Memo1 = new PlainTextBox(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setGeometry(16, 90, 656, 440);
    Button2 = button("Button2", QStringLiteral("上传"), &Tfrm_A_binbatch::Button2Click);
    Button2->setGeometry(244, 544, 90, 28);
    Button3 = button("Button3", QStringLiteral("关闭"), &Tfrm_A_binbatch::Button3Click);
    Button3->setGeometry(354, 544, 90, 28);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setAutoFillBackground(true);
    Panel1->setGeometry(144, 270, 400, 80);
    Label1 = new QLabel(QStringLiteral("正在上传附件,请稍等......"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(20, 10, 360, 24);
    PBar1 = new QProgressBar(Panel1);
    PBar1->setObjectName(QStringLiteral("PBar1"));
    PBar1->setGeometry(20, 42, 360, 20);
    Panel1->hide();

    chooseFiles = [this] {
        return FileDialog::getOpenFileNames(this, QStringLiteral("请选择导入文件"), QString(),
                                            AttachmentPanel::kFileFilter);
    };

    // Each call puts its second widget right after its first, so the calls must follow the chain
    // from btnBrowse to Button1.
    setTabOrder(btnBrowse, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Memo1);
    setTabOrder(Memo1, dbcbField);
    setTabOrder(dbcbField, Button1);
}

void Tfrm_A_binbatch::FormShow()
{
    Tfrm_base_dbform::FormShow();
    // A filled list is kept with the user's choice when the window is shown again; an empty one,
    // as after a failed statement, is tried again.
    if (dbcbField->count() > 0)
        return;
    // The column order matters: choice_combo::Fill takes sfield as the item's value and
    // sfieldname1 as its shown name.
    choice_combo::Fill(dbcbField, *Qry,
                       QStringLiteral("select sfield,sfieldname1 from S_FIELD where stable=:stable and idisplay=1 and "
                                      "(sfieldtype='S' or sfieldtype='I') order by ino"),
                       {{QStringLiteral("stable"), QString(categoryPrefix(m_category)) + QStringLiteral("_A")}});
}

QString Tfrm_A_binbatch::ShownPath(const QString &path)
{
    // A line break or tab in a file name would break the list's lines.
    QString shown = QDir::toNativeSeparators(Shell::displayPath(path));
    for (QChar &ch : shown) {
        if (ch.category() == QChar::Other_Control)
            ch = QLatin1Char('?');
    }
    return shown;
}

void Tfrm_A_binbatch::addFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        // The path is made absolute now, so a later change of the working directory does not
        // matter. Duplicates are kept: a file chosen twice is processed twice.
        m_files << QFileInfo(path).absoluteFilePath();
        Memo1->appendPlainText(ShownPath(m_files.last()));
    }
}

QString Tfrm_A_binbatch::chosenField() const
{
    const QString field = choice_combo::Value(dbcbField).toUpper();
    // Only the record table's text and integer columns are taken, whatever the list held.
    const int index = genericColumnIndex(QLatin1Char('A'), field);
    // The index test comes first because at(1) needs a real column name, such as "AS03" with type
    // letter S. recordOf puts the returned name into its SQL text, so nothing but a known column
    // may pass.
    if (index < 0 || (field.at(1) != QLatin1Char('S') && field.at(1) != QLatin1Char('I')))
        return QString();
    return field;
}

QString Tfrm_A_binbatch::KeyOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Only the last dot counts: "A.12.pdf" gives "A.12", and a name without a dot is the whole
    // key.
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    return dot < 0 ? name : name.left(dot);
}

void Tfrm_A_binbatch::btnBrowseClick()
{
    addFiles(chooseFiles());
}

void Tfrm_A_binbatch::Button1Click()
{
    m_files.clear();
    Memo1->clear();
}

qint64 Tfrm_A_binbatch::recordOf(const QString &field, const QString &key)
{
    // An empty key, as from ".pdf", would otherwise match a record whose text column is empty.
    if (key.isEmpty())
        return 0;
    QVariant value = key;
    if (field.at(1) == QLatin1Char('I')) {
        bool ok = false;
        // The number is compared, not its spelling: "0012.pdf" finds the record holding 12, while
        // "12a.pdf" finds none.
        const qint64 number = key.toLongLong(&ok);
        if (!ok)
            return 0; // no whole number: no record holds it
        value = number;
    }
    // Text columns compare without regard to letter case; of several records the lowest key.
    if (!OpenQuery(*Qry,
                   QStringLiteral("select AIID from %1_A where %2=:key order by AIID").arg(categoryPrefix(m_category)).arg(field),
                   {{QStringLiteral("key"), value}}) ||
        Qry->eof())
        return 0;
    return Qry->field(0).asLargeInt();
}

void Tfrm_A_binbatch::setRunning(bool on)
{
    m_running = on;
    // Button3 stays enabled, since it is how the user ends a run early.
    btnBrowse->setEnabled(!on);
    Button1->setEnabled(!on);
    Button2->setEnabled(!on);
}

void Tfrm_A_binbatch::Button2Click()
{
    // The loop below handles events, so this slot could be entered again before the first run has
    // ended.
    if (m_running)
        return;
    // The list is taken as it stands when the run starts.
    const QStringList list = m_files;
    if (list.isEmpty())
        return;
    const QString field = chosenField();
    if (field.isEmpty())
        return;
    const AttachmentStore store = AttachmentStore::ofCategory(m_category);
    setRunning(true);
    PBar1->setMaximum(int(list.size()));
    PBar1->setValue(0);
    Panel1->show();
    Panel1->raise();
    // Draws the panel at once instead of waiting for the event loop.
    Panel1->repaint();
    RunOutcome outcome;
    for (int i = 0; i < list.size(); ++i) {
        // Lets the window redraw and delivers clicks on the close button. The flag is tested
        // straight afterwards, so a close request stops the run before the next file is touched.
        QApplication::processEvents();
        if (m_closeAfterRun)
            break;
        const QString &path = list.at(i);
        // A name that cannot be used says so, and is no key to look for.
        if (const QString problem = AttachmentStore::FileNameProblem(path); !problem.isEmpty()) {
            outcome.unusable << FileProblem{path, problem, QString()};
            // The continue skips the update at the end of the loop, so the bar is moved here.
            PBar1->setValue(i + 1);
            continue;
        }
        const qint64 record = recordOf(field, KeyOf(path));
        if (record > 0) {
            // A row the database refuses goes into the one message at the end, like any other
            // failure, not into a box of its own.
            QString reason, detail;
            if (store.addFile(*Qry, record, path, &reason, &detail) > 0)
                ++outcome.attached;
            else
                outcome.failed << FileProblem{path, reason, detail};
        } else {
            outcome.unmatched << path;
        }
        PBar1->setValue(i + 1);
    }
    Panel1->hide();
    setRunning(false);
    // After an early stop the message covers the files handled so far; those not reached appear in
    // none of its lists. The postponed close follows once the message has been shown.
    ShowInfo(RunSummary(outcome));
    if (m_closeAfterRun)
        reject();
}

QString Tfrm_A_binbatch::RunSummary(const RunOutcome &outcome)
{
    QString text = QStringLiteral("已增加%1个附件。").arg(outcome.attached);
    // A long list is cut so that the message still fits on the screen.
    constexpr int kShown = 20;
    const auto section = [&text](const QString &heading, const QStringList &lines) {
        if (lines.isEmpty())
            return;
        // The heading gives the full count even when the list is cut: 25 files give "25", twenty
        // lines and the dots. Its placeholder is filled before file names are added, so a "%1" in
        // a name stays as it is.
        text += QLatin1Char('\n') + heading.arg(lines.size());
        for (int i = 0; i < lines.size() && i < kShown; ++i)
            text += QLatin1Char('\n') + lines.at(i);
        if (lines.size() > kShown)
            text += QStringLiteral("\n……");
    };
    const auto withReasons = [](const QList<FileProblem> &files) {
        QStringList lines;
        for (const FileProblem &file : files)
            lines << ShownPath(file.path) + (file.reason.isEmpty() ? QString() : QStringLiteral(": ") + file.reason);
        return lines;
    };
    section(QStringLiteral("以下%1个文件增加失败:"), withReasons(outcome.failed));
    section(QStringLiteral("以下%1个文件的名称无法使用,请把文件改名后再上传:"), withReasons(outcome.unusable));
    QStringList unmatched;
    for (const QString &path : outcome.unmatched)
        unmatched << ShownPath(path);
    section(QStringLiteral("以下%1个文件没有对应的记录:"), unmatched);
    QStringList details;
    for (const FileProblem &file : outcome.failed) {
        // Many files are often refused for the same cause, so equal texts are given once, in order
        // of first appearance.
        if (!file.databaseDetail.isEmpty() && !details.contains(file.databaseDetail))
            details << file.databaseDetail;
    }
    if (!details.isEmpty())
        text += QStringLiteral("\n详细信息(数据库): ") + details.join(QStringLiteral("; "));
    return text;
}

bool Tfrm_A_binbatch::FormCloseQuery()
{
    // A close during a run ends it after the file being stored.
    if (m_running) {
        // The window has to outlive the loop in Button2Click, which still uses its widgets; that
        // method closes it when the loop is done.
        m_closeAfterRun = true;
        return false;
    }
    return true;
}

void Tfrm_A_binbatch::Button3Click()
{
    if (m_running) {
        m_closeAfterRun = true;
        return;
    }
    reject();
}

void ShowBatchAttachForm(Category c, int formColor, int controlColor)
{
    if (isTwoLevel(c))
        return;
    // The window lives on the stack, which works because exec() returns only after it has closed.
    Tfrm_A_binbatch window(c);
    window.setFormColor(formColor);
    // Changing a copy of the memo's own palette replaces the background and keeps its other
    // colours.
    QPalette p = window.Memo1->palette();
    p.setColor(QPalette::Base, fromWinColor(controlColor));
    window.Memo1->setPalette(p);
    window.exec();
}
