/*
 * Computes a vehicle's spending, distance and ownership figures, then words them as three groups
 * of stat tiles. compute() reads the clock once and walks the cost records once for the year and
 * lifetime sums; the tile methods format what it stored and never go back to the vehicle. Amounts
 * stay in per-currency sums until they are turned into text, and the chosen currency serves as the
 * fallback there. Figures that cannot be worked out show a dash.
 */
#include "Services/Dashboard/SpendingFigures.h"

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/NextClockChange.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/TextRules.h"
#include "Services/Fuel/FuelLog.h"
#include "Services/Inventory/InventoryList.h"

#include <cmath>
#include <limits>

namespace dulvo {

namespace {

const QString kNone = QStringLiteral("\u2014");

// Appointments are planned work, so neither their cost nor their number enters the totals.
bool completed(const MaintenanceEvent &e) { return e.status() != MaintenanceEventStatus::appointment; }


// mileage − purchase mileage; nothing when the difference leaves the range.
std::optional<qint64> drivenSincePurchase(const Vehicle &v)
{
    qint64 out = 0;
    // Overflow of signed integers is undefined in C++, so the builtin checks and subtracts in one
    // step. The result may be negative when the mileage is below the purchase mileage; callers
    // have to deal with that.
    if (__builtin_sub_overflow(v.mileage(), v.purchaseMileage(), &out))
        return std::nullopt;
    return out;
}

// A whole number, rounded half away from zero; nothing for NaN, infinities
// and values beyond the range of qint64.
std::optional<qint64> roundedWhole(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Rounds before the range test, as the rounded value is what gets cast. The bounds differ on
    // purpose: -2^63 fits a qint64, while 2^63 is one too many.
    const double r = std::round(value);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(r);
}

QString grouped(qint64 value) { return Clock::locale().toString(value); }

QString money(const CurrencySum &sum, const QString &fallback) { return asCurrency(sum, fallback); }

// Year totals and the lifetime total in one pass over the records.
struct Totals {
    CurrencySum thisYear, lastYear, lifetime;
    qint64 completedCount = 0;
};

Totals totals(const Vehicle &v, int year)
{
    Totals t;
    // The local years as two spans of moments, found once: no record's date
    // is turned into local time.
    const Clock::Span thisYear = year > 1 ? Clock::localYears(year, year) : Clock::Span{};
    // Year 0, as passed by lifetimeTotal, asks for no year, so the calendar lookup is skipped for
    // both spans.
    const Clock::Span lastYear = year > 1 ? Clock::localYears(year - 1, year - 1) : Clock::Span{};
    auto add = [&](std::optional<qint64> date, const Decimal &cost, const QString &currency) {
        if (date && thisYear.contains(*date))
            t.thisYear.add(cost, currency);
        else if (date && lastYear.contains(*date))
            t.lastYear.add(cost, currency);
        // Outside the date tests on purpose: a cost with no date, or one from another year, still
        // counts towards the lifetime total.
        t.lifetime.add(cost, currency);
    };
    for (const MaintenanceEvent *e : v.maintenanceEvents())
        if (completed(*e)) {
            add(e->moment(MaintenanceEvent::F_date), e->cost(), e->currency());
            ++t.completedCount;
        }
    for (const FuelEntry *f : v.fuelEntries())
        add(f->moment(FuelEntry::F_date), f->cost(), f->currency());
    for (const ComplianceRecord *c : v.complianceRecords())
        add(c->moment(ComplianceRecord::F_startDate), c->cost(), c->currency());
    return t;
}

} // namespace

QString dashboardCurrency(const Vehicle &vehicle)
{
    // Takes the first record in collection order, not the newest. Maintenance goes before fuel,
    // and the purchase currency serves a vehicle with neither.
    if (const auto events = vehicle.maintenanceEvents(); !events.empty())
        return events.front()->currency();
    if (const auto fuel = vehicle.fuelEntries(); !fuel.empty())
        return fuel.front()->currency();
    return vehicle.purchaseCurrency();
}

// Makes the full pass over the records and keeps one sum; a caller that needs several should take
// them from a single pass, as compute() does.
CurrencySum totalsForYear(const Vehicle &vehicle, int year) { return totals(vehicle, year).thisYear; }

CurrencySum lifetimeTotal(const Vehicle &vehicle) { return totals(vehicle, 0).lifetime; }

CurrencySum inventoryValue(const Vehicle &vehicle)
{
    return InventoryList::summarize(vehicle.inventoryItems()).totalValue;
}

qint64 daysOwned(const QDateTime &purchase, const QDateTime &now)
{
    if (!purchase.isValid() || !now.isValid())
        return 0;
    // Both moments go to the same zone first, since their dates and times of day are compared
    // separately below.
    const QDateTime from = purchase.toTimeZone(Clock::timeZone());
    const QDateTime to = now.toTimeZone(Clock::timeZone());
    // Bought on the 10th at 15:00 and seen on the 12th at 09:00, the dates are 2 days apart but 1
    // full day has passed, so one is taken off. For a purchase in the future the correction runs
    // the other way, towards zero: -2 becomes -1 when the last day is incomplete.
    qint64 days = from.date().daysTo(to.date());
    // A day counts once its time of day has come round again.
    if (days > 0 && to.time() < from.time())
        --days;
    else if (days < 0 && to.time() > from.time())
        ++days;
    return days;
}

QDateTime nextSpendingChange(const QDateTime &purchase, const QDateTime &now)
{
    NextClockChange next(now);
    // Hands over the counting function itself, so the moment of change follows the same day rule
    // as the figure shown.
    next.noteCount(purchase, daysOwned);
    return next.at();
}

SpendingFigures SpendingFigures::compute(const Vehicle &vehicle)
{
    SpendingFigures f;
    // Read once, so that the year, the days owned and the next change all describe the same
    // moment, even around midnight.
    const QDateTime now = Clock::now();
    f.currency = dashboardCurrency(vehicle);
    f.year = Clock::localDate(now).year();
    const Totals t = totals(vehicle, f.year);
    f.yearToDate = t.thisYear;
    f.lastYear = t.lastYear;
    f.lifetime = t.lifetime;
    f.completedMaintenanceCount = t.completedCount;
    f.unit = vehicle.mileageUnit();
    f.mileage = vehicle.mileage();

    const std::optional<qint64> driven = drivenSincePurchase(vehicle);
    // A distance that overflowed is passed as 0, the same as a vehicle that has not moved.
    f.costPerDistance = perUnitText(f.lifetime, driven.value_or(0), f.currency);

    // The namespace is needed: inside this class the bare name finds the data member, not the
    // function. The same goes for inventoryValue below.
    f.daysOwned = dulvo::daysOwned(vehicle.purchaseDate(), now);
    f.nextChange = nextSpendingChange(vehicle.purchaseDate(), now);
    f.annualMileage = kNone;
    // Needs at least one full day, which also keeps the division below away from zero; otherwise
    // the dash set above stays.
    if (f.daysOwned >= 1 && driven) {
        // 12,000 driven in 300 days is 40 a day, or 14,600 a year. A negative distance counts as
        // 0.
        const double pace = double(std::max<qint64>(*driven, 0)) / double(f.daysOwned) * 365.0;
        if (const auto whole = roundedWhole(pace))
            f.annualMileage = grouped(*whole) + QLatin1Char(' ') + unitSymbol(f.unit);
    }

    f.inventoryValue = dulvo::inventoryValue(vehicle);
    f.inventoryItemCount = qint64(vehicle.inventoryItems().size());
    // The same list feeds the statistics, the count and the currency, so the three agree.
    const std::vector<FuelEntry *> fuel = vehicle.fuelEntries();
    f.fuelStats = FuelStats::compute(fuel, f.unit, vehicle.purchaseMileage());
    f.fillUpCount = qint64(fuel.size());
    // The first fill-up's currency can differ from the dashboard's, which looks at maintenance
    // first; the fuel card therefore keeps its own.
    f.fuelCurrency = fuel.empty() ? f.currency : fuel.front()->currency();
    return f;
}

std::vector<DashboardStat> SpendingFigures::spendingHeader() const
{
    return {
        {formatInteger(year) + QStringLiteral(" YTD"), money(yearToDate, currency)},
        {formatInteger(year - 1), money(lastYear, currency)},
        {QStringLiteral("Lifetime"), money(lifetime, currency)},
        {QStringLiteral("Per ") + unitSymbol(unit), costPerDistance.text, costPerDistance.toolTip},
        {QStringLiteral("Days owned"), formatInteger(daysOwned)},
    };
}

std::vector<DashboardStat> SpendingFigures::snapshot() const
{
    return {
        {QStringLiteral("Mileage"), grouped(mileage) + QLatin1Char(' ') + unitSymbol(unit)},
        {QStringLiteral("Annual pace"), annualMileage},
        {QStringLiteral("Completed jobs"), formatInteger(completedMaintenanceCount)},
        {QStringLiteral("Inventory value"), money(inventoryValue, currency)},
    };
}

std::vector<DashboardStat> SpendingFigures::fuel() const
{
    // Worked out once because the tile needs both its text and its tooltip.
    const FigureText perDistance = fuelStats.costPerDistance(fuelCurrency);
    return {
        {QStringLiteral("Fill-ups"), formatInteger(fillUpCount)},
        {FuelLog::consumptionLabel(fuelStats.unit), fuelStats.consumptionValue()},
        {QStringLiteral("Fuel spend"), money(fuelStats.totalCost, fuelCurrency)},
        {QStringLiteral("Per ") + unitSymbol(fuelStats.unit), perDistance.text, perDistance.toolTip},
    };
}

} // namespace dulvo
