#pragma once

// A row of mutually exclusive segments, like a segmented control: each
// segment shows a title; clicking one (or the arrow keys) selects it. Segments
// take their natural widths and shrink together, with elided titles, when the
// row is narrower than they need.

#include <QStringList>
#include <QWidget>

namespace dulvo {

class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(QWidget *parent = nullptr);

    void setTitles(const QStringList &titles);
    QStringList titles() const { return m_titles; }
    int count() const { return int(m_titles.size()); }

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

private:
    QList<QRectF> segmentRects() const;
    int segmentAt(const QPointF &pos) const;
    qreal naturalWidth(int index) const;

    QStringList m_titles;
    int m_current = -1;
    int m_hover = -1;
};

} // namespace dulvo
