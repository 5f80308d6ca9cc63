#pragma once

// Logging a planned job as done: the sheet's values, prefilled from the plan.
// TodoLogAsDoneService writes the record from them.

#include "Models/Decimal.h"
#include "Models/Enums.h"

#include <QDateTime>
#include <QString>

namespace dulvo {

class PlannedMaintenance;
class Vehicle;

struct TodoLogAsDoneDraft {
    QDateTime date;
    qint64 mileage = 0;
    QString description;
    Decimal cost;
    QString currency = QStringLiteral("GBP");
    PerformedBy performedBy = PerformedBy::diy;
    QString workshopName;

    // Now, the larger of the vehicle's mileage and the plan's due mileage, the
    // plan's cost, currency, performer, workshop and title.
    static TodoLogAsDoneDraft forPlan(const Vehicle &vehicle, const PlannedMaintenance &plan);

    // A mileage of 0 or above.
    bool isValid() const { return mileage >= 0; }

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const TodoLogAsDoneDraft &, const TodoLogAsDoneDraft &) = default;
};

} // namespace dulvo
