#pragma once

// A file written whole or not at all, that says why it could not be.
//
// It writes through QSaveFile (a temporary file renamed over the old one), and
// mends two of its ways of losing a failure: a write refused by the system
// (a full disk, a quota) is reported as "Unknown error", and a commit after
// a flush that failed replaces the old file with what little was written and
// reports success. Here every failure carries the system's own reason ("No
// space left on device"), and a commit after any failed write or flush
// cancels the file, so the old one stays as it was.
//
//     AtomicFile file(path);
//     if (!file.open() || file.write(bytes) != bytes.size() || !file.commit())
//         report(file.errorString());

#include <QIODevice>
#include <QSaveFile>

namespace dulvo {

class AtomicFile : public QIODevice {
    Q_OBJECT
public:
    explicit AtomicFile(const QString &path);
    // Whatever was not committed is thrown away.
    ~AtomicFile() override;

    QString fileName() const { return m_file.fileName(); }

    // Opens the temporary file for writing.
    bool open() { return open(QIODevice::WriteOnly); }
    bool open(OpenMode mode) override;
    // The temporary file's mode, kept by the rename; set it before writing.
    bool setPermissions(QFileDevice::Permissions permissions) { return m_file.setPermissions(permissions); }
    // Flushes and puts the file in place; false (errorString() says why) when
    // anything failed, and the old file stays.
    bool commit();
    bool isSequential() const override { return true; }

    // Writes `bytes` to `path` whole; false with the reason in `error`.
    static bool writeWhole(const QString &path, QByteArrayView bytes, QString *error);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void fail(int systemError);

    QSaveFile m_file;
    bool m_failed = false;
};

} // namespace dulvo
