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

// Appends to `problems` why `record`, of `vehicle`, could not be read back
// ("vehicle “Mazda MX-5”, fuel entry of 2024-03-01: Mileage: outside 0 to
// 9,999,999"; the vehicle itself without the prefix). Nothing when it can.
void check(const Record &record, const Vehicle &vehicle, QStringList &problems);

// The same for the vehicle and every record it holds (read already).
void checkAll(const Vehicle &vehicle, QStringList &problems);

// One message for `problems` (not empty): the value when there is one,
// else how many, the first kNamedProblems of them a line each and how many
// more; then that `what` was not written ("A backup holding it could not be
// restored, so none was written") and how to mend it, ending "then <again>".
QString message(const QStringList &problems, const QString &what, const QString &whatOfMany, const QString &again);

} // namespace readback
} // namespace dulvo
