#pragma once

// The maintenance log written out: as CSV text that the importer reads back,
// and as a printable US Letter PDF table. Both take the records in the order
// they are to appear; neither sorts nor filters.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace dulvo {

class MaintenanceEvent;
class Vehicle;

namespace MaintenanceExporter {

// Copies of the records and their vehicle that belong to no context (made
// on the context's thread), so an export can be written on a worker
// thread while the store goes on. Attachments are not copied.
struct Snapshot {
    Snapshot();
    Snapshot(Snapshot &&) noexcept;
    Snapshot &operator=(Snapshot &&) noexcept;
    ~Snapshot();
    std::vector<std::unique_ptr<MaintenanceEvent>> copies;
    std::vector<MaintenanceEvent *> events; // the copies, in order
    std::unique_ptr<Vehicle> vehicle;
};
Snapshot snapshot(const std::vector<MaintenanceEvent *> &events, const Vehicle &vehicle);

// Header "date,mileage,category,status,jobs,description,cost,currency,
// performedBy,workshopName,laborHours,notes", one line per record, each
// line ended by a line feed. Fields holding a comma, quote or line end
// are quoted, their quotes doubled. The caller writes it as UTF-8.
QString csv(const std::vector<MaintenanceEvent *> &events);

// The log as a PDF document: title block, a table row per record, the
// table header again and a footer on every page. Rows taller than what
// is left of a page go on over the next. Nothing when the document
// can't be made. Needs a QGuiApplication (fonts).
std::optional<QByteArray> pdf(const std::vector<MaintenanceEvent *> &events, const Vehicle &vehicle);

// The file name a save panel proposes: "acme-road-star-maintenance-20240305.csv"
// from the make, the model and today's date, made safe by safeFileName();
// a long make and model are cut before the date is.
QString defaultExportName(const Vehicle &vehicle, const QString &ext);

} // namespace MaintenanceExporter

} // namespace dulvo
