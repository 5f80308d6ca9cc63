#pragma once

// The date field of the record forms: "dd/MM/yyyy", where the typing position
// moves on to the next part as soon as the current part is complete. A date
// can be typed as eight digits in a row, with a separator after a shorter
// part ("5/3/2024"), or with separators between full parts ("25/12/2024": a
// separator right after an automatic move is swallowed).
//
// The field counts the digits typed into each part; the count starts again
// when the field takes the focus, after a pause of more than 1.5 seconds
// between key presses, and (the digit count alone) on any key that is neither
// a digit, a separator nor an arrow. None of these moves the selection.

#include "Views/Components/SegmentedDateEdit.h"

#include <array>

namespace dulvo {

class AutoAdvanceDateField : public SegmentedDateEdit {
    Q_OBJECT
public:
    static constexpr std::array<int, 3> digitsPerSegment{2, 2, 4};
    static constexpr qint64 pauseMSecs = 1500;

    explicit AutoAdvanceDateField(QWidget *parent = nullptr);
    explicit AutoAdvanceDateField(const QDateTime &date, QWidget *parent = nullptr);

    // The part being typed into as far as the counting knows (0 day, 1 month,
    // 2 year), and the digits typed into it since it was entered.
    int segmentIndex() const { return m_segmentIndex; }
    int digitsInSegment() const { return m_digitsInSegment; }

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    void advance();

    int m_segmentIndex = 0;
    int m_digitsInSegment = 0;
    qint64 m_lastEventTime = 0; // milliseconds, the key events' own time stamps
    bool m_justAdvanced = false; // the last key completed a part and moved on
};

} // namespace dulvo
