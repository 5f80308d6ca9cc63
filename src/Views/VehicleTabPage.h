#pragma once

// A page of the vehicle detail area (maintenance, fuel, inventory, ...). The
// detail screen hands each page the selected vehicle and forwards New Record.

#include <QWidget>

namespace dulvo {

class Vehicle;

class VehicleTabPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The vehicle shown; nullptr when none is selected.
    virtual void setVehicle(Vehicle *vehicle) = 0;
    // New Record on this tab: opens the tab's add form. Tabs without one ignore it.
    virtual void openAddForm() {}
};

} // namespace dulvo
