#pragma once

// One running copy of the app per user and data folder. The copy that runs
// holds an exclusive lock (flock) on "dulvo.lock" beside the store, for as
// long as it lives: the kernel lets it go when the process ends, however it
// ends, so a crash leaves nothing to clean up. It also listens on a local
// socket, until it begins to end (stopListening). A later start that finds
// the lock taken asks the running copy, through that socket, to come to the
// front, and exits. While no copy listens (one ending, or one just started)
// it waits for the lock, a few seconds at most, and runs once it has it; when
// the socket still cannot be reached then (its file removed by a temp
// cleaner, or another TMPDIR) it exits all the same, telling the user why:
// it never runs beside the copy that holds the lock, nor hands over to one
// that is ending.

#include <QObject>
#include <QString>

class QLocalServer;

namespace dulvo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` (the data folder) holds the lock file; the socket's name is
    // derived from it.
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Role {
        Primary,    // this process holds the lock and runs the app
        HandedOver, // the running copy was asked to come to the front: exit
        Refused,    // another copy holds the lock and did not answer, or the
                    // lock could not be taken: exit, telling the user refusal()
    };

    Role start();
    // This copy is ending: later starts are no longer handed over to it, and
    // wait for its lock instead.
    void stopListening();

    // How long a later start waits for the lock of a copy that does not
    // answer: one ending ends well within it.
    static constexpr int kWaitForEndingMs = 5000;

    // Why this process may not run (after Refused), as one sentence.
    QString refusal() const { return m_refusal; }

    QString lockPath() const { return m_lockPath; }
    QString serverName() const { return m_serverName; }

signals:
    // Another start asked this copy to come to the front.
    void activationRequested();

private:
    void listen();
    bool handOver() const;

    QString m_lockPath;
    QString m_serverName;
    QString m_refusal;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};

} // namespace dulvo
