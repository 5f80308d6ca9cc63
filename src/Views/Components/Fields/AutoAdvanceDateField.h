#pragma once

// The date field of every form: "dd/MM/yyyy", typed as SegmentedDateEdit
// says. A date can be typed as eight digits in a row, with a separator after
// a shorter part ("5/3/2024"), or with separators between full parts
// ("25/12/2024"); a day of 4 to 9 or a month of 2 to 9 completes its part at
// once ("5122024" is 5 December 2024).
//
// After a pause of more than 1.5 seconds between key presses (the key
// events' own time stamps) a new typed run begins: the part being typed
// keeps its digits while more may complete it, so a date can be typed digit
// by digit as slowly as the user likes. Within a run the field holds the
// date spelled whole by the longest tail of the keys typed, whatever came
// before it: "5/3/202" and at once "15/03/2024" is 15 March 2024
// (SegmentedEdit, Services/Common/SegmentTyping.h).

#include "Views/Components/Fields/SegmentedDateEdit.h"

namespace dulvo {

class AutoAdvanceDateField : public SegmentedDateEdit {
    Q_OBJECT
public:
    explicit AutoAdvanceDateField(QWidget *parent = nullptr);
    explicit AutoAdvanceDateField(const QDateTime &date, QWidget *parent = nullptr);
};

} // namespace dulvo
