#include "Views/Components/SegmentedTimeEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace dulvo {

namespace {

constexpr int kMax[2] = {23, 59};
constexpr int kStart[2] = {0, 3}; // text positions in "HH:mm"

} // namespace

SegmentedTimeEdit::SegmentedTimeEdit(QWidget *parent) : CheckedLineEdit(parent)
{
    setReadOnly(true); // all editing goes through the parts
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    showText();
}

void SegmentedTimeEdit::setTime(const QTime &time)
{
    if (!time.isValid())
        return;
    m_hour = time.hour();
    m_minute = time.minute();
    m_typed.clear();
    showText();
}

QSize SegmentedTimeEdit::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(font());
    const QMargins tm = textMargins();
    QSize content(fm.horizontalAdvance(QStringLiteral("00:00")) + 2 * 2 + tm.left() + tm.right() + 2,
                  fm.height() + tm.top() + tm.bottom());
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, content, this);
}

QSize SegmentedTimeEdit::minimumSizeHint() const { return sizeHint(); }

void SegmentedTimeEdit::keyPressEvent(QKeyEvent *event)
{
    const bool justAdvanced = m_justAdvanced;
    m_justAdvanced = false;
    const QString text = event->text();
    if (text.size() == 1 && text[0].digitValue() >= 0) {
        enterDigit(text[0].digitValue());
        return;
    }
    if (text.size() == 1 && (text[0] == u':' || text[0] == u'.' || text[0] == u' ')) {
        if (m_section == HourSection && !justAdvanced)
            selectSection(MinuteSection);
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
        QWidget::keyPressEvent(event); // ignored: goes on to the parent
    }
}

void SegmentedTimeEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_typed.clear();
    m_justAdvanced = false;
    if (event->reason() == Qt::TabFocusReason)
        m_section = HourSection;
    else if (event->reason() == Qt::BacktabFocusReason)
        m_section = MinuteSection;
    showText();
}

void SegmentedTimeEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    m_typed.clear();
    showText();
}

void SegmentedTimeEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    selectSection(cursorPositionAt(event->position().toPoint()) <= 2 ? HourSection : MinuteSection);
}

void SegmentedTimeEdit::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void SegmentedTimeEdit::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
void SegmentedTimeEdit::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

void SegmentedTimeEdit::enterDigit(int digit)
{
    const int s = m_section;
    QString typed = m_typed + QString::number(digit);
    // A digit that cannot continue the part starts it afresh.
    if (typed.size() > 2 || typed.toInt() > kMax[s])
        typed = QString::number(digit);
    m_typed = typed;
    const int value = typed.toInt();
    const int before = s == HourSection ? m_hour : m_minute;
    (s == HourSection ? m_hour : m_minute) = value;
    if (value != before)
        emit timeChanged(time());
    // The hours are complete once no further digit could follow.
    if (s == HourSection && (typed.size() == 2 || value * 10 > kMax[s])) {
        selectSection(MinuteSection);
        m_justAdvanced = true;
        return;
    }
    showText();
}

void SegmentedTimeEdit::selectSection(int section)
{
    m_section = std::clamp(section, int(HourSection), int(MinuteSection));
    m_typed.clear();
    showText();
}

void SegmentedTimeEdit::showText()
{
    const int values[2] = {m_hour, m_minute};
    QString parts[2];
    for (int s = 0; s < 2; ++s)
        parts[s] = QString::number(values[s]).rightJustified(2, u'0');
    setText(parts[0] + u':' + parts[1]);
    if (hasFocus())
        setSelection(kStart[m_section], 2);
    else
        deselect();
}

} // namespace dulvo
