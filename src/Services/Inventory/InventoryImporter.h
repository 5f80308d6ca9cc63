#pragma once

// Imports parts and supplies into one vehicle's inventory from a file the user
// picked: JSON (an object whose "items" list holds the items) or CSV with a
// header row, read by the shared CSV rules. An import is one unit of work:
// every item goes in or, when anything fails, none does.
//
// The result counts what was added and what was left out, and names what
// could not be read: columns it does not read, rows left out because the item
// editor would not save them (a blank name, a quantity below zero, ...) or
// because they have more cells than the header, cells that held text no
// number could be read from, and categories, units and dates that fell back
// to their defaults. Items are never stored with such a fallback, nor from a
// file with columns not read, unless the user has chosen so (ImportFallbacks).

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

// skipped: rows and items left out (the editor would not save them);
// fallbacks: fields that took their default for want of a value read.
using Result = ImportResult;
using Stored = ImportStored;

// Reads the file at `path` (".json" or ".csv" in any letter case) and adds
// its items to the vehicle with the id `vehicleId` through a connection of
// its own to the store at `storePath` (ImportStore), stamping the
// vehicle's updatedDate: written a chunk of items at a time as the file
// is read, each chunk a short transaction that leaves the window's saves
// their turn, kept only once the whole file was read. An item the editor
// would not save is left out and named. With ImportFallbacks::ask a file
// with fields that took their default is read to its end and nothing of
// it is stored (`stored` false, the result saying why). Runs on a worker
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
// What the user is asked before a file with fields that took their
// default is stored ("Import Anyway" or "Cancel").
QString question(const Result &result);

} // namespace InventoryImporter

} // namespace dulvo
