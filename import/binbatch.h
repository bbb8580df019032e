#pragma once

#include "core/base_dbform.h"
#include "core/base_var.h"
#include "widgets/plain_text_box.h"

#include <QStringList>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

// The batch attach of a single-level category ("Tfrm_W_A_binbatch", …, caption
// "按附件文件名对应字段内容批量上传"): each listed file is attached to the record whose chosen
// text or integer field equals the file's name without its extension, through the category's
// attachment store, one transaction per file. Files whose names the store cannot use and files
// that match no record are skipped; the one message at the end of a run counts the files
// attached and lists those that failed or were skipped, each kind in its own list.
class Tfrm_A_binbatch : public Tfrm_base_dbform {
    Q_OBJECT
public:
    explicit Tfrm_A_binbatch(Category category, QWidget *parent = nullptr);

    Category category() const { return m_category; }

    QLabel *lblAC01;
    QComboBox *dbcbField; // display name shown, column name as item data
    QPushButton *btnBrowse, *Button1, *Button2, *Button3;
    PlainTextBox *Memo1;
    QFrame *Panel1;
    QLabel *Label1;
    QProgressBar *PBar1;

    // Adds chosen files to the upload list.
    void addFiles(const QStringList &paths);
    // A path as the list and the messages show it: a name that is no UTF-8 decoded as GBK
    // where it can be (Shell::displayPath), control characters (a line break in a file name)
    // as "?".
    static QString ShownPath(const QString &path);
    // What a run did with the listed files.
    struct FileProblem {
        QString path;
        QString reason;         // in Chinese; empty when there is nothing more to say
        QString databaseDetail; // the database's own words, when it refused the file's row
    };
    struct RunOutcome {
        int attached = 0;
        QList<FileProblem> failed;   // matched a record, but could not be stored
        QList<FileProblem> unusable; // names the store refuses, never looked up
        QStringList unmatched;       // names that matched no record
    };
    // The message after a run: how many files were attached, then the files that could not be
    // stored and those whose names cannot be used, each with its reason, and the files that
    // matched no record (the first twenty of each); last, on a line of their own, the
    // database's own words for the rows it refused (each once).
    static QString RunSummary(const RunOutcome &outcome);
    // The column chosen ("AS03", "AI01"), or empty.
    QString chosenField() const;
    bool running() const { return m_running; }

    // The match key of a file: its name without the last extension (empty for ".pdf").
    static QString KeyOf(const QString &path);

    // The file dialog of "选择上传附件"; replaceable for tests.
    std::function<QStringList()> chooseFiles;

public slots:
    void btnBrowseClick();
    void Button1Click(); // 清除上传列表
    void Button2Click(); // 上传
    void Button3Click(); // 关闭

protected:
    void FormShow() override;
    bool FormCloseQuery() override;

private:
    // The record of the key, the lowest AIID of several; 0 when none.
    qint64 recordOf(const QString &field, const QString &key);
    void setRunning(bool on);

    Category m_category;
    // The upload list: the chosen files, each by its absolute path, in the order chosen. The
    // list Memo1 shows them one a line; it is never read back.
    QStringList m_files;
    bool m_running = false;
    bool m_closeAfterRun = false;
};
