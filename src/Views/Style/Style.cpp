#include "Views/Style/Style.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <optional>

namespace dulvo::viewstyle {

namespace {

// The start of `text` that a line `widthPx` pixels wide can show at most (no
// character is narrower than a pixel), whole characters only: what a row,
// card or banner lays out and elides, so painting costs what the width
// allows whatever is stored.
QString startThatFits(const QString &text, int widthPx)
{
    const qsizetype limit = std::max(widthPx, 16);
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

// What elidedText() gets of `text`: its start, or end, or both, each as long
// as the width could show (no character is narrower than a pixel).
QString elisionInput(const QString &text, Qt::TextElideMode mode, qreal width)
{
    const int n = std::max(16, int(std::min<qreal>(width, 1 << 20)) + 1);
    if (text.size() <= 2 * qsizetype(n))
        return text;
    QString end = text.right(n);
    if (end.front().isLowSurrogate())
        end.remove(0, 1);
    switch (mode) {
    case Qt::ElideLeft:
        return end;
    case Qt::ElideMiddle:
        return startThatFits(text, n) + end;
    case Qt::ElideRight:
    case Qt::ElideNone:
        break;
    }
    return startThatFits(text, n);
}

} // namespace

QString elided(const QFontMetrics &metrics, const QString &text, Qt::TextElideMode mode, int width)
{
    return metrics.elidedText(elisionInput(text, mode, width), mode, width);
}

QString elided(const QFontMetricsF &metrics, const QString &text, Qt::TextElideMode mode, qreal width)
{
    return metrics.elidedText(elisionInput(text, mode, width), mode, width);
}

QString shownPart(const QString &text, int width, int lines)
{
    return startThatFits(text, std::max(1, width) * std::max(1, lines));
}

QFont font(TextStyle style, QFont::Weight weight, const QFont &base)
{
    QFont f = base;
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    qreal scaled = size;
    switch (style) {
    case TextStyle::caption2: scaled = size * 0.80; break;
    case TextStyle::caption: scaled = size * 0.88; break;
    case TextStyle::subheadline: scaled = size * 0.95; break;
    case TextStyle::callout: scaled = size * 0.97; break;
    case TextStyle::body: scaled = size; break;
    case TextStyle::headline: scaled = size; if (weight == QFont::Normal) weight = QFont::DemiBold; break;
    case TextStyle::title3: scaled = size * 1.35; break;
    case TextStyle::title2: scaled = size * 1.6; break;
    case TextStyle::largeNumber: scaled = size * 3.2; break;
    }
    f.setPointSizeF(scaled);
    f.setWeight(weight);
    return f;
}

namespace {
QColor faded(const QPalette &palette, qreal strength)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(strength);
    return c;
}
} // namespace

QFont monospacedDigits(QFont f)
{
    // The desktop's sans fonts draw digits at equal width already; this keeps
    // the call sites saying what they need.
    return f;
}

QColor primary(const QPalette &palette) { return palette.color(QPalette::WindowText); }
// Faded, but never below the contrast of text on the window.
QColor secondary(const QPalette &palette)
{
    return withContrast(faded(palette, 0.62), palette.color(QPalette::Window), textContrast);
}
QColor tertiary(const QPalette &palette)
{
    return withContrast(faded(palette, 0.40), palette.color(QPalette::Window), textContrast);
}
QColor problemText(const QPalette &palette)
{
    return withContrast(problemRed(), palette.color(QPalette::Window), textContrast);
}
QColor accent(const QPalette &palette) { return palette.color(QPalette::Highlight); }

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QColor shade(int alpha)
{
    QColor c = black();
    c.setAlpha(std::clamp(alpha, 0, 255));
    return c;
}

QString sheetColour(const QColor &colour)
{
    const QColor c = colour.toRgb();
    // The style sheet reads a fraction f as the alpha step int(f * 255), cut
    // down, never rounded: the fraction is written with three decimals at or
    // just above step / 255, so the step read back is the one meant. That
    // step is the colour's own for a colour given in steps (alpha 60 stays
    // 60), and the step below for one given as a fraction (0.25 is 63), as
    // the sheet reads the fraction itself.
    const int step = c.rgba64().alpha() / 257;
    const int thousandths = (step * 1000 + 254) / 255;
    return QStringLiteral("rgba(%1, %2, %3, %4.%5)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(thousandths / 1000)
        .arg(thousandths % 1000, 3, 10, QLatin1Char('0'));
}

QColor bannerFill(const QColor &colour)
{
    QColor c = colour;
    c.setAlpha(20);
    return c;
}

QColor statusColor(ComplianceStatus status)
{
    switch (status) {
    case ComplianceStatus::valid: return green();
    case ComplianceStatus::expiringSoon: return orange();
    case ComplianceStatus::expired: return red();
    }
    return {};
}

QColor composited(const QColor &colour, const QColor &background)
{
    const QColor c = colour.toRgb();
    const QColor b = background.toRgb();
    const double a = c.alphaF();
    return QColor::fromRgbF(float(c.redF() * a + b.redF() * (1 - a)), float(c.greenF() * a + b.greenF() * (1 - a)),
                            float(c.blueF() * a + b.blueF() * (1 - a)));
}

double relativeLuminance(const QColor &colour)
{
    const QColor c = colour.toRgb();
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrastRatio(const QColor &foreground, const QColor &background)
{
    const QColor back = composited(background, white());
    const double a = relativeLuminance(composited(foreground, back));
    const double b = relativeLuminance(back);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

namespace {

QColor mixed(const QColor &from, const QColor &to, double t)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// `colour` moved towards `target` in small steps until `good` holds; nothing
// when no step does.
template <typename Good>
std::optional<QColor> movedUntil(const QColor &colour, const QColor &target, Good good)
{
    for (int step = 0; step <= 100; ++step) {
        const QColor c = mixed(colour, target, step / 100.0);
        if (good(c))
            return c;
    }
    return std::nullopt;
}

bool isLight(const QColor &colour) { return relativeLuminance(composited(colour, white())) > 0.18; }

} // namespace

QColor withContrast(const QColor &foreground, const QColor &background, double ratio)
{
    if (contrastRatio(foreground, background) >= ratio)
        return foreground;
    const QColor back = composited(background, white());
    const QColor target = isLight(back) ? black() : white();
    return movedUntil(composited(foreground, back), target,
                      [&](const QColor &c) { return contrastRatio(c, back) >= ratio; })
        .value_or(target);
}

QPalette accessiblePalette(const QPalette &base)
{
    QPalette p = base;
    const QColor window = p.color(QPalette::Window);
    const QColor field = p.color(QPalette::Base);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const QColor selectedText = p.color(group, QPalette::HighlightedText);
        const bool lightTheme = isLight(window);
        const QColor target = isLight(selectedText) ? black() : white();
        const QColor start = p.color(group, QPalette::Highlight);
        const auto readsSelected = [&](const QColor &c) { return contrastRatio(selectedText, c) >= textContrast; };
        // A light theme also writes text in the accent colour; a dark one
        // at least tells the selection (and a primary button) from the window.
        const auto standsOut = [&](const QColor &c) {
            return lightTheme ? contrastRatio(c, window) >= textContrast && contrastRatio(c, field) >= textContrast
                              : contrastRatio(c, window) >= largeContrast;
        };
        const QColor highlight =
            movedUntil(start, target, [&](const QColor &c) { return readsSelected(c) && standsOut(c); })
                .value_or(movedUntil(start, target, readsSelected).value_or(target));
        p.setColor(group, QPalette::Highlight, highlight);
        p.setColor(group, QPalette::Link, withContrast(p.color(group, QPalette::Link), field, textContrast));
        const QColor hint = withContrast(p.color(group, QPalette::PlaceholderText), field, textContrast);
        p.setColor(group, QPalette::PlaceholderText, withContrast(hint, window, textContrast));
    }
    return p;
}

void installAccessiblePalette() { QApplication::setPalette(accessiblePalette(QApplication::palette())); }

namespace {

// The application's style, its standard icons made once each.
class KeptIconsStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        // An option can ask for another state or direction: made each time.
        if (option)
            return QProxyStyle::standardIcon(which, option, widget);
        // Arrows point the way the application's text runs.
        const quint64 key = (quint64(which) << 1) | (QGuiApplication::layoutDirection() == Qt::RightToLeft);
        const auto kept = m_icons.constFind(key);
        if (kept != m_icons.cend())
            return *kept;
        return m_icons.insert(key, QProxyStyle::standardIcon(which, option, widget)).value();
    }

private:
    mutable QHash<quint64, QIcon> m_icons;
};

} // namespace

void keepStandardIcons()
{
    QApplication::setStyle(new KeptIconsStyle(QStyleFactory::create(QApplication::style()->name())));
}

RowColors rowColors(const QPalette &palette, bool selected)
{
    RowColors c;
    c.fill = selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base);
    c.primary = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    QColor faded = c.primary;
    faded.setAlphaF(0.62);
    c.secondary = withContrast(faded, c.fill, textContrast);
    c.accent = selected ? c.primary : withContrast(accent(palette), c.fill, textContrast);
    return c;
}

void makePrimary(QPushButton *button)
{
    button->setDefault(true);
    button->setAutoDefault(true);
    // The palette's own selection colours, which accessiblePalette() keeps
    // readable; disabled, the style's usual look.
    button->setStyleSheet(QStringLiteral(
        "QPushButton:enabled { background: palette(highlight); color: palette(highlighted-text);"
        " border: 1px solid palette(highlight); border-radius: 5px; padding: 4px 14px; }"
        "QPushButton:enabled:pressed { background: palette(dark); }"));
}

void makeProminent(QPushButton *button, const QPalette &from)
{
    QPalette p = button->palette();
    p.setColor(QPalette::Button, accent(from));
    p.setColor(QPalette::ButtonText, from.color(QPalette::HighlightedText));
    button->setPalette(p);
}

void makeEmptyStateAction(QPushButton *button)
{
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: palette(highlight); color: palette(highlighted-text);"
        " border: none; border-radius: 7px; padding: 8px 18px; font-weight: 600; }"
        "QPushButton:pressed { background: palette(dark); }"));
}

namespace {

// Draws a grouped section's frame: the base colour inside a light border
// with rounded corners.
class GroupedSectionLook : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto *frame = static_cast<QFrame *>(watched);
        QPainter painter(frame);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(frame->palette().color(QPalette::Midlight), 1));
        painter.setBrush(frame->palette().color(QPalette::Base));
        painter.drawRoundedRect(QRectF(frame->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        return true;
    }
};

} // namespace

void makeGroupedSection(QFrame *frame)
{
    frame->setObjectName(QStringLiteral("groupedSection"));
    // Drawn here, not by a style sheet: a sheet on the frame would have every
    // field of the form polished, measured and drawn through Qt's far slower
    // style-sheet style, which made opening a form a third slower.
    frame->setFrameShape(QFrame::NoFrame);
    frame->setContentsMargins(1, 1, 1, 1); // inside the border
    frame->installEventFilter(new GroupedSectionLook(frame));
}

void makeLink(QPushButton *button, bool dimmedWhenDisabled)
{
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    QString sheet = QStringLiteral("QPushButton { text-align: left; color: palette(highlight); }");
    if (dimmedWhenDisabled)
        sheet += QStringLiteral(" QPushButton:disabled { color: palette(placeholder-text); }");
    button->setStyleSheet(sheet);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.15);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(font);
    if (colour.isValid())
        setTextColor(label, colour);
    return label;
}

} // namespace dulvo::viewstyle
