#pragma once

#include <QString>

namespace Shell {

// A file opened for reading because it is a regular file, or why it was not opened.
struct RegularFile {
    enum class Refusal { None, CannotOpen, Folder, NotRegular };

    int fd = -1;      // the handle, closed on exec; the caller closes it. -1 when refused.
    qint64 size = 0;  // bytes, as the handle saw them
    Refusal refusal = Refusal::None;
    int error = 0;    // errno of CannotOpen (and of NotRegular when the open failed)
};

// Opens path for reading only when it names a regular file (links followed). The open does not
// wait, so a FIFO or a device under the name cannot block the program, and the file is checked
// through the opened handle, so what is read is what was checked even when the name is
// replaced meanwhile. Reads on the handle then wait as usual.
RegularFile openRegularFile(const QString &path);

} // namespace Shell
