#pragma once

// How a value of fixed-width numeric segments ("dd/MM/yyyy", "HH:mm") is
// typed key by key: the one rule of the date and time fields
// (Views/Components/Fields/SegmentedEdit), kept here without widgets. The
// field hands every key press to SegmentTyping and shows what it holds.
//
// The rule, in every state: whatever was typed, clicked, refused or accepted
// before, a whole value typed at typing speed is read whole, from any
// segment, and a value read whole ends the typed run.
//
// Segments. A digit goes into the selected segment and only that one, kept
// as typed (a day of 32, an hour of 25 or a 0 stays, for the field to
// refuse); past the segment's width it starts the segment afresh. A segment
// other than the last is complete with all its digits or a first digit no
// second could follow (a day of 4): the next one is then selected. A
// separator key ends a shorter segment and moves on; right after such a
// move, and with the whole field selected, it is swallowed.
//
// The typed run: the digits and separators typed since the run began. Runs
// begin when the field is reached (a click, Tab, Shift+Tab, the arrows,
// Ctrl+A, Backspace), after a pause of more than pauseMSecs between two key
// presses (by the events' own time stamps), and after the run before ended.
// A run is always a whole value or the start of one (WholeForm): when a key
// makes it neither, it keeps only its longest end that is a whole value or
// the start of one the field would take, so keys that went astray before a
// whole value do not spoil it. A whole value ("14/9/2026", "2026-09-14",
// "14092026"; "10:30", "1030") is read whole the moment it is complete,
// whatever segment was selected, refused parts and all. The run ends:
//  - when a whole value is read: the whole field is selected, so the next
//    value typed, whole or digit by digit, replaces all of it (a key that
//    makes the value longer and still whole goes on with it: "2026-09-1",
//    then "4");
//  - when keys that began the first segment fill the last: the same,
//    unless they may still be a whole value written with separators (the
//    digits of "45/03/20" fill the year before "24" ends the date);
//  - when the digits of a run fill a segment by themselves and it refuses
//    them, and no key could make them part of a value the field takes (an
//    hour of 25, a day of 32): the next digit begins a run of its own where
//    the selection stands ("25" then "1030" is 10:30), while a separator
//    goes on with the refused value ("25:30");
//  - when keys begun on a later segment fill the last and can begin no
//    whole value.
//
// A pause ends the run, not the digits of a segment still being typed: they
// stay while more digits may make the segment a part the field takes (a
// slow "2", "0", "2", "4" is the year 2024), and digits typed after the pause
// that fill the segment on their own replace them (a year "20", a pause,
// then "2026" is 2026). Digits that can become no such part are dropped at
// the pause (a year "26", a pause, then "1899" is 1899). A separator typed
// after a pause that follows a move made by typing is swallowed as it is
// at once ("5", "/", "3", "/", "2024" slowly is 5/3/2024). Exactly pauseMSecs
// is no pause.

#include <QString>
#include <QStringView>

#include <vector>

namespace dulvo {

// The segments of one kind of value and the whole values typed for it.
struct SegmentFormat {
    struct Segment {
        int width; // digits shown
        int low;   // the values the field takes
        int high;
    };
    // Digits standing for one segment in a whole value.
    struct Group {
        int segment;
        int minDigits;
        int maxDigits;
    };
    // Groups joined by one of `separators` each, or written one after the
    // other with their widths when `separators` is empty.
    struct WholeForm {
        std::vector<Group> groups;
        QString separators;
    };

    std::vector<Segment> segments;
    QString separatorKeys;
    std::vector<WholeForm> wholeForms;
    // Whether the values of complete groups may stand together (a day of
    // the month); index: segment, -1 for a value not typed yet.
    bool (*fits)(const std::vector<int> &values) = nullptr;

    // Day, month and year: "14/9/2026", "14.9.2026", "14 9 2026" and
    // "14092026" day first, "2026-09-14" year first.
    static const SegmentFormat &date();
    // Hours and minutes: "10:30", "9.05", "9 05" and "1030".
    static const SegmentFormat &time();
};

// What keys typed in a run make, read by `format`'s whole forms.
struct RunReading {
    bool whole = false;  // a whole value, its parts in `values`
    bool starts = false; // more keys can make it a whole value
    // ... one written with separators, the first segment first ("45/03/20"
    // may still become "45/03/2024")
    bool startsSeparated = false;
    // Every part typed is one the field takes, or may still become one.
    bool accepted = false;
    std::vector<int> values; // by segment, when whole
};
RunReading readRun(const SegmentFormat &format, QStringView keys);

// Whether `digits`, typed into `segment` and shorter than its width, may
// still become a value the field takes with more digits.
bool segmentMayGrow(const SegmentFormat &format, int segment, QStringView digits);

class SegmentTyping {
public:
    static constexpr qint64 pauseMSecs = 1500;

    SegmentTyping(const SegmentFormat &format, std::vector<int> values);

    const std::vector<int> &values() const { return m_values; }
    int section() const { return m_section; }
    int lastSection() const { return int(m_format->segments.size()) - 1; }
    // The next digit starts the first segment; the whole text shows selected.
    bool wholeSelected() const { return m_whole; }
    // Segment `section` as shown: the selected one's digits as typed, the
    // others' values, zeros in front to the segment's width.
    QString shownDigits(int section) const;

    // Every key press, before what it does, with its time stamp in
    // milliseconds: a pause.
    void pressed(qint64 msecs);
    // A digit or separator key; false for any other key, which changes nothing.
    bool type(QChar key);
    // The field reached at `section` (a click, Tab, Shift+Tab, an arrow).
    void reach(int section);
    // Ctrl+A.
    void selectAll();
    // Backspace, a key that types nothing here, the field left: the selected
    // segment starts afresh and a new run begins.
    void restart();
    // Values set by the program or stepped (Up and Down): the selected
    // segment shows its value, and a new run begins.
    void setValues(std::vector<int> values);

private:
    enum class End { open, taken, refused, closed };

    const SegmentFormat::Segment &segment(int section) const { return m_format->segments[std::size_t(section)]; }
    // The selected segment's digits with `digit` added.
    void takeDigit(QChar digit);
    // The digits typed make the selected segment complete.
    bool segmentComplete() const;
    void moveOn();
    void selectWhole();

    const SegmentFormat *m_format;
    std::vector<int> m_values;
    int m_section = 0;
    bool m_whole = false;
    QString m_typed;          // digits typed into the selected segment since it was selected
    qsizetype m_afterPause = 0; // where in m_typed the digits typed since a pause begin
    bool m_justAdvanced = false; // the last key completed a segment and moved on
    QString m_run;            // ASCII digits and the separators typed
    bool m_runBegun = false;      // a key was typed since the run began
    bool m_runFromFirst = false;  // and the first began the first segment
    End m_end = End::open;
    qint64 m_lastPress = 0;
};

} // namespace dulvo
