#pragma once

// The health tab's overall card: the score on a ring, the one-word verdict
// and what the score is made of, on a rounded card.

#include <QWidget>

class QLabel;

namespace dulvo {

class HealthScoreRing;

class HealthOverallCard : public QWidget {
    Q_OBJECT
public:
    explicit HealthOverallCard(QWidget *parent = nullptr);

    void setScore(int score);
    int score() const { return m_score; }

    // Parts, for tests.
    QString verdictText() const;
    QColor bandColour() const;
    HealthScoreRing *ring() const { return m_ring; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_score = 0;
    HealthScoreRing *m_ring = nullptr;
    QLabel *m_verdict = nullptr;
};

// The ring: a faint track, an arc from the top clockwise over score / 100,
// and the score with "/ 100" in its centre.
class HealthScoreRing : public QWidget {
    Q_OBJECT
public:
    explicit HealthScoreRing(QWidget *parent = nullptr);
    void setScore(int score, const QColor &colour);
    int score() const { return m_score; }
    // The arc's span in degrees (0 to 360).
    qreal sweepDegrees() const { return 360.0 * m_score / 100.0; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_score = 0;
    QColor m_colour;
};

} // namespace dulvo
