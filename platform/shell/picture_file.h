#pragma once

#include <QImage>
#include <QString>

// Loads a picture file: only a regular file of at most 64 MB is read, so that a path naming a
// FIFO, a device or a huge file cannot block or exhaust the program. Raises
// std::runtime_error with a message naming the file when it cannot be read as a picture.
QImage LoadPictureFile(const QString &path);
