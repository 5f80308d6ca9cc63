// The date and the time field hold one rule, tried over generated key
// sequences typed through the window as the user types them: the field holds
// the value spelled whole by the longest tail of the keys typed in one run.
// Each sequence is a random prefix from wherever the field stands (digits,
// separators, other keys, Backspace, Ctrl+A, a click on a segment, Tab and
// Shift+Tab, the arrows, pauses under and over the limit, values begun,
// refused and accepted) followed at typing speed, with no pause, by a whole
// value. What the field must hold is worked out here from the rule's words:
// a run begins where the field is reached, at Backspace or any key that is
// no digit or separator of the field, and after a pause of more than 1.5 s
// between two keys; its value is the longest tail of its keys written in a
// form a date or time is written in. Seeded and repeatable; a sequence it
// once failed on stays below as a plain test.

#include "Platform/Clock.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/SegmentedTimeEdit.h"
#include "support/WidgetSupport.h"
#include "support/WindowKeys.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>

using namespace dulvo;
using namespace dulvo::test;

void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// More than this between two key presses is a pause.
constexpr int kPauseMSecs = 1500;

// ---- The rule, as read here -------------------------------------------------------

// A value as the field shows it, and whether a form would take it.
struct Value {
    QString shown;
    bool accepted = false;
};

QString twoDigits(int v) { return QString::number(v).rightJustified(2, u'0'); }

// The keys of a run: digits and the separators a value of the field is written with.
bool isRunKey(QChar c, bool date)
{
    return (c >= u'0' && c <= u'9') || (date ? QStringLiteral("/-. ") : QStringLiteral(":. ")).contains(c);
}

// `keys`, all of them, written as a date: day, month and four-digit year with
// "/", "-", "." or a space after each of the first two; year, month and day
// with "/", "-" or "."; or ddMMyyyy. Parts out of range are still a date
// written whole, refused.
std::optional<Value> spelledDate(const QString &keys)
{
    static const QRegularExpression dayFirst(QStringLiteral("^([0-9]{1,2})[/. -]([0-9]{1,2})[/. -]([0-9]{4})$"));
    static const QRegularExpression yearFirst(QStringLiteral("^([0-9]{4})[/.-]([0-9]{1,2})[/.-]([0-9]{1,2})$"));
    static const QRegularExpression digitsOnly(QStringLiteral("^([0-9]{2})([0-9]{2})([0-9]{4})$"));
    int day = 0, month = 0, year = 0;
    if (const auto m = dayFirst.match(keys); m.hasMatch()) {
        day = m.captured(1).toInt(), month = m.captured(2).toInt(), year = m.captured(3).toInt();
    } else if (const auto m = yearFirst.match(keys); m.hasMatch()) {
        year = m.captured(1).toInt(), month = m.captured(2).toInt(), day = m.captured(3).toInt();
    } else if (const auto m = digitsOnly.match(keys); m.hasMatch()) {
        day = m.captured(1).toInt(), month = m.captured(2).toInt(), year = m.captured(3).toInt();
    } else {
        return std::nullopt;
    }
    return Value{twoDigits(day) + u'/' + twoDigits(month) + u'/' + QString::number(year).rightJustified(4, u'0'),
                 QDate(year, month, day).isValid() && year >= 1900 && year <= 2100};
}

// `keys`, all of them, written as a time: hours of one or two digits, ":",
// "." or a space, two digits of minutes; or HHmm.
std::optional<Value> spelledTime(const QString &keys)
{
    static const QRegularExpression separated(QStringLiteral("^([0-9]{1,2})[:. ]([0-9]{2})$"));
    static const QRegularExpression digitsOnly(QStringLiteral("^([0-9]{2})([0-9]{2})$"));
    auto m = separated.match(keys);
    if (!m.hasMatch())
        m = digitsOnly.match(keys);
    if (!m.hasMatch())
        return std::nullopt;
    const int hour = m.captured(1).toInt(), minute = m.captured(2).toInt();
    return Value{twoDigits(hour) + u':' + twoDigits(minute), hour <= 23 && minute <= 59};
}

// What the field holds after the keys of a run: the longest tail spelled whole.
std::optional<Value> longestWholeTail(const QString &run, bool date)
{
    for (qsizetype from = 0; from < run.size(); ++from)
        if (auto value = date ? spelledDate(run.mid(from)) : spelledTime(run.mid(from)))
            return value;
    return std::nullopt;
}

// ---- The field, typed through the window -------------------------------------------

class TypedRunsTest : public ::testing::Test {
protected:
    // The field between two others, in a window shown and active, so Tab and
    // Shift+Tab leave it and come back as they do in a form.
    void host(SegmentedEdit *field)
    {
        window = std::make_unique<QWidget>();
        auto *row = new QHBoxLayout(window.get());
        auto *before = new QLineEdit(window.get());
        field->setParent(window.get());
        auto *after = new QLineEdit(window.get());
        row->addWidget(before);
        row->addWidget(field);
        row->addWidget(after);
        this->field = field;
        segmentPoints.clear();
        run.clear();
        ASSERT_TRUE(activate(field));
        keys = std::make_unique<WindowKeys>(field);
        // Where a click selects each segment.
        const int y = field->height() / 2;
        int start = 0;
        for (int section = 0; section <= (date ? 2 : 1); ++section) {
            QPoint at;
            for (int x = 0; x < field->width() && at.isNull(); ++x)
                if (field->cursorPositionAt(QPoint(x, y)) == start + 1)
                    at = QPoint(x, y);
            ASSERT_FALSE(at.isNull());
            segmentPoints.push_back(at);
            start += (section == 2 ? 4 : 2) + 1;
        }
    }

    void hostDate()
    {
        time = nullptr;
        date = new AutoAdvanceDateField(QDateTime(QDate(2023, 6, 20), QTime(10, 30), Clock::timeZone()));
        host(date);
    }

    void hostTime()
    {
        date = nullptr;
        time = new SegmentedTimeEdit();
        time->setTime(QTime(8, 15));
        host(time);
    }

    // Plays `script` through the window, and keeps the keys of the run it
    // leaves in `run`: characters are typed as their keys 40 ms apart, "(n)"
    // puts the next key n - 40 ms later (n ms after the one before, when
    // alone), "#n" clicks segment n, "^"
    // is Ctrl+A, "<" Backspace, "L" and "R" the arrows, "T" Tab and back with
    // Shift+Tab, "S" Shift+Tab and back with Tab.
    void perform(const QString &script)
    {
        int gap = 40; // since the last key press
        for (qsizetype i = 0; i < script.size(); ++i) {
            const QChar c = script[i];
            if (c == u'(') {
                const qsizetype close = script.indexOf(u')', i);
                const int more = script.sliced(i + 1, close - i - 1).toInt() - 40;
                keys->pause(ulong(more));
                gap += more;
                i = close;
                continue;
            }
            if (c == u'#') {
                QTest::mouseClick(field, Qt::LeftButton, {}, segmentPoints[std::size_t(script[++i].digitValue())]);
            } else if (c == u'^') {
                keys->key(Qt::Key_A, Qt::ControlModifier);
            } else if (c == u'<') {
                keys->key(Qt::Key_Backspace);
            } else if (c == u'L' || c == u'R') {
                keys->key(c == u'L' ? Qt::Key_Left : Qt::Key_Right);
            } else if (c == u'T') {
                keys->tab();
                keys->backtab();
            } else if (c == u'S') {
                keys->backtab();
                keys->tab();
            } else {
                keys->type(QString(c));
                if (gap > kPauseMSecs)
                    run.clear();
                if (isRunKey(c, date != nullptr)) {
                    run += c;
                    gap = 40;
                    continue;
                }
            }
            run.clear(); // the field reached again, or a key that is no part of a value
            gap = 40;
        }
    }

    // The field holds `value`, the whole text selected, and the form would
    // take it or refuse it as it should.
    void expectHolds(const Value &value, const QString &script)
    {
        SCOPED_TRACE(("typed: " + script).toStdString());
        ASSERT_TRUE(field->hasFocus());
        EXPECT_EQ(field->text(), value.shown);
        EXPECT_EQ(field->isAcceptable(), value.accepted) << field->problem().toStdString();
        EXPECT_EQ(field->selectedText(), field->text());
        if (value.accepted && date) {
            EXPECT_EQ(Clock::localDate(date->date()).toString(QStringLiteral("dd/MM/yyyy")), value.shown);
        }
        if (value.accepted && time) {
            EXPECT_EQ(time->time().toString(QStringLiteral("HH:mm")), value.shown);
        }
    }

    std::unique_ptr<QWidget> window;
    SegmentedEdit *field = nullptr;
    AutoAdvanceDateField *date = nullptr;
    SegmentedTimeEdit *time = nullptr;
    std::unique_ptr<WindowKeys> keys;
    std::vector<QPoint> segmentPoints;
    QString run; // the keys of the run the field is in
};

// ---- The generator ----------------------------------------------------------------

class Generator {
public:
    Generator(unsigned seed, bool date) : m_rng(seed), m_date(date) {}

    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    bool chance(int percent) { return number(1, 100) <= percent; }
    template <class T> T pick(std::initializer_list<T> items) { return items.begin()[number(0, int(items.size()) - 1)]; }

    static QString digits(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }
    QString gapText(int gap) { return gap == 40 ? QString() : QStringLiteral("(%1)").arg(gap); }

    // A gap between two keys typed at typing speed: up to the limit, the
    // limit itself now and then.
    QString typingGap()
    {
        return gapText(chance(8) ? kPauseMSecs : chance(15) ? number(300, kPauseMSecs) : number(40, 250));
    }

    // Keys typed at typing speed.
    QString atTypingSpeed(const QString &keys)
    {
        QString out;
        for (QChar c : keys)
            out += (out.isEmpty() ? QString() : typingGap()) + c;
        return out;
    }

    // What begins a new run: reaching a segment, Backspace, a pause, a key
    // that types nothing here.
    QString boundary()
    {
        switch (number(0, 8)) {
        case 0:
            return gapText(chance(20) ? kPauseMSecs + 1 : number(kPauseMSecs + 1, 6000));
        case 1:
        case 2:
            return QStringLiteral("#%1").arg(number(0, m_date ? 2 : 1));
        case 3:
            return QStringLiteral("T");
        case 4:
            return QStringLiteral("S");
        case 5:
            return QStringLiteral("^");
        case 6:
            return QStringLiteral("<");
        case 7:
            return pick({QStringLiteral("L"), QStringLiteral("R")});
        default:
            return QString(otherKey());
        }
    }

    // A key that is no digit or separator of the field.
    QChar otherKey() { return pick({u'x', u'a', u'+', m_date ? u':' : u'/', m_date ? u',' : u'-'}); }

    // Keys at random: digits, the field's separators and others, Backspace,
    // with gaps under and now and then over the limit.
    QString soup()
    {
        const QString separators = m_date ? QStringLiteral("/-. ") : QStringLiteral(":. ");
        QString out;
        for (int n = number(1, 8); n > 0; --n) {
            out += chance(5) ? gapText(number(kPauseMSecs + 1, 3000)) : typingGap();
            const int kind = number(1, 100);
            out += kind <= 70   ? QChar(u'0' + number(0, 9))
                   : kind <= 92 ? separators[number(0, int(separators.size()) - 1)]
                   : kind <= 96 ? otherKey()
                                : QChar(u'<');
        }
        return out;
    }

    // The keys of a value typed whole, accepted or refused, in one of its forms.
    QString whole() { return m_date ? wholeDate() : wholeTime(); }

    QString wholeDate()
    {
        int year = number(1900, 2100), month = number(1, 12);
        int day = number(1, QDate(year, month, 1).daysInMonth());
        if (chance(40)) {
            switch (number(0, 5)) {
            case 0: day = pick({0, number(32, 99)}); break;
            case 1: month = pick({0, number(13, 99)}); break;
            case 2: month = pick({4, 6, 9, 11}); day = 31; break;
            case 3: month = 2; day = 29; year = pick({1900, 2023, 2100, 2025}); break;
            case 4: year = pick({number(0, 1899), number(2101, 9999)}); break;
            default: day = number(32, 99); month = number(13, 99); break;
            }
        }
        const auto shortOr = [this](int v) { return v < 10 && chance(50) ? QString::number(v) : digits(v, 2); };
        const QString dayFirst = QStringLiteral("/-. ");
        const QString yearFirst = QStringLiteral("/-.");
        switch (number(0, 9)) {
        case 0: case 1: case 2: case 3: case 4:
            return shortOr(day) + dayFirst[number(0, 3)] + shortOr(month) + dayFirst[number(0, 3)] + digits(year, 4);
        case 5: case 6:
            return digits(year, 4) + yearFirst[number(0, 2)] + shortOr(month) + yearFirst[number(0, 2)] + shortOr(day);
        default:
            return digits(day, 2) + digits(month, 2) + digits(year, 4);
        }
    }

    QString wholeTime()
    {
        int hour = number(0, 23), minute = number(0, 59);
        if (chance(40)) {
            switch (number(0, 2)) {
            case 0: hour = number(24, 99); break;
            case 1: minute = number(60, 99); break;
            default: hour = number(24, 99); minute = number(60, 99); break;
            }
        }
        if (chance(60))
            return (hour < 10 && chance(50) ? QString::number(hour) : digits(hour, 2))
                   + QStringLiteral(":. ")[number(0, 2)] + digits(minute, 2);
        return digits(hour, 2) + digits(minute, 2);
    }

    // A value begun and not ended: "5/3/202", "12", "10:3".
    QString begun()
    {
        const QString keys = whole();
        return keys.left(number(1, int(keys.size()) - 1));
    }

    // A value typed digit by digit from the first segment to the last:
    // "5122024", "975".
    QString digitByDigit()
    {
        const auto part = [](int v, int high) { return v * 10 > high ? QString::number(v) : digits(v, 2); };
        if (m_date)
            return part(number(1, 31), 31) + part(number(1, 12), 12) + digits(number(1000, 9999), 4);
        return part(number(0, 23), 23) + digits(number(0, 99), 2);
    }

    // A prefix of a few steps, begun where the last one left the field or
    // after what begins a run, each begun likewise, then at typing speed a
    // whole value.
    QString sequence()
    {
        QString script = chance(60) ? boundary() : QString();
        for (int steps = number(0, 4); steps > 0; --steps) {
            script += chance(35) ? boundary() : typingGap();
            switch (number(0, 5)) {
            case 0: script += soup(); break;
            case 1: script += atTypingSpeed(whole()); break;
            case 2: case 3: script += atTypingSpeed(begun()); break;
            case 4: script += atTypingSpeed(digitByDigit()); break;
            default: script += boundary(); break;
            }
        }
        return script + typingGap() + atTypingSpeed(whole());
    }

private:
    std::mt19937 m_rng;
    bool m_date;
};

// How many sequences each field is tried with: fewer where the build is
// instrumented and slower (DULVO_TIMING_SCALE).
int sequenceCount()
{
    const int scale = std::max(1, qEnvironmentVariableIntValue("DULVO_TIMING_SCALE"));
    return 3000 / scale;
}

TEST_F(TypedRunsTest, TheFieldHoldsTheLongestWholeTailOfTheRun)
{
    for (const bool isDate : {true, false}) {
        SCOPED_TRACE(isDate ? "date" : "time");
        if (isDate)
            hostDate();
        else
            hostTime();
        // The field keeps what each sequence leaves for the next, its run too.
        Generator generate(isDate ? 20260914 : 1030, isDate);
        perform(QStringLiteral("#0"));
        for (int n = sequenceCount(); n > 0 && !HasFailure(); --n) {
            const QString script = generate.sequence();
            perform(script);
            const std::optional<Value> value = longestWholeTail(run, isDate);
            ASSERT_TRUE(value) << script.toStdString(); // a whole value ends every sequence
            expectHolds(*value, script);
        }
    }
}

// Sequences read wrong once, kept as typed, each from the first segment.
TEST_F(TypedRunsTest, SequencesOnceReadWrongAreReadWhole)
{
    const struct {
        bool date;
        const char *script;
        const char *shown;
        bool accepted;
    } cases[] = {
        {true, "T1987/05/31(89)2005.11.18", "18/11/2005", true},       // a year-first date after another
        {false, "S28(83)1425(155)0145", "01:45", true},                 // a refused hour, two times at once
        {false, "#15(2000)1749", "17:49", true},                        // a minute kept over a pause
        {false, "#02(1501)0230", "02:30", true},                        // an hour kept over a pause
        {true, "#21(3264)12062031", "12/06/2031", true},                // a year kept over a pause
        {true, "#045/03/2024", "45/03/2024", false},                    // the year filled before the date ends
        {true, "#0/15/03/2024", "15/03/2024", true},                    // a stray separator first
        {false, "#012(60)10:30", "10:30", true},                        // an hour, at once a time
        {false, "#0121030", "10:30", true},
        {false, "#0231030", "10:30", true},
        {false, "#011030", "10:30", true},
        {false, "#0910:30", "10:30", true},
        {true, "#05/3/20215/03/2024", "15/03/2024", true},              // a date begun, at once a date
        {true, "#05/3/20219/12/2027", "19/12/2027", true},
        {true, "#1915/03/2024", "15/03/2024", true},                    // a month, at once a date
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        if (c.date)
            hostDate();
        else
            hostTime();
        perform(QStringLiteral("#0") + QString::fromLatin1(c.script));
        expectHolds({QString::fromLatin1(c.shown), c.accepted}, QString::fromLatin1(c.script));
    }
}

} // namespace
