#pragma once

// The to-do list of one vehicle as plain functions over its planned jobs: the
// open jobs (searched; by priority, due date, then age), the done jobs (latest
// done first), the four figures above the list and the texts of a row.
// PlannedMaintenanceService saves and deletes the plans.

#include "Services/Common/Priority.h"
#include "Services/Common/CurrencySum.h"
#include "Models/Enums.h"

#include <QString>

#include <optional>
#include <vector>

namespace dulvo {

class DefaultsStore;
class PlannedMaintenance;
class Vehicle;

struct TodoSummary {
    std::vector<PlannedMaintenance *> pending; // open, matching the search, in display order
    std::vector<PlannedMaintenance *> done;    // latest done first; never searched
    int overdueCount = 0;                      // among `pending`
    CurrencySum estimatedTotal;                // over `pending` as their rows read (shownAmount), per currency
    QString currency = QStringLiteral("GBP");  // the currency of a zero

    // In each currency's own digits (asCurrency).
    QString estimatedTotalText() const;
};

namespace TodoList {

// Title, workshop or notes contains the text as typed, ignoring case; empty matches all.
bool matchesSearch(const PlannedMaintenance &plan, const QString &search);
// Not done, and due before today or at no more than the current mileage.
bool isOverdue(const PlannedMaintenance &plan, qint64 currentMileage);

std::vector<PlannedMaintenance *> pendingItems(const std::vector<PlannedMaintenance *> &plans, const QString &search);
std::vector<PlannedMaintenance *> doneItems(const std::vector<PlannedMaintenance *> &plans);
// The currency a total of nothing is shown in: the first plan's, else the
// first maintenance record's, else the stored default currency.
QString currency(const Vehicle &vehicle, const DefaultsStore &defaults);
TodoSummary summarize(const Vehicle &vehicle, const QString &search, const DefaultsStore &defaults);

// "Remove Oil change from the planning list?"
QString deleteConfirmationText(const PlannedMaintenance &plan);

} // namespace TodoList

// One line of the to-do list, ready to draw.
struct TodoRowContent {
    using Mark = PriorityMark;

    QString icon;  // the category's symbol
    QString title;
    Mark mark = Mark::none;
    bool overdue = false;
    bool done = false;
    QString caption; // "Brakes · by 1 Mar 2024 · @ 12,000 mi · Kwik Fit"
    std::optional<QString> costText; // "~£40.00", in the currency's digits; none for a cost of 0 or less
    std::optional<QString> jobsText; // "1 job", "3 jobs"

    // `unit` is the vehicle's: due mileages show in its own unit.
    static TodoRowContent of(const PlannedMaintenance &plan, qint64 currentMileage, MileageUnit unit);
    // "by 1 Mar 2024 · @ 12,000 km"; none without a due date or due mileage.
    static std::optional<QString> dueText(const PlannedMaintenance &plan, MileageUnit unit);
};

} // namespace dulvo
