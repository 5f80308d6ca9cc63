#pragma once

// What each fuzz target does with one input, shared by the libFuzzer entry
// points (fuzz/*_fuzz.cpp) and the corpus replay test (tests/test_fuzz_corpus.cpp).
// Each returns false when an invariant broke; refusing an input is fine.

#include "Models/RecordTypes.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Maintenance/MaintenanceExporter.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Services/Maintenance/MaintenanceRecordDraft.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "fuzz_store.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dulvo::fuzz {

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Writes every field quoted, so any text reads back as itself.
inline QString quotedRow(const QStringList &fields)
{
    QStringList quoted;
    for (QString f : fields)
        quoted.append(QLatin1Char('"') + f.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'));
    return quoted.join(QLatin1Char(','));
}

// A header beyond the reader's bounds is refused: more columns than
// CsvReader::kMaxHeaderColumns, or more bytes, its fields and the commas
// between them, than CsvReader::kMaxHeaderBytes.
inline void checkHeaderBounds(const QStringList &fields)
{
    if (fields.size() > CsvReader::kMaxHeaderColumns)
        throw CsvError(CsvError::Kind::headerTooLong);
    qsizetype bytes = fields.size() - 1;
    for (const QString &field : fields)
        bytes += field.toUtf8().size();
    if (bytes > CsvReader::kMaxHeaderBytes)
        throw CsvError(CsvError::Kind::headerTooLong);
}

// The dialect as two plain steps, text to rows and rows to fields: what the
// one-pass reader must agree with. The header is held to its bounds before
// a quote left open below it is reported; one left open in the header makes
// the rest of the file its last field.
inline CsvTable readInTwoSteps(const QByteArray &data)
{
    const QString text = CsvReader::decode(data);
    QStringList rows;
    try {
        rows = CsvReader::splitRows(text);
    } catch (const CsvError &e) {
        if (e.kind() != CsvError::Kind::unclosedQuote)
            throw;
        checkHeaderBounds(CsvReader::parseRow(CsvReader::splitRows(text + QLatin1Char('"')).front()));
        throw;
    }
    if (rows.isEmpty())
        throw CsvError(CsvError::Kind::emptyFile);
    const QStringList header = CsvReader::parseRow(rows.front());
    checkHeaderBounds(header);
    CsvTable table;
    for (const QString &name : header)
        table.header.append(CsvReader::normaliseName(name));
    // A row whose every cell holds only white space is a blank line.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList fields = CsvReader::parseRow(rows.at(i));
        if (std::any_of(fields.begin(), fields.end(), [](const QString &f) { return !CsvReader::isBlank(f); }))
            table.rows.push_back(fields);
    }
    return table;
}

// A CSV file as the importers read it (CsvImport::readRows): rows handed out
// one at a time as slices, from the whole bytes or from a device read
// `blockSize` bytes at a time. Each row's cell under `names` is looked up
// while the row is current, as the importers do.
struct CsvReading {
    CsvTable table;
    std::vector<std::optional<QString>> cells; // per row: the cell under `names`
};

inline CsvReading readAsImported(const QByteArray &bytes, std::initializer_list<QStringView> names,
                                 qint64 blockSize = 0)
{
    CsvReading out;
    std::optional<CsvColumn> column;
    const auto onHeader = [&](const QStringList &written) {
        // Names are compared normalised, as CsvImport::readRows does.
        for (const QString &name : written)
            out.table.header.append(CsvReader::normaliseName(name));
        column.emplace(out.table.header, names);
    };
    const auto onRow = [&](const CsvRow &row) {
        out.table.rows.push_back(row.toStringList());
        const std::optional<QStringView> cell = column->view(row);
        out.cells.push_back(cell ? std::optional<QString>(cell->toString()) : std::nullopt);
    };
    if (blockSize <= 0) {
        CsvReader::readRowSlices(bytes, onHeader, onRow);
    } else {
        QBuffer device;
        device.setData(bytes);
        device.open(QIODevice::ReadOnly);
        CsvReader::readRowSlices(device, onHeader, onRow, blockSize);
    }
    return out;
}

// The CSV reader: read whole or a few bytes at a time, it agrees with the
// two-step reading and refuses the same files for the same reason; a cell
// looked up by name is its row's field trimmed; whatever it reads, written
// back fully quoted, reads back to the same rows and fields.
inline bool csvReader(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    const std::initializer_list<QStringView> names = {u"date", u"notes_short", u"x"};
    CsvReading reading;
    std::optional<CsvError> error;
    try {
        reading = readAsImported(bytes, names);
    } catch (const CsvError &e) {
        error = e;
    }
    try {
        const CsvTable reference = readInTwoSteps(bytes);
        if (error || reference.header != reading.table.header || reference.rows != reading.table.rows)
            return false;
    } catch (const CsvError &e) {
        if (!error || error->kind() != e.kind() || error->line() != e.line())
            return false;
    }
    try {
        const CsvReading blocks = readAsImported(bytes, names, qint64(1 + size % 7));
        if (error || blocks.table.header != reading.table.header || blocks.table.rows != reading.table.rows
            || blocks.cells != reading.cells)
            return false;
    } catch (const CsvError &e) {
        if (!error || error->kind() != e.kind() || error->line() != e.line())
            return false;
    }
    if (error)
        return true;

    QString again = quotedRow(reading.table.header) + QLatin1Char('\n');
    for (std::size_t i = 0; i < reading.table.rows.size(); ++i) {
        const QStringList &row = reading.table.rows[i];
        if (row.isEmpty())
            return false;
        if (const std::optional<QString> &cell = reading.cells[i];
            cell && std::none_of(row.begin(), row.end(), [&](const QString &f) { return trimmedHorizontally(f) == *cell; }))
            return false;
        again += quotedRow(row) + QLatin1String("\r\n");
    }
    const CsvReading reread = readAsImported(again.toUtf8(), names);
    return reread.table.rows == reading.table.rows && reread.cells == reading.cells;
}

// The store an import meets: the vehicle it imports to, and one more that
// what was imported, exported, is imported to again.
inline void importVehicles(ModelContext &ctx)
{
    for (const char *model : {"Road Star", "Estate"})
        ctx.create<Vehicle>(QStringLiteral("Acme"), QString::fromLatin1(model), QString(), 2019, QString(), 1598,
                            QString(), QString(), Transmission::manual, QString(), FuelType::petrol, 42000,
                            MileageUnit::miles, Clock::now(), 0, Decimal(0), QStringLiteral("GBP"));
    ctx.save();
}

// A store of its own, made afresh for each input (a copy of one made once,
// see fuzz_store.h): what an import stores there is what the app would store.
class ImportStoreFixture {
public:
    // The vehicles of the store: the one a file is imported to, and the one
    // its export is read back into.
    enum class To { input, readBack };

    ImportStoreFixture() : dir(store.dir), path(store.path) {}

    // The bytes as a file of the given ending, imported to `to` as the app
    // imports it: asked about first, then, when held back, stored anyway;
    // what was stored is taken in by this store's context. Nothing when the
    // file is refused; false in `sound` when an invariant of the import
    // broke. `store(path, vehicleId, storePath, control, fallbacks)` is
    // the importer's store(), MaintenanceImporter::store or
    // InventoryImporter::store.
    template <class Store>
    std::optional<ImportStored> import(Store store, const QByteArray &bytes, const char *ending, bool &sound,
                                       To to = To::input)
    {
        const QString file = dir.filePath(QStringLiteral("input.") + QLatin1String(ending));
        {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
                return std::nullopt;
        }
        const qsizetype before = storedRecords();
        try {
            ImportStored stored = store(file, vehicleId(to), path, nullptr, ImportFallbacks::ask);
            if (!stored.stored) {
                // Held back: nothing of the file may be in the store.
                sound = sound && stored.result.needsAnswer() && stored.result.imported == 0
                    && storedRecords() == before;
                stored = store(file, vehicleId(to), path, nullptr, ImportFallbacks::store);
            }
            if (this->store.untouched()) {
                // Nothing was committed: nothing may be said to be.
                const StoreChanges &c = stored.changes;
                sound = sound && c.after == c.upTo && c.rewritten.empty() && c.removed.empty();
            } else {
                this->store.context().takeIn(stored.changes);
            }
            sound = sound && stored.stored && stored.result.notes.size() <= ImportNotes::kShown;
            return stored;
        } catch (const ImportError &e) {
            // The store never refuses a record made, and a file refused
            // leaves nothing of itself.
            sound = sound && e.kind() != ImportError::Kind::saveFailed && storedRecords() == before;
            return std::nullopt;
        }
    }

    // Rows of imported records in the store as committed, counted in the
    // tables themselves (a store no one wrote to holds none).
    qsizetype storedRecords()
    {
        if (store.untouched())
            return 0;
        sqlite3_stmt *st = nullptr;
        const char *sql = "SELECT (SELECT COUNT(*) FROM \"MaintenanceEvent\") + (SELECT COUNT(*) FROM \"InventoryItem\")";
        qsizetype n = -1;
        if (sqlite3_prepare_v2(store.container().nativeHandle(), sql, -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            n = qsizetype(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        return n;
    }

    // A vehicle of the store, as this store's context holds it.
    Vehicle *vehicle(To to = To::input)
    {
        for (Vehicle *v : store.context().fetch<Vehicle>())
            if (v->id() == vehicleId(to))
                return v;
        return nullptr;
    }

    // The records of a vehicle of the store, `of` its collection
    // (&Vehicle::maintenanceEvents, &Vehicle::inventoryItems): none while
    // the store is as it was made, which is known without opening it.
    template <class Of> auto records(Of of, To to = To::input) -> decltype((std::declval<Vehicle &>().*of)())
    {
        if (store.untouched())
            return {};
        return (vehicle(to)->*of)();
    }

    // Its id, the same in every copy of the store.
    static QUuid vehicleId(To to)
    {
        static const std::vector<QUuid> ids = [] {
            FuzzStore first(importVehicles);
            std::vector<QUuid> out;
            for (const Vehicle *v : first.context().fetch<Vehicle>(
                     [](const Vehicle *a, const Vehicle *b) { return a->model() > b->model(); }))
                out.push_back(v->id()); // "Road Star", then "Estate"
            return out;
        }();
        return ids.at(std::size_t(to));
    }

    FuzzStore store{importVehicles};
    const QDir &dir;
    const QString &path;
};

// The records the maintenance import stores of a file's bytes to a vehicle
// of a store of their own, through the entry the app calls
// (MaintenanceImporter::store); nothing when the file is refused, false in
// `sound` when the import broke an invariant.
using To = ImportStoreFixture::To;
inline std::vector<MaintenanceEvent *> maintenanceRecords(ImportStoreFixture &store, const QByteArray &bytes,
                                                          ImportFile::Format format, bool &sound, bool &refused,
                                                          To to = To::input)
{
    // The vehicles of the store keep their mileage in miles.
    const auto storeTo = [](const QString &path, const QUuid &vehicleId, const QString &storePath,
                            JobControl *control, ImportFallbacks fallbacks) {
        return MaintenanceImporter::store(path, vehicleId, MileageUnit::miles, storePath, control, fallbacks);
    };
    const std::optional<ImportStored> stored =
        store.import(storeTo, bytes, format == ImportFile::Format::json ? "json" : "csv", sound, to);
    refused = !stored;
    if (!stored)
        return {};
    std::vector<MaintenanceEvent *> records = store.records(&Vehicle::maintenanceEvents, to);
    sound = sound && qsizetype(records.size()) == stored->result.imported;
    // Every record stored is one the editor would save.
    for (const MaintenanceEvent *r : records)
        sound = sound && MaintenanceRecordDraft::forRecord(*r).isValid();
    return records;
}

// Whether a record still holds a job, a description or a cost once exported:
// job names are written between '|', so a name of separators alone reads
// back as none.
inline bool keepsAnEntryWhenExported(const MaintenanceEvent &e)
{
    bool job = false;
    for (const QString &name : e.jobs())
        for (QStringView piece : QStringView(name).tokenize(u';'))
            for (QStringView part : piece.tokenize(u'|'))
                job = job || !trimmedHorizontally(part).isEmpty();
    return job || MaintenanceRecordDraft::hasEntry({}, e.eventDescription(), e.cost());
}

// Records of an import to `store`, exported as CSV and imported again to
// its other vehicle: every record that keeps an entry comes back, in order,
// with what the export writes, amounts and labour hours exact (and the jobs they had,
// when `sameJobs`; a record without jobs is exported with the jobs its
// description names).
inline bool readBackFromCsv(ImportStoreFixture &store, const std::vector<MaintenanceEvent *> &all, bool sameJobs,
                            QByteArray *exported = nullptr)
{
    std::vector<MaintenanceEvent *> kept;
    for (MaintenanceEvent *r : all)
        if (keepsAnEntryWhenExported(*r))
            kept.push_back(r);
    const QByteArray csv = MaintenanceExporter::csv(all).toUtf8();
    if (exported)
        *exported = csv;
    bool sound = true;
    bool refused = false;
    const std::vector<MaintenanceEvent *> back =
        maintenanceRecords(store, csv, ImportFile::Format::csv, sound, refused, To::readBack);
    if (!sound || refused || back.size() != kept.size())
        return false;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const MaintenanceEvent *a = kept[i];
        const MaintenanceEvent *b = back[i];
        if (b->date() != a->date() || b->mileage() != a->mileage() || b->category() != a->category()
            || b->status() != a->status() || b->eventDescription() != a->eventDescription()
            || b->currency() != a->currency() || b->performedBy() != a->performedBy()
            || b->workshopName() != a->workshopName() || b->notes() != a->notes()
            || (sameJobs && !a->jobs().isEmpty() && b->jobs() != a->jobs())
            || b->cost() != a->cost() || b->laborHours() != a->laborHours())
            return false;
    }
    return true;
}

// The maintenance CSV import: the records it stores, exported and imported
// again, keep what the export writes without rounding.
inline bool maintenanceCsv(const uint8_t *data, size_t size)
{
    ImportStoreFixture store;
    bool sound = true;
    bool refused = false;
    const std::vector<MaintenanceEvent *> records =
        maintenanceRecords(store, bytesOf(data, size), ImportFile::Format::csv, sound, refused);
    return sound && (refused || readBackFromCsv(store, records, true));
}

} // namespace dulvo::fuzz
