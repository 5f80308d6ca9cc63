#pragma once

// Imports parts and supplies into one vehicle's inventory from a file the user
// picked: JSON (an object whose "items" list holds the items) or CSV with a
// header row, read by the shared CSV rules. An import is one unit of work:
// every item goes in or, when anything fails, none does.
//
// Every cell is read as its column's type; number cells (quantity, unit
// price, pack size) by the convention the file's number cells show as a
// whole, purchase dates by the order of day and month its date cells show
// (CsvCells). A row in which one does not read (a quantity, unit price or
// pack size that is no number, a currency that is no currency code, a
// category or unit that is none of its values, a purchase date that does
// not read) or still reads two ways is named (NamedRow) before anything is
// stored, with its line, the column and what the cell holds, and what
// Import All would take instead (the field's default or the reading named;
// the price's currency or the vehicle's for a currency). A total (a row
// with no record text that holds words that say total wherever they stand,
// or a price that is the sum of the prices or values of the rows above), a
// row whose cells stand off their columns by any number either way, and a
// row with a value beyond the header's columns are named and left out
// whatever the answer; a row with fewer cells than most of the file's rows
// is named too. So is every row the import leaves out, those the item editor
// would not save among them (a blank name, a quantity below zero, ...), and
// the columns not read. Currency codes are kept in capitals. Nothing is
// stored from a file with named rows or columns not read until the user has
// answered (ImportFallbacks).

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

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dulvo {

class InventoryItem;
class JobControl;
class ModelContext;
class Vehicle;

// Kinds as ImportError: unsupportedFormat, missingHeader (the header has no
// "name" column, or is separated by semicolons), emptyFile, invalidEncoding,
// unclosedQuote, invalidJSON, readFailed, saveFailed.
class InventoryImportError : public ImportError {
public:
    // missingHeader and the fixed kinds carry their own message; the others take one.
    explicit InventoryImportError(Kind kind, const QString &message = QString());
    explicit InventoryImportError(const ImportError &error) : ImportError(error) {}
    static InventoryImportError fromCsv(const CsvError &error);
};

namespace InventoryImporter {

inline constexpr int maxNotes = ImportNotes::kShown;

// skipped: rows and items left out.
using Result = ImportResult;
using Stored = ImportStored;

// Reads the file at `path` (".json" or ".csv" in any letter case) and adds
// its items to the vehicle with the id `vehicleId` through a connection of
// its own to the store at `storePath` (ImportStore), stamping the
// vehicle's updatedDate: written a chunk of items at a time as the file
// is read, each chunk a short transaction that leaves the window's saves
// their turn, kept only once the whole file was read. An item the editor
// would not save is left out and named. With ImportFallbacks::ask a file
// with named rows or columns not read is read to its end and nothing of it
// is stored (`stored` false, the result saying why); leaveOut leaves the
// named rows out, store imports them as the notes said. Runs on a worker
// thread, reporting to `control` and stopping (JobCancelled) soon after
// it is cancelled. Throws InventoryImportError (saveFailed when the store
// refuses, or the vehicle is gone) or JobCancelled; the store then reads
// as it was (after a cancel, the rows written are taken out just after).
Stored store(const QString &path, const QUuid &vehicleId, const QString &storePath, JobControl *control,
             ImportFallbacks fallbacks);

// "Imported 3 items", "Imported 3 items · Skipped 2", followed by one
// line per note.
QString resultMessage(const Result &result);
// "Import failed: " and the error's description.
QString failureMessage(const QString &description);
// What the user is asked before a file with named rows or columns not
// read is stored (ImportQuestion).
QString question(const Result &result);

} // namespace InventoryImporter

} // namespace dulvo
