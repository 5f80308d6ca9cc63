#pragma once

// What each fuzz target does with one input, shared by the libFuzzer entry
// points (fuzz/*_fuzz.cpp) and the corpus replay test (tests/test_fuzz_corpus.cpp).
// Each returns false when an invariant broke; refusing an input is fine.

#include "Models/Records.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Maintenance/MaintenanceExporter.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Services/Maintenance/MaintenanceRecordDraft.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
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

// The CSV reader: it agrees with the two-step reading, refuses the same
// files for the same reason, and whatever it reads, written back fully
// quoted, reads back to the same rows and fields.
inline bool csvReader(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    CsvTable table;
    std::optional<CsvError> error;
    try {
        table = CsvReader::read(bytes);
    } catch (const CsvError &e) {
        error = e;
    }
    try {
        const CsvTable reference = readInTwoSteps(bytes);
        if (error || reference.header != table.header || reference.rows != table.rows)
            return false;
    } catch (const CsvError &e) {
        if (!error || error->kind() != e.kind() || error->line() != e.line())
            return false;
    }
    if (error)
        return true;

    QString again = quotedRow(table.header) + QLatin1Char('\n');
    for (const QStringList &row : table.rows) {
        if (row.isEmpty())
            return false;
        again += quotedRow(row) + QLatin1String("\r\n");
    }
    const CsvTable reread = CsvReader::read(again);
    if (reread.rows != table.rows)
        return false;
    // Looking columns up never reaches past a row.
    const CsvColumn any = table.column({u"date", u"notes_short", u"x"});
    for (const QStringList &row : table.rows)
        (void)any.text(row);
    return true;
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
