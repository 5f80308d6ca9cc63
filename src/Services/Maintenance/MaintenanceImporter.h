#pragma once

// Imports maintenance records and garage appointments into one vehicle from a
// file the user picked: JSON (an object whose "events" list holds the records)
// or CSV with a header row (every column the CSV export writes, plus a few
// other spellings). An import is whole or nothing: it is one long write
// (ImportStore), every record goes in or, when the store refuses any of it,
// none does.
//
// Every cell is read as its column's type; number cells (mileage, cost,
// labour hours) by the convention the file's number cells show as a whole,
// dates by the order of day and month its date cells show (CsvCells). A row
// in which one does not read (a mileage, cost or labour hours that is no
// number, a currency that is no currency code, a category, status or
// performer that is none of its values, a date that does not read, none at
// all) or still reads two ways is named (NamedRow) before anything is
// stored, with its line, the column and what the cell holds, and what
// Import All would take instead: the field takes the value it would take
// were the cell empty (0; the category of its jobs; a performer by whether
// it names a workshop; completed; the cost's currency or the vehicle's) or
// the reading named, a row without a date that reads is left out. A total
// (a row with no other record text that holds words that say total,
// "Total", "Sum total", "Summe", "Total général", … wherever they stand, or
// a cost that is the sum of the rows above: looksLikeTotal, SumsAbove), a
// row whose cells stand off their columns by any number either way (cells
// left out, or commas inside an unquoted value: CsvImport::readsColumnsOff)
// and a row with a value beyond the header's columns are named and left out
// whatever the answer; a row with fewer cells than most of the file's rows,
// and a JSON entry whose words say total, are named too. So is every row the import leaves out, the rows the editor
// would not save among them, and the columns not read. Currency codes are
// kept in capitals. Nothing is stored from a file with named rows or
// columns not read until the user has answered (ImportFallbacks).

#include "Models/Decimal.h"
#include "Models/ModelContext.h"
#include "Models/UserError.h"
#include "Services/Interchange/ImportError.h"
#include "Services/Interchange/ImportFile.h"
#include "Services/Interchange/ImportNotes.h"
#include "Services/Interchange/ImportResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

namespace dulvo {

class JobControl;
class MaintenanceEvent;
class ModelContext;
class Vehicle;

// Kinds as ImportError: unsupportedFormat, missingHeader (the header has no
// "date" column, or is separated by semicolons), emptyFile, invalidEncoding,
// unclosedQuote, invalidJSON, readFailed, saveFailed.
class MaintenanceImportError : public ImportError {
public:
    // missingHeader and the fixed kinds carry their own message; the others take one.
    explicit MaintenanceImportError(Kind kind, const QString &message = QString());
    explicit MaintenanceImportError(const ImportError &error) : ImportError(error) {}
};

namespace MaintenanceImporter {

inline constexpr int maxNotes = ImportNotes::kShown;

using Result = ImportResult;   // skipped: rows and entries left out
using Stored = ImportStored;

// A row or entry of a file that the import leaves out.
struct LeftOut {
    qsizetype source = 0; // among the CSV data rows (blank rows not counted) or JSON entries, from 0
    QString reason;       // "no job, description or cost", "date “5/8/21” is in neither …"
};

// A file's records, made but belonging to no context yet.
struct Prepared {
    Prepared();
    Prepared(Prepared &&) noexcept;
    Prepared &operator=(Prepared &&) noexcept;
    ~Prepared();
    std::vector<std::unique_ptr<MaintenanceEvent>> records;
    Result result; // what was left out and noted; `imported` counts at the store
    // Every source left out, in file order (read() only; the notes
    // name the first few).
    std::vector<LeftOut> leftOut;
};

// The records of a file (ImportFile::open or ImportFile::fromBytes) as
// store() makes them for a vehicle whose mileage is in `unit` under Import
// All (ImportFallbacks::store), touching no store, and every row or entry it
// leaves out. Throws
// MaintenanceImportError; nothing is returned for a file that fails
// anywhere.
Prepared read(ImportFile file, MileageUnit unit = MileageUnit::miles, JobControl *control = nullptr);

// Reads the file at `path` (".json" or ".csv" in any letter case) and adds
// its records to the vehicle with the id `vehicleId`, whose mileage is in
// `unit`, through a connection of its own to the store at `storePath`
// (ImportStore), stamping the vehicle's updatedDate: written a chunk of
// records at a time as the file is read, each chunk a short transaction
// that leaves the window's saves their turn, kept only once the whole file
// was read. The connection is opened at the first write, so a file
// refused never touches the store. With ImportFallbacks::ask a file with
// named rows or columns not read is read to its end and nothing of it is
// stored (`stored` false, the result saying why); leaveOut leaves the named
// rows out, store imports them as the notes said. Runs on a worker thread.
// Throws MaintenanceImportError (saveFailed when the store refuses, the
// vehicle is gone or its unit is no longer `unit`) or JobCancelled; the
// store then reads as it was (after a cancel, the rows written are taken
// out just after).
Stored store(const QString &path, const QUuid &vehicleId, MileageUnit unit, const QString &storePath,
             JobControl *control, ImportFallbacks fallbacks);

// "Imported 2 events", "Imported 2 events · Skipped 1", followed by one
// line per note.
QString resultMessage(const Result &result);
// "Import failed: " and the error's description.
QString failureMessage(const QString &description);
// What the user is asked before a file with named rows or columns not
// read is stored (ImportQuestion).
QString question(const Result &result);

} // namespace MaintenanceImporter

} // namespace dulvo
