#pragma once

// When a figure read from the clock next changes. A count of whole days or
// months elapsed from a record's moment turns only as the local clock passes
// that moment's time of day (for a moment ahead of now, just after it), and
// whatever follows the local date turns at local midnight; so the next change
// of any such figure lies later today at one of those moments, or else at the
// next local midnight.
//
//     NextClockChange next(now);
//     next.noteCount(record->date(), wholeMonths);   // for every count shown
//     timer.start(now.msecsTo(next.at()));

#include <QDateTime>

namespace dulvo {

// The first local midnight after `now`.
QDateTime nextLocalMidnight(const QDateTime &now);

class NextClockChange {
public:
    // A count of whole units from `from` to `to` (negative when `from` is later).
    using Count = qint64 (*)(const QDateTime &from, const QDateTime &to);

    explicit NextClockChange(const QDateTime &now);

    const QDateTime &now() const { return m_now; }
    // The earliest change noted, and never later than the next local midnight.
    const QDateTime &at() const { return m_at; }

    // Notes the first moment after now at which `count(from, ·)` gives
    // another value than at now. An invalid `from` changes nothing.
    void noteCount(const QDateTime &from, Count count);
    // Notes a change at `moment` when it lies after now.
    void note(const QDateTime &moment);

private:
    QDateTime m_now;
    QDateTime m_at;
};

} // namespace dulvo
