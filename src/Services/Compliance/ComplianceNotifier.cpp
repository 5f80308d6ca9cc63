/*
 * Keeps the notification center's reminders in step with the compliance records: one for a
 * record's expiry and, where it is paid in instalments, one for the next payment. Both identifiers
 * are built from the record's id, so a reminder can be found, replaced or cancelled without
 * storing anything in the record. schedule() renews one record's pair; cancel() removes pairs.
 * Sync does the whole collection in short steps: it checks the authorization, gathers the record
 * ids, removes reminders whose record is gone, then schedules record by record. Its position is
 * held in members, so the caller may do other work between steps.
 */
#include "Services/Compliance/ComplianceNotifier.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/NotificationCenter.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/TextRules.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <limits>

namespace dulvo {

namespace {

// This is also the beginning of kPaymentPrefix, so a test for it matches both kinds of reminder.
// Code that tells them apart has to test for the payment prefix first.
const QString kExpiryPrefix = QStringLiteral("compliance-");
const QString kPaymentPrefix = QStringLiteral("compliance-payment-");
const QString kSeparator = QStringLiteral(" \u00B7 ");
// Stands in when the record sets no payment reminder days of its own.
constexpr qint64 kDefaultPaymentReminderDays = 3;

// isWanted() compares identifiers exactly, so this form must stay as it is: with another one, the
// reminders already pending would count as stale.
QString uuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QMap<QString, QString> userInfo(const ComplianceRecord &record, const Vehicle &vehicle)
{
    return {
        {QStringLiteral("recordID"), uuidText(record.id())},
        {QStringLiteral("vehicleID"), uuidText(vehicle.id())},
        {QStringLiteral("type"), rawValue(record.type())},
    };
}

void schedulePaymentReminder(NotificationCenter &center, const ComplianceRecord &record,
                             const Vehicle &vehicle, const QDateTime &now)
{
    const QString id = ComplianceNotifier::paymentIdentifier(record.id());
    // Removed before the checks below, so a record switched to a single payment, or left without a
    // next one, loses its old reminder too.
    center.remove({id});
    const auto schedule = record.paymentSchedule();
    if (!schedule || *schedule == PaymentSchedule::single)
        return;
    const std::optional<QDateTime> payment = record.nextPaymentDate();
    if (!payment)
        return;

    NotificationRequest request;
    request.identifier = id;
    request.title = label(record.type()) + QStringLiteral(" payment due");
    request.body = ComplianceNotifier::vehicleName(vehicle) + kSeparator
                   + asCurrency(record.installmentAmount(), record.currency())
                   + QStringLiteral(" on ") + abbreviatedDate(*payment);
    request.userInfo = userInfo(record, vehicle);
    request.userInfo.insert(QStringLiteral("kind"), QStringLiteral("payment"));
    request.setTrigger(ComplianceNotifier::fireDate(
        Clock::localDate(*payment), record.paymentReminderDays().value_or(kDefaultPaymentReminderDays), now));
    center.add(request); // a failure leaves the record without this reminder
}

} // namespace

QString ComplianceNotifier::identifier(const QUuid &recordID) { return kExpiryPrefix + uuidText(recordID); }

QString ComplianceNotifier::paymentIdentifier(const QUuid &recordID)
{
    return kPaymentPrefix + uuidText(recordID);
}

QString ComplianceNotifier::vehicleName(const Vehicle &vehicle)
{
    // The trimming takes off the space left over when the make or the model is empty.
    return trimmedHorizontally(vehicle.make() + QLatin1Char(' ') + vehicle.model());
}

// Nine in the morning, local time, `days` before the reference day, or a minute from `now` when
// that moment is not ahead. For 10 May and 3 days that is 7 May 09:00; asked on 7 May at 10:00, it
// is 10:01 the same day.
QDateTime ComplianceNotifier::fireDate(const QDate &referenceDay, qint64 days, const QDateTime &now)
{
    // Restored or synced data may hold a negative count; it counts as none.
    // A count beyond any calendar (a thousand years and more) is only "long ago".
    days = std::clamp<qint64>(days, 0, 400'000);
    QDate base = referenceDay.addDays(-days);
    if (!base.isValid())
        base = referenceDay;
    const Clock::LocalMoment nine = Clock::fromLocal(base, QTime(9, 0));
    QDateTime fire = nine.valid() ? nine.dateTime() : Clock::startOfDay(base); // a day skipped: the moment after
    if (!(fire > now))
        fire = now.addSecs(60);
    return fire;
}

void ComplianceNotifier::schedule(NotificationCenter &center, const ComplianceRecord &record,
                                  const Vehicle &vehicle)
{
    // Read once, so that the expiry check and both reminders measure from the same moment.
    const QDateTime now = Clock::now();
    NotificationCenter::Batch batch(center); // the record's changes are kept in one write
    // Comes before the expiry check, so a record that has expired loses its old reminder as well.
    center.remove({identifier(record.id())});
    if (!(record.expiryDate() > now)) {
        // Expired: no instalment reminder either.
        center.remove({paymentIdentifier(record.id())});
        return;
    }
    const QDate expiryDay = Clock::localDate(record.expiryDate());
    const QDateTime fire = fireDate(expiryDay, record.reminderDays(), now);

    // Days left as of the day the reminder comes.
    const qint64 daysLeft = Clock::localDate(fire).daysTo(expiryDay);
    // An expiry on 10 May with a reminder on 7 May reads "(3 days left)"; set up late, on 9 May,
    // it reads "(1 day left)". On the expiry day itself the count is 0 and is left out.
    QString body = vehicleName(vehicle) + kSeparator + QStringLiteral("expires ")
                   + abbreviatedDate(record.expiryDate());
    if (daysLeft >= 1)
        body += QStringLiteral(" (") + formatInteger(daysLeft) + QStringLiteral(" day")
                + (daysLeft == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" left)");

    NotificationRequest request;
    request.identifier = identifier(record.id());
    request.title = label(record.type()) + QStringLiteral(" expires soon");
    request.body = body;
    request.userInfo = userInfo(record, vehicle);
    request.setTrigger(fire);
    center.add(request); // a failure is absorbed; the payment pass runs all the same
    schedulePaymentReminder(center, record, vehicle, now);
}

void ComplianceNotifier::syncAll(NotificationCenter &center, const std::vector<Vehicle *> &vehicles)
{
    // The budget is never used up, so the sync runs to its end here, holding the thread until
    // then.
    Sync sync(center, vehicles);
    while (!sync.step(std::chrono::nanoseconds::max()))
        ;
}

// The vector is the sync's own, but the vehicles are not: they are looked at in later steps, even
// if only to see that they are deleted, so the objects must last as long as the sync is stepped.
ComplianceNotifier::Sync::Sync(NotificationCenter &center, std::vector<Vehicle *> vehicles)
    : m_center(center), m_vehicles(std::move(vehicles))
{
}

ComplianceNotifier::Sync::~Sync() = default;

bool ComplianceNotifier::Sync::isWanted(const QString &id) const
{
    // Cutting off the shorter prefix from a payment identifier would leave "payment-" before the
    // id, which is no UUID. Building the identifier again and comparing it refuses a text that
    // parses to a wanted id but is written differently, such as in lower case.
    const bool payment = id.startsWith(kPaymentPrefix);
    const QUuid record = QUuid::fromString(QStringView(id).mid((payment ? kPaymentPrefix : kExpiryPrefix).size()));
    return !record.isNull() && m_wanted.contains(record)
        && id == (payment ? paymentIdentifier(record) : identifier(record));
}

// Returns true once the sync is finished. The budget is looked at after each small piece of work,
// so even a budget of zero moves the sync on by one piece.
bool ComplianceNotifier::Sync::step(std::chrono::nanoseconds budget)
{
    QElapsedTimer clock;
    clock.start();
    const auto spent = [&] { return std::chrono::nanoseconds(clock.nsecsElapsed()) >= budget; };
    const auto live = [](const Record *r) { return !r->isDeleted(); };
    do {
        switch (m_phase) {
        case Phase::authorization: {
            const NotificationAuthorization status = m_center.authorizationStatus();
            // Without permission the sync ends here and leaves the pending reminders untouched.
            if (status != NotificationAuthorization::authorized && status != NotificationAuthorization::provisional) {
                m_phase = Phase::done;
                break;
            }
            // Stays open across steps until the last record is scheduled.
            m_batch.emplace(m_center);
            m_phase = Phase::gather;
            break;
        }
        case Phase::gather:
            // The wanted identifiers, one vehicle's records read at a time.
            if (m_vehicle == m_vehicles.size()) {
                m_phase = Phase::prune;
                break;
            }
            if (const Vehicle *vehicle = m_vehicles[m_vehicle++]; live(vehicle))
                for (const ComplianceRecord *record : vehicle->complianceRecords())
                    m_wanted.insert(record->id());
            break;
        case Phase::prune: {
            // The pending list is read a few hundred at a time and looked at
            // one request at a time, and the stale ones removed a few dozen at
            // a time: tens of thousands of reminders never hold the thread
            // past the budget.
            constexpr qsizetype kReadAtOnce = 256;
            constexpr qsizetype kRemovedAtOnce = 64;
            // The branches run in order of need: finish the identifiers at hand, read more, and
            // start removing once the reading is over. With 150 stale ones the removals take 64,
            // 64 and 22. The ticket taken first sets where the reading ends.
            if (!m_pruning) {
                m_pruning = true;
                m_pendingAfter = 0;
                m_pendingThrough = m_center.latestTicket();
            } else if (m_pendingChecked < m_pending.size()) {
                const QString &id = m_pending.at(m_pendingChecked++);
                // Reminders without the compliance prefix belong to others and are left alone.
                if (id.startsWith(kExpiryPrefix) && !isWanted(id))
                    m_stale << id;
            } else if (m_pendingAfter < m_pendingThrough) {
                m_pending = m_center.pendingIdentifiers(&m_pendingAfter, m_pendingThrough, kReadAtOnce);
                m_pendingChecked = 0;
                // Without this an empty read could leave the position short of the end, and this
                // branch would repeat.
                if (m_pending.isEmpty())
                    m_pendingAfter = m_pendingThrough; // the rest went meanwhile
            } else if (!m_stale.isEmpty()) {
                const qsizetype n = std::min(kRemovedAtOnce, m_stale.size());
                m_center.remove(m_stale.mid(0, n));
                m_stale.remove(0, n);
            } else {
                m_pruning = false;
                m_pending.clear();
                m_wanted.clear();
                // The vehicles are walked a second time, now to schedule.
                m_vehicle = 0;
                m_phase = Phase::schedule;
            }
            break;
        }
        case Phase::schedule:
            // Also true on the first pass, when both are zero. Vehicles that are deleted or have
            // no records are passed over in the loop below; if none is left, the sync is done.
            if (m_record == m_records.size()) {
                // The next vehicle's records, as its collection holds them now.
                m_records.clear();
                m_record = 0;
                while (m_records.empty() && m_vehicle < m_vehicles.size())
                    if (m_current = m_vehicles[m_vehicle++]; live(m_current))
                        m_records = m_current->complianceRecords();
                if (m_records.empty()) {
                    m_phase = Phase::done;
                    m_batch.reset(); // the one write
                }
                break;
            }
            // Checked again because the caller may have deleted either one between steps, after
            // the list was read.
            if (const ComplianceRecord *record = m_records[m_record++]; live(record) && live(m_current))
                schedule(m_center, *record, *m_current);
            break;
        case Phase::done:
            return true;
        }
    } while (m_phase != Phase::done && !spent());
    return m_phase == Phase::done;
}

void ComplianceNotifier::cancel(NotificationCenter &center, const ComplianceRecord &record)
{
    center.remove({identifier(record.id()), paymentIdentifier(record.id())});
}

// Works from ids alone, so it can still be used once the records are gone, if recordIDs()
// collected them beforehand.
void ComplianceNotifier::cancel(NotificationCenter &center, const QList<QUuid> &recordIDs)
{
    if (recordIDs.isEmpty())
        return;
    QStringList ids;
    for (const QUuid &id : recordIDs)
        ids << identifier(id) << paymentIdentifier(id);
    center.remove(ids);
}

QList<QUuid> ComplianceNotifier::recordIDs(const std::vector<Vehicle *> &vehicles)
{
    QList<QUuid> ids;
    for (const Vehicle *vehicle : vehicles)
        for (const ComplianceRecord *record : vehicle->complianceRecords())
            ids << record->id();
    return ids;
}

} // namespace dulvo
