#pragma once

// One component of the health tab: a tinted icon tile, the component's title
// with its status pill, the description line, and the score in the status
// colour. It only shows; it does not react to clicks.

#include "Services/Health/HealthCalculator.h"

#include <QWidget>

class QLabel;

namespace dulvo {

class HealthIconTile;
class HealthStatusPill;

class HealthComponentRow : public QWidget {
    Q_OBJECT
public:
    explicit HealthComponentRow(QWidget *parent = nullptr);

    // `mileageUnit` is handed to the description line ("mi" or "km").
    void setComponent(const HealthComponent &component, const QString &mileageUnit);

    // Parts, for tests.
    QString title() const;
    QString pillText() const;
    QString detail() const;
    QString scoreText() const;
    QColor statusColour() const { return m_colour; }
    QString symbol() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    HealthIconTile *m_tile = nullptr;
    QLabel *m_title = nullptr;
    HealthStatusPill *m_pill = nullptr;
    QLabel *m_detail = nullptr;
    QLabel *m_score = nullptr;
};

// A 44-point tile in the status colour at low opacity with the kind's symbol.
class HealthIconTile : public QWidget {
    Q_OBJECT
public:
    explicit HealthIconTile(QWidget *parent = nullptr);
    void setSymbol(const QString &symbol, const QColor &colour);
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_colour;
};

// The status word on a capsule of its colour.
class HealthStatusPill : public QWidget {
    Q_OBJECT
public:
    explicit HealthStatusPill(QWidget *parent = nullptr);
    void setStatus(const QString &text, const QColor &colour);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_colour;
};

} // namespace dulvo
