#pragma once

// The maintenance JSON import as a fuzz target with a checked result: any
// document is read or refused whole, and the records it gives survive the
// CSV export and re-import with their exact amounts and labour hours,
// dates, mileages and texts.

#include "fuzz_targets.h"

namespace dulvo::fuzz {

inline bool maintenanceJsonRoundTrip(const uint8_t *data, size_t size)
{
    ImportStoreFixture store;
    bool sound = true;
    bool refused = false;
    const std::vector<MaintenanceEvent *> records =
        maintenanceRecords(store, bytesOf(data, size), ImportFile::Format::json, sound, refused);
    if (!sound)
        return false;
    if (refused)
        return true;
    QByteArray exported;
    if (!readBackFromCsv(store, records, false, &exported))
        return false;
    // The export is itself a CSV the CSV target accepts.
    return maintenanceCsv(reinterpret_cast<const uint8_t *>(exported.constData()), size_t(exported.size()));
}

} // namespace dulvo::fuzz
