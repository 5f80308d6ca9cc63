#pragma once

// What the to-do form holds while it is open: every value of the planned job
// being added or changed, with the form's defaults, validity and job list
// rules. PlannedMaintenanceService saves it.

#include "Models/Decimal.h"
#include "Models/Enums.h"
#include "Services/Common/DraftProblem.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace dulvo {

class DefaultsStore;
class PlannedMaintenance;
class Vehicle;

struct PlannedMaintenanceDraft {
    QString title;
    MaintenanceCategory category = MaintenanceCategory::other;
    ShoppingPriority priority = ShoppingPriority::normal;
    bool hasDueDate = false;
    QDateTime dueDate;        // shown while hasDueDate is on
    bool hasDueMileage = false;
    qint64 dueMileage = 0;    // shown while hasDueMileage is on
    Decimal estimatedCost;
    QString currency = QStringLiteral("GBP");
    PerformedBy performedBy = PerformedBy::diy;
    QString workshopName;
    QStringList jobs;
    QString notes;

    // A new plan: due date now + 30 days and due mileage the vehicle's + 1000,
    // both switched off; the stored default currency.
    static PlannedMaintenanceDraft forNewPlan(const Vehicle &vehicle, const DefaultsStore &defaults);
    // The plan's values; a plan without a due date offers now + 30 days, a
    // plan without a due mileage offers its stored value (0).
    static PlannedMaintenanceDraft forPlan(const PlannedMaintenance &plan);

    // The title is not blank (spaces and tabs), and every value Save writes
    // is within its bounds (Models/FieldBounds.h); a switched-off
    // due mileage and a DIY job's workshop take no part.
    bool isValid() const { return !problem(); }
    // The first rule the values break, naming its field; none when valid.
    std::optional<DraftProblem> problem() const;
    // Appends the names not listed yet, in the given order, each once.
    void appendJobs(const QStringList &names);
    // Removes every entry equal to `name`.
    void removeJob(const QString &name);

    // What Save writes.
    QString savedTitle() const;
    std::optional<QDateTime> savedDueDate() const;
    qint64 savedDueMileage() const;
    QString savedWorkshopName() const;

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const PlannedMaintenanceDraft &, const PlannedMaintenanceDraft &) = default;
};

// The distinct job names of the vehicle's maintenance records, in the
// collection's order, first occurrence first (case-sensitive).
QStringList plannedJobHistory(const Vehicle &vehicle);

} // namespace dulvo
