#pragma once

// Writes a vehicle's report as one PDF page, 595 points wide and as tall as
// its content: a long history makes the page taller, never a second page.
// The file is written atomically (QSaveFile): a failed write leaves whatever
// was at the path before.

#include "Models/UserError.h"
#include "Services/Report/VehicleReport.h"

#include <QString>
#include <QUuid>

namespace dulvo {

class JobControl;
class Vehicle;

class ReportError : public UserError {
public:
    ReportError() : UserError(QStringLiteral("Could not create PDF context")) {}
    explicit ReportError(const QString &message) : UserError(message) {}
    static constexpr const char *kDomain = "Dulvo.Report";
    static constexpr int kCode = 1;
};

namespace VehicleReportRenderer {

inline constexpr double kPageWidth = 595;

// Throws ReportError when the file can't be created or completed.
void writePDF(const Vehicle &vehicle, const VehicleReportOptions &options, const QString &path);
// The same for a report already built; this touches no record. With
// `control`, it reports its progress (from `from` to 1) and stops at a
// checkpoint once cancelled (JobCancelled), at the latest just before the
// file is committed; nothing is written then.
void writePDF(const VehicleReport &report, const QString &path, JobControl *control = nullptr, double from = 0);
// The report of the vehicle of `vehicleId` as the store at `storePath` was
// last saved, read through a read connection of its own, built and written,
// all on the caller's thread (the save's worker): reading the records and
// making the rows take the first half of `control`'s progress. A cancel
// gives its reads up and stops the rows and the page within a few hundred
// records; nothing is written then. Throws ReportError when the vehicle is
// gone or the file can't be written.
void writeStoredPDF(const QString &storePath, const QUuid &vehicleId, const VehicleReportOptions &options,
                    const QString &path, JobControl &control);

// The name the save dialog proposes: "Dulvo-Report-", year, make and model
// joined by "-" with spaces made "-", "-" and the plate when there is one,
// "-" and the UTC date of `now` as yyyy-MM-dd, ".pdf"; made safe for the file
// system by safeFileName.
QString defaultFileName(const Vehicle &vehicle, const QDateTime &now);

// "2019 North Star Tourer 2 · AB12 CDE": the picker's entry for a vehicle.
QString vehicleLabel(const Vehicle &vehicle);

} // namespace VehicleReportRenderer

} // namespace dulvo
