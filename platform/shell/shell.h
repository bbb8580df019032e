#pragma once

#include <QString>

// The desktop services the program uses: opening a file with its program, and file copy and
// delete.
namespace Shell {

// Opens the file with the desktop's program for its type. False when the file does not exist
// or nothing opened it.
bool openDocument(const QString &path);

// True when opening the file would run it as a program: it has an executable permission bit,
// or its name or content marks it as a script, an executable or a launcher (.sh, .exe, .bat,
// .cmd, .com, .desktop, .jar, .py, .AppImage, …). Callers ask the user before opening such a
// file.
bool isRunnable(const QString &path);

// Copies source to destination, replacing an existing destination. The bytes go to a
// temporary file in the destination's folder that is renamed over the destination only when
// complete, so a failure leaves the destination as it was and no partial file behind.
bool copyFile(const QString &source, const QString &destination);

// Deletes a file; false when there was none or it could not be deleted.
bool deleteFile(const QString &path);

} // namespace Shell
