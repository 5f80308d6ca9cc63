#pragma once

// What of a vehicle its own backup's or a companion's reader would refuse.
// A store written before every save was checked may hold a value beyond its
// field's bound; Export Backup and the companions' envelope name every such
// value the way the editors name them, and write nothing.

#include <QString>
#include <QStringList>

namespace dulvo {

class Record;
class Vehicle;

namespace readback {

// How many of the values are named in a message; the rest are counted.
inline constexpr int kNamedProblems = 10;

// Appends to `problems` why `record`, of `vehicle`, could not be read back,
// a line for each value ("vehicle “Mazda MX-5”, fuel entry of 1 Mar 2024:
// Mileage: outside 0 to 9,999,999"; the vehicle itself without the prefix).
// Nothing when it can.
void check(const Record &record, const Vehicle &vehicle, QStringList &problems);

// The same for `record` with the part usages its snapshot carries: all of a
// maintenance record's, and those of an inventory item that belong to no
// maintenance record. A usage is named within what holds it ("vehicle
// “Mazda MX-5”, inventory item “Oil filter”, part usage of 1 Mar 2024:
// Quantity used: outside 0 to 1,000,000"). Export Backup and the envelope
// look at every record this way, so both name the same values.
void checkCarried(const Record &record, const Vehicle &vehicle, QStringList &problems);

// checkCarried() for the vehicle and every record it holds (read already).
void checkAll(const Vehicle &vehicle, QStringList &problems);

// One message for `problems` (not empty): the value when there is one,
// else how many, the first kNamedProblems of them a line each and how many
// more; then that `what` was not written ("A backup holding it could not be
// restored, so none was written") and how to mend it, ending "then <again>".
QString message(const QStringList &problems, const QString &what, const QString &whatOfMany, const QString &again);

} // namespace readback
} // namespace dulvo
