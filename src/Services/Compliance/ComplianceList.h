#pragma once

// What the compliance tab shows of a vehicle's records, worked out from the
// records and today's date each time: the list order, the record that stands
// for each type on the status cards, and the texts of the cards and rows.

#include "Models/Enums.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace dulvo {

class ComplianceRecord;
class Vehicle;

enum class ComplianceSort { expirySoonest, expiryLatest, costDesc, typeAsc };

template <> struct EnumTraits<ComplianceSort> {
    static constexpr std::array<const char *, 4> raw{"expirySoonest", "expiryLatest", "costDesc", "typeAsc"};
};

// "Expiring soonest", "Expiring latest", "Cost ↓", "Type A-Z".
QString label(ComplianceSort sort);

namespace ComplianceList {

// The types that get a status card, in order.
inline constexpr ComplianceType cardTypes[] = {ComplianceType::mot, ComplianceType::roadTax,
                                               ComplianceType::insurance};

// Whether `a` comes before `b` in `sort` (one key, no tie-break).
bool comesBefore(ComplianceSort sort, const ComplianceRecord &a, const ComplianceRecord &b);
// The vehicle's records in a stable sort: ties keep the collection's order.
std::vector<ComplianceRecord *> sorted(const Vehicle &vehicle, ComplianceSort sort);
// For each type, the record with the latest expiry date (the first of
// equal ones in the collection's order), whatever its status.
std::map<ComplianceType, ComplianceRecord *> latestByType(const Vehicle &vehicle);

// The card's subtitle: "Not tracked", "Expired 12 days ago",
// "Expires today", "in 30 days".
QString statusSubtitle(const ComplianceRecord *record);
// "Valid", "Expiring soon", "Expired" and their symbols.
QString statusWord(ComplianceStatus status);
QString statusSymbol(ComplianceStatus status);

// The row's detail line: provider · policy number · Expires <date>, the
// first two only when not empty.
QString detailLine(const ComplianceRecord &record);
// "Next: £100.00 on 1 Apr 2024" for a monthly or quarterly record with a
// next instalment; nothing otherwise.
std::optional<QString> instalmentLine(const ComplianceRecord &record);
// The total cost when it is above zero.
std::optional<QString> costText(const ComplianceRecord &record);

// "Permanently delete this Road Tax record?"
QString deleteConfirmationText(const ComplianceRecord &record);

} // namespace ComplianceList

} // namespace dulvo
