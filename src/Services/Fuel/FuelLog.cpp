#include "Services/Fuel/FuelLog.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/TextRules.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Fuel/FillUpTime.h"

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
    return {};
}

namespace FuelLog {

bool precedes(FuelSort sort, const FuelEntry &a, const FuelEntry &b)
{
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
    std::stable_sort(entries.begin(), entries.end(),
                     [sort](const FuelEntry *a, const FuelEntry *b) { return precedes(sort, *a, *b); });
    return entries;
}

int missingMileageCount(const std::vector<FuelEntry *> &entries)
{
    return int(std::count_if(entries.begin(), entries.end(), [](const FuelEntry *e) { return e->mileage() < 1; }));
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
        const auto [lo, hi] = std::minmax_element(plan.begin(), plan.end(), [](const auto &a, const auto &b) {
            return a.estimatedMileage < b.estimatedMileage;
        });
        range = formatInteger(lo->estimatedMileage) + QStringLiteral("\u2013") + formatInteger(hi->estimatedMileage);
    }
    return QStringLiteral("DULVO will fill in ") + formatInteger(qint64(plan.size())) + QStringLiteral(" entries (range ")
           + range + u' ' + unitSymbol(unit)
           + QStringLiteral(") by interpolating dates against known fill-ups. Each estimated entry is flagged.");
}

QString deleteConfirmationText(const FuelEntry &entry)
{
    const QString litres = formatFixed(entry.liters(), 2);
    return QStringLiteral("Permanently delete fill-up of ") + (litres.isEmpty() ? kNone : litres)
           + QStringLiteral(" L on ") + abbreviatedDate(entry.date()) + u'?';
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
    c.showsMarker = estimated && showEstimatedMarker;
    c.mileageHelp = estimated ? estimatedMileageHelp() : QString();
    c.amountText = asCurrency(entry.cost(), entry.currency(), 2, 2);
    return c;
}

void deleteEntry(ModelContext &ctx, FuelEntry &entry)
{
    if (entry.isDeleted())
        return;
    UnitOfWork::run(ctx, [&] { ctx.deleteRecord(&entry); });
}

} // namespace FuelLog

} // namespace dulvo
