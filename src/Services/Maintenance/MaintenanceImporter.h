#pragma once

// Imports maintenance records and garage appointments into one vehicle from a
// file the user picked: JSON (an object whose "events" list holds the records)
// or CSV with a header row (every column the CSV export writes, plus a few
// other spellings). An import is one unit of work: every record goes in with
// one save, or, when that save fails, none does.

#include "Models/Decimal.h"
#include "Models/UserError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace dulvo {

class CsvError;
class JobControl;
class MaintenanceEvent;
class ModelContext;
class Vehicle;

class MaintenanceImportError : public UserError {
public:
    enum class Kind {
        unsupportedFormat, // "Unsupported file format. Use .json or .csv"
        missingHeader,     // the header has no "date" column
        emptyFile,         // "File is empty"
        invalidEncoding,   // the CSV bytes are not UTF-8
        unclosedQuote,     // a CSV quote is never closed; the message names its line
        invalidJSON,       // bad syntax, a missing "events" list or "date", a wrong type
        readFailed,        // the file could not be read
        saveFailed,        // the store refused the records; nothing was added
    };

    // The three fixed kinds carry their own message; the others take one.
    explicit MaintenanceImportError(Kind kind, const QString &message = QString());
    static MaintenanceImportError fromCsv(const CsvError &error);

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// One record as the file gives it; absent fields are nothing.
struct MaintenanceImportEvent {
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
};

struct MaintenanceImporter {
    MaintenanceImporter() = delete;

    struct Result {
        int imported = 0; // records added to the vehicle
        int skipped = 0;  // records refused for a date in neither format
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

    // The records of a file's bytes. Throw MaintenanceImportError; nothing is
    // returned for a file that fails anywhere.
    static std::vector<MaintenanceImportEvent> parseCSV(const QByteArray &data);
    static std::vector<MaintenanceImportEvent> parseJSON(const QByteArray &data);

    // Adds the records (one save) and returns the counts. Throws
    // MaintenanceImportError::saveFailed.
    static Result insert(const std::vector<MaintenanceImportEvent> &events, Vehicle &vehicle,
                         ModelContext &context);

    // The record an import event becomes, belonging to no context yet; none
    // when its date is in neither format.
    static std::unique_ptr<MaintenanceEvent> makeEvent(const MaintenanceImportEvent &event);

    // "Imported 2 events", "Imported 2 events · Skipped 1".
    static QString resultMessage(const Result &result);
    // "Import failed: " and the error's description.
    static QString failureMessage(const QString &description);
};

} // namespace dulvo
