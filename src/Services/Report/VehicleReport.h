#pragma once

// The one-page vehicle report as plain data: which records it lists, in which
// order, and every text on the page. The renderer (VehicleReportRenderer.h)
// only places these texts; the tests read them here.
//
//     const VehicleReport report = VehicleReport::build(vehicle, {includeParts, Clock::now()});
//     for (const ReportSection &s : report.sections) ...
//
// Its cost grows with the vehicle's records (every maintenance record is a
// row of texts): the app builds it on a worker, over a read connection of
// its own (VehicleReportWindowController).

#include "Models/Decimal.h"
#include "Models/Enums.h"
#include "Services/Common/CurrencySum.h"
#include "Services/Fuel/FuelStats.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace dulvo {

class ComplianceRecord;
class DiagnosticReading;
class JobControl;
class InventoryItem;
class MaintenanceEvent;
class Vehicle;

struct VehicleReportOptions {
    bool includeParts = false;
    QDateTime generatedAt;
};

// The records a report takes from its vehicle. Each list is a stable sort of a
// copy of the vehicle's collection, newest (or latest-expiring) first; records
// with equal dates keep the collection's order. Nothing is cached.
namespace ReportContent {
std::vector<ComplianceRecord *> compliance(const Vehicle &vehicle);   // by expiryDate
std::vector<MaintenanceEvent *> maintenance(const Vehicle &vehicle);  // by date, both statuses
// The newest reading of each tyre (front left, front right, rear left, rear
// right), then of the battery; other components are never listed.
std::vector<DiagnosticReading *> latestReadings(const Vehicle &vehicle);
// Items outside fluids, consumables and tools with a quantity above zero, by purchaseDate.
std::vector<InventoryItem *> partsForSale(const Vehicle &vehicle);
FuelStats fuelStats(const Vehicle &vehicle);
} // namespace ReportContent

// The cell texts shared by the tables and the fuel summary.
namespace ReportText {
QString formatMoney(const Decimal &amount, const QString &currency);
QString formatMoney(const CurrencySum &sum, const QString &fallback); // per currency, "£1.00 + €2.00"
QString formatQuantity(double quantity);                 // "4", "0.50"; never grouped
QString partBrandLine(const InventoryItem &item);         // "Brand · 123", or "—"
QString maintenanceDescriptionLine(const MaintenanceEvent &event);
QString capitalisedWords(const QString &raw);            // "air_conditioning" -> "Air_Conditioning"
QString statusLabel(MaintenanceEventStatus status);     // "Completed", "Booked"
QString mileage(qint64 value, MileageUnit unit);         // locale grouping, " mi" / " km"
QString numericDate(const QDateTime &date);
QString shortTime(const QDateTime &date);
} // namespace ReportText

// A table's columns are sized from their texts when the page is laid out:
// the free-text column takes the width the others leave, a long text wraps.
struct ReportTable {
    QStringList titles;
    std::vector<QStringList> rows;
    int wrapColumn = -1; // the column of free text
};

struct ReportRow {
    QString label;
    QString value;
};

// One titled section: either label/value rows (the fuel summary) or a table.
struct ReportSection {
    enum class Kind { compliance, maintenance, fuel, diagnostics, parts };
    Kind kind;
    QString title;              // as written; the page shows it in upper case
    std::vector<ReportRow> rows;
    ReportTable table;
    bool isTable() const { return kind != Kind::fuel; }
};

struct VehicleReport {
    QString name;        // make, model and trim, spaces and tabs trimmed at both ends
    QString subtitle;    // "2019 · Diesel · Dual-Clutch"
    QString generatedAt; // abbreviated date and short time, header and footer alike
    std::vector<ReportRow> identity;
    std::vector<ReportSection> sections; // only those with something to show, in page order
    QString footerText;

    // With `control`, it reports its progress up to `upTo` (0 to 1) as it
    // makes the rows, and stops with JobCancelled once cancelled.
    static VehicleReport build(const Vehicle &vehicle, const VehicleReportOptions &options,
                               JobControl *control = nullptr, double upTo = 1);
};

} // namespace dulvo
