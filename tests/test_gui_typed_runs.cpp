// The date and the time field hold one rule, tried over generated key
// sequences typed through the window as the user types them: whatever was
// typed, clicked, refused or accepted before (digits, separators, Backspace,
// Ctrl+A, a click on a segment, Tab and Shift+Tab, pauses under and over the
// limit, refused and accepted values), a whole value typed at typing speed
// after it is read whole, and the field holds exactly that value. Seeded and
// repeatable; a sequence it once failed on stays below as a plain test.
//
// "Whatever came before" ends where the rule says a run ends: digits typed
// at typing speed right after an unfinished value go on with it (a day of
// "1" and at once "5/3/2024" is the 15th), so the generator puts a pause, a
// click, Tab, Ctrl+A or Backspace after them; a value read whole, a value
// typed from the first segment to the last, and a first segment refused on
// its own (a day of 32, an hour of 25) end the run, and the next value may
// follow at once.

#include "Platform/Clock.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/SegmentedTimeEdit.h"
#include "support/WidgetSupport.h"
#include "support/WindowKeys.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace dulvo;
using namespace dulvo::test;

void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A value typed whole, as the keys that type it and what the field then shows.
struct Typed {
    QString keys;
    QString shown;
    bool accepted = false;
    // More digits may still make it longer: a year-first date ending on a
    // day of one digit ("2026-09-1", and "4" is the 14th).
    bool grows = false;
};

class TypedRunsTest : public ::testing::Test {
protected:
    // The field between two others, in a window shown and active, so Tab and
    // Shift+Tab leave it and come back as they do in a form.
    void host(SegmentedEdit *field)
    {
        window = std::make_unique<QWidget>();
        auto *row = new QHBoxLayout(window.get());
        before = new QLineEdit(window.get());
        field->setParent(window.get());
        after = new QLineEdit(window.get());
        row->addWidget(before);
        row->addWidget(field);
        row->addWidget(after);
        this->field = field;
        segmentPoints.clear();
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

    // Plays `script` through the window: digits and separators are typed 40 ms
    // apart, "(n)" puts the next key n ms after the one before, "#n" clicks
    // segment n, "^" is Ctrl+A, "<" Backspace, "L" and "R" the arrows, "T" Tab
    // and back with Shift+Tab, "S" Shift+Tab and back with Tab.
    void perform(const QString &script)
    {
        for (qsizetype i = 0; i < script.size(); ++i) {
            const QChar c = script[i];
            if (c == u'(') {
                const qsizetype close = script.indexOf(u')', i);
                keys->pause(script.sliced(i + 1, close - i - 1).toULong() - 40);
                i = close;
            } else if (c == u'#') {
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
            }
        }
    }

    // The field holds `value`, the run it ended is over (the whole text
    // selected), and the form would take it or refuse it as it should.
    void expectHolds(const Typed &value, const QString &script)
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
    QLineEdit *before = nullptr;
    QLineEdit *after = nullptr;
    SegmentedEdit *field = nullptr;
    AutoAdvanceDateField *date = nullptr;
    SegmentedTimeEdit *time = nullptr;
    std::unique_ptr<WindowKeys> keys;
    std::vector<QPoint> segmentPoints;
};

// ---- The generator ----------------------------------------------------------------

class Generator {
public:
    Generator(unsigned seed, bool date) : m_rng(seed), m_date(date) {}

    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    bool chance(int percent) { return number(1, 100) <= percent; }
    template <class T> T pick(std::initializer_list<T> items) { return items.begin()[number(0, int(items.size()) - 1)]; }

    static QString digits(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

    // A gap between two keys typed at typing speed: up to the limit, the
    // limit itself now and then.
    QString typingGap()
    {
        const int gap = chance(10) ? int(SegmentTyping::pauseMSecs) : chance(20) ? number(300, 1500) : number(40, 250);
        return gap == 40 ? QString() : QStringLiteral("(%1)").arg(gap);
    }

    // Keys typed at typing speed.
    QString atTypingSpeed(const QString &keys)
    {
        QString out;
        for (QChar c : keys)
            out += (out.isEmpty() ? QString() : typingGap()) + c;
        return out;
    }

    // What begins a new run.
    QString boundary()
    {
        switch (number(0, 7)) {
        case 0:
            return QStringLiteral("(%1)").arg(chance(20) ? int(SegmentTyping::pauseMSecs) + 1 : number(1501, 6000));
        case 1:
            return QStringLiteral("#%1").arg(number(0, m_date ? 2 : 1));
        case 2:
            return QStringLiteral("T");
        case 3:
            return QStringLiteral("S");
        case 4:
            return QStringLiteral("^");
        case 5:
            return QStringLiteral("<");
        case 6:
            return pick({QStringLiteral("L"), QStringLiteral("R")});
        default:
            return QStringLiteral("#0");
        }
    }

    // Keys at random: digits, separators (the field's and others), Backspace,
    // with gaps under and over the limit.
    QString soup()
    {
        const QString separators = m_date ? QStringLiteral("/-. :") : QStringLiteral(":. /");
        QString out;
        for (int n = number(1, 8); n > 0; --n) {
            out += chance(8) ? QStringLiteral("(%1)").arg(number(1501, 3000)) : typingGap();
            out += chance(75) ? QChar(u'0' + number(0, 9)) : chance(85) ? separators[number(0, int(separators.size()) - 1)]
                                                                        : QChar(u'<');
        }
        return out;
    }

    // A whole value, accepted or refused, in one of its forms. `last`: nothing
    // follows it (a year-first date may end on a day of one digit).
    Typed whole(bool last) { return m_date ? wholeDate(last) : wholeTime(); }

    Typed wholeDate(bool last)
    {
        int day = 0, month = 0, year = 0;
        bool accepted = chance(60);
        if (accepted) {
            year = number(1900, 2100);
            month = number(1, 12);
            day = number(1, QDate(year, month, 1).daysInMonth());
        } else {
            year = number(1900, 2100);
            month = number(1, 12);
            day = number(1, 28);
            switch (number(0, 5)) {
            case 0: day = pick({0, number(32, 99)}); break;
            case 1: month = pick({0, number(13, 99)}); break;
            case 2: month = pick({4, 6, 9, 11}); day = 31; break;
            case 3: month = 2; day = 29; year = pick({1900, 2023, 2100, 2025}); break;
            // Written year first, the year's first two digits go into the
            // day: from 32 on they are a refused day, and a new run.
            case 4: year = pick({number(1000, 1899), number(2101, 3199)}); break;
            default: day = number(32, 99); month = number(13, 99); break;
            }
        }
        const QString dd = digits(day, 2), mm = digits(month, 2), yyyy = digits(year, 4);
        const auto shortOr = [this](int v) { return v < 10 && chance(50) ? QString::number(v) : digits(v, 2); };
        Typed t;
        t.shown = dd + u'/' + mm + u'/' + yyyy;
        t.accepted = accepted;
        const QString dayFirst = QStringLiteral("/-. ");
        const QString yearFirst = QStringLiteral("/-.");
        switch (number(0, 9)) {
        case 0: case 1: case 2: case 3: case 4:
            t.keys = shortOr(day) + dayFirst[number(0, 3)] + shortOr(month) + dayFirst[number(0, 3)] + yyyy;
            break;
        case 5: case 6: {
            const QString d = last ? shortOr(day) : dd; // a day of one digit may grow
            t.keys = yyyy + yearFirst[number(0, 2)] + shortOr(month) + yearFirst[number(0, 2)] + d;
            t.grows = d.size() == 1;
            break;
        }
        default:
            // Refused digits alone may be a refused part and a value begun
            // afresh ("25" then "1030" is 10:30): refused values come with
            // their separators.
            if (!accepted)
                return wholeDate(last);
            t.keys = dd + mm + yyyy;
        }
        return t;
    }

    Typed wholeTime()
    {
        const bool accepted = chance(60);
        int hour = number(0, 23), minute = number(0, 59);
        if (!accepted) {
            switch (number(0, 2)) {
            case 0: hour = number(24, 99); break;
            case 1: minute = number(60, 99); break;
            default: hour = number(24, 99); minute = number(60, 99); break;
            }
        }
        Typed t;
        t.shown = digits(hour, 2) + u':' + digits(minute, 2);
        t.accepted = accepted;
        const QString separators = QStringLiteral(":. ");
        if (chance(60) || !accepted) // refused ones with their separator, as dates
            t.keys = (hour < 10 && chance(50) ? QString::number(hour) : digits(hour, 2)) + separators[number(0, 2)]
                     + digits(minute, 2);
        else
            t.keys = digits(hour, 2) + digits(minute, 2);
        return t;
    }

    // A first segment refused on its own: a day of 32 to 39 or 00, an hour of 24 to 29.
    QString refusedFirst()
    {
        if (m_date)
            return chance(80) ? QStringLiteral("3") + QChar(u'0' + number(2, 9)) : QStringLiteral("00");
        return QStringLiteral("2") + QChar(u'0' + number(4, 9));
    }

    // A value typed digit by digit from the first segment to the last (its
    // first segments taken, the last maybe refused): "5122024", "975".
    QString digitByDigit()
    {
        const auto part = [](int v, int high) {
            return v * 10 > high ? QString::number(v) : digits(v, 2);
        };
        if (m_date)
            return part(number(1, 31), 31) + part(number(1, 12), 12) + digits(number(1000, 9999), 4);
        return part(number(0, 23), 23) + digits(number(0, 99), 2);
    }

    // Reaching the first segment.
    QString reachFirst() { return pick({QStringLiteral("#0"), QStringLiteral("^"), QStringLiteral("S")}); }

    // A prefix of a few steps, then a whole value: the script and the value.
    std::pair<QString, Typed> sequence()
    {
        QString script;
        bool open = m_lastGrows; // the keys so far leave a run that digits would go on with
        const auto junction = [&] {
            if (open || chance(30))
                script += boundary();
            else
                script += typingGap();
        };
        for (int steps = number(0, 5); steps > 0; --steps) {
            switch (number(0, 5)) {
            case 0: case 1:
                junction();
                script += soup();
                open = true;
                break;
            case 2: {
                junction();
                script += atTypingSpeed(whole(false).keys); // it ends the run
                open = false;
                break;
            }
            case 3:
                script += reachFirst() + atTypingSpeed(refusedFirst());
                open = false;
                break;
            case 4:
                script += reachFirst() + atTypingSpeed(digitByDigit());
                open = false;
                break;
            default:
                script += boundary();
                open = false;
            }
        }
        junction();
        const Typed value = whole(true);
        script += atTypingSpeed(value.keys);
        m_lastGrows = value.grows;
        return {script, value};
    }

private:
    std::mt19937 m_rng;
    bool m_date;
    bool m_lastGrows = false; // the last sequence's value may still grow
};

// How many sequences each field is tried with: fewer where the build is
// instrumented and slower (DULVO_TIMING_SCALE).
int sequenceCount()
{
    const int scale = std::max(1, qEnvironmentVariableIntValue("DULVO_TIMING_SCALE"));
    return 3000 / scale;
}

TEST_F(TypedRunsTest, AWholeValueIsReadWholeWhateverCameBefore)
{
    for (const bool isDate : {true, false}) {
        SCOPED_TRACE(isDate ? "date" : "time");
        if (isDate)
            hostDate();
        else
            hostTime();
        // The field keeps what each sequence leaves for the next.
        Generator generate(isDate ? 20260914 : 1030, isDate);
        perform(QStringLiteral("#0"));
        for (int n = sequenceCount(); n > 0 && !HasFailure(); --n) {
            const auto [script, value] = generate.sequence();
            perform(script);
            expectHolds(value, script);
        }
    }
}

// Sequences the generated tests found read wrong, kept as typed.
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
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        if (c.date)
            hostDate();
        else
            hostTime();
        perform(QStringLiteral("#0") + QString::fromLatin1(c.script));
        expectHolds({QString(), QString::fromLatin1(c.shown), c.accepted}, QString::fromLatin1(c.script));
    }
}

} // namespace
