#pragma once

// Imports parts and supplies into one vehicle's inventory from a file the user
// picked: JSON (an object whose "items" list holds the items) or CSV with a
// header row, read by the shared CSV rules. An import is one unit of work:
// every item goes in with one save, or, when anything fails, none does.
//
// The result counts what was added and what was refused, and names what could
// not be read: rows left out for want of a name, cells that held text no
// number could be read from, and categories, units and dates that fell back
// to their defaults. Items are never stored with such a fallback unless the
// user has chosen so (ImportFallbacks).

#include "Models/Decimal.h"
#include "Models/ModelContext.h"
#include "Models/UserError.h"
#include "Services/Interchange/RecordImport.h"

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

// One item as the file gives it; absent fields are nothing.
struct InventoryImportItem {
    int source = 0;       // 1-based: the data row of a CSV file, the entry of the JSON list
    bool fromCsv = false; // notes name a "Row" rather than an "Item"
    QString name;
    std::optional<QString> brand;
    std::optional<QString> partNumber;
    QString category = QStringLiteral("other");
    std::optional<double> quantity;
    std::optional<QString> unit;
    std::optional<Decimal> unitPrice; // exact digits as written
    std::optional<QString> currency;
    QString purchaseDate; // "yyyy-MM-dd" or "dd/MM/yyyy"; anything else falls back to now
    std::optional<QString> supplier;
    std::optional<QString> notes;
    std::optional<double> packSize;
    // Number fields whose text gave no value: the field's name and the text
    // as written (a CSV cell that is no number), or empty for a number beyond
    // the range of double.
    std::vector<std::pair<QString, QString>> unreadNumbers;
    // Amount cells whose one comma was read as the decimal point ("1,250"):
    // the field's name and the text as written.
    std::vector<std::pair<QString, QString>> commaRead;
};

struct InventoryImporter {
    InventoryImporter() = delete;

    static constexpr int maxNotes = ImportNotes::kShown;

    struct Result {
        int imported = 0;  // items added to the vehicle
        int skipped = 0;   // items refused for a blank name
        int fallbacks = 0; // fields that took their default for want of a value read
        // What could not be read, in file order; at most maxNotes of them.
        QStringList notes;
        int moreNotes = 0; // notes beyond those kept

        void note(const QString &text);
    };

    // A file read and parsed, not yet in the store.
    struct Parsed {
        std::vector<InventoryImportItem> items;
        QStringList notes; // rows the reading passed over
        int moreNotes = 0;
    };

    // An import in two halves, both off the GUI thread: readFile() reads the
    // file at `path` (".json" or ".csv" in any letter case) and parses it,
    // touching neither the store nor the GUI, reporting to `control` and
    // stopping (JobCancelled) once it is cancelled; store() (below) adds the
    // items. Throws InventoryImportError.
    static Parsed readFile(const QString &path, JobControl *control = nullptr);
    // Adds the items to the vehicle, stamps the vehicle's updatedDate and
    // saves the context, on the context's thread. Throws InventoryImportError;
    // after a failed save the context is back at its last saved state.
    static Result insert(const Parsed &parsed, Vehicle &vehicle, ModelContext &context);

    // What store() did: the counts and notes and, once stored, the rows the
    // main context takes in (ModelContext::takeIn) on its own thread.
    struct Stored {
        Result result;
        StoreChanges changes;
        bool stored = false; // false: held back for the user (ImportFallbacks::ask)
    };

    // insert() through a connection of its own to the store at `storePath`,
    // into the vehicle with the id `vehicleId`, committed in one transaction
    // unless `control` was cancelled by then. With ImportFallbacks::ask, items
    // of which a field took its default are not stored, nor any other
    // (`stored` false, the result saying why), and the store is not touched.
    // Runs on a worker thread. Throws InventoryImportError saveFailed (the
    // store refuses, or the vehicle is gone) or JobCancelled; the store is
    // then as it was.
    static Stored store(const Parsed &parsed, const QUuid &vehicleId, const QString &storePath,
                        JobControl *control, ImportFallbacks fallbacks);

    // The items of a file's bytes. Throw InventoryImportError; nothing is
    // returned for a file that fails anywhere.
    static Parsed parseCSV(const QByteArray &data);
    static Parsed parseJSON(const QByteArray &data);

    // The item an import item becomes, belonging to no context yet; none
    // when its name is blank. Each field that fell back to its default adds
    // a note to `result` (when given).
    static std::unique_ptr<InventoryItem> makeItem(const InventoryImportItem &item, Result *result = nullptr);

    // "Imported 3 items", "Imported 3 items · Skipped 2", followed by one
    // line per note.
    static QString resultMessage(const Result &result);
    // "Import failed: " and the error's description.
    static QString failureMessage(const QString &description);
    // What the user is asked before a file with fields that took their
    // default is stored ("Import Anyway" or "Cancel").
    static QString question(const Result &result);
};

} // namespace dulvo
