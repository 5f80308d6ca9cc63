#include "Views/Components/Fields/SegmentedEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace dulvo {

SegmentedEdit::SegmentedEdit(std::vector<Segment> segments, QChar separator, QString separatorKeys,
                             QWidget *parent)
    : CheckedLineEdit(parent), m_segments(std::move(segments)), m_separator(separator),
      m_separatorKeys(std::move(separatorKeys))
{
    setReadOnly(true); // all editing goes through the segments
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int SegmentedEdit::start(int section) const
{
    int position = 0;
    for (int s = 0; s < section; ++s)
        position += m_segments[std::size_t(s)].width + 1;
    return position;
}

QSize SegmentedEdit::sizeHint() const
{
    ensurePolished();
    QString widest;
    for (const Segment &segment : m_segments)
        widest += (widest.isEmpty() ? QString() : QString(m_separator)) + QString(segment.width, u'0');
    const QFontMetrics fm(font());
    const QMargins tm = textMargins();
    QSize content(fm.horizontalAdvance(widest) + 2 * 2 + tm.left() + tm.right() + 2,
                  fm.height() + tm.top() + tm.bottom());
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, content, this);
}

QSize SegmentedEdit::minimumSizeHint() const { return sizeHint(); }

QString SegmentedEdit::takeDigit(int digit)
{
    const Segment &segment = m_segments[std::size_t(m_section)];
    // Past its width the segment starts afresh; a value past its largest
    // stays as typed, for the field to refuse.
    QString typed = m_typed + QString::number(digit);
    if (typed.size() > segment.width)
        typed = QString::number(digit);
    m_typed = typed;
    return typed;
}

bool SegmentedEdit::typedSegmentComplete() const
{
    const Segment &segment = m_segments[std::size_t(m_section)];
    return m_typed.size() >= segment.width || m_typed.toInt() * 10 > segment.max;
}

void SegmentedEdit::selectSection(int section)
{
    // The segments keep their values as typed (a day of 31 waits for its
    // month, a day of 0 stays 0 and refused).
    m_section = std::clamp(section, 0, lastSection());
    m_typed.clear();
    m_justAdvanced = false;
    m_wholeSelected = false;
    showText();
}

void SegmentedEdit::restartSegment()
{
    m_typed.clear();
    m_run.clear();
    m_keysSinceReached = 0;
    m_justAdvanced = false;
}

void SegmentedEdit::selectWhole()
{
    m_section = 0;
    restartSegment();
    m_wholeSelected = true;
    showText();
}

void SegmentedEdit::afterRunKey(const QString &before, bool segmentDone, bool lastFilled)
{
    const bool taken = takeWhole(m_run);
    if (taken)
        selectSection(lastSection());
    if (isAcceptable())
        return;
    // Digits alone typed from the first segment to the last are a whole
    // value written out, not the start of one.
    const bool separated = std::any_of(m_run.begin(), m_run.end(), [](QChar c) { return !c.isDigit(); });
    if (taken || (lastFilled && m_fromFirst && !(separated && startsWhole(m_run)))) {
        selectWhole();
        return;
    }
    // A segment this key finished is refused, or makes the field refused
    // for a new reason, and no whole value is on its way: the run starts
    // again after it. The digits go on where they go.
    if (segmentDone && problem() != before && !startsWhole(m_run))
        m_run.clear();
}

void SegmentedEdit::showText()
{
    QString text;
    for (int s = 0; s <= lastSection(); ++s) {
        const QString digits = (s == m_section && !m_typed.isEmpty()) ? m_typed : QString::number(segmentValue(s));
        if (s > 0)
            text += m_separator;
        text += digits.rightJustified(m_segments[std::size_t(s)].width, u'0');
    }
    setText(text);
    if (!hasFocus())
        deselect();
    else if (m_wholeSelected)
        setSelection(0, int(text.size()));
    else
        setSelection(start(m_section), m_segments[std::size_t(m_section)].width);
}

void SegmentedEdit::keyPressEvent(QKeyEvent *event)
{
    const qint64 stamp = qint64(event->timestamp());
    if (stamp - m_lastKeyTime > pauseMSecs)
        restartSegment();
    m_lastKeyTime = stamp;

    const QString text = event->text();
    const bool digit = text.size() == 1 && text[0].digitValue() >= 0;
    const bool separator = text.size() == 1 && m_separatorKeys.contains(text[0]);
    if (digit || separator) {
        if (m_keysSinceReached++ == 0)
            m_fromFirst = m_section == 0;
        m_wholeSelected = false;
        m_run += text; // kept over the segment's own handling
        const QString before = problem();
        bool segmentDone = false;
        bool lastFilled = false;
        if (digit) {
            const int section = m_section;
            enterDigit(text[0].digitValue());
            // The last segment is done once it has all its digits.
            if (section < lastSection() && section == m_section && typedSegmentComplete()) {
                segmentDone = true;
                selectSection(section + 1);
                m_justAdvanced = true;
            } else if (section == lastSection() && m_typed.size() >= m_segments[std::size_t(section)].width) {
                segmentDone = lastFilled = true;
            }
        } else {
            // Never typed into the field: it ends a shorter segment; in the
            // last there is nowhere to go.
            if (!m_justAdvanced && m_section < lastSection())
                selectSection(m_section + 1);
            m_justAdvanced = false;
        }
        afterRunKey(before, segmentDone, lastFilled);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        // A whole value typed over the selection replaces it.
        selectWhole();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Right:
        selectSection(m_section + 1);
        restartSegment();
        return;
    case Qt::Key_Left:
        selectSection(m_section - 1);
        restartSegment();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            QWidget::keyPressEvent(event);
            return;
        }
        restartSegment();
        stepSegment(event->key() == Qt::Key_Up ? 1 : -1);
        showText();
        return;
    default:
        QWidget::keyPressEvent(event); // ignored: goes on to the parent
    }
}

void SegmentedEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    restartSegment();
    m_wholeSelected = false;
    if (event->reason() == Qt::TabFocusReason)
        m_section = 0;
    else if (event->reason() == Qt::BacktabFocusReason)
        m_section = lastSection();
    showText();
}

void SegmentedEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    restartSegment();
    leftField();
    showText();
}

void SegmentedEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    restartSegment();
    const int pos = cursorPositionAt(event->position().toPoint());
    int section = 0;
    while (section < lastSection() && pos > start(section) + m_segments[std::size_t(section)].width)
        ++section;
    selectSection(section);
}

void SegmentedEdit::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void SegmentedEdit::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
void SegmentedEdit::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

} // namespace dulvo
