/*
 * Turns a vehicle's fill-ups into the order, figures and wording of its log. precedes() defines
 * each order, sorted() applies it, and figures() takes both the vehicle's own order and the sorted
 * one, because the currency depends on which entry is listed first. summarise() runs that chain on
 * a snapshot, while planEstimates() runs the estimator and words what it could not place.
 * fillUpName() gives the delete and left-out messages the same name for an entry. Of the functions
 * here, deleteEntry() is the one that writes.
 */
#include "Services/Fuel/FuelLog.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Models/StoreReadConnection.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/TextRules.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Common/ValueBounds.h"
#include "Services/Fuel/FillUpTime.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dulvo {

namespace {

const QString kNone = QStringLiteral("\u2014");

// A total order on litres: a value that is not a number goes last.
double litersKey(const FuelEntry &e)
{
    const double v = e.liters();
    // NaN compares false with everything, so it would count as equal to both 10 and 40 although
    // those two differ, and std::stable_sort requires equality to carry over. Mapped to minus
    // infinity, it sorts after real volumes in the descending order.
    return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v;
}

} // namespace

QString label(FuelSort sort)
{
    switch (sort) {
    case FuelSort::dateDesc: return QStringLiteral("Newest first");
    case FuelSort::dateAsc: return QStringLiteral("Oldest first");
    case FuelSort::costDesc: return QStringLiteral("Cost \u2193");
    case FuelSort::costAsc: return QStringLiteral("Cost \u2191");
    case FuelSort::mileageDesc: return QStringLiteral("Mileage \u2193");
    case FuelSort::mileageAsc: return QStringLiteral("Mileage \u2191");
    case FuelSort::litersDesc: return QStringLiteral("Volume \u2193");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new order is added without a label.
    return {};
}

namespace FuelLog {

bool precedes(FuelSort sort, const FuelEntry &a, const FuelEntry &b)
{
    // The comparisons are strict, so two entries with the same value precede each other in neither
    // direction. The sort relies on that; using >= or <= here would break its contract.
    switch (sort) {
    case FuelSort::dateDesc: return fillUpMSecs(a) > fillUpMSecs(b);
    case FuelSort::dateAsc: return fillUpMSecs(a) < fillUpMSecs(b);
    case FuelSort::costDesc: return a.cost() > b.cost();
    case FuelSort::costAsc: return a.cost() < b.cost();
    case FuelSort::mileageDesc: return a.mileage() > b.mileage();
    case FuelSort::mileageAsc: return a.mileage() < b.mileage();
    case FuelSort::litersDesc: return litersKey(a) > litersKey(b);
    }
    return false;
}

std::vector<FuelEntry *> sorted(std::vector<FuelEntry *> entries, FuelSort sort)
{
    // The vector was taken by value, so the caller's own order survives. summarise() depends on
    // this, as it needs both orders afterwards.
    std::stable_sort(entries.begin(), entries.end(),
                     [sort](const FuelEntry *a, const FuelEntry *b) { return precedes(sort, *a, *b); });
    return entries;
}

int missingMileageCount(const std::vector<FuelEntry *> &entries)
{
    return int(std::count_if(entries.begin(), entries.end(), [](const FuelEntry *e) { return e->mileage() < 1; }));
}

FuelLogFigures figures(const Vehicle &vehicle, const std::vector<FuelEntry *> &entries,
                       const std::vector<FuelEntry *> &listed)
{
    // The statistics and the missing count read the vehicle's order, while the currency comes from
    // the sorted list. In a log that mixes currencies, a change of sort can therefore change the
    // currency shown.
    return {entries.size(), FuelStats::compute(entries, vehicle.mileageUnit(), vehicle.purchaseMileage()),
            currency(listed), missingMileageCount(entries)};
}

std::optional<FuelLogSummary> summarise(ModelContext &snapshot, const QUuid &vehicleId, FuelSort sort)
{
    const Vehicle *vehicle = storedVehicle(snapshot, vehicleId);
    if (!vehicle)
        return std::nullopt;
    const std::vector<FuelEntry *> entries = vehicle->fuelEntries();
    const std::vector<FuelEntry *> listed = sorted(entries, sort);
    FuelLogSummary summary;
    summary.keys.reserve(listed.size());
    // Store keys are handed out instead of pointers, so the summary does not refer to records of
    // the snapshot it was made from.
    for (const FuelEntry *e : listed)
        summary.keys.push_back(e->storeKey());
    summary.figures = figures(*vehicle, entries, listed);
    return summary;
}

QString currency(const std::vector<FuelEntry *> &listed)
{
    return listed.empty() ? QStringLiteral("GBP") : listed.front()->currency();
}

QString consumptionLabel(MileageUnit unit)
{
    return unit == MileageUnit::miles ? QStringLiteral("Avg MPG (UK)") : QStringLiteral("L / 100 km");
}

QString costPerDistanceLabel(MileageUnit unit)
{
    return QStringLiteral("Cost / ") + unitSymbol(unit);
}

QString missingMileageText(int count)
{
    // Only a count of exactly 1 takes the singular, so 0 reads as "0 fill-ups".
    return formatInteger(count) + QStringLiteral(" fill-up") + (count == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(" missing mileage");
}

QString estimateSummary(const std::vector<FuelMileageEstimator::Estimate> &plan, MileageUnit unit)
{
    if (plan.empty())
        return QStringLiteral("No entries can be estimated.");
    QString range;
    if (plan.size() == 1) {
        range = formatInteger(plan.front().estimatedMileage);
    } else {
        // The plan comes in date order, and estimates need not rise with the date, so its first
        // and last items may not be the extremes. For estimates of 5200, 5900 and 5600 the range
        // runs from 5200 to 5900.
        const auto [lo, hi] = std::minmax_element(plan.begin(), plan.end(), [](const auto &a, const auto &b) {
            return a.estimatedMileage < b.estimatedMileage;
        });
        range = formatInteger(lo->estimatedMileage) + QStringLiteral("\u2013") + formatInteger(hi->estimatedMileage);
    }
    return QStringLiteral("DULVO will fill in ") + formatInteger(qint64(plan.size())) + QStringLiteral(" entries (range ")
           + range + u' ' + unitSymbol(unit)
           + QStringLiteral(") by interpolating dates against known fill-ups. Each estimated entry is flagged.");
}

QString fillUpName(const FuelEntry &entry)
{
    // A volume that formatFixed() returns as empty text is shown as a dash, so the sentence keeps
    // its shape.
    const QString litres = formatFixed(entry.liters(), 2);
    return QStringLiteral("fill-up of ") + (litres.isEmpty() ? kNone : litres) + QStringLiteral(" L on ")
           + abbreviatedDate(entry.date());
}

QString unestimatedText(const std::vector<const FuelEntry *> &entries, MileageUnit unit)
{
    if (entries.empty())
        return {};
    const QLocale locale = Clock::locale();
    const QString within = QStringLiteral(" could not be estimated within ") + locale.toString(qint64(0))
                           + QStringLiteral(" to ") + locale.toString(bounds::kMaxMileage) + u' '
                           + unitSymbol(unit);
    if (entries.size() == 1)
        return QStringLiteral("The mileage of the ") + fillUpName(*entries.front()) + within
               + QStringLiteral("; it is left as it is.");
    // A few named, the rest counted: the message stays short whatever the log holds.
    constexpr std::size_t kNamed = 5;
    QStringList names;
    // Stops at whichever comes first, the end of the list or five names. With 7 entries, five are
    // named and the text ends in "and 2 more"; with exactly 5, the last name follows the "and"
    // instead.
    for (std::size_t i = 0; i < entries.size() && i < kNamed; ++i)
        names.append(QStringLiteral("the ") + fillUpName(*entries[i]));
    QString list;
    if (entries.size() > kNamed)
        list = names.join(QStringLiteral(", ")) + QStringLiteral(" and ")
               + locale.toString(qint64(entries.size() - kNamed)) + QStringLiteral(" more");
    else
        list = names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
    return QStringLiteral("The mileage of ") + locale.toString(qint64(entries.size()))
           + QStringLiteral(" fill-ups") + within + QStringLiteral("; they are left as they are: ") + list + u'.';
}

QString unestimatedText(const Vehicle &vehicle, const std::vector<QUuid> &ids)
{
    if (ids.empty())
        return {};
    QHash<QUuid, const FuelEntry *> byId; // the first of an id, as the list has them
    for (const FuelEntry *e : vehicle.fuelEntries())
        if (!e->isDeleted() && !byId.contains(e->id()))
            byId.insert(e->id(), e);
    std::vector<const FuelEntry *> entries;
    // Follows the order of the ids, so the message names entries in the order the planner reported
    // them. An id without a live entry looks up as null and is skipped; when none are left, the
    // text is empty.
    for (const QUuid &id : ids)
        if (const FuelEntry *e = byId.value(id))
            entries.push_back(e);
    return unestimatedText(entries, vehicle.mileageUnit());
}

FuelEstimates planEstimates(const Vehicle &vehicle)
{
    std::vector<QUuid> unestimated;
    FuelEstimates made;
    // Must run before the next line, since it fills the list of ids that the text is made from.
    made.plan = FuelMileageEstimator::plan(vehicle, &unestimated);
    made.leftOut = unestimatedText(vehicle, unestimated);
    return made;
}

QString deleteConfirmationText(const FuelEntry &entry)
{
    return QStringLiteral("Permanently delete ") + fillUpName(entry) + u'?';
}

QString estimatedMileageHelp()
{
    return QStringLiteral("Mileage estimated from surrounding entries");
}

FuelRowContent rowContent(const FuelEntry &entry, MileageUnit unit, bool showEstimatedMarker)
{
    FuelRowContent c;
    const QString litres = formatFixed(entry.liters(), 2);
    const QString station = entry.station();
    c.headline = (litres.isEmpty() ? kNone : litres) + QStringLiteral(" L \u00B7 ")
                 + (station.isEmpty() ? kNone : station);
    c.dateText = abbreviatedDate(entry.date());
    c.mileageText = formatInteger(entry.mileage()) + u' ' + unitSymbol(unit);
    c.fuelGrade = entry.fuelGrade();
    const bool estimated = entry.mileageEstimated();
    // The marker needs both the entry's flag and the caller's consent, while the hover text below
    // follows the flag alone. With markers turned off, an estimated reading can still explain
    // itself.
    c.showsMarker = estimated && showEstimatedMarker;
    c.mileageHelp = estimated ? estimatedMileageHelp() : QString();
    c.amountText = asCurrency(entry.cost(), entry.currency());
    return c;
}

void deleteEntry(ModelContext &ctx, FuelEntry &entry)
{
    // A repeated delete of the same record ends here, without starting another unit of work.
    if (entry.isDeleted())
        return;
    UnitOfWork::run(ctx, [&] { ctx.deleteRecord(&entry); });
}

} // namespace FuelLog

} // namespace dulvo
