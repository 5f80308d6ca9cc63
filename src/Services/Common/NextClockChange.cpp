/*
 * Finds the earliest moment at which a shown figure changes. The search starts from the next local
 * midnight, and each note can only bring it closer, so the order of the notes does not matter.
 */
#include "Services/Common/NextClockChange.h"

#include "Platform/Clock.h"

namespace dulvo {

QDateTime nextLocalMidnight(const QDateTime &now) { return Clock::startOfDay(Clock::localDate(now).addDays(1)); }

NextClockChange::NextClockChange(const QDateTime &now) : m_now(now), m_at(nextLocalMidnight(now)) {}

void NextClockChange::note(const QDateTime &moment)
{
    if (moment.isValid() && moment > m_now && moment < m_at)
        m_at = moment;
}

void NextClockChange::noteCount(const QDateTime &from, Count count)
{
    if (!from.isValid() || !m_now.isValid())
        return;
    const qint64 value = count(from, m_now);
    const QDateTime turn =
        Clock::fromLocal(Clock::localDate(m_now), from.toTimeZone(Clock::timeZone()).time()).dateTime();
    if (!turn.isValid())
        return;
    // For a count that truncates toward zero, a moment three days ahead at 15:00 still gives -3 at
    // 15:00 today and -2 one millisecond later.
    for (const qint64 extra : {0, 1}) {
        const QDateTime t = turn.addMSecs(extra);
        if (t > m_now && t < m_at && count(from, t) != value) {
            m_at = t;
            return;
        }
    }
}

} // namespace dulvo
