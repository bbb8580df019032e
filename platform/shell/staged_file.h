#pragma once

#include "db/guarded_files.h"

#include <QByteArray>
#include <QString>

namespace Shell {

// The file a path names, its symbolic links followed as the system follows them, also to a
// file not there yet: a link's relative text is read from the folder the link is in, that
// folder found through its own links, and ".." after a link leads from where the link leads
// (db::GuardedFiles::identify): an absolute path, its folder's links resolved too. An empty
// path stays empty.
QString linkedFile(const QString &path);

// How every file that a clerk, a link or the documents folder chose is written: the bytes go
// to a new file beside the file the destination names (through its symbolic links), which
// takes its place only when complete, so that a write that is stopped or fails leaves the
// destination as it was. A destination that exists and is no regular file (a device such as
// /dev/null) is written directly: it is the system's, not the program's to replace.
//
// The archive's own files are refused (db::GuardedFiles): the folder the destination leads to
// is opened, the entry judged through that folder, and the new file made and renamed into
// place in the folder judged, never by its path again, so that a link or folder swapped
// meanwhile cannot carry the write elsewhere. The entry is judged again just before it is
// replaced.
class StagedFile {
public:
    explicit StagedFile(const QString &destination);
    ~StagedFile(); // discards a file not put in place
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Makes the new file, in the usual mode of a new file. False, with errno set, when the
    // destination is one of the archive's files (refusal() says which; errno EPERM), the
    // folder takes no new file, or the file there is a folder or may not be written.
    bool open();
    db::GuardedFiles::Guard refusal() const { return m_refusal; }
    // Where a writer that takes a file name puts the bytes: the new file, or the destination
    // written directly.
    QString writingPath() const { return m_writing; }
    bool direct() const { return m_direct; }
    // The new file, open for writing; -1 for a direct write.
    int fd() const { return m_fd; }
    // Writes all of data to the new file (or the device); false with errno set.
    bool write(const QByteArray &data);
    // Puts the written file in place: it gets the mode of the file it replaces (a new one
    // keeps the usual mode), is flushed to the disk and renamed over that file. False, with
    // errno set and the new file removed, when that fails or the destination has become one
    // of the archive's files. Nothing to do for a direct write.
    bool commit();
    // Removes the new file; the destination stays as it was.
    void discard();

private:
    QString m_destination;
    db::GuardedFiles::Identity m_resolved; // where the destination leads
    db::GuardedFiles::Guard m_refusal = db::GuardedFiles::Guard::None;
    int m_folder = -1; // the folder judged, opened for its path only
    int m_fd = -1;
    QString m_tempName;
    QString m_writing;
    bool m_direct = false;
    bool m_pending = false; // a new file exists that is not in place
};

// What a folder made through makeFolder came to.
enum class NewFolder { Made, Exists, Refused, Failed };

// Makes a new folder at path, where the clerk chose it: never in an attachment folder nor under
// a name of the database's files (refused, `refusal` says which), and only where nothing of
// that name is yet. The folder is made in the folder it was judged in, as StagedFile writes.
// Failed sets errno.
NewFolder makeFolder(const QString &path, db::GuardedFiles::Guard *refusal = nullptr);

} // namespace Shell
