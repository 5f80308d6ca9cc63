#pragma once

// Fills in the odometer readings that fill-ups were logged without.
//
// A fill-up needs a value when its reading is below 1 (none was given),
// below the vehicle's purchase mileage, or was itself estimated earlier; every
// other fill-up is a known reading. The known readings and the purchase
// (date and mileage) are the anchors. A fill-up between two anchors in time
// is interpolated linearly by elapsed time; one after the last anchor or
// before the first is extrapolated at the local daily rate of the nearby
// anchors, or at the vehicle's overall rate since purchase. A day is 86400
// seconds of elapsed time: no calendar arithmetic, so a day on which the
// clocks change counts by its real length. No value is below the purchase
// mileage, and estimates never feed each other. A value beyond what a
// mileage may hold (0 to bounds::kMaxMileage, as the editors and the backup
// take it) is never proposed: such a fill-up is left as it is and named, so
// the fuel log can say that it could not be estimated.
//
// Two stages so the user can review first: plan() proposes, apply() writes.
// A plan holds record identifiers and what each entry held when planned;
// apply() looks every entry up again and leaves alone one that was deleted or
// changed in the meantime, and writes the rest in one unit of work. A plan
// may be made over another connection to the store (a read snapshot on a
// worker): apply() finds each saved entry by its store key, one by one.

#include "Models/Enums.h"

#include <QDateTime>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace dulvo {

class FuelEntry;
class ModelContext;
class Vehicle;

namespace FuelMileageEstimator {

enum class Source {
    interpolated,         // between two anchors, or exactly on one
    extrapolatedForward,  // after the last anchor
    extrapolatedBackward, // before the first anchor
    vehicleAverage,       // no anchor at all, from the purchase at the vehicle's rate
};

struct Estimate {
    QUuid entryId;
    qint64 estimatedMileage = 0;
    Source source = Source::interpolated;
    // The entry as it was planned from; apply() skips it when any differs.
    qint64 plannedDateMSecs = 0;
    qint64 plannedFromMileage = 0;
    bool plannedFromEstimated = false;
    qint64 entryKey = 0; // its store key; 0 when it was not saved
};

// One known reading: a fill-up's, or the purchase (a fresh id every time).
struct MileageAnchor {
    QUuid id;
    qint64 dateMSecs = 0;
    qint64 mileage = 0;
};

// max(purchase mileage, 0): no estimate lies below it.
qint64 floorOf(const Vehicle &vehicle);
// Whether the entry needs a value (otherwise it is a known reading).
bool needsEstimate(const FuelEntry &entry, qint64 floor);

// The proposed values, oldest fill-up first; empty when none is needed.
// An entry that needs a value but gets none within 0 to bounds::kMaxMileage
// (or no finite 64-bit number at all) is left out of the plan; its id goes
// to `unestimated`, oldest first, when one is given. Reads only.
std::vector<Estimate> plan(const Vehicle &vehicle, std::vector<QUuid> *unestimated = nullptr);

// Looks each planned entry up (by its store key, else among the vehicle's
// fill-ups, which reads them all) and sets its
// mileage and its estimated flag, nothing else of it; stamps the vehicle's
// updatedDate when any entry was written; saves. One unit of work: throws
// StoreError after returning the context to its last saved state, and
// UserError naming the entry (FuelLog::unestimatedText) for a value beyond
// the bounds of a mileage, with nothing written. Returns how many entries
// were written.
int apply(ModelContext &ctx, Vehicle &vehicle, const std::vector<Estimate> &plan);

// The steps of plan(), open for tests.
// Anchors: the purchase, then each known reading of `entries`, sorted stably
// by date and, on equal dates, by mileage.
std::vector<MileageAnchor> mileageAnchors(const Vehicle &vehicle,
                                          const std::vector<FuelEntry *> &entries);
std::optional<std::pair<qint64, Source>> estimate(const FuelEntry &entry,
                                                  const std::vector<MileageAnchor> &anchors,
                                                  const Vehicle &vehicle);
// Distance per day across up to three anchors either side of `anchor`; none
// when the window spans no time or no distance.
std::optional<double> averageMilesPerDay(const MileageAnchor &anchor,
                                         const std::vector<MileageAnchor> &anchors);
// (mileage − purchase mileage) per day since purchase, at least one day;
// 30 per day when the odometer has not moved.
double vehicleFallbackRate(const Vehicle &vehicle);

} // namespace FuelMileageEstimator

} // namespace dulvo
