#pragma once

// The visual panels of the diagnostics tab: the tyre chassis, the A/C circuit,
// the lamp clusters of both car ends and the battery. Each draws its diagram
// with QPainter from fixed design geometry, scaled to the space the window
// gives it, and turns a click on a measuring point into componentSelected().
// The panels only read the readings handed to them.

#include "Models/Enums.h"
#include "Services/Diagnostics/DiagnosticAssessment.h"

#include <QDateTime>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

namespace dulvo {

class AssessmentBadge;
class DiagnosticReading;

class DiagramPanel : public QWidget {
    Q_OBJECT
public:
    // Where a measuring point sits, in widget coordinates (none if not drawn).
    std::optional<QPointF> hotspotCenter(DiagnosticComponent component) const;
    std::optional<DiagnosticComponent> componentAt(const QPointF &pos) const;
    // The diagram's scale for the current size.
    qreal diagramScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void componentSelected(DiagnosticComponent component);

protected:
    struct Hotspot {
        DiagnosticComponent component;
        QRectF rect; // design units, centred on the diagram's centre
        QString tooltip;
    };

    DiagramPanel(const QString &title, const QString &symbol, QSizeF designSize, QWidget *parent);
    virtual void paintDiagram(QPainter &p) = 0;
    virtual std::vector<Hotspot> hotspots() const = 0;
    // Space kept at the right of the title row (for a badge).
    void setTitleAccessory(QWidget *widget);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    QTransform diagramTransform() const;
    QDateTime m_now;

private:
    QRectF diagramArea() const;
    QString m_title;
    QString m_symbol;
    QSizeF m_design;
    QWidget *m_accessory = nullptr;
    std::optional<DiagnosticComponent> m_pressed;
};

using LatestReadings = std::map<DiagnosticComponent, DiagnosticReading *>;

class TirePanel : public DiagramPanel {
    Q_OBJECT
public:
    explicit TirePanel(QWidget *parent = nullptr);
    void setLatest(const LatestReadings &latest);

protected:
    void paintDiagram(QPainter &p) override;
    std::vector<Hotspot> hotspots() const override;

private:
    LatestReadings m_latest;
};

class ACPanel : public DiagramPanel {
    Q_OBJECT
public:
    explicit ACPanel(QWidget *parent = nullptr);
    // The A/C readings, in any order; the panel picks the set it shows.
    void setReadings(const std::vector<DiagnosticReading *> &readings);
    const std::vector<DiagnosticReading *> &shownReadings() const { return m_shown; }

protected:
    void paintDiagram(QPainter &p) override;
    std::vector<Hotspot> hotspots() const override;

private:
    void paintPort(QPainter &p, DiagnosticComponent port, QPointF centre, const QColor &accent);
    std::vector<DiagnosticReading *> m_shown;
};

class LampPanel : public DiagramPanel {
    Q_OBJECT
public:
    explicit LampPanel(QWidget *parent = nullptr);
    void setLatest(const LatestReadings &latest);

    struct Marker {
        DiagnosticComponent component;
        QString title;
        QString fallbackCode;
        QPointF centre; // design units
    };
    static const std::vector<Marker> &markers();
    // The code a marker prints: the reading's bulb type, else the fallback.
    QString markerCode(const Marker &marker) const;

protected:
    void paintDiagram(QPainter &p) override;
    std::vector<Hotspot> hotspots() const override;

private:
    LatestReadings m_latest;
};

class BatteryPanel : public DiagramPanel {
    Q_OBJECT
public:
    explicit BatteryPanel(QWidget *parent = nullptr);
    void setReadings(const std::vector<DiagnosticReading *> &readings);
    const std::vector<DiagnosticReading *> &shownReadings() const { return m_shown; }
    const DiagnosticAssessment &assessment() const { return m_assessment; }
    AssessmentBadge *badge() const { return m_badge; }

protected:
    void paintDiagram(QPainter &p) override;
    std::vector<Hotspot> hotspots() const override;

private:
    std::vector<DiagnosticReading *> m_readings;
    std::vector<DiagnosticReading *> m_shown;
    DiagnosticAssessment m_assessment;
    AssessmentBadge *m_badge;
};

} // namespace dulvo
