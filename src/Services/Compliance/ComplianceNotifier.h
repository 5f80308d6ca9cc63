#pragma once

// Local reminders of compliance records: an expiry reminder some days before
// a record expires, and, for records paid in monthly or quarterly
// instalments, a payment reminder some days before the next instalment. Both
// come at 09:00 local time on their day; one whose time has already passed
// comes at the start of the next minute.
//
// Requests are found by identifier: "compliance-" or "compliance-payment-"
// followed by the record's identifier. The notification centre's pending
// list is the only state; the notifier keeps none. Failures of the centre are
// absorbed: nothing here reports or throws.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <vector>

namespace dulvo {

class ComplianceRecord;
class NotificationCenter;
class Vehicle;

struct ComplianceNotifier {
    ComplianceNotifier() = delete;

    // Replaces the record's expiry reminder and then its payment reminder.
    // A record whose expiry has passed loses both.
    static void schedule(NotificationCenter &center, const ComplianceRecord &record,
                         const Vehicle &vehicle);
    // Unless notifications are authorised (or provisional), does nothing.
    // Otherwise removes the compliance requests of records that are not in
    // `vehicles` any more and schedules every record of them, in order.
    static void syncAll(NotificationCenter &center, const std::vector<Vehicle *> &vehicles);
    // Removes both requests of the record, in one call.
    static void cancel(NotificationCenter &center, const ComplianceRecord &record);
    // Removes both requests of each record (records already gone from the
    // store, by identifier), in one call.
    static void cancel(NotificationCenter &center, const QList<QUuid> &recordIDs);

    // The identifiers of the compliance records of these vehicles.
    static QList<QUuid> recordIDs(const std::vector<Vehicle *> &vehicles);

    static QString identifier(const QUuid &recordID);
    static QString paymentIdentifier(const QUuid &recordID);

    // 09:00 on the day `days` calendar days before `referenceDay` (a negative
    // count counts as zero); when that is not later than `now`, `now` plus
    // one minute.
    static QDateTime fireDate(const QDate &referenceDay, qint64 days, const QDateTime &now);
    // Make and model with surrounding blanks trimmed.
    static QString vehicleName(const Vehicle &vehicle);
};

} // namespace dulvo
