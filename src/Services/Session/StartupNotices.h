#pragma once

// What the user is told once at start-up about files that could not be read
// and where what they held was kept: the preferences file, the garages book,
// the pending reminders. Each is found at the start that meets it and is put
// out of the way then, so the next start has nothing to tell.

#include <QList>
#include <QString>

namespace dulvo {

class AppSettings;

struct StartupNotice {
    QString title;
    QString text; // plain text

    bool operator==(const StartupNotice &) const = default;
};

// The preferences file moved aside (`settings`' store), garages that could not
// be read, and `remindersProblem` (the notification centre's sentence, empty
// when there was none), in that order.
QList<StartupNotice> startupNotices(const AppSettings &settings, const QString &remindersProblem);

} // namespace dulvo
