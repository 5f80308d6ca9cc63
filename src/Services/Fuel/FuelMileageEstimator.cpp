/*
 * Works out mileages for fill-ups whose own reading is missing, below the purchase mileage or
 * already an estimate. plan() gathers the remaining readings and the purchase as anchors sorted by
 * date, and estimateWith() places each candidate between two anchors, or projects it from one.
 * Planning writes nothing; apply() stores the result later in one unit of work. The log may change
 * between the two, so each Estimate carries the date, reading and flag that plan() saw, and
 * apply() skips an entry that no longer matches them.
 */
#include "Services/Fuel/FuelMileageEstimator.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Models/UserError.h"
#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Common/ValueBounds.h"
#include "Services/Fuel/FillUpTime.h"
#include "Services/Fuel/FuelLog.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace dulvo::FuelMileageEstimator {

namespace {

constexpr double kMSecsPerDay = 86400.0 * 1000.0;
// Also the rate for a vehicle whose mileage has not risen since purchase, see
// vehicleFallbackRate().
constexpr double kDefaultRate = 30.0; // distance units per day when nothing else is known

qint64 dateOf(const FuelEntry &entry) { return fillUpMSecs(entry); }

// Days between two instants as elapsed time (may be negative).
double daysBetween(qint64 fromMSecs, qint64 toMSecs)
{
    // Both instants become doubles before the subtraction, so two far-apart values cannot overflow
    // a qint64, and part days are kept: 36 hours give 1.5.
    return (double(toMSecs) - double(fromMSecs)) / kMSecsPerDay;
}

// The whole number nearest to x (halves away from zero) when it fits.
std::optional<qint64> nearest(double x)
{
    return checkedInteger(std::round(x));
}

// The anchors with the first position of each id, built once per plan.
struct AnchorTable {
    // Held by reference, so the list must outlive the table and stay unchanged while the table is
    // in use; the positions below index into it.
    const std::vector<MileageAnchor> &anchors;
    QHash<QUuid, int> firstPosition;

    explicit AnchorTable(const std::vector<MileageAnchor> &list) : anchors(list)
    {
        firstPosition.reserve(qsizetype(list.size()));
        // Runs from the back because insert() replaces an earlier value. For an id at positions 5
        // and 2, the 5 is stored first and then replaced by 2, which leaves the first position.
        for (int i = int(list.size()) - 1; i >= 0; --i)
            firstPosition.insert(list[std::size_t(i)].id, i);
    }

    std::optional<double> rateAround(const MileageAnchor &anchor) const
    {
        if (anchors.empty())
            return std::nullopt;
        const int count = int(anchors.size());
        // An id that is not in the list is treated as position 0.
        const int i = firstPosition.value(anchor.id, 0);
        // The rate is taken across up to three neighbours on each side, cut off at the ends of the
        // list. With 10 anchors and position 1, the window runs from 0 to 4. A wider span evens
        // out short stretches of unusual driving.
        const int lo = std::max(i - 3, 0);
        const int hi = std::min(i + 3, count - 1);
        if (hi - lo + 1 < 2)
            return std::nullopt;
        const MileageAnchor &first = anchors[std::size_t(lo)];
        const MileageAnchor &last = anchors[std::size_t(hi)];
        if (first.id == last.id)
            return std::nullopt;
        // In floating point: two readings of absurd size cannot overflow.
        const double distance = double(last.mileage) - double(first.mileage);
        const double days = daysBetween(first.dateMSecs, last.dateMSecs);
        // The ends must lie apart in time and rise by at least 1; otherwise there is no rate and
        // the caller uses the vehicle's average. From 10000 to 10600 over 20 days gives 30 a day.
        if (days > 0 && distance >= 1)
            return distance / days;
        return std::nullopt;
    }
};

// Chooses the method by which neighbours exist: both sides, only an earlier anchor, only a later
// one, or none. The anchors must already be in the order mileageAnchors() gives, because both
// searches are binary. An empty result means that the value did not fit a whole number.
std::optional<std::pair<qint64, Source>> estimateWith(const FuelEntry &entry, const AnchorTable &table,
                                                      const Vehicle &vehicle)
{
    const auto &anchors = table.anchors;
    const qint64 d = dateOf(entry);
    const qint64 f = floorOf(vehicle);

    // Anchors are sorted by date, then mileage: the last one dated at or
    // before d has the largest mileage among equal dates, the first one at
    // or after d the smallest.
    const auto byDate = [](const MileageAnchor &a, qint64 date) { return a.dateMSecs < date; };
    const auto upper = std::upper_bound(anchors.begin(), anchors.end(), d,
                                        [](qint64 date, const MileageAnchor &a) { return date < a.dateMSecs; });
    const auto lower = std::lower_bound(anchors.begin(), anchors.end(), d, byDate);
    // An anchor dated exactly at d is found by both searches, so such an entry goes to the
    // two-sided case and takes the reading of that date without any projection.
    const MileageAnchor *before = upper != anchors.begin() ? &*(upper - 1) : nullptr;
    const MileageAnchor *after = lower != anchors.end() ? &*lower : nullptr;

    const auto atLeast = [](std::optional<qint64> v, qint64 floor) -> std::optional<qint64> {
        if (!v)
            return std::nullopt;
        return std::max(*v, floor);
    };

    if (before && after) {
        std::optional<qint64> value;
        if (before->dateMSecs == d) {
            value = before->mileage;
        } else if (after->dateMSecs == d) {
            value = after->mileage;
        } else {
            const double span = double(after->dateMSecs) - double(before->dateMSecs);
            if (!(span > 0)) {
                value = before->mileage;
            } else {
                // Moves along the straight line between the two readings by the share of time
                // elapsed. With 10000 on day 0 and 10600 on day 20, an entry on day 5 gets 10000 +
                // 0.25 * 600 = 10150.
                const double t = double(d) - double(before->dateMSecs);
                const double raw = double(before->mileage)
                                   + (t / span) * (double(after->mileage) - double(before->mileage));
                value = nearest(raw);
            }
        }
        if (auto v = atLeast(value, f))
            return std::pair(*v, Source::interpolated);
        return std::nullopt;
    }
    if (before) {
        // The entry is later than the last anchor, so the rate around that anchor is carried
        // forward: 12000 at 30 a day, 10 days on, gives 12300.
        const double rate = table.rateAround(*before).value_or(vehicleFallbackRate(vehicle));
        const double days = daysBetween(before->dateMSecs, d);
        const auto projected = nearest(double(before->mileage) + rate * days);
        if (!projected)
            return std::nullopt;
        // Never below the earlier reading.
        return std::pair(std::max({*projected, before->mileage, f}), Source::extrapolatedForward);
    }
    if (after) {
        // The entry is earlier than the first anchor, which for a list from mileageAnchors() means
        // before the purchase date too. Counting back 10 days at 30 a day from 12000 gives 11700,
        // raised to the floor if that is higher.
        const double rate = table.rateAround(*after).value_or(vehicleFallbackRate(vehicle));
        const double days = daysBetween(d, after->dateMSecs);
        if (auto v = atLeast(nearest(double(after->mileage) - rate * days), f))
            return std::pair(*v, Source::extrapolatedBackward);
        return std::nullopt;
    }
    // Needs an empty anchor list. mileageAnchors() puts in at least the purchase, so plan() does
    // not come here; a direct call of estimate() can.
    const double rate = vehicleFallbackRate(vehicle);
    double days = daysBetween(vehicle.purchaseDate().toMSecsSinceEpoch(), d);
    // An entry dated before the purchase counts as zero days, so it starts from the purchase
    // mileage instead of falling below it.
    if (!(days >= 0))
        days = 0;
    if (auto v = atLeast(nearest(double(vehicle.purchaseMileage()) + rate * days), f))
        return std::pair(*v, Source::vehicleAverage);
    return std::nullopt;
}

std::vector<FuelEntry *> byDate(std::vector<FuelEntry *> entries)
{
    // Each date is worked out once and sorted along with its pointer. The sort is stable, so
    // fill-ups of the same instant keep the vehicle's order.
    std::vector<std::pair<qint64, FuelEntry *>> keyed;
    keyed.reserve(entries.size());
    for (FuelEntry *e : entries)
        keyed.emplace_back(dateOf(*e), e);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        entries[i] = keyed[i].second;
    return entries;
}

} // namespace

qint64 floorOf(const Vehicle &vehicle)
{
    // A negative purchase mileage counts as 0, so estimates raised to this floor are not negative.
    return std::max<qint64>(vehicle.purchaseMileage(), 0);
}

bool needsEstimate(const FuelEntry &entry, qint64 floor)
{
    const qint64 m = entry.mileage();
    // Earlier estimates are included, so they are planned afresh each time and do not serve as
    // anchors for other estimates. With a floor of 5000, readings of 0 and 4800 need an estimate,
    // while an unflagged 5000 does not.
    return m < 1 || entry.mileageEstimated() || m < floor;
}

std::vector<MileageAnchor> mileageAnchors(const Vehicle &vehicle, const std::vector<FuelEntry *> &entries)
{
    const qint64 floor = floorOf(vehicle);
    std::vector<MileageAnchor> anchors;
    anchors.reserve(entries.size() + 1);
    // The purchase acts as a reading at the floor. Its fresh id keeps it apart from the fill-ups
    // when AnchorTable looks up positions.
    anchors.push_back({QUuid::createUuid(), vehicle.purchaseDate().toMSecsSinceEpoch(), floor});
    for (const FuelEntry *e : entries)
        if (!needsEstimate(*e, floor))
            anchors.push_back({e->id(), dateOf(*e), e->mileage()});
    // estimateWith() depends on both keys: the date for its binary searches, and the mileage so
    // that, among anchors of one instant, the one just before the upper bound has the highest
    // reading.
    std::stable_sort(anchors.begin(), anchors.end(), [](const MileageAnchor &a, const MileageAnchor &b) {
        if (a.dateMSecs != b.dateMSecs)
            return a.dateMSecs < b.dateMSecs;
        return a.mileage < b.mileage;
    });
    return anchors;
}

std::optional<std::pair<qint64, Source>> estimate(const FuelEntry &entry, const std::vector<MileageAnchor> &anchors,
                                                  const Vehicle &vehicle)
{
    // Builds the lookup table anew on each call; plan() shares one table across its candidates
    // instead.
    return estimateWith(entry, AnchorTable(anchors), vehicle);
}

std::optional<double> averageMilesPerDay(const MileageAnchor &anchor, const std::vector<MileageAnchor> &anchors)
{
    return AnchorTable(anchors).rateAround(anchor);
}

double vehicleFallbackRate(const Vehicle &vehicle)
{
    const double days = daysBetween(vehicle.purchaseDate().toMSecsSinceEpoch(), Clock::nowMSecs());
    const double distance = std::max(double(vehicle.mileage()) - double(vehicle.purchaseMileage()), 0.0);
    // At least one day is assumed, so a purchase today or in the future cannot cause a division by
    // zero or a negative rate. 4000 driven in 100 days gives 40 a day; 50 driven since this
    // morning gives 50.
    const double rate = distance / std::max(days, 1.0);
    return rate > 0 && std::isfinite(rate) ? rate : kDefaultRate;
}

std::vector<Estimate> plan(const Vehicle &vehicle, std::vector<QUuid> *unestimated)
{
    // Sorted first, so the estimates and the ids left out both come in date order.
    const std::vector<FuelEntry *> entries = byDate(vehicle.fuelEntries());
    const qint64 floor = floorOf(vehicle);
    std::vector<FuelEntry *> candidates;
    for (FuelEntry *e : entries)
        if (needsEstimate(*e, floor))
            candidates.push_back(e);
    if (candidates.empty())
        return {};

    const std::vector<MileageAnchor> anchors = mileageAnchors(vehicle, entries);
    // One table serves the whole loop. The anchors are fixed before it starts, so no estimate
    // influences the next one.
    const AnchorTable table(anchors);
    std::vector<Estimate> out;
    out.reserve(candidates.size());
    for (const FuelEntry *e : candidates) {
        const auto value = estimateWith(*e, table, vehicle);
        // A value that fits a qint64 may still lie outside the mileage bounds. Such an entry is
        // reported through `unestimated`, if the caller passed a list, and gets no Estimate.
        if (value && bounds::kMileage.contains(double(value->first)))
            out.push_back({e->id(), value->first, value->second, dateOf(*e), e->mileage(),
                           e->mileageEstimated(), e->storeKey()});
        else if (unestimated)
            unestimated->push_back(e->id());
    }
    return out;
}

int apply(ModelContext &ctx, Vehicle &vehicle, const std::vector<Estimate> &plan)
{
    if (plan.empty() || vehicle.isDeleted())
        return 0;
    return UnitOfWork::run(ctx, [&] {
        QHash<QUuid, FuelEntry *> byId; // made only for an entry planned before it was saved
        const auto lookUp = [&](const Estimate &est) -> FuelEntry * {
            // A positive store key leads straight to the record, without reading the vehicle's
            // whole log. The id and the vehicle must match as well; otherwise the entry is treated
            // as gone.
            if (est.entryKey > 0) {
                FuelEntry *e = ctx.recordOfKey<FuelEntry>(est.entryKey);
                return e && e->id() == est.entryId && e->vehicle() == &vehicle ? e : nullptr;
            }
            // Built at the first estimate without a key and kept for the later ones. Where live
            // entries share an id, the first in the vehicle's order is used.
            if (byId.isEmpty())
                for (FuelEntry *e : vehicle.fuelEntries())
                    if (!e->isDeleted() && !byId.contains(e->id()))
                        byId.insert(e->id(), e);
            return byId.value(est.entryId);
        };
        int written = 0;
        for (const Estimate &est : plan) {
            FuelEntry *e = lookUp(est);
            // Deleted, or edited since the plan was made: the user's newer
            // word stands.
            if (!e || dateOf(*e) != est.plannedDateMSecs || e->mileage() != est.plannedFromMileage
                || e->mileageEstimated() != est.plannedFromEstimated)
                continue;
            // What the store, a backup or a sync would refuse is not written.
            if (!bounds::kMileage.contains(double(est.estimatedMileage)))
                throw UserError(FuelLog::unestimatedText({e}, vehicle.mileageUnit()));
            e->setMileage(est.estimatedMileage);
            // The flag makes the next plan() estimate this entry again, until the user types a
            // different reading and FuelEntryService::apply() clears it.
            e->setMileageEstimated(true);
            ++written;
        }
        // When each estimate was skipped, the vehicle keeps its old stamp and the result is 0.
        if (written > 0)
            vehicle.setUpdatedDate(Clock::now());
        return written;
    });
}

} // namespace dulvo::FuelMileageEstimator
