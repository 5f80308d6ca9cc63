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

#include "Platform/NotificationCenter.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <optional>
#include <vector>

namespace dulvo {

class ComplianceRecord;
class Vehicle;

namespace ComplianceNotifier {

// Replaces the record's expiry reminder and then its payment reminder.
// A record whose expiry has passed loses both.
void schedule(NotificationCenter &center, const ComplianceRecord &record,
              const Vehicle &vehicle);
// Unless notifications are authorised (or provisional), does nothing.
// Otherwise removes the compliance requests of records that are not in
// `vehicles` any more and schedules every record of them, in order. The
// changes are kept in one write of the centre.
void syncAll(NotificationCenter &center, const std::vector<Vehicle *> &vehicles);

// syncAll's work a piece at a time, for a caller whose thread must keep
// answering: each step() does what fits in `budget` (at least one piece:
// one vehicle's records read, a slice of the pending list read, one pending request
// looked at, a few dozen stale ones removed, or one record scheduled) and
// says whether all is done. The centre's batch stays open from the first step to the
// last, so the file is written once. Vehicles and records deleted
// between steps are passed over; the vehicles' context must outlive the
// sync.
class Sync {
public:
    Sync(NotificationCenter &center, std::vector<Vehicle *> vehicles);
    ~Sync();
    Sync(const Sync &) = delete;
    Sync &operator=(const Sync &) = delete;
    bool step(std::chrono::nanoseconds budget);

private:
    enum class Phase { authorization, gather, prune, schedule, done };
    NotificationCenter &m_center;
    std::vector<Vehicle *> m_vehicles;
    std::optional<NotificationCenter::Batch> m_batch;
    Phase m_phase = Phase::authorization;
    std::size_t m_vehicle = 0;
    std::size_t m_record = 0;
    const Vehicle *m_current = nullptr;        // the vehicle being scheduled
    std::vector<ComplianceRecord *> m_records; // its records
    // Whether `id` is the expiry or the payment request of a record in m_wanted.
    bool isWanted(const QString &id) const;
    // The records whose requests stay: identifiers, not their requests' texts,
    // so the set is made and let go of at little cost.
    QSet<QUuid> m_wanted;
    // The requests pending when pruning began (through m_pendingThrough) are
    // read a slice at a time, after ticket m_pendingAfter.
    bool m_pruning = false;
    quint64 m_pendingAfter = 0, m_pendingThrough = 0;
    QStringList m_pending; // the slice read last
    qsizetype m_pendingChecked = 0;
    QStringList m_stale;                  // found so far, removed a few dozen at a time
};
// Removes both requests of the record, in one call.
void cancel(NotificationCenter &center, const ComplianceRecord &record);
// Removes both requests of each record (records already gone from the
// store, by identifier), in one call.
void cancel(NotificationCenter &center, const QList<QUuid> &recordIDs);

// The identifiers of the compliance records of these vehicles.
QList<QUuid> recordIDs(const std::vector<Vehicle *> &vehicles);

QString identifier(const QUuid &recordID);
QString paymentIdentifier(const QUuid &recordID);

// 09:00 on the day `days` calendar days before `referenceDay` (a negative
// count counts as zero); when that is not later than `now`, `now` plus
// one minute.
QDateTime fireDate(const QDate &referenceDay, qint64 days, const QDateTime &now);
// Make and model with surrounding blanks trimmed.
QString vehicleName(const Vehicle &vehicle);

} // namespace ComplianceNotifier

} // namespace dulvo
