/*
 * Holds the values of a planned maintenance job while it is edited. Optional values stay in the
 * draft even when switched off, and the saved...() methods turn them into what is to be stored.
 * problem() checks the due mileage and workshop through those same methods, so a hidden value
 * cannot make the plan invalid.
 */
#include "Services/Planning/PlannedMaintenanceDraft.h"

#include "Services/Common/ValueBounds.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"
#include "Services/Maintenance/MaintenanceRecordDraft.h"
#include "Services/Settings/AppSettings.h"

namespace dulvo {

PlannedMaintenanceDraft PlannedMaintenanceDraft::forNewPlan(const Vehicle &vehicle, const DefaultsStore &defaults)
{
    PlannedMaintenanceDraft d;
    d.dueDate = Clock::now().addDays(30);
    // A vehicle at 42000 starts with a proposed due mileage of 43000.
    d.dueMileage = vehicle.mileage() + 1000;
    d.currency = AppSettings::storedDefaultCurrency(defaults);
    return d;
}

PlannedMaintenanceDraft PlannedMaintenanceDraft::forPlan(const PlannedMaintenance &plan)
{
    PlannedMaintenanceDraft d;
    d.title = plan.title();
    d.category = plan.category();
    d.priority = plan.priority();
    d.hasDueDate = plan.dueDate().has_value();
    // A plan without a due date still gets one 30 days ahead, ready if the user switches it on;
    // while hasDueDate is off, savedDueDate() returns nothing.
    d.dueDate = plan.dueDate().value_or(Clock::now().addDays(30));
    // Zero stands for no due mileage, matching what savedDueMileage() returns when the switch is
    // off.
    d.hasDueMileage = plan.dueMileage() > 0;
    d.dueMileage = plan.dueMileage();
    d.estimatedCost = plan.estimatedCost();
    d.currency = plan.currency();
    d.performedBy = plan.performedBy();
    d.workshopName = plan.workshopName();
    d.jobs = plan.jobs();
    d.notes = plan.notes();
    return d;
}

std::optional<DraftProblem> PlannedMaintenanceDraft::problem() const
{
    // Tests the trimmed title, so one made of spaces counts as missing.
    if (savedTitle().isEmpty())
        return DraftProblem{QStringLiteral("Title: Enter a title"), {}};
    // A switched-off due mileage and the workshop of a DIY job are not saved.
    bounds::Check check;
    check.text("Title", title).mileage("Due mileage", savedDueMileage())
        .number("Estimated cost", estimatedCost, bounds::kAmount).text("Currency", currency)
        .text("Workshop", savedWorkshopName()).texts("Jobs", jobs).text("Notes", notes, bounds::kLongText);
    if (!check.ok())
        return DraftProblem{check.problem(), {}};
    return std::nullopt;
}

void PlannedMaintenanceDraft::appendJobs(const QStringList &names)
{
    for (const QString &name : names)
        if (!jobs.contains(name, Qt::CaseSensitive))
            jobs << name;
}

void PlannedMaintenanceDraft::removeJob(const QString &name) { jobs.removeAll(name); }

QString PlannedMaintenanceDraft::savedTitle() const { return trimmedHorizontally(title); }

std::optional<QDateTime> PlannedMaintenanceDraft::savedDueDate() const
{
    return hasDueDate ? std::optional<QDateTime>(dueDate) : std::nullopt;
}

qint64 PlannedMaintenanceDraft::savedDueMileage() const { return hasDueMileage ? dueMileage : 0; }

QString PlannedMaintenanceDraft::savedWorkshopName() const
{
    // The name stays in the draft, so switching to DIY and back to garage brings it back.
    return performedBy == PerformedBy::garage ? workshopName : QString();
}

// Covers this vehicle alone and keeps the order in which it lists its events, without sorting by
// date.
QStringList plannedJobHistory(const Vehicle &vehicle)
{
    QStringList out;
    for (const MaintenanceEvent *event : vehicle.maintenanceEvents())
        for (const QString &name : event->effectiveJobs())
            if (!out.contains(name, Qt::CaseSensitive))
                out << name;
    return out;
}

} // namespace dulvo
