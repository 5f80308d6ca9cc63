/*
 * Lays out, paints and drives a row of exclusive segments. Painting, hit testing and tooltips all
 * take their geometry from segmentRects(), which works it out afresh from the widget's size on
 * each call. The choice between titles and icons is not stored either: showsIcons() makes it from
 * the present width. A press or an arrow key sets the selection through setCurrentIndex(), which
 * is silent, and then emits activated() itself.
 */
#include "Views/Components/Fields/SegmentedPicker.h"

#include "Views/Style/Style.h"
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QToolTip>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace dulvo {

namespace {
constexpr qreal kPadding = 12;   // either side of a title
constexpr qreal kHeight = 24;
constexpr qreal kRadius = 6;
constexpr qreal kIconSize = 16;
constexpr qreal kIconSegment = 36; // the narrowest a segment with an icon gets
} // namespace

SegmentedPicker::SegmentedPicker(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and the hover shade would
    // not follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SegmentedPicker::setTitles(const QStringList &titles)
{
    m_titles = titles;
    // A shorter list pulls the selection back to its last title: index 3 with two titles left
    // becomes 1. With no titles it becomes -1, nothing selected.
    if (m_current >= count())
        m_current = count() - 1;
    updateGeometry();
    update();
}

void SegmentedPicker::setIcons(const QList<QIcon> &icons)
{
    m_icons = icons;
    updateGeometry();
    update();
}

bool SegmentedPicker::hasIcons() const
{
    // Painting indexes m_icons by segment, so the counts must match. One null icon puts the whole
    // row back to titles.
    if (m_icons.size() != m_titles.size() || m_titles.isEmpty())
        return false;
    for (const QIcon &icon : m_icons)
        if (icon.isNull())
            return false;
    return true;
}

int SegmentedPicker::titlesWidth() const { return sizeHint().width(); }

bool SegmentedPicker::showsIcons() const { return hasIcons() && width() < titlesWidth(); }

void SegmentedPicker::setCurrentIndex(int index)
{
    // -1 is let through and clears the selection; any other index out of range leaves it as it
    // was.
    if (index < -1 || index >= count() || index == m_current)
        return;
    m_current = index;
    update();
}

qreal SegmentedPicker::naturalWidth(int index) const
{
    return QFontMetricsF(font()).horizontalAdvance(m_titles[index]) + 2 * kPadding;
}

QSize SegmentedPicker::sizeHint() const
{
    // The 2 makes up for the pixel segmentRects() takes off at either side, so at this width no
    // title is squeezed.
    qreal w = 2;
    for (int i = 0; i < count(); ++i)
        w += naturalWidth(i);
    const qreal h = std::max(kHeight, QFontMetricsF(font()).height() + 8);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize SegmentedPicker::minimumSizeHint() const
{
    const qreal perSegment = hasIcons() ? kIconSegment : 40;
    // Three segments with icons ask for 3 * 36 + 2 = 110 pixels, without icons 122. Short titles
    // that need less than that keep their own width as the minimum.
    return QSize(std::min(sizeHint().width(), int(std::ceil(perSegment * std::max(1, count()))) + 2),
                 sizeHint().height());
}

QList<QRectF> SegmentedPicker::segmentRects() const
{
    QList<QRectF> out;
    if (m_titles.isEmpty())
        return out;
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    qreal natural = 0;
    for (int i = 0; i < count(); ++i)
        natural += naturalWidth(i);
    // Share the width in proportion to what each title needs; icons share it evenly.
    const bool icons = showsIcons();
    // Titles that need 60 and 100 in a frame 80 wide get a scale of 0.5, so 30 and 50; as icons
    // they would get 40 each.
    const qreal scale = natural > 0 ? frame.width() / natural : 1;
    qreal x = frame.left();
    for (int i = 0; i < count(); ++i) {
        const qreal share = icons ? frame.width() / count() : naturalWidth(i) * scale;
        // The last segment runs to the frame's right edge, so rounding in the shares before it
        // leaves no gap.
        const qreal w = i == count() - 1 ? frame.right() - x : share;
        out.append(QRectF(x, frame.top(), w, frame.height()));
        x += w;
    }
    return out;
}

int SegmentedPicker::segmentAt(const QPointF &pos) const
{
    // QRectF::contains() counts the edges in, so a point on the line between two segments goes to
    // the left one. The pixel around the frame belongs to none and gives -1.
    const auto rects = segmentRects();
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(pos))
            return i;
    return -1;
}

void SegmentedPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    // The half pixel centres the one-pixel border on whole pixels, which keeps it sharp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    QColor track = pal.color(QPalette::WindowText);
    track.setAlphaF(0.06);
    QColor border = pal.color(QPalette::WindowText);
    border.setAlphaF(0.14);
    p.setPen(QPen(border, 1));
    p.setBrush(track);
    p.drawRoundedRect(frame, kRadius, kRadius);

    const auto rects = segmentRects();
    const QFontMetricsF fm(font());
    const bool icons = showsIcons();
    for (int i = 0; i < rects.size(); ++i) {
        const QRectF r = rects[i];
        if (i == m_current) {
            QRectF pill = r.adjusted(1.5, 1.5, -1.5, -1.5);
            p.setPen(Qt::NoPen);
            p.setBrush(pal.color(QPalette::Highlight));
            p.drawRoundedRect(pill, kRadius - 1.5, kRadius - 1.5);
        } else {
            if (i == m_hover) {
                QColor hover = pal.color(QPalette::WindowText);
                hover.setAlphaF(0.06);
                p.setPen(Qt::NoPen);
                p.setBrush(hover);
                p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), kRadius - 1.5, kRadius - 1.5);
            }
            // A thin divider between two unselected neighbours.
            if (i > 0 && i - 1 != m_current) {
                // The line stands on this segment's left edge. With segment 1 of four selected,
                // only the one between 2 and 3 is drawn.
                p.setPen(QPen(border, 1));
                p.drawLine(QPointF(r.left(), r.top() + 5), QPointF(r.left(), r.bottom() - 5));
            }
        }
        const QColor ink = pal.color(i == m_current ? QPalette::HighlightedText : QPalette::WindowText);
        if (icons) {
            const QRectF box(r.center().x() - kIconSize / 2, r.center().y() - kIconSize / 2, kIconSize, kIconSize);
            // Icons follow the text colour, also on the selected segment.
            QPixmap glyph = m_icons[i].pixmap(QSize(int(kIconSize), int(kIconSize)), devicePixelRatioF());
            QPainter tint(&glyph);
            // SourceIn keeps the glyph's transparency and replaces its colours with the ink, so
            // the fill below colours only the icon's shape.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(glyph.rect(), ink);
            tint.end();
            // The box is in logical units and glyph.rect() in device pixels: at a ratio of 2, a
            // glyph of 32 by 32 pixels fills the box of 16 by 16.
            p.drawPixmap(box, glyph, QRectF(glyph.rect()));
        } else {
            p.setPen(ink);
            const QString text = viewstyle::elided(fm, m_titles[i], Qt::ElideRight, r.width() - 8);
            p.drawText(r, Qt::AlignCenter, text);
        }
    }
    // The ring comes after the loop so that no neighbouring segment is painted over it.
    if (hasFocus() && m_current >= 0 && m_current < rects.size()) {
        QColor ring = pal.color(QPalette::Highlight);
        ring.setAlphaF(0.5);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rects[m_current].adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }
}

void SegmentedPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int i = segmentAt(event->position());
    if (i < 0)
        return;
    // Does nothing when the segment is already current, but activated() below is emitted all the
    // same.
    setCurrentIndex(i);
    emit activated(i);
}

void SegmentedPicker::mouseMoveEvent(QMouseEvent *event)
{
    const int i = segmentAt(event->position());
    // Repaints only when the pointer crosses into another segment or off them all (-1), not on
    // every move.
    if (i != m_hover) {
        m_hover = i;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

bool SegmentedPicker::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // Icons name their section in a tooltip; full titles need none.
        auto *help = static_cast<QHelpEvent *>(event);
        const int i = segmentAt(help->pos());
        if (showsIcons() && i >= 0) {
            QToolTip::showText(help->globalPos(), m_titles[i], this, segmentRects()[i].toRect());
        } else {
            // Takes down a tip still showing from before, such as one from when the row was
            // narrower.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void SegmentedPicker::leaveEvent(QEvent *event)
{
    // No move event follows once the pointer is outside, so the shade has to be cleared here.
    m_hover = -1;
    update();
    QWidget::leaveEvent(event);
}

void SegmentedPicker::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    if (event->key() == Qt::Key_Left)
        step = -1; // segments are laid out left to right
    else if (event->key() == Qt::Key_Right)
        step = 1;
    // An empty picker must stop here: the clamp below needs an upper bound that is not under 0.
    if (step == 0 || count() == 0)
        return QWidget::keyPressEvent(event);
    // With nothing selected (-1), either arrow selects the first segment. At the ends the index
    // stays put and no signal is sent.
    const int next = std::clamp(m_current + step, 0, count() - 1);
    if (next != m_current) {
        setCurrentIndex(next);
        emit activated(next);
    }
}

} // namespace dulvo
