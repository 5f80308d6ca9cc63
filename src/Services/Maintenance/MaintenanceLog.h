#pragma once

// The maintenance log of one vehicle as plain functions over its records:
// the category, performer and search filters, the stable sort orders, the
// figures above the list (count, total spent, last event), the texts of one
// row, and the delete that gives a completed record's parts back to stock.
// What the filters, search, sorts and total read of a record (its lower-cased
// texts, job categories, status, date, cost) is kept per record (an entry)
// and made again when the record changes, so a rebuild on every keystroke
// stays cheap. The tab keeps a long log as a MaintenanceLogIndex
// (MaintenanceLogIndex.h), which follows the records one change at a time.

#include "Services/Common/CurrencySum.h"
#include "Models/Enums.h"
#include "Services/Common/DisplayFormat.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace dulvo {

class MaintenanceEvent;
class Record;
class ModelContext;
class Vehicle;

// Order of the log. Each order looks at one field; equal records keep the
// vehicle's collection order.
enum class MaintenanceSort { dateDesc, dateAsc, costDesc, costAsc, mileageDesc, mileageAsc };

template <> struct EnumTraits<MaintenanceSort> {
    static constexpr std::array<const char *, 6> raw{"dateDesc",    "dateAsc",    "costDesc",
                                                     "costAsc",     "mileageDesc", "mileageAsc"};
};

// "Newest first", "Oldest first", "Cost ↓", "Cost ↑", "Mileage ↓", "Mileage ↑".
QString label(MaintenanceSort sort);

// Who did the work.
enum class PerformerFilter { all, diy, garage };

template <> struct EnumTraits<PerformerFilter> {
    static constexpr std::array<const char *, 3> raw{"all", "diy", "garage"};
};

// "Any performer", "DIY", "Garage".
QString label(PerformerFilter filter);

// What the user chose above the list. Lives as long as the tab; never stored.
struct MaintenanceLogFilter {
    // A record is listed under its own category and under the catalog
    // category of each of its jobs. None: all categories.
    std::optional<MaintenanceCategory> category;
    PerformerFilter performer = PerformerFilter::all;
    QString search;
    MaintenanceSort sort = MaintenanceSort::dateDesc;

    bool operator==(const MaintenanceLogFilter &) const = default;
};

// The current view and its figures.
struct MaintenanceLogSummary {
    std::vector<MaintenanceEvent *> events; // filtered, in sort order
    CurrencySum totalCost;                  // completed records only, per currency
    QString currency;                       // the first record's, "GBP" when none: a zero's currency
    std::optional<QDateTime> lastEventDate; // the first record's date
};

// One line of the log, ready to draw.
struct MaintenanceRowContent {
    QString dateText;         // abbreviated date; appointments add the short time
    QString mileageText;      // "123,456 mi" / "98,000 km": the locale's grouping, the vehicle's unit
    QString performerText;
    bool booked = false;      // a garage appointment
    QString jobSummary;
    std::vector<MaintenanceCategory> categories; // never empty
    bool hasReceipt = false;
    QString amountText;       // the cost with 2 fraction digits, or "Planned"
};

namespace MaintenanceLog {

// "mi" or "km".
using dulvo::unitSymbol;

// The search text trimmed of spaces and tabs at both ends and lower-cased.
QString searchTerm(const QString &search);

// `term` as made by searchTerm(): found in the description, workshop name,
// notes or one of the jobs, compared lower-cased. An empty term matches all.
bool matchesTerm(const MaintenanceEvent &event, const QString &term);
bool matchesSearch(const MaintenanceEvent &event, const QString &search);

// Strict order of one field: true when `a` belongs before `b`.
bool precedes(MaintenanceSort sort, const MaintenanceEvent &a, const MaintenanceEvent &b);

// The records that pass the three filters, stably sorted.
std::vector<MaintenanceEvent *> filtered(const std::vector<MaintenanceEvent *> &records,
                                         const MaintenanceLogFilter &filter);

// Figures of a view already filtered and sorted.
CurrencySum totalCost(const std::vector<MaintenanceEvent *> &events);
QString currency(const std::vector<MaintenanceEvent *> &events);

// The vehicle's log for `filter`, with its figures, made here from the
// records (the entries of those changed since the last build made again).
MaintenanceLogSummary build(const Vehicle &vehicle, const MaintenanceLogFilter &filter);
MaintenanceLogSummary build(const std::vector<MaintenanceEvent *> &records,
                            const MaintenanceLogFilter &filter);

// Dates as the log shows them: abbreviated date style in the clock's locale
// and time zone ("14 Mar 2024"), optionally followed by the short time.
using dulvo::abbreviatedDate;

// Row texts.
QString performerText(const MaintenanceEvent &event);
QString jobSummary(const MaintenanceEvent &event);
std::vector<MaintenanceCategory> displayCategories(const MaintenanceEvent &event);
// How many categories a row leaves out after the first two.
int hiddenCategoryCount(std::size_t categoryCount);
MaintenanceRowContent rowContent(const MaintenanceEvent &event, MileageUnit unit);

// "Permanently delete Engine record from 14 Mar 2024?"
QString deleteConfirmationText(const MaintenanceEvent &event);

// Deletes the record with its usages as one unit of work. A completed record
// first gives each used item back what it took (the item's updatedDate is
// stamped); an appointment took nothing and gives nothing back. Throws
// StoreError when the save fails; the context is then back at its last saved
// state, so the record and the stock are as they were.
void deleteEvent(ModelContext &context, MaintenanceEvent *event);

} // namespace MaintenanceLog

} // namespace dulvo