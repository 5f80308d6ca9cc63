#pragma once

// The inside of one dashboard card. The page computes the vehicle's
// DashboardContent after each change to its records and hands it to every
// card; a card shows what it needs of it and keeps nothing else.

#include <QWidget>

namespace dulvo {

struct DashboardContent;
class Vehicle;

class DashboardCardContent : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void showContent(const DashboardContent &content, const Vehicle &vehicle) = 0;
};

} // namespace dulvo
