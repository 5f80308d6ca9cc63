/*
 * Edits a date as separate day, month and year parts and builds a value from them. A digit goes
 * through enterDigit() into the selected part, and commit() then tries all three together: a real
 * date becomes the value and is announced, while an impossible one sets a problem and leaves the
 * value alone. Parts and value can therefore differ until syncFromValue() copies the value back.
 * showText() has to follow any change of part or section, since the line itself is never edited
 * directly.
 */
#include "Views/Components/SegmentedDateEdit.h"

#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <array>

namespace dulvo {

namespace {

// These three tables are indexed by section, so their order must match the Section enum.
constexpr std::array<int, 3> kWidth{2, 2, 4};
constexpr std::array<int, 3> kMax{31, 12, 9999};
constexpr std::array<int, 3> kStart{0, 3, 6}; // text positions in "dd/MM/yyyy"

QString padded(const QString &digits, int width)
{
    return digits.rightJustified(width, QLatin1Char('0'));
}

} // namespace

SegmentedDateEdit::SegmentedDateEdit(QWidget *parent)
    : CheckedLineEdit(parent)
    , m_value(Clock::now())
{
    setReadOnly(true); // all editing goes through the segments
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    syncFromValue();
    showText();
}

void SegmentedDateEdit::setDate(const QDateTime &value)
{
    // The early return protects typing when a dateChanged receiver passes the same value back.
    // Typing 12 as the day first commits 1; clearing m_typed at that point would make the 2 start
    // afresh and give day 2.
    if (!value.isValid() || value == m_value)
        return;
    m_value = value;
    m_typed.clear();
    syncFromValue();
    setProblem(QString());
    showText();
}

void SegmentedDateEdit::setCurrentSection(int section) { selectSection(section); }

QSize SegmentedDateEdit::sizeHint() const
{
    // The font and style must be settled before they are measured.
    ensurePolished();
    const QFontMetrics fm(font());
    const QMargins tm = textMargins();
    QSize content(fm.horizontalAdvance(QStringLiteral("00/00/0000")) + 2 * 2 + tm.left()
                      + tm.right() + 2,
                  fm.height() + tm.top() + tm.bottom());
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, content, this);
}

QSize SegmentedDateEdit::minimumSizeHint() const { return sizeHint(); }

void SegmentedDateEdit::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Digits are recognised by the text they produce, so the number keys and the keypad work
    // alike.
    if (text.size() == 1 && text[0].digitValue() >= 0) {
        enterDigit(text[0].digitValue());
        return;
    }
    switch (event->key()) {
    case Qt::Key_Right:
        selectSection(m_section + 1);
        return;
    case Qt::Key_Left:
        selectSection(m_section - 1);
        return;
    default:
        // QLineEdit's handler is bypassed on purpose, as it would consume keys that the parent
        // should get.
        QWidget::keyPressEvent(event); // ignored: goes on to the parent
    }
}

void SegmentedDateEdit::focusInEvent(QFocusEvent *event)
{
    // Runs first because QLineEdit selects the whole text on Tab; showText() then narrows that to
    // one segment. Focus gained by other means keeps the section last used.
    QLineEdit::focusInEvent(event);
    m_typed.clear();
    if (event->reason() == Qt::TabFocusReason)
        m_section = DaySection;
    else if (event->reason() == Qt::BacktabFocusReason)
        m_section = YearSection;
    showText();
}

void SegmentedDateEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A half-typed segment shows what the value really is; parts that make
    // no date stay as typed, refused.
    m_typed.clear();
    if (isAcceptable())
        syncFromValue();
    showText();
}

void SegmentedDateEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Cursor positions lie between characters: 0 to 2 touch the day, 3 to 5 the month, and 6
    // onwards the year. A slash is thus split between its two neighbours.
    const int pos = cursorPositionAt(event->position().toPoint());
    selectSection(pos <= 2 ? DaySection : pos <= 5 ? MonthSection : YearSection);
}

// Accepted without QLineEdit's handling, so dragging or double-clicking cannot select text across
// segments.
void SegmentedDateEdit::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void SegmentedDateEdit::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
void SegmentedDateEdit::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

void SegmentedDateEdit::enterDigit(int digit)
{
    const int s = m_section;
    // For the day, 3 then 5 makes 35, above 31, so the segment restarts at 5. The length test is
    // needed for leading zeros: 0, 0, 5 gives "005", which is within the maximum but too long.
    QString typed = m_typed + QString::number(digit);
    // A digit that cannot continue the segment starts it afresh.
    if (typed.size() > kWidth[s] || typed.toInt() > kMax[s])
        typed = QString::number(digit);
    m_typed = typed;
    const int value = typed.toInt();
    if (value >= 1) { // 0 or 00 waits for the next digit
        (s == DaySection ? m_day : s == MonthSection ? m_month : m_year) = value;
        // Each digit commits at once, so typing the year 2021 passes through 2, 20 and 202, and
        // dateChanged can be emitted for each.
        commit();
    }
    showText();
}

void SegmentedDateEdit::selectSection(int section)
{
    // The parts keep what was typed (a day of 31 waits for its month); only a
    // lone 0 that never became a value is dropped.
    m_section = std::clamp(section, int(DaySection), int(YearSection));
    // Done even when the section stays the same, as with Right on the year, so the next digit
    // starts the segment afresh.
    m_typed.clear();
    showText();
}

void SegmentedDateEdit::syncFromValue()
{
    const QDate d = Clock::localDate(m_value);
    if (!d.isValid())
        return;
    m_day = d.day();
    m_month = d.month();
    m_year = d.year();
}

void SegmentedDateEdit::commit()
{
    const QDate day(m_year, m_month, m_day);
    // The time of day is read in the same zone the new value is built in, so only the calendar day
    // moves.
    const QDateTime local = m_value.toTimeZone(Clock::timeZone());
    const QDateTime next(day, local.time(), Clock::timeZone());
    if (!day.isValid() || !next.isValid()) {
        setProblem(tr("No such date: %1 %2 has %3 days")
                       .arg(Clock::locale().standaloneMonthName(m_month, QLocale::LongFormat),
                            formatInteger(m_year), formatInteger(QDate(m_year, m_month, 1).daysInMonth())));
        return;
    }
    setProblem(QString());
    if (next == m_value)
        return;
    // Stored before the signal, so a receiver that calls date() or setDate() already meets the new
    // value.
    m_value = next;
    emit dateChanged(m_value);
}

void SegmentedDateEdit::showText()
{
    const int values[3] = {m_day, m_month, m_year};
    QString parts[3];
    for (int s = 0; s < 3; ++s)
        parts[s] = (s == m_section && !m_typed.isEmpty())
                       ? padded(m_typed, kWidth[s])
                       : padded(QString::number(values[s]), kWidth[s]);
    // Setting the text drops the selection, so it is made again below on every call. A year typed
    // as far as 2 reads "0002".
    setText(parts[0] + QLatin1Char('/') + parts[1] + QLatin1Char('/') + parts[2]);
    if (hasFocus())
        setSelection(kStart[m_section], kWidth[m_section]);
    else
        deselect();
}

} // namespace dulvo
