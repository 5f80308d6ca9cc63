#include "Services/Compliance/ComplianceNotifier.h"

#include "Models/EnumLabels.h"
#include "Models/Records.h"
#include "Platform/Clock.h"
#include "Platform/NotificationCenter.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/TextRules.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace dulvo {

namespace {

const QString kExpiryPrefix = QStringLiteral("compliance-");
const QString kPaymentPrefix = QStringLiteral("compliance-payment-");
const QString kSeparator = QStringLiteral(" \u00B7 ");
constexpr qint64 kDefaultPaymentReminderDays = 3;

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
                   + asCurrency(record.installmentAmount(), record.currency(), 2, 2)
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
    return trimmedHorizontally(vehicle.make() + QLatin1Char(' ') + vehicle.model());
}

QDateTime ComplianceNotifier::fireDate(const QDate &referenceDay, qint64 days, const QDateTime &now)
{
    // Restored or synced data may hold a negative count; it counts as none.
    // A count beyond any calendar (a thousand years and more) is only "long ago".
    days = std::clamp<qint64>(days, 0, 400'000);
    QDate base = referenceDay.addDays(-days);
    if (!base.isValid())
        base = referenceDay;
    QDateTime fire(base, QTime(9, 0), Clock::timeZone());
    if (!fire.isValid())
        fire = Clock::startOfDay(base);
    if (!(fire > now))
        fire = now.addSecs(60);
    return fire;
}

void ComplianceNotifier::schedule(NotificationCenter &center, const ComplianceRecord &record,
                                  const Vehicle &vehicle)
{
    const QDateTime now = Clock::now();
    NotificationCenter::Batch batch(center); // the record's changes are kept in one write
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
    const NotificationAuthorization status = center.authorizationStatus();
    if (status != NotificationAuthorization::authorized && status != NotificationAuthorization::provisional)
        return;
    NotificationCenter::Batch batch(center);

    QSet<QString> wanted;
    for (const QUuid &id : recordIDs(vehicles)) {
        wanted.insert(identifier(id));
        wanted.insert(paymentIdentifier(id));
    }
    QStringList stale;
    for (const NotificationRequest &r : center.pendingRequests())
        if ((r.identifier.startsWith(kExpiryPrefix) || r.identifier.startsWith(kPaymentPrefix))
            && !wanted.contains(r.identifier))
            stale << r.identifier;
    if (!stale.isEmpty())
        center.remove(stale);

    for (const Vehicle *vehicle : vehicles)
        for (const ComplianceRecord *record : vehicle->complianceRecords())
            schedule(center, *record, *vehicle);
}

void ComplianceNotifier::cancel(NotificationCenter &center, const ComplianceRecord &record)
{
    center.remove({identifier(record.id()), paymentIdentifier(record.id())});
}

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
