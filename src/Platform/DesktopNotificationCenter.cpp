#include "Platform/DesktopNotificationCenter.h"

#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"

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

#include <algorithm>

namespace dulvo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

constexpr qint64 kRetryMSecs = 60'000;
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

DesktopNotificationCenter::DesktopNotificationCenter(const QString &filePath,
                                                     const QDBusConnection &bus, QObject *parent)
    : NotificationCenter(parent), m_path(filePath), m_bus(bus)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DesktopNotificationCenter::deliverDue);
    load();
    connect(this, &NotificationCenter::changed, this, &DesktopNotificationCenter::arm);
}

DesktopNotificationCenter::~DesktopNotificationCenter() = default;

QString DesktopNotificationCenter::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/notifications.json");
}

void DesktopNotificationCenter::load()
{
    QFile file(m_path);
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
        const QString aside = m_path + QStringLiteral(".unreadable-")
                              + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QFile::rename(m_path, aside);
        m_loadProblem = QStringLiteral("The pending reminders could not be read; the file was kept as %1.")
                            .arg(QFileInfo(aside).fileName());
        return;
    }
    QList<NotificationRequest> pending;
    for (const QJsonValue &v : root.value(QStringLiteral("pending")).toArray())
        if (auto r = fromJson(v.toObject()))
            pending.append(*r);
    restore(*status, pending);
}

bool DesktopNotificationCenter::persist()
{
    QJsonArray pending;
    for (const NotificationRequest &r : pendingList())
        pending.append(toJson(r));
    const QJsonObject root{
        {QStringLiteral("version"), 1},
        {QStringLiteral("authorization"), rawValue(currentAuthorization())},
        {QStringLiteral("pending"), pending},
    };
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QString error;
    const bool saved = AtomicFile::writeWhole(m_path, QJsonDocument(root).toJson(QJsonDocument::Indented), &error);
    setSaveProblem(saved ? QString() : error);
    return saved;
}

void DesktopNotificationCenter::start()
{
    if (m_started)
        return;
    m_started = true;
    probe();
    deliverDue();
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
    if (!m_started)
        return;
    const qint64 now = Clock::nowMSecs();
    std::optional<qint64> next;
    for (const NotificationRequest &r : pendingList()) {
        if (m_inFlight.contains(r))
            continue;
        const QDateTime at = r.fireTime();
        if (!at.isValid())
            continue;
        const qint64 due = std::max(at.toMSecsSinceEpoch(), m_retryAfter);
        next = next ? std::min(*next, due) : due;
    }
    if (!next)
        return;
    m_timer.start(int(std::clamp<qint64>(*next - now, 0, kLongestWaitMSecs)));
}

void DesktopNotificationCenter::deliverDue()
{
    if (!m_started)
        return;
    const qint64 now = Clock::nowMSecs();
    if (now >= m_retryAfter) {
        for (const NotificationRequest &r : pendingList()) {
            const QDateTime at = r.fireTime();
            if (at.isValid() && at.toMSecsSinceEpoch() <= now && !m_inFlight.contains(r))
                send(r);
        }
    }
    arm();
}

void DesktopNotificationCenter::send(const NotificationRequest &request)
{
    if (!m_bus.isConnected()) {
        finished(request, false, QStringLiteral("org.freedesktop.DBus.Error.Disconnected"));
        return;
    }
    m_inFlight.append(request);
    // Whether the service reads markup decides how the body is sent.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QStringList> reply = *w;
                if (reply.isError()) {
                    finished(request, false, reply.error().name());
                    return;
                }
                notify(request, reply.value().contains(QStringLiteral("body-markup")));
            });
}

void DesktopNotificationCenter::notify(const NotificationRequest &request, bool escapeMarkup)
{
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
            [this, request](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                finished(request, !reply.isError(), reply.isError() ? reply.error().name() : QString());
            });
}

void DesktopNotificationCenter::finished(const NotificationRequest &request, bool ok,
                                         const QString &errorName)
{
    m_inFlight.removeOne(request);
    if (ok) {
        m_retryAfter = 0;
        setServiceStatus(ServiceStatus::available);
        removeDelivered(request);
        emit delivered(request.identifier);
    } else {
        m_retryAfter = Clock::nowMSecs() + kRetryMSecs;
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
