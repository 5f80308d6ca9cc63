#pragma once

// The start-up sequence behind the splash: opens the store, counts what it
// holds while the splash shows a stage text and progress, publishes the store
// in SplashState, and asks for the splash to fade once it has been up for at
// least the minimum display time. The pauses and the clock come from a
// StartupTimer so a test can drive the whole sequence step by step.

#include "Models/ModelContext.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace dulvo {

class SplashState;

class StartupTimer {
public:
    virtual ~StartupTimer() = default;
    // Milliseconds since the application started.
    virtual qint64 elapsedMs() const = 0;
    // Runs `fn` once after `ms` milliseconds, unless `context` is gone by then.
    virtual void singleShot(qint64 ms, QObject *context, std::function<void()> fn) = 0;
};

// Real time, measured from the timer's construction.
class SystemStartupTimer : public StartupTimer {
public:
    SystemStartupTimer();
    qint64 elapsedMs() const override;
    void singleShot(qint64 ms, QObject *context, std::function<void()> fn) override;

private:
    QElapsedTimer m_clock;
};

class StartupSequence : public QObject {
    Q_OBJECT
public:
    // Opens the store; throws StoreError (or another std::exception) on failure.
    using StoreOpener = std::function<std::unique_ptr<ModelContainer>()>;

    static constexpr qint64 kMinimumDisplayMs = 1100;
    static constexpr qint64 kFailureDisplayMs = 1500;
    static constexpr int kFadeMs = 400;

    StartupSequence(SplashState &state, StartupTimer &timer, StoreOpener openStore,
                    QObject *parent = nullptr);

    // Whether a splash window is up; without one nothing fades.
    void setSplashShown(bool shown) { m_splashShown = shown; }
    bool splashShown() const { return m_splashShown; }

    // Runs once; later calls do nothing.
    void start();
    bool isFinished() const { return m_finished; }

    // The store in the app data folder.
    static StoreOpener defaultStoreOpener();

signals:
    // The splash may fade now (only when one is shown).
    void fadeRequested();
    // The sequence is over; `succeeded` is false when the store could not be opened.
    void finished(bool succeeded);

private:
    void pause(qint64 ms, void (StartupSequence::*next)());
    void prepareDatabase();
    void loadVehicles();
    void analyzeNext();
    void prepareInterface();
    void publish();
    void fail(const QString &description);
    void dismiss();
    void finish();

    SplashState &m_state;
    StartupTimer &m_timer;
    StoreOpener m_openStore;
    std::unique_ptr<ModelContainer> m_opened;
    std::array<qint64, 5> m_counts{};
    int m_analyzed = 0;
    bool m_splashShown = false;
    bool m_started = false;
    bool m_succeeded = false;
    bool m_finished = false;
};

} // namespace dulvo
