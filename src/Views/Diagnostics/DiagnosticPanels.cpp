/*
 * Draws the tyre, air conditioning, lamp and battery diagrams and turns clicks on them into
 * component selections. The base panel paints the frame and title, maps a fixed design space
 * centred on (0, 0) into the widget, and calls the subclass's paintDiagram() in those coordinates.
 * Subclasses also return hotspots() in design units, which drive clicks, cursor and tooltips, so
 * these rectangles have to match what is painted. New readings come in through setLatest() or
 * setReadings(), which store them and schedule a repaint. Readings are held as pointers, so they
 * must stay alive until the next call replaces them.
 */
#include "Views/Diagnostics/DiagnosticPanels.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/IconProvider.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Diagnostics/DiagnosticsTab.h"
#include "Services/Diagnostics/DiagnosticsText.h"
#include "Views/Diagnostics/AssessmentBadge.h"
#include "Views/Style/DiagnosticsStyle.h"
#include "Views/Style/ScreenColours.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace dulvo {

using namespace viewstyle;

namespace {

// Widget pixels, not design units: the padding and title band keep their size while the diagram
// below them scales.
constexpr qreal kPad = 14;
constexpr qreal kTitleHeight = 26;
constexpr qreal kMinDiagramHeight = 520;

// Rectangle of size w by h around c: centred({0, 0}, 210, 390) runs from (-105, -195) to (105,
// 195).
QRectF centred(QPointF c, qreal w, qreal h) { return QRectF(c.x() - w / 2, c.y() - h / 2, w, h); }

void fillRounded(QPainter &p, const QRectF &r, qreal radius, const QColor &fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// A pen straddles its path, so the path is inset by half the width to keep the whole stroke inside
// r. The radius shrinks by the same amount to stay concentric with a fill of r: width 4 and radius
// 8 give an inset of 2 and a radius of 6. The floor of 0 covers strokes wider than twice the
// radius.
void strokeRounded(QPainter &p, const QRectF &r, qreal radius, const QColor &color, qreal width)
{
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    const qreal h = width / 2;
    p.drawRoundedRect(r.adjusted(h, h, -h, -h), std::max<qreal>(0, radius - h), std::max<qreal>(0, radius - h));
}

} // namespace

// ---------------------------------------------------------------- frame

DiagramPanel::DiagramPanel(const QString &title, const QString &symbol, QSizeF designSize, QWidget *parent)
    : QWidget(parent), m_title(title), m_symbol(symbol), m_design(designSize)
{
    // Without tracking, move events arrive only while a button is held, and the hand cursor would
    // not follow a plain hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Reparenting makes the panel the owner of the widget. It gets its place in resizeEvent(), not
// here, as no layout manages it.
void DiagramPanel::setTitleAccessory(QWidget *widget)
{
    m_accessory = widget;
    widget->setParent(this);
}

QSize DiagramPanel::sizeHint() const
{
    // The design heights used here, 270 to 430, all lie below the 520 floor, so the panels ask for
    // the same height, 14 + 26 + 14 + 520 + 14 = 588, and line up side by side.
    return QSize(int(m_design.width() + 2 * kPad),
                 int(kPad + kTitleHeight + kPad + std::max(kMinDiagramHeight, m_design.height()) + kPad));
}

QSize DiagramPanel::minimumSizeHint() const
{
    // Half the design size plus the fixed margins, which is exactly where diagramScale() reaches
    // its lower bound of 0.5. Change the two together, or the diagram gets clipped at the minimum
    // size.
    return QSize(int(m_design.width() * 0.5 + 2 * kPad), int(kPad + kTitleHeight + kPad + m_design.height() * 0.5 + kPad));
}

QRectF DiagramPanel::diagramArea() const
{
    // Three pads come off the height: above the title, between title and diagram, and below the
    // diagram.
    return QRectF(kPad, kPad + kTitleHeight + kPad, width() - 2 * kPad, height() - kTitleHeight - 3 * kPad);
}

qreal DiagramPanel::diagramScale() const
{
    // The smaller ratio makes the diagram fit both ways without distortion. A 388 by 588 tyre
    // panel has an area of 360 by 520, so the ratios are 1.0 and about 1.24 and the scale is 1.0.
    // The clamp also keeps the scale above zero, which the inverse mapping for hit tests needs.
    const QRectF a = diagramArea();
    const qreal s = std::min(a.width() / m_design.width(), a.height() / m_design.height());
    return std::clamp(s, 0.5, 2.0);
}

QTransform DiagramPanel::diagramTransform() const
{
    // QTransform applies the last added step first, so a design point is scaled and then moved to
    // the centre of the area. In a 388 by 588 tyre panel that centre is (194, 314), so the front
    // left tyre at (-136, -115) lands on (58, 199).
    const QRectF a = diagramArea();
    QTransform t;
    t.translate(a.center().x(), a.center().y());
    t.scale(diagramScale(), diagramScale());
    return t;
}

// Gives the centre in widget coordinates, or nothing when this panel has no hotspot for the
// component.
std::optional<QPointF> DiagramPanel::hotspotCenter(DiagnosticComponent component) const
{
    for (const Hotspot &h : hotspots())
        if (h.component == component)
            return diagramTransform().map(h.rect.center());
    return std::nullopt;
}

std::optional<DiagnosticComponent> DiagramPanel::componentAt(const QPointF &pos) const
{
    // The position is taken back into design space, so the hotspot rectangles can be tested as
    // they are.
    const QPointF d = diagramTransform().inverted().map(pos);
    // hotspots() returns a new vector on each call, so it is kept in a local: rbegin() and rend()
    // must come from the same container.
    const auto spots = hotspots();
    for (auto it = spots.rbegin(); it != spots.rend(); ++it) // topmost first
        if (it->rect.contains(d))
            return it->component;
    return std::nullopt;
}

void DiagramPanel::resizeEvent(QResizeEvent *event)
{
    // Right-aligned to the padding and centred in the title band, at the size the accessory asks
    // for.
    if (m_accessory) {
        const QSize s = m_accessory->sizeHint();
        m_accessory->setGeometry(int(width() - kPad - s.width()), int(kPad + (kTitleHeight - s.height()) / 2),
                                 s.width(), s.height());
    }
    QWidget::resizeEvent(event);
}

void DiagramPanel::paintEvent(QPaintEvent *)
{
    // Read once per paint, before paintDiagram(), so that all tints in one frame are judged
    // against the same moment.
    m_now = Clock::now();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPanelFrame(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), palette());

    const QFont head = viewstyle::font(TextStyle::headline, QFont::DemiBold, QWidget::font());
    const int iconSize = QFontMetrics(head).height();
    p.drawPixmap(QPointF(kPad, kPad + (kTitleHeight - iconSize) / 2),
                 IconProvider::pixmap(m_symbol, iconSize, palette().color(QPalette::Highlight), devicePixelRatioF()));
    p.setFont(head);
    p.setPen(primary(palette()));
    p.drawText(QRectF(kPad + iconSize + 6, kPad, width(), kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft, m_title);

    p.save();
    // Set before the transform, so the clip is in widget pixels. It reaches 13 pixels beyond the
    // diagram area, which leaves room for strokes at the edge but stops 1 pixel short of the
    // widget's sides and of the title band.
    p.setClipRect(diagramArea().adjusted(-kPad + 1, -kPad + 1, kPad - 1, kPad - 1));
    // The true combines this with the transform already on the painter instead of replacing it;
    // save() and restore() confine it and the clip to the diagram.
    p.setTransform(diagramTransform(), true);
    paintDiagram(p);
    p.restore();
}

void DiagramPanel::mousePressEvent(QMouseEvent *event)
{
    // A press with another button clears the stored component, so its release cannot select
    // anything.
    m_pressed = event->button() == Qt::LeftButton ? componentAt(event->position()) : std::nullopt;
    QWidget::mousePressEvent(event);
}

void DiagramPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // The stored press is cleared whatever happens next. A selection needs the release to land on
    // the same component as the press, so dragging off a hotspot before letting go cancels the
    // click.
    const auto pressed = std::exchange(m_pressed, std::nullopt);
    if (event->button() == Qt::LeftButton && pressed && componentAt(event->position()) == pressed)
        emit componentSelected(*pressed);
    QWidget::mouseReleaseEvent(event);
}

void DiagramPanel::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(componentAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

// Tooltips are handled here because the text depends on the hotspot under the pointer, not on the
// widget. The search runs backwards like componentAt(), so the tooltip and the click agree where
// hotspots overlap.
bool DiagramPanel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QPointF d = diagramTransform().inverted().map(QPointF(help->pos()));
        const auto spots = hotspots();
        for (auto it = spots.rbegin(); it != spots.rend(); ++it) {
            if (it->rect.contains(d)) {
                QToolTip::showText(help->globalPos(), it->tooltip, this);
                return true;
            }
        }
        // Off the hotspots a tooltip still showing is taken down, and the event is marked as
        // ignored although it has been dealt with here.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------- tyres

namespace {

struct TireSpot {
    DiagnosticComponent component;
    QPointF centre;
};
// Centres in design units; y grows downwards, so negative y is the front of the car and negative x
// its left side.
const TireSpot kTires[] = {
    {DiagnosticComponent::tireFrontLeft, {-136, -115}},
    {DiagnosticComponent::tireFrontRight, {136, -115}},
    {DiagnosticComponent::tireRearLeft, {-136, 115}},
    {DiagnosticComponent::tireRearRight, {136, 115}},
};

// Returns null for a component without a reading; callers then draw "-" in place of a value.
DiagnosticReading *latestOf(const LatestReadings &latest, DiagnosticComponent c)
{
    auto it = latest.find(c);
    return it == latest.end() ? nullptr : it->second;
}

// The hotspot button of a tyre: code, value and short condition, tinted.
void paintHotspotButton(QPainter &p, const QRectF &r, qreal radius, DiagnosticComponent component,
                        const DiagnosticReading *reading, const QColor &tint, const QPalette &pal, const QFont &base)
{
    fillRounded(p, r, radius, withOpacity(tint, 0.16));
    strokeRounded(p, r, radius, tint, 1.5);
    const QString condition = reading ? shortConditionText(reading->condition()) : QString();
    // The block is centred from its line count: two lines take 2 * 15 + 2 = 32 units and three
    // take 3 * 15 + 2 * 2 = 49. Without a condition the code and value move to the middle instead
    // of leaving a gap below.
    const qreal lines = condition.isEmpty() ? 2 : 3;
    const qreal lineH = 15, gap = 2;
    qreal y = r.center().y() - (lines * lineH + (lines - 1) * gap) / 2;
    p.setPen(primary(pal));
    p.setFont(pixelFont(base, 11, QFont::Bold));
    p.drawText(QRectF(r.left(), y, r.width(), lineH), Qt::AlignCenter, shortLabel(component));
    y += lineH + gap;
    drawFittedText(p, QRectF(r.left() + 3, y, r.width() - 6, lineH), reading ? reading->displayValue() : QStringLiteral("-"),
                   pixelFont(base, 12, QFont::Normal), 0.7);
    if (!condition.isEmpty()) {
        y += lineH + gap;
        p.setPen(secondary(pal));
        p.setFont(pixelFont(base, 11));
        p.drawText(QRectF(r.left(), y, r.width(), lineH), Qt::AlignCenter, condition);
    }
}

} // namespace

TirePanel::TirePanel(QWidget *parent)
    : DiagramPanel(QStringLiteral("Tire Pressures"), QStringLiteral("circle.dotted"), QSizeF(360, 420), parent)
{
}

void TirePanel::setLatest(const LatestReadings &latest)
{
    m_latest = latest;
    update();
}

std::vector<DiagramPanel::Hotspot> TirePanel::hotspots() const
{
    std::vector<Hotspot> out;
    // The 58 by 104 size is repeated in paintDiagram(); both have to change together or clicks
    // miss the drawn button.
    for (const TireSpot &t : kTires)
        out.push_back({t.component, centred(t.centre, 58, 104), label(t.component)});
    return out;
}

void TirePanel::paintDiagram(QPainter &p)
{
    const QPalette &pal = palette();
    // The body ends at x = ±105 and the tyre buttons begin at ±107, so the two stand 2 units apart
    // and do not overlap.
    const QRectF body = centred({0, 0}, 210, 390);
    fillRounded(p, body, 38, pal.color(QPalette::Base));
    strokeRounded(p, body, 38, withOpacity(primary(pal), 0.14), 1);
    fillRounded(p, centred({0, -54}, 136, 128), 18, withOpacity(pal.color(QPalette::Highlight), 0.08));
    fillRounded(p, centred({0, -176}, 86, 12), 6, withOpacity(primary(pal), 0.10));
    fillRounded(p, centred({0, 160}, 132, 18), 9, withOpacity(primary(pal), 0.06));
    for (const TireSpot &t : kTires) {
        const DiagnosticReading *r = latestOf(m_latest, t.component);
        const QColor tint = tintColor(readingTint(r, m_now), green(), pal);
        paintHotspotButton(p, centred(t.centre, 58, 104), 18, t.component, r, tint, pal, font());
    }
}

// ---------------------------------------------------------------- A/C

namespace {
// The ports lie at the ends of the refrigerant line, low side at the bottom left and high side at
// the top right. The same points place the hotspots and the painted boxes.
const QPointF kLowPort(-176, 82);
const QPointF kHighPort(176, -82);
} // namespace

ACPanel::ACPanel(QWidget *parent)
    : DiagramPanel(QStringLiteral("A/C Pressure"), QStringLiteral("snowflake"), QSizeF(460, 270), parent)
{
}

void ACPanel::setReadings(const std::vector<DiagnosticReading *> &readings)
{
    // The choice of readings to show is made once here, so painting works on the reduced list.
    m_shown = acShownReadings(readings);
    update();
}

std::vector<DiagramPanel::Hotspot> ACPanel::hotspots() const
{
    return {{DiagnosticComponent::acLowSide, centred(kLowPort, 82, 82), label(DiagnosticComponent::acLowSide)},
            {DiagnosticComponent::acHighSide, centred(kHighPort, 82, 82), label(DiagnosticComponent::acHighSide)}};
}

void ACPanel::paintDiagram(QPainter &p)
{
    const QPalette &pal = palette();
    fillRounded(p, centred({0, 0}, 440, 250), 16, withOpacity(blue(), 0.05));
    const QRectF f = centred({0, 0}, 390, 230);
    QPainterPath line;
    // The curve runs from (-177, 79) to (177, -79), a few units from the port centres, so both
    // ends disappear under the port boxes painted later.
    line.moveTo(f.left() + 18, f.bottom() - 36);
    line.cubicTo(QPointF(f.center().x() - 110, f.bottom() - 120), QPointF(f.center().x() + 110, f.top() + 120),
                 QPointF(f.right() - 18, f.top() + 36));
    p.setPen(QPen(withOpacity(primary(pal), 0.24), 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);

    const QRectF block = centred({0, 0}, 132, 88);
    fillRounded(p, block, 8, pal.color(QPalette::Base));
    strokeRounded(p, block, 8, withOpacity(primary(pal), 0.12), 1);
    // An empty source rectangle stands for the whole pixmap. The icon is requested at 68 pixels
    // for a 34 unit target, which matches the largest diagram scale of 2.0.
    p.drawPixmap(QRectF(-17, -34, 34, 34), IconProvider::pixmap(QStringLiteral("gearshape.2.fill"), 68, secondary(pal)),
                 QRectF());
    p.setPen(secondary(pal));
    p.setFont(pixelFont(font(), 12, QFont::Medium));
    p.drawText(QRectF(-66, 6, 132, 18), Qt::AlignCenter, QStringLiteral("Compressor"));

    // Painted last, so that the boxes cover the ends of the line.
    paintPort(p, DiagnosticComponent::acLowSide, kLowPort, blue());
    paintPort(p, DiagnosticComponent::acHighSide, kHighPort, red());
}

// Draws one port box: its code, the values with the system off and on, and the ambient temperature
// when there is one. Tint and ambient come from the port's newest reading, while the two values
// are looked up by condition and may come from different readings.
void ACPanel::paintPort(QPainter &p, DiagnosticComponent port, QPointF centre, const QColor &accent)
{
    const QPalette &pal = palette();
    std::vector<DiagnosticReading *> mine;
    for (DiagnosticReading *r : m_shown)
        if (r->component() == port)
            mine.push_back(r);
    // Takes the first match in the order of m_shown and gives null when no reading of this port
    // has the condition, which shows as "-".
    auto first = [&](DiagnosticCondition c) -> DiagnosticReading * {
        for (DiagnosticReading *r : mine)
            if (r->condition() == c)
                return r;
        return nullptr;
    };
    const auto sorted = readingsNewestFirst(mine);
    const DiagnosticReading *newest = sorted.empty() ? nullptr : sorted.front();
    const QColor tint = tintColor(readingTint(newest, m_now), accent, pal);
    const QRectF r = centred(centre, 82, 82);
    fillRounded(p, r, 8, pal.color(QPalette::Window)); // keeps the line beneath from showing through the values
    fillRounded(p, r, 8, withOpacity(tint, 0.16));
    strokeRounded(p, r, 8, tint, 1.5);

    // The ambient value is optional and may also be NaN or infinite; in those cases the fourth
    // line is dropped and the other three are centred.
    const bool ambient = newest && newest->ambientTemperatureC() && std::isfinite(*newest->ambientTemperatureC());
    const qreal lines = ambient ? 4 : 3;
    // Lines are 13 high with gaps of 4, hence the steps of 17 below: three lines take 47 units and
    // four take 64, within the box of 82.
    qreal y = centre.y() - (lines * 13 + (lines - 1) * 4) / 2;
    p.setPen(primary(pal));
    p.setFont(pixelFont(font(), 11, QFont::Bold));
    p.drawText(QRectF(r.left(), y, r.width(), 13), Qt::AlignCenter, shortLabel(port));
    // Moves y down by one line on each call, so the order of the calls is the order of the rows.
    auto valueLine = [&](const QString &text, const DiagnosticReading *reading) {
        y += 17;
        const QRectF line(centre.x() - 33, y, 66, 13);
        p.setPen(secondary(pal));
        p.setFont(pixelFont(font(), 9, QFont::Medium));
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text);
        // Measured with the font just set for the label, so the value gets the rest of the 66 unit
        // line and cannot run over the label.
        const qreal labelW = QFontMetricsF(p.font()).horizontalAdvance(text) + 2;
        p.setPen(primary(pal));
        drawFittedText(p, line.adjusted(labelW, 0, 0, 0), reading ? reading->displayValue() : QStringLiteral("-"),
                       pixelFont(font(), 9, QFont::DemiBold, true), 0.65, Qt::AlignRight | Qt::AlignVCenter);
    };
    valueLine(QStringLiteral("Off"), first(DiagnosticCondition::acOff));
    valueLine(QStringLiteral("On"), first(DiagnosticCondition::acOn));
    if (ambient) {
        y += 17;
        p.setPen(secondary(pal));
        p.setFont(pixelFont(font(), 8, QFont::Medium));
        p.drawText(QRectF(r.left(), y, r.width(), 13), Qt::AlignCenter,
                   upToOneDecimal(*newest->ambientTemperatureC()) + QStringLiteral(" C"));
    }
}

// ---------------------------------------------------------------- lamps

namespace {

// Centres of the two car ends' outlines in the lamp diagram.
const QPointF kFrontEnd(0, -101);
// Shared by the outlines and by the marker positions, so moving an end here carries its lamps
// along.
const QPointF kRearEnd(0, 117);

// Builds a symmetrical outline from insets into r: a and b place the bottom corners, c and d the
// sides, e and f the top corners, g and h the controls of the shoulder curves, and i the control
// of the bottom curve. For the front, r spans (-260, -186) to (260, -16), so the path starts at
// (-202, -40). The bottom control lies 8 below r, but a quadratic curve goes just halfway to its
// control, so the edge reaches -24 and stays inside.
QPainterPath carEndPath(QRectF r, LampPanel *, bool front)
{
    const qreal a = front ? 58 : 68, b = front ? -24 : -20, c = front ? 42 : 44, d = front ? 20 : 8,
                e = front ? 82 : 88, f = front ? 24 : 18, g = front ? 48 : 46, h = front ? 34 : 20,
                i = front ? 8 : 12;
    const qreal minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom(), midX = r.center().x(),
                midY = r.center().y();
    QPainterPath path;
    path.moveTo(minX + a, maxY + b);
    path.lineTo(minX + c, midY + d);
    path.quadTo(QPointF(minX + g, minY + h), QPointF(minX + e, minY + f));
    path.lineTo(maxX - e, minY + f);
    path.quadTo(QPointF(maxX - g, minY + h), QPointF(maxX - c, midY + d));
    path.lineTo(maxX - a, maxY + b);
    path.quadTo(QPointF(midX, maxY + i), QPointF(minX + a, maxY + b));
    return path;
}

// Lists the lamps with their titles, default bulb codes and centres in design units. The order
// matters: painting runs forwards and hit tests run backwards, so a later marker wins where two
// overlap.
std::vector<LampPanel::Marker> buildMarkers()
{
    using C = DiagnosticComponent;
    std::vector<LampPanel::Marker> out;
    // Adds a left and right lamp at mirrored offsets from the middle of a car end. The front fog
    // offset (-116, 68) from (0, -101) gives (-116, -33) and (116, -33).
    auto pair = [&](QPointF group, C left, C right, const char *title, const char *code, QPointF offsetLeft) {
        out.push_back({left, QString::fromLatin1(title), QString::fromLatin1(code), group + offsetLeft});
        out.push_back({right, QString::fromLatin1(title), QString::fromLatin1(code),
                       group + QPointF(-offsetLeft.x(), offsetLeft.y())});
    };
    // Front clusters at (∓166, 18); a right cluster mirrors the left.
    for (int side = 0; side < 2; ++side) {
        const bool left = side == 0;
        const QPointF cluster = kFrontEnd + QPointF(left ? -166 : 166, 18);
        const qreal m = left ? 1 : -1;
        // Offsets are written for the left cluster, and m flips x for the right one. The dipped
        // beam offset (4, -16) gives (-162, -99) on the left and (162, -99) on the right.
        auto one = [&](C l, C r, const char *title, const char *code, QPointF o) {
            out.push_back({left ? l : r, QString::fromLatin1(title), QString::fromLatin1(code),
                           cluster + QPointF(m * o.x(), o.y())});
        };
        one(C::lampFrontIndicatorLeft, C::lampFrontIndicatorRight, "Indicator", "PY21W", {58, 0});
        one(C::lampDippedBeamLeft, C::lampDippedBeamRight, "Dipped", "H4/H7", {4, -16});
        one(C::lampMainBeamLeft, C::lampMainBeamRight, "Main", "H1/H4", {-44, -16});
        one(C::lampFrontPositionLeft, C::lampFrontPositionRight, "Position", "W5W", {-22, 28});
    }
    pair(kFrontEnd, C::lampFrontFogLeft, C::lampFrontFogRight, "Fog", "H3/H1", {-116, 68});
    for (int side = 0; side < 2; ++side) {
        const bool left = side == 0;
        // The rear left cluster sits at (0, 117) + (-176, 12) = (-176, 129), the centre of the
        // housing that paintDiagram() draws there.
        const QPointF cluster = kRearEnd + QPointF(left ? -176 : 176, 12);
        const qreal m = left ? 1 : -1;
        auto one = [&](C l, C r, const char *title, const char *code, QPointF o) {
            out.push_back({left ? l : r, QString::fromLatin1(title), QString::fromLatin1(code),
                           cluster + QPointF(m * o.x(), o.y())});
        };
        one(C::lampRearIndicatorLeft, C::lampRearIndicatorRight, "Indicator", "PY21W", {44, -30});
        one(C::lampBrakeLeft, C::lampBrakeRight, "Stop", "P21W", {-18, -30});
        one(C::lampRearPositionLeft, C::lampRearPositionRight, "Position", "R5W", {18, 22});
        one(C::lampRearReflectorLeft, C::lampRearReflectorRight, "Reflector", "-", {-44, 22});
    }
    pair(kRearEnd, C::lampReverseLeft, C::lampReverseRight, "Reverse", "P21W", {-54, 56});
    pair(kRearEnd, C::lampRearFogLeft, C::lampRearFogRight, "Rear Fog", "P21W", {-54, -18});
    return out;
}

// Picks the colour by words in the component's raw value, so one rule serves left and right lamps.
// The first match wins, and a name with none of these words gets yellow.
QColor markerAccent(DiagnosticComponent c)
{
    const QString raw = rawValue(c);
    if (raw.contains(QLatin1String("indicator")))
        return orange();
    if (raw.contains(QLatin1String("fog")) || raw.contains(QLatin1String("reflector")))
        return red();
    if (raw.contains(QLatin1String("reverse")))
        return viewstyle::reversingLight();
    return yellow();
}

} // namespace

LampPanel::LampPanel(QWidget *parent)
    : DiagramPanel(QStringLiteral("Lamp Checks"), QStringLiteral("lightbulb.fill"), QSizeF(540, 430), parent)
{
}

const std::vector<LampPanel::Marker> &LampPanel::markers()
{
    // Built on the first call and then shared by all lamp panels; the returned reference stays
    // valid until the program ends.
    static const std::vector<Marker> m = buildMarkers();
    return m;
}

void LampPanel::setLatest(const LatestReadings &latest)
{
    m_latest = latest;
    update();
}

// A bulb type recorded with the latest reading takes precedence over the marker's default code,
// which covers both a lamp without a reading and one with an empty bulb type.
QString LampPanel::markerCode(const Marker &marker) const
{
    const DiagnosticReading *r = latestOf(m_latest, marker.component);
    return r && !r->bulbType().isEmpty() ? r->bulbType() : marker.fallbackCode;
}

std::vector<DiagramPanel::Hotspot> LampPanel::hotspots() const
{
    std::vector<Hotspot> out;
    // Same 50 by 34 box as in paintDiagram(), so that the clickable area is the drawn marker.
    for (const Marker &m : markers())
        out.push_back({m.component, centred(m.centre, 50, 34), label(m.component)});
    return out;
}

void LampPanel::paintDiagram(QPainter &p)
{
    const QPalette &pal = palette();
    for (bool front : {true, false}) {
        const QPointF c = front ? kFrontEnd : kRearEnd;
        p.setPen(secondary(pal));
        p.setFont(pixelFont(font(), 12, QFont::DemiBold));
        // The caption ends 8 units above the outline, whose half height is 85. For the rear it
        // spans y = 8 to 24, in the gap between the front outline ending at -16 and the rear one
        // starting at 32.
        p.drawText(QRectF(c.x() - 100, c.y() - 85 - 8 - 16, 200, 16), Qt::AlignCenter,
                   front ? QStringLiteral("Front") : QStringLiteral("Rear"));
        const QRectF outline = centred(c, 520, 170);
        const QPainterPath shape = carEndPath(outline, this, front);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.color(QPalette::Base));
        p.drawPath(shape);
        p.setPen(QPen(withOpacity(primary(pal), 0.14), 1));
        p.setBrush(Qt::NoBrush);
        // The outline is inset by half of its 1 unit pen, so the stroke falls on the filled shape
        // and not around it.
        p.drawPath(carEndPath(outline.adjusted(0.5, 0.5, -0.5, -0.5), this, front));
        for (int side : {-1, 1}) {
            // These centres repeat the cluster offsets in buildMarkers(), (166, 18) and (176, 12);
            // change both or the lamps drift out of their housings.
            const QRectF housing = front ? centred(c + QPointF(side * 166, 18), 168, 76)
                                         : centred(c + QPointF(side * 176, 12), 156, 108);
            const qreal radius = front ? 10 : 12;
            fillRounded(p, housing, radius, withOpacity(primary(pal), 0.05));
            strokeRounded(p, housing, radius, withOpacity(primary(pal), 0.16), 1);
        }
        if (front) {
            fillRounded(p, centred(c, 98, 70), 6, withOpacity(primary(pal), 0.04));
            // Seven bars 6 wide at steps of 12 run from -39 to -39 + 72 + 6 = 39, which centres
            // the grille.
            for (int i = 0; i < 7; ++i)
                fillRounded(p, QRectF(c.x() - 39 + i * 12, c.y() - 29, 6, 58), 2, withOpacity(primary(pal), 0.18));
        }
    }
    // Markers come after both car ends, so no outline or housing covers them.
    for (const Marker &m : markers()) {
        const DiagnosticReading *r = latestOf(m_latest, m.component);
        const QColor tint = tintColor(readingTint(r, m_now), markerAccent(m.component), pal);
        const QRectF box = centred(m.centre, 50, 34);
        // A reversing lamp gets a plain base fill instead of a tinted one; its border still
        // carries the tint.
        const bool reverse = rawValue(m.component).contains(QLatin1String("reverse"));
        fillRounded(p, box, 5, reverse ? pal.color(QPalette::Base) : withOpacity(tint, 0.18));
        strokeRounded(p, box, 5, tint, 1.2);
        p.setPen(primary(pal));
        drawFittedText(p, QRectF(box.left() + 2, box.top() + 4, box.width() - 4, 12), m.title,
                       pixelFont(font(), 8, QFont::Bold), 0.7);
        p.setPen(secondary(pal));
        drawFittedText(p, QRectF(box.left() + 2, box.top() + 17, box.width() - 4, 12), markerCode(m),
                       pixelFont(font(), 8, QFont::Medium, true), 0.7);
    }
}

// ---------------------------------------------------------------- battery

BatteryPanel::BatteryPanel(QWidget *parent)
    : DiagramPanel(QStringLiteral("Battery Voltage"), QStringLiteral("battery.100percent"), QSizeF(420, 270), parent),
      m_assessment(DiagnosticAssessment::unknown()), m_badge(new AssessmentBadge(this))
{
    // Registered as the accessory so that resizeEvent() places the badge in the title band. It
    // starts with the unknown assessment until setReadings() supplies one.
    setTitleAccessory(m_badge);
    m_badge->setAssessment(m_assessment);
}

void BatteryPanel::setReadings(const std::vector<DiagnosticReading *> &readings)
{
    // The full list is kept beside the reduced one because painting takes the case colour from the
    // newest of all readings, while the text and the assessment use the shown ones.
    m_readings = readings;
    m_shown = batteryShownReadings(readings);
    m_assessment = DiagnosticAssessmentEngine::assessBattery(m_shown);
    m_badge->setAssessment(m_assessment);
    // A new assessment can change the width of the badge without any resize of the panel, so it is
    // right-aligned again here. The 14 equals kPad, and y stays as resizeEvent() left it.
    const QSize s = m_badge->sizeHint();
    m_badge->setGeometry(width() - 14 - s.width(), m_badge->y(), s.width(), s.height());
    update();
}

std::vector<DiagramPanel::Hotspot> BatteryPanel::hotspots() const
{
    // Covers the case and its terminal: the case spans -180 to 180 and the terminal 181 to 201,
    // hence the width of 381.
    return {{DiagnosticComponent::battery, QRectF(-180, -123, 381, 246), QStringLiteral("Battery voltage")}};
}

void BatteryPanel::paintDiagram(QPainter &p)
{
    const QPalette &pal = palette();
    const auto sorted = readingsNewestFirst(m_readings);
    const QColor colour = tintColor(readingTint(sorted.empty() ? nullptr : sorted.front(), m_now), mint(), pal);
    strokeRounded(p, centred({0, 0}, 360, 246), 8, colour, 4);
    fillRounded(p, centred({191, 0}, 20, 84), 4, colour);

    // Returning here also guards the code below, which calls m_shown.front() and needs at least
    // one reading.
    if (m_shown.empty()) {
        p.setPen(primary(pal));
        p.setFont(pixelFont(font(), 42, QFont::DemiBold));
        p.drawText(QRectF(-100, -40, 200, 50), Qt::AlignCenter, QStringLiteral("-"));
        p.setPen(secondary(pal));
        p.setFont(pixelFont(font(), 12));
        p.drawText(QRectF(-100, 14, 200, 16), Qt::AlignCenter, QStringLiteral("No reading"));
        return;
    }
    using C = DiagnosticCondition;
    struct Line {
        QString title;
        QString value;
    };
    std::vector<Line> lines;
    // Fixes the order of the rows whatever the order of the readings. The break keeps one row per
    // condition, the first in m_shown, and a reading without a condition counts as unspecified and
    // is titled "Voltage".
    for (C c : {C::engineOff, C::engineRunning, C::cranking, C::loadOn, C::unspecified}) {
        for (const DiagnosticReading *r : m_shown) {
            if (r->condition().value_or(C::unspecified) == c) {
                lines.push_back({c == C::unspecified ? QStringLiteral("Voltage") : label(c), r->displayValue()});
                break;
            }
        }
    }
    const bool verdict = m_assessment.level != DiagnosticAssessmentLevel::unknown;
    const qreal lineH = 26, gap = 8;
    // Has to add up to the steps of y below for the block to be centred. Two rows with a verdict
    // give 16 + 2 * 34 + 47 = 131, so y starts at -65.5; without a verdict the last 47 drop out.
    qreal height = 16 + lines.size() * (lineH + gap) + (verdict ? gap + 1 + gap + 30 : 0);
    const qreal left = -165 + 28, right = 165 - 28;
    qreal y = -height / 2;
    // The heading's date and ambient temperature come from this one reading, even when the rows
    // below stem from several.
    const DiagnosticReading *first = m_shown.front();
    p.setPen(secondary(pal));
    p.setFont(pixelFont(font(), 12, QFont::DemiBold));
    p.drawText(QRectF(left, y, right - left, 16), Qt::AlignLeft | Qt::AlignVCenter, abbreviatedDate(first->date()));
    if (const auto a = first->ambientTemperatureC(); a && std::isfinite(*a)) {
        p.setFont(pixelFont(font(), 12));
        p.drawText(QRectF(left, y, right - left, 16), Qt::AlignRight | Qt::AlignVCenter,
                   upToOneDecimal(*a) + QStringLiteral(" C ambient"));
    }
    y += 16 + gap;
    for (const Line &l : lines) {
        p.setPen(primary(pal));
        drawFittedText(p, QRectF(left, y, 150, lineH), l.title, pixelFont(font(), 14, QFont::DemiBold), 0.75,
                       Qt::AlignLeft | Qt::AlignVCenter);
        // Title and value share the row of 274 units: the title is held to the left 150 and the
        // value is aligned to the right edge.
        p.setFont(pixelFont(font(), 20, QFont::DemiBold));
        p.drawText(QRectF(left, y, right - left, lineH), Qt::AlignRight | Qt::AlignVCenter, l.value);
        y += lineH + gap;
    }
    // The rule and summary appear only for a known level, the same condition that reserved their
    // height above. The summary wraps within 30 units.
    if (verdict) {
        p.setPen(QPen(withOpacity(primary(pal), 0.15), 1));
        p.drawLine(QPointF(left, y), QPointF(right, y));
        y += 1 + gap;
        p.setPen(levelColor(m_assessment.level, pal));
        p.setFont(pixelFont(font(), 12, QFont::DemiBold));
        p.drawText(QRectF(left, y, right - left, 30), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   m_assessment.summary);
    }
}

} // namespace dulvo
