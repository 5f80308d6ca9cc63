#pragma once

// Long work (imports, exports) off the GUI thread. The work gets a JobControl
// through which it reports how far it got and learns whether the user gave
// up; BackgroundJob runs it on a WorkerThread and reports progress and the
// end on the thread it lives on (the GUI thread), where anything that
// touches the store happens afterwards.
//
//   auto *job = new BackgroundJob(this);
//   connect(job, &BackgroundJob::progressChanged, dialog, ...);
//   connect(job, &BackgroundJob::finished, this, [job] { if (job->succeeded()) ... });
//   job->start([prepared](JobControl &control) { ...; control.setProgress(0.5); ... });

#include "Platform/WorkerThread.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace dulvo {

// Thrown by JobControl::checkpoint() once the job has been cancelled.
class JobCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// The cancel and the progress of one job: those of the WorkerThread it runs
// on (BackgroundJob's), or its own when the work runs on the caller's thread.
class JobControl {
public:
    JobControl() : m_own(std::make_unique<WorkerThread::Control>()), m_state(*m_own) {}
    explicit JobControl(WorkerThread::Control &state) : m_state(state) {}
    JobControl(const JobControl &) = delete;
    JobControl &operator=(const JobControl &) = delete;

    // Any thread.
    void cancel() { m_state.cancel(); }
    bool isCancelled() const { return m_state.isCancelled(); }
    // The cancel as a flag, for a read connection the work opens, so that a
    // cancel stops its reads too (StoreReadConnection's give-up flag).
    const std::atomic<bool> *cancelledFlag() const { return &m_state.cancelledFlag(); }

    // From the work, on any of its threads (an import reads on one, makes
    // records on another and saves on a third): how far it got (0 to 1);
    // throws JobCancelled once the job was cancelled, so work stops at its
    // next checkpoint.
    void checkpoint(double fraction);
    void checkpoint() const;

    // Who hears of the progress: called on the thread whose checkpoint moved
    // it to another thousandth, so it must be safe from any thread. Set
    // before the work starts, never after.
    void setProgressReceiver(std::function<void(double)> receiver) { m_receiver = std::move(receiver); }

private:
    std::unique_ptr<WorkerThread::Control> m_own; // when it runs on no WorkerThread
    WorkerThread::Control &m_state;               // the cancel and the progress, atomic
    std::function<void(double)> m_receiver;
};

// `control` may be null: the work then runs to its end unreported.
inline void checkpoint(JobControl *control, double fraction)
{
    if (control)
        control->checkpoint(fraction);
}

class BackgroundJob : public QObject {
    Q_OBJECT
public:
    enum class Outcome { running, succeeded, failed, cancelled };

    explicit BackgroundJob(QObject *parent = nullptr);
    // Cancels the work and waits for it to stop.
    ~BackgroundJob() override;

    // Runs `work` on a WorkerThread; once. An exception out of the work
    // makes the job fail with its message (a UserError's own message); so
    // does a thread that cannot be had (WorkerThread::NoThread), reported
    // through finished() as any failure, after start() has returned.
    void start(std::function<void(JobControl &)> work);
    // The work stops at its next checkpoint; finished() reports `cancelled`,
    // also when the work had already completed but finished() was not out yet.
    // Before start() it does nothing.
    void cancel();

    Outcome outcome() const { return m_outcome; }
    bool succeeded() const { return m_outcome == Outcome::succeeded; }
    QString errorMessage() const { return m_error; }
    bool isRunning() const { return m_worker.isRunning(); }

signals:
    // On this object's thread.
    void progressChanged(double fraction);
    void finished(dulvo::BackgroundJob::Outcome outcome);

private:
    void workEnded();

    Outcome m_outcome = Outcome::running;
    QString m_error;
    // Last: the work is waited for before the rest goes. What it threw comes
    // out of its wait() on this object's thread. Its control is the job's
    // cancel and progress, which the work reads through a JobControl.
    WorkerThread m_worker;
};

} // namespace dulvo
