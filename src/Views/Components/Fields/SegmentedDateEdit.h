#pragma once

// The date segments of the app's date field (AutoAdvanceDateField): day,
// month and year, shown as "dd/MM/yyyy" and typed as SegmentedEdit says (the
// year takes four digits; '/', '-', '.' and a space end a shorter part; a
// whole date is "14/9/2026", "14.9.2026", "14 9 2026", "14092026" or
// "2026-09-14", read whole from any part: SegmentFormat::date(); pasted
// text that is no date is refused, "Not a date (such as 14/09/2026)"). Only
// the calendar day is edited: the time of day of the value is kept, and the
// day and time become the value through Clock::fromLocal (a time the clocks
// skip that day moves on by the gap, conversion() says so; a day the zone
// skipped is refused: "The clocks skipped Saturday, 31 December 1994 in
// Pacific/Kiritimati"); the day and time of the value the form gave stay
// that value, in whichever passing of a repeated hour it was). Parts
// that make no date the app takes (31/02/2020, a year outside 1900 to 2100)
// stay as typed and are refused (CheckedLineEdit; a year of fewer than four
// digits with "Type the year in four digits"); the value keeps the last
// accepted date until the parts make one again. A day, month or whole date
// typed out of range (32/01/2025, 14/13/2025, 00/01/2025, 31/04/2025) is
// kept the same way, refused with its reason ("There is no 32nd day",
// "Months run from 1 to 12", "No such date: April 2025 has 30 days").

#include "Platform/Clock.h"
#include "Views/Components/Fields/SegmentedEdit.h"

#include <QDateTime>
#include <QString>

namespace dulvo {

class SegmentedDateEdit : public SegmentedEdit {
    Q_OBJECT
public:
    enum Section { DaySection = 0, MonthSection = 1, YearSection = 2 };

    QDateTime date() const { return m_value; }
    // Shows `value`; a value equal to the current one leaves the field as it
    // is (and a half-typed segment with it). Does not emit dateChanged. A
    // stored date outside the accepted years is shown refused.
    void setDate(const QDateTime &value);

    void setCurrentSection(int section);
    // Sets the time of day the value carries, as a time field beside this
    // one does: the value is the last accepted day at that time. The typed
    // parts stay as they are, refused or not. Does not emit dateChanged.
    void setTimeOfDay(const QTime &time);
    // How the last accepted day and the time of day became the value (one
    // moved on by a gap of the clocks: movedForward).
    const Clock::LocalMoment &conversion() const { return m_conversion; }

signals:
    // The user changed the date.
    void dateChanged(const QDateTime &value);

protected:
    explicit SegmentedDateEdit(QWidget *parent = nullptr);

    void segmentsTyped() override { commit(); }
    void leftField() override;
    // The day within its month, the month within the year (both wrapping);
    // the year within the accepted years.
    std::vector<int> stepped(int section, int delta) const override;
    QString notAValue() const override { return tr("Not a date (such as 14/09/2026)"); }

private:
    // Takes `value` as it stands, its local day and time of day with it.
    void keep(const QDateTime &value);
    // `day` at `time` as a moment (Clock::fromLocal), the value given by
    // setDate when they are its own.
    Clock::LocalMoment moment(const QDate &day, const QTime &time) const;
    void syncFromValue();
    void commit();
    // Why the segments make no date the app takes; empty when they make one.
    QString problemOfParts() const;
    int day() const { return segmentValue(DaySection); }
    int month() const { return segmentValue(MonthSection); }
    int year() const { return segmentValue(YearSection); }

    QDateTime m_value;
    QDateTime m_given; // the value setDate gave
    QDate m_acceptedDay;               // the local day of the value as typed
    QTime m_timeOfDay;                 // the time of day it is wanted at
    Clock::LocalMoment m_conversion;   // how the two became m_value
};

} // namespace dulvo
