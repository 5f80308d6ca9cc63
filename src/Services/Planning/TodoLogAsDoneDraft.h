#pragma once

// Logging a planned job as done: the sheet's values (prefilled from the plan)
// and the service that writes the completed maintenance record from them,
// marks the plan done and links it to the record, raises the vehicle's
// mileage when the entry is higher and stamps the vehicle, all in one unit of
// work. A plan already done is refused, so a stale sheet or a second press
// never makes a second record; a failed save leaves nothing behind, so a
// retry applies once.

#include "Models/Decimal.h"
#include "Models/Enums.h"

#include <QDateTime>
#include <QString>

namespace dulvo {

class MaintenanceEvent;
class ModelContext;
class PlannedMaintenance;
class Vehicle;

struct PlanLogDraft {
    QDateTime date;
    qint64 mileage = 0;
    QString description;
    Decimal cost;
    QString currency = QStringLiteral("GBP");
    PerformedBy performedBy = PerformedBy::diy;
    QString workshopName;

    // Now, the larger of the vehicle's mileage and the plan's due mileage, the
    // plan's cost, currency, performer, workshop and title.
    static PlanLogDraft forPlan(const Vehicle &vehicle, const PlannedMaintenance &plan);

    // A mileage of 0 or above.
    bool canLog() const { return mileage >= 0; }

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const PlanLogDraft &, const PlanLogDraft &) = default;
};

struct PlanLogService {
    PlanLogService() = delete;

    // Writes the record (the plan's category, jobs and notes; the plan's title
    // when the description is empty), marks the plan done and links it, and
    // saves. Throws UserError when the plan is done or deleted or the mileage
    // is negative, StoreError when the save fails (nothing is kept then).
    static MaintenanceEvent *logAsDone(ModelContext &ctx, Vehicle &vehicle, PlannedMaintenance &plan,
                                       const PlanLogDraft &draft);
};

} // namespace dulvo
