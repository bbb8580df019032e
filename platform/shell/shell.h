#pragma once

#include <QString>
#include <optional>

// The desktop services the program uses: opening a file with its program, and file copy and
// delete.
namespace Shell {

// Opens the file with the desktop's program for its type. False when the file does not exist
// or nothing opened it.
bool openDocument(const QString &path);

// The desktop entry of the desktop's default program for files of the MIME type (asked of
// xdg-mime): empty when there is none, nothing when the desktop cannot be asked.
std::optional<QString> defaultApplication(const QString &mimeType);

// True when opening the file would run it as a program: it has an executable permission bit,
// or its name or content marks it as a script, an executable or a launcher (.sh, .exe, .bat,
// .cmd, .com, .desktop, .jar, .py, .AppImage, …). Callers ask the user before opening such a
// file.
bool isRunnable(const QString &path);

// Copies source to destination, replacing an existing destination. The bytes go to a
// temporary file in the destination's folder that is renamed over the destination only when
// complete, so a failure leaves the destination as it was and no partial file behind.
bool copyFile(const QString &source, const QString &destination);

// Copies source to destination for keeping: the kernel copies the bytes (no trip through the
// program) into a temporary file beside the destination, renamed over it when complete. A
// failure leaves the destination as it was and no partial file behind. Not flushed to the
// disk, so a series of files copies about as fast as cp.
bool storeFile(const QString &source, const QString &destination);

// Deletes a file; false when there was none or it could not be deleted.
bool deleteFile(const QString &path);

} // namespace Shell
