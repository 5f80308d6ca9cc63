#pragma once

// What the screenshot tools that show the main window share: a session as the
// application makes it, over a store and preferences in a temporary folder
// (never the user's data), with a UK locale and time zone; letting pending
// work run before a picture; amounts written as text.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Session/AppSession.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace dulvo::tools {

// Lets layout requests, which travel one parent per turn, and painting run.
inline void settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

inline Decimal money(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

// The folder named on the command line, or empty after printing the usage.
inline QString outputFolder(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return QString();
    }
    return QString::fromLocal8Bit(argv[1]);
}

class ToolSession {
public:
    ToolSession() : defaults(prepared(dir)), session(defaults)
    {
        session.adoptStore(ModelContainer::open(dir.filePath(QStringLiteral("dulvo.sqlite"))));
    }

    ModelContext &ctx() { return session.container()->mainContext(); }

    QTemporaryDir dir;
    DefaultsStore defaults;
    AppSession session;

private:
    // Points everything the session reads at `dir`; the preferences file's path.
    static QString prepared(const QTemporaryDir &dir)
    {
        QApplication::setApplicationName(QStringLiteral("Dulvo"));
        QStandardPaths::setTestModeEnabled(true);
        Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        Clock::setTimeZone(QTimeZone("Europe/London"));
        DefaultsStore::setStandardPath(dir.filePath(QStringLiteral("standard.json")));
        return dir.filePath(QStringLiteral("defaults.json"));
    }
};

} // namespace dulvo::tools
