#pragma once

// Everything the dashboard of one vehicle shows, computed in one go from the
// vehicle's records and the clock: the figures and finished texts of every
// card, and the inputs they were computed from. The dashboard page computes
// it again when those inputs change (a record it reads, or the clock passing
// the moment one of its time-based figures changes: the local date, a day of
// ownership, a record's day or month count) and hands it to its cards;
// nothing here is stored.
//
//     if (!content.isCurrentFor(vehicle))
//         content = DashboardContent::compute(vehicle);
//     timer.start(Clock::now().msecsTo(content.inputs.changesAt));

#include "Services/Dashboard/CategoryBreakdown.h"
#include "Services/Dashboard/DashboardRows.h"
#include "Services/Dashboard/HealthWidgetData.h"
#include "Services/Dashboard/RecentActivity.h"
#include "Services/Dashboard/SpendingFigures.h"
#include "Services/Dashboard/UpcomingRenewals.h"
#include "Services/Health/HealthCalculator.h"

#include <QDate>
#include <QDateTime>

#include <cstddef>
#include <vector>

namespace dulvo {

class Record;
class Vehicle;

// What a dashboard was computed from.
struct DashboardInputs {
    // The identities and revisions of the records the dashboard reads: the
    // vehicle, its maintenance records with their parts used and those
    // parts' items, fill-ups, compliance records, inventory items, readings
    // and OBD sessions. Every stored write gives a record a revision no other
    // record has had, so this changes exactly when one of them does
    // (rollbacks included).
    std::size_t records = 0;
    // The moment the figures were computed at, and the first moment after it
    // at which the clock alone changes one of them: the earliest of what each
    // time-based figure says of its own next change (the next local midnight
    // for the years, the renewals' days and the documents' days to expiry; a
    // day of ownership; a day or month count of the health report).
    QDateTime computedAt;
    QDateTime changesAt;

    // The fingerprint of the records the dashboard of `vehicle` reads.
    static std::size_t recordsOf(const Vehicle &vehicle);
    // Whether a write to `record` (a field, or one of its collections) may
    // change what `vehicle`'s dashboard reads: it is one of the records the
    // fingerprint covers. Looks at the record and its owners alone, so a
    // page that follows the store's change signals knows at once, whatever
    // the number of the vehicle's records.
    static bool concerns(const Record &record, const Vehicle &vehicle);
    // The first moment after `now` at which the clock alone changes the
    // figures of `vehicle`'s dashboard.
    static QDateTime nextClockChange(const Vehicle &vehicle, const QDateTime &now);

};

struct DashboardContent {
    // Spending header, vehicle snapshot and fuel card.
    SpendingFigures spending;
    // The health report behind the health card.
    HealthReport health;
    // Booked garage appointments, earliest first (at most four).
    std::vector<DashboardRow> appointments;
    // Maintenance by category: the largest six.
    std::vector<CategoryBreakdownRow> categories;
    // The health card (from `health`) and the diagnostics card.
    HealthCardContent healthCard;
    DiagnosticsCardContent diagnostics;
    // Upcoming renewals: the expired lines, then the upcoming ones.
    std::vector<RenewalRow> renewals;
    // Inventory alerts, or when there is none the item count and value.
    std::vector<DashboardRow> inventoryAlerts;
    std::vector<DashboardStat> inventorySummary;
    // Recent activity, newest first (at most six).
    std::vector<RecentItem> recent;
    // What all of the above was computed from.
    DashboardInputs inputs;

    // On a worker's read that is given up (its page has gone), it stops
    // between its steps, each a walk over the vehicle's records
    // (StoreReadConnection::stopIfGivenUp).
    static DashboardContent compute(const Vehicle &vehicle);
    // Computing again now would give the same figures: no record it reads
    // has changed, and the clock lies between computedAt and changesAt.
    // It reads every record the fingerprint covers.
    bool isCurrentFor(const Vehicle &vehicle) const;
    // The clock's half of it: `now` lies between computedAt and changesAt.
    bool isCurrentAt(const QDateTime &now) const;
};

} // namespace dulvo
