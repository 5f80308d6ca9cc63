/*
 * Shows an overall score as a ring with a coloured verdict beside it. The card's setScore() clamps
 * the score, derives the band colour from the stored result, and passes both on, so the ring, the
 * verdict's wording and its colour come from the same number. The ring keeps its own clamped copy
 * and paints from that alone.
 */
#include "Views/Health/HealthOverallCard.h"

#include "Services/Common/TextRules.h"
#include "Services/Health/HealthPresentation.h"
#include "Views/Style/Style.h"
#include "Views/Style/ToneColours.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace dulvo {

using namespace viewstyle;

namespace {
constexpr int kRingSide = 110;
constexpr qreal kRingWidth = 10;
} // namespace

HealthScoreRing::HealthScoreRing(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kRingSide, kRingSide);
}

void HealthScoreRing::setScore(int score, const QColor &colour)
{
    m_score = std::clamp(score, 0, 100);
    m_colour = colour;
    setAccessibleName(QStringLiteral("Health score %1 of 100").arg(m_score));
    update();
}

void HealthScoreRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on the line it draws, so the circle is inset by half the ring's width to
    // keep the stroke inside the widget: from 110 units, 5 come off each side, the circle is 100
    // across and the stroke reaches the edge.
    const QRectF circle = QRectF(rect()).adjusted(kRingWidth / 2, kRingWidth / 2, -kRingWidth / 2, -kRingWidth / 2);

    p.setPen(QPen(withOpacity(m_colour, 0.15), kRingWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
    // At 0 the arc is left out, since its round caps would still paint a dot. drawArc() takes
    // sixteenths of a degree and a negative span runs clockwise: a score of 75 sweeps 270 degrees,
    // a span of -4320.
    if (m_score > 0) {
        QPen arc(m_colour, kRingWidth);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        // Qt counts angles anticlockwise from three o'clock: start at the top
        // and run clockwise.
        if (m_score >= 100)
            p.drawEllipse(circle);
        else
            p.drawArc(circle, 90 * 16, -qRound(sweepDegrees() * 16));
    }

    QFont number = font();
    // The number is 34 points when the widget's font is 13, and grows in proportion: 68 at 26.
    number.setPointSizeF(34 * font().pointSizeF() / 13.0);
    number.setBold(true);
    QFont caption = viewstyle::font(TextStyle::caption2, QFont::Normal, font());
    const QFontMetricsF nm(number);
    const QFontMetricsF cm(caption);
    const qreal total = nm.height() + cm.height();
    // Number and caption are centred as one block, the caption starting where the number's line
    // height ends.
    const qreal top = (height() - total) / 2;
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(number);
    p.drawText(QRectF(0, top, width(), nm.height()), Qt::AlignCenter, formatInteger(m_score));
    p.setPen(secondary(palette()));
    p.setFont(caption);
    p.drawText(QRectF(0, top + nm.height(), width(), cm.height()), Qt::AlignCenter, QStringLiteral("/ 100"));
}

HealthOverallCard::HealthOverallCard(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    m_ring = new HealthScoreRing(this);
    row->addWidget(m_ring, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(plainLabel(QStringLiteral("Vehicle Health"), viewstyle::font(TextStyle::title3, QFont::DemiBold),
                                 QColor(), this));
    m_verdict = plainLabel(QString(), viewstyle::font(TextStyle::headline), QColor(), this);
    column->addWidget(m_verdict);
    QLabel *basis = plainLabel(QStringLiteral("Based on compliance, service, wear intervals and daily diagnostics."),
                               viewstyle::font(TextStyle::caption), secondary(palette()), this);
    basis->setWordWrap(true);
    column->addWidget(basis);
    row->addLayout(column, 1);
    row->setAlignment(column, Qt::AlignVCenter);
    // Has to come last: setScore() uses both the ring and the verdict label.
    setScore(0);
}

void HealthOverallCard::setScore(int score)
{
    // Stored before bandColour() is called, because that reads m_score.
    m_score = std::clamp(score, 0, 100);
    const QColor band = bandColour();
    m_ring->setScore(m_score, band);
    m_verdict->setText(healthVerdict(m_score));
    setTextColor(m_verdict, band);
}

QString HealthOverallCard::verdictText() const { return m_verdict->text(); }

QColor HealthOverallCard::bandColour() const { return toneColour(healthScoreTone(m_score), palette()); }

void HealthOverallCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}

} // namespace dulvo
