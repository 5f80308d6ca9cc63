#pragma once

// The dashboard's garage appointments: the vehicle's booked appointments,
// earliest first, and the line each one reads as. Past appointments stay
// listed until they are completed or deleted.

#include "Services/Dashboard/DashboardRows.h"

#include <vector>

namespace dulvo {

class MaintenanceEvent;
class Vehicle;

namespace GarageAppointments {

inline constexpr std::size_t kShown = 4;

// Records whose status is appointment, stably sorted by date (equal dates
// keep the collection's order), at most four.
std::vector<MaintenanceEvent *> booked(const Vehicle &vehicle);

// "calendar"; the workshop or "Garage appointment"; the first job, else the
// description, else "Booked work"; the date and time.
DashboardRow row(const MaintenanceEvent &appointment);

std::vector<DashboardRow> rows(const Vehicle &vehicle);

// Shown when nothing is booked.
QString emptyText();

} // namespace GarageAppointments

} // namespace dulvo
