#pragma once

// The start-up sequence behind the splash: opens the store off the GUI thread,
// counts what it holds while the splash shows a stage text and progress,
// hands the store over (to the AppSession), and asks for the splash to fade
// once it has been up for at least the minimum display time. The pauses, the
// clock and the worker thread come from a StartupTimer so a test can drive the
// whole sequence step by step.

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
    // Runs `work` off the GUI thread, then `done` on `context`'s thread
    // (unless `context` is gone). By default both run at once, in order.
    virtual void runOffThread(QObject *context, std::function<void()> work, std::function<void()> done)
    {
        (void)context;
        work();
        done();
    }
};

// Real time, measured from the timer's construction.
class SystemStartupTimer : public StartupTimer {
public:
    SystemStartupTimer();
    qint64 elapsedMs() const override;
    void singleShot(qint64 ms, QObject *context, std::function<void()> fn) override;
    // A thread of its own; `done` comes through the event loop. When no
    // thread can be had, both run here at once, as the default does.
    //
    // A QThread, not a WorkerThread, and never joined (docs/architecture.md
    // names it): opening waits for as long as another program holds the
    // store, and a quit meanwhile must not wait for it. The thread deletes
    // itself once the work returns; a work still waiting when the app ends
    // is cut off with the process, as a kill would cut it: the store keeps
    // what each of its transactions committed, and the next start goes on
    // from there.
    void runOffThread(QObject *context, std::function<void()> work, std::function<void()> done) override;

private:
    QElapsedTimer m_clock;
};

class StartupSequence : public QObject {
    Q_OBJECT
public:
    // Opens the store; throws StoreError (or another std::exception) on
    // failure. Runs on a worker thread: the context it returns is moved to the
    // sequence's thread before anything else uses it.
    using StoreOpener = std::function<std::unique_ptr<ModelContainer>()>;
    // The same, given the options to open with: they carry the call that says
    // another program holds the store and opening waits for it.
    using WaitingStoreOpener =
        std::function<std::unique_ptr<ModelContainer>(const ModelContainer::OpenOptions &)>;
    // Takes the opened store (the session's adoptStore).
    using StoreHandover = std::function<void(std::unique_ptr<ModelContainer>)>;

    static constexpr qint64 kMinimumDisplayMs = 1100;
    static constexpr qint64 kFailureDisplayMs = 1500;
    static constexpr int kFadeMs = 400;

    StartupSequence(SplashState &state, StartupTimer &timer, StoreOpener openStore,
                    QObject *parent = nullptr);
    StartupSequence(SplashState &state, StartupTimer &timer, WaitingStoreOpener openStore,
                    QObject *parent = nullptr);

    // The stage text while another program holds the store and opening waits.
    static QString lockWaitText();

    // Whether a splash window is up; without one nothing fades.
    void setSplashShown(bool shown) { m_splashShown = shown; }
    bool splashShown() const { return m_splashShown; }

    // Where the store goes once it is open. Without one the sequence keeps it
    // (store()).
    void setStoreHandover(StoreHandover handover) { m_handover = std::move(handover); }
    ModelContainer *store() const { return m_kept.get(); }

    // Runs once; later calls do nothing.
    void start();
    bool isFinished() const { return m_finished; }
    // After the store could not be opened: opens it again and goes on from
    // there as the first time. Does nothing otherwise.
    void retry();
    bool hasFailed() const { return m_failed; }

    // The store in the app data folder.
    static WaitingStoreOpener defaultStoreOpener();

signals:
    // The store is open and handed over (or kept).
    void storeReady();
    // The splash may fade now (only when one is shown).
    void fadeRequested();
    // The sequence is over; `succeeded` is false when the store could not be opened.
    void finished(bool succeeded);
    // The store could not be opened; `reason` is the store's own message.
    // Comes as soon as the opening failed, before the splash goes.
    void storeFailed(const QString &reason);

private:
    void pause(qint64 ms, void (StartupSequence::*next)());
    void prepareDatabase();
    void databaseOpened();
    void loadVehicles();
    void analyzeNext();
    void prepareInterface();
    void publish();
    void fail(const QString &description);
    void showLockWait(int attempt);
    void dismiss();
    void finish();

    SplashState &m_state;
    StartupTimer &m_timer;
    WaitingStoreOpener m_openStore;
    StoreHandover m_handover;
    std::unique_ptr<ModelContainer> m_opened;
    std::unique_ptr<ModelContainer> m_kept;
    QString m_openError;
    int m_attempt = 0; // each opening of the store counts one
    std::array<qint64, 5> m_counts{};
    int m_analyzed = 0;
    bool m_splashShown = false;
    bool m_started = false;
    bool m_succeeded = false;
    bool m_failed = false;
    bool m_finished = false;
};

} // namespace dulvo
