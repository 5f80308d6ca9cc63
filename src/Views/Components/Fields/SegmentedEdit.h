#pragma once

// The typing the date and time fields share: a read-only line of fixed-width
// numeric segments joined by a separator ("dd/MM/yyyy", "HH:mm"). However a
// segment was selected (a click on it, Tab at the first, Backtab at the last,
// the arrow keys, or typing that moved on), the digits typed go into that
// segment and only that one (a digit past its width starts it afresh). The
// digits are kept as typed: a value past the segment's largest (a day of 32,
// an hour of 25) or a 0 is shown and refused by the field, never cut or
// wrapped. A segment other than the last is complete once it has all its
// digits, or a first digit no second could follow (a day of 4, a month of
// 2): the next segment is then selected. A separator key ends a shorter
// segment and moves on; right after a move made by typing it is swallowed, so
// "25/12/2024" and "5/3/2024" both work. Ctrl+A selects the whole field (the
// next digit starts the first segment); Up and Down step the selected segment.
// Every other key is left to the parent widgets (Return to a dialog's default
// button, and so on).
//
// The typed run: what was typed since the field was reached (by click, Tab or
// Shift+Tab, the arrow keys, Ctrl+A, or a pause of more than pauseMSecs
// between key presses, by the events' own time stamps). A pause forgets the
// digits typed into the selected segment without moving the selection, so
// the digits go where the user sees them going. The run is also offered
// whole (takeWhole): a whole value ("14/9/2026", "10:30") counts as that
// value, whichever segment was selected. A refusal ends the run, so that no
// value is ever made of the end of a refused text and the start of a new one:
//  - a refused whole value, or refused text typed from the first segment to
//    the end of the last, ends it outright: the whole field is selected and
//    the next digit starts the first segment, so the next value typed, whole
//    or digit by digit, replaces all of it;
//  - a segment finished and refused (a day of 32; a year typed into the year
//    reached by a click or after a pause) ends it where it stands: the
//    digits go on where they go, and a whole value typed next is read whole,
//    on its own.
// Refused text that may still become a whole value (the year's digits of
// "15/03/2024" typed after Shift+Tab: startsWhole) ends nothing.

#include "Views/Components/Fields/CheckedLineEdit.h"

#include <QString>

#include <vector>

namespace dulvo {

class SegmentedEdit : public CheckedLineEdit {
    Q_OBJECT
public:
    // A longer gap between two key presses is a pause.
    static constexpr qint64 pauseMSecs = 1500;

    int currentSection() const { return m_section; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    struct Segment {
        int width; // digits shown
        int max;   // the largest value: says when a first digit completes the segment
    };
    // `separator` joins the segments; `separatorKeys` are the keys that end a
    // segment as it does.
    SegmentedEdit(std::vector<Segment> segments, QChar separator, QString separatorKeys, QWidget *parent);

    // A digit for the selected segment: take it with takeDigit() and apply it.
    virtual void enterDigit(int digit) = 0;
    // What segment `section` holds now.
    virtual int segmentValue(int section) const = 0;
    // Focus left the field, with no digits half typed any more.
    virtual void leftField() {}
    // Everything typed since the field was reached (digits and separator
    // keys), after each key: true when it is a whole value, taken.
    virtual bool takeWhole(const QString &typed) { Q_UNUSED(typed); return false; }
    // Whether `typed` is the start of a whole value: more keys may still make
    // one (a separator typed already, or the first digits of a year typed
    // first).
    virtual bool startsWhole(const QString &typed) const { Q_UNUSED(typed); return false; }
    // Up (+1) or Down (-1) on the selected segment.
    virtual void stepSegment(int delta) { Q_UNUSED(delta); }

    // The selected segment's digits with `digit` added, kept as typed (only
    // a digit past the segment's width starts it afresh).
    QString takeDigit(int digit);
    void selectSection(int section);
    // Forgets the digits typed into the selected segment, which stays
    // selected (the next digit starts it afresh), and the typed run.
    void restartSegment();
    // Shows the segments (the selected one as typed) and selects the current one.
    void showText();

    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int start(int section) const;
    int lastSection() const { return int(m_segments.size()) - 1; }
    // The digits typed make the selected segment complete.
    bool typedSegmentComplete() const;
    // Selects the whole field, the run restarted: the next digit starts the
    // first segment (Ctrl+A, and a refusal that ends the run).
    void selectWhole();
    // After a digit or separator key: the run offered whole, and what a
    // refusal ends. `before`: the problem before the key; `segmentDone`: the
    // key completed the segment it went into, `lastFilled` the last one.
    void afterRunKey(const QString &before, bool segmentDone, bool lastFilled);

    std::vector<Segment> m_segments;
    QChar m_separator;
    QString m_separatorKeys;
    int m_section = 0;
    QString m_typed; // digits typed into the selected segment since it was selected
    QString m_run;   // digits and separators of the typed run
    int m_keysSinceReached = 0;   // digits and separators since the field was reached
    bool m_fromFirst = false;     // and the first of them went into the first segment
    bool m_justAdvanced = false; // the last key completed a segment and moved on
    bool m_wholeSelected = false; // the next digit starts the first segment
    qint64 m_lastKeyTime = 0;     // milliseconds, the last key press's time stamp
};

} // namespace dulvo
