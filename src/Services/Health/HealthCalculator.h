#pragma once

// The health score of one vehicle: nine weighted components drawn from its
// compliance documents, its service history and its latest diagnostic
// readings. Every call computes a fresh report from the records as they are;
// nothing is stored, cached or written.

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace dulvo {

class Vehicle;

enum class HealthStatus { good, fair, poor, overdue, missing };

struct HealthComponent {
    enum class Kind { compliance, oil, brakes, tires, service, tirePressure, lamps, battery, acPressure };

    QUuid id;                                 // new for every component of every evaluation
    Kind kind = Kind::compliance;
    int score = 0;                            // 0 to 100
    HealthStatus status = HealthStatus::missing;
    std::optional<QDateTime> lastDate;        // the record the score is measured from
    std::optional<qint64> lastMileage;        // present exactly when lastDate is
    std::optional<qint64> intervalMiles;      // oil, brakes, tires
    std::optional<qint64> intervalMonths;     // the four service intervals
    std::optional<QString> extraNote;         // compliance and diagnostic components

    // The description line: the note; else "No record"; else "Last: <date>"
    // with " · <mileage> <unit>" (the unit text is used as given).
    QString detail(const QString &mileageUnit) const;
};

inline constexpr int kHealthComponentCount = 9;

// The component's share of the overall score; the nine add up to 1.
double healthWeight(HealthComponent::Kind kind);

// 80 and above good, 60 to 79 fair, 40 to 59 poor, below 40 overdue.
HealthStatus healthStatusForScore(qint64 score);

struct HealthReport {
    int overall = 0;                          // 0 to 100
    std::vector<HealthComponent> components;  // always nine, in Kind order
    // The first moment after the evaluation at which the clock alone gives
    // another report: a record's day or month count turning, or the next
    // local midnight (the documents' days to expiry), whichever comes first.
    QDateTime nextChange;
};

namespace HealthCalculator {

// Reads the vehicle's mileage and "now" once; never fails, never writes.
HealthReport evaluate(const Vehicle &vehicle);
// The same at the moment `now`.
HealthReport evaluate(const Vehicle &vehicle, const QDateTime &now);

} // namespace HealthCalculator

} // namespace dulvo
