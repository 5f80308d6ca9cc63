#pragma once

// The reminders' part of the application's start-up.

#include <functional>

namespace dulvo {

class ModelContext;
class NotificationCenter;

namespace ComplianceReminders {

// The longest the sync keeps the thread at one time.
inline constexpr int kSliceMs = 8;

// Asks for permission to notify (whatever the answer, start-up goes on),
// then brings every compliance reminder in line with the records of every
// vehicle of `context` (ComplianceNotifier::syncAll), a slice at a time on
// this thread's event loop, so the window keeps answering. A desktop
// centre starts delivering afterwards, so a reminder that fell due while
// the application was closed and is rescheduled now comes once, not
// twice. Then `done` runs. The work stops, without `done`, when the
// context or the centre goes.
void onStartup(NotificationCenter &center, ModelContext &context, std::function<void()> done = {});

} // namespace ComplianceReminders

} // namespace dulvo
