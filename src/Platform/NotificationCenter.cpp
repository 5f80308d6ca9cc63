/*
 * Keeps pending notification requests in three look-ups that must agree: by ticket, which holds
 * the requests, by identifier and by fire time. A change edits them through take() and put(), then
 * commit() hands the state to the subclass's persist(), and notifyChanged() tells listeners. When
 * persist() fails, add(), remove() and requestAuthorization() put the earlier state back and emit
 * nothing. Inside a Batch, commit() and notifyChanged() just set flags, which endBatch() acts on
 * once the depth is back to zero.
 */
#include "Platform/NotificationCenter.h"

#include "Platform/Clock.h"

#include <algorithm>

namespace dulvo {

namespace {

// Not owned. Null means that shared() answers with its in-memory fallback.
NotificationCenter *g_shared = nullptr;

// Indexed by the enum's numeric value, so the order must stay that of NotificationAuthorization, 0
// to 3.
constexpr const char *kAuthorizationRaw[] = {"notDetermined", "denied", "authorized", "provisional"};

} // namespace

QString rawValue(NotificationAuthorization status)
{
    return QString::fromLatin1(kAuthorizationRaw[int(status)]);
}

std::optional<NotificationAuthorization> notificationAuthorizationFromRaw(const QString &raw)
{
    // The match is exact, case included; the bound must follow the table's length.
    for (int i = 0; i < 4; ++i)
        if (raw == QLatin1String(kAuthorizationRaw[i]))
            return static_cast<NotificationAuthorization>(i);
    return std::nullopt;
}

std::optional<qint64> NotificationRequest::fireMSecs() const
{
    // No valid time counts as midnight. Seconds are dropped, so 08:30:45 fires at 08:30:00.
    const QTime minute = time.isValid() ? QTime(time.hour(), time.minute()) : QTime(0, 0);
    const Clock::LocalMoment at = Clock::fromLocal(date, minute);
    if (at.kind == Clock::LocalMoment::Kind::noDay)
        return std::nullopt;
    // A time the clocks skip moved on by the gap; on a day the zone skipped
    // the first moment after it.
    return at.ms;
}

QDateTime NotificationRequest::fireTime() const
{
    const std::optional<qint64> ms = fireMSecs();
    return ms ? Clock::fromMSecs(*ms) : QDateTime();
}

void NotificationRequest::setTrigger(const QDateTime &when)
{
    // Converted before it is split, so the stored day and hour are those of the clock's zone: an
    // instant late in the evening elsewhere may fall on the next day here.
    const QDateTime local = when.toTimeZone(Clock::timeZone());
    date = local.date();
    time = QTime(local.time().hour(), local.time().minute());
}

NotificationCenter::NotificationCenter(QObject *parent) : QObject(parent) {}

NotificationCenter::~NotificationCenter()
{
    // Keeps shared() from returning a destroyed centre; another one installed since then is left
    // in place.
    if (g_shared == this)
        g_shared = nullptr;
}

NotificationAuthorization NotificationCenter::authorizationStatus() const
{
    ensureLoaded();
    note(QStringLiteral("authorization"));
    return m_status;
}

NotificationAuthorization NotificationCenter::requestAuthorization()
{
    ensureLoaded();
    note(QStringLiteral("request authorization"));
    if (m_status == NotificationAuthorization::notDetermined) {
        m_status = NotificationAuthorization::authorized;
        // Undone when it could not be kept, so a later request tries again. Within a batch
        // commit() reports true at once and the new status stands.
        if (!commit())
            m_status = NotificationAuthorization::notDetermined;
        else
            notifyChanged();
    }
    return m_status;
}

QList<NotificationRequest> NotificationCenter::pendingRequests() const
{
    ensureLoaded();
    note(QStringLiteral("pending"));
    QList<NotificationRequest> out;
    out.reserve(qsizetype(m_index.byTicket.size()));
    for (const auto &[ticket, p] : m_index.byTicket)
        out.append(p.request);
    return out;
}

QStringList NotificationCenter::pendingIdentifiers() const
{
    ensureLoaded();
    note(QStringLiteral("pending"));
    QStringList out;
    out.reserve(qsizetype(m_index.byTicket.size()));
    for (const auto &[ticket, p] : m_index.byTicket)
        out.append(p.request.identifier);
    return out;
}

QStringList NotificationCenter::pendingIdentifiers(quint64 *after, quint64 through, qsizetype count) const
{
    ensureLoaded();
    note(QStringLiteral("pending"));
    QStringList out;
    // upper_bound starts strictly after the ticket, so reading goes on correctly even if that
    // request has been removed since. With tickets 1, 3, 4 and 7, *after 2, through 4 and count 1,
    // this gives the request of ticket 3 and sets *after to 3. When nothing qualifies, *after
    // stays as it was.
    for (auto it = m_index.byTicket.upper_bound(*after); it != m_index.byTicket.end() && it->first <= through && out.size() < count;
         ++it) {
        out.append(it->second.request.identifier);
        *after = it->first;
    }
    return out;
}

quint64 NotificationCenter::latestTicket() const
{
    ensureLoaded();
    // The last number given out, even if its request has since been removed.
    return m_index.nextTicket - 1;
}

void NotificationCenter::PendingIndex::put(Pending pending)
{
    // Putting back an old request must not lower the counter: with nextTicket 6, a request of
    // ticket 2 leaves it at 6.
    nextTicket = std::max(nextTicket, pending.ticket + 1);
    byIdentifier.insert(pending.request.identifier, pending.ticket);
    if (pending.fireMs)
        byFireTime.emplace(*pending.fireMs, pending.ticket);
    // Copied before the move, so the key does not depend on a moved-from object.
    const quint64 ticket = pending.ticket;
    byTicket.emplace(ticket, std::move(pending));
}

std::optional<NotificationCenter::Pending> NotificationCenter::PendingIndex::take(const QString &identifier)
{
    const auto id = byIdentifier.constFind(identifier);
    if (id == byIdentifier.constEnd())
        return std::nullopt;
    // The ticket is read through the hash iterator, so this look-up has to come before the erase
    // below.
    const auto it = byTicket.find(*id);
    byIdentifier.erase(id);
    Pending out = std::move(it->second);
    byTicket.erase(it);
    if (out.fireMs)
        byFireTime.erase({*out.fireMs, out.ticket});
    return out;
}

void NotificationCenter::put(Pending pending) { m_index.put(std::move(pending)); }

std::optional<NotificationCenter::Pending> NotificationCenter::take(const QString &identifier)
{
    return m_index.take(identifier);
}

bool NotificationCenter::add(const NotificationRequest &request)
{
    ensureLoaded();
    note(QStringLiteral("add ") + request.identifier);
    if (!accepts(request))
        return false;
    // Taken out before the new one goes in: put() overwrites the identifier's entry, which would
    // leave the old request in the other two look-ups with no way to find it by name.
    std::optional<Pending> replaced = take(request.identifier);
    const quint64 ticket = m_index.nextTicket++;
    put({request, ticket, request.fireMSecs()});
    if (!commit()) {
        // The replaced request returns under its old ticket and so keeps its place in the order.
        // The ticket used for the failed add is not given again.
        take(request.identifier);
        if (replaced)
            put(std::move(*replaced));
        return false;
    }
    notifyChanged();
    return true;
}

void NotificationCenter::remove(const QStringList &identifiers)
{
    ensureLoaded();
    note(QStringLiteral("remove ") + identifiers.join(QLatin1Char(',')));
    std::vector<Pending> removed;
    for (const QString &id : identifiers)
        if (std::optional<Pending> p = take(id))
            removed.push_back(std::move(*p));
    // Nothing was pending under these names: no write and no signal.
    if (removed.empty())
        return;
    if (!commit()) {
        for (Pending &p : removed)
            put(std::move(p));
        return;
    }
    notifyChanged();
}

void NotificationCenter::visitByFireTime(const std::function<bool(const Pending &)> &visit) const
{
    // Pairs sort by time and then by ticket, which settles ties. The visitor must not add or
    // remove requests, as that could invalidate the iterator in use here.
    for (const auto &[ms, ticket] : m_index.byFireTime)
        if (!visit(m_index.byTicket.at(ticket)))
            return;
}

NotificationCenter::Batch::Batch(NotificationCenter &center) : m_center(&center)
{
    ++center.m_batchDepth;
}

NotificationCenter::Batch::~Batch()
{
    if (m_center)
        m_center->endBatch();
}

void NotificationCenter::endBatch()
{
    // An inner batch ends nothing; with two nested, the depth goes from 2 to 1 and returns here.
    if (--m_batchDepth > 0)
        return;
    if (m_batchDirty) {
        // Both flags are cleared before the call they stand for, so a change made by a listener
        // during changed() is recorded afresh and not wiped afterwards.
        m_batchDirty = false;
        // What could not be kept stays in memory for this run; the next change
        // tries again.
        persistLater();
    }
    if (m_batchChanged) {
        m_batchChanged = false;
        emit changed();
    }
}

bool NotificationCenter::commit()
{
    if (m_batchDepth > 0) {
        m_batchDirty = true;
        // Reported as kept, so callers in a batch do not roll back.
        return true;
    }
    return persist();
}

void NotificationCenter::commitLater()
{
    if (m_batchDepth > 0)
        m_batchDirty = true;
    else
        persistLater();
}

void NotificationCenter::notifyChanged()
{
    if (m_batchDepth > 0)
        m_batchChanged = true;
    else
        emit changed();
}

NotificationCenter::PendingIndex NotificationCenter::indexOf(const QList<NotificationRequest> &pending,
                                                             const std::vector<std::optional<qint64>> *fireMs,
                                                             quint64 firstTicket)
{
    PendingIndex index(firstTicket);
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const NotificationRequest &r = pending[i];
        // A duplicate takes the later place: a, b, a from ticket 1 leaves b with 2 and a with 3.
        index.take(r.identifier);
        std::optional<qint64> ms;
        // A list shorter than the requests is allowed; the fire times it lacks are worked out
        // here.
        if (fireMs && std::size_t(i) < fireMs->size())
            ms = (*fireMs)[std::size_t(i)];
        else
            ms = r.fireMSecs();
        index.put({r, index.nextTicket, ms});
    }
    return index;
}

void NotificationCenter::restore(NotificationAuthorization status, const QList<NotificationRequest> &pending,
                                 const std::vector<std::optional<qint64>> *fireMs)
{
    restore(status, indexOf(pending, fireMs, m_index.nextTicket));
}

void NotificationCenter::restore(NotificationAuthorization status, PendingIndex index)
{
    m_status = status;
    // True when the index was numbered without regard to this centre: one starting at 1, while the
    // next ticket here is 7, is numbered again from 7 in the same order. Otherwise a ticket held
    // from before could match a different request.
    if (index.firstTicket < m_index.nextTicket) {
        // A ticket is never given twice: numbered on from the last one given.
        QList<NotificationRequest> requests;
        std::vector<std::optional<qint64>> fireMs;
        for (const auto &[ticket, p] : index.byTicket) {
            requests.append(p.request);
            fireMs.push_back(p.fireMs);
        }
        index = indexOf(requests, &fireMs, m_index.nextTicket);
    }
    m_index = std::move(index);
    notifyChanged();
}

void NotificationCenter::setAuthorization(NotificationAuthorization status)
{
    // Unlike requestAuthorization(), this also replaces a status already decided.
    m_status = status;
    commit();
    notifyChanged();
}

void NotificationCenter::removeDelivered(quint64 ticket)
{
    // Looked up by ticket, not by name: if ticket 4 was shown and its identifier was added again
    // as 9, 4 is not found and 9 stays pending.
    const auto it = m_index.byTicket.find(ticket);
    if (it == m_index.byTicket.end())
        return; // replaced or removed meanwhile: the newer request stays
    take(it->second.request.identifier);
    // Shown once in this run even when the file keeps it (it then comes
    // again at the next start rather than every minute now).
    commitLater();
    notifyChanged();
}

void NotificationCenter::refire()
{
    ensureLoaded();
    // Built anew because the fire time is part of the set's sort key and cannot be changed in
    // place. Tickets stay, so the order added does too.
    m_index.byFireTime.clear();
    for (auto &[ticket, p] : m_index.byTicket) {
        p.fireMs = p.request.fireMSecs();
        if (p.fireMs)
            m_index.byFireTime.emplace(*p.fireMs, ticket);
    }
}

NotificationCenter &NotificationCenter::shared()
{
    if (g_shared)
        return *g_shared;
    // Made on the first call with no centre installed, then kept for the rest of the run with
    // whatever was added to it.
    static InMemoryNotificationCenter fallback;
    return fallback;
}

void NotificationCenter::setShared(NotificationCenter *center) { g_shared = center; }

InMemoryNotificationCenter::InMemoryNotificationCenter(QObject *parent) : NotificationCenter(parent) {}

} // namespace dulvo
