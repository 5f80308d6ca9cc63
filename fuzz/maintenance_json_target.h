#pragma once

// The maintenance JSON importer as a fuzz target with a checked result: any
// document is read or refused whole, and the records it gives survive the
// CSV export and re-import with their exact amounts (two decimals), dates,
// mileages and texts.

#include "fuzz_targets.h"

namespace dulvo::fuzz {

inline bool maintenanceJsonRoundTrip(const uint8_t *data, size_t size)
{
    std::vector<MaintenanceImportEvent> events;
    try {
        events = MaintenanceImporter::parseJSON(bytesOf(data, size));
    } catch (const MaintenanceImportError &) {
        return true;
    }
    std::vector<std::unique_ptr<MaintenanceEvent>> made;
    std::vector<MaintenanceEvent *> records;
    for (const MaintenanceImportEvent &e : events) {
        if (auto record = MaintenanceImporter::makeEvent(e)) {
            records.push_back(record.get());
            made.push_back(std::move(record));
        }
    }
    const QByteArray exported = MaintenanceExporter::csv(records).toUtf8();
    std::vector<MaintenanceImportEvent> back;
    try {
        back = MaintenanceImporter::parseCSV(exported);
    } catch (const MaintenanceImportError &) {
        return false;
    }
    if (back.size() != records.size())
        return false;
    for (std::size_t i = 0; i < back.size(); ++i) {
        const auto again = MaintenanceImporter::makeEvent(back[i]);
        const MaintenanceEvent *a = records[i];
        if (!again || again->date() != a->date() || again->mileage() != a->mileage()
            || again->cost() != a->cost().rounded(2, Decimal::RoundingMode::halfUp)
            || again->currency() != a->currency() || again->status() != a->status()
            || again->eventDescription() != a->eventDescription() || again->notes() != a->notes()
            || again->workshopName() != a->workshopName())
            return false;
    }
    // The export is itself a CSV the CSV target accepts.
    return maintenanceCsv(reinterpret_cast<const uint8_t *>(exported.constData()),
                          size_t(exported.size()));
}

} // namespace dulvo::fuzz
