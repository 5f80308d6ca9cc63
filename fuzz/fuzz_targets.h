#pragma once

// What each fuzz target does with one input, shared by the libFuzzer entry
// points (fuzz/*_fuzz.cpp) and the corpus replay test (tests/test_fuzz_corpus.cpp).
// Each returns false when an invariant broke; refusing an input is fine.

#include "Models/RecordTypes.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Maintenance/MaintenanceExporter.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Services/Maintenance/MaintenanceRecordDraft.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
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

// The dialect as two plain steps, text to rows and rows to fields: what the
// one-pass reader must agree with.
inline CsvTable readInTwoSteps(const QByteArray &data)
{
    const QStringList rows = CsvReader::splitRows(CsvReader::decode(data));
    if (rows.isEmpty())
        throw CsvError(CsvError::Kind::emptyFile);
    CsvTable table;
    for (const QString &name : CsvReader::parseRow(rows.front()))
        table.header.append(CsvReader::normaliseName(name));
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (!CsvReader::isBlank(rows.at(i)))
            table.rows.push_back(CsvReader::parseRow(rows.at(i)));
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

// The records the maintenance import makes of a file's bytes, read as the
// import the app runs reads them; nothing when the file is refused.
inline std::optional<MaintenanceImporter::Prepared> maintenanceRecords(const QByteArray &bytes,
                                                                      ImportFile::Format format)
{
    try {
        return MaintenanceImporter::read(ImportFile::fromBytes(bytes, format));
    } catch (const MaintenanceImportError &) {
        return std::nullopt;
    }
}

// Whether a record still holds a job, a description or a cost once exported:
// the cost is written to the cent, and job names are written between '|',
// so a name of separators alone reads back as none.
inline bool keepsAnEntryWhenExported(const MaintenanceEvent &e)
{
    bool job = false;
    for (const QString &name : e.jobs())
        for (QStringView piece : QStringView(name).tokenize(u';'))
            for (QStringView part : piece.tokenize(u'|'))
                job = job || !trimmedHorizontally(part).isEmpty();
    return job || MaintenanceRecordDraft::hasEntry({}, e.eventDescription(),
                                                   e.cost().rounded(2, Decimal::RoundingMode::halfUp));
}

// Records of an import, exported as CSV and imported again: every record that
// keeps an entry comes back, in order, with what the export writes, amounts
// to the cent (and the jobs they had, when `sameJobs`; a record without jobs
// is exported with the jobs its description names).
inline bool readBackFromCsv(const std::vector<std::unique_ptr<MaintenanceEvent>> &records, bool sameJobs,
                            QByteArray *exported = nullptr)
{
    std::vector<MaintenanceEvent *> all, kept;
    for (const auto &r : records) {
        all.push_back(r.get());
        if (keepsAnEntryWhenExported(*r))
            kept.push_back(r.get());
    }
    const QByteArray csv = MaintenanceExporter::csv(all).toUtf8();
    if (exported)
        *exported = csv;
    const std::optional<MaintenanceImporter::Prepared> back = maintenanceRecords(csv, ImportFile::Format::csv);
    if (!back || back->records.size() != kept.size())
        return false;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const MaintenanceEvent *a = kept[i];
        const MaintenanceEvent *again = back->records[i].get();
        if (again->date() != a->date() || again->mileage() != a->mileage() || again->category() != a->category()
            || again->status() != a->status() || again->eventDescription() != a->eventDescription()
            || again->currency() != a->currency() || again->performedBy() != a->performedBy()
            || again->workshopName() != a->workshopName() || again->notes() != a->notes()
            || (sameJobs && !a->jobs().isEmpty() && again->jobs() != a->jobs())
            || again->cost() != a->cost().rounded(2, Decimal::RoundingMode::halfUp))
            return false;
    }
    return true;
}

// The maintenance CSV import: the records it makes, exported and imported
// again, keep what the export writes without rounding.
inline bool maintenanceCsv(const uint8_t *data, size_t size)
{
    const std::optional<MaintenanceImporter::Prepared> read =
        maintenanceRecords(bytesOf(data, size), ImportFile::Format::csv);
    return !read || readBackFromCsv(read->records, true);
}

} // namespace dulvo::fuzz
