/*
 * Shows one line of text cut to the width at hand, while text() and the tooltip keep the whole.
 * The cut is made afresh at each paint, so a resize needs no other handling.
 */
#include "Views/Components/Lists/ElidedLabel.h"

#include "Views/Style/Style.h"
#include <QPainter>
#include <QStyle>

namespace dulvo {

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    // A text with markup in it is shown letter for letter.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    setText(text);
    // A tooltip would read text that looks like HTML as markup; the conversion escapes it.
    setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text));
}

QString ElidedLabel::shownText() const
{
    return viewstyle::elided(fontMetrics(), text(), Qt::ElideRight, contentsRect().width());
}

namespace {

// Wider than any screen: the widest a label asks to be.
constexpr int kWidestHint = 8192;

} // namespace

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QString part = viewstyle::shownPart(text(), kWidestHint);
    // The cap keeps a very long text from asking for an absurd width.
    const int width = std::min(fontMetrics().horizontalAdvance(part), kWidestHint);
    return QSize(width + m.left() + m.right() + 2 * margin(), minimumSizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for a letter and the ellipsis, on one line.
    const QMargins m = contentsMargins();
    // This small minimum lets a layout squeeze the label below its text's width.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("M…")) + m.left() + m.right(),
                 fontMetrics().height() + m.top() + m.bottom() + 2 * margin());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          shownText(), foregroundRole());
}

} // namespace dulvo
