#pragma once

// The fuel log of one vehicle as plain functions over its fill-ups: the sort
// orders, the figures and texts of the header, the missing-mileage banner and
// the estimate confirmation, the texts of one row, and the delete. Nothing is
// cached; the fuel tab makes its view from these on every change: in place
// for a short log the window holds, on a worker over a read snapshot of the
// store for any other (summarise()), whose rows it reads one by one as they
// are drawn.

#include "Models/Decimal.h"
#include "Models/Enums.h"
#include "Services/Fuel/FuelMileageEstimator.h"
#include "Services/Fuel/FuelStats.h"

#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace dulvo {

class FuelEntry;
class ModelContext;
class Vehicle;

// Order of the log. Each order looks at one field; equal entries keep the
// vehicle's collection order. There is no ascending volume order.
enum class FuelSort { dateDesc, dateAsc, costDesc, costAsc, mileageDesc, mileageAsc, litersDesc };

template <> struct EnumTraits<FuelSort> {
    static constexpr std::array<const char *, 7> raw{"dateDesc",    "dateAsc",    "costDesc",  "costAsc",
                                                     "mileageDesc", "mileageAsc", "litersDesc"};
};

// "Newest first", "Oldest first", "Cost ↓", "Cost ↑", "Mileage ↓", "Mileage ↑", "Volume ↓".
QString label(FuelSort sort);

// One line of the log, ready to draw.
struct FuelRowContent {
    QString headline;    // "42.50 L · Shell" ("—" for no station)
    QString dateText;    // abbreviated date, no time
    QString mileageText; // "12000 mi": the vehicle's own unit
    QString fuelGrade;   // empty: no grade part
    bool showsMarker = false; // "≈" before the reading
    QString mileageHelp; // hover text of the reading; empty unless estimated
    QString amountText;  // the entry's own currency, 2 fraction digits
};

// What the fuel tab shows of a log besides its rows.
struct FuelLogFigures {
    std::size_t count = 0;
    FuelStats stats;
    QString currency; // the first listed fill-up's, "GBP" for none
    int missingMileage = 0;
};

// A vehicle's log as the tab shows it, made off the window's thread: the
// store keys of its fill-ups in the order of the sort, and its figures.
struct FuelLogSummary {
    std::vector<qint64> keys;
    FuelLogFigures figures;
};

// What "Estimate from dates" proposes: the plan (FuelMileageEstimator::plan)
// and, in words, the fill-ups it leaves out (FuelLog::unestimatedText).
struct FuelEstimates {
    std::vector<FuelMileageEstimator::Estimate> plan;
    QString leftOut;
};

namespace FuelLog {

// Rows shown while the list is collapsed.
inline constexpr int recentLimit = 10;

// Strict order of one field: true when `a` belongs before `b`.
bool precedes(FuelSort sort, const FuelEntry &a, const FuelEntry &b);
// The entries stably sorted.
std::vector<FuelEntry *> sorted(std::vector<FuelEntry *> entries, FuelSort sort);

// Entries whose mileage is below 1.
int missingMileageCount(const std::vector<FuelEntry *> &entries);

// The figures of the vehicle's fill-ups: `entries` all of them, as the
// vehicle lists them, and `listed` the same in the order of the sort.
FuelLogFigures figures(const Vehicle &vehicle, const std::vector<FuelEntry *> &entries,
                       const std::vector<FuelEntry *> &listed);
// The log of the vehicle `vehicleId` in `snapshot` (a read snapshot of the
// store, on a worker), sorted by `sort`; none when the vehicle is not there.
std::optional<FuelLogSummary> summarise(ModelContext &snapshot, const QUuid &vehicleId, FuelSort sort);
// The currency of the first listed entry, "GBP" when there is none.
QString currency(const std::vector<FuelEntry *> &listed);

// Labels of the third and fourth figure: "Avg MPG (UK)" / "L / 100 km",
// "Cost / mi" / "Cost / km".
QString consumptionLabel(MileageUnit unit);
QString costPerDistanceLabel(MileageUnit unit);

// "1 fill-up missing mileage", "3 fill-ups missing mileage".
QString missingMileageText(int count);

// The estimate confirmation's message. The range runs from the lowest to the
// highest of all estimates; one estimate shows its single value.
QString estimateSummary(const std::vector<FuelMileageEstimator::Estimate> &plan, MileageUnit unit);

// "fill-up of 42.50 L on 14 Mar 2024": one fill-up as the texts name it.
QString fillUpName(const FuelEntry &entry);

// What the estimate leaves out (FuelMileageEstimator::plan's `unestimated`),
// in words: "The mileage of the fill-up of 40.00 L on 3 Feb 2025 could not
// be estimated within 0 to 9,999,999 mi; it is left as it is." Several are
// counted, the first five named. Empty for none. The second form looks the
// ids up among the vehicle's fill-ups (one since deleted is left out).
QString unestimatedText(const std::vector<const FuelEntry *> &entries, MileageUnit unit);
QString unestimatedText(const Vehicle &vehicle, const std::vector<QUuid> &ids);

// What "Estimate from dates" proposes for the vehicle (FuelEstimates).
// Reads every fill-up of the vehicle: a long log's is planned on a worker,
// over a read snapshot.
FuelEstimates planEstimates(const Vehicle &vehicle);

// "Permanently delete fill-up of 42.50 L on 14 Mar 2024?"
QString deleteConfirmationText(const FuelEntry &entry);

// "Mileage estimated from surrounding entries"
QString estimatedMileageHelp();

FuelRowContent rowContent(const FuelEntry &entry, MileageUnit unit, bool showEstimatedMarker);

// Deletes the fill-up as one unit of work; neither the vehicle's mileage nor
// its updatedDate changes. Throws StoreError with the entry still in place.
void deleteEntry(ModelContext &ctx, FuelEntry &entry);

} // namespace FuelLog

} // namespace dulvo
