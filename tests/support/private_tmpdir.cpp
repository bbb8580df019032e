#include "private_tmpdir.h"

#include <QFile>

PrivateTmpDir::PrivateTmpDir() : m_before(qgetenv("TMPDIR"))
{
    qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
}

PrivateTmpDir::~PrivateTmpDir()
{
    if (m_before.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_before);
}
