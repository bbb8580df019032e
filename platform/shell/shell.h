#pragma once

#include <QString>
#include <functional>

class QProcess;
#include <optional>

// The desktop services the program uses: opening a file with its program, and file copy and
// delete.
namespace Shell {

// Opens the file with the desktop's program for its type. False when the file does not exist
// or nothing opened it.
bool openDocument(const QString &path);

// The desktop entry of the desktop's default program for files of the MIME type (asked of
// xdg-mime): empty when there is none, nothing when the desktop cannot be asked. Asking can
// take seconds, so the answer for a type is kept for the rest of the run.
std::optional<QString> defaultApplication(const QString &mimeType);

// How defaultApplication asks the desktop. Replaceable so that tests answer in the desktop's
// place; an empty function restores xdg-mime. Either way the kept answers are forgotten.
// Returns the one set before.
using DefaultApplicationLookup = std::function<std::optional<QString>(const QString &mimeType)>;
DefaultApplicationLookup SetDefaultApplicationLookup(DefaultApplicationLookup lookup);

// True when opening the file would run it as a program: it has an executable permission bit,
// or its name or content marks it as a script, an executable or a launcher (.sh, .exe, .bat,
// .cmd, .com, .desktop, .jar, .py, .AppImage, …). Callers ask the user before opening such a
// file.
bool isRunnable(const QString &path);

// Copies source to destination, replacing an existing destination, through StagedFile: the
// bytes go to a temporary file in the folder the destination leads to, renamed over it only
// when complete, so a failure leaves the destination as it was and no partial file behind,
// and one of the archive's own files is never the destination. A new destination gets the
// user's usual file mode; an existing one keeps its own.
bool copyFile(const QString &source, const QString &destination);

// Copies source to destination for keeping, readable by the owner alone (0600): the kernel
// copies the bytes (no trip through the program) into a partial file beside the destination
// (its name followed by PartialSuffix and six characters), renamed over it when complete. The
// partial file is held locked as in use (lockInUse) all the while, so that a clean-up of stale
// partial files by another run leaves it alone. A failure leaves the destination as it was
// and no partial file behind, and gives the reason in Chinese; only a killed process leaves
// its partial file. Not flushed to the disk, so a series of files copies about as fast as cp.
// A folder under the destination's name is named as what is in the way.
bool storeFile(const QString &source, const QString &destination, QString *reason = nullptr);
// The same for bytes made by the program.
bool storeData(const QByteArray &data, const QString &destination, QString *reason = nullptr);
// ".part-": what the partial files of storeFile and storeData add to the destination's name.
QString partialSuffix();

// Makes a folder readable by its owner alone (0700), with any missing parent folders (in the
// usual mode). An existing folder is left as it is. False, with the cause in Chinese ("没有权限",
// "已有同名的文件", …), when it cannot be made.
bool makePrivateFolder(const QString &path, QString *reason = nullptr);

// The path as a person can find the file: a file name whose bytes are no UTF-8 reaches the
// program with those bytes replaced (U+FFFD); where the folder holds exactly one file of that
// shape and its bytes decode as GBK (names of files from Windows), the name is that decoding.
// Any other path comes back as given.
QString displayPath(const QString &path);

// The reason of a failed file operation (an errno value), in Chinese, for messages.
QString errorText(int error);

// Why a helper program of ours (the scan helper, the spreadsheet reader) did not run, in
// Chinese, for a message: its file is missing or may not be executed, it could not be started,
// or the system could not load the libraries it needs (the loader ends it with code 127, which
// none of our helpers uses). Empty when it ran, however it ended then.
QString helperRunProblem(const QProcess &process);

// Deletes a file; false when there was none or it could not be deleted.
bool deleteFile(const QString &path);

// Writes all of data to a file descriptor, again after interruptions; false with errno set
// when that fails.
bool writeAll(int fd, const char *data, qint64 size);

} // namespace Shell
