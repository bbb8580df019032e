#pragma once

#include "base_var.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace db {
class Connection;
class Query;
}

// One attachment row of a category's {P}_BIN table.
struct Attachment {
    qint64 iid = 0;
    QString fileName;  // SFILENAME: the name as chosen, without folder
    QString extension; // sfileext: ".jpg", in the letter case of the chosen file; empty without one
};

// The attachments of one category: rows of {P}_BIN (owner IFID: a record's AIID, or an item's
// BIID in N and O) and one stored file per row in the category's upload folder, named by the
// row's IID without extension. The panel, the scanner, the viewers, batch attach and the
// combined query all go through it.
//
// Writes keep rows and files in step: an added row is committed only with its complete file
// (a failed copy leaves no file and rolls the row back); a deleted row's file goes only after
// the delete has committed. Statements run through OpenQuery/ExecQuery on the caller's work
// query, so a failing one has been reported with its text when a method returns false.
//
// Stored files are readable by their owner alone (0600). The upload folder is made (0700) when
// an add finds it missing. The first store of a folder in a run makes a folder of an older
// installation (0755, its files 0644) its owner's alone too, and clears the partial files that a
// killed run left in it.
class AttachmentStore {
public:
    AttachmentStore(db::Connection *connection, const QString &binTable, const QString &uploadFolder);
    // "{P}_BIN" and the category's UploadDir, on the shared connection.
    static AttachmentStore ofCategory(Category c);

    QString binTable() const { return m_binTable; }
    QString uploadFolder() const { return m_folder; }
    // The stored file of an attachment.
    QString storedPath(qint64 iid) const;
    bool hasStoredFile(qint64 iid) const;

    // The owner's attachments ordered by file name; the pictures (".jpg", ".bmp", in any
    // letter case) only, when picturesOnly.
    QList<Attachment> list(db::Query &work, qint64 owner, bool picturesOnly = false) const;

    // Adds a file of the disk as an attachment of the owner, in its own transaction. Returns
    // the new IID, or 0 when it failed (nothing stored); reason then says why in Chinese (the
    // name does not fit the row or is no UTF-8, the file cannot be read, the folder cannot be
    // made or written), or stays empty when a statement failed (ExecQuery has shown it).
    // With databaseDetail, a statement that fails is not shown: reason says in Chinese what
    // the database refused, and databaseDetail holds the database's own words.
    qint64 addFile(db::Query &work, qint64 owner, const QString &sourcePath, QString *reason = nullptr,
                   QString *databaseDetail = nullptr) const;
    // The same for bytes made by the program (a scanned page), stored under fileName, a name
    // the clerk typed: a name too long asks to shorten it.
    qint64 addData(db::Query &work, qint64 owner, const QString &fileName, const QByteArray &data,
                   QString *reason = nullptr) const;
    // Why a file of the disk cannot be added under its name (the name is no UTF-8, so the path
    // no longer names the file, or it does not fit the row); empty when it can. The adds check
    // this before anything is written (addFile's reason adds the advice to rename the file);
    // batch attach checks it before it looks for a record.
    static QString FileNameProblem(const QString &sourcePath);
    // The message of a file that could not be added: "增加", the name, "附件失败!", and the
    // reason on a line of its own when there is one.
    static QString AddFailedText(const QString &fileName, const QString &reason);

    // The widths of the name columns of {P}_BIN.
    static constexpr int kFileNameWidth = 255;
    static constexpr int kExtensionWidth = 50;

    // Deletes the row in a transaction, then its stored file (a missing file is no failure).
    // False when the row could not be deleted; the file is then untouched.
    bool remove(db::Query &work, qint64 iid) const;

    // For the deletes of records, volumes and items: deletes the rows of the owners inside
    // the caller's open transaction and returns their keys. Once that transaction has
    // committed, RemoveStoredFiles takes their files (never before: a rollback keeps them).
    // Raises db::DbError (shown by ExecQuery) when a statement fails.
    QList<qint64> deleteRowsOf(db::Query &work, const QList<qint64> &owners) const;
    void RemoveStoredFiles(const QList<qint64> &iids) const;

    // A copy of the stored file in the program's private temporary folder, under a folder of
    // its own per attachment and the file name made safe (SafeTempName); never executable.
    // Empty when the copy failed.
    QString workingCopy(qint64 iid, const QString &fileName) const;
    // Copies the stored file to target through a temporary file renamed over it, so an
    // existing target survives a failure.
    bool saveCopy(qint64 iid, const QString &target) const;

    // A file name fit for a folder of ours: the name itself unless it is empty, ".", "..",
    // holds a path separator or a control character, or is too long; then IID + extension
    // (the extension only when it is safe itself).
    static QString SafeTempName(const QString &fileName, qint64 iid, const QString &extension);
    // The extension with its dot as the attachment row keeps it ("" without one).
    static QString ExtensionOf(const QString &fileName);

    // Tests make a step fail: the hook is asked before each step and a true answer fails it.
    enum class Step { Insert, Copy, Commit, Delete, RemoveFile };
    static void SetFaultHook(std::function<bool(Step)> hook);

private:
    qint64 add(db::Query &work, qint64 owner, const QString &fileName,
               const std::function<bool(const QString &target, QString *reason)> &store, QString *reason,
               QString *databaseDetail = nullptr) const;
    // Makes the upload folder when it is missing; false with the reason when it cannot.
    bool prepareFolder(QString *reason) const;

    db::Connection *m_connection;
    QString m_binTable;
    QString m_folder;
};
