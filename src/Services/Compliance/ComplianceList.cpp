/*
 * Turns a vehicle's compliance records into the order and the texts that the compliance tab shows.
 * The functions keep no state between calls, so a changed record shows the next time they are
 * asked. Sorting goes through one comparison, comesBefore(), while amounts, dates and type names
 * come from the shared formatters and labels. An instalment or cost with nothing to show comes
 * back as nullopt rather than as empty text.
 */
#include "Services/Compliance/ComplianceList.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/TextRules.h"

#include <algorithm>

namespace dulvo {

namespace {

// `n` is above zero here, as statusSubtitle() turns past days positive and answers zero itself: 1
// gives "1 day", 12 gives "12 days".
QString dayCount(qint64 n)
{
    return formatInteger(n) + (n == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

} // namespace

QString label(ComplianceSort sort)
{
    switch (sort) {
    case ComplianceSort::expirySoonest:
        return QStringLiteral("Expiring soonest");
    case ComplianceSort::expiryLatest:
        return QStringLiteral("Expiring latest");
    case ComplianceSort::costDesc:
        return QStringLiteral("Cost \u2193");
    case ComplianceSort::typeAsc:
        return QStringLiteral("Type A-Z");
    }
    return {};
}

bool ComplianceList::comesBefore(ComplianceSort sort, const ComplianceRecord &a, const ComplianceRecord &b)
{
    // Each comparison is strict, so of two records with equal keys neither comes before the other.
    // std::stable_sort needs that; `>=` would break it.
    switch (sort) {
    case ComplianceSort::expirySoonest:
        return a.expiryDate() < b.expiryDate();
    case ComplianceSort::expiryLatest:
        return a.expiryDate() > b.expiryDate();
    case ComplianceSort::costDesc:
        return a.cost() > b.cost();
    case ComplianceSort::typeAsc:
        // By the shown name, not the enum's order, so that the list reads alphabetically.
        return label(a.type()) < label(b.type());
    }
    return false;
}

std::vector<ComplianceRecord *> ComplianceList::sorted(const Vehicle &vehicle, ComplianceSort sort)
{
    std::vector<ComplianceRecord *> records = vehicle.complianceRecords();
    std::stable_sort(records.begin(), records.end(), [sort](const ComplianceRecord *a, const ComplianceRecord *b) {
        return comesBefore(sort, *a, *b);
    });
    return records;
}

std::map<ComplianceType, ComplianceRecord *> ComplianceList::latestByType(const Vehicle &vehicle)
{
    std::map<ComplianceType, ComplianceRecord *> latest;
    for (ComplianceRecord *record : vehicle.complianceRecords()) {
        // try_emplace leaves an existing entry alone, so `inserted` is false from a type's second
        // record on. With expiries 1 May, 1 June and 1 June, the second record replaces the first
        // and the third, being no later, changes nothing.
        auto [it, inserted] = latest.try_emplace(record->type(), record);
        if (!inserted && record->expiryDate() > it->second->expiryDate())
            it->second = record;
    }
    return latest;
}

QString ComplianceList::statusSubtitle(const ComplianceRecord *record)
{
    if (!record)
        return QStringLiteral("Not tracked");
    // Negative once the expiry has passed: -12 reads "Expired 12 days ago".
    const qint64 d = record->daysUntilExpiry();
    if (d < 0)
        return QStringLiteral("Expired ") + dayCount(-d) + QStringLiteral(" ago");
    if (d == 0)
        return QStringLiteral("Expires today");
    return QStringLiteral("in ") + dayCount(d);
}

QString ComplianceList::statusWord(ComplianceStatus status) { return label(status); }

QString ComplianceList::statusSymbol(ComplianceStatus status)
{
    switch (status) {
    case ComplianceStatus::valid:
        return QStringLiteral("checkmark.circle.fill");
    case ComplianceStatus::expiringSoon:
        return QStringLiteral("exclamationmark.triangle.fill");
    case ComplianceStatus::expired:
        return QStringLiteral("xmark.octagon.fill");
    }
    return {};
}

QString ComplianceList::detailLine(const ComplianceRecord &record)
{
    // The dot is a part of its own after each field present, so the join spaces it on both sides
    // and an empty field leaves no stray dot.
    QStringList parts;
    if (!record.provider().isEmpty())
        parts << record.provider() << QStringLiteral("\u00B7");
    if (!record.policyNumber().isEmpty())
        parts << record.policyNumber() << QStringLiteral("\u00B7");
    parts << QStringLiteral("Expires ") + abbreviatedDate(record.expiryDate());
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> ComplianceList::instalmentLine(const ComplianceRecord &record)
{
    const auto schedule = record.paymentSchedule();
    if (!schedule || *schedule == PaymentSchedule::single)
        return std::nullopt;
    const auto next = record.nextPaymentDate();
    if (!next)
        return std::nullopt;
    return QStringLiteral("Next: ") + asCurrency(record.installmentAmount(), record.currency())
           + QStringLiteral(" on ") + abbreviatedDate(*next);
}

std::optional<QString> ComplianceList::costText(const ComplianceRecord &record)
{
    // A negative cost is left out like a zero one.
    if (!(record.cost() > Decimal(0)))
        return std::nullopt;
    return asCurrency(record.cost(), record.currency());
}

QString ComplianceList::deleteConfirmationText(const ComplianceRecord &record)
{
    return QStringLiteral("Permanently delete this ") + label(record.type()) + QStringLiteral(" record?");
}

} // namespace dulvo
