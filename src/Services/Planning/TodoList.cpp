#include "Services/Planning/TodoList.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Settings/AppSettings.h"

#include <algorithm>

namespace dulvo {

QString TodoSummary::estimatedTotalText() const { return asCurrency(estimatedTotal, currency); }

namespace TodoList {

bool matchesSearch(const PlannedMaintenance &plan, const QString &search)
{
    return search.isEmpty() || plan.title().contains(search, Qt::CaseInsensitive)
        || plan.workshopName().contains(search, Qt::CaseInsensitive)
        || plan.notes().contains(search, Qt::CaseInsensitive);
}

bool isOverdue(const PlannedMaintenance &plan, qint64 currentMileage)
{
    // Either limit is enough: a job due next month is already overdue once its mileage is reached.
    // A done job is never overdue, whatever its limits.
    return !plan.isDone() && (plan.isOverdueByDate() || plan.isOverdueByMileage(currentMileage));
}

std::vector<PlannedMaintenance *> pendingItems(const std::vector<PlannedMaintenance *> &plans, const QString &search)
{
    std::vector<PlannedMaintenance *> out;
    for (PlannedMaintenance *p : plans)
        if (!p->isDone() && matchesSearch(*p, search))
            out.push_back(p);
    // Within one rank, a job due on 1 March comes before one due on 5 March, and a job without a
    // date comes after both however old it is. Jobs equal in rank, date and age keep their
    // incoming order.
    std::stable_sort(out.begin(), out.end(), [](const PlannedMaintenance *a, const PlannedMaintenance *b) {
        const int ra = priorityRank(a->priority());
        const int rb = priorityRank(b->priority());
        if (ra != rb)
            return ra < rb;
        // Without a due date a job counts as due in the most distant future.
        const std::optional<QDateTime> da = a->dueDate();
        const std::optional<QDateTime> db = b->dueDate();
        // Two jobs without a date compare equal and fall through to their age. Answering true for
        // such a pair in both directions would break the strict ordering the sort relies on.
        if (da != db) {
            if (!da)
                return false;
            if (!db)
                return true;
            if (*da != *db)
                return *da < *db;
        }
        return a->createdDate() < b->createdDate();
    });
    return out;
}

std::vector<PlannedMaintenance *> doneItems(const std::vector<PlannedMaintenance *> &plans)
{
    std::vector<PlannedMaintenance *> out;
    for (PlannedMaintenance *p : plans)
        if (p->isDone())
            out.push_back(p);
    std::stable_sort(out.begin(), out.end(), [](const PlannedMaintenance *a, const PlannedMaintenance *b) {
        return latestFirst(a->doneDate(), b->doneDate());
    });
    return out;
}

// The first plan counts whether it is open or done, and the search plays no part, so the currency
// does not change while the user types.
QString currency(const Vehicle &vehicle, const DefaultsStore &defaults)
{
    const std::vector<PlannedMaintenance *> plans = vehicle.plannedMaintenance();
    if (!plans.empty())
        return plans.front()->currency();
    const std::vector<MaintenanceEvent *> events = vehicle.maintenanceEvents();
    if (!events.empty())
        return events.front()->currency();
    return AppSettings::storedDefaultCurrency(defaults);
}

TodoSummary summarize(const Vehicle &vehicle, const QString &search, const DefaultsStore &defaults)
{
    const std::vector<PlannedMaintenance *> plans = vehicle.plannedMaintenance();
    TodoSummary s;
    s.pending = pendingItems(plans, search);
    s.done = doneItems(plans);
    s.currency = currency(vehicle, defaults);
    for (const PlannedMaintenance *p : s.pending) {
        s.estimatedTotal.add(shownAmount(p->estimatedCost(), p->currency()), p->currency()); // as the rows read
        // Counted only among the jobs the search lets through, so this figure can drop as the
        // search narrows.
        if (isOverdue(*p, vehicle.mileage()))
            ++s.overdueCount;
    }
    return s;
}

QString deleteConfirmationText(const PlannedMaintenance &plan)
{
    return QStringLiteral("Remove ") + plan.title() + QStringLiteral(" from the planning list?");
}

} // namespace TodoList

std::optional<QString> TodoRowContent::dueText(const PlannedMaintenance &plan, MileageUnit unit)
{
    QStringList parts;
    if (const std::optional<QDateTime> due = plan.dueDate())
        parts << QStringLiteral("by ") + abbreviatedDate(*due);
    // A plan without a due mileage stores 0, so values below 1 are left out instead of showing as
    // a distance.
    if (plan.dueMileage() >= 1)
        parts << QStringLiteral("@ ") + Clock::locale().toString(plan.dueMileage()) + QLatin1Char(' ')
                + unitSymbol(unit);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

TodoRowContent TodoRowContent::of(const PlannedMaintenance &plan, qint64 currentMileage, MileageUnit unit)
{
    TodoRowContent r;
    // Qualified because the row's own member `icon` would hide the function of that name here.
    r.icon = dulvo::icon(plan.category());
    r.title = plan.title();
    r.mark = priorityMark(plan.priority());
    r.done = plan.isDone();
    r.overdue = TodoList::isOverdue(plan, currentMileage);
    // The category's label always leads; the due text and the workshop join it only when present,
    // so no separator is left hanging.
    QStringList caption{label(plan.category())};
    if (const std::optional<QString> due = dueText(plan, unit))
        caption << *due;
    // A workshop name still stored on a job that is not done by a garage stays out of the caption.
    if (plan.performedBy() == PerformedBy::garage && !plan.workshopName().isEmpty())
        caption << plan.workshopName();
    r.caption = caption.join(QStringLiteral(" \u00B7 "));
    if (plan.estimatedCost() > Decimal(0))
        r.costText = QLatin1Char('~') + asCurrency(plan.estimatedCost(), plan.currency());
    // Without jobs the text stays unset rather than reading "0 jobs".
    if (const qsizetype n = plan.jobs().size(); n > 0)
        r.jobsText = QString::number(n) + (n == 1 ? QStringLiteral(" job") : QStringLiteral(" jobs"));
    return r;
}

} // namespace dulvo
