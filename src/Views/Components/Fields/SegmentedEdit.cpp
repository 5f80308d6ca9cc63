/*
 * A line edit made of fixed-width number segments, where m_typing holds the digits and the current
 * section and the widget's text is only a picture of them. Keys, pastes and clicks change m_typing
 * first; showText() then rebuilds the text and selects the current segment. After a user's edit
 * segmentsTyped() lets the subclass check and take the parts, while stepped() and leftField()
 * supply its rules for the arrow keys and for losing focus.
 */
#include "Views/Components/Fields/SegmentedEdit.h"

#include "Services/Common/TextRules.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>

namespace dulvo {

SegmentedEdit::SegmentedEdit(const SegmentFormat &format, std::vector<int> values, QChar separator, QWidget *parent)
    : CheckedLineEdit(parent), m_format(format), m_typing(format, std::move(values)), m_separator(separator)
{
    setReadOnly(true); // all editing goes through the segments
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int SegmentedEdit::segmentWidth(int section) const { return m_format.segments[std::size_t(section)].width; }

// Counts one separator after each earlier segment: widths of 2, 2 and 4 start at 0, 3 and 6.
int SegmentedEdit::start(int section) const
{
    int position = 0;
    for (int s = 0; s < section; ++s)
        position += segmentWidth(s) + 1;
    return position;
}

QSize SegmentedEdit::sizeHint() const
{
    ensurePolished();
    QString widest;
    for (int s = 0; s <= m_typing.lastSection(); ++s)
        widest += (s == 0 ? QString() : QString(m_separator)) + QString(segmentWidth(s), u'0');
    const QFontMetrics fm(font());
    const QMargins tm = textMargins();
    QSize content(fm.horizontalAdvance(widest) + 2 * 2 + tm.left() + tm.right() + 2,
                  fm.height() + tm.top() + tm.bottom());
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, content, this);
}

QSize SegmentedEdit::minimumSizeHint() const { return sizeHint(); }

// Does not call segmentsTyped(), so a subclass can show its own value here without it coming back
// as an edit.
void SegmentedEdit::setSegmentValues(std::vector<int> values)
{
    m_typing.setValues(std::move(values));
    showText();
}

void SegmentedEdit::selectSection(int section)
{
    m_typing.reach(section);
    showText();
}

// setText() drops the selection, so it is set again each time. start() matches the text only while
// shownDigits() gives exactly the segment's width.
void SegmentedEdit::showText()
{
    QString text;
    for (int s = 0; s <= m_typing.lastSection(); ++s) {
        if (s > 0)
            text += m_separator;
        text += m_typing.shownDigits(s);
    }
    setText(text);
    if (!hasFocus())
        deselect();
    else if (m_typing.wholeSelected())
        setSelection(0, int(text.size()));
    else
        setSelection(start(m_typing.section()), segmentWidth(m_typing.section()));
}

void SegmentedEdit::readPaste()
{
    const QString text = trimmedHorizontally(QGuiApplication::clipboard()->text(), LineBreaks::trim);
    if (m_typing.paste(text))
        segmentsTyped();
    else
        setProblem(notAValue());
    showText();
}

void SegmentedEdit::keyPressEvent(QKeyEvent *event)
{
    m_typing.pressed(qint64(event->timestamp()));
    if (event->matches(QKeySequence::Paste)) {
        readPaste();
        return;
    }
    const QString text = event->text();
    if (text.size() == 1 && m_typing.type(text[0])) {
        segmentsTyped();
        showText();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        m_typing.selectAll(); // a value typed over the selection replaces it
        showText();
        return;
    }
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Left:
        selectSection(m_typing.section() + (event->key() == Qt::Key_Right ? 1 : -1));
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!plain)
            break;
        // A step counts as an edit even when the parts no longer fit together: Up on the month of
        // 31/01/2025 gives 31/02/2025, which the date field shows and refuses.
        m_typing.setValues(stepped(m_typing.section(), event->key() == Qt::Key_Up ? 1 : -1));
        segmentsTyped();
        showText();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        m_typing.restart();
        showText();
        return;
    default:
        // A key that types something else here starts the segment afresh.
        if (plain && !text.isEmpty() && text[0].isPrint())
            m_typing.restart();
        break;
    }
    // Passing over QLineEdit's own handler also means that Enter emits neither returnPressed nor
    // editingFinished here.
    QWidget::keyPressEvent(event); // ignored: goes on to the parent
}

void SegmentedEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason)
        m_typing.reach(0);
    else if (event->reason() == Qt::BacktabFocusReason)
        m_typing.reach(m_typing.lastSection());
    else
        m_typing.reach(m_typing.section());
    showText();
}

void SegmentedEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // The half-typed segment is ended before leftField(), which may put other values in;
    // showText() comes last to draw the result.
    m_typing.restart();
    leftField();
    showText();
}

void SegmentedEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int pos = cursorPositionAt(event->position().toPoint());
    int section = 0;
    // A position right after a segment still belongs to it: in dd/MM/yyyy, 0 to 2 pick the day, 3
    // to 5 the month and 6 onwards the year.
    while (section < m_typing.lastSection() && pos > start(section) + segmentWidth(section))
        ++section;
    selectSection(section);
}

// Kept from QLineEdit, whose dragging and double-clicking would select text across the segments.
void SegmentedEdit::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void SegmentedEdit::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
void SegmentedEdit::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

} // namespace dulvo
