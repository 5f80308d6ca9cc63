#include "Services/Interchange/ReadableBack.h"

#include "Models/FieldBounds.h"
#include "Models/RecordTypes.h"

#include <algorithm>

namespace dulvo::readback {

void check(const Record &record, const Vehicle &vehicle, QStringList &problems)
{
    const QString problem = bounds::recordProblem(record);
    if (problem.isEmpty())
        return;
    problems.append(&record == &vehicle ? problem : bounds::recordName(vehicle) + QStringLiteral(", ") + problem);
}

void checkAll(const Vehicle &vehicle, QStringList &problems)
{
    check(vehicle, vehicle, problems);
    const auto each = [&](const auto &records) {
        for (const Record *r : records)
            check(*r, vehicle, problems);
    };
    each(vehicle.diagnosticReadings());
    each(vehicle.obdSessions());
    each(vehicle.fuelEntries());
    for (const MaintenanceEvent *e : vehicle.maintenanceEvents()) {
        check(*e, vehicle, problems);
        each(e->usages());
    }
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
    const qsizetype named = std::min<qsizetype>(problems.size(), kNamedProblems);
    QString list;
    for (qsizetype i = 0; i < named; ++i)
        list += QStringLiteral("\n\u2022 ") + problems[i];
    if (problems.size() > named)
        list += QStringLiteral("\nand %1 more.").arg(bounds::groupedInteger(problems.size() - named));
    return QStringLiteral("%1 values %2: correct each in its editor (or delete the record), then %3.%4")
        .arg(bounds::groupedInteger(problems.size()), whatOfMany, again, list);
}

} // namespace dulvo::readback
