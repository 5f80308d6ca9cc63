#pragma once

// One service chip of the garage editor: a capsule with the service's name and
// a symbol after it. A selected chip (a service the garage offers) is tinted
// with the accent colour and shows a remove mark; a suggested chip is muted
// and shows a plus.

#include <QAbstractButton>

namespace dulvo {

class ServiceChip : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { selected, suggested };

    ServiceChip(const QString &service, Style style, QWidget *parent = nullptr);

    QString service() const { return m_service; }
    Style chipStyle() const { return m_style; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbolName() const;

    QString m_service;
    Style m_style;
};

} // namespace dulvo
