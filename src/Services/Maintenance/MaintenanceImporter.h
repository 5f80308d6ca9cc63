#pragma once

// Imports maintenance records and garage appointments into one vehicle from a
// file the user picked: JSON (an object whose "events" list holds the records)
// or CSV with a header row (every column the CSV export writes, plus a few
// other spellings). An import is one unit of work: every record goes in, in
// one transaction, or, when the store refuses any of it, none does.

#include "Models/Decimal.h"
#include "Models/ModelContext.h"
#include "Models/UserError.h"
#include "Services/Interchange/RecordImport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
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
    static MaintenanceImportError fromCsv(const CsvError &error);
};

// One record as the file gives it; absent fields are nothing.
struct MaintenanceImportEvent {
    int source = 0;       // 1-based: the line a CSV row starts on, the entry of the JSON list
    bool fromCsv = false; // notes name a "Line" rather than an "Event"
    QString date; // "yyyy-MM-dd" or "dd/MM/yyyy"
    std::optional<qint64> mileage;
    std::optional<QString> category;
    std::optional<QString> status;
    std::optional<QStringList> jobs;
    std::optional<QString> description;
    std::optional<Decimal> cost; // exact digits as written
    std::optional<QString> currency;
    std::optional<QString> performedBy;
    std::optional<QString> workshopName;
    std::optional<double> laborHours;
    std::optional<QString> notes;
    // Number fields whose text gave no value: the field's name and the text
    // as written (a CSV cell that is no number), or empty for a number beyond
    // the range of double.
    std::vector<std::pair<QString, QString>> unreadNumbers;
};

struct MaintenanceImporter {
    MaintenanceImporter() = delete;

    static constexpr int maxNotes = ImportNotes::kShown;

    struct Result {
        Result(int imported = 0, int skipped = 0) : imported(imported), skipped(skipped) {}

        int imported = 0; // records added to the vehicle
        int skipped = 0;  // records refused for a date in neither format
        // What could not be read, in file order: records skipped, rows
        // without a date, cells read as no value; at most maxNotes of them.
        QStringList notes;
        int moreNotes = 0; // notes beyond those kept

        void note(const QString &text) { ImportNotes::add(notes, moreNotes, text); }
    };

    // A file's records, made but belonging to no context yet.
    struct Prepared {
        Prepared();
        Prepared(Prepared &&) noexcept;
        Prepared &operator=(Prepared &&) noexcept;
        ~Prepared();
        std::vector<std::unique_ptr<MaintenanceEvent>> records;
        Result result; // what was refused; `imported` counts at the commit
    };

    // Reads the file at `path` (".json" or ".csv" in any letter case), adds
    // its records to the vehicle, stamps the vehicle's updatedDate and saves
    // the context. Throws MaintenanceImportError; after a failed save the
    // context is back at its last saved state.
    static Result importEvents(const QString &path, Vehicle &vehicle, ModelContext &context);

    // importEvents in two steps. prepare() reads and checks the file and
    // makes its records; it touches no context, so it may run on a worker
    // thread, reporting progress to `control` and stopping (JobCancelled) at
    // its next checkpoint once cancelled. commit() adds the records in one
    // save on the context's thread; nothing is stored before it.
    static Prepared prepare(const QString &path, JobControl *control = nullptr);
    static Result commit(Prepared prepared, Vehicle &vehicle, ModelContext &context);

    // What store() did: the counts and notes, and the rows the main context
    // takes in (ModelContext::takeIn) on its own thread.
    struct Stored {
        Result result;
        StoreChanges changes;
    };

    // Reads the file as prepare() does and adds its records to the vehicle
    // with the id `vehicleId` through a connection of its own to the store at
    // `storePath`, stamping the vehicle's updatedDate: one transaction,
    // written a chunk of records at a time as the file is read, committed
    // once the whole file was read. Runs on a worker thread. Throws
    // MaintenanceImportError (saveFailed when the store refuses, or the
    // vehicle is gone) or JobCancelled; the store is then as it was.
    static Stored store(const QString &path, const QUuid &vehicleId, const QString &storePath,
                        JobControl *control = nullptr);

    // The records of a file's bytes. Throw MaintenanceImportError; nothing is
    // returned for a file that fails anywhere.
    static std::vector<MaintenanceImportEvent> parseCSV(const QByteArray &data);
    static std::vector<MaintenanceImportEvent> parseJSON(const QByteArray &data);

    // Adds the records (one save) and returns the counts. Throws
    // MaintenanceImportError::saveFailed.
    static Result insert(const std::vector<MaintenanceImportEvent> &events, Vehicle &vehicle,
                         ModelContext &context);

    // The record an import event becomes, belonging to no context yet; none
    // when its date is in neither format. What could not be read adds a note
    // to `result` (when given).
    static std::unique_ptr<MaintenanceEvent> makeEvent(const MaintenanceImportEvent &event,
                                                       Result *result = nullptr);

    // "Imported 2 events", "Imported 2 events · Skipped 1", followed by one
    // line per note.
    static QString resultMessage(const Result &result);
    // "Import failed: " and the error's description.
    static QString failureMessage(const QString &description);

private:
    // Records saved at once by store().
    static constexpr std::size_t kStoreChunk = 2000;

    // prepare(), handing the records made to `flush` whenever a chunk is
    // full (when given); what it leaves is returned.
    static Prepared readRecords(const QString &path, JobControl *control,
                                const std::function<void(Prepared &)> &flush);
};

} // namespace dulvo
