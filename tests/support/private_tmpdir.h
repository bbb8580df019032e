#pragma once

#include <QByteArray>
#include <QTemporaryDir>

// Points the system's temporary folder (TMPDIR) at a fresh folder of the test's own while it
// lives, so that a test sees only the temporary folders it made.
class PrivateTmpDir {
public:
    PrivateTmpDir();
    ~PrivateTmpDir();
    PrivateTmpDir(const PrivateTmpDir &) = delete;
    PrivateTmpDir &operator=(const PrivateTmpDir &) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_before;
};
