#include "Platform/AtomicFile.h"

#include <QFile>

#include <cerrno>

namespace dulvo {

AtomicFile::AtomicFile(const QString &path) : m_file(path) {}

AtomicFile::~AtomicFile()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

bool AtomicFile::open(OpenMode mode)
{
    if (mode & ReadOnly) {
        setErrorString(QStringLiteral("The file is only written."));
        return false;
    }
    errno = 0;
    if (!m_file.open(WriteOnly)) {
        fail(errno);
        return false;
    }
    m_failed = false;
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 AtomicFile::readData(char *, qint64) { return -1; }

qint64 AtomicFile::writeData(const char *data, qint64 size)
{
    if (m_failed)
        return -1;
    // QSaveFile keeps the reason of a refused write only in errno.
    errno = 0;
    const qint64 written = m_file.write(data, size);
    if (written != size) {
        fail(errno);
        return -1;
    }
    return written;
}

bool AtomicFile::commit()
{
    if (!m_file.isOpen())
        return false;
    errno = 0;
    // Flushed first: QSaveFile commits an empty file after a flush that fails.
    if (m_failed || !m_file.flush()) {
        if (!m_failed)
            fail(errno);
        m_file.cancelWriting();
        QIODevice::close();
        return false;
    }
    errno = 0;
    const bool committed = m_file.commit();
    if (!committed)
        fail(errno);
    QIODevice::close();
    return committed;
}

void AtomicFile::fail(int systemError)
{
    m_failed = true;
    // The file's own reason when it has one; the system's where Qt has
    // nothing better than what a fresh file says ("Unknown error").
    QString reason = m_file.errorString();
    if ((reason.isEmpty() || reason == QFile().errorString()) && systemError != 0)
        reason = qt_error_string(systemError);
    setErrorString(reason);
}

bool AtomicFile::writeWhole(const QString &path, QByteArrayView bytes, QString *error)
{
    AtomicFile file(path);
    if (file.open() && file.write(bytes.data(), bytes.size()) == bytes.size() && file.commit())
        return true;
    *error = file.errorString();
    return false;
}

} // namespace dulvo
