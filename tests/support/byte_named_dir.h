#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

// A temporary folder that goes with everything in it, files whose names are not UTF-8 too:
// QTemporaryDir lists its folder by QString names, passes such files over and so leaves the
// folder behind. The files are removed by their bytes.
class ByteNamedTemporaryDir : public QTemporaryDir {
public:
    ~ByteNamedTemporaryDir()
    {
        if (isValid()) {
            std::error_code ignored;
            std::filesystem::remove_all(QFile::encodeName(path()).toStdString(), ignored);
        }
    }
};
