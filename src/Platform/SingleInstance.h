#pragma once

// One running copy of the app per user. The first start takes a lock file in
// the data folder and listens on a local socket; a later start finds the lock
// taken, asks the running copy to come to the front, and exits. A lock left by
// a copy that crashed belongs to no live process and is taken over.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace dulvo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` holds the lock file; the socket's name is derived from it.
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Role { Primary, HandedOver, Failed };

    // Takes the lock (Primary: this process runs the app), or tells the
    // running copy to activate itself (HandedOver: this process should exit).
    // Failed when neither could be done; the app then runs all the same.
    Role start();

    QString lockPath() const { return m_lockPath; }
    QString serverName() const { return m_serverName; }

signals:
    // Another start asked this copy to come to the front.
    void activationRequested();

private:
    bool listen();
    bool handOver() const;

    QString m_lockPath;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace dulvo
