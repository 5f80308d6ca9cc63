// Computed members of the records that read the job catalog and the display
// vocabulary.

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"

#include <cmath>

namespace dulvo {

// Listed jobs win outright: the description is parsed only when there are none.
QStringList MaintenanceEvent::effectiveJobs() const
{
    const QStringList j = jobs();
    if (!j.isEmpty())
        return j;
    return MaintenanceJobCatalog::parseKnownJobs(eventDescription());
}

// Falls back in three steps: the categories of the jobs, then those inferred from the parts used,
// then the stored category, so the result is never empty.
std::vector<MaintenanceCategory> MaintenanceEvent::derivedCategories() const
{
    std::vector<MaintenanceCategory> fromJobs = MaintenanceJobCatalog::categories(effectiveJobs());
    if (!fromJobs.empty())
        return fromJobs;
    std::vector<MaintenanceCategory> fromParts;
    for (InventoryUsage *u : usages()) {
        InventoryItem *item = u->item();
        if (!item)
            continue;
        const MaintenanceCategory c =
            MaintenanceJobCatalog::inferMaintenance(item->name(), item->partNumber(), item->category()).category;
        // Kept out so that an event whose parts infer nothing but other still reaches the stored
        // category below.
        if (c == MaintenanceCategory::other)
            continue;
        if (std::find(fromParts.begin(), fromParts.end(), c) == fromParts.end())
            fromParts.push_back(c);
    }
    if (!fromParts.empty())
        return fromParts;
    return {category()};
}

HealthJobTags MaintenanceEvent::healthTags() const
{
    HealthJobTags tags;
    // An event in any status but completed yields empty tags, whatever its jobs and parts.
    if (status() != MaintenanceEventStatus::completed)
        return tags;
    for (const QString &job : effectiveJobs())
        tags |= MaintenanceJobCatalog::tagsForJob(job);
    // Parts add to the tags of the jobs here, rather than standing in for them as in
    // derivedCategories().
    for (InventoryUsage *u : usages())
        if (InventoryItem *item = u->item())
            tags |= MaintenanceJobCatalog::tagsForItem(item->name(), item->partNumber(), item->category());
    return tags;
}

QString DiagnosticReading::displayValue() const
{
    if (kind() == DiagnosticReadingKind::lampCheck)
        return label(status());
    const auto v = value();
    // Missing, NaN and infinite values show a dash without a unit.
    if (!v || !std::isfinite(*v))
        return QStringLiteral("-");
    // At most two decimals, without trailing zeros: 2.3456 becomes 234.56, then 235, then 2.35,
    // while 2.5 stays 2.5.
    const double rounded = std::round(*v * 100.0) / 100.0;
    const QString number = Clock::locale().toString(rounded, 'f', QLocale::FloatingPointShortest);
    return number + QLatin1Char(' ') + label(unit());
}

QString DiagnosticReading::displayContext() const
{
    const QString where = label(component());
    const auto c = condition();
    if (!c || *c == DiagnosticCondition::unspecified)
        return where;
    return where + QStringLiteral(" - ") + label(*c);
}

QString OBDSession::displayTitle() const
{
    const QString v = vin();
    // Without a VIN the adapter stands alone, with no dangling separator.
    if (v.isEmpty())
        return label(adapter());
    return label(adapter()) + QStringLiteral(" - ") + v;
}

} // namespace dulvo
