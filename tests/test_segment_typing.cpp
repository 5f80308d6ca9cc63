// The one typing rule of the date and time fields, without widgets: the
// value the longest whole tail of a run's keys spells, and what key
// sequences leave in the segments (the fields' own tests type the same
// through real key events).

#include "Services/Common/SegmentTyping.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dulvo {
namespace {

// What keys spell whole, and what the longest whole tail of a run's keys is.
TEST(SegmentTypingWholeValues, TheLongestTailOfTheKeysSpelledWhole)
{
    using Values = std::optional<std::vector<int>>;
    struct Case {
        const SegmentFormat *format;
        const char *keys;
        Values whole; // all the keys
        Values tail;  // the longest tail
    };
    const SegmentFormat *date = &SegmentFormat::date();
    const SegmentFormat *time = &SegmentFormat::time();
    const Values none;
    const Case cases[] = {
        {date, "14/9/2026", {{14, 9, 2026}}, {{14, 9, 2026}}},
        {date, "14.09.2026", {{14, 9, 2026}}, {{14, 9, 2026}}},
        {date, "5 3 2024", {{5, 3, 2024}}, {{5, 3, 2024}}},
        {date, "14-9/2026", {{14, 9, 2026}}, {{14, 9, 2026}}},
        {date, "14092026", {{14, 9, 2026}}, {{14, 9, 2026}}},
        {date, "2026-09-14", {{14, 9, 2026}}, {{14, 9, 2026}}},
        {date, "2026-09-1", {{1, 9, 2026}}, {{1, 9, 2026}}},
        {date, "32/01/2025", {{32, 1, 2025}}, {{32, 1, 2025}}}, // refused parts and all
        {date, "29/02/2025", {{29, 2, 2025}}, {{29, 2, 2025}}},
        {date, "00/00/0000", {{0, 0, 0}}, {{0, 0, 0}}},
        {date, "15/03/20245", none, none},
        {date, "2026 09 14", none, none}, // year first takes no space
        {date, "15/03/20", none, none},
        {date, "1503202", none, none},
        {date, "/15", none, none},
        {date, "", none, none},
        // Keys before the tail went astray.
        {date, "/15/03/2024", none, {{15, 3, 2024}}},
        {date, "5/3/20215/03/2024", none, {{15, 3, 2024}}},
        {date, "915/03/2024", none, {{15, 3, 2024}}},
        {date, "15/03/202719/12/2027", none, {{19, 12, 2027}}},
        {date, "1503202719122027", none, {{19, 12, 2027}}},
        {date, "29/02/202515/03/2024", none, {{15, 3, 2024}}},
        // The longest tail, not the value typed last.
        {date, "15/3/2024", {{15, 3, 2024}}, {{15, 3, 2024}}},
        {date, "20245/3/2024", none, {{45, 3, 2024}}},
        {date, "321/3/2024", none, {{21, 3, 2024}}},
        {date, "15/03/20241503202", none, {{41, 50, 3202}}},
        {time, "10:30", {{10, 30}}, {{10, 30}}},
        {time, "9.05", {{9, 5}}, {{9, 5}}},
        {time, "9 05", {{9, 5}}, {{9, 5}}},
        {time, "1030", {{10, 30}}, {{10, 30}}},
        {time, "25:61", {{25, 61}}, {{25, 61}}},
        {time, "10:3", none, none},
        {time, "930", none, none}, // as four digits, an hour of 93 not yet ended
        {time, "10:300", none, none},
        {time, "1210:30", none, {{10, 30}}},
        {time, "121030", none, {{10, 30}}},
        {time, "11030", none, {{10, 30}}},
        {time, "2510:30", none, {{10, 30}}},
        {time, "10:3011:45", none, {{11, 45}}},
        {time, "10:3011", none, {{30, 11}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        const QString keys = QString::fromLatin1(c.keys);
        EXPECT_EQ(wholeValue(*c.format, keys), c.whole);
        EXPECT_EQ(readRun(*c.format, keys), c.tail);
    }
}

// Plays `script` on `typing`: digits and separators are keys 40 ms apart,
// "#n" reaches segment n (a click), "^" is Ctrl+A, "<" Backspace, "|" a
// pause of 1501 ms before the next key and "~" a gap of exactly 1500 ms.
void play(SegmentTyping &typing, const char *script)
{
    qint64 now = 1'000'000;
    qint64 gap = 40;
    for (const char *p = script; *p; ++p) {
        switch (*p) {
        case '#':
            typing.reach(*++p - '0');
            break;
        case '^':
            typing.selectAll();
            break;
        case '<':
            typing.restart();
            break;
        case '|':
            gap = SegmentTyping::pauseMSecs + 1;
            break;
        case '~':
            gap = SegmentTyping::pauseMSecs;
            break;
        default:
            now += gap;
            gap = 40;
            typing.pressed(now);
            typing.type(QChar::fromLatin1(*p));
        }
    }
}

TEST(SegmentTypingRuns, AWholeValueIsReadWholeWhateverCameBefore)
{
    struct Case {
        const char *name;
        const SegmentFormat *format;
        const char *script;
        std::vector<int> values;
    };
    const SegmentFormat *date = &SegmentFormat::date();
    const SegmentFormat *time = &SegmentFormat::time();
    // Each starts from 20/06/2023 or 08:15, the field just reached.
    const Case cases[] = {
        {"digit by digit", date, "#025122024", {25, 12, 2024}},
        {"from the month, a day of 13 to 19", date, "#115/03/2024", {15, 3, 2024}},
        {"from the year", date, "#214/9/2026", {14, 9, 2026}},
        {"year first, on the day", date, "#02026-09-14", {14, 9, 2026}},
        {"a date right after another", date, "#015/03/202719/12/2027", {19, 12, 2027}},
        {"eight digits right after eight", date, "#01503202719122027", {19, 12, 2027}},
        {"after a refused one", date, "#029/02/202515/03/2024", {15, 3, 2024}},
        {"after a 32nd day, the longest tail", date, "#0321/3/2024", {21, 3, 2024}},
        {"a partial date, then a date", date, "#05/3/20215/03/2024", {15, 3, 2024}},
        {"a month of 9, then a date", date, "#1915/03/2024", {15, 3, 2024}},
        {"a day of 1, then a date it goes on with", date, "#015/3/2024", {15, 3, 2024}},
        {"a year, then a date it goes on with", date, "#220245/3/2024", {45, 3, 2024}},
        {"after a stray separator", date, "#0/15/03/2024", {15, 3, 2024}},
        {"a refused one typed whole", date, "^32/01/2025", {32, 1, 2025}},
        {"a slow one", date, "#02|5|1|2|2|0|2|4", {25, 12, 2024}},
        {"a slow one with separators", date, "#05|/|3|/|2|0|2|4", {5, 3, 2024}},
        {"a slow day of two digits, a separator", date, "#02|5|/|1|2|/|2|0|2|4", {25, 12, 2024}},
        {"a slow year on the year", date, "#22|0|2|6", {20, 6, 2026}},
        {"a year begun, a pause, a year", date, "#220|2026", {20, 6, 2026}},
        {"a refused year, a pause, a year", date, "#226|1899", {20, 6, 1899}},
        {"a year begun in a run from the day, a pause, a year", date, "#02|51220|2026", {25, 12, 2026}},
        {"exactly the limit is no pause", date, "#115/03~/2024", {15, 3, 2024}},
        {"a moment over it is", date, "#115/03|/2024", {20, 15, 2024}},
        {"after Backspace", date, "#01<15032024", {15, 3, 2024}},
        {"an hour of 12, then a time", time, "#01210:30", {10, 30}},
        {"an hour of 12, then four digits", time, "#0121030", {10, 30}},
        {"an hour of 23, then four digits", time, "#0231030", {10, 30}},
        {"an hour of 1, then four digits", time, "#011030", {10, 30}},
        {"an hour of 9, then a time", time, "#0910:30", {10, 30}},
        {"an hour of 25, then four digits", time, "#0251030", {10, 30}},
        {"an hour of 24, then four digits", time, "#0241030", {10, 30}},
        {"an hour of 25, then a time", time, "#02510:30", {10, 30}},
        {"a refused hour with its minutes", time, "#025:61", {25, 61}},
        {"a time right after another", time, "#010:3011:45", {11, 45}},
        {"a refused time, then a time", time, "#024:0010:30", {10, 30}},
        {"minutes of 60, then a time", time, "#16010:30", {10, 30}},
        {"a refused time typed on the minutes", time, "#124:00", {24, 0}},
        {"four digits on the minutes", time, "#11030", {10, 30}},
        {"a slow time", time, "#02|3|1|5", {23, 15}},
        // No tail spells a time: the digit goes into the hour, the whole
        // field being selected.
        {"a digit after a time", time, "#010:305", {5, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SegmentTyping typing(*c.format, c.format == date ? std::vector<int>{20, 6, 2023} : std::vector<int>{8, 15});
        play(typing, c.script);
        EXPECT_EQ(typing.values(), c.values);
    }
}

TEST(SegmentTypingRuns, AValueReadWholeSelectsTheWholeField)
{
    SegmentTyping typing(SegmentFormat::date(), {20, 6, 2023});
    play(typing, "#215/03/2024");
    EXPECT_TRUE(typing.wholeSelected());
    EXPECT_EQ(typing.shownDigits(0), QStringLiteral("15"));
    // The next digit starts the first segment; a separator alone does nothing.
    play(typing, "/5");
    EXPECT_FALSE(typing.wholeSelected());
    EXPECT_EQ(typing.section(), 1);
    EXPECT_EQ(typing.values(), (std::vector<int>{5, 3, 2024}));

    // A refused segment typed digit by digit stays where the digits went.
    play(typing, "#032");
    EXPECT_FALSE(typing.wholeSelected());
    EXPECT_EQ(typing.section(), 1);
    EXPECT_EQ(typing.shownDigits(0), QStringLiteral("32"));
}

// Pasted text is one run typed whole: all of it spells the value, or nothing changes.
TEST(SegmentTypingRuns, APasteIsTakenWhenItSpellsAWholeValue)
{
    SegmentTyping typing(SegmentFormat::date(), {20, 6, 2023});
    play(typing, "#15");
    EXPECT_FALSE(typing.paste(u"x15/03/2024"));
    EXPECT_FALSE(typing.paste(u"15/03/2024 12:00"));
    EXPECT_FALSE(typing.paste(QString(100'001, u'1')));
    EXPECT_EQ(typing.values(), (std::vector<int>{20, 5, 2023}));
    EXPECT_TRUE(typing.paste(u"31/02/2024")); // refused by the field, as typed
    EXPECT_EQ(typing.values(), (std::vector<int>{31, 2, 2024}));
    EXPECT_TRUE(typing.paste(u"\u0661\u0665/03/2024")); // Arabic-Indic digits, as their keys type
    EXPECT_EQ(typing.values(), (std::vector<int>{15, 3, 2024}));
    EXPECT_TRUE(typing.wholeSelected());
    // A run of its own: the keys typed next begin another.
    play(typing, "1");
    EXPECT_EQ(typing.values(), (std::vector<int>{1, 3, 2024}));
}

} // namespace
} // namespace dulvo
