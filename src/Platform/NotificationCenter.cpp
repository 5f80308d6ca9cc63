#include "Platform/NotificationCenter.h"

#include "Platform/Clock.h"

namespace dulvo {

namespace {

NotificationCenter *g_shared = nullptr;

constexpr const char *kAuthorizationRaw[] = {"notDetermined", "denied", "authorized", "provisional"};

} // namespace

QString rawValue(NotificationAuthorization status)
{
    return QString::fromLatin1(kAuthorizationRaw[int(status)]);
}

std::optional<NotificationAuthorization> notificationAuthorizationFromRaw(const QString &raw)
{
    for (int i = 0; i < 4; ++i)
        if (raw == QLatin1String(kAuthorizationRaw[i]))
            return static_cast<NotificationAuthorization>(i);
    return std::nullopt;
}

QDateTime NotificationRequest::fireTime() const
{
    if (!date.isValid())
        return {};
    const QTime minute = time.isValid() ? QTime(time.hour(), time.minute()) : QTime(0, 0);
    const QDateTime at(date, minute, Clock::timeZone());
    if (at.isValid())
        return at;
    // A wall-clock time skipped by a clock change: the next existing instant.
    return date.startOfDay(Clock::timeZone()).addMSecs(minute.msecsSinceStartOfDay());
}

void NotificationRequest::setTrigger(const QDateTime &when)
{
    const QDateTime local = when.toTimeZone(Clock::timeZone());
    date = local.date();
    time = QTime(local.time().hour(), local.time().minute());
}

NotificationCenter::NotificationCenter(QObject *parent) : QObject(parent) {}

NotificationCenter::~NotificationCenter()
{
    if (g_shared == this)
        g_shared = nullptr;
}

NotificationAuthorization NotificationCenter::authorizationStatus() const
{
    note(QStringLiteral("authorization"));
    return m_status;
}

NotificationAuthorization NotificationCenter::requestAuthorization()
{
    note(QStringLiteral("request authorization"));
    if (m_status == NotificationAuthorization::notDetermined) {
        m_status = NotificationAuthorization::authorized;
        if (!commit())
            m_status = NotificationAuthorization::notDetermined;
        else
            emit changed();
    }
    return m_status;
}

QList<NotificationRequest> NotificationCenter::pendingRequests() const
{
    note(QStringLiteral("pending"));
    return m_pending;
}

bool NotificationCenter::add(const NotificationRequest &request)
{
    note(QStringLiteral("add ") + request.identifier);
    if (!accepts(request))
        return false;
    const QList<NotificationRequest> before = m_pending;
    m_pending.removeIf([&](const NotificationRequest &r) { return r.identifier == request.identifier; });
    m_pending.append(request);
    if (!commit()) {
        m_pending = before;
        return false;
    }
    emit changed();
    return true;
}

void NotificationCenter::remove(const QStringList &identifiers)
{
    note(QStringLiteral("remove ") + identifiers.join(QLatin1Char(',')));
    const QList<NotificationRequest> before = m_pending;
    const qsizetype n = m_pending.removeIf(
        [&](const NotificationRequest &r) { return identifiers.contains(r.identifier); });
    if (n == 0)
        return;
    if (!commit()) {
        m_pending = before;
        return;
    }
    emit changed();
}

NotificationCenter::Batch::Batch(NotificationCenter &center) : m_center(center)
{
    ++m_center.m_batchDepth;
}

NotificationCenter::Batch::~Batch() { m_center.endBatch(); }

void NotificationCenter::endBatch()
{
    if (--m_batchDepth > 0 || !m_batchDirty)
        return;
    m_batchDirty = false;
    // What could not be kept stays in memory for this run; the next change
    // tries again.
    persist();
}

bool NotificationCenter::commit()
{
    if (m_batchDepth > 0) {
        m_batchDirty = true;
        return true;
    }
    return persist();
}

void NotificationCenter::restore(NotificationAuthorization status,
                                 const QList<NotificationRequest> &pending)
{
    m_status = status;
    m_pending = pending;
    emit changed();
}

void NotificationCenter::setAuthorization(NotificationAuthorization status)
{
    m_status = status;
    commit();
    emit changed();
}

void NotificationCenter::removeDelivered(const NotificationRequest &request)
{
    if (m_pending.removeAll(request) == 0)
        return; // replaced or removed meanwhile: the newer request stays
    // Shown once in this run even when the file keeps it (it then comes
    // again at the next start rather than every minute now).
    commit();
    emit changed();
}

NotificationCenter &NotificationCenter::shared()
{
    if (g_shared)
        return *g_shared;
    static InMemoryNotificationCenter fallback;
    return fallback;
}

void NotificationCenter::setShared(NotificationCenter *center) { g_shared = center; }

InMemoryNotificationCenter::InMemoryNotificationCenter(QObject *parent) : NotificationCenter(parent) {}


} // namespace dulvo
