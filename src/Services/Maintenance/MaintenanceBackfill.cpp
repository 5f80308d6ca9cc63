#include "Services/Maintenance/MaintenanceBackfill.h"

#include "Models/LongWrite.h"
#include "Models/MaintenanceJobCatalog.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Common/TextRules.h"

#include <algorithm>
#include <memory>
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

// Repairs the qualifying records on a connection of its own and commits them:
// what the context then takes in. Throws StoreError, or JobCancelled at the
// record after `control` was cancelled (the app quits); nothing is stored then.
StoreChanges repairStore(const QString &storePath, const JobControl *control = nullptr)
{
    LongWrite write(storePath);
    ModelContext &context = write.context();
    std::vector<std::pair<RecordType, qint64>> rewritten;
    for (MaintenanceEvent *event : context.fetch<MaintenanceEvent>()) {
        if (control)
            control->checkpoint();
        if (!isBlank(event->eventDescription()) || event->usages().empty())
            continue;
        repair(*event);
        rewritten.emplace_back(RecordType::MaintenanceEvent, event->storeKey());
        write.writePieceIfDue();
    }
    return write.commit(std::move(rewritten));
}

// On the context's thread, once the repair is committed.
void finish(ModelContext &context, DefaultsStore &defaults, const StoreChanges &changes)
{
    defaults.setInteger(MaintenanceBackfill::markerKey(), MaintenanceBackfill::currentVersion);
    try {
        context.takeIn(changes);
    } catch (const StoreError &e) {
        // Stored all the same; the records show as repaired once read again.
        qWarning("The repaired maintenance records could not be taken in: %s", e.what());
    }
}

bool isDue(const DefaultsStore &defaults)
{
    return defaults.integer(MaintenanceBackfill::markerKey()).value_or(0) <= 1;
}

} // namespace

void MaintenanceBackfill::run(ModelContext &context, DefaultsStore &defaults)
{
    if (!isDue(defaults) || !context.container())
        return;
    StoreChanges changes;
    try {
        changes = repairStore(context.container()->path());
    } catch (const StoreError &) {
        // Nothing to show at start-up; the marker stays unwritten so the next
        // start repeats the repair on the restored records.
        return;
    }
    finish(context, defaults, changes);
}

void MaintenanceBackfill::start(ModelContext &context, DefaultsStore &defaults, std::function<void()> done)
{
    if (!isDue(defaults) || !context.container()) {
        done();
        return;
    }
    auto changes = std::make_shared<StoreChanges>();
    auto *job = new BackgroundJob(&context);
    QObject::connect(job, &BackgroundJob::finished, &context,
                     [job, changes, &context, &defaults, done = std::move(done)] {
                         // A failed repair stays unmarked, so the next start tries again.
                         if (job->succeeded())
                             finish(context, defaults, *changes);
                         job->deleteLater();
                         done();
                     });
    job->start([path = context.container()->path(), changes](JobControl &control) {
        *changes = repairStore(path, &control);
    });
}

} // namespace dulvo
