#pragma once

// The dashboard's upcoming-renewals card: the two compliance records that ran
// out most recently and the three that run out next (due soon or valid,
// however far away), on whole calendar days from today.

#include "Services/Common/StatusTone.h"

#include <QString>

#include <vector>

namespace dulvo {

class ComplianceRecord;
class Vehicle;

// Expired records, latest expiry first (collection order among equal expiry
// times), at most two.
std::vector<ComplianceRecord *> expiredCompliance(const Vehicle &vehicle);
// Records not expired (expiring today included), earliest expiry first, at most three.
std::vector<ComplianceRecord *> upcomingCompliance(const Vehicle &vehicle);

struct RenewalRow {
    bool expired = false;
    QString symbol;                  // the type's symbol, or the octagon of an expired record
    StatusTone symbolTone = StatusTone::green;
    QString label;                   // "MOT expired" or "Insurance"
    QString trailing;                // the expiry date, or "in 12 days"
    StatusTone trailingTone = StatusTone::secondary;
};

// The expired rows, then the upcoming ones; empty when there is nothing to track.
std::vector<RenewalRow> renewalRows(const Vehicle &vehicle);
inline QString noRenewalsText() { return QStringLiteral("No compliance records to track."); }

} // namespace dulvo
