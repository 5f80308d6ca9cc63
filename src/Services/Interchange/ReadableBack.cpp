/*
 * Gathers, as lines of text, the values that bounds::recordProblems() finds in a vehicle and its
 * records, and turns such a list into one message. checkAll() walks the record lists and hands
 * each record to checkCarried(), which adds the part usages; every path ends in checkWithin(),
 * which puts the holder's name before each line. Lines are appended to the caller's list, so the
 * results of several calls add up and nothing is cleared.
 */
#include "Services/Interchange/ReadableBack.h"

#include "Models/FieldBounds.h"
#include "Models/RecordTypes.h"

#include <algorithm>

namespace dulvo::readback {

namespace {

// Each problem of `record`, after the names of what holds it; `within` is
// made only when there is one, as names cost a date's formatting.
template <class Within> void checkWithin(const Record &record, Within within, QStringList &problems)
{
    const QStringList found = bounds::recordProblems(record);
    if (found.isEmpty())
        return;
    const QString prefix = within();
    for (const QString &problem : found)
        problems.append(prefix.isEmpty() ? problem : prefix + QStringLiteral(", ") + problem);
}

} // namespace

void check(const Record &record, const Vehicle &vehicle, QStringList &problems)
{
    // Compared by address: only when the vehicle is passed as both arguments does the prefix stay
    // empty.
    checkWithin(record, [&] { return &record == &vehicle ? QString() : bounds::recordName(vehicle); }, problems);
}

void checkCarried(const Record &record, const Vehicle &vehicle, QStringList &problems)
{
    check(record, vehicle, problems);
    const auto usages = [&](const std::vector<InventoryUsage *> &all, bool looseOnly) {
        QString within; // made for the first usage named
        for (const InventoryUsage *u : all) {
            // A usage tied to a maintenance record is checked through that record, so taking it
            // here too would list the same value twice in checkAll().
            if (looseOnly && u->maintenanceEvent())
                continue;
            checkWithin(*u, [&] {
                if (within.isEmpty())
                    within = bounds::recordName(vehicle) + QStringLiteral(", ") + bounds::recordName(record);
                return within;
            }, problems);
        }
    };
    // The casts rely on recordType() matching the object's class.
    if (record.recordType() == RecordType::MaintenanceEvent)
        usages(static_cast<const MaintenanceEvent &>(record).usages(), false);
    else if (record.recordType() == RecordType::InventoryItem)
        usages(static_cast<const InventoryItem &>(record).usages(), true);
}

void checkAll(const Vehicle &vehicle, QStringList &problems)
{
    check(vehicle, vehicle, problems);
    const auto each = [&](const auto &records) {
        for (const Record *r : records)
            checkCarried(*r, vehicle, problems);
    };
    // The order of these lists is the order of the lines, and so decides which problems message()
    // names when there are more than it shows.
    each(vehicle.diagnosticReadings());
    each(vehicle.obdSessions());
    each(vehicle.fuelEntries());
    each(vehicle.maintenanceEvents());
    each(vehicle.complianceRecords());
    each(vehicle.inventoryItems());
    each(vehicle.shoppingListItems());
    each(vehicle.plannedMaintenance());
}

QString message(const QStringList &problems, const QString &what, const QString &whatOfMany, const QString &again)
{
    if (problems.size() == 1)
        return QStringLiteral("%1. %2: correct the value in its editor (or delete the record), then %3.")
            .arg(problems.front(), what, again);
    // With 12 problems, 10 get a line each and the list ends "and 2 more."
    const qsizetype named = std::min<qsizetype>(problems.size(), kNamedProblems);
    QString list;
    for (qsizetype i = 0; i < named; ++i)
        list += QStringLiteral("\n\u2022 ") + problems[i];
    if (problems.size() > named)
        list += QStringLiteral("\nand %1 more.").arg(bounds::groupedInteger(problems.size() - named));
    // One arg() call fills all four places at once, so a "%1" inside a record's name is not taken
    // for a place to fill.
    return QStringLiteral("%1 values %2: correct each in its editor (or delete the record), then %3.%4")
        .arg(bounds::groupedInteger(problems.size()), whatOfMany, again, list);
}

} // namespace dulvo::readback
