#pragma once

// The maintenance log written out: as CSV text that the importer reads back,
// and as a printable US Letter PDF table. Both take the records in the order
// they are to appear; neither sorts nor filters.

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace dulvo {

class JobControl;
class MaintenanceEvent;
struct MaintenanceLogFilter;
class Vehicle;

namespace MaintenanceExporter {

// Header "date,mileage,category,status,jobs,description,cost,currency,
// performedBy,workshopName,laborHours,notes", one line per record, each
// line ended by a line feed. Fields holding a comma, quote or line end
// are quoted, their quotes doubled. The cost is the stored amount with
// every digit it has ("45", "12.345"); labour hours have at least two
// decimals and as many more as read back as the same number ("1.50",
// "1.255"). The caller writes it as UTF-8.
QString csv(const std::vector<MaintenanceEvent *> &events);

// The CSV export of a log as the maintenance tab writes it: csv() of the
// records and what the export tells the user about the file.
struct CsvFile {
    QString text;
    // Empty when an import of `text` gives back every record as it is (with
    // what CSV carries of it: no parts, receipt or linked garage, and the
    // day of its date). Otherwise the headline ("An import of this file
    // would leave out 1 of its 3 events", "… would change 2 of its 3
    // events", "… would leave out 1 and change 2 of its 3 events") and one
    // line per record left out or changed, in the file's order, at most
    // ImportNotes::kShown, naming it by its date and mileage as the file
    // writes them. A record left out has the import's reason and its parts,
    // which CSV does not carry: "2024-03-01, 40000 mi: no job, description
    // or cost (its 2 parts are not in the file)". A record changed has every
    // field that would come back otherwise, by the editor's label, "; "
    // between them: "2024-03-01, 40000 mi: the job “Brake; pads” would be
    // read as 2 jobs".
    QString headline;
    QString details;
};
// The file is read back as the importer reads it and each record it gives
// back is compared with its original field by field, so what it names is
// what an import of the file leaves out or changes. Reads the records (and
// the parts of those it leaves out) on the thread of their context: the
// maintenance tab writes the file on a worker, over a read connection of
// its own.
CsvFile csvFile(const std::vector<MaintenanceEvent *> &events, const Vehicle &vehicle);

// The log as a PDF document: title block, a table row per record, the
// table header again and a footer on every page. Rows taller than what
// is left of a page go on over the next. Nothing when the document
// can't be made. Needs a QGuiApplication (fonts).
std::optional<QByteArray> pdf(const std::vector<MaintenanceEvent *> &events, const Vehicle &vehicle);

// The log of the vehicle of `vehicleId` as the store at `storePath` was last
// saved, filtered and sorted by `filter` (as the maintenance tab shows it),
// written to `path` as CSV (`csv`) or PDF: read through a read connection of
// its own and made on the caller's thread (the export's worker). A cancel of
// `control` gives its reads up and stops the making of the file within a
// few hundred records; nothing is written then. Returns what csvFile() tells
// of the CSV file (without its text; nothing to tell for a PDF). Throws
// UserError when the vehicle is gone or the PDF can't be made.
CsvFile writeStored(bool csv, const QString &storePath, const QUuid &vehicleId, const MaintenanceLogFilter &filter,
                    const QString &path, JobControl &control);

// The file name a save panel proposes: "acme-road-star-maintenance-20240305.csv"
// from the make, the model and today's date, made safe by safeFileName();
// a long make and model are cut before the date is.
QString defaultExportName(const Vehicle &vehicle, const QString &ext);

// What the PDF log's work column says of a record: its jobs, " — " and its
// description; a description that only repeats a job's name is left out,
// and "—" stands for neither.
QString pdfDetail(const MaintenanceEvent &event);

} // namespace MaintenanceExporter

} // namespace dulvo
