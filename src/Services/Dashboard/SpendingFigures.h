#pragma once

// What a vehicle has cost and how it has been used: the dashboard's spending
// header, its vehicle snapshot and its fuel card. Computed afresh from the
// vehicle's records; nothing is stored.
//
// Sums take completed maintenance records only (a record whose stored status
// is anything but "appointment" counts as completed), every fill-up and every
// compliance record. Amounts are summed per currency and shown per currency;
// a sum of nothing shows as 0 in the dashboard currency (the fuel card: the
// fuel currency). A figure per mile is given only for amounts in one currency.

#include "Models/Enums.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/CurrencySum.h"
#include "Services/Dashboard/DashboardRows.h"
#include "Services/Fuel/FuelStats.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace dulvo {

class Vehicle;

// The currency of the first maintenance record (appointments included), else
// of the first fill-up, else the vehicle's purchase currency: the currency
// a sum of nothing is shown in.
QString dashboardCurrency(const Vehicle &vehicle);

// Completed maintenance by date, fill-ups by date and compliance records by
// start date falling in the local calendar year `year`.
CurrencySum totalsForYear(const Vehicle &vehicle, int year);
// Every completed maintenance record, fill-up and compliance record; never
// the purchase price.
CurrencySum lifetimeTotal(const Vehicle &vehicle);
// The stock value the inventory tab shows (InventoryList::summarize): unit
// price × quantity of every item as its value reads, in each item's
// currency; an item whose quantity is not a finite number adds nothing.
CurrencySum inventoryValue(const Vehicle &vehicle);

// Whole days from `purchase` (time of day included) to `now` on the local
// calendar; negative for a purchase ahead of now, 0 for an invalid date.
qint64 daysOwned(const QDateTime &purchase, const QDateTime &now);
// The first moment after `now` at which the clock alone changes the figures:
// the next local midnight (the year), or the moment before it at which a day
// of ownership turns (at the purchase's time of day; for a purchase ahead of
// now, just after it).
QDateTime nextSpendingChange(const QDateTime &purchase, const QDateTime &now);

struct SpendingFigures {
    QString currency;             // the dashboard currency
    int year = 0;                 // the current local calendar year
    CurrencySum yearToDate;       // totalsForYear(year)
    CurrencySum lastYear;         // totalsForYear(year - 1)
    CurrencySum lifetime;
    FigureText costPerDistance;   // lifetime per unit driven since purchase, or "—"
    qint64 daysOwned = 0;
    QString annualMileage;        // "7,300 mi", or "—"
    qint64 completedMaintenanceCount = 0;
    CurrencySum inventoryValue;
    qint64 inventoryItemCount = 0;
    qint64 mileage = 0;
    MileageUnit unit = MileageUnit::miles;
    FuelStats fuelStats;
    qint64 fillUpCount = 0;
    QString fuelCurrency;         // the first fill-up's, else the dashboard currency
    QDateTime nextChange;         // nextSpendingChange at the moment computed

    // Reads "now" once from the clock.
    static SpendingFigures compute(const Vehicle &vehicle);

    // The spending header: "<year> YTD", "<year - 1>", "Lifetime", "Per mi", "Days owned".
    std::vector<DashboardStat> spendingHeader() const;
    // "Mileage", "Annual pace", "Completed jobs", "Inventory value".
    std::vector<DashboardStat> snapshot() const;
    // "Fill-ups", "Avg MPG (UK)" or "L / 100 km", "Fuel spend", "Per mi".
    std::vector<DashboardStat> fuel() const;
};

} // namespace dulvo
