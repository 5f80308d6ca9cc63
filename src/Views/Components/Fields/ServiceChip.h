#pragma once

// One service chip of the garage editor: a capsule with the service's name and
// a symbol after it. A selected chip (a service the garage offers) is tinted
// with the accent colour and shows a remove mark; a suggested chip is muted
// and shows a plus.
//
// A click changes a chip's look in place; ChipBoard tells its owner when the
// pointer has left the chips, so they are re-sorted only then and never move
// under the pointer.

#include <QAbstractButton>

namespace dulvo {

class ServiceChip : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { selected, suggested };

    ServiceChip(const QString &service, Style style, QWidget *parent = nullptr);

    QString service() const { return m_service; }
    Style chipStyle() const { return m_style; }
    void setChipStyle(Style style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbolName() const;

    QString m_service;
    Style m_style;
};

// The widget holding chip areas: says when the pointer leaves it.
class ChipBoard : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void pointerLeft();

protected:
    void leaveEvent(QEvent *event) override;
};

} // namespace dulvo
