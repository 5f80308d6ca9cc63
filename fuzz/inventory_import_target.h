#pragma once

// What the inventory import fuzz target does with one input, shared by the
// libFuzzer entry point (fuzz/inventory_import_fuzz.cpp) and the corpus replay
// test (tests/test_fuzz_inventory_import.cpp). Every input is imported both
// as a CSV and as a JSON file. Returns false when an invariant broke;
// refusing an input is fine.

#include "fuzz_targets.h"

#include "Models/RecordTypes.h"
#include "Services/Common/TextRules.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Inventory/InventoryImporter.h"
#include "Services/Inventory/InventoryItemDraft.h"

#include <QByteArray>

#include <algorithm>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace dulvo::fuzz {

// An item made from a file is always one the store can hold and the forms
// can show: a trimmed, non-blank name, finite amounts, no negative pack size.
inline bool isSoundImportedItem(const InventoryItem &item)
{
    return !CsvReader::trimSpaces(item.name()).isEmpty() && item.name() == CsvReader::trimSpaces(item.name())
        && std::isfinite(item.quantity()) && std::isfinite(item.packSize()) && item.packSize() >= 0
        && item.lowStockThreshold() == 0;
}

// The import through the entry the app calls (InventoryImporter::store)
// into a store of its own: a file is stored or refused whole, every item
// stored is sound and one the editor would save, and as many are stored as
// the result says.
inline bool inventoryFile(const QByteArray &bytes, const char *ending)
{
    ImportStoreFixture store;
    bool sound = true;
    const std::optional<ImportStored> stored = store.import(&InventoryImporter::store, bytes, ending, sound);
    if (!sound)
        return false;
    if (!stored)
        return true;
    const std::vector<InventoryItem *> items = store.records(&Vehicle::inventoryItems);
    if (qsizetype(items.size()) != stored->result.imported)
        return false;
    return std::all_of(items.begin(), items.end(), [](const InventoryItem *item) {
        return isSoundImportedItem(*item) && InventoryItemDraft::forItem(*item).isValid();
    });
}

inline bool inventoryImport(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    return inventoryFile(bytes, "csv") && inventoryFile(bytes, "json");
}

} // namespace dulvo::fuzz
