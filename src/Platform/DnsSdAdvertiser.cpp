/*
 * Announces one network service through the Avahi daemon over D-Bus and reports the outcome as a
 * state with a sentence for the user. A registration is a chain of asynchronous calls: begin()
 * asks for an entry group, addService() fills and commits it, and the group's StateChanged signal
 * then tells whether the name is established or collides. A collision leads through
 * handleCollision() back to addService() under another name. Replies pass through whenDone(),
 * which drops those of an earlier registration by comparing m_generation. When the daemon's bus
 * name gets a new owner, the registration starts again from begin() with the stored values.
 */
#include "Platform/DnsSdAdvertiser.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace dulvo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Avahi");
const QString kServer = QStringLiteral("org.freedesktop.Avahi.Server");
const QString kGroup = QStringLiteral("org.freedesktop.Avahi.EntryGroup");

// EntryGroup states.
constexpr int kRegistering = 1;
constexpr int kEstablished = 2;
constexpr int kCollision = 3;
constexpr int kFailure = 4;

// Counted since the last publish(): twelve collisions each lead to another name, the thirteenth
// gives up.
constexpr int kMaxCollisions = 12;

QString unavailableText()
{
    return QStringLiteral("Not visible nearby: the Avahi daemon is not running");
}

} // namespace

DnsSdAdvertiser::DnsSdAdvertiser(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    // Must come before addService() puts the list into a message, as Qt D-Bus can only marshal
    // types it knows.
    qDBusRegisterMetaType<QList<QByteArray>>(); // the TXT records: "aay"
    if (m_bus.isConnected()) {
        m_watcher = new QDBusServiceWatcher(kService, m_bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &newOwner) {
                    m_groupPath.clear(); // the old daemon's groups are gone
                    if (!m_wanted)
                        return;
                    // No new owner means the daemon left the bus. The wish to publish stays in
                    // m_wanted, so its return registers the service again without a call from
                    // outside.
                    if (newOwner.isEmpty())
                        setState(State::Unavailable, unavailableText());
                    else
                        begin();
                });
    }
}

DnsSdAdvertiser::~DnsSdAdvertiser()
{
    if (!m_groupPath.isEmpty() && m_bus.isConnected()) {
        // Fire and forget: the daemon frees the group of a closed connection anyway.
        m_bus.asyncCall(QDBusMessage::createMethodCall(kService, m_groupPath, kGroup,
                                                       QStringLiteral("Free")));
    }
}

// Runs `onReply` only if no begin() or withdraw() came between the call and its answer. The
// generation is taken when the call is made, so begin() has to raise it before its first call. The
// watcher is a child of this object, so no reply arrives after its destruction.
template <class F> void DnsSdAdvertiser::whenDone(const QDBusPendingCall &call, F &&onReply)
{
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    const quint64 generation = m_generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, onReply = std::forward<F>(onReply)](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                if (generation == m_generation && m_wanted)
                    onReply(*w);
            });
}

void DnsSdAdvertiser::publish(const QString &name, const QString &type, quint16 port,
                              const QList<QByteArray> &txt)
{
    // Frees the previous group while its path is still known; begin() replaces the path once the
    // new group is there.
    freeGroup();
    m_wanted = true;
    m_name = name;
    m_type = type;
    m_port = port;
    m_txt = txt;
    m_collisions = 0;
    begin();
}

void DnsSdAdvertiser::withdraw()
{
    m_wanted = false;
    // Makes replies still on their way stale, even if publish() sets m_wanted again before they
    // arrive.
    ++m_generation;
    freeGroup();
    setState(State::Idle);
}

void DnsSdAdvertiser::freeGroup()
{
    if (m_groupPath.isEmpty())
        return;
    if (m_bus.isConnected()) {
        // groupStateChanged() cannot tell which group a signal is from, so the old group's
        // subscription has to end before another group is used.
        m_bus.disconnect(kService, m_groupPath, kGroup, QStringLiteral("StateChanged"), this,
                         SLOT(groupStateChanged(int, QString)));
        m_bus.asyncCall(QDBusMessage::createMethodCall(kService, m_groupPath, kGroup,
                                                       QStringLiteral("Free")));
    }
    m_groupPath.clear();
}

void DnsSdAdvertiser::begin()
{
    ++m_generation;
    if (!m_bus.isConnected()) {
        setState(State::Unavailable,
                 QStringLiteral("Not visible nearby: no connection to the system bus"));
        return;
    }
    setState(State::Registering);
    const QDBusPendingCall call = m_bus.asyncCall(
        QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kServer,
                                       QStringLiteral("EntryGroupNew")));
    whenDone(call, [this](QDBusPendingCallWatcher &w) {
        const QDBusPendingReply<QDBusObjectPath> reply = w;
        if (reply.isError()) {
            const QString name = reply.error().name();
            // These errors mean there is nobody to ask, so the user gets the plain sentence; other
            // errors are shown with their D-Bus detail.
            if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
                name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
                setState(State::Unavailable, unavailableText());
            else
                fail(QStringLiteral("cannot create an entry group"), reply.error());
            return;
        }
        m_groupPath = reply.value().path();
        // Subscribed before the service is added and committed, so that the state changes this
        // causes are heard.
        m_bus.connect(kService, m_groupPath, kGroup, QStringLiteral("StateChanged"), this,
                      SLOT(groupStateChanged(int, QString)));
        addService();
    });
}

void DnsSdAdvertiser::addService()
{
    QDBusMessage add = QDBusMessage::createMethodCall(kService, m_groupPath, kGroup,
                                                      QStringLiteral("AddService"));
    // The D-Bus argument types must match the method's signature: without fromValue() the port
    // would be widened to an int.
    add << qint32(-1) << qint32(-1) << quint32(0) << m_name << m_type << QString() << QString()
        << QVariant::fromValue(quint16(m_port)) << QVariant::fromValue(m_txt);
    whenDone(m_bus.asyncCall(add), [this](QDBusPendingCallWatcher &w) {
        if (w.isError()) {
            if (w.error().name() == QLatin1String("org.freedesktop.Avahi.CollisionError"))
                handleCollision();
            else
                fail(QStringLiteral("cannot add the service"), w.error());
            return;
        }
        // A successful Commit sets no state here: Advertised waits for the group's established
        // signal.
        whenDone(m_bus.asyncCall(QDBusMessage::createMethodCall(kService, m_groupPath, kGroup,
                                                                QStringLiteral("Commit"))),
                 [this](QDBusPendingCallWatcher &c) {
                     if (c.isError())
                         fail(QStringLiteral("cannot commit the service"), c.error());
                 });
    });
}

// Reached both from an AddService error and from the group's collision signal.
void DnsSdAdvertiser::handleCollision()
{
    if (++m_collisions > kMaxCollisions) {
        setState(State::Failed, QStringLiteral("Not visible nearby: no free service name"));
        return;
    }
    QDBusMessage alt = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kServer,
                                                      QStringLiteral("GetAlternativeServiceName"));
    alt << m_name;
    whenDone(m_bus.asyncCall(alt), [this](QDBusPendingCallWatcher &w) {
        const QDBusPendingReply<QString> reply = w;
        if (reply.isError() || reply.value().isEmpty()) {
            fail(QStringLiteral("cannot find another service name"), reply.error());
            return;
        }
        // Kept for later registrations too: after a daemon restart, begin() goes on with this
        // name, not the one given to publish().
        m_name = reply.value();
        // The group is emptied and used again, so its path and signal subscription stay valid for
        // the next addService().
        whenDone(m_bus.asyncCall(QDBusMessage::createMethodCall(kService, m_groupPath, kGroup,
                                                                QStringLiteral("Reset"))),
                 [this](QDBusPendingCallWatcher &r) {
                     if (r.isError())
                         fail(QStringLiteral("cannot reset the entry group"), r.error());
                     else
                         addService();
                 });
    });
}

void DnsSdAdvertiser::groupStateChanged(int state, const QString &error)
{
    // A signal already queued when withdraw() ran may still arrive, and must not replace Idle.
    if (!m_wanted)
        return;
    switch (state) {
    case kRegistering:
        setState(State::Registering);
        break;
    case kEstablished:
        setState(State::Advertised);
        break;
    case kCollision:
        handleCollision();
        break;
    case kFailure:
        setState(State::Failed, QStringLiteral("Not visible nearby: %1").arg(error));
        break;
    default:
        break;
    }
}

void DnsSdAdvertiser::fail(const QString &what, const QDBusError &error)
{
    // The detail can be empty, as when the daemon answers without error but with an empty name;
    // the parentheses are then left out.
    const QString detail = error.message().isEmpty() ? error.name() : error.message();
    setState(State::Failed, detail.isEmpty() ? QStringLiteral("Not visible nearby: %1").arg(what)
                                             : QStringLiteral("Not visible nearby: %1 (%2)")
                                                   .arg(what, detail));
}

void DnsSdAdvertiser::setState(State state, const QString &problem)
{
    // The text counts as well: a second failure for another reason is announced, while Registering
    // set by begin() and then repeated by the group's signal is announced once.
    if (state == m_state && problem == m_problem)
        return;
    m_state = state;
    m_problem = problem;
    emit stateChanged();
}

} // namespace dulvo
