#pragma once

// Logging a planned job as done: the sheet's values, prefilled from the plan.
// TodoLogAsDoneService writes the record from them.

#include "Models/Decimal.h"
#include "Models/Enums.h"
#include "Services/Common/DraftProblem.h"

#include <QDateTime>
#include <QString>

#include <optional>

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

    // The places of the cost: a maintenance record's, the currency's digits
    // (two for pounds, three for Bahraini dinars, none for yen), so the
    // maintenance editor shows what was logged as it was logged.
    int costPlaces() const;

    // Now, the larger of the vehicle's mileage and the plan's due mileage, the
    // plan's estimated cost in its currency's digits (the estimate may hold
    // more places than a record's cost), its currency, performer, workshop
    // and title.
    static TodoLogAsDoneDraft forPlan(const Vehicle &vehicle, const PlannedMaintenance &plan);

    // A mileage, a cost of at most costPlaces() places not below zero, and texts
    // within the bounds of the maintenance record they make
    // (Models/FieldBounds.h); a DIY entry's workshop takes no part.
    bool isValid() const { return !problem(); }
    // The first rule the values break, naming its field; none when valid.
    std::optional<DraftProblem> problem() const;

    // The workshop the record keeps: none for a DIY job.
    QString savedWorkshopName() const;

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const TodoLogAsDoneDraft &, const TodoLogAsDoneDraft &) = default;
};

} // namespace dulvo
