#pragma once

// The work done once per start after the main window is up and the store is
// open, as one list of steps run in order on the GUI thread, one step per
// turn of the event loop so the window stays responsive; a step whose work
// goes on over later turns (runUntilDone) holds the next one back until it
// says it is done. The application object starts it; nothing else runs
// start-up work.
//
// New start-up work is a new entry in StartupTask::steps() (StartupTask.cpp),
// nowhere else. A step that fails reports or logs its own failure; the next
// step runs all the same.

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace dulvo {

class AppSession;

class StartupTask : public QObject {
    Q_OBJECT
public:
    struct Step {
        QString name; // for logs and tests: "maintenance backfill"
        std::function<void(AppSession &)> run;
        // In place of run, for work spread over turns of the event loop:
        // starts it and calls `done` (once, on the GUI thread) when it is over.
        std::function<void(AppSession &, std::function<void()> done)> runUntilDone = {};
    };

    explicit StartupTask(AppSession &session, QObject *parent = nullptr);

    // Every start-up step, in the order they run.
    static std::vector<Step> steps();

    // Runs the steps, from the next turn of the event loop. Once only; the
    // session's store must be open.
    void start();
    bool isFinished() const { return m_finished; }

signals:
    void finished();

private:
    void runNext();

    AppSession &m_session;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_started = false;
    bool m_finished = false;
};

} // namespace dulvo
