#pragma once

// How a value of fixed-width numeric segments ("dd/MM/yyyy", "HH:mm") is
// typed key by key: the one rule of the date and time fields
// (Views/Components/Fields/SegmentedEdit), kept here without widgets. The
// field hands every key press to SegmentTyping and shows what it holds.
//
// The rule. The digits and separators typed in one run give the field its
// value:
//  - the value spelled whole by the longest tail of the run's keys, in any
//    whole form the field takes (WholeForm: "14/9/2026", "2026-09-14",
//    "14092026"; "10:30", "1030"), refused parts and all, whatever segment
//    was selected. The keys before that tail went astray and count for
//    nothing: "12" then "10:30" is 10:30 ("1210:30"), "5/3/202" then
//    "15/03/2024" is 15/03/2024; and the longest tail wins, so "1" then
//    "5/3/2024" is 15/03/2024 (the whole run spells it) and "2024" then
//    "5/3/2024" the 45th, refused;
//  - when no tail spells a whole value, the keys edit the segments they were
//    typed into, as typed (below), and the field takes or refuses what they
//    make.
// So a value no tail of the keys spells is never taken in place of one a
// tail spells. readRun() is this reading, a function of the run's keys.
//
// The run. A run begins when the field is reached (a click, Tab, Shift+Tab,
// the arrows, Ctrl+A), at Backspace, a step, any other key, and after a pause
// of more than pauseMSecs between two key presses (by the events' own time
// stamps; exactly pauseMSecs is no pause). Nothing else ends it: a value
// read whole does not, so the next value typed at once is read by the same
// rule ("10:30" then "11:45" is 11:45).
//
// Segments. A digit goes into the selected segment and only that one, kept
// as typed (a day of 32, an hour of 25 or a 0 stays, for the field to
// refuse); past the segment's width it starts the segment afresh. A segment
// other than the last is complete with all its digits or a first digit no
// second could follow (a day of 4): the next one is then selected. A
// separator key ends a shorter segment and moves on; right after such a
// move, and with the whole field selected, it is swallowed. Digits of one
// run that began on the first segment and fill the last, and a value read
// whole, select the whole field: the next digit starts the first segment.
//
// A pause does not drop the digits of a segment still being typed while more
// digits may make it a part the field takes (a slow "2", "0", "2", "4" is the
// year 2024), and digits typed after the pause that fill the segment on
// their own replace them (a year "20", a pause, then "2026" is 2026). Digits
// that can become no such part are dropped at the pause (a year "26", a
// pause, then "1899" is 1899). A separator typed after a pause that follows
// a move made by typing is swallowed as it is at once ("5", "/", "3", "/",
// "2024" slowly is 5/3/2024).

#include <QString>
#include <QStringView>

#include <optional>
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

    // The most keys a whole value takes: a longer tail spells none.
    qsizetype longestWhole() const;

    // Day, month and year: "14/9/2026", "14.9.2026", "14 9 2026" and
    // "14092026" day first, "2026-09-14" year first.
    static const SegmentFormat &date();
    // Hours and minutes: "10:30", "9.05", "9 05" and "1030".
    static const SegmentFormat &time();
};

// The value, by segment, that `keys` spell whole in one of `format`'s whole
// forms, parts out of range and all; nothing when they spell none.
std::optional<std::vector<int>> wholeValue(const SegmentFormat &format, QStringView keys);

// The value the keys of a run give: the one spelled whole by their longest
// tail (wholeValue); nothing when no tail spells one, and the keys then edit
// the segments they were typed into.
std::optional<std::vector<int>> readRun(const SegmentFormat &format, QStringView keys);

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
    // Text pasted: read as a run of its own typed whole. When it spells a
    // whole value (wholeValue) the field holds it, the whole field selected;
    // else nothing changes and false is returned. A new run begins.
    bool paste(QStringView text);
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
    const SegmentFormat::Segment &segment(int section) const { return m_format->segments[std::size_t(section)]; }
    // The key edits the segments as typed.
    void edit(QChar key, bool digit);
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
    bool m_fromFirst = false;    // the run's digits began on the first segment
    QString m_run;               // the run's last keys: ASCII digits and the separators typed
    qint64 m_lastPress = 0;
};

} // namespace dulvo
