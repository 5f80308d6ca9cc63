#pragma once

// A time-of-day field of two selectable parts, hours and minutes, shown as
// "HH:mm", typed the way the date field is: a digit goes into the selected
// part, which moves on to the minutes once the hours are complete (two
// digits, or one that no second digit could follow, such as "7"); a
// separator (':', '.', ' ') after a shorter hour moves on as well, and is
// swallowed right after an automatic move. A whole time typed with its
// separator ("10:30", "9.05") or as four digits ("1030") is read whole,
// whichever part was selected (SegmentFormat::time()), and so is one pasted;
// pasted text that is no time is refused ("Not a time (such as 10:30)").
// Left and Right select a part, Up and Down step it (wrapping), a click
// selects the part under the pointer, and every other key is left to the
// parent widgets (the dialog's default button takes Return). Parts out of range (25:61, 24:00) stay as typed and
// are refused with their reason ("Hours run from 0 to 23", "Minutes run from
// 0 to 59"); the time keeps the last accepted one until they make one again.

#include "Views/Components/Fields/SegmentedEdit.h"

#include <QTime>

namespace dulvo {

class SegmentedTimeEdit : public SegmentedEdit {
    Q_OBJECT
public:
    enum Section { HourSection = 0, MinuteSection = 1 };

    explicit SegmentedTimeEdit(QWidget *parent = nullptr);

    // The last accepted time, in whole minutes.
    QTime time() const { return m_value; }
    // Shows `time`; does not emit timeChanged.
    void setTime(const QTime &time);

signals:
    // The user changed the time.
    void timeChanged(const QTime &time);

protected:
    void segmentsTyped() override { commit(); }
    // The part within its range, wrapping.
    std::vector<int> stepped(int section, int delta) const override;
    QString notAValue() const override { return tr("Not a time (such as 10:30)"); }

private:
    // Refuses parts out of range, or takes them as the time.
    void commit();

    QTime m_value{0, 0};
};

} // namespace dulvo
