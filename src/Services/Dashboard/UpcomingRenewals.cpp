/*
 * Chooses the compliance records for the dashboard's renewals card and turns them into display
 * rows. Both pickers run the same path: counted pairs each record with its day count, a filter on
 * the sign of that count keeps one side, and firstOf sorts by expiry time and cuts to length.
 * renewalRows joins the two results and adds wording and colour.
 */
#include "Services/Dashboard/UpcomingRenewals.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/TextRules.h"

#include <algorithm>

namespace dulvo {

namespace {

// The records with their day counts, read once so that one list is
// consistent even when the day turns while it is made.
struct Counted {
    ComplianceRecord *record;
    qint64 days;
};

// Keeps the vehicle's own record order, which firstOf falls back on when expiry times are equal.
std::vector<Counted> counted(const Vehicle &vehicle)
{
    std::vector<Counted> out;
    for (ComplianceRecord *r : vehicle.complianceRecords())
        out.push_back({r, r->daysUntilExpiry()});
    return out;
}

std::vector<ComplianceRecord *> firstOf(std::vector<Counted> records, bool latestFirst, std::size_t count)
{
    // The sort has to be stable so that ties stay in collection order; it compares full expiry
    // times, so two records expiring on one day are still ordered by time.
    std::stable_sort(records.begin(), records.end(), [latestFirst](const Counted &a, const Counted &b) {
        return latestFirst ? a.record->expiryDate() > b.record->expiryDate()
                           : a.record->expiryDate() < b.record->expiryDate();
    });
    std::vector<ComplianceRecord *> out;
    // The first test covers a list shorter than count: one expired record with a count of 2 gives
    // one entry.
    for (std::size_t i = 0; i < records.size() && i < count; ++i)
        out.push_back(records[i].record);
    return out;
}

} // namespace

std::vector<ComplianceRecord *> expiredCompliance(const Vehicle &vehicle)
{
    auto records = counted(vehicle);
    // A count of 0 means expiring today, which is not yet expired; upcomingCompliance keeps
    // exactly that case, so the two filters must change together.
    std::erase_if(records, [](const Counted &c) { return c.days >= 0; });
    return firstOf(std::move(records), true, 2);
}

std::vector<ComplianceRecord *> upcomingCompliance(const Vehicle &vehicle)
{
    auto records = counted(vehicle);
    std::erase_if(records, [](const Counted &c) { return c.days < 0; });
    return firstOf(std::move(records), false, 3);
}

std::vector<RenewalRow> renewalRows(const Vehicle &vehicle)
{
    std::vector<RenewalRow> rows;
    for (ComplianceRecord *r : expiredCompliance(vehicle)) {
        RenewalRow row;
        row.expired = true;
        row.symbol = QStringLiteral("exclamationmark.octagon.fill");
        row.symbolTone = StatusTone::red;
        row.label = label(r->type()) + QStringLiteral(" expired");
        row.trailing = abbreviatedDate(r->expiryDate());
        row.trailingTone = StatusTone::red;
        rows.push_back(row);
    }
    for (ComplianceRecord *r : upcomingCompliance(vehicle)) {
        const qint64 n = r->daysUntilExpiry();
        // The limit is inclusive: with 30 reminder days, a record 30 days away is orange and one
        // 31 days away is green with secondary text.
        const bool dueSoon = n <= r->reminderDays();
        RenewalRow row;
        row.symbol = icon(r->type());
        row.symbolTone = dueSoon ? StatusTone::orange : StatusTone::green;
        row.label = label(r->type());
        row.trailing = n == 0 ? QStringLiteral("Expires today")
                              : QStringLiteral("in ") + formatInteger(n)
                                    + (n == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
        row.trailingTone = dueSoon ? StatusTone::orange : StatusTone::secondary;
        rows.push_back(row);
    }
    return rows;
}

} // namespace dulvo
