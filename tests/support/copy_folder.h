#pragma once

#include <QString>

// Copies every file and folder under `from` into `to` (made where missing), keeping each
// file's permissions; a file already in `to` is left as it is. False when anything could not
// be copied.
bool CopyFolderContents(const QString &from, const QString &to);
