/*
 * Turns problems already found by the settings object and the caller into titled messages,
 * changing no state itself. An empty path or sentence means there is nothing to tell, so a start
 * without problems gives an empty list.
 */
#include "Services/Session/StartupNotices.h"

#include "Platform/DefaultsStore.h"
#include "Services/Settings/AppSettings.h"

#include <QCoreApplication>
#include <QDir>

namespace dulvo {

namespace {

// A free function has no tr() of its own, so the texts are looked up under a fixed translation
// context.
QString tr(const char *text) { return QCoreApplication::translate("StartupNotices", text); }

} // namespace

QList<StartupNotice> startupNotices(const AppSettings &settings, const QString &remindersProblem)
{
    QList<StartupNotice> out;
    if (const QString moved = settings.defaults().movedAsidePath(); !moved.isEmpty())
        out.append({tr("Preferences Reset"),
                    tr("Your preferences file could not be read, so Dulvo started with its default preferences. "
                       "The old file was kept as:\n%1")
                        .arg(QDir::toNativeSeparators(moved))});
    // The two garages notices exclude each other: a path exists once the copy was made, while
    // garagesUnsafe() holds as long as it could not be.
    if (const QString kept = settings.garagesKeptAside(); !kept.isEmpty())
        out.append({tr("Garages Not Read"),
                    tr("Some of your garages could not be read; the garages book shows the ones that could. What "
                       "was stored was kept as:\n%1")
                        .arg(QDir::toNativeSeparators(kept))});
    else if (settings.garagesUnsafe())
        out.append({tr("Garages Not Read"),
                    tr("Some of your garages could not be read, and a copy of them could not be saved. They stay "
                       "as they are in the preferences file, and the garages book cannot be changed until a copy "
                       "can be saved.")});
    if (!remindersProblem.isEmpty())
        out.append({tr("Reminders Not Read"), remindersProblem});
    return out;
}

} // namespace dulvo
