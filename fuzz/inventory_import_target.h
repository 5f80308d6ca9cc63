#pragma once

// What the inventory import fuzz target does with one input, shared by the
// libFuzzer entry point (fuzz/inventory_import_fuzz.cpp) and the corpus replay
// test (tests/test_fuzz_inventory_import.cpp). Every input goes through both
// readers, CSV and JSON. Returns false when an invariant broke; refusing an
// input is fine.

#include "Models/RecordTypes.h"
#include "Services/Common/TextRules.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Inventory/InventoryImporter.h"

#include <QByteArray>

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

inline QString quotedCsvField(QString f)
{
    return QLatin1Char('"') + f.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The CSV reader: whatever it reads, written back fully quoted, reads back to
// the same items; every item it makes is sound.
inline bool inventoryCsv(const QByteArray &bytes)
{
    InventoryImporter::Parsed parsed;
    try {
        parsed = InventoryImporter::parseCSV(bytes);
    } catch (const InventoryImportError &) {
        return true;
    }
    QString again = QStringLiteral("name,brand,partNumber,category,quantity,unit,unitPrice,currency,purchaseDate,"
                                   "supplier,notes,packSize\n");
    for (const InventoryImportItem &e : parsed.items) {
        if (e.name.isEmpty())
            return false;
        InventoryImporter::Result result;
        if (auto item = InventoryImporter::makeItem(e, &result); item && !isSoundImportedItem(*item))
            return false;
        const QStringList fields = {
            e.name, e.brand.value_or(QString()), e.partNumber.value_or(QString()), e.category,
            e.quantity ? formatShortest(*e.quantity) : QString(), e.unit.value_or(QString()),
            e.unitPrice ? e.unitPrice->toString() : QString(), e.currency.value_or(QString()), e.purchaseDate,
            e.supplier.value_or(QString()), e.notes.value_or(QString()),
            e.packSize ? formatShortest(*e.packSize) : QString()};
        QStringList quoted;
        for (const QString &f : fields)
            quoted.append(quotedCsvField(f));
        again += quoted.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    InventoryImporter::Parsed back;
    try {
        back = InventoryImporter::parseCSV(again.toUtf8());
    } catch (const InventoryImportError &) {
        return false;
    }
    if (back.items.size() != parsed.items.size())
        return false;
    for (std::size_t i = 0; i < back.items.size(); ++i) {
        const InventoryImportItem &a = parsed.items[i];
        const InventoryImportItem &b = back.items[i];
        if (a.name != b.name || a.brand.value_or(QString()) != b.brand.value_or(QString())
            || a.category != b.category || a.quantity != b.quantity || a.unitPrice != b.unitPrice
            || a.packSize != b.packSize || a.purchaseDate != b.purchaseDate
            || a.notes.value_or(QString()) != b.notes.value_or(QString()))
            return false;
    }
    return true;
}

// The JSON reader: any document is read or refused whole; every item it
// makes is sound.
inline bool inventoryJson(const QByteArray &bytes)
{
    try {
        const InventoryImporter::Parsed parsed = InventoryImporter::parseJSON(bytes);
        for (const InventoryImportItem &e : parsed.items) {
            InventoryImporter::Result result;
            if (auto item = InventoryImporter::makeItem(e, &result); item && !isSoundImportedItem(*item))
                return false;
            if (result.notes.size() > InventoryImporter::maxNotes)
                return false;
        }
    } catch (const InventoryImportError &) {
    }
    return true;
}

inline bool inventoryImport(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    return inventoryCsv(bytes) && inventoryJson(bytes);
}

} // namespace dulvo::fuzz
