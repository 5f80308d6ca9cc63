#pragma once

// Announces one DNS-SD service on the local network through the Avahi
// daemon's D-Bus interface (org.freedesktop.Avahi, an EntryGroup with one
// service). Every call is asynchronous; the GUI never waits on the bus.
//
// Without a reachable Avahi daemon the state is Unavailable with a problem
// text, never a crash; when the daemon appears later the service is
// announced then. A name already taken on the network is replaced by the
// daemon's alternative ("Name #2").

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace dulvo {

class DnsSdAdvertiser : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Registering, Advertised, Unavailable, Failed };

    explicit DnsSdAdvertiser(const QDBusConnection &bus = QDBusConnection::systemBus(),
                             QObject *parent = nullptr);
    ~DnsSdAdvertiser() override;

    // Announces `type` (e.g. "_dulvo-sync._tcp") under `name` on `port` with
    // the TXT entries ("role=desktop"). A second call replaces the first.
    void publish(const QString &name, const QString &type, quint16 port,
                 const QList<QByteArray> &txt);
    // Takes the announcement back (frees the entry group).
    void withdraw();

    State state() const { return m_state; }
    // Why the service is not announced (Unavailable, Failed); empty otherwise.
    QString problem() const { return m_problem; }
    // The name in use (after a collision, the alternative one).
    QString publishedName() const { return m_name; }

signals:
    void stateChanged();

private Q_SLOTS:
    void groupStateChanged(int state, const QString &error);

private:
    void begin();
    void addService();
    void handleCollision();
    void freeGroup();
    void setState(State state, const QString &problem = QString());
    void fail(const QString &what, const QDBusError &error);
    template <class F> void whenDone(const class QDBusPendingCall &call, F &&onReply);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_wanted = false;
    quint64 m_generation = 0; // replies of an earlier publish are ignored
    QString m_name;
    QString m_type;
    quint16 m_port = 0;
    QList<QByteArray> m_txt;
    QString m_groupPath;
    int m_collisions = 0;
    State m_state = State::Idle;
    QString m_problem;
};

} // namespace dulvo
