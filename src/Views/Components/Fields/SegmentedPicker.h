#pragma once

// A row of mutually exclusive segments, like a segmented control: each
// segment shows a title; clicking one (or the arrow keys) selects it. Segments
// share the row in proportion to their titles. When the row is narrower than
// the titles need and every segment has an icon, the segments show their
// icons instead, with the titles as tooltips; without icons the titles are
// elided.

#include <QIcon>
#include <QList>
#include <QStringList>
#include <QWidget>

namespace dulvo {

class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(QWidget *parent = nullptr);

    void setTitles(const QStringList &titles);
    QStringList titles() const { return m_titles; }
    // One icon per title; an empty list (or a missing icon) keeps the titles.
    void setIcons(const QList<QIcon> &icons);
    // True while the row is too narrow for the titles and shows the icons.
    bool showsIcons() const;
    // The width at which every title is shown in full.
    int titlesWidth() const;
    int count() const { return int(m_titles.size()); }
    // Where each segment is, in the picker's coordinates, in order.
    QList<QRectF> segmentRects() const;

    int currentIndex() const { return m_current; }
    // Does not emit activated().
    void setCurrentIndex(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user chose a segment (also the one already current).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    int segmentAt(const QPointF &pos) const;
    qreal naturalWidth(int index) const;

    bool hasIcons() const;

    QStringList m_titles;
    QList<QIcon> m_icons;
    int m_current = -1;
    int m_hover = -1;
};

} // namespace dulvo
