#include "Services/Maintenance/MaintenanceBackfill.h"

#include "Models/MaintenanceJobCatalog.h"
#include "Models/ModelContext.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/TextRules.h"
#include "Services/Common/UnitOfWork.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dulvo {

QString MaintenanceBackfill::markerKey() { return QStringLiteral("dulvo.maintenanceBackfillVersion"); }

namespace {

// Writes into a record the jobs its parts stand for and, when a part points
// to a category other than "other", the most frequent such category.
void repair(MaintenanceEvent &event)
{
    QStringList jobs;
    // Counts per category in the order first met, so a tie goes to the
    // category seen first.
    std::vector<std::pair<MaintenanceCategory, int>> counts;

    for (const InventoryUsage *usage : event.usages()) {
        const InventoryItem *item = usage->item();
        if (!item)
            continue;
        const MaintenanceInference inferred =
            MaintenanceJobCatalog::inferMaintenance(item->name(), item->partNumber(), item->category());
        for (const QString &job : inferred.jobs)
            if (!jobs.contains(job))
                jobs.append(job);
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto &c) { return c.first == inferred.category; });
        if (it == counts.end())
            counts.emplace_back(inferred.category, 1);
        else
            ++it->second;
    }

    // "other" never wins; without another category the record keeps its own.
    const std::pair<MaintenanceCategory, int> *best = nullptr;
    for (const auto &c : counts)
        if (c.first != MaintenanceCategory::other && (!best || c.second > best->second))
            best = &c;

    event.setJobs(jobs);
    if (best)
        event.setCategory(best->first);
}

} // namespace

void MaintenanceBackfill::run(ModelContext &context, DefaultsStore &defaults)
{
    if (defaults.integer(markerKey()).value_or(0) > 1)
        return;

    try {
        UnitOfWork::run(context, [&] {
            for (MaintenanceEvent *event : context.fetch<MaintenanceEvent>()) {
                if (!isBlank(event->eventDescription()) || event->usages().empty())
                    continue;
                repair(*event);
            }
        });
    } catch (const StoreError &) {
        // Nothing to show at start-up; the marker stays unwritten so the next
        // start repeats the repair on the restored records.
        return;
    }
    defaults.setInteger(markerKey(), currentVersion);
}

} // namespace dulvo
