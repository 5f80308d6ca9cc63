#include "Platform/DesktopNotificationCenter.h"

#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/WallClockWatcher.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace dulvo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// After a failed delivery: a minute, doubled with each failure in a row.
constexpr qint64 kFirstRetryMSecs = 60'000;
constexpr qint64 kLongestRetryMSecs = 15 * 60'000;
// The timer never sleeps longer than this, so a suspend or a change of the
// system clock delays a reminder by at most a minute.
constexpr qint64 kLongestWaitMSecs = 60'000;

QJsonObject toJson(const NotificationRequest &r)
{
    QJsonObject info;
    for (auto it = r.userInfo.begin(); it != r.userInfo.end(); ++it)
        info.insert(it.key(), it.value());
    return QJsonObject{
        {QStringLiteral("identifier"), r.identifier},
        {QStringLiteral("title"), r.title},
        {QStringLiteral("body"), r.body},
        {QStringLiteral("userInfo"), info},
        {QStringLiteral("sound"), r.playsSound},
        {QStringLiteral("date"), r.date.toString(Qt::ISODate)},
        {QStringLiteral("time"), r.time.toString(QStringLiteral("HH:mm"))},
    };
}

std::optional<NotificationRequest> fromJson(const QJsonObject &o)
{
    NotificationRequest r;
    r.identifier = o.value(QStringLiteral("identifier")).toString();
    r.title = o.value(QStringLiteral("title")).toString();
    r.body = o.value(QStringLiteral("body")).toString();
    const QJsonObject info = o.value(QStringLiteral("userInfo")).toObject();
    for (auto it = info.begin(); it != info.end(); ++it)
        r.userInfo.insert(it.key(), it.value().toString());
    r.playsSound = o.value(QStringLiteral("sound")).toBool(true);
    r.date = QDate::fromString(o.value(QStringLiteral("date")).toString(), Qt::ISODate);
    r.time = QTime::fromString(o.value(QStringLiteral("time")).toString(), QStringLiteral("HH:mm"));
    if (r.identifier.isEmpty() || !r.date.isValid() || !r.time.isValid())
        return std::nullopt;
    return r;
}

} // namespace

// Writes the file; the newest state handed over wins, whichever thread
// writes it.
class DesktopNotificationCenter::Writer {
public:
    struct State {
        NotificationAuthorization status;
        std::vector<NotificationRequest> pending;
        quint64 generation = 0;
    };

    // Told on the writing thread how each state written went: the
    // generation, and the system's reason it failed or an empty text.
    using Written = std::function<void(quint64 generation, const QString &error)>;

    Writer(QString path, Written written) : m_path(std::move(path)), m_written(std::move(written)) {}
    ~Writer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true; // what waits is written first
        }
        m_wake.notify_all();
        m_thread.wait();
    }

    // On the calling thread, after the write under way: the system's reason
    // it could not be written, an empty text when it was, nothing when a
    // newer state is in the file already.
    std::optional<QString> writeNow(const State &state)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_next && m_next->generation < state.generation)
                m_next.reset(); // overtaken
        }
        return write(state);
    }

    // On the writer's thread, unless a newer state comes first; here, when
    // no thread can be had for the writer.
    void writeLater(State state)
    {
        {
            std::unique_lock lock(m_mutex);
            m_next = std::move(state);
            if (!m_thread.isRunning()) {
                try {
                    m_thread.start([this](WorkerThread::Control &) { run(); });
                } catch (const WorkerThread::NoThread &) {
                    const State now = std::move(*m_next);
                    m_next.reset();
                    lock.unlock();
                    if (const std::optional<QString> error = write(now))
                        m_written(now.generation, *error);
                    return;
                }
            }
        }
        m_wake.notify_all();
    }

    void waitForWrites()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_next && !m_writing; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_next || m_stop; });
            if (!m_next)
                return;
            State state = std::move(*m_next);
            m_next.reset();
            m_writing = true;
            lock.unlock();
            // A failure waits for the next change, as any.
            if (const std::optional<QString> error = write(state))
                m_written(state.generation, *error);
            lock.lock();
            m_writing = false;
            m_idle.notify_all();
        }
    }

    std::optional<QString> write(const State &state)
    {
        std::lock_guard file(m_fileMutex);
        if (state.generation <= m_inFile)
            return std::nullopt;
        QString error;
        if (!writeFile(state, &error))
            return error;
        m_inFile = state.generation;
        return QString();
    }

    bool writeFile(const State &state, QString *error) const
    {
        QJsonArray pending;
        for (const NotificationRequest &r : state.pending)
            pending.append(toJson(r));
        const QJsonObject root{
            {QStringLiteral("version"), 1},
            {QStringLiteral("authorization"), rawValue(state.status)},
            {QStringLiteral("pending"), pending},
        };
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        return AtomicFile::writeWhole(m_path, QJsonDocument(root).toJson(QJsonDocument::Indented), error);
    }

    const QString m_path;
    const Written m_written;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::optional<State> m_next;
    bool m_stop = false, m_writing = false;
    std::mutex m_fileMutex; // one write at a time
    quint64 m_inFile = 0;   // the generation in the file
    WorkerThread m_thread; // the writer's, started at the first write in the background
};

DesktopNotificationCenter::DesktopNotificationCenter(const QString &filePath,
                                                     const QDBusConnection &bus, QObject *parent)
    : NotificationCenter(parent), m_path(filePath), m_bus(bus)
{
    // A write on the writer's thread is told here on ours; the writer is
    // joined before this object goes.
    m_writer = std::make_unique<Writer>(filePath, [this](quint64 generation, const QString &error) {
        if (QThread::currentThread() == thread()) {
            written(generation, error);
            return;
        }
        QMetaObject::invokeMethod(this, [this, generation, error] { written(generation, error); }, Qt::QueuedConnection);
    });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DesktopNotificationCenter::deliverDue);
    connect(this, &NotificationCenter::changed, this, &DesktopNotificationCenter::arm);
    // The timer counts on the monotonic clock: after a resume or a change of
    // the wall clock what fell due meanwhile goes out within seconds. A
    // request keeps its local date and time: after a change of the time
    // zone its moment is worked out again, so it comes at its local hour.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        connect(&WallClockWatcher::instance(), &WallClockWatcher::jumped, this, [this] {
            if (m_isLoaded)
                refire(); // else the load puts them in place, worked out then
            deliverDue();
        });
    // Tens of thousands of pending reminders take a while to decode: that is
    // done off this thread, and put in place here once done (or when first
    // needed). The loader is joined before this object goes.
    m_loaded = std::make_shared<Loaded>();
    try {
        m_loader.start([this, path = m_path, loaded = m_loaded](WorkerThread::Control &) {
            load(path, *loaded);
            QMetaObject::invokeMethod(this, [this] { applyLoaded(); }, Qt::QueuedConnection);
        });
    } catch (const WorkerThread::NoThread &) {
        // Read here, then, and put in place as the loader's would be.
        load(m_path, *m_loaded);
        QMetaObject::invokeMethod(this, [this] { applyLoaded(); }, Qt::QueuedConnection);
    }
}

DesktopNotificationCenter::~DesktopNotificationCenter() { m_loader.wait(); }

QString DesktopNotificationCenter::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/notifications.json");
}

struct DesktopNotificationCenter::Loaded {
    std::optional<NotificationAuthorization> status; // none: no file, or moved aside
    PendingIndex pending;                            // with their look-ups, made on the loader's thread
    QByteArray zone;                                 // the time zone their fire times were worked out in
    QString problem;
};

void DesktopNotificationCenter::load(const QString &path, Loaded &into)
{
    QFile file(path);
    if (!file.exists())
        return;
    QJsonParseError error{};
    QJsonDocument doc;
    if (file.open(QIODevice::ReadOnly))
        doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    const QJsonObject root = doc.object();
    const auto status = notificationAuthorizationFromRaw(root.value(QStringLiteral("authorization")).toString());
    if (!doc.isObject() || !status) {
        // Never overwritten: kept under a name that says what happened.
        const QString aside = path + QStringLiteral(".unreadable-")
                              + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QFile::rename(path, aside);
        into.problem = QStringLiteral("The pending reminders could not be read; the file was kept as %1.")
                           .arg(QFileInfo(aside).fileName());
        return;
    }
    QList<NotificationRequest> pending;
    std::vector<std::optional<qint64>> fireMs; // each request's fire time
    into.zone = Clock::timeZone().id();
    for (const QJsonValue &v : root.value(QStringLiteral("pending")).toArray())
        if (auto r = fromJson(v.toObject())) {
            fireMs.push_back(r->fireMSecs());
            pending.append(std::move(*r));
        }
    into.pending = indexOf(pending, &fireMs);
    into.status = status;
}

void DesktopNotificationCenter::applyLoaded()
{
    if (m_isLoaded)
        return;
    m_isLoaded = true;
    m_loader.wait();
    const std::shared_ptr<Loaded> read = std::move(m_loaded);
    m_loadProblem = read->problem;
    if (read->status) {
        restore(*read->status, std::move(read->pending));
        if (read->zone != Clock::timeZone().id())
            refire(); // the zone changed while they were read
    }
    emit loaded();
}

void DesktopNotificationCenter::ensureLoaded() const { const_cast<DesktopNotificationCenter *>(this)->applyLoaded(); }

QString DesktopNotificationCenter::loadProblem() const
{
    ensureLoaded();
    return m_loadProblem;
}

void DesktopNotificationCenter::whenLoaded(QObject *context, std::function<void()> f)
{
    if (m_isLoaded) {
        QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(this, &DesktopNotificationCenter::loaded, context, [once, f = std::move(f)] {
        QObject::disconnect(*once);
        f();
    });
}

bool DesktopNotificationCenter::persist() { return keep(true); }

void DesktopNotificationCenter::persistLater() { keep(false); }

bool DesktopNotificationCenter::keep(bool now)
{
    // Only the copy is made here; in the background the text is made and
    // written on the writer's thread.
    Writer::State state{currentAuthorization(), {}, ++m_generation};
    state.pending.reserve(pendingByTicket().size());
    for (const auto &[ticket, p] : pendingByTicket())
        state.pending.push_back(p.request);
    if (!now) {
        m_writer->writeLater(std::move(state));
        return true;
    }
    const std::optional<QString> error = m_writer->writeNow(state);
    if (error)
        written(state.generation, *error);
    return !error || error->isEmpty();
}

void DesktopNotificationCenter::waitForWrites() { m_writer->waitForWrites(); }

void DesktopNotificationCenter::start()
{
    if (m_started)
        return;
    ensureLoaded();
    m_started = true;
    probe();
    deliverDue();
}

int DesktopNotificationCenter::room() const
{
    // While deliveries fail, one request at a time finds out whether a
    // service is back.
    const int cap = m_failures > 0 ? 1 : kMaxInFlight;
    return std::max(0, cap - int(m_inFlight.size()));
}

void DesktopNotificationCenter::probe()
{
    // Asked at once, so the window can say reminders cannot be shown before
    // the first one falls due.
    if (!m_bus.isConnected()) {
        setServiceStatus(ServiceStatus::noSessionBus);
        return;
    }
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        // A delivery's own answer is newer than the probe's.
        if (m_service != ServiceStatus::unknown)
            return;
        setServiceStatus(!reply.isError() ? ServiceStatus::available
                         : m_bus.isConnected() ? ServiceStatus::noService
                                               : ServiceStatus::noSessionBus);
    });
}

void DesktopNotificationCenter::arm()
{
    m_timer.stop();
    if (!m_started || room() == 0)
        return; // an answer on its way arms it again
    std::optional<qint64> next;
    visitByFireTime([&](const Pending &p) {
        if (m_inFlight.contains(p.ticket))
            return true;
        next = *p.fireMs;
        return false;
    });
    if (!next)
        return;
    const qint64 due = std::max(*next, m_retryAfter);
    m_timer.start(int(std::clamp<qint64>(due - Clock::nowMSecs(), 0, kLongestWaitMSecs)));
}

void DesktopNotificationCenter::deliverDue()
{
    if (!m_started)
        return;
    const qint64 now = Clock::nowMSecs();
    if (now >= m_retryAfter) {
        // Copied first: a send that fails at once changes the list.
        std::vector<Pending> due;
        const int room = this->room();
        visitByFireTime([&](const Pending &p) {
            if (*p.fireMs > now || int(due.size()) >= room)
                return false;
            if (!m_inFlight.contains(p.ticket))
                due.push_back(p);
            return true;
        });
        for (const Pending &p : due) {
            if (m_retryAfter > now)
                break; // one failed at once: the others wait with it
            send(p);
        }
    }
    arm();
}

void DesktopNotificationCenter::send(const Pending &pending)
{
    const quint64 ticket = pending.ticket;
    const QString identifier = pending.request.identifier;
    if (!m_bus.isConnected()) {
        finished(ticket, identifier, false, QStringLiteral("org.freedesktop.DBus.Error.Disconnected"));
        return;
    }
    m_inFlight.insert(ticket);
    // Whether the service reads markup decides how the body is sent.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, pending](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QStringList> reply = *w;
                if (reply.isError()) {
                    finished(pending.ticket, pending.request.identifier, false, reply.error().name());
                    return;
                }
                notify(pending, reply.value().contains(QStringLiteral("body-markup")));
            });
}

void DesktopNotificationCenter::notify(const Pending &pending, bool escapeMarkup)
{
    const NotificationRequest &request = pending.request;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("dulvo"));
    if (request.playsSound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QString appName = QCoreApplication::applicationName();
    call << appName << uint(0) << QStringLiteral("dulvo") << request.title
         << (escapeMarkup ? request.body.toHtmlEscaped() : request.body) << QStringList() << hints
         << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, ticket = pending.ticket, id = request.identifier](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                finished(ticket, id, !reply.isError(), reply.isError() ? reply.error().name() : QString());
            });
}

void DesktopNotificationCenter::finished(quint64 ticket, const QString &identifier, bool ok,
                                         const QString &errorName)
{
    m_inFlight.remove(ticket);
    if (ok) {
        const bool recovered = m_failures > 0;
        m_failures = 0;
        m_retryAfter = 0;
        setServiceStatus(ServiceStatus::available);
        removeDelivered(ticket);
        emit delivered(identifier);
        if (recovered) {
            deliverDue(); // the others that waited
            return;
        }
    } else {
        const qint64 now = Clock::nowMSecs();
        if (now >= m_retryAfter) {
            // Requests sent together fail together: one failure counts.
            m_retryAfter = now + std::min(kFirstRetryMSecs << std::min(m_failures, 8), kLongestRetryMSecs);
            ++m_failures;
        }
        setServiceStatus(errorName == QLatin1String("org.freedesktop.DBus.Error.Disconnected")
                                 || !m_bus.isConnected()
                             ? ServiceStatus::noSessionBus
                             : ServiceStatus::noService);
    }
    arm();
}

void DesktopNotificationCenter::setServiceStatus(ServiceStatus status)
{
    if (m_service == status)
        return;
    m_service = status;
    emit serviceStatusChanged();
    emit deliveryProblemChanged();
}

void DesktopNotificationCenter::written(quint64 generation, const QString &error)
{
    // An older write's answer may come after a newer one's.
    if (generation < m_reported)
        return;
    m_reported = generation;
    setSaveProblem(error);
}

void DesktopNotificationCenter::setSaveProblem(const QString &reason)
{
    if (m_saveProblem == reason)
        return;
    m_saveProblem = reason;
    emit deliveryProblemChanged();
}

QString DesktopNotificationCenter::deliveryProblem() const
{
    QStringList parts;
    if (m_service == ServiceStatus::noSessionBus || m_service == ServiceStatus::noService)
        parts << serviceStatusText();
    if (!m_saveProblem.isEmpty())
        parts << QStringLiteral("Reminders can't be saved: %1.").arg(m_saveProblem);
    return parts.join(QLatin1Char(' '));
}

QString DesktopNotificationCenter::serviceStatusText() const
{
    switch (m_service) {
    case ServiceStatus::unknown:
        return {};
    case ServiceStatus::available:
        return QStringLiteral("Reminders are shown as desktop notifications.");
    case ServiceStatus::noSessionBus:
        return QStringLiteral("Reminders can't be shown: there is no desktop session bus.");
    case ServiceStatus::noService:
        return QStringLiteral("Reminders can't be shown: no notification service is running.");
    }
    return {};
}

} // namespace dulvo
