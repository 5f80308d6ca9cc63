#pragma once

// The reminders' part of the application's start-up.

#include <vector>

namespace dulvo {

class NotificationCenter;
class Vehicle;

struct ComplianceReminders {
    ComplianceReminders() = delete;

    // Asks for permission to notify (whatever the answer, start-up goes on),
    // then brings every compliance reminder in line with the records of
    // `vehicles` (all vehicles of the store). A desktop centre starts
    // delivering afterwards, so a reminder that fell due while the
    // application was closed and is rescheduled now comes once, not twice.
    static void onStartup(NotificationCenter &center, const std::vector<Vehicle *> &vehicles);
};

} // namespace dulvo
